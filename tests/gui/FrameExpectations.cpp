#include "FrameExpectations.h"

#include <QFile>

#include <cmath>

#include "image/DibImageQt.h"
#include "extract/ExtractionJob.h"
#include "extract/FrameShow.h"

namespace {
class CaptureHost final : public IJobHost {
 public:
  void DrawFrame(const CDibImage& image, int32_t index) override {
    if (index == wanted) frame = ToQImage(image);
  }
  int32_t wanted = 0;
  QImage frame;
};
}  // namespace

QImage DecodedFrame(const QString& path, int index) {
  const int32_t saved = JobState.exchange(JOB_PLAYING);
  CaptureHost host;
  host.wanted = index;
  ShowFrames(QFile::encodeName(path).toStdString(), index, index, index, host, ShowOptions{});
  JobState.store(saved);
  return host.frame;
}

double Psnr(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 0;
  const QImage x = a.convertToFormat(QImage::Format_RGB888);
  const QImage y = b.convertToFormat(QImage::Format_RGB888);
  double sum = 0;
  for (int r = 0; r < x.height(); ++r) {
    const uchar* p = x.constScanLine(r);
    const uchar* q = y.constScanLine(r);
    for (int i = 0; i < x.width() * 3; ++i) {
      const double d = double(p[i]) - double(q[i]);
      sum += d * d;
    }
  }
  const double mse = sum / (double(x.width()) * x.height() * 3);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}
