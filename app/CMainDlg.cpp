// The main window: data exchange, opening a source, jobs, preview and
// playback, conversion, and the enabling of the controls by the job state.
#include "app/CMainDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QIcon>
#include <QMimeData>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/DvdChoice.h"
#include "drives/CdDriveControlQt.h"
#include "drives/CdMediaMonitorQt.h"
#include "extract/FrameNumberText.h"
#include "app/Language.h"
#include "platform/HelpPage.h"
#include "decoder/input/MpegScanProgress.h"
#include "decoder/input/MpegTypes.h"
#include "extract/PicturePrefix.h"
#include "tools/MergeImageDlg.h"
#include "tools/ScaleImageDlg.h"
#include "drives/ShellOps.h"
#include "platform/ShutDown.h"
#include "extract/FrameShow.h"
#include "extract/FrameSource.h"
#include "app/CNumberSpin.h"
#include "app/QtJobHost.h"
#include "platform/UserPrompts.h"
#include "ui_CMainDlg.h"
#include "image/JpegFile.h"

namespace {

constexpr int kPrefixLength = 16;
constexpr int kDefaultEveryN = 1;

// A path as the core opens it: the file system's own bytes.
std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Why a prefix cannot be used, or an empty text. The prefix is the start of
// a file name inside the target folder, so it must not lead out of it.
QString PrefixRefusal(const QString& prefix) {
  if (prefix.size() > kPrefixLength)
    return QCoreApplication::translate("CMainDlg", "请输入不超过%1个字符。").arg(kPrefixLength);
  if (!PrefixIsValid(NativePath(prefix)))
    return QCoreApplication::translate("CMainDlg", "文件名前缀不能包含“/”。");
  return {};
}

}  // namespace

