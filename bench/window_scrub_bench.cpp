// Scrubbing speed through the window itself: the main window, offscreen,
// opens the 2-hour Video CD track, and each iteration moves the frame slider
// as the user does (SetSliderPos, which requests the preview). That is the
// whole path of a slider movement: the one-frame job (open, seek, rebuild the
// references, decode, convert), the frame painted into the preview area, and
// the copy the area keeps of itself afterwards. The aim is 50 ms.
//
// A drag is timed too: the thumb moves every 2 ms, faster than a frame can
// be shown, so movements arrive while a job runs and wait as the one pending
// request; the time from the last movement until its frame is shown is what
// a user waits for when the drag stops.
//
// The track is vcd2h.dat in $BENCH_DIR (default /tmp/framvesta-bench), made
// once by bench/make_streams.sh vcd; the benchmarks with hd=1 take hd.m2v
// (1920x1080 interlaced, 20 Mbit/s, GOP 12; make_streams.sh hd), whose
// pictures cost the most to decode and convert: the aim there is 100 ms at
// most and a median of 60 ms, and a new picture at least every 100 ms
// during a drag. Counters: median, 95th percentile and slowest movement in
// ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QSlider>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "app/CMainDlg.h"
#include "extract/ExtractionJob.h"
#include "extract/FrameSource.h"
#include "extract/PreviewWidget.h"

