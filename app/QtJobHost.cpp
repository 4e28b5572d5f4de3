#include "app/QtJobHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QSignalBlocker>
#include <QSlider>

#include "extract/PreviewWidget.h"
#include "image/DibImageQt.h"

CQtJobHost::CQtJobHost(CPreviewStatic* preview, QSlider* slider, std::function<void(int32_t)> setCurrentFrame)
    : preview_(preview), slider_(slider), setCurrentFrame_(std::move(setCurrentFrame)) {}

// User input is handled here too, so the window's slots can run in the middle of a job.
void CQtJobHost::PumpMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool ConvertForPreview(const ShownFrame& frame, QSize area, CDibImage& image, std::vector<uint8_t>& scratch,
                       double* sampleAspect) {
  if (frame.planes == nullptr || !frame.renderer) return false;
  // The rectangle the frame fills in the area, in its display shape: the
  // frame is converted at that size, and drawn there as it is.
  const double frameAspect = frame.renderer->SampleAspect();
  const QSize shape = CPreviewStatic::DisplaySize(QSize(frame.width, frame.height), frameAspect);
  QSize size = CPreviewStatic::FitRect(shape, area).size();
  if (size.isEmpty()) return false;
  // A picture shown larger than it is (a Video CD's in a large window) is
  // converted at its own size, the fewer pixels, and enlarged by the
  // drawing.
  *sampleAspect = 1.0;
  if (int64_t{size.width()} * size.height() >= int64_t{frame.width} * frame.height) {
    size = QSize(frame.width, frame.height);
    *sampleAspect = frameAspect;
  }
  if ((image.Width() != size.width() || image.Height() != size.height()) &&
      !image.Create(size.width(), size.height(), 24)) {
    return false;
  }
  return frame.renderer->RenderScaled(image, frame.width, frame.height, frame.planes, frame.widths, frame.heights,
                                      frame.flags, scratch);
}

void CQtJobHost::FrameShown(const ShownFrame& frame) {
  sampleAspect_ = frame.renderer ? frame.renderer->SampleAspect() : 1.0;
  // The slider stands on the frame when it is painted.
  if (slider_ != nullptr && (only_ < 0 || frame.index == only_)) {
    // The job moves the slider: that is no request for a preview.
    const QSignalBlocker block(slider_);
    slider_->setValue(frame.index);
  }
  double aspect = 1.0;
  if (preview_ != nullptr && ConvertForPreview(frame, preview_->size(), scaled_, scratch_, &aspect)) {
    Present(frame.index, ToQImage(scaled_), aspect);
  }
  if (!frame.saved) {
    SetCurrentFrame(frame.index);
  } else if (everyN_ > 0) {
    SetCurrentFrame((frame.index / everyN_) * everyN_);
  }
}

namespace {
class CSystemPlaybackClock final : public IPlaybackClock {
 public:
  CSystemPlaybackClock() { timer_.start(); }
  int64_t NowNs() override { return timer_.nsecsElapsed(); }
  void WaitUntil(int64_t ns) override {
    const int64_t ms = (ns - NowNs()) / 1000000;
    if (ms <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
  }

 private:
  QElapsedTimer timer_;
};
}  // namespace

std::unique_ptr<IPlaybackClock> CreateSystemPlaybackClock() { return std::make_unique<CSystemPlaybackClock>(); }

void CQtJobHost::PaceAt(double fps, IPlaybackClock* clock) {
  fps_ = fps;
  clock_ = clock;
}

void CQtJobHost::DrawFrame(const CDibImage& image, int32_t index) { Present(index, ToQImage(image), sampleAspect_); }

void CQtJobHost::Present(int32_t index, const QImage& picture, double sampleAspect) {
  if (only_ >= 0 && index != only_) {
    if (drawn_) drawn_(index, picture, sampleAspect);
    return;
  }
  if (clock_ != nullptr && fps_ > 0) {
    if (lastDrawn_ < 0) {
      firstNs_ = clock_->NowNs();
      framesSince_ = 0;
    } else {
      ++framesSince_;
      const int64_t due = firstNs_ + static_cast<int64_t>(framesSince_ * 1e9 / fps_);
      const int64_t now = clock_->NowNs();
      if (now < due) {
        clock_->WaitUntil(due);
      } else {
        firstNs_ = now;
        framesSince_ = 0;
      }
    }
  }
  lastDrawn_ = index;
  if (preview_ == nullptr) return;
  preview_->ShowFrame(picture, sampleAspect);
  if (drawn_) drawn_(index, preview_->LastFrame(), sampleAspect);
}

void CQtJobHost::SetCurrentFrame(int32_t value) {
  // The field names the frame painted, not those decoded for the cache.
  if (only_ >= 0 && value != only_) return;
  if (setCurrentFrame_) setCurrentFrame_(value);
}
