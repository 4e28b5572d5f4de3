// ResizeToFill and CDibImage::Resize.
//
// Resize has three regimes. The two area regimes use 12-bit fixed-point cell
// weights (span tables): a product of two weights is at most 2^24, so a byte
// times both fits 32 bits and the output byte is the sum's top byte. Large
// enlargements (to twice the size or more) use a separable filter with
// double-precision contribution lists. The regime is chosen per axis: the
// area regimes assume both axes move the same way, so a change that shrinks
// one axis and enlarges the other is done as a width pass and a height pass.
#include "image/Resample.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

enum class Regime { kShrink, kAreaEnlarge, kFiltered };

Regime RegimeOf(int32_t newSize, int32_t oldSize) {
  if (newSize / 2 < oldSize) return newSize < oldSize ? Regime::kShrink : Regime::kAreaEnlarge;
  return Regime::kFiltered;
}

// Area shrink: every source pixel adds its byte times its row and column
// weights to the one or two output columns and rows it overlaps. Walks the
// rows in memory order (bottom row first) of both images.
void AreaShrink(const CDibImage& src, CDibImage& dst) {
  const int32_t w = src.Width(), h = src.Height();
  const int32_t W = dst.Width(), H = dst.Height();
  const std::vector<SpanEntry> cols = MakeSpanTable(w, W, true);
  const std::vector<SpanEntry> rows = MakeSpanTable(h, H, true);
  // One spare column so that a straddle at the last column stays inside.
  std::vector<uint32_t> acc[2] = {std::vector<uint32_t>(3 * (W + 1)), std::vector<uint32_t>(3 * (W + 1))};
  int32_t cur = 0;
  int32_t outRow = 0;
  const uint8_t* srcRow = src.PixelData();
  for (int32_t sy = 0; sy < h && outRow < H; ++sy, srcRow += src.Stride()) {
    const uint32_t r0 = static_cast<uint32_t>(rows[sy].w0);
    const int32_t r1 = rows[sy].w1;
    uint32_t* a = acc[cur].data();
    uint32_t* next = acc[cur ^ 1].data();
    int32_t ox = 0;
    for (int32_t sx = 0; sx < w && ox < W; ++sx) {
      const uint32_t c0 = static_cast<uint32_t>(cols[sx].w0);
      const int32_t c1 = cols[sx].w1;
      for (int32_t ch = 0; ch < 3; ++ch) {
        const uint32_t byte = srcRow[sx * 3 + ch];
        a[ox * 3 + ch] += r0 * c0 * byte;
        if (c1 > 0) a[(ox + 1) * 3 + ch] += r0 * static_cast<uint32_t>(c1) * byte;
        if (r1 > 0) {
          next[ox * 3 + ch] += static_cast<uint32_t>(r1) * c0 * byte;
          if (c1 > 0) next[(ox + 1) * 3 + ch] += static_cast<uint32_t>(r1) * static_cast<uint32_t>(c1) * byte;
        }
      }
      if (cols[sx].advance) ++ox;
    }
    if (rows[sy].advance) {
      uint8_t* out = dst.PixelData() + static_cast<ptrdiff_t>(outRow) * dst.Stride();
      for (int32_t i = 0; i < 3 * W; ++i) out[i] = static_cast<uint8_t>(a[i] >> 24);
      std::fill(acc[cur].begin(), acc[cur].end(), 0u);
      cur ^= 1;
      ++outRow;
    }
  }
}

