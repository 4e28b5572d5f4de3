// Video CD images as sources: what reading a track's sectors through libcdio
// costs beside reading the same system stream from a plain file. Opening and
// counting (reads near the start and the end), random seeks (the decoder's
// backward steps re-read sectors), and one sequential read of the whole
// track. The 10-minute stream and its BIN/CUE image are made once by ffmpeg
// and vcdimager in $BENCH_DIR (default /tmp/framvesta-bench).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "decoder/input/MpegLayer.h"
#include "drives/VideoCd.h"

namespace {

std::string BenchDir() {
  const char* dir = std::getenv("BENCH_DIR");
  return dir ? dir : "/tmp/framvesta-bench";
}

// The stream (Arg 0) or its track on the image (Arg 1); empty when the tools
// failed.
std::string Source(int onImage) {
  InstallVideoCdSources();
  const std::string dir = BenchDir();
  const std::string mpg = dir + "/vcd10min.mpg";
  const std::string cue = dir + "/vcd10min.cue";
  if (!std::filesystem::exists(cue)) {
    std::filesystem::create_directories(dir);
    const std::string cmd = "cd '" + dir + "' && ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -t 600 "
                            "-target pal-vcd -an .vcd10min.part.mpg && mv .vcd10min.part.mpg vcd10min.mpg && "
                            "vcdimager -t vcd2 -c .vcd10min.part.cue -b vcd10min.bin vcd10min.mpg >/dev/null 2>&1 && "
                            "sed 's/\\.vcd10min\\.part\\.cue/vcd10min.cue/' .vcd10min.part.cue > .vcd10min.cue && "
                            "rm .vcd10min.part.cue && mv .vcd10min.cue vcd10min.cue";
    if (std::system(cmd.c_str()) != 0) return {};
  }
  return onImage ? cue + "/MPEGAV/AVSEQ01.DAT" : mpg;
}

const char* Label(int onImage) { return onImage ? "image track" : "plain file"; }

void BM_OpenAndCount(benchmark::State& state) {
  const std::string path = Source(static_cast<int>(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("ffmpeg or vcdimager could not make the image");
    return;
  }
  for (auto _ : state) {
    CMpegLayer layer;
    if (layer.Open(path.c_str(), 0, 2048) != MPEG_OK || layer.CountFrames() != MPEG_OK) {
      state.SkipWithError("open or count failed");
      return;
    }
    benchmark::DoNotOptimize(layer.lastFrame);
  }
  state.SetLabel(Label(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_OpenAndCount)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SeekFrame(benchmark::State& state) {
  const std::string path = Source(static_cast<int>(state.range(0)));
  CMpegLayer layer;
  if (path.empty() || layer.Open(path.c_str(), 0, 2048) != MPEG_OK || layer.CountFrames() != MPEG_OK) {
    state.SkipWithError("cannot open the stream");
    return;
  }
  std::mt19937 rng(42);
  std::uniform_int_distribution<int32_t> pick(0, layer.lastFrame - layer.firstFrame);
  for (auto _ : state) benchmark::DoNotOptimize(layer.SeekFrame(pick(rng)));
  state.SetLabel(Label(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SeekFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ReadWholeTrack(benchmark::State& state) {
  const std::string path = Source(1);
  if (path.empty()) {
    state.SkipWithError("ffmpeg or vcdimager could not make the image");
    return;
  }
  std::vector<char> chunk(64 * 1024);
  int64_t bytes = 0;
  for (auto _ : state) {
    std::string disc, pathOnDisc;
    SplitDiscPath(path, &disc, &pathOnDisc);
    FILE* f = OpenVideoCdFile(disc, pathOnDisc);
    if (f == nullptr) {
      state.SkipWithError("cannot open the track");
      return;
    }
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), f)) > 0) bytes += static_cast<int64_t>(n);
    fclose(f);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadWholeTrack)->Unit(benchmark::kMillisecond);

}  // namespace
