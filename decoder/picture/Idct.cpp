// SNR addition, saturation and mismatch control, the integer inverse DCT and
// its clip tables.
//
// The transform is the Chen-Wang factorisation of the 8-point IDCT in fixed
// point: a row pass with 11 fractional bits (plus 8 bits of rounding margin)
// stored back as 16-bit values, then a column pass with 8 fractional bits that
// ends in a shift by 14 and a clip to [-256, 255]. Every right shift is
// arithmetic (rounding towards minus infinity), as in the fixed-point design.
#include "Idct.h"
#include "VectorClones.h"

#include <algorithm>
#include <array>

namespace {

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
// 1 / sqrt(2) in 8 fractional bits: 256 / 1.41421 = 181.02.
constexpr int32_t kInvSqrt2 = 181;

// (181 * x + 128) >> 8 in full precision: for coefficients that no valid
// stream produces the 32-bit product would overflow; the wide product gives
// the same value wherever the 32-bit one is defined.
inline int32_t MulInvSqrt2(int32_t x) {
  return static_cast<int32_t>((static_cast<int64_t>(kInvSqrt2) * x + 128) >> 8);
}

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

// Row pass on x[0..7] in place.
inline void IdctRow(int16_t* x) {
  if ((x[1] | x[2] | x[3] | x[4] | x[5] | x[6] | x[7]) == 0) {
    const int16_t dc = static_cast<int16_t>(x[0] * 8);
    for (int32_t k = 0; k < 8; ++k) x[k] = dc;
    return;
  }
  int32_t a0 = x[0] * 2048 + 128;
  int32_t a1 = x[4] * 2048;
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
  x[0] = static_cast<int16_t>((a7 + a1) >> 8);
  x[1] = static_cast<int16_t>((a3 + a2) >> 8);
  x[2] = static_cast<int16_t>((a0 + a4) >> 8);
  x[3] = static_cast<int16_t>((t + a6) >> 8);
  x[4] = static_cast<int16_t>((t - a6) >> 8);
  x[5] = static_cast<int16_t>((a0 - a4) >> 8);
  x[6] = static_cast<int16_t>((a3 - a2) >> 8);
  x[7] = static_cast<int16_t>((a7 - a1) >> 8);
}

// Column pass on y[0], y[8], ..., y[56] in place.
inline void IdctColumn(int16_t* y) {
  if ((y[8] | y[16] | y[24] | y[32] | y[40] | y[48] | y[56]) == 0) {
    const int16_t v = static_cast<int16_t>(TransformClip((y[0] + 32) >> 6));
    for (int32_t k = 0; k < 8; ++k) y[8 * k] = v;
    return;
  }
  int32_t a0 = y[0] * 256 + 8192;
  int32_t a1 = y[32] * 256;
  int32_t a2 = y[48];
  int32_t a3 = y[16];
  int32_t a4 = y[8];
  int32_t a5 = y[56];
  int32_t a6 = y[40];
  int32_t a7 = y[24];
  // Stage 1, keeping 3 fewer fractional bits than the row pass.
  int32_t t = W7 * (a4 + a5) + 4;
  a4 = (t + (W1 - W7) * a4) >> 3;
  a5 = (t - (W1 + W7) * a5) >> 3;
  t = W3 * (a6 + a7) + 4;
  a6 = (t - (W3 - W5) * a6) >> 3;
  a7 = (t - (W3 + W5) * a7) >> 3;
  // Stage 2.
  t = a0 + a1;
  a0 -= a1;
  a1 = W6 * (a3 + a2) + 4;
  a2 = (a1 - (W2 + W6) * a2) >> 3;
  a3 = (a1 + (W2 - W6) * a3) >> 3;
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
  y[0] = static_cast<int16_t>(TransformClip((a7 + a1) >> 14));
  y[8] = static_cast<int16_t>(TransformClip((a3 + a2) >> 14));
  y[16] = static_cast<int16_t>(TransformClip((a0 + a4) >> 14));
  y[24] = static_cast<int16_t>(TransformClip((t + a6) >> 14));
  y[32] = static_cast<int16_t>(TransformClip((t - a6) >> 14));
  y[40] = static_cast<int16_t>(TransformClip((a0 - a4) >> 14));
  y[48] = static_cast<int16_t>(TransformClip((a3 - a2) >> 14));
  y[56] = static_cast<int16_t>(TransformClip((a7 - a1) >> 14));
}

// MulInvSqrt2 in 32-bit lanes: with x = 256 h + l (0 <= l < 256),
// (181 x + 128) >> 8 = 181 h + ((181 l + 128) >> 8) exactly, and no term
// overflows.
inline int32_t MulInvSqrt2Narrow(int32_t x) { return kInvSqrt2 * (x >> 8) + ((kInvSqrt2 * (x & 255) + 128) >> 8); }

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

namespace {

// The row formula of IdctRow on x0..x7, results to out[0], out[8], ...,
// out[56] as the 16-bit values the row pass stores (sign-extended from
// their low 16 bits, in 32-bit lanes), with the wide product split as in
// MulInvSqrt2Narrow.
[[gnu::always_inline]] inline void RowFormula(int32_t x0, int32_t x1, int32_t x2, int32_t x3, int32_t x4,
                                              int32_t x5, int32_t x6, int32_t x7, int32_t* out) {
  int32_t a0 = x0 * 2048 + 128;
  int32_t a1 = x4 * 2048;
  int32_t a2 = x6;
  int32_t a3 = x2;
  int32_t a4 = x1;
  int32_t a5 = x7;
  int32_t a6 = x5;
  int32_t a7 = x3;
  int32_t t = W7 * (a4 + a5);
  a4 = t + (W1 - W7) * a4;
  a5 = t - (W1 + W7) * a5;
  t = W3 * (a6 + a7);
  a6 = t - (W3 - W5) * a6;
  a7 = t - (W3 + W5) * a7;
  t = a0 + a1;
  a0 -= a1;
  a1 = W6 * (a3 + a2);
  a2 = a1 - (W2 + W6) * a2;
  a3 = a1 + (W2 - W6) * a3;
  a1 = a4 + a6;
  a4 -= a6;
  a6 = a5 + a7;
  a5 -= a7;
  a7 = t + a3;
  t -= a3;
  a3 = a0 + a2;
  a0 -= a2;
  a2 = MulInvSqrt2Narrow(a4 + a5);
  a4 = MulInvSqrt2Narrow(a4 - a5);
  // The 16-bit store of IdctRow: the low 16 bits, sign-extended (C++20
  // shifts are defined for negative values).
  auto low16 = [](int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 16) >> 16; };
  out[0] = low16((a7 + a1) >> 8);
  out[8] = low16((a3 + a2) >> 8);
  out[16] = low16((a0 + a4) >> 8);
  out[24] = low16((t + a6) >> 8);
  out[32] = low16((t - a6) >> 8);
  out[40] = low16((a0 - a4) >> 8);
  out[48] = low16((a3 - a2) >> 8);
  out[56] = low16((a7 - a1) >> 8);
}

// The column formula of IdctColumn on the row-pass values y0..y7 of one
// column, results to out[0], out[8], ..., out[56]. The table clip becomes a
// clamp to the same limits and the wide product the split of
// MulInvSqrt2Narrow, so that a loop over the columns vectorises; with
// constant zero inputs the compiler drops their terms.
template <typename Out>
[[gnu::always_inline]] inline void ColumnFormula(int32_t y0, int32_t y1, int32_t y2, int32_t y3, int32_t y4,
                                                 int32_t y5, int32_t y6, int32_t y7, Out* out) {
  int32_t a0 = y0 * 256 + 8192;
  int32_t a1 = y4 * 256;
  int32_t a2 = y6;
  int32_t a3 = y2;
  int32_t a4 = y1;
  int32_t a5 = y7;
  int32_t a6 = y5;
  int32_t a7 = y3;
  int32_t t = W7 * (a4 + a5) + 4;
  a4 = (t + (W1 - W7) * a4) >> 3;
  a5 = (t - (W1 + W7) * a5) >> 3;
  t = W3 * (a6 + a7) + 4;
  a6 = (t - (W3 - W5) * a6) >> 3;
  a7 = (t - (W3 + W5) * a7) >> 3;
  t = a0 + a1;
  a0 -= a1;
  a1 = W6 * (a3 + a2) + 4;
  a2 = (a1 - (W2 + W6) * a2) >> 3;
  a3 = (a1 + (W2 - W6) * a3) >> 3;
  a1 = a4 + a6;
  a4 -= a6;
  a6 = a5 + a7;
  a5 -= a7;
  a7 = t + a3;
  t -= a3;
  a3 = a0 + a2;
  a0 -= a2;
  a2 = MulInvSqrt2Narrow(a4 + a5);
  a4 = MulInvSqrt2Narrow(a4 - a5);
  out[0] = static_cast<Out>(std::clamp((a7 + a1) >> 14, -256, 255));
  out[8] = static_cast<Out>(std::clamp((a3 + a2) >> 14, -256, 255));
  out[16] = static_cast<Out>(std::clamp((a0 + a4) >> 14, -256, 255));
  out[24] = static_cast<Out>(std::clamp((t + a6) >> 14, -256, 255));
  out[32] = static_cast<Out>(std::clamp((t - a6) >> 14, -256, 255));
  out[40] = static_cast<Out>(std::clamp((a0 - a4) >> 14, -256, 255));
  out[48] = static_cast<Out>(std::clamp((a3 - a2) >> 14, -256, 255));
  out[56] = static_cast<Out>(std::clamp((a7 - a1) >> 14, -256, 255));
}

// Both passes of IntegerIdct on a whole block, eight rows and then eight
// columns at once in loops the compiler vectorises. Every value is held in
// 32 bits (the vectors then carry eight lanes with AVX2); the row pass runs
// on a transposed copy so that its lanes run over rows, and its results
// are transposed back for the column pass. The row shortcut of IdctRow
// equals the full formula; the column shortcut of IdctColumn too, so it is
// only taken when it holds for every column.
[[gnu::always_inline]] inline void BothPasses(int16_t* block) {
  int32_t in[8][8];  // [k][r] = block[8 r + k]
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t k = 0; k < 8; ++k) in[k][r] = block[8 * r + k];
  int32_t rows[8][8];  // [k][r]: row r's output k
  for (int32_t r = 0; r < 8; ++r)
    RowFormula(in[0][r], in[1][r], in[2][r], in[3][r], in[4][r], in[5][r], in[6][r], in[7][r], &rows[0][r]);
  int32_t y[8][8];  // [j][c]: row j's output c
  for (int32_t j = 0; j < 8; ++j)
    for (int32_t c = 0; c < 8; ++c) y[j][c] = rows[c][j];
  int32_t lowerRows = 0;
  for (int32_t j = 1; j < 8; ++j)
    for (int32_t c = 0; c < 8; ++c) lowerRows |= y[j][c];
  int32_t res[8][8];  // [k][c]
  if (lowerRows == 0) {
    for (int32_t k = 0; k < 8; ++k)
      for (int32_t c = 0; c < 8; ++c) res[k][c] = std::clamp((y[0][c] + 32) >> 6, -256, 255);
  } else {
    for (int32_t c = 0; c < 8; ++c)
      ColumnFormula(y[0][c], y[1][c], y[2][c], y[3][c], y[4][c], y[5][c], y[6][c], y[7][c], &res[0][c]);
  }
  for (int32_t k = 0; k < 8; ++k)
    for (int32_t c = 0; c < 8; ++c) block[8 * k + c] = static_cast<int16_t>(res[k][c]);
}

}  // namespace

