// Resampling of 24-bit images: ResizeToFill (bicubic, proportions kept, the
// overflow cropped) for the picture tools, and the span tables and
// contribution lists of CDibImage::Resize, the program's own resampler.
#pragma once

#include <cstdint>
#include <vector>

#include "image/DibImage.h"

// Scales the source so that it covers width x height with its proportions
// kept, then keeps the centred width x height window. The destination is
// replaced; it stays empty when the source is empty or not 24-bit, or when
// the intermediate image can't be made.
void ResizeToFill(const CDibImage& source, CDibImage& destination, int32_t width, int32_t height);

// The intermediate size of ResizeToFill: the whole source is scaled onto it
// before the crop. N(x) rounds halves up.
void FillSize(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height,
              int32_t* scaledWidth, int32_t* scaledHeight);

// Bicubic (Catmull-Rom) resampling of a whole 24-bit pixel block onto another.
bool ResampleCubic(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride,
                   uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstStride);

// Resampling of one 8-bit plane onto another size, fast enough for each
// frame a preview shows: a picture's Y, Cb or Cr samples before they are
// converted to colour. Reducing by two or more in a direction first
// averages whole blocks of that many samples (so fine detail does not
// alias), then bilinear interpolation with pixel centres aligned reaches
// the exact size; enlarging is bilinear alone.
bool ResamplePlane(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStride, uint8_t* dst,
                   int32_t dstWidth, int32_t dstHeight, int32_t dstStride);

// One entry of a span table: weights in units of 1/4096. w1 is -1 for the
// last entry of a cell, 0 for an entry inside a cell, and > 0 for an entry
// that straddles into the next cell with weight w1 there. `advance` is set
// on every entry that ends a cell (also when a straddle weight truncates to
// 0), and the walks move to the next cell by it.
struct SpanEntry {
  int32_t w0 = 0;
  int32_t w1 = 0;
  bool advance = false;
};

// n entries against a size a. Shrink mode: n source cells onto a output cells
// (n >= a). Enlarge mode: n output cells over a source cells (n >= a).
std::vector<SpanEntry> MakeSpanTable(int32_t n, int32_t a, bool shrink);

// For each output position the first and last contributing source position
// and one weight per contributor.
struct Contribution {
  int32_t first = 0;
  int32_t last = -1;
  std::vector<double> weights;
};
std::vector<Contribution> MakeContributions(int32_t newSize, int32_t oldSize);
