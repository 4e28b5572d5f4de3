// The fixed-point constants of the Chen-Wang inverse DCT and its row pass,
// shared by the plain transform (Idct.cpp) and the fast one
// (FastRoutines.cpp), which must agree bit for bit.
#pragma once

#include <cstdint>

namespace idct {

// Rotation constants: Wk = 2048 * sqrt(2) * cos(k * pi / 16), rounded.
//   W1 = 2048 * 1.41421 * 0.98079 = 2841.0   W2 = 2048 * 1.41421 * 0.92388 = 2676.0
//   W3 = 2048 * 1.41421 * 0.83147 = 2408.2   W5 = 2048 * 1.41421 * 0.55557 = 1609.1
//   W6 = 2048 * 1.41421 * 0.38268 = 1108.4   W7 = 2048 * 1.41421 * 0.19509 = 565.0
// The even DC and x[4] paths carry the same scale as W4 = 2048 * sqrt(2) *
// cos(pi / 4) = 2048 in the row pass and 256 in the column pass.
constexpr int32_t W1 = 2841;
constexpr int32_t W2 = 2676;
constexpr int32_t W3 = 2408;
constexpr int32_t W5 = 1609;
constexpr int32_t W6 = 1108;
constexpr int32_t W7 = 565;
// The fractional bits of the rotation constants: Wk carry 2^11 = 2048.
constexpr int kConstBits = 11;
// The row pass keeps kRowExtraBits more than its input (its outputs are the
// coefficients times 8, the 2048 of W4 less the shift by kRowShift), and
// drops the rest with rounding: x * 2048 + 128, >> 8.
constexpr int kRowShift = 8;
constexpr int kRowExtraBits = kConstBits - kRowShift;  // 3
constexpr int32_t kRowRounding = 1 << (kRowShift - 1);  // 128
// Each pass gives 2 * sqrt(2) times the 1-D transform (the sqrt(2) in Wk,
// and the C(0) / 2 = 1 / (2 * sqrt(2)) of the DC term taken as 1): the two
// together eight times the 2-D transform, 3 bits.
constexpr int kTransformGainBits = 3;
// The column pass scales its even terms by 2^(kConstBits - kRowExtraBits)
// = 256 and drops kColumnOddShift bits of its odd products at once (+4,
// >> 3), so that its sums stay within 32 bits; it ends dropping that
// scale, the row pass's extra bits and the gain: + 8192, >> 14, then clips.
constexpr int kColumnEvenScaleBits = kConstBits - kRowExtraBits;  // 8
constexpr int kColumnOddShift = 3;
constexpr int32_t kColumnOddRounding = 1 << (kColumnOddShift - 1);  // 4
constexpr int kColumnShift = kColumnEvenScaleBits + kRowExtraBits + kTransformGainBits;  // 14
constexpr int32_t kColumnRounding = 1 << (kColumnShift - 1);  // 8192
// A column of only a DC term: (y + 32) >> 6, the shift above less the
// even scale.
constexpr int kColumnDcShift = kColumnShift - kColumnEvenScaleBits;  // 6
constexpr int32_t kColumnDcRounding = 1 << (kColumnDcShift - 1);  // 32
static_assert(kColumnShift == 14 && kColumnRounding == 8192 && kRowRounding == 128);

// The transform's outputs are clipped to the 9-bit range IEEE 1180 (and
// ISO/IEC 13818-2 Annex A) asks of an inverse DCT: -256..255.
constexpr int32_t kOutputMin = -256;
constexpr int32_t kOutputMax = 255;
// The scales of the two passes' even DC and x[4] paths, as multipliers.
constexpr int32_t kRowEvenScale = 1 << kConstBits;  // 2048
constexpr int32_t kColumnEvenScale = 1 << kColumnEvenScaleBits;  // 256
// The row shortcut (only x[0]): x[0] times this, the row pass's extra bits.
constexpr int32_t kRowDcScale = 1 << kRowExtraBits;  // 8

// 1 / sqrt(2) in 8 fractional bits: 256 / 1.41421 = 181.02.
constexpr int kInvSqrt2Bits = 8;
constexpr int32_t kInvSqrt2 = 181;

// (181 * x + 128) >> 8 in full precision: for coefficients that no valid
// stream produces the 32-bit product would overflow; the wide product gives
// the same value wherever the 32-bit one is defined.
inline int32_t MulInvSqrt2(int32_t x) {
  return static_cast<int32_t>((static_cast<int64_t>(kInvSqrt2) * x + (1 << (kInvSqrt2Bits - 1))) >> kInvSqrt2Bits);
}

// Row pass on x[0..7] in place.
inline void IdctRow(int16_t* x) {
  if ((x[1] | x[2] | x[3] | x[4] | x[5] | x[6] | x[7]) == 0) {
    const int16_t dc = static_cast<int16_t>(x[0] * (1 << kRowExtraBits));
    for (int32_t k = 0; k < 8; ++k) x[k] = dc;
    return;
  }
  int32_t a0 = x[0] * (1 << kConstBits) + kRowRounding;
  int32_t a1 = x[4] * (1 << kConstBits);
  int32_t a2 = x[6];
  int32_t a3 = x[2];
  int32_t a4 = x[1];
  int32_t a5 = x[7];
  int32_t a6 = x[5];
  int32_t a7 = x[3];
  // Stage 1: the odd rotations.
  int32_t t = W7 * (a4 + a5);
  a4 = t + (W1 - W7) * a4;
  a5 = t - (W1 + W7) * a5;
  t = W3 * (a6 + a7);
  a6 = t - (W3 - W5) * a6;
  a7 = t - (W3 + W5) * a7;
  // Stage 2: the even part and the first odd butterflies.
  t = a0 + a1;
  a0 -= a1;
  a1 = W6 * (a3 + a2);
  a2 = a1 - (W2 + W6) * a2;
  a3 = a1 + (W2 - W6) * a3;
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
  // Stage 4: the row results as 16-bit values.
  x[0] = static_cast<int16_t>((a7 + a1) >> kRowShift);
  x[1] = static_cast<int16_t>((a3 + a2) >> kRowShift);
  x[2] = static_cast<int16_t>((a0 + a4) >> kRowShift);
  x[3] = static_cast<int16_t>((t + a6) >> kRowShift);
  x[4] = static_cast<int16_t>((t - a6) >> kRowShift);
  x[5] = static_cast<int16_t>((a0 - a4) >> kRowShift);
  x[6] = static_cast<int16_t>((a3 - a2) >> kRowShift);
  x[7] = static_cast<int16_t>((a7 - a1) >> kRowShift);
}

}  // namespace idct
