// The three deinterlacers, each on one plane:
// - blend: the vertical [1 2 1] / 4 filter, which mixes each line with the
//   two lines of the other field around it (no combing, half the vertical
//   detail of moving and still parts alike);
// - field: the lines of the first field kept, the other field's lines
//   interpolated from the first field's lines above and below with the
//   four-tap cubic (-1 9 9 -1) / 16 (no combing, half the vertical detail);
// - adaptive: a line of the second field is kept where it agrees with the
//   first field's lines around it (a still picture weaves into its full
//   detail); where it lies outside them by more than a noise margin, the
//   fields differ because something moved, and the sample is interpolated
//   from the first field along the edge direction with the least difference
//   (edge-based line averaging over five directions), so that slanted edges
//   stay sharp. The motion mask is widened by one sample on each side, since
//   a moving edge combs also where one field happens to match. A second-field
//   row at the top or bottom edge, with a first-field row on one side only,
//   is kept.
#include "extract/Deinterlace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Rows of the first field (parity first) nearest to row y, clamped to the
// plane: the one above is y - 1 (or the first field's top row), the one below
// y + 1 (or its bottom row).
struct FieldRows {
  int32_t height, parity;
  int32_t Clamp(int32_t r) const {
    // The first and the last row of the plane that belong to the first field.
    const int32_t top = parity;
    const int32_t bottom = ((height - 1 - parity) & ~1) + parity;
    return std::clamp(r, top, bottom);
  }
};

void Blend(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* up = src + static_cast<size_t>(std::max(y - 1, 0)) * w;
    const uint8_t* mid = src + static_cast<size_t>(y) * w;
    const uint8_t* down = src + static_cast<size_t>(std::min(y + 1, h - 1)) * w;
    uint8_t* out = dst + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) out[x] = static_cast<uint8_t>((up[x] + 2 * mid[x] + down[x] + 2) >> 2);
  }
}

void Field(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h, int32_t parity) {
  const FieldRows rows{h, parity};
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = dst + static_cast<size_t>(y) * w;
    if ((y & 1) == parity) {
      std::memcpy(out, src + static_cast<size_t>(y) * w, static_cast<size_t>(w));
      continue;
    }
    const uint8_t* a = src + static_cast<size_t>(rows.Clamp(y - 3)) * w;
    const uint8_t* b = src + static_cast<size_t>(rows.Clamp(y - 1)) * w;
    const uint8_t* c = src + static_cast<size_t>(rows.Clamp(y + 1)) * w;
    const uint8_t* d = src + static_cast<size_t>(rows.Clamp(y + 3)) * w;
    for (int32_t x = 0; x < w; ++x) out[x] = Clamp255((9 * (b[x] + c[x]) - a[x] - d[x] + 8) >> 4);
  }
}

// A second-field sample this far outside the first field's samples above and
// below counts as moved: beyond the quantisation noise of a still picture.
constexpr int32_t kMotionMargin = 12;
// Edge directions of the line averaging: offsets -2..2 samples.
constexpr int32_t kEdgeReach = 2;

void Adaptive(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h, int32_t parity) {
  const FieldRows rows{h, parity};
  std::vector<uint8_t> moved(static_cast<size_t>(w) + 2);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = dst + static_cast<size_t>(y) * w;
    const uint8_t* mid = src + static_cast<size_t>(y) * w;
    std::memcpy(out, mid, static_cast<size_t>(w));
    if ((y & 1) == parity) continue;
    // A second-field row at the picture's top or bottom edge has a first-field
    // row on one side only, too little to tell motion from detail: kept.
    if (rows.Clamp(y - 1) != y - 1 || rows.Clamp(y + 1) != y + 1) continue;
    const uint8_t* up = src + static_cast<size_t>(rows.Clamp(y - 1)) * w;
    const uint8_t* down = src + static_cast<size_t>(rows.Clamp(y + 1)) * w;
    // moved[x + 1] for sample x; the two ends stay clear.
    std::fill(moved.begin(), moved.end(), 0);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t lo = std::min(up[x], down[x]) - kMotionMargin;
      const int32_t hi = std::max(up[x], down[x]) + kMotionMargin;
      moved[static_cast<size_t>(x) + 1] = (mid[x] < lo || mid[x] > hi) ? 1 : 0;
    }
    for (int32_t x = 0; x < w; ++x) {
      const size_t m = static_cast<size_t>(x) + 1;
      if (!(moved[m - 1] | moved[m] | moved[m + 1])) continue;
      int32_t best = std::abs(up[x] - down[x]);
      int32_t value = (up[x] + down[x] + 1) >> 1;
      for (int32_t d = 1; d <= kEdgeReach; ++d) {
        for (const int32_t s : {d, -d}) {
          const int32_t xa = x + s, xb = x - s;
          if (xa < 0 || xa >= w || xb < 0 || xb >= w) continue;
          const int32_t diff = std::abs(up[xa] - down[xb]);
          if (diff < best) {
            best = diff;
            value = (up[xa] + down[xb] + 1) >> 1;
          }
        }
      }
      out[x] = static_cast<uint8_t>(value);
    }
  }
}

}  // namespace

void DeinterlacePlane(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, DeinterlaceMode mode,
                      bool firstIsTop) {
  if (width <= 0 || height <= 0) return;
  const int32_t parity = firstIsTop ? 0 : 1;
  // A plane of one row has no second field to work from.
  if (mode == DeinterlaceMode::Off || height < 2) {
    std::memcpy(dst, src, static_cast<size_t>(width) * static_cast<size_t>(height));
    return;
  }
  switch (mode) {
    case DeinterlaceMode::Blend: Blend(src, dst, width, height); break;
    case DeinterlaceMode::Field: Field(src, dst, width, height, parity); break;
    case DeinterlaceMode::Adaptive: Adaptive(src, dst, width, height, parity); break;
    case DeinterlaceMode::Off: break;
  }
}
