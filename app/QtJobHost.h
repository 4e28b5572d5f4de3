// The job host of the window: the message pump is Qt's event processing,
// frames are painted into the preview area, and the frame slider and the
// current-frame field follow the job.
#pragma once

#include <functional>

#include "extract/ExtractionJob.h"

class CPreviewStatic;
class QSlider;

class CQtJobHost final : public IJobHost {
 public:
  // slider may be null (single-frame jobs leave it to the user).
  CQtJobHost(CPreviewStatic* preview, QSlider* slider, std::function<void(int32_t)> setCurrentFrame);

  void PumpMessages() override;
  void FrameShown(const ShownFrame& frame) override;
  void DrawFrame(const CDibImage& image, int32_t index) override;
  void SetSlider(int32_t index) override;
  void SetCurrentFrame(int32_t value) override;
  // The index of the last frame drawn; -1 before any.
  int32_t LastDrawn() const { return lastDrawn_; }

 private:
  CPreviewStatic* preview_;
  QSlider* slider_;
  std::function<void(int32_t)> setCurrentFrame_;
  double sampleAspect_ = 1.0;  // of the frame being shown
  int32_t lastDrawn_ = -1;
};
