// The batch-enlarge dialog over ScaleImages; as the averaging dialog, it
// stays responsive through its host while the pictures are enlarged.
#include "tools/ScaleImageDlg.h"

#include "app/CPathLabel.h"
#include "platform/PrivateProfile.h"
#include "tools/ScaleImage.h"
#include "tools/ToolForm.h"
#include "drives/ShellOps.h"
#include "drives/SrchDir.h"
#include "tools/MergeImage.h"
#include "platform/UserPrompts.h"
#include "ui_ScaleImageDlg.h"

namespace {
// Moves the enlarge settings between the ini section, the public fields and the controls, and
// turns them into one ScaleImages call. The fields are the master copy: DoDataExchange(true)
// fetches the controls before fields are used, and DoDataExchange(false) shows them after a
// change. accept() both starts and stops, because the run happens inside it and clicks reach the
// dialog only through the events its Host pumps.
constexpr const char* kSection = "ScaleImage";
}

CScaleImageDlg::CScaleImageDlg(QWidget* parent) : CToolDlg(parent), ui(std::make_unique<Ui::CScaleImageDlg>()) {
  ui->setupUi(this);
  ui->targetDirLabel->setPathEllipsis(true);
  // Has to come before the exchange and the combo rule below, which both go through the form_
  // pointer set here.
  SetUpCommon(ui->toolForm, ui->ownRows);
  connect(ui->chooseTargetButton, &QPushButton::clicked, this, &CScaleImageDlg::OnChooseTarget);
  connect(ui->viewTargetButton, &QPushButton::clicked, this, &CScaleImageDlg::OnViewTarget);
  DoDataExchange(false);
  ApplyComboRule();
}

// Defaulted here and not in the header, where Ui::CScaleImageDlg is incomplete and the unique_ptr
// could not delete it.
CScaleImageDlg::~CScaleImageDlg() = default;

void CScaleImageDlg::DoDataExchange(bool save) {
  ExchangeCommon(save);
  if (save) {
    // Only the scale is read back; targetDir is merely displayed, and changes through the folder
    // picker, a load or a reset.
    scaleChoice = ui->scaleCombo->currentIndex();
  } else {
    ui->scaleCombo->setCurrentIndex(scaleChoice);
    ui->targetDirLabel->setText(targetDir);
  }
}

void CScaleImageDlg::ResetSettings() {
  ResetCommon();
  targetDir.clear();
  scaleChoice = 0;
  DoDataExchange(false);
}

void CScaleImageDlg::LoadSettings(const std::string& iniPath) {
  // Missing keys keep the current field values, so these have to be the defaults before anything
  // is read.
  ResetSettings();
  LoadCommon(kSection, iniPath);
  targetDir = ReadSettingText(kSection, "TgtDir", iniPath);
  scaleChoice = ReadSetting(kSection, "Scale", scaleChoice, iniPath);
  // The choices run from 0 to 4: a stored 7 becomes 0 here, while a negative value was already
  // replaced in ReadSetting.
  if (scaleChoice > 4) scaleChoice = 0;
  DoDataExchange(false);
}

bool CScaleImageDlg::SaveSettings(const std::string& iniPath, std::string* reason) const {
  return SaveCommon(kSection, iniPath, targetDir, {{"Scale", scaleChoice}}, {}, reason);
}

void CScaleImageDlg::OnChooseTarget() {
  DoDataExchange(true);
  const QString chosen =
      UserPrompts().ChooseFolderShowing(this, tr("Select folder"), targetDir, SourceFilterOf(sourceType));
  if (chosen.isEmpty()) return;
  targetDir = chosen;
  DoDataExchange(false);
}

void CScaleImageDlg::OnViewTarget() {
  DoDataExchange(true);
  if (targetDir.isEmpty()) {
    UserPrompts().Message(this, tr("请先选择目标目录。"));
    return;
  }
  ViewFolder(this, targetDir);
}

void CScaleImageDlg::accept() {
  if (running) {
    // Reached from inside the run's own event pump; the outer accept() is still on the stack and
    // finishes once the run sees the flag.
    stopRequested = true;
    return;
  }
  DoDataExchange(true);
  if (sourceDir.isEmpty()) {
    UserPrompts().Message(this, tr("请先选择源目录。"));
    return;
  }
  if (targetDir.isEmpty()) {
    UserPrompts().Message(this, tr("请先选择目标目录。"));
    return;
  }
  ScaleParameters params;
  params.sourceDir = sourceDir.toStdString();
  params.targetDir = targetDir.toStdString();
  params.sourceType = sourceType;
  params.scaleChoice = scaleChoice;
  params.deleteSources = deleteSources;
  params.jpegQuality = jpegQuality;
  int32_t count = 0;
  {
    CWaitCursor wait;
    count = CountFiles(params.sourceDir, SourcePattern(sourceType));
  }
  if (count == 0) {
    UserPrompts().Message(this, tr("抱歉，在指定的源目录下没有所需的文件。"));
    return;
  }
  form_->SetProgressRange(count);
  running = true;
  stopRequested = false;
  SetRunningMode(true);
  Host host(*this, count);
  const ScaleReport report = ScaleImages(params, host);
  // Cleared before the reject() at the end, which does nothing while running is set.
  running = false;
  stopRequested = false;
  SetRunningMode(false);
  form_->ShowCurrent(QString());

  QString text = tr("放大完毕。");
  if (report.failed > 0)
    text += tr("\n其中%1个文件未能保存：\n%2").arg(report.failed).arg(QString::fromStdString(report.firstFailure));
  if (report.trashFailed > 0)
    text += tr("\n其中%1个源文件未能移到回收站：\n%2")
                .arg(report.trashFailed)
                .arg(QString::fromStdString(report.trashFailure));
  UserPrompts().Message(this, text);
  // Closing goes through reject(), since accept() would start another run.
  if (closeWhenDone) reject();
}
