// The shared part of the picture-tool dialogs (see ToolDlg.h).
#include "tools/ToolDlg.h"

#include <atomic>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>

#include "app/CPathLabel.h"
#include "tools/ToolForm.h"
#include "platform/PrivateProfile.h"
#include "image/JpegFile.h"
#include "tools/RenumberFiles.h"
#include "drives/ShellOps.h"
#include "platform/Trash.h"
#include "platform/UserPrompts.h"

// Gives the picture-tool dialogs their common behaviour: fields exchanged with CToolForm, settings
// kept in an ini section, and a run that can be stopped. SetUpCommon has to come first, because
// the exchange and the mode switch use form_. The start button calls the derived accept() when
// idle and raises two stop flags when running: Host passes stopRequested to the run, and the JPEG
// reader polls g_stopPressed. A run is bracketed by SetRunningMode(true) and
// SetRunningMode(false).
QString SourceFilterOf(int sourceType) {
  return sourceType == 0 ? QStringLiteral("Jpeg Files(*.JPG)|*.JPG|All Files(*.*)|*.*||")
                         : QStringLiteral("Bmp Files(*.BMP)|*.BMP|All Files(*.*)|*.*||");
}

namespace {

// The stop button, for the reading threads (which cannot look at the
// dialog).
std::atomic<bool> g_stopPressed{false};
// The flag is atomic because the button's handler stores it while reading threads load it. It is
// shared by the whole process, so a mode switch in one dialog clears it for all.
bool StopPressed() { return g_stopPressed.load(); }

}  // namespace

CToolDlg::CToolDlg(QWidget* parent) : QDialog(parent) {}

// Sets the present value as well as the default, so it belongs before the settings are loaded;
// afterwards it would override a stored JpgQuality.
void CToolDlg::SetJpegQuality(int quality) {
  defaultQuality_ = quality;
  jpegQuality = quality;
}

void CToolDlg::SetUpCommon(CToolForm* form, QGridLayout* ownRows) {
  form_ = form;
  form_->Adopt(ownRows);
  // The emptied rows leave the dialog's layout: it holds the form alone.
  delete ownRows;
  connect(form_, &CToolForm::ChooseSourceClicked, this, &CToolDlg::OnChooseSource);
  connect(form_, &CToolForm::ViewSourceClicked, this, &CToolDlg::OnViewSource);
  connect(form_, &CToolForm::SourceTypeChanged, this, [this](int index) {
    sourceType = index;
    ApplyComboRule();
  });
  connect(form_, &CToolForm::StartClicked, this, [this] {
    if (running) {
      // Both flags are needed: a thread in the middle of one long JPEG can't see stopRequested.
      // Nothing ends here; the run returns after it has noticed.
      stopRequested = true;
      g_stopPressed.store(true);
    } else {
      accept();
    }
  });
  connect(form_, &CToolForm::ExitClicked, this, &CToolDlg::reject);
}

// The argument is the running state. False fits here because the combo boxes are disabled during a
// run, so the type changes only when idle.
void CToolDlg::ApplyComboRule() { form_->ApplyComboRule(false); }

void CToolDlg::SetRunningMode(bool on) {
  // A progressive JPEG being read asks between its scans whether to stop.
  g_stopPressed.store(false);
  // Installed after the flag is cleared, or a press left from the last run would interrupt the
  // first read of this one. When idle the hook is removed.
  SetJpegReadInterrupt(on ? &StopPressed : nullptr);
  for (QWidget* child : findChildren<QWidget*>()) {
    if (qobject_cast<QLabel*>(child) || qobject_cast<CPathLabel*>(child) || qobject_cast<QProgressBar*>(child))
      continue;
    // The start button stays live as the stop button, which is why controls are disabled one by
    // one and not through their parent. Children in a window of their own, such as a combo's
    // popup, are left alone.
    if (child == form_->StartButton() || child->window() != this) continue;
    if (qobject_cast<QAbstractButton*>(child) || qobject_cast<QComboBox*>(child) || qobject_cast<QSpinBox*>(child))
      child->setEnabled(!on);
  }
  form_->StartButton()->setEnabled(true);
  form_->SetStartText(on ? tr("停止") : tr("开始"));
  // Has to follow the loop, which on return to idle enables the quality controls even for BMP
  // sources.
  form_->ApplyComboRule(on);
}

void CToolDlg::OnChooseSource() {
  // The filter needs the type now selected, and the exchange at the end would otherwise put old
  // field values over the user's entries.
  DoDataExchange(true);
  const QString chosen =
      UserPrompts().ChooseFolderShowing(this, tr("Select folder"), sourceDir, SourceFilterOf(sourceType));
  if (chosen.isEmpty()) return;
  sourceDir = chosen;
  DoDataExchange(false);
}

void CToolDlg::OnViewSource() {
  DoDataExchange(true);
  if (sourceDir.isEmpty()) {
    UserPrompts().Message(this, tr("请先选择源目录。"));
    return;
  }
  ViewFolder(this, sourceDir);
}

void CToolDlg::reject() {
  if (running) return;
  // Takes over the last edits, so that settings saved after closing contain them.
  DoDataExchange(true);
  QDialog::reject();
}

void CToolDlg::closeEvent(QCloseEvent* event) {
  if (running) {
    event->ignore();
    return;
  }
  // QDialog's handler calls the virtual reject(), so closing the window also reads the controls
  // back.
  QDialog::closeEvent(event);
}

