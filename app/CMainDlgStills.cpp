// The window's "场景截图" and "缩略图表": one still per shot of the range
// into the target folder, and a contact sheet of the range written there
// and opened. Both run the core's stills/ job on the window's thread with
// the window's picture options, the slider following the frames, and the
// button as its own stop button.
#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QSignalBlocker>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>

#include "app/CMainDlg.h"
#include "extract/FrameSource.h"
#include "platform/UserPrompts.h"
#include "stills/ContactSheet.h"
#include "stills/SceneStills.h"
#include "tools/ToolFiles.h"
#include "ui_CMainDlg.h"

namespace {

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromNative(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The walk of a stills job: the window's events between frames, the slider
// and the current-frame field following the frames scanned or fetched, and
// the pictures written counted.
class StillsHost final : public IJobHost {
 public:
  StillsHost(QSlider* slider, std::function<void(int32_t)> setCurrentFrame)
      : slider_(slider), setCurrentFrame_(std::move(setCurrentFrame)) {}
  void PumpMessages() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
  bool StopWanted() const override { return JobState.load() == JOB_STOP; }
  bool WantsImages() const override { return false; }
  void FrameShown(const ShownFrame& frame) override {
    // A few updates a second are enough for the eye, and the scan runs
    // faster than the window can redraw.
    if (++shown_ % 8 != 1) return;
    {
      const QSignalBlocker block(slider_);
      slider_->setValue(frame.index);
    }
    setCurrentFrame_(frame.index);
  }
  void PictureNotWritten(const std::string&, int32_t, const std::string& why) override {
    if (firstFailure_.empty()) firstFailure_ = why;
  }
  void PicturesCannotBeWritten(const std::string&, int32_t, const std::string& why) override {
    if (firstFailure_.empty()) firstFailure_ = why;
  }
  const std::string& FirstFailure() const { return firstFailure_; }

 private:
  QSlider* slider_;
  std::function<void(int32_t)> setCurrentFrame_;
  int32_t shown_ = 0;
  std::string firstFailure_;
};

}  // namespace

void CMainDlg::InitStillButtons() {
  connect(ui->sceneStillsButton, &QPushButton::clicked, this, &CMainDlg::OnSceneStills);
  connect(ui->contactSheetButton, &QPushButton::clicked, this, &CMainDlg::OnContactSheet);
}

bool CMainDlg::BeginStillsJob(int32_t job, int32_t* start, int32_t* end) {
  if (m_nStillsJob != 0) {
    // The running job's button stops it.
    if (m_nStillsJob == job) JobState.store(JOB_STOP);
    return false;
  }
  if (!ReadyToWrite()) return false;
  *start = m_nStartFrame;
  *end = m_nEndFrame;
  if (*start > *end) {
    UserPrompts().Warning(this, tr("起始点在终止点之后。"));
    return false;
  }
  m_nStillsJob = job;
  JobState.store(JOB_CONVERTING);
  UpdateControls();
  ui->frameSlider->setEnabled(false);
  return true;
}

void CMainDlg::EndStillsJob() {
  JobState.store(JOB_IDLE);
  m_nStillsJob = 0;
  UpdateControls();
  OnSaveTypeChanged();
  ui->frameSlider->setEnabled(true);
  RunDeferred();
}

void CMainDlg::OnSceneStills() {
  int32_t start = 0, end = 0;
  if (!BeginStillsJob(1, &start, &end)) return;
  JobParameters params = ParametersFromFields();
  params.outputFolder = Native(m_strTgtDir);
  params.prefix = Native(m_strPrefix);
  const std::string path = Native(m_strOpenFile);
  StillsHost host(ui->frameSlider, [this](int32_t value) { SetCurrentFrame(value); });
  const SceneScan scan = FindSceneStills(path, start, end, framesPerSecond, SceneOptions{}, host);
  bool stopped = scan.summary.stopped || JobState.load() == JOB_STOP;
  JobSummary written;
  if (!stopped && scan.framesScanned > 0) {
    WriteSceneStills(path, SceneStillFrames(scan), params, host, &written);
    stopped = written.stopped || JobState.load() == JOB_STOP;
  }
  EndStillsJob();

  if (scan.framesScanned == 0 && !stopped) {
    UserPrompts().Warning(this, tr("抱歉，此范围中没有可解码的画面。"));
    return;
  }
  QString text = stopped ? tr("场景截图已停止：%1个镜头，已写入%2幅截图。")
                         : tr("已找到%1个镜头，写入%2幅截图（第%3–%4帧）。");
  text = text.arg(scan.shots.size()).arg(written.filesWritten);
  if (!stopped) text = text.arg(start).arg(end);
  if (written.filesFailed > 0 || written.writesAbandoned) {
    UserPrompts().Warning(this, text + tr("有%1幅未能保存：%2")
                                           .arg(written.filesFailed)
                                           .arg(WriteFailureText(host.FirstFailure())));
    return;
  }
  UserPrompts().Message(this, text);
}

void CMainDlg::OnContactSheet() {
  int32_t start = 0, end = 0;
  if (!BeginStillsJob(2, &start, &end)) return;
  const JobParameters params = ParametersFromFields();
  const std::string path = Native(m_strOpenFile);
  StreamDetails details;
  const bool known = ReadStreamDetails(path, &details) == MPEG_OK;
  SheetSource source;
  source.path = path;
  source.displayName = std::filesystem::path(path).filename().string();
  source.framesPerSecond = framesPerSecond;
  source.frames = lastFrameIndex + 1;
  if (known) {
    source.width = details.headers.horizontal_size;
    source.height = details.headers.vertical_size;
  }
  std::error_code ec;
  source.fileBytes = std::filesystem::file_size(path, ec);
  if (ec) source.fileBytes = 0;
  SheetLayout layout;
  StillsHost host(ui->frameSlider, [this](int32_t value) { SetCurrentFrame(value); });
  const SheetResult sheet =
      MakeContactSheet(source, EvenSheetFrames(start, end, layout.columns * layout.rows), layout, params.still, host);
  const bool stopped = sheet.stopped || JobState.load() == JOB_STOP;
  EndStillsJob();

  if (stopped) {
    UserPrompts().Message(this, tr("缩略图表已停止，没有写入文件。"));
    return;
  }
  if (sheet.image.IsEmpty()) {
    UserPrompts().Warning(this, tr("抱歉，未能生成缩略图表：%1").arg(QString::fromStdString(sheet.error)));
    return;
  }
  // The first free number: a file of that name is never replaced. A BMP
  // sheet would be as large as it is wide and high; JPEG unless PNG is
  // chosen.
  const bool png = m_nPictureFormat == 2;
  const std::filesystem::path folder(Native(m_strTgtDir));
  const std::string stem = Native(m_strPrefix) + "sheet";
  for (int n = 1; n <= 9999; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    const std::string file = (folder / (stem + number + (png ? ".png" : ".jpg"))).string();
    std::string why;
    int error = 0;
    if (WritePictureFile(sheet.image, file, png ? PictureType::Png : PictureType::Jpeg, params.jpegQuality,
                         PlaceMode::NoReplace, &why, &error)) {
      if (!UserPrompts().OpenWithDesktop(FromNative(file)))
        UserPrompts().Message(this, tr("已将缩略图表保存为%1，但无法打开它。").arg(FromNative(file)));
      return;
    }
    if (error != EEXIST) {
      UserPrompts().Warning(this, tr("缩略图表未能保存：%1").arg(WriteFailureText(why)));
      return;
    }
  }
  UserPrompts().Warning(this, tr("缩略图表未能保存：目标目录中已有9999个同名文件。"));
}