// The same arithmetic as IntegerIdct, bit for bit. More than half of the
// blocks of a stream hold only a DC coefficient and the +-1 that mismatch
// control puts at position 63 (inter blocks with one coded coefficient);
// their row pass leaves eight equal values in row 0, row 7's transform of
// the lone coefficient and zeros between, and the column formula on those
// loses most of its terms. Other blocks take the full vector passes.
FV_VECTOR_CLONES void IntegerIdctFast(int16_t* block) {
  // Coefficients 1..62 tested through a mask over the whole block, so that
  // the test is a few vector operations.
  static constexpr std::array<uint16_t, 64> kInner = [] {
    std::array<uint16_t, 64> t{};
    for (size_t i = 1; i < 63; ++i) t[i] = 0xFFFF;
    return t;
  }();
  uint16_t inner = 0;
  for (int32_t i = 0; i < 64; ++i) inner |= static_cast<uint16_t>(block[i]) & kInner[static_cast<size_t>(i)];
  if (inner == 0) {
    int16_t last[8] = {0, 0, 0, 0, 0, 0, 0, block[63]};
    IdctRow(last);
    const int32_t top = static_cast<int16_t>(block[0] * 8);
    for (int32_t c = 0; c < 8; ++c) ColumnFormula(top, 0, 0, 0, 0, 0, 0, last[c], block + c);
    return;
  }
  BothPasses(block);
}

// ClampAndToggle with the parity of the sum taken from a 16-bit running sum
// (its lowest bit is that of the full sum), which vectorises. The toggle of
// bit 0 of the last coefficient is part of the vector store of the block:
// a lone 16-bit store there would make the transform's vector loads of the
// block wait until it is written.
FV_VECTOR_CLONES void ClampAndToggleFast(int16_t* block) {
  int16_t v[64];
  uint16_t sum = 0;
  for (int32_t i = 0; i < 64; ++i) {
    v[i] = block[i] < -2048 ? int16_t{-2048} : block[i] > 2047 ? int16_t{2047} : block[i];
    sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(v[i]));
  }
  static constexpr std::array<int16_t, 64> kLast = [] {
    std::array<int16_t, 64> t{};
    t[63] = 1;
    return t;
  }();
  const int16_t toggle = (sum & 1) == 0 ? int16_t{-1} : int16_t{0};
  for (int32_t i = 0; i < 64; ++i) block[i] = static_cast<int16_t>(v[i] ^ (kLast[static_cast<size_t>(i)] & toggle));
}
