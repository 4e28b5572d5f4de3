// The window's picture options (group "6. 图像选项") and the actions that
// use them on the frame shown or the range: the file format (in step with
// "存为BMP"), the colour conversion, deinterlacing and square pixels, which
// act on conversions and on the preview alike, and "快速JPEG", the fast
// encoding of JPG files (conversions only); "保存当前帧", the frame shown
// copied to the clipboard, and "平均此范围". The options are kept in the
// settings file's own section [Picture], beside the Part's [Config].
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "app/CMainDlg.h"
#include "app/PictureSection.h"
#include "app/QtJobHost.h"
#include "extract/FrameShow.h"
#include "extract/PreviewWidget.h"
#include "extract/VideoAverage.h"
#include "image/DibImageQt.h"
#include "platform/PrivateProfile.h"
#include "platform/UserPrompts.h"
#include "tools/ToolFiles.h"
#include "ui_CMainDlg.h"

namespace {

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromNative(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }


// The frame a job shows, as the picture a conversion writes before
// smoothing: converted, deinterlaced, with square pixels when asked for.
class FrameCaptureHost final : public IJobHost {
 public:
  explicit FrameCaptureHost(int32_t wanted) : wanted_(wanted) {}
  void FrameShown(const ShownFrame& frame) override { renderer_ = frame.renderer; }
  void DrawFrame(const CDibImage& image, int32_t index) override {
    if (index != wanted_ || !image_.isNull()) return;
    image_ = ToQImage(image).copy();
    if (!renderer_ || !renderer_->Resamples()) return;
    CDibImage picture;
    CDibImage scaled;
    const CDibImage* finished = FromQImage(image_, picture) ? renderer_->Finish(picture, scaled) : nullptr;
    if (finished != nullptr) image_ = ToQImage(*finished).copy();
  }
  const QImage& Image() const { return image_; }

 private:
  int32_t wanted_;
  std::shared_ptr<const CStillRenderer> renderer_;
  QImage image_;
};

// The walk of "平均此范围": the window's events between frames, the slider
// and the current-frame field following the frames used.
class AverageHost final : public IJobHost {
 public:
  AverageHost(QSlider* slider, std::function<void(int32_t)> setCurrentFrame)
      : slider_(slider), setCurrentFrame_(std::move(setCurrentFrame)) {}
  void PumpMessages() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
  bool WantsImages() const override { return false; }
  void FrameShown(const ShownFrame& frame) override {
    {
      const QSignalBlocker block(slider_);
      slider_->setValue(frame.index);
    }
    setCurrentFrame_(frame.index);
  }

 private:
  QSlider* slider_;
  std::function<void(int32_t)> setCurrentFrame_;
};

}  // namespace

// ---------------------------------------------------------------- [Picture]

bool SavePictureSection(const PictureOptionValues& v, const std::string& path, std::string* reason) {
  const std::pair<const char*, int> keys[] = {{"Format", v.format},
                                              {"Colours", v.colours},
                                              {"Deinterlace", v.deinterlace},
                                              {"SquarePixels", v.squarePixels ? 1 : 0},
                                              {"AverageMode", v.averageMode},
                                              {"JpegFast", v.jpegFast ? 1 : 0}};
  for (const auto& [key, value] : keys) {
    if (!WriteIniInt(kPictureSection, key, value, path, reason)) return false;
  }
  return true;
}

PictureOptionValues LoadPictureSection(const std::string& path, int fileType) {
  PictureOptionValues v;
  // Without a Format key the Part's FileType says BMP or JPG.
  const int fallback = fileType != 0 ? 1 : 0;
  v.format = std::clamp(ReadProfileInt(kPictureSection, "Format", fallback, path), 0, 2);
  // FileType=1 is BMP whatever Format says; FileType=0 is not BMP.
  if (fileType != 0) v.format = 1;
  if (fileType == 0 && v.format == 1) v.format = 0;
  v.colours = std::clamp(ReadProfileInt(kPictureSection, "Colours", 0, path), 0, 2);
  v.deinterlace = std::clamp(ReadProfileInt(kPictureSection, "Deinterlace", 0, path), 0, 3);
  v.squarePixels = ReadProfileInt(kPictureSection, "SquarePixels", 0, path) != 0;
  v.averageMode = std::clamp(ReadProfileInt(kPictureSection, "AverageMode", 0, path), 0, 1);
  v.jpegFast = ReadProfileInt(kPictureSection, "JpegFast", 0, path) != 0;
  return v;
}

PictureOptionValues CMainDlg::PictureOptions() const {
  return {m_nPictureFormat, m_nColours, m_nDeinterlace, m_bSquarePixels, m_nAverageMode, m_bJpegFast};
}

