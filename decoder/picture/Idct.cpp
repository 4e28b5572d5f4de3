// SNR addition, saturation and mismatch control, the integer inverse DCT and
// its clip tables.
//
// The transform is the Chen-Wang factorisation of the 8-point IDCT in fixed
// point: a row pass with 11 fractional bits (plus 8 bits of rounding margin)
// stored back as 16-bit values, then a column pass with 8 fractional bits that
// ends in a shift by 14 and a clip to [-256, 255]. Every right shift is
// arithmetic (rounding towards minus infinity), as in the fixed-point design.
#include "decoder/picture/Idct.h"
#include "decoder/picture/IdctFormulas.h"

#include <algorithm>
#include <array>

namespace {

using namespace idct;

constexpr std::array<uint8_t, 1024> MakeSampleClip() {
  std::array<uint8_t, 1024> t{};
  for (int32_t i = kSampleClipLow; i <= kSampleClipHigh; ++i) {
    t[static_cast<size_t>(i - kSampleClipLow)] = static_cast<uint8_t>(std::clamp(i, 0, 255));
  }
  return t;
}

constexpr std::array<int16_t, 1024> MakeTransformClip() {
  std::array<int16_t, 1024> t{};
  for (int32_t i = kTransformClipLow; i <= kTransformClipHigh; ++i) {
    t[static_cast<size_t>(i - kTransformClipLow)] = static_cast<int16_t>(std::clamp(i, -256, 255));
  }
  return t;
}

constexpr std::array<uint8_t, 1024> kSampleClip = MakeSampleClip();
constexpr std::array<int16_t, 1024> kTransformClip = MakeTransformClip();

// Column pass on y[0], y[8], ..., y[56] in place.
inline void IdctColumn(int16_t* y) {
  if ((y[8] | y[16] | y[24] | y[32] | y[40] | y[48] | y[56]) == 0) {
    const int16_t v = static_cast<int16_t>(TransformClip((y[0] + kColumnDcRounding) >> kColumnDcShift));
    for (int32_t k = 0; k < 8; ++k) y[8 * k] = v;
    return;
  }
  int32_t a0 = y[0] * (1 << kColumnEvenScaleBits) + kColumnRounding;
  int32_t a1 = y[32] * (1 << kColumnEvenScaleBits);
  int32_t a2 = y[48];
  int32_t a3 = y[16];
  int32_t a4 = y[8];
  int32_t a5 = y[56];
  int32_t a6 = y[40];
  int32_t a7 = y[24];
  // Stage 1, keeping 3 fewer fractional bits than the row pass.
  int32_t t = W7 * (a4 + a5) + kColumnOddRounding;
  a4 = (t + (W1 - W7) * a4) >> kColumnOddShift;
  a5 = (t - (W1 + W7) * a5) >> kColumnOddShift;
  t = W3 * (a6 + a7) + kColumnOddRounding;
  a6 = (t - (W3 - W5) * a6) >> kColumnOddShift;
  a7 = (t - (W3 + W5) * a7) >> kColumnOddShift;
  // Stage 2.
  t = a0 + a1;
  a0 -= a1;
  a1 = W6 * (a3 + a2) + kColumnOddRounding;
  a2 = (a1 - (W2 + W6) * a2) >> kColumnOddShift;
  a3 = (a1 + (W2 - W6) * a3) >> kColumnOddShift;
  a1 = a4 + a6;
  a4 -= a6;
  a6 = a5 + a7;
  a5 -= a7;
  // Stage 3.
  a7 = t + a3;
  t -= a3;
  a3 = a0 + a2;
  a0 -= a2;
  a2 = MulInvSqrt2(a4 + a5);
  a4 = MulInvSqrt2(a4 - a5);
  // Stage 4: 8 + 6 fractional bits off, clipped.
  y[0] = static_cast<int16_t>(TransformClip((a7 + a1) >> kColumnShift));
  y[8] = static_cast<int16_t>(TransformClip((a3 + a2) >> kColumnShift));
  y[16] = static_cast<int16_t>(TransformClip((a0 + a4) >> kColumnShift));
  y[24] = static_cast<int16_t>(TransformClip((t + a6) >> kColumnShift));
  y[32] = static_cast<int16_t>(TransformClip((t - a6) >> kColumnShift));
  y[40] = static_cast<int16_t>(TransformClip((a0 - a4) >> kColumnShift));
  y[48] = static_cast<int16_t>(TransformClip((a3 - a2) >> kColumnShift));
  y[56] = static_cast<int16_t>(TransformClip((a7 - a1) >> kColumnShift));
}

}  // namespace

const uint8_t* SampleClipTable() { return kSampleClip.data() - kSampleClipLow; }

const int16_t* TransformClipTable() { return kTransformClip.data() - kTransformClipLow; }

// ISO/IEC 13818-2 7.8.
void AddSnrCoefficients(int16_t* base, const int16_t* enhancement) {
  for (int32_t i = 0; i < 64; ++i) {
    base[i] = static_cast<int16_t>(
        std::clamp<int32_t>(int32_t{base[i]} + enhancement[i], -32768, 32767));
  }
}

// ISO/IEC 13818-2 7.4.3 and 7.4.4.
void ClampAndToggle(int16_t* block) {
  int32_t sum = 0;
  for (int32_t i = 0; i < 64; ++i) {
    const int16_t v = std::clamp<int16_t>(block[i], -2048, 2047);
    block[i] = v;
    sum += v;
  }
  if ((sum & 1) == 0) block[63] = static_cast<int16_t>(block[63] ^ 1);
}

void IntegerIdct(int16_t* block) {
  for (int32_t r = 0; r < 8; ++r) IdctRow(block + 8 * r);
  for (int32_t c = 0; c < 8; ++c) IdctColumn(block + c);
}
