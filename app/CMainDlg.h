// CMainDlg: the program's one window. Five groups of controls follow the
// user's work: the file to convert, the range, the output, the settings and
// the main actions. Jobs (first frame, preview, playback, conversion) run on
// this thread through the job runner (JobRunner.h), whose walks pump the
// window's events between pictures; the job state keeps a second job from
// starting. The window answers the runner's questions (IJobWindow) and
// switches its controls when the runner says a job starts or ends.
#pragma once

#include <QDialog>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/PictureSection.h"
#include "app/JobRunner.h"
#include "app/PreviewCache.h"
#include "extract/ExtractionJob.h"

namespace Ui {
class CMainDlg;
}
class QComboBox;
class CCdDriveControl;
class CCdMediaMonitor;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class IShutDown;
class IPlaybackClock;
enum class DvdListing;
class CMergeImageDlg;
class CScaleImageDlg;
struct DvdChoice;

class CMainDlg : public QDialog, private IJobWindow {
  Q_OBJECT

 public:
  explicit CMainDlg(QWidget* parent = nullptr);
  ~CMainDlg() override;

  // Takes `path` as the source file, as if it had been chosen in the file
  // dialog (the command line, a dropped file). While a job runs this waits
  // until the job has ended.
  void OpenFile(const QString& path);

  // Moves values between the fields and the members; reading validates and
  // stops at the first field that fails (the prefix), after telling why.
  bool UpdateData(bool saveAndValidate = true);

  void OpenSource();
  // The result of ExtractFrames, or -1 when a job runs already or the fields
  // do not validate.
  WalkEnd RunJob(int32_t start, int32_t end, int32_t seekFrame, bool writeFiles, bool firstFrameOnly);
  void UpdateControls();
  void ResetAll();
  void OnSaveTypeChanged();
  void SetCurrentFrame(int32_t value);
  // A preview of frame p: one job at a time, at most one request waiting
  // (the last); the position shown last costs nothing.
  void RequestPreview(int32_t p);
  // The program moves the frame slider, which then previews as a user's move.
  void SetSliderPos(int32_t p);
  // The jobs run so far (each decodes); a frame shown from the preview
  // cache runs none.
  int32_t JobsRun() const { return m_jobs->JobsRun(); }
  const CPreviewCache& PreviewCache() const { return m_jobs->PreviewCache(); }
  // The idle fill (PreviewFill.h): pictures it put into the cache, and the
  // fills a move or a job cancelled while they ran.
  int32_t FramesFilled() const { return m_jobs->FramesFilled(); }
  static constexpr int32_t kFillFrames = CJobRunner::kFillFrames;
  int32_t FillsCancelled() const { return m_jobs->FillsCancelled(); }

  // Runs `action` now, or as soon as the running job has ended (a file
  // opened or a reset asked for during a job never pulls the file from under
  // it).
  void WhenIdle(std::function<void()> action);

  // How the computer is powered off after a finished conversion (the
  // system's logind unless replaced, as tests do).
  void SetShutDown(std::unique_ptr<IShutDown> shutDown);

  // The clock that paces playback (the system's unless replaced, as tests do).
  void SetPlaybackClock(std::unique_ptr<IPlaybackClock> clock);

  // The picture tools' dialogs: one object each for the whole run, so that
  // their fields keep their values between openings (CMainDlgTools.cpp).
  CMergeImageDlg& MergeDialog() { return *m_mergeDlg; }
  CScaleImageDlg& ScaleDialog() { return *m_scaleDlg; }

  // The picture options as [Picture] holds them.
  PictureOptionValues PictureOptions() const;
  void SetPictureOptions(const PictureOptionValues& values);

  // A frame's time at rate frames per second: "m:ss.cc", "h:mm:ss.cc" from
  // an hour on.
  static QString TimeText(int32_t frame, double rate);

  // What the last conversion did.
  const JobSummary& LastConversion() const { return m_jobs->LastConversion(); }

  // Members exchanged with the fields.
  QString m_strPrefix;
  QString m_strSrcFile;
  QString m_strTgtDir;
  int32_t m_nBlur = 0;
  int32_t m_nEndFrame = 0;
  int32_t m_nCurFrame = 0;
  int32_t m_nStartFrame = 0;
  bool m_bShutdown = false;
  int32_t m_nSaveType = 1;
  int32_t m_nFileType = 1;
  // The picture options (group 6): format 0 JPG, 1 BMP, 2 PNG (in step with
  // m_nFileType, which the Part's settings key keeps); colours 0 the
  // program's own, 1 BT.601, 2 as the stream says; deinterlacing 0 off,
  // 1 blend, 2 one field, 3 adaptive; averaging 0 mean, 1 median.
  int32_t m_nPictureFormat = 1;
  int32_t m_nColours = 0;
  int32_t m_nDeinterlace = 0;
  bool m_bSquarePixels = false;
  int32_t m_nAverageMode = 0;
  // JPG files in the fast encoding (JpegEncoding::Fast).
  bool m_bJpegFast = false;
  bool m_bTgtDirSet = false;
  int32_t m_nLastPreview = -1;
  bool m_bPreviewPending = false;