void CMainDlg::SetPictureOptions(const PictureOptionValues& v) {
  UpdateData(true);
  m_nPictureFormat = v.format;
  m_nFileType = v.format == 1 ? 1 : 0;
  m_nColours = v.colours;
  m_nDeinterlace = v.deinterlace;
  m_bSquarePixels = v.squarePixels;
  m_nAverageMode = v.averageMode;
  m_bJpegFast = v.jpegFast;
  UpdateData(false);
  OnSaveTypeChanged();
  RedrawPreview();
}

// ---------------------------------------------------------------- the options

void CMainDlg::InitPictureOptions() {
  connect(ui->formatCombo, &QComboBox::currentIndexChanged, this, &CMainDlg::OnFormatChosen);
  // "存为BMP" and the format stay in step: ticked is BMP, unticked JPG.
  connect(ui->saveBmpCheck, &QCheckBox::toggled, this, [this](bool bmp) {
    const int format = ui->formatCombo->currentIndex();
    if (bmp == (format == 1)) return;
    const QSignalBlocker block(ui->formatCombo);
    ui->formatCombo->setCurrentIndex(bmp ? 1 : 0);
  });
  for (QComboBox* combo : {ui->coloursCombo, ui->deinterlaceCombo})
    connect(combo, &QComboBox::currentIndexChanged, this, &CMainDlg::OnPictureOptionChanged);
  connect(ui->squarePixelsCheck, &QCheckBox::toggled, this, &CMainDlg::OnPictureOptionChanged);
  // The encoding changes no preview; the member follows the box at once.
  connect(ui->jpegFastCheck, &QCheckBox::toggled, this, [this](bool on) { m_bJpegFast = on; });
  connect(ui->saveFrameButton, &QPushButton::clicked, this, &CMainDlg::OnSaveFrame);
  // S saves the frame shown, Ctrl+C copies it; a text field with the focus
  // takes both keys for itself.
  auto* save = new QShortcut(QKeySequence(Qt::Key_S), this);
  connect(save, &QShortcut::activated, this, &CMainDlg::OnSaveFrame);
  auto* copy = new QShortcut(QKeySequence::Copy, this);
  connect(copy, &QShortcut::activated, this, &CMainDlg::OnCopyFrame);
  connect(ui->averageRangeButton, &QPushButton::clicked, this, &CMainDlg::OnAverageRange);
}

void CMainDlg::ResetPictureOptions() {
  m_nPictureFormat = 1;
  m_nColours = 0;
  m_nDeinterlace = 0;
  m_bSquarePixels = false;
  m_nAverageMode = 0;
  m_bJpegFast = false;
}

void CMainDlg::OnFormatChosen(int index) {
  {
    const QSignalBlocker block(ui->saveBmpCheck);
    ui->saveBmpCheck->setChecked(index == 1);
  }
  OnSaveTypeChanged();
}

void CMainDlg::OnPictureOptionChanged() {
  UpdateData(true);
  RedrawPreview();
}

void CMainDlg::RedrawPreview() {
  const int32_t state = JobState.load();
  if (state == JOB_IDLE) {
    m_nLastPreview = -1;
    RequestPreview(ui->frameSlider->value());
  } else if (state == JOB_PLAYING && !m_bAveraging) {
    // A preview is being drawn: the position is drawn once more after it.
    m_bPreviewPending = true;
  }
}

// ---------------------------------------------------------------- the frame shown

int32_t CMainDlg::FrameShownNow() const {
  return m_jobs->ShownFrame() >= 0 ? m_jobs->ShownFrame() : ui->frameSlider->value();
}

// Checks that a file is open, the fields read and the target folder can be
// had; tells the user why not.
bool CMainDlg::ReadyToWrite() {
  const int32_t state = JobState.load();
  if (state != JOB_IDLE) {
    if (state == JOB_NO_FILE) UserPrompts().Message(this, tr("请先选择欲播放的MPEG文件。"));
    return false;
  }
  if (!UpdateData(true)) return false;
  if (m_strTgtDir.isEmpty()) {
    UserPrompts().Message(this, tr("请先选择目标目录。"));
    return false;
  }
  std::error_code ec;
  const std::filesystem::path folder(Native(m_strTgtDir));
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    UserPrompts().Warning(this, tr("抱歉，指定的目标目录不存在且无法创建，请重新选择。"));
    return false;
  }
  return true;
}