CMainDlg::CMainDlg(QWidget* parent) : QDialog(parent), ui(new Ui::CMainDlg) {
  ui->setupUi(this);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowIcon(QIcon(QStringLiteral(":/icons/framvesta.png")));
  setAcceptDrops(true);
  ui->sourceFileLabel->setPathEllipsis(true);
  SetUpTitleChooser();
  ui->targetFolderLabel->setPathEllipsis(true);
  ui->everyNSpin->SetEmptyValue(kDefaultEveryN);
  ui->jpegQualitySpin->SetEmptyValue(kDefaultJpegQuality);
  ui->prefixEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^/]*")), this));

  // The template measures 284 x 214 dialog units, the preview 95 x 65; a
  // dialog unit is a quarter of the average character width across and an
  // eighth of the character height down.
  const QFontMetrics fm(font());
  const int unitX = fm.averageCharWidth();
  const int unitY = fm.height();
  ui->previewArea->setMinimumSize(95 * unitX / 4, 65 * unitY / 8);
  // Frame numbers of a 2-hour video have six digits; the fields need no more.
  for (QLineEdit* field : {ui->currentFrameEdit, ui->startFrameEdit, ui->endFrameEdit})
    field->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("00000000")) + 16);
  // At its smallest the window keeps the template's proportions, whichever
  // of the layout's needs and the template's size is the larger.
  QSize smallest = QSize(284 * unitX / 4, 214 * unitY / 8).expandedTo(minimumSizeHint());
  if (smallest.width() * 214 < smallest.height() * 284)
    smallest.setWidth((smallest.height() * 284 + 213) / 214);
  else
    smallest.setHeight((smallest.width() * 214 + 283) / 284);
  setMinimumSize(smallest);

  for (QWidget* w : findChildren<QWidget*>()) {
    QWidget* parentWidget = w->parentWidget();
    const bool control = parentWidget == this || qobject_cast<QGroupBox*>(parentWidget) != nullptr;
    if (control && qobject_cast<QGroupBox*>(w) == nullptr && w != ui->previewArea && w != ui->frameSlider)
      m_controls.insert(w);
  }
  // Features of other parts of the program that this build does not carry:
  // their buttons stay disabled.
  m_notWired = {};

  InitTools();
  InitPictureOptions();
  InitStillButtons();
  InitKeys();
  connect(ui->chooseSourceButton, &QPushButton::clicked, this, &CMainDlg::OnChooseSource);
  connect(ui->chooseTargetButton, &QPushButton::clicked, this, &CMainDlg::OnChooseTarget);
  connect(ui->viewResultsButton, &QPushButton::clicked, this, &CMainDlg::OnViewResults);
  connect(ui->playButton, &QPushButton::clicked, this, &CMainDlg::OnPlay);
  connect(ui->jumpButton, &QPushButton::clicked, this, &CMainDlg::OnJump);
  connect(ui->setStartButton, &QPushButton::clicked, this, &CMainDlg::OnSetStart);
  connect(ui->setEndButton, &QPushButton::clicked, this, &CMainDlg::OnSetEnd);
  connect(ui->convertButton, &QPushButton::clicked, this, &CMainDlg::OnConvert);
  connect(ui->closeButton, &QPushButton::clicked, this, &CMainDlg::reject);
  connect(ui->helpButton, &QPushButton::clicked, this, &CMainDlg::OnHelp);
  connect(ui->saveSettingsButton, &QPushButton::clicked, this, &CMainDlg::OnSaveSettings);
  connect(ui->loadSettingsButton, &QPushButton::clicked, this, &CMainDlg::OnLoadSettings);
  connect(ui->resetButton, &QPushButton::clicked, this, &CMainDlg::OnResetSettings);
  connect(ui->aboutButton, &QPushButton::clicked, this, &CMainDlg::OnAbout);
  connect(ui->saveBmpCheck, &QCheckBox::clicked, this, &CMainDlg::OnSaveTypeChanged);
  connect(ui->brightnessSlider, &QSlider::valueChanged, this, &CMainDlg::OnBrightness);
  connect(ui->frameSlider, &QSlider::valueChanged, this, &CMainDlg::RequestPreview);
  // Pictures are converted at the size the area shows them: after the area
  // has changed size, the frame shown is converted again for it (once the
  // resizing events are handled; a running job draws its next frames at the
  // new size itself).
  connect(ui->previewArea, &CPreviewStatic::resizedWithFrame, this, [this] {
    QTimer::singleShot(0, this, [this] {
      if (JobState.load() == JOB_IDLE && m_jobs->ShownFrame() >= 0 && !m_strOpenFile.isEmpty()) RedrawPreview();
    });
  });

  m_jobs = new CJobRunner(*this, ui->previewArea, ui->frameSlider, m_nLastPreview, m_bPreviewPending, this);
  connect(m_jobs, &CJobRunner::jobStarting, this, [this](bool range) {
    UpdateControls();
    if (range) ui->frameSlider->setEnabled(false);
  });
  connect(m_jobs, &CJobRunner::jobEnded, this, [this](bool range) {
    UpdateControls();
    OnSaveTypeChanged();
    if (range) ui->frameSlider->setEnabled(true);
  });
  connect(m_jobs, &CJobRunner::currentFrame, this, &CMainDlg::SetCurrentFrame);
  connect(m_jobs, &CJobRunner::sourceVanished, this, [this](const QString& file) {
    UserPrompts().Warning(this, tr("源文件%1已不存在（已被删除或所在的光盘、磁盘已卸载）。").arg(file));
  });

  InitSettingsPath();

  // The CD drives: the tray buttons report what failed; a disc's arrival
  // opens its Video CD track, its removal lets go of a source on it. A
  // notification during a job waits for the job's end.
  m_cdDrives = new CCdDriveControl(CdDriveSystem(), this);
  m_cdMonitor = new CCdMediaMonitor(this);
  connect(ui->ejectButton, &QPushButton::clicked, this, &CMainDlg::OnEjectTrays);
  connect(ui->loadTrayButton, &QPushButton::clicked, this, &CMainDlg::OnLoadTrays);
  connect(m_cdDrives, &CCdDriveControl::resetSource, this, &CMainDlg::DropSource);
  connect(m_cdDrives, &CCdDriveControl::openSource, this, &CMainDlg::OpenFile);
  connect(m_cdDrives, &CCdDriveControl::failed, this, [this](const QString& text) { UserPrompts().Warning(this, text); });
  connect(m_cdDrives, &CCdDriveControl::busyChanged, this, &CMainDlg::UpdateControls);
  connect(m_cdMonitor, &CCdMediaMonitor::mediaInserted, this, [this] {
    WhenIdle([this] {
      const CWaitCursor wait;
      m_cdDrives->MediaInserted();
    });
  });
  connect(m_cdMonitor, &CCdMediaMonitor::mediaRemoved, this, [this](const QString& drive) {
    WhenIdle([this, drive] {
      const CWaitCursor wait;
      UpdateData(true);
      m_cdDrives->MediaRemoved(drive, m_strSrcFile);
    });
  });

  ResetAll();
}

