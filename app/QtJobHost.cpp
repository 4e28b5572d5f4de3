#include "app/QtJobHost.h"

#include <QCoreApplication>
#include <QSignalBlocker>
#include <QSlider>

#include "extract/PreviewWidget.h"

CQtJobHost::CQtJobHost(CPreviewStatic* preview, QSlider* slider, std::function<void(int32_t)> setCurrentFrame)
    : preview_(preview), slider_(slider), setCurrentFrame_(std::move(setCurrentFrame)) {}

void CQtJobHost::PumpMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void CQtJobHost::FrameShown(const ShownFrame& frame) {
  sampleAspect_ = frame.renderer ? frame.renderer->SampleAspect() : 1.0;
  IJobHost::FrameShown(frame);
}

void CQtJobHost::DrawFrame(const CDibImage& image, int32_t index) {
  lastDrawn_ = index;
  if (preview_ != nullptr) preview_->DrawFrame(image, sampleAspect_);
}

void CQtJobHost::SetSlider(int32_t index) {
  if (slider_ == nullptr) return;
  // The job moves the slider: that is no request for a preview.
  const QSignalBlocker block(slider_);
  slider_->setValue(index);
}

void CQtJobHost::SetCurrentFrame(int32_t value) {
  if (setCurrentFrame_) setCurrentFrame_(value);
}