void CMainDlg::OnSaveFrame() {
  if (!ReadyToWrite()) return;
  const int32_t frame = FrameShownNow();
  JobParameters params = ParametersFromFields();
  params.outputFolder = Native(m_strTgtDir);
  params.prefix = Native(m_strPrefix);
  params.writeFiles = true;
  // This one frame, whatever the every-n and intra-only choices say.
  params.everyN = 1;
  params.saveType = SaveType::EveryNth;
  JobState.store(JOB_CONVERTING);
  UpdateControls();
  CQtJobHost host(ui->previewArea, nullptr, [this](int32_t value) { SetCurrentFrame(value); });
  JobSummary summary;
  ExtractFrames(Native(m_strOpenFile), frame, frame, frame, host, params, &summary);
  JobState.store(JOB_IDLE);
  ui->previewArea->Capture();
  UpdateControls();
  OnSaveTypeChanged();
  RunDeferred();
  const QString file = FromNative(FrameFileName(params, frame));
  if (summary.filesWritten > 0) {
    UserPrompts().Message(this, tr("已保存第%1帧：%2").arg(frame).arg(file));
  } else {
    const std::string& why = summary.firstFailure.empty() ? summary.abandonReason : summary.firstFailure;
    QString reason = WriteFailureText(why);
    if (reason.isEmpty()) reason = tr("无法解码此帧。");
    UserPrompts().Warning(this, tr("第%1帧未能保存：%2").arg(frame).arg(reason));
  }
}

void CMainDlg::OnCopyFrame() {
  if (JobState.load() != JOB_IDLE || !UpdateData(true)) return;
  const int32_t frame = FrameShownNow();
  const JobParameters params = ParametersFromFields();
  const int32_t saved = JobState.exchange(JOB_PLAYING);
  FrameCaptureHost host(frame);
  ShowOptions show;
  show.still = params.still;
  ShowFrames(Native(m_strOpenFile), frame, frame, frame, host, show);
  JobState.store(saved);
  if (host.Image().isNull()) {
    UserPrompts().Warning(this, tr("无法解码此帧。"));
    return;
  }
  QApplication::clipboard()->setImage(host.Image());
}

void CMainDlg::OnAverageRange() {
  if (m_bAveraging) {
    JobState.store(JOB_STOP);
    return;
  }
  if (!ReadyToWrite()) return;
  const int32_t start = m_nStartFrame;
  const int32_t end = m_nEndFrame;
  if (start > end) {
    UserPrompts().Warning(this, tr("起始点在终止点之后。"));
    return;
  }
  const JobParameters params = ParametersFromFields();
  const bool median = m_nAverageMode == 1;
  m_bAveraging = true;
  JobState.store(JOB_CONVERTING);
  UpdateControls();
  ui->frameSlider->setEnabled(false);
  AverageHost host(ui->frameSlider, [this](int32_t value) { SetCurrentFrame(value); });
  const VideoAverageResult r = AverageVideoFrames(Native(m_strOpenFile), start, end, median, params.still, host);
  const bool stopped = r.summary.stopped || JobState.load() == JOB_STOP;
  JobState.store(JOB_IDLE);
  m_bAveraging = false;
  UpdateControls();
  OnSaveTypeChanged();
  ui->frameSlider->setEnabled(true);
  RunDeferred();

  if (stopped) {
    UserPrompts().Message(this, tr("平均已停止，没有写入文件。"));
    return;
  }
  if (r.image.IsEmpty()) {
    UserPrompts().Warning(this, r.framesUsed == 0 ? tr("抱歉，此范围中没有可解码的画面。")
                                                  : tr("内存不足，无法生成平均图像。"));
    return;
  }
  // The first free number: a file of that name is never replaced.
  const std::filesystem::path folder(Native(m_strTgtDir));
  const std::string stem = Native(m_strPrefix) + (median ? "median" : "mean");
  for (int n = 1; n <= 9999; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    const PictureFormat format = PictureFormatOf(m_nPictureFormat);
    const std::string path = (folder / (stem + number + ExtensionOf(format))).string();
    std::string why;
    int error = 0;
    if (WritePictureFile(r.image, path, format, params.jpegQuality, PlaceMode::NoReplace, &why, &error)) {
      UserPrompts().Message(this, (median ? tr("已将第%1–%2帧（%3幅）的中值保存为%4。")
                                          : tr("已将第%1–%2帧（%3幅）的均值保存为%4。"))
                                      .arg(start)
                                      .arg(end)
                                      .arg(r.framesUsed)
                                      .arg(FromNative(path)));
      return;
    }
    if (error != EEXIST) {
      UserPrompts().Warning(this, tr("平均图像未能保存：%1").arg(WriteFailureText(why)));
      return;
    }
  }
  UserPrompts().Warning(this, tr("平均图像未能保存：目标目录中已有9999个同名文件。"));
}
