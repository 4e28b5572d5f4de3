// The three 3 x 3 smoothing filters for blocky video and the centred crop, on
// 24-bit images. A filter reads a full copy of the rows, so that it never sees
// an already smoothed neighbour; each output byte is the kernel's weighted sum
// divided by the kernel's total weight in integer arithmetic (truncated), so
// a flat area keeps its value. The outermost rows and columns keep theirs.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "image/DibImage.h"

namespace {

// One preset: centre weight, weight of the four side neighbours, weight of the
// four corner neighbours, divisor. A zero corner weight compiles to the
// cross-shaped kernel.
template <uint32_t Centre, uint32_t Side, uint32_t Corner, uint32_t Divisor>
bool Smooth3x3(CDibImage& image) {
  static_assert(Centre + 4 * Side + 4 * Corner == Divisor);
  if (image.IsEmpty() || image.GetBitsPerPixel() != 24) return false;
  const int32_t width = image.Width();
  const int32_t height = image.Height();
  const size_t stride = static_cast<size_t>(image.Stride());
  uint8_t* pixels = image.PixelData();
  std::vector<uint8_t> copy;
  try {
    copy.assign(pixels, pixels + stride * static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (width < 3 || height < 3) return true;

  const int32_t bytes = (width - 1) * 3;
  for (int32_t y = 1; y < height - 1; ++y) {
    const uint8_t* mid = copy.data() + stride * static_cast<size_t>(y);
    const uint8_t* below = mid - stride;
    const uint8_t* above = mid + stride;
    uint8_t* out = pixels + stride * static_cast<size_t>(y);
    for (int32_t i = 3; i < bytes; ++i) {
      uint32_t sum = Centre * mid[i] + Side * (mid[i - 3] + mid[i + 3] + above[i] + below[i]);
      if constexpr (Corner != 0) {
        sum += Corner * (above[i - 3] + above[i + 3] + below[i - 3] + below[i + 3]);
      }
      out[i] = static_cast<uint8_t>(std::min<uint32_t>(sum / Divisor, 255));
    }
  }
  return true;
}

}  // namespace

bool CDibImage::SmoothWeak() { return Smooth3x3<2, 1, 0, 6>(*this); }
bool CDibImage::SmoothNormal() { return Smooth3x3<15, 10, 0, 55>(*this); }
bool CDibImage::SmoothStrong() { return Smooth3x3<4, 2, 1, 16>(*this); }

bool CDibImage::Smooth(Smoothing filter) {
  switch (filter) {
    case Smoothing::Weak: return SmoothWeak();
    case Smoothing::Normal: return SmoothNormal();
    case Smoothing::Strong: return SmoothStrong();
    case Smoothing::None: break;
  }
  return true;
}

bool CDibImage::CropCentre(int32_t width, int32_t height) {
  if (IsEmpty() || bitsPerPixel_ != 24) return false;
  if (width > width_ || height > height_) return true;
  if (width < 0 || height < 0) return false;
  if (width == width_ && height == height_) return true;
  CDibImage out;
  if (!out.Create(width, height, 24)) return false;
  // Integer halves: an odd surplus leaves the extra row at the bottom and the
  // extra column at the right.
  const int32_t top = (height_ - height) / 2;
  const int32_t left = (width_ - width) / 2;
  for (int32_t r = 0; r < height; ++r) {
    std::memcpy(out.RowFromTop(r), RowFromTop(top + r) + left * 3, static_cast<size_t>(width) * 3);
  }
  *this = std::move(out);
  return true;
}