CMainDlg::~CMainDlg() {
  // The idle fill's pictures are sent to the runner, which reads the
  // window.
  m_jobs->StopFill();
  delete ui;
}

void CMainDlg::SetShutDown(std::unique_ptr<IShutDown> shutDown) { m_shutDown = std::move(shutDown); }

void CMainDlg::SetPlaybackClock(std::unique_ptr<IPlaybackClock> clock) { m_jobs->SetPlaybackClock(std::move(clock)); }

bool CMainDlg::JobRunning() const { return m_jobs->JobRunning(); }

// ---------------------------------------------------------------- data exchange

bool CMainDlg::UpdateData(bool saveAndValidate) {
  bool ok = true;
  DoDataExchange(saveAndValidate, &ok);
  return ok;
}

void CMainDlg::DoDataExchange(bool save, bool* ok) {
  if (save) {
    const QString prefix = ui->prefixEdit->text();
    const QString problem = PrefixRefusal(prefix);
    if (!problem.isEmpty() && m_nPrefixCheckOff == 0) {
      // One command tells it once (loading the settings reads the fields
      // several times).
      if (!m_bPrefixRefusalTold) UserPrompts().Warning(this, problem);
      if (m_bLoadingSettings) m_bPrefixRefusalTold = true;
      ui->prefixEdit->setFocus();
      *ok = false;
      return;
    }
    if (problem.isEmpty()) m_strPrefix = prefix;
    m_strSrcFile = ui->sourceFileLabel->text();
    m_strTgtDir = ui->targetFolderLabel->text();
    m_nBlur = ui->smoothingCombo->currentIndex();
  } else {
    // A longer prefix (from a settings file) is shown whole, so that the
    // next reading of the field tells that it is too long.
    ui->prefixEdit->setMaxLength(std::max<int>(kPrefixLength, m_strPrefix.size()));
    ui->prefixEdit->setText(m_strPrefix);
    ui->sourceFileLabel->setText(m_strSrcFile);
    ui->targetFolderLabel->setText(m_strTgtDir);
    // Values from a settings file are kept to the choices the controls have.
    m_nBlur = std::clamp(m_nBlur, 0, 3);
    ui->smoothingCombo->setCurrentIndex(m_nBlur);
  }
  DDX_FrameNumber(save, ui->endFrameEdit, m_nEndFrame);
  DDX_FrameNumber(save, ui->currentFrameEdit, m_nCurFrame);
  DDX_FrameNumber(save, ui->startFrameEdit, m_nStartFrame);
  if (save) {
    m_bShutdown = ui->shutdownCheck->isChecked();
    m_nSaveType = ui->intraOnlyRadio->isChecked() ? 0 : ui->everyNRadio->isChecked() ? 1 : -1;
    m_nFileType = ui->saveBmpCheck->isChecked() ? 1 : 0;
    m_nPictureFormat = ui->formatCombo->currentIndex();
    m_nColours = ui->coloursCombo->currentIndex();
    m_nDeinterlace = ui->deinterlaceCombo->currentIndex();
    m_bSquarePixels = ui->squarePixelsCheck->isChecked();
    m_nAverageMode = ui->averageModeCombo->currentIndex();
    m_bJpegFast = ui->jpegFastCheck->isChecked();
  } else {
    ui->shutdownCheck->setChecked(m_bShutdown);
    if (m_nSaveType != 0) m_nSaveType = 1;
    ui->intraOnlyRadio->setChecked(m_nSaveType == 0);
    ui->everyNRadio->setChecked(m_nSaveType == 1);
    ui->saveBmpCheck->setChecked(m_nFileType != 0);
    // The Part's file type decides where the two disagree: BMP is BMP, and
    // "not BMP" is JPG unless PNG was chosen.
    if (m_nFileType != 0) {
      m_nPictureFormat = 1;
    } else if (m_nPictureFormat != 2) {
      m_nPictureFormat = 0;
    }
    const QSignalBlocker blockFormat(ui->formatCombo);
    const QSignalBlocker blockColours(ui->coloursCombo);
    const QSignalBlocker blockDeinterlace(ui->deinterlaceCombo);
    const QSignalBlocker blockSquare(ui->squarePixelsCheck);
    ui->formatCombo->setCurrentIndex(m_nPictureFormat);
    ui->coloursCombo->setCurrentIndex(std::clamp(m_nColours, 0, 2));
    ui->deinterlaceCombo->setCurrentIndex(std::clamp(m_nDeinterlace, 0, 3));
    ui->squarePixelsCheck->setChecked(m_bSquarePixels);
    ui->averageModeCombo->setCurrentIndex(std::clamp(m_nAverageMode, 0, 1));
    ui->jpegFastCheck->setChecked(m_bJpegFast);
  }
}

