// The window's side of the settings file and the About box: the buttons of
// the settings group and "版本", and the window as the settings commands see
// it (ISettingsWindow over the members and controls of CMainDlg).
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include "app/CAboutDlg.h"
#include "app/CMainDlg.h"
#include "tools/MergeImageDlg.h"
#include "tools/ScaleImageDlg.h"
#include "app/SettingsFile.h"
#include "platform/UserPrompts.h"
#include "ui_CMainDlg.h"
#include "image/JpegFile.h"

namespace {

// Paths keep the file system's own bytes in the file; other texts are UTF-8.
std::string ToNative(const QString& s) { return QFile::encodeName(s).toStdString(); }
QString FromNative(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }

}  // namespace

// The members of CMainDlg in the settings commands' terms. Values go to the
// window before each step that acts on it, and come back after it.
class CMainDlgSettingsWindow final : public ISettingsWindow {
 public:
  explicit CMainDlgSettingsWindow(CMainDlg& dlg) : d_(dlg), ui_(dlg.ui) { Pull(); }

  bool TakeFields() override {
    Push();
    const bool ok = d_.UpdateData(true);
    Pull();
    return ok;
  }
  void PutFields() override {
    Push();
    d_.UpdateData(false);
  }
  ConfigMembers& Members() override { return m_; }
  void OpenSource() override {
    Push();
    d_.OpenSource();
    Pull();
  }
  void ResetAll() override {
    Push();
    d_.ResetAll();
    Pull();
  }
  int BrightnessPosition() override { return ui_->brightnessSlider->value(); }
  // The slider keeps the position in its range; its change signal updates
  // the number field and the conversion tables.
  void SetBrightnessPosition(int position) override { ui_->brightnessSlider->setValue(position); }
  int SpacePosition() override { return CMainDlg::GetSpinPos(ui_->everyNSpin, 1); }
  void SetSpacePosition(int position) override { ui_->everyNSpin->setValue(position); }
  int JpgQualityPosition() override { return CMainDlg::GetSpinPos(ui_->jpegQualitySpin, kDefaultJpegQuality); }
  void SetJpgQualityPosition(int position) override { ui_->jpegQualitySpin->setValue(position); }
  void SetFrameSlider(int position, int selectionStart, int selectionEnd) override {
    Push();
    d_.SetSliderPos(position);
    ui_->frameSlider->SetSelection(selectionStart, selectionEnd);
    Pull();
  }
  void RequestPreview(int frame) override {
    Push();
    d_.RequestPreview(frame);
    Pull();
  }

 private:
  void Pull() {
    m_.prefix = d_.m_strPrefix.toStdString();
    m_.srcFile = ToNative(d_.m_strSrcFile);
    m_.tgtDir = ToNative(d_.m_strTgtDir);
    m_.blur = d_.m_nBlur;
    m_.curFrame = d_.m_nCurFrame;
    m_.startFrame = d_.m_nStartFrame;
    m_.endFrame = d_.m_nEndFrame;
    m_.saveType = d_.m_nSaveType;
    m_.fileType = d_.m_nFileType;
    m_.tgtDirSet = d_.m_bTgtDirSet;
  }
  void Push() {
    d_.m_strPrefix = QString::fromStdString(m_.prefix);
    d_.m_strSrcFile = FromNative(m_.srcFile);
    d_.m_strTgtDir = FromNative(m_.tgtDir);
    d_.m_nBlur = m_.blur;
    d_.m_nCurFrame = m_.curFrame;
    d_.m_nStartFrame = m_.startFrame;
    d_.m_nEndFrame = m_.endFrame;
    d_.m_nSaveType = m_.saveType;
    d_.m_nFileType = m_.fileType;
    d_.m_bTgtDirSet = m_.tgtDirSet;
  }

  CMainDlg& d_;
  Ui::CMainDlg* ui_;
  ConfigMembers m_;
};

namespace {

// The commands' texts in the window's language; a failure's reason, after
// the command's own words, in the window's words for the system's.
QString Words(const std::string& text) {
  for (const char* failed : {kSaveFailed, kLoadFailed}) {
    const std::string head(failed);
    if (text.compare(0, head.size(), head) == 0)
      return QCoreApplication::translate("SettingsFile", failed) + CMainDlg::ReasonText(text.substr(head.size()));
  }
  return QCoreApplication::translate("SettingsFile", text.c_str());
}

SettingsPrompts PromptsFor(QWidget* parent) {
  return SettingsPrompts{
      [parent](const std::string& q) { return UserPrompts().AskYesNo(parent, Words(q)); },
      [parent](const std::string& m) {
        const bool failure = m.compare(0, std::string(kSaveFailed).size(), kSaveFailed) == 0 ||
                             m.compare(0, std::string(kLoadFailed).size(), kLoadFailed) == 0;
        if (failure) {
          UserPrompts().Warning(parent, Words(m));
        } else {
          UserPrompts().Message(parent, Words(m));
        }
      },
      [](bool on) {
        if (on) {
          QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
          QGuiApplication::restoreOverrideCursor();
        }
      }};
}

// The tools' own sections, written after [Config] and read after it:
// [ScaleImage] first, then [MergeImage].
std::vector<ToolSection> ToolSections(CMainDlg& window) {
  CMergeImageDlg* merge = &window.MergeDialog();
  CScaleImageDlg* scale = &window.ScaleDialog();
  return {
      // The window's picture options, [Picture].
      {[&window](const std::string& path, std::string* reason) {
         return SavePictureSection(window.PictureOptions(), path, reason);
       },
       [&window](const std::string& path) { window.SetPictureOptions(LoadPictureSection(path, window.m_nFileType)); }},
      {[scale](const std::string& path, std::string* reason) { return scale->SaveSettings(path, reason); },
       [scale](const std::string& path) { scale->LoadSettings(path); }},
      {[merge](const std::string& path, std::string* reason) { return merge->SaveSettings(path, reason); },
       [merge](const std::string& path) { merge->LoadSettings(path); }},
  };
}

}  // namespace

void CMainDlg::InitSettingsPath() {
  MakeIniPath(ToNative(QCoreApplication::applicationDirPath()));
}

void CMainDlg::OnSaveSettings() {
  CMainDlgSettingsWindow window(*this);
  OnSaveSettingsButton(window, ToolSections(*this), PromptsFor(this), IniPath());
}

void CMainDlg::OnLoadSettings() {
  CMainDlgSettingsWindow window(*this);
  m_bLoadingSettings = true;
  m_bPrefixRefusalTold = false;
  OnLoadSettingsButton(window, ToolSections(*this), PromptsFor(this), IniPath());
  m_bLoadingSettings = false;
  m_bPrefixRefusalTold = false;
  // The loaded target folder and file type decide which controls work.
  UpdateControls();
  OnSaveTypeChanged();
}

void CMainDlg::OnResetSettings() {
  CMainDlgSettingsWindow window(*this);
  OnResetSettingsButton(window, PromptsFor(this));
}

void CMainDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}
