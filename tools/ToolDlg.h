// CToolDlg: what the two picture-tool dialogs share — the fields of the
// common controls (which CToolForm, the sub-form composed into each dialog,
// shows), the running and idle modes, the stop request, the host a run
// reports to, and the settings-section helpers. CMergeImageDlg and
// CScaleImageDlg add their own target and run.
#pragma once

#include <QDialog>
#include <QString>

#include <initializer_list>
#include <string>

#include "tools/ToolHost.h"
#include "image/JpegFile.h"

class CToolForm;
class QGridLayout;

// The source filter of a type in the paired form of the folder picker.
QString SourceFilterOf(int sourceType);

class CToolDlg : public QDialog {
  Q_OBJECT

 public:
  // The main window's JPEG quality: the default of jpegQuality, taken at
  // start-up and on reset.
  void SetJpegQuality(int quality);

  // Fields (the window's members; the controls show them while open).
  int sourceType = 1;
  QString sourceDir;
  bool deleteSources = true;
  bool closeWhenDone = true;
  int jpegQuality = kDefaultJpegQuality;
  bool running = false;
  bool stopRequested = false;

 protected:
  explicit CToolDlg(QWidget* parent);

  // Takes the dialog's common sub-form and puts the dialog's own rows (laid
  // out on the form's grid) into it.
  void SetUpCommon(CToolForm* form, QGridLayout* ownRows);
  // Moves the fields into the controls (save false) or back (save true).
  virtual void DoDataExchange(bool save) = 0;
  // The part of it both tools share: the source type and folder, the
  // quality, and the two closing choices.
  void ExchangeCommon(bool save);
  // Every child but the labels and the progress bar is disabled while
  // running; the start button reads "停止" then and "开始" when idle.
  void SetRunningMode(bool on);
  // The quality controls are enabled exactly for JPEG sources.
  void ApplyComboRule();
  void OnChooseSource();
  void OnViewSource();
  // Both ignored while a run is under way.
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  // Runs the dialog as the modal dialog of its caller.
  int RunModal();

  // The settings section's common part.
  void ResetCommon();
  void LoadCommon(const char* section, const std::string& path);
  // Writes the keys in the section's order: SrcDir, TgtDir, JpgQuality,
  // SrcFile, the tool's own integers, DelSrc, EndClose, then the tool's
  // trailing integers.
  struct IntKey {
    const char* key;
    int value;
  };
  bool SaveCommon(const char* section, const std::string& path, const QString& target,
                  std::initializer_list<IntKey> own, std::initializer_list<IntKey> trailing,
                  std::string* reason) const;
  static int ReadSetting(const char* section, const char* key, int def, const std::string& path);
  static QString ReadSettingText(const char* section, const char* key, const std::string& path);

  // The host of a run: pumps the events, reports each file, polls the stop
  // button and throws sources into the trash.
  class Host : public IToolHost {
   public:
    Host(CToolDlg& dialog, int32_t total) : dialog_(dialog), total_(total) {}
    void PumpMessages() override;
    bool StopRequested() override { return dialog_.stopRequested; }
    void FileStarted(const std::string& path, int32_t index, int32_t total) override;
    void ShowStatus(const std::string& text) override;
    void ShowResizing(int32_t width, int32_t height) override;
    bool CanTrash() const override { return dialog_.deleteSources; }
    bool MoveToTrash(const std::string& path, std::string* why) override;

   private:
    CToolDlg& dialog_;
    int32_t total_;
  };

  CToolForm* form_ = nullptr;
  int defaultQuality_ = kDefaultJpegQuality;
};

// The main window's "重新编号": renames the pictures of the folder and says
// how it went.
void RunRenumberFiles(QWidget* parent, const QString& folder, const QString& prefix);
