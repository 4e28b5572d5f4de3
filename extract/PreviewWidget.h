// CPreviewStatic: the preview area of the main window. It shows the logo
// until a file is open, the frames a running job draws, and between jobs the
// copy of itself it took when the last job ended. Frames are drawn to fit
// the area in their display shape (the samples' aspect ratio applied, as a
// player shows them), centred on black.
#pragma once

#include <QImage>
#include <QWidget>

#include "image/DibImage.h"

class CPreviewStatic : public QWidget {
  Q_OBJECT

 public:
  explicit CPreviewStatic(QWidget* parent = nullptr);

  // The logo bitmap resource, converted to 24 bits and resampled to fit the
  // area; repainted at once.
  void LoadLogo();
  // A frame that the running job shows now, whose samples are sampleAspect
  // times as wide as high: painted at once in its display shape.
  void DrawFrame(const CDibImage& frame, double sampleAspect = 1.0);
  // The same for a picture already converted (one drawn before).
  void ShowFrame(const QImage& frame, double sampleAspect = 1.0);
  // After a job: a copy of what the area shows becomes its image, so that
  // the last frame can be repainted later.
  void Capture();

  // What the area paints between jobs (the logo or the last capture).
  const CDibImage& Image() const { return image_; }
  bool ShowsLogo() const { return imageIsLogo_; }

  // Where a picture of size `picture` lands in an area of size `area`: as
  // large as fits with the proportions kept, centred.
  static QRect FitRect(QSize picture, QSize area);
  // The shape a picture of `size` samples is shown in: its width times the
  // sample aspect ratio, rounded, by its height.
  static QSize DisplaySize(QSize size, double sampleAspect);
  // The area as it looks with `picture` drawn in it by the rules above.
  static QImage Compose(const QImage& picture, QSize area, double sampleAspect = 1.0);
  // The last frame a job drew, at its own size (null before any).
  const QImage& LastFrame() const { return frame_; }
  double LastFrameAspect() const { return frameAspect_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // A job's frame has just been painted.
  void frameDrawn();
  // The area changed its size while it showed a frame: the frame shown is
  // stretched to the new size until it is drawn again.
  void resizedWithFrame();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static bool FittedLogo(CDibImage& image, QSize area);

  CDibImage image_;
  bool imageIsLogo_ = false;
  QImage frame_;     // the last frame a job drew, at its own size
  QImage composed_;  // frame_ as the area shows it
  bool showsJobFrame_ = false;
  double frameAspect_ = 1.0;
};
