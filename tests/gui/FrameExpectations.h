// What a window test expects to see: a frame decoded by the extraction job
// itself, outside the window, and a picture distance in dB.
#pragma once

#include <QImage>
#include <QString>

// Frame `index` of the file as the job shows it (24-bit colour at the
// present brightness), top-down; null when it cannot be decoded.
QImage DecodedFrame(const QString& path, int index);

// Whether the preview area of size `area` shows a picture of `picture`
// samples (sampleAspect times as wide as high) with fewer pixels than it
// has: the preview then converts its frames straight to that size.
bool ShownSmallerThanItIs(QSize picture, QSize area, double sampleAspect = 1.0);

// The preview area of size `area` as it shows a picture whose samples are
// sampleAspect times as wide as high. A picture shown at least as large as
// it is: CPreviewStatic::Compose, the drawing the preview does. One shown
// smaller: the picture resampled onto its fitted display rectangle
// (FitRect of DisplaySize) with the preview's resampler (ResamplePlane),
// each of R, G and B on its own, centred on black. The preview resamples
// the planes before the colour conversion and this the colours after it,
// so the two agree to about kScaledPreviewPsnr.
QImage PreviewOf(const QImage& picture, QSize area, double sampleAspect = 1.0);

// The least PSNR (dB) of a preview against PreviewOf the same frame when
// the frame is shown smaller than it is. The order of conversion and
// resampling differs; testsrc2 frames give 36-38 dB, a neighbouring frame
// or another colour conversion 20-26 dB.
constexpr double kScaledPreviewPsnr = 30.0;

// Whether `shown` is the preview `expected` (PreviewOf a frame) rather than
// `other` (PreviewOf a neighbouring frame, or of the frame before an option
// changed): at least kScaledPreviewPsnr against expected, and nearer to it
// than to other by 3 dB.
bool ShowsRatherThan(const QImage& shown, const QImage& expected, const QImage& other);

// PSNR of two images of the same size over their RGB samples; 99 for equal
// images, 0 when the sizes differ.
double Psnr(const QImage& a, const QImage& b);
