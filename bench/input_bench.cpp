// Stream input benchmarks: opening and counting the frames of 1-, 10- and
// 100-minute streams (the count reads near the end only, so the time should
// not grow with the length), and seeking to random frames of the longest one
// at the start, middle and end (the cost should not grow with the position).
// The streams are made once by ffmpeg in /tmp and are not committed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench/BenchSupport.h"
#include "decoder/input/MpegLayer.h"
#include "extract/FrameSource.h"

namespace {

std::string BenchStream(int minutes) {
  const std::string path = "/tmp/framvesta_bench_" + std::to_string(minutes) + "min.m2v";
  if (!std::filesystem::exists(path)) {
    const std::string cmd =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=25 -t " +
        std::to_string(minutes * 60) + " -c:v mpeg2video -g 12 -bf 2 -q:v 8 -f mpeg2video '" + path + ".part' && mv '" +
        path + ".part' '" + path + "'";
    if (std::system(cmd.c_str()) != 0) return {};
  }
  return path;
}

void BM_OpenAndCount(benchmark::State& state) {
  const std::string path = BenchStream(static_cast<int>(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("ffmpeg could not make the stream");
    return;
  }
  int32_t frames = 0;
  for (auto _ : state) {
    CMpegLayer layer;
    if (layer.Open(path.c_str(), 0, 2048) != MPEG_OK || layer.CountFrames() != MPEG_OK) {
      state.SkipWithError("open or count failed");
      return;
    }
    frames = layer.lastFrame - layer.firstFrame + 1;
    benchmark::DoNotOptimize(frames);
  }
  state.counters["frames"] = frames;
}
BENCHMARK(BM_OpenAndCount)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Seeks to random frames within one tenth of the longest stream: the first
// (range 0), the middle (5) or the last (9) tenth.
void BM_SeekFrame(benchmark::State& state) {
  const std::string path = BenchStream(100);
  CMpegLayer layer;
  if (path.empty() || layer.Open(path.c_str(), 0, 2048) != MPEG_OK || layer.CountFrames() != MPEG_OK) {
    state.SkipWithError("cannot open the stream");
    return;
  }
  const int32_t last = layer.lastFrame - layer.firstFrame;
  const int32_t tenth = last / 10;
  std::mt19937 rng(42);
  std::uniform_int_distribution<int32_t> pick(static_cast<int32_t>(state.range(0)) * tenth,
                                              static_cast<int32_t>(state.range(0)) * tenth + tenth - 1);
  int64_t exact = 0, seeks = 0;
  for (auto _ : state) {
    const int32_t r = layer.SeekFrame(pick(rng));
    exact += r == MPEG_OK;
    ++seeks;
  }
  state.counters["exact"] = benchmark::Counter(static_cast<double>(exact) / static_cast<double>(seeks));
}
BENCHMARK(BM_SeekFrame)->Arg(0)->Arg(5)->Arg(9)->Unit(benchmark::kMicrosecond);

// What info does on a 2-hour Video CD track (bench/make_streams.sh vcd and
// vcdzero): open, count from the end, and check the time codes against the
// stream. With sound time codes the check reads a few hundred kilobytes;
// with all time codes zero the frames are counted in one scan of the file,
// whose speed is given as bytes per second.
void BM_StreamDetails2hVideoCd(benchmark::State& state) {
  const bool zeroed = state.range(0) != 0;
  const std::string path = zeroed ? BenchStreamOrSkip(state, "vcd2h-zero-timecodes.dat", "vcdzero")
                                  : BenchStreamOrSkip(state, "vcd2h.dat", "vcd");
  if (path.empty()) return;
  int32_t frames = 0;
  bool counted = false;
  for (auto _ : state) {
    StreamDetails d;
    if (ReadStreamDetails(path, &d) != MPEG_OK) {
      state.SkipWithError("the track cannot be read");
      return;
    }
    frames = d.lastIndex + 1;
    counted = d.frameIndex != nullptr;
    benchmark::DoNotOptimize(frames);
  }
  state.SetLabel(zeroed ? "zeroed time codes" : "sound time codes");
  if (zeroed) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
  }
  state.counters["frames"] = frames;
  state.counters["counted"] = counted ? 1 : 0;
}
BENCHMARK(BM_StreamDetails2hVideoCd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