// Area enlarge: every output pixel is its cell's share of the one to four
// source pixels it overlaps. Walks the rows in memory order of both images.
void AreaEnlarge(const CDibImage& src, CDibImage& dst) {
  const int32_t w = src.Width(), h = src.Height();
  const int32_t W = dst.Width(), H = dst.Height();
  const std::vector<SpanEntry> cols = MakeSpanTable(W, w, false);
  const std::vector<SpanEntry> rows = MakeSpanTable(H, h, false);
  const int32_t srcStride = src.Stride();
  int32_t sy = 0;
  for (int32_t oy = 0; oy < H; ++oy) {
    const uint32_t r0 = static_cast<uint32_t>(rows[oy].w0);
    const uint32_t r1 = rows[oy].w1 > 0 && sy + 1 < h ? static_cast<uint32_t>(rows[oy].w1) : 0;
    const uint8_t* p = src.PixelData() + static_cast<ptrdiff_t>(sy) * srcStride;
    const uint8_t* q = p + srcStride;  // the next source row, read only when r1 > 0
    uint8_t* out = dst.PixelData() + static_cast<ptrdiff_t>(oy) * dst.Stride();
    int32_t sx = 0;
    for (int32_t ox = 0; ox < W; ++ox) {
      const uint32_t c0 = static_cast<uint32_t>(cols[ox].w0);
      const uint32_t c1 = cols[ox].w1 > 0 && sx + 1 < w ? static_cast<uint32_t>(cols[ox].w1) : 0;
      for (int32_t ch = 0; ch < 3; ++ch) {
        const int32_t i = sx * 3 + ch;
        uint32_t sum = r0 * c0 * p[i];
        if (c1) sum += r0 * c1 * p[i + 3];
        if (r1) {
          sum += r1 * c0 * q[i];
          if (c1) sum += r1 * c1 * q[i + 3];
        }
        out[ox * 3 + ch] = static_cast<uint8_t>(sum >> 24);
      }
      if (cols[ox].advance && sx + 1 < w) ++sx;
    }
    if (rows[oy].advance && sy + 1 < h) ++sy;
  }
}

uint8_t RoundToByte(double v) {
  const double r = std::floor(v + 0.5);
  return static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
}

// Separable filtered resampling: a horizontal pass into a W x h buffer, then
// a vertical pass in which positions are counted from the top row.
bool FilteredResize(const CDibImage& src, CDibImage& dst) {
  const int32_t w = src.Width(), h = src.Height();
  const int32_t W = dst.Width(), H = dst.Height();
  const std::vector<Contribution> cols = MakeContributions(W, w);
  const std::vector<Contribution> rows = MakeContributions(H, h);
  const size_t tmpStride = static_cast<size_t>(StrideOf(W, 24));
  std::vector<uint8_t> tmp;
  try {
    tmp.assign(tmpStride * static_cast<size_t>(h), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = src.PixelData() + static_cast<ptrdiff_t>(y) * src.Stride();
    uint8_t* out = tmp.data() + tmpStride * static_cast<size_t>(y);
    for (int32_t x = 0; x < W; ++x) {
      const Contribution& c = cols[x];
      for (int32_t ch = 0; ch < 3; ++ch) {
        double sum = 0;
        for (int32_t k = c.first; k <= c.last; ++k) sum += c.weights[k - c.first] * in[k * 3 + ch];
        out[x * 3 + ch] = RoundToByte(sum);
      }
    }
  }
  for (int32_t y = 0; y < H; ++y) {
    const Contribution& c = rows[y];
    uint8_t* out = dst.RowFromTop(y);
    for (int32_t i = 0; i < 3 * W; ++i) {
      double sum = 0;
      for (int32_t k = c.first; k <= c.last; ++k) {
        sum += c.weights[k - c.first] * tmp[tmpStride * static_cast<size_t>(h - 1 - k) + i];
      }
      out[i] = RoundToByte(sum);
    }
  }
  return true;
}

bool ResizeBy(Regime regime, const CDibImage& src, CDibImage& dst) {
  switch (regime) {
    case Regime::kShrink: AreaShrink(src, dst); return true;
    case Regime::kAreaEnlarge: AreaEnlarge(src, dst); return true;
    case Regime::kFiltered: return FilteredResize(src, dst);
  }
  return false;
}

}  // namespace

std::vector<SpanEntry> MakeSpanTable(int32_t n, int32_t a, bool shrink) {
  std::vector<SpanEntry> table(static_cast<size_t>(std::max(n, 0)));
  if (n <= 0 || a <= 0) return table;
  const int64_t unit = shrink ? n : a;
  const int32_t full = shrink ? static_cast<int32_t>(int64_t{a} * 4096 / n) : 4096;
  int64_t d = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int64_t e = a + d;
    SpanEntry& s = table[i];
    if (e > n) {
      s.w0 = static_cast<int32_t>((n - d) * 4096 / unit);
      s.w1 = static_cast<int32_t>((e - n) * 4096 / unit);
      s.advance = true;
      d = e - n;
    } else {
      s.w0 = full;
      if (e == n) {
        s.w1 = -1;
        s.advance = true;
        d = 0;
      } else {
        s.w1 = 0;
        d = e;
      }
    }
  }
  return table;
}