// A frame number or a time (m:s, h:m:s) with the file's rate, clamped to the
// file's frames; the field then shows the number it stands for.
void CMainDlg::DDX_FrameNumber(bool save, QLineEdit* field, int32_t& member) {
  if (save) member = FrameNumberFromText(field->text().toStdString(), framesPerSecond, lastFrameIndex);
  field->setText(QString::number(member));
}

void CMainDlg::SetupSlider(QSlider* slider, QLabel* numberField, int maximum, int minimum, int position) {
  const QSignalBlocker block(slider);
  slider->setRange(minimum, maximum);
  slider->setPageStep(5);
  slider->setTickInterval(10);
  slider->setValue(position);
  if (numberField != nullptr) numberField->setText(QString::number(position));
}

void CMainDlg::SetSpin(QSpinBox* spin, int lower, int upper, int position) {
  spin->setRange(lower, upper);
  spin->setValue(position & 0xFFFF);
}

int CMainDlg::GetSpinPos(const QSpinBox* spin, int fallback) {
  bool ok = false;
  const int value = spin->cleanText().trimmed().toInt(&ok);
  if (!ok) return fallback;
  return std::clamp(value, spin->minimum(), spin->maximum());
}

void CMainDlg::SetCurrentFrame(int32_t value) { ui->currentFrameEdit->setText(QString::number(value)); }

void CMainDlg::OnSaveTypeChanged() {
  {
    const PrefixCheckOff off(this);
    UpdateData(true);
  }
  const bool jpeg = m_nPictureFormat == 0 && !JobRunning();
  ui->jpegQualityCaption->setEnabled(jpeg);
  ui->jpegQualitySpin->setEnabled(jpeg);
  ui->jpegFastCheck->setEnabled(jpeg);
}

void CMainDlg::OnBrightness(int position) {
  ui->brightnessValueLabel->setText(QString::number(position));
  SetBrightness(position);
  RedrawPreview();
}

// ---------------------------------------------------------------- state

void CMainDlg::UpdateControls() {
  const int32_t state = JobState.load();
  const bool enable = state != JOB_PLAYING && state != JOB_CONVERTING;
  for (QWidget* w : std::as_const(m_controls)) w->setEnabled(enable && !m_notWired.contains(w));
  if (m_cdDrives != nullptr && m_cdDrives->IsBusy()) {
    ui->ejectButton->setEnabled(false);
    ui->loadTrayButton->setEnabled(false);
  }
  switch (state) {
    case JOB_NO_FILE:
    case JOB_IDLE:
      ui->playButton->setText(tr("播放"));
      ui->playButton->setEnabled(state == JOB_IDLE);
      ui->convertButton->setText(tr("开始转换"));
      ui->convertButton->setEnabled(state == JOB_IDLE && m_bTgtDirSet);
      break;
    case JOB_PLAYING:
      ui->playButton->setText(tr("停止"));
      ui->playButton->setEnabled(true);
      ui->convertButton->setEnabled(false);
      break;
    case JOB_CONVERTING:
      ui->convertButton->setText(tr("停止转换"));
      ui->convertButton->setEnabled(true);
      ui->playButton->setEnabled(false);
      break;
    default:
      break;
  }
  // "平均此范围" is its own stop button while it runs.
  ui->averageRangeButton->setText(m_bAveraging ? tr("停止") : tr("平均此范围"));
  // So are "场景截图" and "缩略图表".
  ui->sceneStillsButton->setText(m_nStillsJob == 1 ? tr("停止") : tr("场景截图"));
  ui->contactSheetButton->setText(m_nStillsJob == 2 ? tr("停止") : tr("缩略图表"));
  if (m_nStillsJob != 0) {
    (m_nStillsJob == 1 ? ui->sceneStillsButton : ui->contactSheetButton)->setEnabled(true);
    ui->convertButton->setText(tr("开始转换"));
    ui->convertButton->setEnabled(false);
  }
  if (m_bAveraging) {
    ui->averageRangeButton->setEnabled(true);
    ui->convertButton->setText(tr("开始转换"));
    ui->convertButton->setEnabled(false);
  }
}