 protected:
  void accept() override;
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void OnChooseSource();
  void OnChooseTarget();
  void OnViewResults();
  void OnPlay();
  void OnJump();
  void OnSetStart();
  void OnSetEnd();
  void OnConvert();
  void OnHelp();
  // The settings group and the About box (CMainDlgSettings.cpp).
  void InitSettingsPath();
  void OnSaveSettings();
  void OnLoadSettings();
  void OnResetSettings();
  void OnAbout();
  // The picture tools and renumbering (CMainDlgTools.cpp).
  void InitTools();
  void ResetTools();
  void OnAverage();
  void OnEnlarge();
  void OnRenumber();
  friend class CMainDlgSettingsWindow;
  void OnBrightness(int position);
  // Group 6 and its actions (CMainDlgPicture.cpp).
  void InitPictureOptions();
  void ResetPictureOptions();
  void OnFormatChosen(int index);
  void OnPictureOptionChanged();
  void OnSaveFrame();
  void OnCopyFrame();
  void OnAverageRange();
  // The frame shown, drawn again with the options and brightness now in
  // force (nothing while a job runs or no file is open).
  void RedrawPreview();
  // The job parameters the fields and the options give (the fields taken
  // into the members first).
  JobParameters ParametersFromFields() const;
  // The frame the preview shows (the slider's position before any job drew).
  int32_t FrameShownNow() const;
  // A file is open, the fields read and the target folder exists; tells the
  // user why not.
  bool ReadyToWrite();

 public:
  // The core's reasons and codes in the window's language
  // (CMainDlgMessages.cpp).
  static QString WriteFailureText(const std::string& why);
  static QString SystemErrorText(int error);
  static QString ReasonText(const std::string& why);
  // Why a disc's titles could not be listed, in the window's words.
  static QString DvdListingText(const QString& disc, DvdListing listing, const std::string& error);
  static QString UnusableFileText(const QString& path, int32_t code);
  static QString EndCauseText(const JobSummary& summary);
  // The lines that report a conversion of start..end (every n-th frame with
  // saveType 1, intra pictures with 0); *failed tells whether any of them
  // is a failure.
  static QStringList ConversionReport(const JobSummary& summary, int32_t start, int32_t end, int32_t saveType,
                                      int32_t everyN, bool* failed = nullptr);

 private:
  // Reading the fields without checking the prefix, for as long as one
  // lives (the prefix member keeps its value).
  class PrefixCheckOff {
   public:
    explicit PrefixCheckOff(CMainDlg* dlg) : dlg_(dlg) { ++dlg_->m_nPrefixCheckOff; }
    ~PrefixCheckOff() { --dlg_->m_nPrefixCheckOff; }
    PrefixCheckOff(const PrefixCheckOff&) = delete;
    PrefixCheckOff& operator=(const PrefixCheckOff&) = delete;

   private:
    CMainDlg* dlg_;
  };
  int m_nPrefixCheckOff = 0;
  bool m_bLoadingSettings = false;
  bool m_bPrefixRefusalTold = false;
  // The player keys, the position as a time, the selection following the
  // range fields (CMainDlgKeys.cpp).
  void InitKeys();
  void StepFrames(int32_t delta);
  void ShowPositionTime(int32_t frame);
  bool m_bAveraging = false;
  // "场景截图" and "缩略图表" (CMainDlgStills.cpp): the job running, 1 the
  // stills, 2 the sheet, 0 none; its button stops it.
  void InitStillButtons();
  void OnSceneStills();
  void OnContactSheet();
  bool BeginStillsJob(int32_t job, int32_t* start, int32_t* end);
  void EndStillsJob();
  int32_t m_nStillsJob = 0;
  void OnEjectTrays();
  void OnLoadTrays();
  // Lets go of the source: the window is reset.
  void DropSource();
  void DoDataExchange(bool save, bool* ok);
  void DDX_FrameNumber(bool save, QLineEdit* field, int32_t& member);
  void SetupSlider(QSlider* slider, QLabel* numberField, int maximum, int minimum, int position);
  static void SetSpin(QSpinBox* spin, int lower, int upper, int position);
  // The number in the up-down control's field; `fallback` when the field
  // holds no number.
  static int GetSpinPos(const QSpinBox* spin, int fallback);
  void ReportConversion(const WalkEnd& result);
  // Runs the open's reading on a worker thread (the disc's titles, the
  // stream's information and any count of its pictures) while the window
  // keeps drawing, with a progress dialog whose 取消 (or Esc) stops it;
  // false when it was cancelled.
  bool RunOpenOffThread(const QString& text, const std::function<void()>& work);
  bool m_bOpening = false;  // an open is being read (a job for JobRunning)
  void RunDeferred();
  bool JobRunning() const;

  // The DVD title chooser (CMainDlgDvd.cpp): made once, shown while a DVD
  // is the source. ApplyDvdChoice turns a DVD chosen as the source into
  // the name of its chosen title (the main one at first) and fills the
  // chooser, from what the open's worker read (ReadDvdChoice); false, after
  // a message, when the DVD cannot be used.
  void SetUpTitleChooser();
  void ShowTitleChooser(bool shown);
  bool ApplyDvdChoice(const DvdChoice& choice);

  Ui::CMainDlg* ui;
  QComboBox* m_titleCombo = nullptr;
  QString m_strDvdDisc;         // the DVD whose titles the chooser lists
  QString m_strOpenFile;        // the file the stream information describes
  QSet<QWidget*> m_controls;    // every control UpdateControls switches
  QSet<QWidget*> m_notWired;    // buttons whose features are not in this build
  std::unique_ptr<IShutDown> m_shutDown;
  // The jobs, the request waiting, the deferred actions, the preview cache
  // and its idle fill (JobRunner.h).
  CJobRunner* m_jobs = nullptr;
  // What a job asks of the window (IJobWindow).
  bool ReadFieldsForJob(bool writeFiles) override;
  JobParameters JobParametersFor(bool writeFiles) const override;
  QString JobFile() const override { return m_strOpenFile; }
  QString PreviewKey() const override;
  bool Opening() const override { return m_bOpening; }
  CCdDriveControl* m_cdDrives = nullptr;
  CCdMediaMonitor* m_cdMonitor = nullptr;
  std::unique_ptr<CMergeImageDlg> m_mergeDlg;
  std::unique_ptr<CScaleImageDlg> m_scaleDlg;
};