std::vector<Contribution> MakeContributions(int32_t newSize, int32_t oldSize) {
  std::vector<Contribution> list(static_cast<size_t>(std::max(newSize, 0)));
  if (newSize <= 0 || oldSize <= 0) return list;
  const double s = static_cast<double>(newSize) / oldSize;
  const double f = s >= 1 ? 0.5 : 0.5 / s;
  const double g = s >= 1 ? 1.0 : s;
  const int32_t most = 2 * static_cast<int32_t>(std::ceil(f)) + 1;
  const int32_t m = oldSize;
  for (int32_t i = 0; i < newSize; ++i) {
    Contribution& c = list[i];
    const double centre = i / s;
    c.first = std::max(static_cast<int32_t>(std::floor(centre - f)), 0);
    c.last = std::min(static_cast<int32_t>(std::ceil(centre + f)), m - 1);
    if (c.last - c.first + 1 > most) {
      if (c.first < m) {
        ++c.first;
      } else {
        --c.last;
      }
    }
    c.weights.assign(static_cast<size_t>(c.last - c.first + 1), 0.0);
    double sum = 0;
    for (int32_t k = c.first; k <= c.last; ++k) {
      const double wk = std::fabs((centre - k) * g) <= 0.5 ? g : 0.0;
      c.weights[k - c.first] = wk;
      sum += wk;
    }
    if (sum > 0) {
      for (double& wk : c.weights) wk /= sum;
    } else {
      // Near the far edge of a non-integer enlargement the centre can fall
      // more than half a cell beyond the last source position; that
      // position is then the nearest one (it would otherwise come out black).
      const int32_t k = std::clamp(static_cast<int32_t>(std::lround(centre)), c.first, c.last);
      c.weights[k - c.first] = 1.0;
    }
  }
  return list;
}

bool CDibImage::Resize(int32_t width, int32_t height) {
  if (width == width_ && height == height_) return true;
  if (IsEmpty() || bitsPerPixel_ != 24) return false;
  CDibImage out;
  if (!out.Create(width, height, 24)) return false;
  if (width_ == 0 || height_ == 0 || width == 0 || height == 0) {
    *this = std::move(out);
    return true;
  }
  // An axis that keeps its size goes along with either direction.
  const bool grows = width > width_ || height > height_;
  const bool shrinks = width < width_ || height < height_;
  const Regime across = RegimeOf(width, width_);
  if (across == Regime::kFiltered) {
    if (!FilteredResize(*this, out)) return false;
  } else if (!grows) {
    AreaShrink(*this, out);
  } else if (!shrinks) {
    AreaEnlarge(*this, out);
  } else {
    // One axis shrinks, the other grows: width first, then height, each in
    // its own regime (the other axis of each pass keeps its size).
    CDibImage mid;
    if (!mid.Create(width, height_, 24)) return false;
    if (!ResizeBy(across, *this, mid) || !ResizeBy(RegimeOf(height, height_), mid, out)) return false;
  }
  // Enlargements are smoothed to soften their cell edges.
  if (grows) out.SmoothNormal();
  *this = std::move(out);
  return true;
}

void FillSize(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height,
              int32_t* scaledWidth, int32_t* scaledHeight) {
  const double sx = static_cast<double>(width) / sourceWidth;
  const double sy = static_cast<double>(height) / sourceHeight;
  // N(x): x + 0.5 truncated, so halves go up. Sizes beyond the image limits
  // are held at a value Create refuses.
  auto n = [](double x) {
    const double r = x + 0.5;
    return r >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(r);
  };
  if (sx > sy) {
    *scaledWidth = width;
    *scaledHeight = n(sx * sourceHeight);
  } else {
    *scaledWidth = n(sourceWidth * sy);
    *scaledHeight = height;
  }
}

void ResizeToFill(const CDibImage& source, CDibImage& destination, int32_t width, int32_t height) {
  destination.Clear();
  if (source.IsEmpty() || source.GetBitsPerPixel() != 24 || source.Width() <= 0 || source.Height() <= 0) {
    return;
  }
  int32_t scaledWidth = 0, scaledHeight = 0;
  FillSize(source.Width(), source.Height(), width, height, &scaledWidth, &scaledHeight);
  if (!destination.Create(scaledWidth, scaledHeight, 24)) return;
  if (scaledWidth > 0 && scaledHeight > 0) {
    // Both blocks are bottom-up and the whole source maps onto the whole
    // destination, so the rows can be resampled in memory order.
    ResampleCubic(source.PixelData(), source.Width(), source.Height(), source.Stride(),
                  destination.PixelData(), scaledWidth, scaledHeight, destination.Stride());
  }
  destination.CropCentre(width, height);
}
