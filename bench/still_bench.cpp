// Speed of the still options per frame, for SD (720 x 576) and HD
// (1920 x 1080) 4:2:0 pictures: the BT.601 conversion beside the program's
// own, each deinterlacer on all three planes, and the square-pixel
// resampling of an SD frame at 4:3 (720 to 768 samples a row).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "extract/ColourConversion.h"
#include "extract/Deinterlace.h"
#include "image/DibImage.h"
#include "extract/FrameSource.h"
#include "image/Resample.h"

namespace {

// Random samples for a 4:2:0 picture, held by the three vectors, with the pointer and size arrays
// the measured calls take. A copy's planes would still point into the vectors of the object it was
// copied from.
struct Frame {
  int32_t w, h, cw, ch;
  std::vector<uint8_t> y, cb, cr;
  const uint8_t* planes[3];
  uint16_t widths[3], heights[3];

  // Chroma sides round up, so an odd side keeps its last column or row: 720 x 576 gives 360 x 288,
  // 5 x 5 would give 3 x 3.
  Frame(int32_t width, int32_t height) : w(width), h(height), cw((width + 1) / 2), ch((height + 1) / 2) {
    // The fixed seed gives every run the same samples, which keeps timings comparable.
    std::mt19937 rng(7);
    y.resize(static_cast<size_t>(w) * h);
    cb.resize(static_cast<size_t>(cw) * ch);
    cr.resize(cb.size());
    for (auto& v : y) v = static_cast<uint8_t>(rng());
    for (size_t k = 0; k < cb.size(); ++k) {
      cb[k] = static_cast<uint8_t>(rng());
      cr[k] = static_cast<uint8_t>(rng());
    }
    // Taken only after the last resize, which could have moved the samples.
    planes[0] = y.data();
    planes[1] = cb.data();
    planes[2] = cr.data();
    widths[0] = static_cast<uint16_t>(w);
    widths[1] = widths[2] = static_cast<uint16_t>(cw);
    heights[0] = static_cast<uint16_t>(h);
    heights[1] = heights[2] = static_cast<uint16_t>(ch);
  }
};

void BM_ConvertBt601(benchmark::State& state) {
  const Frame f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const CFrameConverter converter(ColourMode::Bt601, MpegHeaders{}, CBrightness(100));
  CDibImage image;
  image.Create(f.w, f.h, 24);
  for (auto _ : state) {
    converter.Convert(image, f.planes, f.widths, f.heights);
    benchmark::DoNotOptimize(image.PixelData());
  }
}
BENCHMARK(BM_ConvertBt601)->Args({720, 576})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_Deinterlace(benchmark::State& state) {
  const Frame f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const auto mode = static_cast<DeinterlaceMode>(state.range(2));
  // Sized for luma, the largest plane; each chroma plane then overwrites the start of the same
  // buffer.
  std::vector<uint8_t> out(f.y.size());
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) DeinterlacePlane(f.planes[i], out.data(), f.widths[i], f.heights[i], mode, true);
    benchmark::DoNotOptimize(out.data());
  }
}
// Two products keep each width with its own height; a single one would also pair 720 with 1080.
// Together they register six runs.
BENCHMARK(BM_Deinterlace)
    ->ArgsProduct({{720}, {576}, {1, 2, 3}})
    ->ArgsProduct({{1920}, {1080}, {1, 2, 3}})
    ->ArgNames({"w", "h", "blend1_field2_adaptive3"})
    ->Unit(benchmark::kMillisecond);

void BM_SquarePixels(benchmark::State& state) {
  CDibImage src, dst;
  src.Create(720, 576, 24);
  dst.Create(768, 576, 24);
  std::mt19937 rng(5);
  for (int32_t r = 0; r < 576; ++r) {
    uint8_t* row = src.RowFromTop(r);
    // Three bytes a pixel make 2160 bytes a row; the row pointer is fetched anew for each row, so
    // no stride is assumed here.
    for (int32_t i = 0; i < 3 * 720; ++i) row[i] = static_cast<uint8_t>(rng());
  }
  for (auto _ : state) {
    ResampleCubic(src.PixelData(), 720, 576, src.Stride(), dst.PixelData(), 768, 576, dst.Stride());
    benchmark::DoNotOptimize(dst.PixelData());
  }
}
BENCHMARK(BM_SquarePixels)->Unit(benchmark::kMillisecond);

}  // namespace
