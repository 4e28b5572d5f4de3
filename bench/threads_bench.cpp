// Speed of decoding every picture of the SD and HD streams bench/compare.sh
// makes (in /tmp/framvesta-bench; run it once first) with the decoding on
// 1, 4 and 8 threads, as the extraction job runs it, without writing
// anything. Wall time: the threads' work shows as the real time falling.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "decoder/input/MpegDecoder.h"

namespace {

std::string BenchStream(const char* name) {
  const char* dir = std::getenv("BENCH_DIR");
  const std::string path = std::string(dir ? dir : "/tmp/framvesta-bench") + "/" + name;
  return std::filesystem::exists(path) ? path : std::string();
}

void DecodeAll(benchmark::State& state, const char* name) {
  const std::string path = BenchStream(name);
  if (path.empty()) {
    state.SkipWithError("stream missing: run bench/compare.sh once");
    return;
  }
  int64_t pictures = 0;
  for (auto _ : state) {
    CMpegDecoder d;
    if (d.Open(path.c_str(), nullptr, 0, 0, 1 << 20, 1 << 20) != MPEG_OK) {
      state.SkipWithError("open failed");
      return;
    }
    d.SetReconstructionThreads(static_cast<int32_t>(state.range(0)));
    do {
      if (d.ReconstructPicture() < 0) break;
      ++pictures;
    } while (d.NextPicture() == MPEG_OK);
  }
  state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}

void BM_DecodeSd(benchmark::State& state) { DecodeAll(state, "sd.m2v"); }
void BM_DecodeHd(benchmark::State& state) { DecodeAll(state, "hd.m2v"); }
BENCHMARK(BM_DecodeSd)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_DecodeHd)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
