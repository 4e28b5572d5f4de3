// A DVD image with a 2-hour main title of twelve cells whose time codes
// start again in each cell (bench/make_streams.sh dvd): what `info` costs
// (the title table, opening the title, counting its frames) and what one
// frame anywhere in the title costs once the title is open (a job of one
// frame, as the window's preview and `extract --start F --end F` run it).
// The image is made once in $BENCH_DIR (default /tmp/framvesta-bench).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "discs/DvdVideo.h"
#include "drives/VideoCd.h"
#include "extract/ExtractionJob.h"
#include "extract/FrameShow.h"
#include "extract/FrameSource.h"

namespace {

std::string Image() {
  InstallVideoCdSources();
  const char* dir = std::getenv("BENCH_DIR");
  const std::string image = std::string(dir ? dir : "/tmp/framvesta-bench") + "/dvd2h.iso";
  if (!std::filesystem::exists(image)) {
    const std::string script = std::string(FRAMVESTA_TEST_DATA) + "/../../bench/make_streams.sh dvd";
    if (std::system(script.c_str()) != 0) return {};
  }
  return image;
}

// The title list and the main title's stream details, counted afresh.
void BM_DvdInfo(benchmark::State& state) {
  const std::string image = Image();
  if (image.empty()) {
    state.SkipWithError("the image could not be made");
    return;
  }
  int64_t frames = 0;
  for (auto _ : state) {
    ForgetFrameNumbering();
    std::vector<DvdTitleInfo> titles;
    std::string error;
    if (ListDvdTitles(image, &titles, &error) != DvdListing::Listed) {
      state.SkipWithError(error.c_str());
      return;
    }
    StreamDetails d;
    if (ReadStreamDetails(DvdTitleName(image, MainDvdTitle(titles).number, 1), &d) != MPEG_OK) {
      state.SkipWithError("the title cannot be read");
      return;
    }
    frames = d.lastIndex + 1;
  }
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_DvdInfo)->Unit(benchmark::kMillisecond)->Iterations(2);

class NoPictures : public IJobHost {
 public:
  bool WantsImages() const override { return false; }
};

ShowOptions FirstFrameOnly() {
  ShowOptions o;
  o.firstFrameOnly = true;
  return o;
}

// The bench image's main title, or false with the bench skipped.
bool MainTitle(benchmark::State& state, std::string* image, DvdTitleInfo* main) {
  *image = Image();
  std::vector<DvdTitleInfo> titles;
  std::string error;
  if (image->empty() || ListDvdTitles(*image, &titles, &error) != DvdListing::Listed) {
    state.SkipWithError("the image could not be made or read");
    return false;
  }
  *main = MainDvdTitle(titles);
  return true;
}

// One frame at a random place of the title: seek and decode, nothing written.
void BM_DvdSingleFrame(benchmark::State& state) {
  std::string image;
  DvdTitleInfo main;
  if (!MainTitle(state, &image, &main)) return;
  const std::string title = DvdTitleName(image, main.number, 1);
  StreamDetails d;
  if (ReadStreamDetails(title, &d) != MPEG_OK) {
    state.SkipWithError("the title cannot be read");
    return;
  }
  std::mt19937 random(26);
  std::uniform_int_distribution<int32_t> pick(0, d.lastIndex);
  NoPictures host;
  for (auto _ : state) {
    const int32_t f = pick(random);
    JobState.store(JOB_PLAYING);
    const WalkEnd r = ShowFrames(title, f, f, f, host, FirstFrameOnly());
    JobState.store(JOB_IDLE);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DvdSingleFrame)->Unit(benchmark::kMillisecond);

// One frame at a random place of a title opened afresh: nothing counted or
// remembered before, as a first extract from a disc meets it. The title's
// numbering is part of the cost.
void BM_DvdSingleFrameUncounted(benchmark::State& state) {
  std::string image;
  DvdTitleInfo main;
  if (!MainTitle(state, &image, &main)) return;
  const std::string title = DvdTitleName(image, main.number, 1);
  std::mt19937 random(26);
  std::uniform_int_distribution<int64_t> pick(0, main.frames - 1);
  NoPictures host;
  for (auto _ : state) {
    ForgetFrameNumbering();
    const auto f = static_cast<int32_t>(pick(random));
    JobState.store(JOB_PLAYING);
    const WalkEnd r = ShowFrames(title, f, f, f, host, FirstFrameOnly());
    JobState.store(JOB_IDLE);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DvdSingleFrameUncounted)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
