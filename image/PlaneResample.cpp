// The preview's resampler of single 8-bit planes (Resample.h): a block
// average by a whole factor, then bilinear interpolation. It runs for each
// frame a window shows, so it stays in integers and reads each source
// sample once; a general filter (stb_image_resize's triangle, in floating
// point) took some 5.5 ms for a 1920 x 1080 plane, more than the whole
// conversion it was to save.
#include "image/Resample.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// The whole factor a size is first reduced by: 1 unless the target is at
// most half of it.
int32_t BlockFactor(int32_t from, int32_t to) { return from >= 2 * to ? from / to : 1; }

// Averages blocks of kx x ky samples (those at the right and bottom edges
// may be smaller) of src into dst of ceil(w / kx) x ceil(h / ky).
void AverageBlocks(const uint8_t* src, int32_t w, int32_t h, int32_t stride, int32_t kx, int32_t ky,
                   uint8_t* dst, int32_t dw, int32_t dh) {
  std::vector<uint32_t> sums(static_cast<size_t>(w));
  for (int32_t by = 0; by < dh; ++by) {
    const int32_t y0 = by * ky;
    const int32_t rows = std::min(ky, h - y0);
    std::fill(sums.begin(), sums.end(), 0u);
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t* row = src + static_cast<ptrdiff_t>(y0 + r) * stride;
      for (int32_t x = 0; x < w; ++x) sums[static_cast<size_t>(x)] += row[x];
    }
    uint8_t* out = dst + static_cast<ptrdiff_t>(by) * dw;
    for (int32_t bx = 0; bx < dw; ++bx) {
      const int32_t x0 = bx * kx;
      const int32_t cols = std::min(kx, w - x0);
      uint32_t sum = 0;
      for (int32_t c = 0; c < cols; ++c) sum += sums[static_cast<size_t>(x0 + c)];
      const uint32_t n = static_cast<uint32_t>(cols * rows);
      out[bx] = static_cast<uint8_t>((sum + n / 2) / n);
    }
  }
}

// Where output sample i of `to` samples falls on `from` samples, centres
// aligned: the sample before it and the weight (of 256) of the one after.
struct Tap {
  int32_t index;
  int32_t weight;
};
std::vector<Tap> Taps(int32_t from, int32_t to) {
  std::vector<Tap> taps(static_cast<size_t>(to));
  for (int32_t i = 0; i < to; ++i) {
    // (i + 1/2) * from / to - 1/2, in units of 1/256.
    const int64_t pos = ((2 * static_cast<int64_t>(i) + 1) * from * 256) / (2 * static_cast<int64_t>(to)) - 128;
    int32_t index = static_cast<int32_t>(pos >> 8);
    int32_t weight = static_cast<int32_t>(pos & 255);
    if (pos < 0) {
      index = 0;
      weight = 0;
    } else if (index >= from - 1) {
      index = from - 1;
      weight = 0;
    }
    taps[static_cast<size_t>(i)] = {index, weight};
  }
  return taps;
}

}  // namespace

bool ResamplePlane(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, uint8_t* dst,
                   int32_t dstWidth, int32_t dstHeight, int32_t dstStride) {
  if (src == nullptr || dst == nullptr || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0 ||
      srcStride < srcWidth || dstStride < dstWidth) {
    return false;
  }
  const int32_t kx = BlockFactor(srcWidth, dstWidth);
  const int32_t ky = BlockFactor(srcHeight, dstHeight);
  std::vector<uint8_t> reduced;
  const uint8_t* from = src;
  int32_t w = srcWidth, h = srcHeight, stride = srcStride;
  if (kx > 1 || ky > 1) {
    w = (srcWidth + kx - 1) / kx;
    h = (srcHeight + ky - 1) / ky;
    reduced.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    AverageBlocks(src, srcWidth, srcHeight, srcStride, kx, ky, reduced.data(), w, h);
    from = reduced.data();
    stride = w;
  }
  const std::vector<Tap> xs = Taps(w, dstWidth);
  const std::vector<Tap> ys = Taps(h, dstHeight);
  // Each output row from the two source rows around it, first across.
  std::vector<uint16_t> upper(static_cast<size_t>(dstWidth)), lower(static_cast<size_t>(dstWidth));
  const auto across = [&](int32_t y, std::vector<uint16_t>& out) {
    const uint8_t* row = from + static_cast<ptrdiff_t>(y) * stride;
    for (int32_t x = 0; x < dstWidth; ++x) {
      const Tap t = xs[static_cast<size_t>(x)];
      const int32_t a = row[t.index];
      const int32_t b = t.weight != 0 ? row[t.index + 1] : a;
      out[static_cast<size_t>(x)] = static_cast<uint16_t>(a * 256 + (b - a) * t.weight);
    }
  };
  int32_t upperRow = -1, lowerRow = -1;
  for (int32_t y = 0; y < dstHeight; ++y) {
    const Tap t = ys[static_cast<size_t>(y)];
    const int32_t next = t.weight != 0 ? t.index + 1 : t.index;
    if (upperRow != t.index) {
      if (lowerRow == t.index) {
        std::swap(upper, lower);
        std::swap(upperRow, lowerRow);
      } else {
        across(t.index, upper);
        upperRow = t.index;
      }
    }
    if (t.weight != 0 && lowerRow != next) {
      across(next, lower);
      lowerRow = next;
    }
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstStride;
    for (int32_t x = 0; x < dstWidth; ++x) {
      const int32_t a = upper[static_cast<size_t>(x)];
      const int32_t b = t.weight != 0 ? lower[static_cast<size_t>(x)] : a;
      // a and b carry 8 fraction bits; the sum 16, rounded.
      out[x] = static_cast<uint8_t>((a * 256 + (b - a) * t.weight + 32768) >> 16);
    }
  }
  return true;
}
