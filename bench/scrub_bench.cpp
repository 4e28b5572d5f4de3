// Scrubbing speed: what the desktop program does when the frame slider moves
// on a 2-hour Video CD track. Each movement is a one-frame job, as the
// preview runs it: ShowFrames with start = end = seek = the slider's
// frame and no files, which opens the file, seeks near the frame, rebuilds
// the reference pictures, decodes and converts the frame, and hands it to the
// host, which draws it scaled into the preview area with its aspect kept
// (QPainter on a raster image, the engine that paints the widget). The aim
// is 50 ms per movement. Opening a file is timed too: the window reads what
// `info` reads and keeps no decoder open.
//
// The track is vcd2h.dat in $BENCH_DIR (default /tmp/framvesta-bench), made
// once by bench/make_streams.sh vcd. Besides the mean time per movement, the
// counters give the median, 95th percentile and slowest movement, and how
// much of a movement the drawing took.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "image/DibImage.h"
#include "extract/ExtractionJob.h"
#include "extract/FrameShow.h"
#include "extract/FrameSource.h"

#ifdef FRAMVESTA_BENCH_QT
#include <QImage>
#include <QPainter>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The preview's side of a job: the frame drawn into an area of the given size.
class CPreviewHost : public IJobHost {
 public:
  CPreviewHost(int width, int height)
#ifdef FRAMVESTA_BENCH_QT
      : canvas_(width, height, QImage::Format_RGB32)
#endif
  {
  }

  void DrawFrame(const CDibImage& image, int32_t index) override {
    const auto t0 = Clock::now();
#ifdef FRAMVESTA_BENCH_QT
    // The rows stand bottom-up in the DIB; the view reads them as they are
    // and the painter turns them over while it scales.
    const QImage rows(image.PixelData(), image.Width(), image.Height(), image.Stride(), QImage::Format_BGR888);
    const QSize fitted = QSize(image.Width(), image.Height()).scaled(canvas_.size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((canvas_.width() - fitted.width()) / 2, (canvas_.height() - fitted.height()) / 2),
                       fitted);
    QPainter painter(&canvas_);
    painter.fillRect(canvas_.rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(0, target.top() + target.bottom() + 1);
    painter.scale(1, -1);
    painter.drawImage(target, rows);
    painter.end();
    benchmark::DoNotOptimize(canvas_.constBits());
#else
    benchmark::DoNotOptimize(image.PixelData());
#endif
    drawn_ += Clock::now() - t0;
    shown_ = index;
  }

  int32_t shown_ = -1;
  Clock::duration drawn_{};

 private:
#ifdef FRAMVESTA_BENCH_QT
  QImage canvas_;
#endif
};

// Opening the track as the window opens a file: frame rate and count.
void BM_OpenTrack(benchmark::State& state) {
  const std::string path = BenchStreamOrSkip(state, "vcd2h.dat", "vcd");
  if (path.empty()) return;
  int32_t last = 0;
  for (auto _ : state) {
    double rate = 0;
    last = GetStreamInfo(path, &rate);
    benchmark::DoNotOptimize(rate);
  }
  state.counters["frames"] = last + 1;
}
BENCHMARK(BM_OpenTrack)->Unit(benchmark::kMillisecond);

// One slider movement per iteration. range(0): 0 jumps to a random frame of
// the whole track (a click on the slider, a fast drag), 1 moves one frame on
// (an arrow key, a slow drag). range(1) x range(2): the preview area.
void BM_ScrubTrack(benchmark::State& state) {
  const std::string path = BenchStreamOrSkip(state, "vcd2h.dat", "vcd");
  if (path.empty()) return;
  double rate = 0;
  const int32_t last = GetStreamInfo(path, &rate);
  if (last <= 0) {
    state.SkipWithError("the track cannot be opened");
    return;
  }
  SetBrightness(100);
  const bool random = state.range(0) == 0;
  CPreviewHost host(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  std::mt19937 rng(12);
  std::uniform_int_distribution<int32_t> anywhere(0, last);
  int32_t frame = anywhere(rng);
  std::vector<double> times;
  int32_t wrong = 0;
  for (auto _ : state) {
    frame = random ? anywhere(rng) : (frame < last ? frame + 1 : 0);
    const auto t0 = Clock::now();
    JobState.store(JOB_PLAYING);
    ShowFrames(path, frame, frame, frame, host, ShowOptions{});
    JobState.store(JOB_IDLE);
    times.push_back(Ms(Clock::now() - t0));
    if (host.shown_ != frame) ++wrong;
  }
  if (wrong > 0) state.SkipWithError("a movement did not show its frame");
  ReportPercentiles(state, times);
  state.counters["draw_ms"] = times.empty() ? 0.0 : Ms(host.drawn_) / static_cast<double>(times.size());
  state.counters["frames"] = last + 1;
}
BENCHMARK(BM_ScrubTrack)
    ->ArgNames({"next", "w", "h"})
    ->Args({0, 352, 240})
    ->Args({0, 960, 660})
    ->Args({1, 352, 240})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

}  // namespace
