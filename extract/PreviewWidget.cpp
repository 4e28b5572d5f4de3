// The preview area. Painting follows what the area last showed: a job's
// frame while a job runs (or until the job's end captures it), otherwise the
// logo or the capture.
#include "extract/PreviewWidget.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

#include "image/DibImageQt.h"
#include "extract/ExtractionJob.h"

namespace {
constexpr const char* kLogoResource = ":/logo.bmp";

bool JobRunning() {
  const int32_t s = JobState.load();
  return s == JOB_PLAYING || s == JOB_CONVERTING || s == JOB_STOP;
}
}  // namespace

// The logo resource in 24 bits, resampled to fit the area; false (image
// unchanged) when it cannot be had.
bool CPreviewStatic::FittedLogo(CDibImage& image, QSize area) {
  CDibImage logo;
  if (!LoadFromResource(logo, QString::fromLatin1(kLogoResource)) || !logo.ConvertTo24Bit()) return false;
  const QRect fit = FitRect(QSize(logo.Width(), logo.Height()), area);
  if (fit.isEmpty() || !logo.Resize(fit.width(), fit.height())) return false;
  image = std::move(logo);
  return true;
}

CPreviewStatic::CPreviewStatic(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize CPreviewStatic::sizeHint() const { return {352, 240}; }
QSize CPreviewStatic::minimumSizeHint() const { return {176, 120}; }

QRect CPreviewStatic::FitRect(QSize picture, QSize area) {
  if (picture.isEmpty() || area.isEmpty()) return {};
  const QSize fitted = picture.scaled(area, Qt::KeepAspectRatio);
  const QSize size(std::max(1, fitted.width()), std::max(1, fitted.height()));
  return {QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size};
}

QSize CPreviewStatic::DisplaySize(QSize size, double sampleAspect) {
  if (!(sampleAspect > 0) || sampleAspect == 1.0) return size;
  return {std::max(1, static_cast<int>(std::lround(size.width() * sampleAspect))), size.height()};
}

QImage CPreviewStatic::Compose(const QImage& picture, QSize area, double sampleAspect) {
  if (area.isEmpty()) return {};
  QImage out(area, QImage::Format_RGB32);
  out.fill(Qt::black);
  const QRect target = FitRect(DisplaySize(picture.size(), sampleAspect), area);
  if (!target.isEmpty()) {
    // Bilinear sampling at the area's resolution: a frame of any size costs
    // what the area's pixels cost, so playback of large pictures is not held
    // up by the drawing.
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform, picture.size() != target.size());
    p.drawImage(target, picture);
  }
  return out;
}

void CPreviewStatic::LoadLogo() {
  if (!FittedLogo(image_, size())) image_.Clear();
  imageIsLogo_ = true;
  showsJobFrame_ = false;
  frame_ = QImage();
  composed_ = QImage();
  repaint();
}

void CPreviewStatic::DrawFrame(const CDibImage& frame, double sampleAspect) {
  ShowFrame(ToQImage(frame), sampleAspect);
}

void CPreviewStatic::ShowFrame(const QImage& frame, double sampleAspect) {
  if (frame.isNull()) return;
  frame_ = frame;
  frameAspect_ = sampleAspect;
  composed_ = Compose(frame_, size(), frameAspect_);
  showsJobFrame_ = true;
  repaint();
  emit frameDrawn();
}

void CPreviewStatic::Capture() {
  if (CaptureWindow(image_, this)) imageIsLogo_ = false;
  showsJobFrame_ = false;
}

void CPreviewStatic::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if ((showsJobFrame_ || JobRunning()) && !composed_.isNull()) {
    p.drawImage(0, 0, composed_);
    return;
  }
  p.fillRect(rect(), Qt::black);
  if (image_.IsEmpty() && !imageIsLogo_) {
    // Nothing shown yet: the logo, as after a reset.
    FittedLogo(image_, size());
    imageIsLogo_ = true;
  }
  const QImage shown = ToQImage(image_);
  if (!shown.isNull()) {
    p.drawImage((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown);
  }
}

void CPreviewStatic::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!frame_.isNull()) composed_ = Compose(frame_, size(), frameAspect_);
  if (imageIsLogo_) {
    FittedLogo(image_, size());
  } else if (!composed_.isNull()) {
    // The capture was of the old size: the last frame, drawn anew.
    FromQImage(composed_, image_);
  }
  if (!frame_.isNull() && event->size() != event->oldSize()) emit resizedWithFrame();
}
