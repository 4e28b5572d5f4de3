// Speed of the YCbCr 4:2:0 to BGR conversion the extraction job runs per
// frame, for SD (720 x 576) and HD (1920 x 1080) pictures, at brightness 100.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "image/DibImage.h"
#include "extract/FrameSource.h"

namespace {

// Sample planes, brightness object and target image are all set up before the loop, so an
// iteration times the conversion alone.
void BM_ConvertFrame(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0));
  const int32_t h = static_cast<int32_t>(state.range(1));
  // Rounds up so that an odd last column or row still has a chroma sample: width 5 gives 3, 720
  // gives 360.
  const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  // The fixed seed repeats the same samples in each run, which keeps timings comparable.
  std::mt19937 rng(3);
  std::vector<uint8_t> y(static_cast<size_t>(w) * h), cb(static_cast<size_t>(cw) * ch), cr(cb.size());
  for (auto& v : y) v = static_cast<uint8_t>(rng());
  for (size_t k = 0; k < cb.size(); ++k) {
    cb[k] = static_cast<uint8_t>(rng());
    cr[k] = static_cast<uint8_t>(rng());
  }
  // Y, Cb, Cr order; widths and heights below use the same index.
  const uint8_t* planes[3] = {y.data(), cb.data(), cr.data()};
  const uint16_t widths[3] = {static_cast<uint16_t>(w), static_cast<uint16_t>(cw), static_cast<uint16_t>(cw)};
  const uint16_t heights[3] = {static_cast<uint16_t>(h), static_cast<uint16_t>(ch), static_cast<uint16_t>(ch)};
  const CBrightness brightness(100);
  CDibImage image;
  image.Create(w, h, 24);
  for (auto _ : state) {
    ConvertFrame(image, planes, widths, heights, brightness);
    benchmark::DoNotOptimize(image.PixelData());
  }
}
// Width first, then height, as range(0) and range(1) read them.
BENCHMARK(BM_ConvertFrame)->Args({720, 576})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
