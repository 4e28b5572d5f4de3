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

void CQtJobHost::PumpMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void CQtJobHost::FrameShown(const ShownFrame& frame) {
  sampleAspect_ = frame.renderer ? frame.renderer->SampleAspect() : 1.0;
  IJobHost::FrameShown(frame);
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

void CQtJobHost::DrawFrame(const CDibImage& image, int32_t index) {
  if (only_ >= 0 && index != only_) {
    if (drawn_) drawn_(index, ToQImage(image), sampleAspect_);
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
  preview_->DrawFrame(image, sampleAspect_);
  if (drawn_) drawn_(index, preview_->LastFrame(), sampleAspect_);
}

void CQtJobHost::SetSlider(int32_t index) {
  if (slider_ == nullptr) return;
  // The job moves the slider: that is no request for a preview.
  const QSignalBlocker block(slider_);
  slider_->setValue(index);
}

void CQtJobHost::SetCurrentFrame(int32_t value) {
  // The field names the frame painted, not those decoded for the cache.
  if (only_ >= 0 && value != only_) return;
  if (setCurrentFrame_) setCurrentFrame_(value);
}
