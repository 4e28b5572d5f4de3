// What the shot detection and the still choice measure on a frame's luma:
// the picture at 1/8 scale (the mean of each 8x8 block, which is the DC
// coefficient of an intra block's transform over 8, ISO/IEC 13818-2 clause
// 7.4.1), the spread of its samples (black and blank frames have none), and
// its sharpness (the variance of the Laplacian).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A small luma picture, one sample per 8x8 block of the frame (a partial
// block at the right or bottom edge takes the mean of its own samples).
struct LumaThumb {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> samples;  // width * height, rows top first

  bool Empty() const { return samples.empty(); }
};

// The 1/8-scale picture of a luma plane (rows packed, width samples each).
void MakeLumaThumb(const uint8_t* luma, int32_t width, int32_t height, LumaThumb* thumb);

// The mean absolute difference of two thumbs in luma levels; 255 when their
// sizes differ (a new picture size is a change of shot).
double ThumbDifference(const LumaThumb& a, const LumaThumb& b);

// The thumb reduced to a fixed grid of kSignatureWidth x kSignatureHeight
// means, small enough to keep for every frame of a long film, for telling
// whether two stills look alike.
constexpr int32_t kSignatureWidth = 8;
constexpr int32_t kSignatureHeight = 6;
using FrameSignature = std::array<uint8_t, kSignatureWidth * kSignatureHeight>;
FrameSignature SignatureOf(const LumaThumb& thumb);
// Mean absolute difference of two signatures in luma levels.
double SignatureDifference(const FrameSignature& a, const FrameSignature& b);

// The luma spread: the distance between the 2nd and the 98th percentile of
// the samples, so that a few specks of noise on black do not count. Taken
// on a LumaThumb, it tells a black or blank frame (one flat colour, or
// snow) from a picture.
int32_t LumaSpread(const uint8_t* luma, int32_t width, int32_t height);

// The variance of the 4-neighbour Laplacian over the inner samples (every
// other row): high for a sharp picture, low for a blurred one.
double LaplacianVariance(const uint8_t* luma, int32_t width, int32_t height);
