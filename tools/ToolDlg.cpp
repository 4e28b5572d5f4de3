// The shared part of the picture-tool dialogs (see ToolDlg.h).
#include "tools/ToolDlg.h"

#include <atomic>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>

#include "app/CPathLabel.h"
#include "platform/PrivateProfile.h"
#include "image/JpegFile.h"
#include "tools/RenumberFiles.h"
#include "drives/ShellOps.h"
#include "platform/Trash.h"
#include "platform/UserPrompts.h"

QString SourceFilterOf(int sourceType) {
  return sourceType == 0 ? QStringLiteral("Jpeg Files(*.JPG)|*.JPG|All Files(*.*)|*.*||")
                         : QStringLiteral("Bmp Files(*.BMP)|*.BMP|All Files(*.*)|*.*||");
}

namespace {

// The stop button, for the reading threads (which cannot look at the
// dialog).
std::atomic<bool> g_stopPressed{false};
bool StopPressed() { return g_stopPressed.load(); }

}  // namespace

CToolDlg::CToolDlg(QWidget* parent) : QDialog(parent) {}

void CToolDlg::SetJpegQuality(int quality) {
  defaultQuality_ = quality;
  jpegQuality = quality;
}

void CToolDlg::SetUpCommon(const CommonControls& controls) {
  c_ = controls;
  c_.sourceDir->setPathEllipsis(true);
  c_.current->setPathEllipsis(true);
  c_.quality->setRange(1, 100);
  // The edit field inside the up-down control carries the id of the quality
  // field, as the pair of controls of a dialog template does.
  c_.quality->findChild<QWidget*>(QStringLiteral("qt_spinbox_lineedit"))->setProperty("controlId", 1050);
  connect(c_.chooseSource, &QAbstractButton::clicked, this, &CToolDlg::OnChooseSource);
  connect(c_.viewSource, &QAbstractButton::clicked, this, &CToolDlg::OnViewSource);
  connect(c_.sourceType, &QComboBox::currentIndexChanged, this, [this](int index) {
    sourceType = index;
    ApplyComboRule();
  });
  connect(c_.start, &QAbstractButton::clicked, this, [this] {
    if (running) {
      stopRequested = true;
      g_stopPressed.store(true);
    } else {
      accept();
    }
  });
  connect(c_.exit, &QAbstractButton::clicked, this, &CToolDlg::reject);
}

void CToolDlg::ApplyComboRule() {
  const bool jpeg = c_.sourceType->currentIndex() == 0;
  c_.qualityCaption->setEnabled(jpeg);
  c_.quality->setEnabled(jpeg);
}

void CToolDlg::SetRunningMode(bool on) {
  // A progressive JPEG being read asks between its scans whether to stop.
  g_stopPressed.store(false);
  SetJpegReadInterrupt(on ? &StopPressed : nullptr);
  for (QWidget* child : findChildren<QWidget*>()) {
    if (qobject_cast<QLabel*>(child) || qobject_cast<CPathLabel*>(child) || qobject_cast<QProgressBar*>(child))
      continue;
    if (child == c_.start || child->window() != this) continue;
    if (qobject_cast<QAbstractButton*>(child) || qobject_cast<QComboBox*>(child) || qobject_cast<QSpinBox*>(child))
      child->setEnabled(!on);
  }
  c_.start->setEnabled(true);
  c_.start->setText(on ? tr("停止") : tr("开始"));
  ApplyComboRule();
  if (on) {
    c_.qualityCaption->setEnabled(false);
    c_.quality->setEnabled(false);
  }
}

void CToolDlg::OnChooseSource() {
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
  DoDataExchange(true);
  QDialog::reject();
}

void CToolDlg::closeEvent(QCloseEvent* event) {
  if (running) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

int CToolDlg::RunModal() {
  DoDataExchange(false);
  SetRunningMode(false);
  return exec();
}

void CToolDlg::ExchangeCommon(bool save) {
  if (save) {
    sourceType = c_.sourceType->currentIndex();
    jpegQuality = c_.quality->value();
    deleteSources = c_.deleteSources->isChecked();
    closeWhenDone = c_.closeWhenDone->isChecked();
  } else {
    c_.sourceType->setCurrentIndex(sourceType);
    c_.sourceDir->setText(sourceDir);
    c_.quality->setValue(jpegQuality);
    c_.deleteSources->setChecked(deleteSources);
    c_.closeWhenDone->setChecked(closeWhenDone);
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
  const int value = ReadProfileInt(section, key, -1, path);
  return value < 0 ? def : value;
}

QString CToolDlg::ReadSettingText(const char* section, const char* key, const std::string& path) {
  // A path is read whole, as the main window's settings are: cut short it
  // would name another file.
  return QString::fromStdString(ReadProfileString(section, key, "", path));
}

void CToolDlg::LoadCommon(const char* section, const std::string& path) {
  sourceDir = ReadSettingText(section, "SrcDir", path);
  jpegQuality = ReadSetting(section, "JpgQuality", jpegQuality, path);
  sourceType = ReadSetting(section, "SrcFile", sourceType, path);
  if (sourceType > 1) sourceType = 1;
  deleteSources = ReadSetting(section, "DelSrc", deleteSources, path) != 0;
  closeWhenDone = ReadSetting(section, "EndClose", closeWhenDone, path) != 0;
}

bool CToolDlg::SaveCommon(const char* section, const std::string& path, const QString& target,
                          std::initializer_list<IntKey> own, std::initializer_list<IntKey> trailing,
                          std::string* reason) const {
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

void CToolDlg::Host::PumpMessages() { QCoreApplication::processEvents(); }

void CToolDlg::Host::FileStarted(const std::string& path, int32_t index, int32_t) {
  dialog_.c_.current->setText(QString::fromStdString(path));
  dialog_.c_.progress->setValue(std::min(index + 1, total_));
}

void CToolDlg::Host::ShowStatus(const std::string& text) { dialog_.c_.current->setText(QString::fromStdString(text)); }

void CToolDlg::Host::ShowResizing(int32_t width, int32_t height) {
  dialog_.c_.current->setText(QCoreApplication::translate("CToolDlg", "放大至%1x%2...").arg(width).arg(height));
}

bool CToolDlg::Host::MoveToTrash(const std::string& path, std::string* why) {
  QString reason;
  if (Trash().MoveToTrash(QString::fromStdString(path), &reason)) return true;
  if (why) *why = reason.toStdString();
  return false;
}

void RunRenumberFiles(QWidget* parent, const QString& folder, const QString& prefix) {
  RenumberReport report;
  {
    CWaitCursor wait;
    report = RenumberFiles(folder.toStdString(), prefix.toStdString());
  }
  if (report.found == 0) {
    UserPrompts().Message(parent, QCoreApplication::translate("CToolDlg", "抱歉，在指定的目录下没有可处理的文件。"));
    return;
  }
  QString text = QCoreApplication::translate("CToolDlg", "编号完毕。");
  if (report.failed > 0)
    text += QCoreApplication::translate("CToolDlg", "\n其中%1个文件未能改名：\n%2").arg(report.failed).arg(QString::fromStdString(report.firstFailure));
  UserPrompts().Message(parent, text);
}
