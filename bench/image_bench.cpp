// Speed of the picture operations the extraction job and the tools run per
// frame, on a 720 x 576 (PAL DVD) picture: JPEG writing (both encodings) and
// reading, the three smoothing filters, ResizeToFill x2 and the program's own
// Resize.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "image/DibImage.h"
#include "image/JpegFile.h"
#include "image/Resample.h"

namespace {

// Smooth gradients with some noise, roughly as hard to compress as a frame.
CDibImage MakeFrame(int32_t w, int32_t h) {
  CDibImage img;
  img.Create(w, h, 24);
  std::mt19937 rng(7);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = img.RowFromTop(y);
    for (int32_t x = 0; x < w; ++x) {
      const int noise = static_cast<int>(rng() % 16);
      row[x * 3 + 0] = static_cast<uint8_t>((x * 255 / w + noise) & 0xFF);
      row[x * 3 + 1] = static_cast<uint8_t>((y * 255 / h + noise) & 0xFF);
      row[x * 3 + 2] = static_cast<uint8_t>(((x + y) * 2 + noise) & 0xFF);
    }
  }
  return img;
}

std::string BenchFile(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// The encode of one frame at the extraction's default quality, in each
// encoding: with the decode of a frame it makes the floor of a conversion
// (frames x (decode + encode) / cores). The file's size is reported too.
void BM_WriteJpegFile(benchmark::State& state) {
  const CDibImage frame = MakeFrame(720, 576);
  const std::string path = BenchFile("framvesta-bench-write.jpg");
  const auto encoding = static_cast<JpegEncoding>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(WriteJpegFile(path, frame, 90, encoding));
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_WriteJpegFile)
    ->ArgName("fast")
    ->Arg(static_cast<int>(JpegEncoding::Standard))
    ->Arg(static_cast<int>(JpegEncoding::Fast))
    ->Unit(benchmark::kMillisecond);

void BM_ReadJpegFile(benchmark::State& state) {
  const CDibImage frame = MakeFrame(720, 576);
  const std::string path = BenchFile("framvesta-bench-read.jpg");
  WriteJpegFile(path, frame, 90);
  CDibImage img;
  for (auto _ : state) benchmark::DoNotOptimize(ReadJpegFile(path, img));
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadJpegFile)->Unit(benchmark::kMillisecond);

template <bool (CDibImage::*Filter)()>
void BM_Smooth(benchmark::State& state) {
  CDibImage img = MakeFrame(720, 576);
  for (auto _ : state) benchmark::DoNotOptimize((img.*Filter)());
}
BENCHMARK(BM_Smooth<&CDibImage::SmoothWeak>)->Name("BM_SmoothWeak")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Smooth<&CDibImage::SmoothNormal>)->Name("BM_SmoothNormal")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Smooth<&CDibImage::SmoothStrong>)->Name("BM_SmoothStrong")->Unit(benchmark::kMillisecond);

// The enlarge tool's x2: 360 x 288 onto 720 x 576.
void BM_ResizeToFillTimesTwo(benchmark::State& state) {
  const CDibImage src = MakeFrame(360, 288);
  CDibImage dst;
  for (auto _ : state) {
    ResizeToFill(src, dst, 720, 576);
    benchmark::DoNotOptimize(dst.PixelData());
  }
}
BENCHMARK(BM_ResizeToFillTimesTwo)->Unit(benchmark::kMillisecond);

// The logo fit of the preview: 352 x 240 to the preview size, by regime.
void BM_Resize(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0));
  const int32_t h = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    CDibImage img = MakeFrame(352, 240);
    state.ResumeTiming();
    benchmark::DoNotOptimize(img.Resize(w, h));
  }
}
BENCHMARK(BM_Resize)->Args({176, 120})->Args({480, 360})->Args({720, 576})->Unit(benchmark::kMillisecond);

}  // namespace