void CMainDlg::ResetAll() {
  if (JobRunning()) {
    WhenIdle([this] { ResetAll(); });
    return;
  }
  m_jobs->Reset();
  framesPerSecond = 0;
  lastFrameIndex = 0;
  SetSpin(ui->everyNSpin, 1, 1, 1);
  SetSpin(ui->jpegQualitySpin, 0, 100, kDefaultJpegQuality);
  ResetTools();
  m_strPrefix.clear();
  m_strSrcFile.clear();
  m_strOpenFile.clear();
  m_strTgtDir.clear();
  m_nBlur = 0;
  m_nCurFrame = m_nStartFrame = m_nEndFrame = 0;
  m_nSaveType = 1;
  m_nFileType = 1;
  m_bShutdown = false;
  ResetPictureOptions();
  UpdateData(false);
  SetupSlider(ui->frameSlider, nullptr, 100, 0, 0);
  ui->frameSlider->setTickInterval(10);
  ui->frameSlider->setSingleStep(1);
  ui->frameSlider->SetSelection(0, 0);
  SetupSlider(ui->brightnessSlider, ui->brightnessValueLabel, 200, 0, 100);
  SetBrightness(100);
  JobState.store(JOB_NO_FILE);
  m_nLastPreview = -1;
  m_bTgtDirSet = false;
  m_bPreviewPending = false;
  ui->infoLabel->clear();
  ShowTitleChooser(false);
  ui->previewArea->LoadLogo();
  UpdateControls();
  OnSaveTypeChanged();
}

void CMainDlg::WhenIdle(std::function<void()> action) { m_jobs->WhenIdle(std::move(action)); }

void CMainDlg::RunDeferred() { m_jobs->RunDeferred(); }

// ---------------------------------------------------------------- the source

void CMainDlg::OpenFile(const QString& path) {
  WhenIdle([this, path] {
    UpdateData(true);
    m_strSrcFile = path;
    UpdateData(false);
    OpenSource();
  });
}

