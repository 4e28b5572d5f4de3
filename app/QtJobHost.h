// The job host of the window: the message pump is Qt's event processing,
// frames are painted into the preview area, and the frame slider and the
// current-frame field follow the job.
#pragma once

#include <QSize>

#include <functional>
#include <memory>
#include <vector>

#include "extract/ExtractionJob.h"
#include "image/DibImage.h"

class CPreviewStatic;
class QImage;
class QSlider;

// The clock that paces playback: the time now, and a wait until a time
// during which the window's events are handled. Tests put in one of their
// own.
class IPlaybackClock {
 public:
  virtual ~IPlaybackClock() = default;
  virtual int64_t NowNs() = 0;
  virtual void WaitUntil(int64_t ns) = 0;
};
// The monotonic clock, waiting in the window's event loop.
std::unique_ptr<IPlaybackClock> CreateSystemPlaybackClock();

// The frame converted for a preview area of size `area`: at its fitted
// display rectangle when that has fewer pixels than the frame has, else at
// its own size. *sampleAspect is what CPreviewStatic::ShowFrame is to draw
// it with (1 for the first, the frame's for the second, which the drawing
// enlarges). False when the frame has no planes or cannot be converted.
// Any thread may call it.
bool ConvertForPreview(const ShownFrame& frame, QSize area, CDibImage& image, std::vector<uint8_t>& scratch,
                       double* sampleAspect);

class CQtJobHost final : public IJobHost {
 public:
  // slider may be null (single-frame jobs leave it to the user).
  CQtJobHost(CPreviewStatic* preview, QSlider* slider, std::function<void(int32_t)> setCurrentFrame);

  void PumpMessages() override;
  // With a preview area, each frame is converted from its planes straight
  // to the size the area shows it at (its display shape, fitted), instead
  // of a full-size picture that is then scaled down; a frame shown larger
  // than its own size is converted at its size and enlarged as it is drawn.
  bool ConvertsShownFrames() const override { return preview_ != nullptr; }
  // Moves the slider (when there is one) to the frame, paints it (with a
  // preview area) and puts the frame's index into the current-frame field;
  // a frame a conversion writes is put there rounded down to a multiple of
  // the every-n-th count (SetEveryN).
  void FrameShown(const ShownFrame& frame) override;
  void DrawFrame(const CDibImage& image, int32_t index) override;
  // The every-n-th count of a conversion (1 unless set; 0: its written
  // frames leave the field as it is).
  void SetEveryN(int32_t everyN) { everyN_ = everyN; }
  // Playback: each frame drawn no sooner than its time at fps frames per
  // second after the first. A frame that comes late is drawn at once and
  // the frames after it are timed from it, so a slow decode shows every
  // frame as fast as it can. Without a call, frames are drawn at once.
  void PaceAt(double fps, IPlaybackClock* clock);
  // Called with each frame drawn, as the preview holds it.
  void OnDrawn(std::function<void(int32_t index, const QImage& picture, double sampleAspect)> drawn) {
    drawn_ = std::move(drawn);
  }
  // Only frame index is painted; the job's other frames go to the drawn
  // callback alone (a preview decoding its neighbour for the cache).
  void DrawOnly(int32_t index) { only_ = index; }
  // The index of the last frame drawn; -1 before any.
  int32_t LastDrawn() const { return lastDrawn_; }

 private:
  // Paces, paints (unless another frame is the only one painted) and hands
  // the picture to the drawn callback.
  void Present(int32_t index, const QImage& picture, double sampleAspect);
  // The current-frame field, for the frame painted only (DrawOnly).
  void SetCurrentFrame(int32_t value);

  CPreviewStatic* preview_;
  QSlider* slider_;
  std::function<void(int32_t)> setCurrentFrame_;
  std::function<void(int32_t, const QImage&, double)> drawn_;
  int32_t everyN_ = 1;
  double sampleAspect_ = 1.0;  // of the frame being shown
  CDibImage scaled_;             // the frame at the preview's size
  std::vector<uint8_t> scratch_;
  int32_t lastDrawn_ = -1;
  int32_t only_ = -1;
  double fps_ = 0;
  IPlaybackClock* clock_ = nullptr;
  int64_t firstNs_ = 0;   // when the frame timed from was drawn
  int64_t framesSince_ = 0;
};
