// The averaging dialog. A run counts the files, names the target (auto-
// numbering), switches to running mode and hands the work to MergeImages,
// whose host keeps the events flowing so that "停止" works between files.
#include "tools/MergeImageDlg.h"

#include <QDir>
#include <QFileInfo>

#include "app/CPathLabel.h"
#include "tools/MergeImage.h"
#include "tools/ToolForm.h"
#include "platform/PrivateProfile.h"
#include "drives/ShellOps.h"
#include "drives/SrchDir.h"
#include "platform/UserPrompts.h"
#include "ui_MergeImageDlg.h"

namespace {
constexpr const char* kSection = "MergeImage";
}

// setupUi comes first because SetUpCommon and the connects need the widgets it creates. The
// closing exchange shows the members' initial values, so the dialog is consistent even if
// LoadSettings is not called.
CMergeImageDlg::CMergeImageDlg(QWidget* parent) : CToolDlg(parent), ui(std::make_unique<Ui::CMergeImageDlg>()) {
  ui->setupUi(this);
  ui->targetFileLabel->setPathEllipsis(true);
  SetUpCommon(ui->toolForm, ui->ownRows);
  connect(ui->chooseTargetButton, &QPushButton::clicked, this, &CMergeImageDlg::OnChooseTarget);
  connect(ui->viewTargetButton, &QPushButton::clicked, this, &CMergeImageDlg::OnViewTarget);
  DoDataExchange(false);
  ApplyComboRule();
}

// Defined here because the header only forward-declares Ui::CMergeImageDlg, and unique_ptr needs
// the complete type to delete it.
CMergeImageDlg::~CMergeImageDlg() = default;

// Moves values between members and widgets: true reads the widgets, false fills them. The target
// path goes only outwards, because its label cannot be edited; targetFile itself is the authority.
void CMergeImageDlg::DoDataExchange(bool save) {
  ExchangeCommon(save);
  if (save) {
    resize800 = ui->resize800Check->isChecked();
    resize1024 = ui->resize1024Check->isChecked();
    autoNumber = ui->autoNumberCheck->isChecked();
  } else {
    ui->targetFileLabel->setText(targetFile);
    ui->resize800Check->setChecked(resize800);
    ui->resize1024Check->setChecked(resize1024);
    ui->autoNumberCheck->setChecked(autoNumber);
  }
}

void CMergeImageDlg::ResetSettings() {
  ResetCommon();
  targetFile.clear();
  resize800 = resize1024 = autoNumber = true;
  DoDataExchange(false);
}

// The reset puts the defaults into the members first, and each read then passes the member as its
// fallback, so a missing key leaves the default standing.
void CMergeImageDlg::LoadSettings(const std::string& iniPath) {
  ResetSettings();
  LoadCommon(kSection, iniPath);
  targetFile = ReadSettingText(kSection, "TgtDir", iniPath);
  resize800 = ReadSetting(kSection, "Resize800", resize800, iniPath) != 0;
  resize1024 = ReadSetting(kSection, "Resize1024", resize1024, iniPath) != 0;
  autoNumber = ReadSetting(kSection, "NoSameFile", autoNumber, iniPath) != 0;
  DoDataExchange(false);
}

// Writes the members as they stand and does not read the widgets itself; ticks changed since the
// last DoDataExchange(true) are not picked up here.
bool CMergeImageDlg::SaveSettings(const std::string& iniPath, std::string* reason) const {
  return SaveCommon(kSection, iniPath, targetFile, {{"Resize800", resize800 ? 1 : 0}, {"Resize1024", resize1024 ? 1 : 0}},
                    {{"NoSameFile", autoNumber ? 1 : 0}}, reason);
}

