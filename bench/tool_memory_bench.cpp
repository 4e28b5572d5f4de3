// The memory of the picture tools: the peak resident size of averaging one
// large JPEG (the sums and the picture) and of enlarging a folder of large
// pictures, each measured in a child process of its own (wait4 gives that
// child's peak), so that making the pictures does not count.
//
//   build/bench/bench_tool_memory_bench --benchmark_filter=Average/11585
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "image/DibImage.h"
#include "image/JpegFile.h"
#include "tools/MergeImage.h"
#include "tools/ScaleImage.h"
#include "tools/ToolHost.h"

namespace {

// Runs fn in a child process; its peak resident size in MB, or -1.
double ChildPeakMb(const std::function<void()>& fn) {
  const pid_t pid = fork();
  if (pid == 0) {
    fn();
    _exit(0);
  }
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string Folder(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("framvesta-bench-" + name);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// n pictures of side x side in the folder, made once (in a child, so that
// the bench process stays small).
void MakePictures(const std::string& dir, int side, int n) {
  if (std::filesystem::exists(dir + "/p0.jpg")) return;
  ChildPeakMb([&] {
    CDibImage image;
    if (!image.Create(side, side, 24)) return;
    for (int y = 0; y < side; ++y) {
      uint8_t* row = image.RowFromTop(y);
      for (int x = 0; x < side * 3; ++x) row[x] = static_cast<uint8_t>((x ^ y) & 0xff);
    }
    for (int i = 0; i < n; ++i) WriteJpegFile(dir + "/p" + std::to_string(i) + ".jpg", image, 90);
  });
}

class QuietHost : public IToolHost {};

void BM_AverageOnePicture(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::string dir = Folder("average-" + std::to_string(side));
  MakePictures(dir, side, 1);
  double peak = 0;
  for (auto _ : state) {
    peak = ChildPeakMb([&] {
      MergeParameters p;
      p.sourceDir = dir;
      p.sourceType = 0;
      p.targetFile = dir + "/result/avg.jpg";
      std::filesystem::create_directories(dir + "/result");
      p.resize800 = p.resize1024 = false;
      p.deleteSources = false;
      p.autoNumber = false;
      QuietHost host;
      MergeImages(p, host);
    });
  }
  state.counters["peak_rss_mb"] = peak;
}
BENCHMARK(BM_AverageOnePicture)->Name("Average")->Arg(2048)->Arg(11585)->Unit(benchmark::kSecond)->Iterations(1);

void BM_EnlargeFolder(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::string dir = Folder("enlarge-" + std::to_string(side));
  MakePictures(dir, side, 8);
  double peak = 0;
  for (auto _ : state) {
    peak = ChildPeakMb([&] {
      ScaleParameters p;
      p.sourceDir = dir;
      p.targetDir = dir + "/big";
      std::filesystem::create_directories(p.targetDir);
      p.sourceType = 0;
      p.scaleChoice = 0;  // x2
      p.deleteSources = false;
      QuietHost host;
      ScaleImages(p, host);
    });
  }
  state.counters["peak_rss_mb"] = peak;
  state.counters["budget_mb"] = static_cast<double>(ToolMemoryBudget()) / (1 << 20);
}
BENCHMARK(BM_EnlargeFolder)->Name("Enlarge")->Arg(1024)->Arg(5792)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
