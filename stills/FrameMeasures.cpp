// The frame measures of FrameMeasures.h. Each walks the luma plane once (or a
// regular subset of it) with integer sums, so that measuring every frame of a
// film costs little beside decoding it.
#include "stills/FrameMeasures.h"

#include <algorithm>
#include <cstdlib>

// Sums one band of eight rows at a time into one running total per block column, so the plane is
// read in memory order. The caller's buffer must hold width * height packed samples.
void MakeLumaThumb(const uint8_t* luma, int32_t width, int32_t height, LumaThumb* thumb) {
  // Rounded up so that a partial block gets a sample of its own: a width of 20 gives 3 columns,
  // the last covering 4 samples.
  const int32_t tw = (width + 7) / 8;
  const int32_t th = (height + 7) / 8;
  thumb->width = tw;
  thumb->height = th;
  thumb->samples.assign(static_cast<size_t>(tw) * th, 0);
  if (tw == 0 || th == 0) return;
  std::vector<uint32_t> sums(static_cast<size_t>(tw));
  for (int32_t by = 0; by < th; ++by) {
    std::fill(sums.begin(), sums.end(), 0u);
    const int32_t y0 = by * 8;
    const int32_t y1 = std::min(height, y0 + 8);
    const int32_t whole = width / 8;
    for (int32_t y = y0; y < y1; ++y) {
      const uint8_t* row = luma + static_cast<size_t>(y) * width;
      // Eight samples a block at a time, which the compiler turns into
      // vector sums; the partial block at the right edge on its own.
      for (int32_t bx = 0; bx < whole; ++bx) {
        const uint8_t* p = row + 8 * bx;
        sums[bx] += static_cast<uint32_t>(p[0] + p[1] + p[2] + p[3] + p[4] + p[5] + p[6] + p[7]);
      }
      // When the width is a multiple of 8 this loop does not run, which matters because
      // sums[whole] would then lie past the end.
      for (int32_t x = whole * 8; x < width; ++x) sums[whole] += row[x];
    }
    for (int32_t bx = 0; bx < tw; ++bx) {
      // The divisor counts only samples inside the plane: at width 20 the last column of a full
      // band has 4 * 8 = 32. Rounding tw and th up keeps it above zero.
      const uint32_t n = static_cast<uint32_t>((std::min(width, bx * 8 + 8) - bx * 8) * (y1 - y0));
      thumb->samples[static_cast<size_t>(by) * tw + bx] = static_cast<uint8_t>((sums[bx] + n / 2) / n);
    }
  }
}

double ThumbDifference(const LumaThumb& a, const LumaThumb& b) {
  // Two empty thumbs also count as wholly different, which keeps the division below from dividing
  // by zero.
  if (a.width != b.width || a.height != b.height || a.samples.empty()) return 255.0;
  uint64_t sum = 0;
  for (size_t i = 0; i < a.samples.size(); ++i) sum += static_cast<uint32_t>(std::abs(a.samples[i] - b.samples[i]));
  return static_cast<double>(sum) / static_cast<double>(a.samples.size());
}

FrameSignature SignatureOf(const LumaThumb& thumb) {
  FrameSignature s{};
  if (thumb.Empty()) return s;
  for (int32_t sy = 0; sy < kSignatureHeight; ++sy) {
    // Each cell covers the thumb's samples whose position falls in it; a
    // thumb smaller than the grid repeats its samples.
    const int32_t y0 = sy * thumb.height / kSignatureHeight;
    // At least one row per cell, so n is never zero: with a thumb 4 rows high, cells 0 and 1 both
    // read row 0.
    const int32_t y1 = std::max(y0 + 1, (sy + 1) * thumb.height / kSignatureHeight);
    for (int32_t sx = 0; sx < kSignatureWidth; ++sx) {
      const int32_t x0 = sx * thumb.width / kSignatureWidth;
      const int32_t x1 = std::max(x0 + 1, (sx + 1) * thumb.width / kSignatureWidth);
      uint32_t sum = 0;
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) sum += thumb.samples[static_cast<size_t>(y) * thumb.width + x];
      const uint32_t n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
      s[static_cast<size_t>(sy) * kSignatureWidth + sx] = static_cast<uint8_t>((sum + n / 2) / n);
    }
  }
  return s;
}

double SignatureDifference(const FrameSignature& a, const FrameSignature& b) {
  uint32_t sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += static_cast<uint32_t>(std::abs(a[i] - b[i]));
  return static_cast<double>(sum) / static_cast<double>(a.size());
}

int32_t LumaSpread(const uint8_t* luma, int32_t width, int32_t height) {
  uint32_t histogram[256] = {};
  const uint32_t count = static_cast<uint32_t>(width) * static_cast<uint32_t>(std::max(0, height));
  for (uint32_t i = 0; i < count; ++i) ++histogram[luma[i]];
  if (count == 0) return 0;
  // Below 50 samples the cut is 0, so only unused levels are skipped and the result is plain
  // maximum minus minimum.
  const uint32_t cut = count / 50;  // 2 %
  int32_t low = 0, high = 255;
  // With 1000 samples the cut is 20: 15 samples at level 0 are passed over, but 10 more at level
  // 16 would make 25, so low stops at 16.
  for (uint32_t seen = 0; low < 255 && seen + histogram[low] <= cut; ++low) seen += histogram[low];
  for (uint32_t seen = 0; high > 0 && seen + histogram[high] <= cut; --high) seen += histogram[high];
  return std::max(0, high - low);
}

double LaplacianVariance(const uint8_t* luma, int32_t width, int32_t height) {
  if (width < 3 || height < 3) return 0.0;
  int64_t sum = 0;
  uint64_t squares = 0;
  uint64_t n = 0;
  // Starts at row 1 and stops before the last row, since each sample needs a neighbour above and
  // below.
  for (int32_t y = 1; y + 1 < height; y += 2) {
    const uint8_t* up = luma + static_cast<size_t>(y - 1) * width;
    const uint8_t* row = up + width;
    const uint8_t* down = row + width;
    for (int32_t x = 1; x + 1 < width; ++x) {
      const int32_t l = up[x] + down[x] + row[x - 1] + row[x + 1] - 4 * row[x];
      sum += l;
      squares += static_cast<uint64_t>(int64_t{l} * l);
    }
    n += static_cast<uint64_t>(width - 2);
  }
  if (n == 0) return 0.0;
  const double mean = static_cast<double>(sum) / static_cast<double>(n);
  // Mean of the squares less the square of the mean: responses 4 and -4 give 32 / 2 - 0 = 16,
  // while equal responses everywhere give 0.
  return static_cast<double>(squares) / static_cast<double>(n) - mean * mean;
}