namespace {

using Clock = std::chrono::steady_clock;

// The stream a benchmark runs on: 0 the Video CD track, 1 the 1080i one.
std::string StreamOrSkip(benchmark::State& state, int64_t which) {
  return which == 1 ? BenchStreamOrSkip(state, "hd.m2v", "hd") : BenchStreamOrSkip(state, "vcd2h.dat", "vcd");
}

// Opens the track in a fresh window of the given size; null when it cannot.
std::unique_ptr<CMainDlg> WindowOnTrack(benchmark::State& state, const std::string& path, int width,
                                        int height) {
  auto window = std::make_unique<CMainDlg>();
  if (width > 0) window->resize(width, height);
  window->show();
  QApplication::processEvents();
  window->OpenFile(QString::fromStdString(path));
  QApplication::processEvents();
  if (lastFrameIndex <= 0 || JobState.load() != JOB_IDLE) {
    state.SkipWithError("the window did not open the track");
    return nullptr;
  }
  return window;
}

// range(0): 0 a random frame of the whole track per movement (a click, a
// fast drag), 1 the next frame (an arrow key, a slow drag). range(1) x
// range(2): the window's size, 0 x 0 for its smallest.
void BM_WindowScrub(benchmark::State& state) {
  const std::string path = StreamOrSkip(state, state.range(3));
  if (path.empty()) return;
  auto window = WindowOnTrack(state, path, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  if (!window) return;
  auto* current = window->findChild<QLineEdit*>(QStringLiteral("currentFrameEdit"));
  const int32_t last = lastFrameIndex;
  std::mt19937 rng(12);
  std::uniform_int_distribution<int32_t> anywhere(0, last);
  const bool random = state.range(0) == 0;
  const bool back = state.range(0) == 2;
  const bool backAfterForward = state.range(0) == 3;
  const bool backwards = state.range(0) == 4;
  const bool afterIdle = state.range(0) == 5;
  std::uniform_int_distribution<int32_t> nearby(-6, 6);
  int32_t frame = anywhere(rng);
  if (backwards) window->SetSliderPos(frame);
  std::vector<double> ms;
  int32_t missed = 0;
  for (auto _ : state) {
    if (back) {
      // Shown first (untimed), then one frame back from it.
      state.PauseTiming();
      const int32_t from = std::max(1, anywhere(rng));
      window->SetSliderPos(from);
      frame = from - 1;
      state.ResumeTiming();
    } else if (backAfterForward) {
      // A frame and the one after it shown (untimed), then one back: the
      // frame drawn a moment ago.
      state.PauseTiming();
      const int32_t from = std::min(anywhere(rng), last - 1);
      window->SetSliderPos(from);
      window->SetSliderPos(from + 1);
      frame = from;
      state.ResumeTiming();
    } else if (afterIdle) {
      // A frame shown (untimed), the window idle for 400 ms as a user
      // looks at it, then a small move of up to six frames either way.
      state.PauseTiming();
      const int32_t from = std::clamp(anywhere(rng), 6, last - 6);
      window->SetSliderPos(from);
      const auto until = Clock::now() + std::chrono::milliseconds(400);
      while (Clock::now() < until) {
        QApplication::processEvents();
        QThread::usleep(500);
      }
      int32_t step = nearby(rng);
      if (step == 0) step = 1;
      frame = from + step;
      state.ResumeTiming();
    } else if (backwards) {
      frame = frame > 0 ? frame - 1 : last;
    } else {
      frame = random ? anywhere(rng) : (frame < last ? frame + 1 : 0);
    }
    const auto t0 = Clock::now();
    window->SetSliderPos(frame);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    // A one-frame job leaves the decoder one or two frames past the frame it
    // showed in the current-frame field.
    const int32_t after = current ? current->text().toInt() : frame;
    if (after < frame || after > frame + 2) ++missed;
  }
  if (missed > 0) state.SkipWithError("a movement did not reach its frame");
  ReportPercentiles(state, ms);
  state.counters["frames"] = last + 1;
}
// range(0) 2: one frame back (the key ","), from a random frame each time;
// 3: one back after one forward (stepping to and fro); 4: stepping back
// frame after frame; 5: a move of up to six frames after the window was
// idle for a moment (the idle fill has had its time).
BENCHMARK(BM_WindowScrub)
    ->ArgNames({"next", "w", "h", "hd"})
    ->Args({0, 0, 0, 0})
    ->Args({0, 1280, 900, 0})
    ->Args({1, 0, 0, 0})
    ->Args({2, 0, 0, 0})
    ->Args({3, 0, 0, 0})
    ->Args({4, 0, 0, 0})
    ->Args({0, 0, 0, 1})
    ->Args({1, 0, 0, 1})
    ->Args({2, 0, 0, 1})
    ->Args({3, 0, 0, 1})
    ->Args({4, 0, 0, 1})
    ->Args({5, 0, 0, 0})
    ->Args({5, 0, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// range(0) movements, 2 ms apart, along one twentieth of the track from a
// random place, as the slider's own value changes; then the window runs
// until the last position is shown.
void BM_WindowDrag(benchmark::State& state) {
  const std::string path = StreamOrSkip(state, state.range(1));
  if (path.empty()) return;
  auto window = WindowOnTrack(state, path, 0, 0);
  if (!window) return;
  auto* slider = window->findChild<QSlider*>(QStringLiteral("frameSlider"));
  if (slider == nullptr) {
    state.SkipWithError("no frame slider");
    return;
  }
  const int32_t last = lastFrameIndex;
  const int moves = static_cast<int>(state.range(0));
  const int32_t step = std::max<int32_t>(1, last / 20 / moves);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> from(0, last - step * moves);
  std::vector<double> waits;
  // The times between pictures shown while the thumb moves.
  std::vector<double> gaps;
  auto* preview = window->findChild<CPreviewStatic*>(QStringLiteral("previewArea"));
  Clock::time_point lastDrawn;
  bool dragging = false;
  if (preview != nullptr) {
    QObject::connect(preview, &CPreviewStatic::frameDrawn, preview, [&] {
      const auto now = Clock::now();
      if (dragging) gaps.push_back(std::chrono::duration<double, std::milli>(now - lastDrawn).count());
      lastDrawn = now;
    });
  }
  const int interval = state.range(2) > 0 ? static_cast<int>(state.range(2)) : 2;
  int32_t unfinished = 0;
  for (auto _ : state) {
    const int32_t first = from(rng);
    int made = 0;
    Clock::time_point lastMove;
    QTimer mover;
    mover.setInterval(interval);
    // Each movement is posted, so that it arrives through the event queue
    // (also inside a running job's message pump), as the thumb's own do.
    QObject::connect(&mover, &QTimer::timeout, [&] {
      if (made == moves) return;
      const int32_t to = first + step * ++made;
      QMetaObject::invokeMethod(slider, [slider, to] { slider->setValue(to); }, Qt::QueuedConnection);
      if (made == moves) {
        lastMove = Clock::now();
        dragging = false;
        mover.stop();
      }
    });
    lastDrawn = Clock::now();
    dragging = true;
    mover.start();
    const int32_t target = first + step * moves;
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (!(made == moves && window->m_nLastPreview == target && !window->m_bPreviewPending &&
             JobState.load() == JOB_IDLE)) {
      QApplication::processEvents();
      if (Clock::now() > give_up) break;
      QThread::usleep(100);
    }
    if (window->m_nLastPreview != target) ++unfinished;
    waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - lastMove).count());
  }
  if (unfinished > 0) state.SkipWithError("a drag did not end on its last position");
  ReportPercentiles(state, waits);
  if (!gaps.empty()) {
    std::sort(gaps.begin(), gaps.end());
    state.counters["gap_p95"] = gaps[gaps.size() * 95 / 100];
    state.counters["gap_max"] = gaps.back();
  }
}
// range(0) movements, range(1) 1 for the 1080i stream, range(2) ms between
// movements: a quick flick (2 ms), and a drag of about a second on the
// 1080i stream (40 moves 25 ms apart).
BENCHMARK(BM_WindowDrag)
    ->ArgNames({"moves", "hd", "every"})
    ->Args({25, 0, 2})
    ->Args({40, 1, 25})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Opening the track from the window: stream information, slider set-up and
// the first frame shown.
void BM_WindowOpen(benchmark::State& state) {
  const std::string path = BenchStreamOrSkip(state, "vcd2h.dat", "vcd");
  if (path.empty()) return;
  CMainDlg window;
  window.show();
  QApplication::processEvents();
  for (auto _ : state) {
    window.OpenFile(QString::fromStdString(path));
    QApplication::processEvents();
  }
  if (lastFrameIndex <= 0) state.SkipWithError("the window did not open the track");
}
BENCHMARK(BM_WindowOpen)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  // No screen needed: the window is painted offscreen, as in the tests.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
