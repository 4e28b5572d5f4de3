/*
 * Builds the pictures that window tests compare the window against, and scores how near the two
 * are. DecodedFrame runs the extraction job with a host that keeps one frame. PreviewOf lays such
 * a picture out in a preview area, and ShownSmallerThanItIs decides whether the widget's own
 * drawing does that or a resampling here. ShowsRatherThan then scores a shown image with Psnr
 * against both the right picture and a wrong one.
 */
#include "FrameExpectations.h"

#include <QFile>

#include <cmath>
#include <vector>

#include "image/DibImageQt.h"
#include "image/Resample.h"
#include "extract/PreviewWidget.h"
#include "extract/ExtractionJob.h"
#include "extract/FrameShow.h"

namespace {
class CaptureHost final : public IJobHost {
 public:
  void DrawFrame(const CDibImage& image, int32_t index) override {
    // Other indices are dropped, so frame stays null when the wanted one is never drawn.
    if (index == wanted) frame = ToQImage(image);
  }
  int32_t wanted = 0;
  QImage frame;
};
}  // namespace

QImage DecodedFrame(const QString& path, int index) {
  // JobState is shared with the window's job, so the old value is kept and put back after
  // decoding.
  const int32_t saved = JobState.exchange(JOB_PLAYING);
  CaptureHost host;
  host.wanted = index;
  ShowFrames(QFile::encodeName(path).toStdString(), index, index, index, host, ShowOptions{});
  JobState.store(saved);
  return host.frame;
}

double Psnr(const QImage& a, const QImage& b) {
  // Two null images have equal sizes; stopping here keeps the mean below from dividing by zero.
  if (a.size() != b.size() || a.isNull()) return 0;
  const QImage x = a.convertToFormat(QImage::Format_RGB888);
  const QImage y = b.convertToFormat(QImage::Format_RGB888);
  double sum = 0;
  for (int r = 0; r < x.height(); ++r) {
    const uchar* p = x.constScanLine(r);
    const uchar* q = y.constScanLine(r);
    // Counts samples rather than bytes per line, which leaves the padding of the scan lines out.
    for (int i = 0; i < x.width() * 3; ++i) {
      const double d = double(p[i]) - double(q[i]);
      sum += d * d;
    }
  }
  const double mse = sum / (double(x.width()) * x.height() * 3);
  // Equal images would divide by zero, hence the fixed 99. A mean squared error of 65.025 gives 10
  // * log10(1000) = 30 dB.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

bool ShownSmallerThanItIs(QSize picture, QSize area, double sampleAspect) {
  const QSize shown = CPreviewStatic::FitRect(CPreviewStatic::DisplaySize(picture, sampleAspect), area).size();
  return int64_t{shown.width()} * shown.height() < int64_t{picture.width()} * picture.height();
}

QImage PreviewOf(const QImage& picture, QSize area, double sampleAspect) {
  if (!ShownSmallerThanItIs(picture.size(), area, sampleAspect)) {
    return CPreviewStatic::Compose(picture, area, sampleAspect).convertToFormat(QImage::Format_RGB888);
  }
  QImage out(area, QImage::Format_RGB888);
  out.fill(Qt::black);
  const QRect target =
      CPreviewStatic::FitRect(CPreviewStatic::DisplaySize(picture.size(), sampleAspect), area);
  if (target.isEmpty() || picture.isNull()) return out;
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  const int w = rgb.width(), h = rgb.height(), tw = target.width(), th = target.height();
  std::vector<uint8_t> from(static_cast<size_t>(w) * h), to(static_cast<size_t>(tw) * th);
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < h; ++y) {
      const uchar* row = rgb.constScanLine(y);
      for (int x = 0; x < w; ++x) from[static_cast<size_t>(y) * w + x] = row[3 * x + c];
    }
    // A failed resampling gives a null image, which Psnr scores as 0.
    if (!ResamplePlane(from.data(), w, h, w, to.data(), tw, th, tw)) return {};
    for (int y = 0; y < th; ++y) {
      uchar* row = out.scanLine(target.top() + y);
      for (int x = 0; x < tw; ++x) row[3 * (target.left() + x) + c] = to[static_cast<size_t>(y) * tw + x];
    }
  }
  return out;
}

bool ShowsRatherThan(const QImage& shown, const QImage& expected, const QImage& other) {
  const double near = Psnr(shown, expected);
  const double far = Psnr(shown, other);
  // Both conditions count: 31 dB against expected and 29 against other fails, since 29 + 3 is 32.
  if (near >= kScaledPreviewPsnr && near >= far + 3) return true;
  qWarning("PSNR %.2f dB against the expected picture, %.2f dB against the other", near, far);
  return false;
}