int CToolDlg::RunModal() {
  // The fields may have been loaded or changed while the dialog was hidden.
  DoDataExchange(false);
  SetRunningMode(false);
  return exec();
}

void CToolDlg::ExchangeCommon(bool save) {
  // Filled by position, so the order must match ToolFormFields. It starts from the current fields,
  // and sourceDir is not copied back below, as only the picker, a load or a reset changes it.
  ToolFormFields fields{sourceType, sourceDir, jpegQuality, deleteSources, closeWhenDone};
  if (save) {
    form_->Read(&fields);
    sourceType = fields.sourceType;
    jpegQuality = fields.jpegQuality;
    deleteSources = fields.deleteSources;
    closeWhenDone = fields.closeWhenDone;
  } else {
    form_->Show(fields);
  }
}

void CToolDlg::ResetCommon() {
  sourceType = 1;
  sourceDir.clear();
  deleteSources = true;
  closeWhenDone = true;
  jpegQuality = defaultQuality_;
}

int CToolDlg::ReadSetting(const char* section, const char* key, int def, const std::string& path) {
  // The default of -1 marks a missing key, so a stored 0 survives: DelSrc=0 gives 0, while no
  // DelSrc, or a negative one, gives def.
  const int value = ReadProfileInt(section, key, -1, path);
  return value < 0 ? def : value;
}

QString CToolDlg::ReadSettingText(const char* section, const char* key, const std::string& path) {
  // A path is read whole, as the main window's settings are: cut short it
  // would name another file.
  return QString::fromStdString(ReadProfileString(section, key, "", path));
}

// Uses the current fields as defaults for the numbers, so ResetCommon has to run before it.
void CToolDlg::LoadCommon(const char* section, const std::string& path) {
  sourceDir = ReadSettingText(section, "SrcDir", path);
  jpegQuality = ReadSetting(section, "JpgQuality", jpegQuality, path);
  sourceType = ReadSetting(section, "SrcFile", sourceType, path);
  // Only 0 and 1 exist; a stored 5 becomes 1, BMP.
  if (sourceType > 1) sourceType = 1;
  deleteSources = ReadSetting(section, "DelSrc", deleteSources, path) != 0;
  closeWhenDone = ReadSetting(section, "EndClose", closeWhenDone, path) != 0;
}

bool CToolDlg::SaveCommon(const char* section, const std::string& path, const QString& target,
                          std::initializer_list<IntKey> own, std::initializer_list<IntKey> trailing,
                          std::string* reason) const {
  // The chain is evaluated left to right, which keeps the key order, and stops at the first
  // failure; keys written before it are not taken back.
  if (!WriteProfileString(section, "SrcDir", sourceDir.toStdString(), path, reason) ||
      !WriteProfileString(section, "TgtDir", target.toStdString(), path, reason) ||
      !WriteIniInt(section, "JpgQuality", jpegQuality, path, reason) ||
      !WriteIniInt(section, "SrcFile", sourceType, path, reason))
    return false;
  for (const IntKey& k : own)
    if (!WriteIniInt(section, k.key, k.value, path, reason)) return false;
  if (!WriteIniInt(section, "DelSrc", deleteSources ? 1 : 0, path, reason) ||
      !WriteIniInt(section, "EndClose", closeWhenDone ? 1 : 0, path, reason))
    return false;
  for (const IntKey& k : trailing)
    if (!WriteIniInt(section, k.key, k.value, path, reason)) return false;
  return true;
}

// Lets clicks in during the run, so handlers can re-enter the dialog; the running flag makes them
// stop the run or do nothing.
void CToolDlg::Host::PumpMessages() { QCoreApplication::processEvents(); }

void CToolDlg::Host::FileStarted(const std::string& path, int32_t index, int32_t) {
  dialog_.form_->ShowCurrent(QString::fromStdString(path));
  // total_ was counted before the run listed the folder again. With total_ 10 and two files added
  // since, index 11 shows 10, not 12.
  dialog_.form_->SetProgress(std::min(index + 1, total_));
}

void CToolDlg::Host::ShowStatus(const std::string& text) { dialog_.form_->ShowCurrent(QString::fromStdString(text)); }

void CToolDlg::Host::ShowResizing(int32_t width, int32_t height) {
  dialog_.form_->ShowCurrent(QCoreApplication::translate("CToolDlg", "放大至%1x%2...").arg(width).arg(height));
}

bool CToolDlg::Host::MoveToTrash(const std::string& path, std::string* why) {
  QString reason;
  if (Trash().MoveToTrash(QString::fromStdString(path), &reason)) return true;
  // Filled only on failure, and the caller may pass null.
  if (why) *why = reason.toStdString();
  return false;
}

void RunRenumberFiles(QWidget* parent, const QString& folder, const QString& prefix) {
  RenumberReport report;
  {
    CWaitCursor wait;
    // Takes no host, so no events are pumped and the window waits until the renaming ends.
    report = RenumberFiles(folder.toStdString(), prefix.toStdString());
  }
  // found includes files that already had their right name, so a run that renamed nothing still
  // reports completion.
  if (report.found == 0) {
    UserPrompts().Message(parent, QCoreApplication::translate("CToolDlg", "抱歉，在指定的目录下没有可处理的文件。"));
    return;
  }
  QString text = QCoreApplication::translate("CToolDlg", "编号完毕。");
  if (report.failed > 0)
    text += QCoreApplication::translate("CToolDlg", "\n其中%1个文件未能改名：\n%2").arg(report.failed).arg(QString::fromStdString(report.firstFailure));
  UserPrompts().Message(parent, text);
}