// Opening reads the disc's titles (a DVD) and the stream information,
// which for most files costs a few milliseconds; a drive spinning up, a
// file with junk before its stream, or one whose time codes cannot be
// trusted (its pictures are then counted) takes seconds or minutes. That
// reading runs on a worker thread while this one keeps the window drawn.
// Input to the window is held back meanwhile, so that no other command
// starts; after half a second a window-modal progress dialog shows how far
// the scan has come, and its 取消 (or Esc) stops the scan, after which the
// window keeps the source it had.
bool CMainDlg::RunOpenOffThread(const QString& text, const std::function<void()>& work) {
  std::atomic<int64_t> done{0};
  std::atomic<int64_t> total{0};
  const MpegScanProgress observer = [&done, &total](int64_t at, int64_t length) {
    done.store(at);
    total.store(length);
  };
  QProgressDialog progress(text, tr("取消"), 0, 0, this);
  progress.setWindowTitle(windowTitle());
  progress.setWindowModality(Qt::WindowModal);
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  progress.setMinimumDuration(0);
  progress.hide();
  bool cancelled = false;
  const auto cancel = [&cancelled] {
    cancelled = true;
    StopMpegScans(true);
  };
  connect(&progress, &QProgressDialog::canceled, this, cancel);
  connect(&progress, &QDialog::rejected, this, cancel);
  QTimer later;
  later.setSingleShot(true);
  connect(&later, &QTimer::timeout, this, [&] {
    if (!cancelled) progress.show();
  });
  QTimer tick;
  connect(&tick, &QTimer::timeout, this, [&] {
    const int64_t length = total.load();
    if (length > 0) {
      progress.setMaximum(1000);
      progress.setValue(static_cast<int>(std::min<int64_t>(999, done.load() * 1000 / length)));
    }
  });
  m_bOpening = true;
  SetMpegScanObserver(&observer);
  std::unique_ptr<QThread> thread(QThread::create(work));
  thread->start();
  later.start(500);
  tick.start(100);
  // The worker is waited for in short steps, this thread's events served
  // between them: the user's only once the dialog is there to take them.
  while (!thread->wait(QDeadlineTimer(20))) {
    const bool dialogUp = progress.isVisible() && !cancelled;
    QCoreApplication::processEvents(dialogUp ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  }
  SetMpegScanObserver(nullptr);
  StopMpegScans(false);
  m_bOpening = false;
  return !cancelled;
}

void CMainDlg::OpenSource() {
  if (JobRunning()) {
    WhenIdle([this] { OpenSource(); });
    return;
  }
  // The idle fill reads the file open now.
  m_jobs->StopFill();
  if (m_strSrcFile.isEmpty()) {
    ResetAll();
    return;
  }
  const CWaitCursor wait;
  // A DVD stands for one of its titles; a file of a single frame has N = 0
  // and is as usable as any other, only a file that cannot be read is
  // refused.
  const std::string source = NativePath(m_strSrcFile);
  DvdChoice dvd;
  double rate = 0;
  int32_t n = 0;
  int32_t opened = MPEG_E_FILE;
  const QString reading = MayBeDvdSource(source) ? tr("正在读取光盘……") : tr("正在读取视频文件……");
  const bool finished = RunOpenOffThread(reading, [&] {
    dvd = ReadDvdChoice(source);
    if (dvd.dvd && (dvd.listing != DvdListing::Listed || dvd.encrypted)) return;  // told below
    opened = ReadStreamInfo(dvd.Source(source), &rate, &n);
  });
  // The window keeps the file it had (or none), so that the path shown, the
  // range and what a job reads stay one file.
  const auto keepOpenFile = [this] {
    m_strSrcFile = m_strOpenFile;
    ui->sourceFileLabel->setText(m_strSrcFile);
    RunDeferred();
  };
  if (!finished || !ApplyDvdChoice(dvd)) {
    keepOpenFile();
    return;
  }
  if (opened != MPEG_OK) {
    UserPrompts().Warning(this, UnusableFileText(m_strSrcFile, opened));
    keepOpenFile();
    return;
  }
  m_strOpenFile = m_strSrcFile;
  m_jobs->SourceOpened();
  m_cdDrives->SourceOpened(m_strSrcFile);
  framesPerSecond = rate;
  lastFrameIndex = n;
  SetupSlider(ui->frameSlider, nullptr, n, 0, 0);
  ui->frameSlider->setPageStep(static_cast<int>(static_cast<uint32_t>(n) / 20));
  ui->frameSlider->setSingleStep(100);
  ui->frameSlider->setTickInterval(static_cast<int>(static_cast<uint32_t>(n) / 10));
  ui->frameSlider->SetSelection(0, n);
  UpdateData(true);
  m_nCurFrame = 0;
  m_nStartFrame = 0;
  m_nEndFrame = n;
  UpdateData(false);
  JobState.store(JOB_IDLE);
  m_nLastPreview = -1;
  SetSpin(ui->everyNSpin, 1, n, GetSpinPos(ui->everyNSpin, kDefaultEveryN));
  // The label counts the frames, indices 0 to n: n + 1 of them (a one-frame
  // file has one frame, not none).
  ui->infoLabel->setText(QString::asprintf(tr("共%d帧，%.2f帧/秒").toUtf8().constData(), n + 1, rate));
  RunJob(0, n, 0, false, true);
}

// ---------------------------------------------------------------- jobs

WalkEnd CMainDlg::RunJob(int32_t start, int32_t end, int32_t seekFrame, bool writeFiles, bool firstFrameOnly) {
  return m_jobs->RunJob(start, end, seekFrame, writeFiles, firstFrameOnly);
}

bool CMainDlg::ReadFieldsForJob(bool writeFiles) {
  // A job that writes nothing needs no prefix: a refused one does not keep
  // the frame from being shown.
  std::optional<PrefixCheckOff> off;
  if (!writeFiles) off.emplace(this);
  return UpdateData(true);
}

JobParameters CMainDlg::JobParametersFor(bool writeFiles) const {
  JobParameters params;
  if (writeFiles) {
    params.outputFolder = NativePath(m_strTgtDir);
    params.prefix = NativePath(m_strPrefix);
    params.writeFiles = true;
  }
  const JobParameters options = ParametersFromFields();
  params.everyN = options.everyN;
  params.jpegQuality = options.jpegQuality;
  params.jpegFast = options.jpegFast;
  params.smoothing = options.smoothing;
  params.saveType = options.saveType;
  params.format = options.format;
  params.still = options.still;
  return params;
}

JobParameters CMainDlg::ParametersFromFields() const {
  JobParameters params;
  params.everyN = GetSpinPos(ui->everyNSpin, kDefaultEveryN);
  params.jpegQuality = GetSpinPos(ui->jpegQualitySpin, kDefaultJpegQuality);
  params.jpegFast = m_bJpegFast;
  params.smoothing = SmoothingOf(m_nBlur);
  params.saveType = m_nSaveType == 0 ? SaveType::IntraOnly : SaveType::EveryNth;
  params.format = PictureFormatOf(m_nPictureFormat);
  params.still.colours = static_cast<ColourMode>(std::clamp(m_nColours, 0, 2));
  params.still.deinterlace = static_cast<DeinterlaceMode>(std::clamp(m_nDeinterlace, 0, 3));
  params.still.squarePixels = m_bSquarePixels;
  return params;
}

void CMainDlg::RequestPreview(int32_t p) { m_jobs->RequestPreview(p); }

QString CMainDlg::PreviewKey() const {
  // The file as it is on disk now, and everything that changes a picture:
  // the pictures are converted at the preview's size, too.
  const QFileInfo file(m_strOpenFile);
  const JobParameters options = ParametersFromFields();
  const QSize area = ui->previewArea->size();
  return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8x%9")
      .arg(file.absoluteFilePath())
      .arg(file.size())
      .arg(file.lastModified().toMSecsSinceEpoch())
      .arg(static_cast<int>(options.still.colours))
      .arg(static_cast<int>(options.still.deinterlace))
      .arg(options.still.squarePixels ? 1 : 0)
      .arg(ui->brightnessSlider->value())
      .arg(area.width())
      .arg(area.height());
}

void CMainDlg::SetSliderPos(int32_t p) {
  {
    const QSignalBlocker block(ui->frameSlider);
    ui->frameSlider->setValue(p);
  }
  RequestPreview(ui->frameSlider->value());
}

// ---------------------------------------------------------------- buttons

void CMainDlg::OnChooseSource() {
  UpdateData(true);
  const QString start = m_strSrcFile.isEmpty() ? QDir::homePath() : QFileInfo(m_strSrcFile).absolutePath();
  // Names are case-sensitive here: both spellings of each extension.
  const QString filter = tr("MPEG Files (*.DAT *.MPG *.dat *.mpg)") + QStringLiteral(";;") +
                         tr("MPEG2 Video Files (*.M2V *.m2v)") + QStringLiteral(";;") +
                         tr("MPEG1 Video Files (*.M1V *.m1v)") + QStringLiteral(";;") +
                         tr("Video CD Images (*.cue *.bin *.nrg *.CUE *.BIN *.NRG)") + QStringLiteral(";;") +
                         tr("DVD (*.iso *.ISO VIDEO_TS.IFO video_ts.ifo)") + QStringLiteral(";;") +
                         tr("All Files (*)");
  const QString path = UserPrompts().ChooseOpenFile(this, tr("选择需转换的文件"), start, filter);
  if (path.isEmpty()) return;
  QCoreApplication::processEvents();
  UpdateData(true);
  m_strSrcFile = path;
  UpdateData(false);
  OpenSource();
}

void CMainDlg::DropSource() {
  UpdateData(true);
  m_strSrcFile.clear();
  UpdateData(false);
  OpenSource();
}

void CMainDlg::OnEjectTrays() {
  // A disc being read cannot be ejected.
  m_jobs->StopFill();
  UpdateData(true);
  m_cdDrives->EjectAll(m_strSrcFile);
}

void CMainDlg::OnLoadTrays() { m_cdDrives->LoadAll(); }

void CMainDlg::OnChooseTarget() {
  UpdateData(true);
  const QString start = m_strTgtDir.isEmpty() ? QDir::homePath() : m_strTgtDir;
  const QString folder = UserPrompts().ChooseFolder(this, tr("选择存放新文件的目录"), start);
  if (folder.isEmpty()) return;
  m_strTgtDir = folder;
  UpdateData(false);
  m_bTgtDirSet = true;
  UpdateControls();
  OnSaveTypeChanged();
}

void CMainDlg::OnViewResults() {
  UpdateData(true);
  if (m_strTgtDir.isEmpty()) {
    UserPrompts().Message(this, tr("请先选择目标目录。"));
    return;
  }
  ViewFolder(this, m_strTgtDir);
}

void CMainDlg::OnPlay() {
  const int32_t state = JobState.load();
  if (state == JOB_PLAYING) {
    JobState.store(JOB_STOP);
    return;
  }
  if (state == JOB_STOP) return;  // the job ends at its next check
  if (state != JOB_IDLE) {
    UserPrompts().Message(this, tr("请先选择欲播放的MPEG文件。"));
    return;
  }
  UpdateData(true);
  ui->frameSlider->SetSelection(m_nStartFrame, m_nEndFrame);
  RunJob(m_nCurFrame, ui->frameSlider->maximum(), m_nCurFrame, false, false);
}

void CMainDlg::OnJump() {
  UpdateData(true);
  SetSliderPos(m_nCurFrame);
}

void CMainDlg::OnSetStart() {
  const int p = ui->frameSlider->value();
  ui->frameSlider->SetSelection(p, ui->frameSlider->SelectionEnd());
  UpdateData(true);
  m_nStartFrame = p;
  UpdateData(false);
}

void CMainDlg::OnSetEnd() {
  const int p = ui->frameSlider->value();
  ui->frameSlider->SetSelection(ui->frameSlider->SelectionStart(), p);
  UpdateData(true);
  m_nEndFrame = p;
  UpdateData(false);
}

void CMainDlg::OnConvert() {
  const int32_t state = JobState.load();
  if (state == JOB_CONVERTING) {
    JobState.store(JOB_STOP);
    return;
  }
  if (state == JOB_STOP) return;
  if (state != JOB_IDLE) {
    UserPrompts().Message(this, tr("请先选择欲播放的MPEG文件。"));
    return;
  }
  if (!UpdateData(true)) return;
  std::error_code ec;
  const std::filesystem::path folder(NativePath(m_strTgtDir));
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    UserPrompts().Warning(this, tr("抱歉，指定的目标目录不存在且无法创建，请重新选择。"));
    UpdateData(true);
    return;
  }
  UpdateData(true);
  if (m_nStartFrame > m_nEndFrame) {
    UserPrompts().Warning(this, tr("起始点在终止点之后。"));
    return;
  }
  if (!QFileInfo::exists(m_strOpenFile)) {
    UserPrompts().Warning(this, tr("源文件%1已不存在（已被删除或所在的光盘、磁盘已卸载），转换未能进行。").arg(m_strOpenFile));
    return;
  }
  ui->frameSlider->SetSelection(m_nStartFrame, m_nEndFrame);
  int32_t seek = m_nStartFrame;
  // A stopped conversion may continue from the current frame; but the
  // current frame is also wherever the user last looked, so ask.
  const bool resume = m_nStartFrame < m_nCurFrame && m_nCurFrame < m_nEndFrame &&
                      UserPrompts().AskYesNo(this, tr("从当前帧（第%1帧）继续转换？").arg(m_nCurFrame));
  if (resume) {
    seek = m_nCurFrame;
  } else {
    const QString file = m_strOpenFile;
    SetSliderPos(m_nStartFrame);
    // A file opened when that preview ended is not the one whose range this is.
    if (m_strOpenFile != file || JobState.load() != JOB_IDLE) return;
  }
  const WalkEnd r = RunJob(m_nStartFrame, m_nEndFrame, seek, true, false);
  ReportConversion(r);
}

void CMainDlg::OnHelp() {
  const QString page = FindHelpPage(CurrentLanguage());
  if (page.isEmpty()) {
    UserPrompts().Warning(this, tr("抱歉，找不到帮助文件Framvesta.htm。\n请下载完整的ZIP文件。"));
    return;
  }
  if (!UserPrompts().OpenWithDesktop(page)) UserPrompts().Warning(this, tr("无法打开%1。").arg(page));
}

// ---------------------------------------------------------------- closing and dropping

void CMainDlg::accept() {
  // Enter never closes the window.
}

void CMainDlg::reject() {
  // A job runs on this thread beneath the event loop: the window stays until
  // it has ended.
  if (JobRunning()) return;
  QDialog::reject();
}

void CMainDlg::closeEvent(QCloseEvent* event) {
  if (JobRunning()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

namespace {
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) return url.toLocalFile();
  }
  return {};
}
}  // namespace

void CMainDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CMainDlg::dropEvent(QDropEvent* event) {
  const QString file = DroppedFile(event->mimeData());
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  OpenFile(file);
}