void CMergeImageDlg::OnChooseTarget() {
  // Ticks not yet read must be saved into the members first, or the exchange at the end would
  // overwrite them with old values.
  DoDataExchange(true);
  const QFileInfo current(targetFile);
  // The suggestion drops the last extension: /a/mean.bmp is offered as /a/mean, and a reply
  // without a suffix gets .bmp again below unless a file of that very name exists.
  const QString start = targetFile.isEmpty() ? QString() : QDir(current.path()).filePath(current.completeBaseName());
  QString chosen = UserPrompts().ChooseSaveFile(
      this, tr("图像平均"), start,
      QStringLiteral("Bmp Files(*.BMP);;Jpeg Files(*.JPG);;All Files(*.*)"));
  if (chosen.isEmpty()) return;
  // The default extension of the file dialog.
  if (QFileInfo(chosen).suffix().isEmpty() && !QFileInfo::exists(chosen)) chosen += QStringLiteral(".bmp");
  targetFile = chosen;
  DoDataExchange(false);
}

void CMergeImageDlg::OnViewTarget() {
  DoDataExchange(true);
  if (targetFile.isEmpty()) {
    UserPrompts().Message(this, tr("请先选择目标文件。"));
    return;
  }
  ShellOpen(targetFile);
}

void CMergeImageDlg::accept() {
  // During a run this is entered a second time, from the events pumped inside MergeImages, while
  // the first call is still on the stack. It may only leave the flag and return; starting over
  // here would nest two runs.
  if (running) {
    stopRequested = true;
    return;
  }
  DoDataExchange(true);
  if (sourceDir.isEmpty()) {
    UserPrompts().Message(this, tr("请先选择源目录。"));
    return;
  }
  if (targetFile.isEmpty()) {
    UserPrompts().Message(this, tr("请先选择目标文件。"));
    return;
  }
  MergeParameters params;
  params.sourceDir = sourceDir.toStdString();
  params.sourceType = sourceType;
  params.resize800 = resize800;
  params.resize1024 = resize1024;
  params.deleteSources = deleteSources;
  params.autoNumber = autoNumber;
  params.jpegQuality = jpegQuality;
  // Counting precedes the numbering, so an empty source folder leaves the target name as it was.
  // The inner block ends the wait cursor before a message can appear.
  int32_t count = 0;
  {
    CWaitCursor wait;
    count = CountFiles(params.sourceDir, SourcePattern(sourceType));
  }
  if (count == 0) {
    UserPrompts().Message(this, tr("抱歉，在指定的源目录下没有所需的文件。"));
    return;
  }
  // Must happen before the name is copied into params, so that the run and the label both get the
  // numbered name.
  if (autoNumber) targetFile = QString::fromStdString(AutoNumberTarget(targetFile.toStdString()));
  params.targetFile = targetFile.toStdString();
  DoDataExchange(false);

  form_->SetProgressRange(count);
  // Set before MergeImages, since the first pumped click already has to find running true to count
  // as a stop.
  running = true;
  stopRequested = false;
  SetRunningMode(true);
  Host host(*this, count);
  const MergeReport report = MergeImages(params, host);
  // Cleared before the messages below, so that the next click starts a run instead of asking for a
  // stop.
  running = false;
  stopRequested = false;
  SetRunningMode(false);
  form_->ShowCurrent(QString());
  targetFile = QString::fromStdString(report.targetFile);
  DoDataExchange(false);

  // The three failures return early and keep the dialog open whatever closeWhenDone says. NoFiles
  // is still possible after the count above, as the folder can change in between.
  switch (report.outcome) {
    case MergeOutcome::NoFiles:
      UserPrompts().Message(this, tr("抱歉，在指定的源目录下没有所需的文件。"));
      return;
    case MergeOutcome::NothingRead:
      UserPrompts().Warning(this, tr("图像融合失败。"));
      return;
    case MergeOutcome::WriteFailed:
      UserPrompts().Warning(this, tr("图像平均结果无法保存，源文件未被删除：\n") +
                                      QString::fromStdString(report.failure));
      return;
    case MergeOutcome::Stopped:
    case MergeOutcome::Done:
      break;
  }
  QString text = tr("图像平均完毕。");
  // Sources that could not go to the trash do not make the run a failure; they only extend the
  // closing message.
  if (report.trashFailed > 0)
    text += tr("\n其中%1个源文件未能移到回收站：\n%2")
                .arg(report.trashFailed)
                .arg(QString::fromStdString(report.trashFailure));
  UserPrompts().Message(this, text);
  if (closeWhenDone) reject();
}
