// The decoder's fast block routines (DecoderRoutines.h), built once for
// each instruction set Highway targets: this file is compiled again for
// every target by hwy/foreach_target.h, each time inside that target's
// namespace and with its instruction set enabled, and FillRoutines of the
// baseline target or of the best target the processor runs fills a table.
//
// The inverse DCT with the store after it, and the prediction loops of 16
// and 8 samples, are explicit Highway vectors on every target that has them
// (the transform takes the shortcuts a block's extent allows: the rows and
// columns the block parser wrote); the other routines, and all of the
// scalar build, are portable integer code the compiler vectorises for the
// target at hand. Every one gives the same results as its plain twin.
//
// AVX-512 is left out: the compiler-vectorised loops are written for eight
// 32-bit lanes, and its build of them took 10 to 20% longer per block than
// the AVX2 build on an AVX-512 processor (bench_idct_bench, pinned to one
// core).
#define HWY_DISABLED_TARGETS (HWY_AVX3 | HWY_AVX3_DL)
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "decoder/picture/FastRoutines.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#if defined(__x86_64__) && defined(__clang__)
#include <cpuid.h>
#endif

#include "decoder/picture/BlockParser.h"
#include "decoder/picture/DecoderRoutines.h"
#include "decoder/picture/IdctFormulas.h"
#include "decoder/picture/PredictionLoops.h"

HWY_BEFORE_NAMESPACE();
namespace fast_routines {
namespace HWY_NAMESPACE {
namespace {

using namespace idct;

// MulInvSqrt2 in 32-bit lanes: with x = 256 h + l (0 <= l < 256),
// (181 x + 128) >> 8 = 181 h + ((181 l + 128) >> 8) exactly, and no term
// overflows.
inline int32_t MulInvSqrt2Narrow(int32_t x) {
  constexpr int32_t kLow = (1 << kInvSqrt2Bits) - 1;
  constexpr int32_t kRounding = 1 << (kInvSqrt2Bits - 1);
  return kInvSqrt2 * (x >> kInvSqrt2Bits) + ((kInvSqrt2 * (x & kLow) + kRounding) >> kInvSqrt2Bits);
}


// The row formula of IdctRow on x0..x7, results to out[0], out[8], ...,
// out[56] as the 16-bit values the row pass stores (sign-extended from
// their low 16 bits, in 32-bit lanes), with the wide product split as in
// MulInvSqrt2Narrow.
[[gnu::always_inline]] inline void RowFormula(int32_t x0, int32_t x1, int32_t x2, int32_t x3, int32_t x4,
                                              int32_t x5, int32_t x6, int32_t x7, int32_t* out) {
  int32_t a0 = x0 * kRowEvenScale + kRowRounding;
  int32_t a1 = x4 * kRowEvenScale;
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
  out[0] = low16((a7 + a1) >> kRowShift);
  out[8] = low16((a3 + a2) >> kRowShift);
  out[16] = low16((a0 + a4) >> kRowShift);
  out[24] = low16((t + a6) >> kRowShift);
  out[32] = low16((t - a6) >> kRowShift);
  out[40] = low16((a0 - a4) >> kRowShift);
  out[48] = low16((a3 - a2) >> kRowShift);
  out[56] = low16((a7 - a1) >> kRowShift);
}

// The column formula of IdctColumn on the row-pass values y0..y7 of one
// column, results to out[0], out[8], ..., out[56]. The table clip becomes a
// clamp to the same limits and the wide product the split of
// MulInvSqrt2Narrow, so that a loop over the columns vectorises; with
// constant zero inputs the compiler drops their terms.
template <typename Out>
[[gnu::always_inline]] inline void ColumnFormula(int32_t y0, int32_t y1, int32_t y2, int32_t y3, int32_t y4,
                                                 int32_t y5, int32_t y6, int32_t y7, Out* out) {
  int32_t a0 = y0 * kColumnEvenScale + kColumnRounding;
  int32_t a1 = y4 * kColumnEvenScale;
  int32_t a2 = y6;
  int32_t a3 = y2;
  int32_t a4 = y1;
  int32_t a5 = y7;
  int32_t a6 = y5;
  int32_t a7 = y3;
  int32_t t = W7 * (a4 + a5) + kColumnOddRounding;
  a4 = (t + (W1 - W7) * a4) >> kColumnOddShift;
  a5 = (t - (W1 + W7) * a5) >> kColumnOddShift;
  t = W3 * (a6 + a7) + kColumnOddRounding;
  a6 = (t - (W3 - W5) * a6) >> kColumnOddShift;
  a7 = (t - (W3 + W5) * a7) >> kColumnOddShift;
  t = a0 + a1;
  a0 -= a1;
  a1 = W6 * (a3 + a2) + kColumnOddRounding;
  a2 = (a1 - (W2 + W6) * a2) >> kColumnOddShift;
  a3 = (a1 + (W2 - W6) * a3) >> kColumnOddShift;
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
  out[0] = static_cast<Out>(std::clamp((a7 + a1) >> kColumnShift, kOutputMin, kOutputMax));
  out[8] = static_cast<Out>(std::clamp((a3 + a2) >> kColumnShift, kOutputMin, kOutputMax));
  out[16] = static_cast<Out>(std::clamp((a0 + a4) >> kColumnShift, kOutputMin, kOutputMax));
  out[24] = static_cast<Out>(std::clamp((t + a6) >> kColumnShift, kOutputMin, kOutputMax));
  out[32] = static_cast<Out>(std::clamp((t - a6) >> kColumnShift, kOutputMin, kOutputMax));
  out[40] = static_cast<Out>(std::clamp((a0 - a4) >> kColumnShift, kOutputMin, kOutputMax));
  out[48] = static_cast<Out>(std::clamp((a3 - a2) >> kColumnShift, kOutputMin, kOutputMax));
  out[56] = static_cast<Out>(std::clamp((a7 - a1) >> kColumnShift, kOutputMin, kOutputMax));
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
      for (int32_t c = 0; c < 8; ++c) res[k][c] = std::clamp((y[0][c] + kColumnDcRounding) >> kColumnDcShift, kOutputMin, kOutputMax);
  } else {
    for (int32_t c = 0; c < 8; ++c)
      ColumnFormula(y[0][c], y[1][c], y[2][c], y[3][c], y[4][c], y[5][c], y[6][c], y[7][c], &res[0][c]);
  }
  for (int32_t k = 0; k < 8; ++k)
    for (int32_t c = 0; c < 8; ++c) block[8 * k + c] = static_cast<int16_t>(res[k][c]);
}

// The same arithmetic as IntegerIdct, bit for bit. More than half of the
// blocks of a stream hold only a DC coefficient and the +-1 that mismatch
// control puts at position 63 (inter blocks with one coded coefficient);
// their row pass leaves eight equal values in row 0, row 7's transform of
// the lone coefficient and zeros between, and the column formula on those
// loses most of its terms. Other blocks take the full vector passes.
[[gnu::always_inline]] inline void IdctFastBody(int16_t* block) {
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
    const int32_t top = static_cast<int16_t>(block[0] * kRowDcScale);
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
[[gnu::always_inline]] inline void ClampAndToggleFastBody(int16_t* block) {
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

// The fast block store: the rows are gathered into one 64-sample run so that
// the sum and clamp form a single loop the compiler vectorises; the sums fit
// 16 bits. The clip table is a clamp for every sum that can occur here (a
// transform output in -256..255 plus a sample or 128).
[[gnu::always_inline]] inline void StoreRowsFastBody(uint8_t* d, int step, const int16_t* blk, bool add) {
  uint8_t samples[64];
  if (add) {
    for (int r = 0; r < 8; ++r) std::memcpy(samples + 8 * r, d + static_cast<ptrdiff_t>(step) * r, 8);
    for (int i = 0; i < 64; ++i) {
      const int16_t v = static_cast<int16_t>(samples[i] + blk[i]);
      samples[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  } else {
    for (int i = 0; i < 64; ++i) {
      const int16_t v = static_cast<int16_t>(blk[i] + 128);
      samples[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  for (int r = 0; r < 8; ++r) std::memcpy(d + static_cast<ptrdiff_t>(step) * r, samples + 8 * r, 8);
}

#if HWY_TARGET != HWY_SCALAR
// The transform in explicit 128-bit vectors of eight 16-bit coefficients
// (SSSE3 to AVX2, NEON). Every multiply of the Chen-Wang factorisation is a
// pair of 16-bit values times a pair of 16-bit constants added into 32 bits
// (pmaddwd on x86-64): t = W7 (x1 + x7); x1' = t + (W1 - W7) x1 is
// W1 x1 + W7 x7, and so on for each rotation, so that with no rounding
// between them the pair sums are the plain path's values exactly. The
// inputs fit 16 bits in both passes (coefficients are 16-bit values, and the
// row pass stores 16-bit results), the constants too (W1 = 2841 is the
// largest, and 2048 and 256 the even scales), and no sum passes 32 bits:
// |W1 x1 + W7 x7| <= (2841 + 565) * 32768 < 2^27, and the even part of the
// row pass 2048 * 65536 + 128 < 2^28. The rest of each pass stays in 32-bit
// lanes, four rows or columns to a vector.
namespace hn = hwy::HWY_NAMESPACE;
using D16 = hn::FixedTag<int16_t, 8>;
using D32 = hn::FixedTag<int32_t, 4>;
using D64 = hn::FixedTag<int64_t, 2>;
using D8 = hn::FixedTag<uint8_t, 8>;
using V16 = hn::Vec<D16>;
using V32 = hn::Vec<D32>;

// 4x4 transposes of 32-bit lanes, one in each 128-bit block: a, b, c, d
// become the columns of the matrix whose rows they were.
template <class D>
HWY_INLINE void Transpose4(D d32, hn::Vec<D>& a, hn::Vec<D>& b, hn::Vec<D>& c, hn::Vec<D>& d) {
  using V = hn::Vec<D>;
  const hn::Repartition<int64_t, D> d64;
  const V t0 = hn::InterleaveLower(d32, a, b);  // a0 b0 a1 b1
  const V t1 = hn::InterleaveUpper(d32, a, b);  // a2 b2 a3 b3
  const V t2 = hn::InterleaveLower(d32, c, d);
  const V t3 = hn::InterleaveUpper(d32, c, d);
  a = hn::BitCast(d32, hn::InterleaveLower(d64, hn::BitCast(d64, t0), hn::BitCast(d64, t2)));
  b = hn::BitCast(d32, hn::InterleaveUpper(d64, hn::BitCast(d64, t0), hn::BitCast(d64, t2)));
  c = hn::BitCast(d32, hn::InterleaveLower(d64, hn::BitCast(d64, t1), hn::BitCast(d64, t3)));
  d = hn::BitCast(d32, hn::InterleaveUpper(d64, hn::BitCast(d64, t1), hn::BitCast(d64, t3)));
}
HWY_INLINE void Transpose4(V32& a, V32& b, V32& c, V32& d) { Transpose4(D32(), a, b, c, d); }

// A vector of the constant kValue in every lane, loaded from memory: the
// compiler would otherwise build small constants from an immediate with a
// broadcast, which on x86-64 takes the port that every shuffle of the
// transform needs; a load (or a memory operand) takes none of it. The empty
// asm hides the address from the compiler so that it cannot fold the load
// back into an immediate.
template <typename T, T kValue>
struct SplatTable {
  alignas(32) static constexpr std::array<T, 32 / sizeof(T)> v = [] {
    std::array<T, 32 / sizeof(T)> a{};
    a.fill(kValue);
    return a;
  }();
};
template <class D, auto kValue>
HWY_INLINE hn::Vec<D> Const(D d) {
  using T = hn::TFromD<D>;
  const T* p = SplatTable<T, static_cast<T>(kValue)>::v.data();
  asm("" : "+r"(p));
  return hn::Load(d, p);
}

// The 32-bit lane of a pair (a, b) of 16-bit values, a in the lower half.
constexpr int32_t PairValue(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<uint32_t>(a) & 0xFFFF) | (static_cast<uint32_t>(b) << 16));
}
template <class D, int32_t a, int32_t b>
HWY_INLINE hn::Vec<D> ConstPair() {
  return Const<D, PairValue(a, b)>(D());
}

// The 32-bit lanes of pairs (a, b) of 16-bit values, a in the lower half.
template <class D = D32>
HWY_INLINE hn::Vec<D> PairOf(int32_t a, int32_t b) {
  return hn::Set(D(), static_cast<int32_t>((static_cast<uint32_t>(a) & 0xFFFF) | (static_cast<uint32_t>(b) << 16)));
}

// Lane i: the pair sum a[2i] k[2i] + a[2i + 1] k[2i + 1], exact.
template <class V>
HWY_INLINE V Dot(V a, V k) {
  const hn::DFromV<V> d32;
  const hn::Repartition<int16_t, decltype(d32)> d16;
  V sum1 = hn::Zero(d32);
  const V sum0 = hn::ReorderWidenMulAccumulate(d32, hn::BitCast(d16, a), hn::BitCast(d16, k), hn::Zero(d32), sum1);
  return hn::RearrangeToOddPlusEven(sum0, sum1);
}

// MulInvSqrt2Narrow in lanes. The low term (181 l + 128) >> 8 of an l in
// 0..255 is the rounded 16-bit fixed-point product (l * 23168 + 2^14) >> 15
// (23168 = 181 * 128, so the two shifts agree exactly), one pmulhrsw on
// x86-64; the upper 16 bits of each lane are zero and their product too.
// That leaves one 32-bit multiply (two micro-ops on x86-64) where there
// were two.
template <class V>
HWY_INLINE V MulInvSqrt2V(V x) {
  const hn::DFromV<V> d;
  const hn::Repartition<int16_t, decltype(d)> d16;
  constexpr int kLowFactor = kInvSqrt2 << (15 - kInvSqrt2Bits);
  static_assert(kLowFactor == 23168 && kLowFactor < 32768);
  const V low = hn::And(x, Const<decltype(d), (1 << kInvSqrt2Bits) - 1>(d));
  return hn::Add(hn::Mul(hn::ShiftRight<kInvSqrt2Bits>(x), Const<decltype(d), kInvSqrt2>(d)),
                 hn::BitCast(d, hn::MulFixedPoint15(hn::BitCast(d16, low), Const<decltype(d16), kLowFactor>(d16))));
}

// Stages 2 to 4 of both passes, once the products are formed: the
// butterflies of the odd part, the 1/sqrt(2) rotation, and the outputs with
// their fractional bits taken off (8 after the row pass, 14 after the
// column pass).
template <int kShift, class V>
HWY_INLINE void FinishPass(V t, V a0, V a2, V a3, V a4, V a5, V a6, V a7, V* o) {
  const V b1 = hn::Add(a4, a6), b4 = hn::Sub(a4, a6), b6 = hn::Add(a5, a7), b5 = hn::Sub(a5, a7);
  const V c7 = hn::Add(t, a3), t1 = hn::Sub(t, a3), c3 = hn::Add(a0, a2), c0 = hn::Sub(a0, a2);
  const V c2 = MulInvSqrt2V(hn::Add(b4, b5)), c4 = MulInvSqrt2V(hn::Sub(b4, b5));
  o[0] = hn::ShiftRight<kShift>(hn::Add(c7, b1));
  o[1] = hn::ShiftRight<kShift>(hn::Add(c3, c2));
  o[2] = hn::ShiftRight<kShift>(hn::Add(c0, c4));
  o[3] = hn::ShiftRight<kShift>(hn::Add(t1, b6));
  o[4] = hn::ShiftRight<kShift>(hn::Sub(t1, b6));
  o[5] = hn::ShiftRight<kShift>(hn::Sub(c0, c4));
  o[6] = hn::ShiftRight<kShift>(hn::Sub(c3, c2));
  o[7] = hn::ShiftRight<kShift>(hn::Sub(c7, b1));
}

// The row formula of IdctRow on four rows, one to a lane: p0 holds the
// pairs (x0, x4), p1 (x2, x6), p2 (x1, x7), p3 (x5, x3); o[k] gets output k
// before its 16-bit store.
template <class V>
HWY_INLINE void RowPass4(V p0, V p1, V p2, V p3, V* o) {
  using V32 = V;
  const hn::DFromV<V> d;
  using D = hn::DFromV<V>;
  const V32 rounding = Const<D, kRowRounding>(d);
  const V32 t = hn::Add(Dot(p0, ConstPair<D, kRowEvenScale, kRowEvenScale>()), rounding);
  const V32 a0 = hn::Add(Dot(p0, ConstPair<D, kRowEvenScale, -kRowEvenScale>()), rounding);
  const V32 a3 = Dot(p1, ConstPair<D, W2, W6>());
  const V32 a2 = Dot(p1, ConstPair<D, W6, -W2>());
  const V32 a4 = Dot(p2, ConstPair<D, W1, W7>());
  const V32 a5 = Dot(p2, ConstPair<D, W7, -W1>());
  const V32 a6 = Dot(p3, ConstPair<D, W5, W3>());
  const V32 a7 = Dot(p3, ConstPair<D, W3, -W5>());
  FinishPass<kRowShift>(t, a0, a2, a3, a4, a5, a6, a7, o);
}

// The column formula of IdctColumn on four columns, one to a lane, from the
// pairs (y0, y4), (y2, y6), (y1, y7), (y3, y5) of row-pass values; o[k]
// gets output row k before the clip.
template <int kShift = kColumnShift, class V>
HWY_INLINE void ColumnPass4(V q0, V q1, V q2, V q3, V* o) {
  using V32 = V;
  const hn::DFromV<V> d;
  using D = hn::DFromV<V>;
  const V32 rounding = Const<D, kColumnRounding>(d);
  const V32 oddRounding = Const<D, kColumnOddRounding>(d);
  const V32 t = hn::Add(Dot(q0, ConstPair<D, kColumnEvenScale, kColumnEvenScale>()), rounding);
  const V32 a0 = hn::Add(Dot(q0, ConstPair<D, kColumnEvenScale, -kColumnEvenScale>()), rounding);
  const V32 a3 = hn::ShiftRight<kColumnOddShift>(hn::Add(Dot(q1, ConstPair<D, W2, W6>()), oddRounding));
  const V32 a2 = hn::ShiftRight<kColumnOddShift>(hn::Add(Dot(q1, ConstPair<D, W6, -W2>()), oddRounding));
  const V32 a4 = hn::ShiftRight<kColumnOddShift>(hn::Add(Dot(q2, ConstPair<D, W1, W7>()), oddRounding));
  const V32 a5 = hn::ShiftRight<kColumnOddShift>(hn::Add(Dot(q2, ConstPair<D, W7, -W1>()), oddRounding));
  const V32 a6 = hn::ShiftRight<kColumnOddShift>(hn::Add(Dot(q3, ConstPair<D, W3, W5>()), oddRounding));
  const V32 a7 = hn::ShiftRight<kColumnOddShift>(hn::Add(Dot(q3, ConstPair<D, -W5, W3>()), oddRounding));
  FinishPass<kShift>(t, a0, a2, a3, a4, a5, a6, a7, o);
}

// One row of the block, its coefficients in the order of the pairs of
// RowPass4: x0 x4 x2 x6 x1 x7 x5 x3.
HWY_INLINE V32 RowPairs(V16 row) {
  const hn::FixedTag<uint8_t, 16> du8;
  alignas(16) static constexpr uint8_t kOrder[16] = {0, 1, 8, 9, 4, 5, 12, 13, 2, 3, 14, 15, 10, 11, 6, 7};
  return hn::BitCast(D32(), hn::TableLookupBytes(hn::BitCast(du8, row), hn::Load(du8, kOrder)));
}

// The rows of a block as the transforms read them: from memory, or from
// registers where mismatch control has just made them.
struct RowsInMemory {
  const int16_t* blk;
  HWY_INLINE V16 operator()(int k) const { return hn::LoadU(D16(), blk + 8 * k); }
};
struct RowsInRegisters {
  const V16* r;
  HWY_INLINE V16 operator()(int k) const { return r[k]; }
};

// Row k of the transform output from its two halves (columns 0..3 and
// 4..7), clipped to -256..255 (the values are far inside 16 bits here, so
// the saturating narrowing is exact).
HWY_INLINE V16 OutputRow(V32 lo, V32 hi) {
  const D16 d16;
  return hn::Min(hn::Max(hn::ReorderDemote2To(d16, lo, hi), hn::Set(d16, kOutputMin)), hn::Set(d16, kOutputMax));
}

// Row 7's row-pass outputs for a lone x7 of -1 and of +1 (the value that
// mismatch control gives coefficient 63 of a block that had none), as the
// pairs (0, y7) of the column pass, columns 0..7.
struct LoneLastRows {
  alignas(16) int32_t pairs[2][8];
  // For +1 only, column k's four pairs (y0, y4), (y2, y6), (y1, y7),
  // (y3, y5) with row 7's part alone: 0, 0, (0, y7), 0.
  alignas(16) int32_t columns[8][4];
};
const LoneLastRows& LastRowPairs() {
  static const LoneLastRows t = [] {
    LoneLastRows r{};
    for (int sign = 0; sign < 2; ++sign) {
      int16_t x[8] = {0, 0, 0, 0, 0, 0, 0, static_cast<int16_t>(sign ? 1 : -1)};
      IdctRow(x);
      for (int c = 0; c < 8; ++c)
        r.pairs[sign][c] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(x[c])) << 16);
    }
    for (int c = 0; c < 8; ++c) r.columns[c][2] = r.pairs[1][c];
    return r;
  }();
  return t;
}

#if HWY_TARGET == HWY_AVX2
// A block whose only coefficient was the DC, after mismatch control made
// coefficient 63 a +1 (the DC was even): with y0 the row pass's x0 * 8,
// every output before the column pass's final shift is 256 y0 plus a value
// that depends on the place alone (the lone +1 enters only through the odd
// part, y0 only through the even part, and they meet in sums). Those
// values, rows k and k + 1 in the order that packing two rows of eight
// 32-bit lanes into 16 bits leaves in order: columns 0..3 of both, then
// columns 4..7 of both.
struct DcAndLastRows {
  alignas(32) int32_t pairs[4][2][8];
};
const DcAndLastRows& DcAndPlusOneRows() {
  static const DcAndLastRows t = [] {
    const D32 d32;
    const V32 zero = hn::Zero(d32);
    V32 lo[8], hi[8];
    ColumnPass4<0>(zero, zero, hn::Load(d32, LastRowPairs().pairs[1]), zero, lo);
    ColumnPass4<0>(zero, zero, hn::Load(d32, LastRowPairs().pairs[1] + 4), zero, hi);
    DcAndLastRows r{};
    for (int p = 0; p < 4; ++p)
      for (int half = 0; half < 2; ++half) {
        hn::Store(half == 0 ? lo[2 * p] : hi[2 * p], d32, r.pairs[p][half]);
        hn::Store(half == 0 ? lo[2 * p + 1] : hi[2 * p + 1], d32, r.pairs[p][half] + 4);
      }
    return r;
  }();
  return t;
}
#endif

// The transform of a block into its eight output rows. Rows are taken in
// two groups of four, 0 2 1 3 and 4 6 7 5, so that the low 16 bits of a
// lane of the first group's outputs and those of the same lane of the
// second's are the pairs the column pass multiplies: (y0, y4), (y2, y6),
// (y1, y7), (y3, y5). With kSecondGroup false rows 4 to 7 are known to be
// zero, and so are their row-pass outputs (the row formula of a zero row
// is zero). With kLoneLast (and not kSecondGroup) row 7 holds only the +1
// that mismatch control put at coefficient 63, whose outputs come from
// LastRowPairs.
template <bool kSecondGroup, class Rows, bool kLoneLast = false>
HWY_INLINE void TransformRows(const Rows& row, V16* out) {
  const D32 d32;
  V32 o1[8], o2[8];
  {
    V32 p0 = RowPairs(row(0)), p1 = RowPairs(row(2)), p2 = RowPairs(row(1)), p3 = RowPairs(row(3));
    Transpose4(p0, p1, p2, p3);
    RowPass4(p0, p1, p2, p3, o1);
  }
  if constexpr (kSecondGroup) {
    V32 p0 = RowPairs(row(4)), p1 = RowPairs(row(6)), p2 = RowPairs(row(7)), p3 = RowPairs(row(5));
    Transpose4(p0, p1, p2, p3);
    RowPass4(p0, p1, p2, p3, o2);
  }
  // g[k]: the four pairs of column k; the 16-bit store of IdctRow is the
  // truncation to the low 16 bits.
  V32 g[8];
  const V32 low = hn::Set(d32, 0xFFFF);
  for (int k = 0; k < 8; ++k) {
    g[k] = hn::And(o1[k], low);
    if constexpr (kSecondGroup) g[k] = hn::Or(g[k], hn::ShiftLeft<16>(o2[k]));
    if constexpr (kLoneLast) g[k] = hn::Or(g[k], hn::Load(d32, LastRowPairs().columns[k]));
  }
  Transpose4(g[0], g[1], g[2], g[3]);
  Transpose4(g[4], g[5], g[6], g[7]);
  V32 c1[8], c2[8];
  ColumnPass4(g[0], g[1], g[2], g[3], c1);
  ColumnPass4(g[4], g[5], g[6], g[7], c2);
  for (int k = 0; k < 8; ++k) out[k] = OutputRow(c1[k], c2[k]);
}

#if HWY_TARGET == HWY_AVX2
// The same transform with both groups of rows, then all eight columns, in
// one 256-bit vector: each 128-bit block holds what one vector of
// TransformRows holds (the interleaves of Transpose4 stay within blocks).
using DW32 = hn::FixedTag<int32_t, 8>;
using VW32 = hn::Vec<DW32>;

template <bool kSecondGroup, class Rows, bool kLoneLast = false>
HWY_INLINE void TransformRowsWide(const Rows& row, V16* out) {
  const DW32 dw;
  const D16 d16;
  auto rows = [&](int first, int second) {
    return kSecondGroup ? hn::Combine(dw, RowPairs(row(second)), RowPairs(row(first)))
                        : hn::ZeroExtendVector(dw, RowPairs(row(first)));
  };
  VW32 p0 = rows(0, 4), p1 = rows(2, 6), p2 = rows(1, 7), p3 = rows(3, 5);
  Transpose4(dw, p0, p1, p2, p3);
  VW32 o[8];
  RowPass4(p0, p1, p2, p3, o);
  // The pairs of column k in the lower block, of column k + 4 in the upper.
  const VW32 low = hn::Set(dw, 0xFFFF);
  VW32 g[4];
  for (int k = 0; k < 4; ++k) {
    g[k] = hn::And(hn::ConcatLowerLower(dw, o[k + 4], o[k]), low);
    if constexpr (kSecondGroup) g[k] = hn::Or(g[k], hn::ShiftLeft<16>(hn::ConcatUpperUpper(dw, o[k + 4], o[k])));
    if constexpr (kLoneLast) {
      const LoneLastRows& t = LastRowPairs();
      g[k] = hn::Or(g[k], hn::Combine(dw, hn::Load(D32(), t.columns[k + 4]), hn::Load(D32(), t.columns[k])));
    }
  }
  Transpose4(dw, g[0], g[1], g[2], g[3]);
  VW32 c[8];
  ColumnPass4(g[0], g[1], g[2], g[3], c);
  for (int k = 0; k < 8; ++k)
    out[k] = hn::Min(hn::Max(hn::DemoteTo(d16, c[k]), hn::Set(d16, kOutputMin)), hn::Set(d16, kOutputMax));
}
#define FV_TRANSFORM_ROWS TransformRowsWide

// A block from its coefficients onto the frame in 256-bit vectors from end
// to end: the rows are loaded in the pairs the row pass takes (0 with 4, 2
// with 6, 1 with 7, 3 with 5, one to each 128-bit block), saturated and
// toggled there, and the output rows go two to a vector onto the
// prediction without passing through memory. With both passes in one
// vector a block of fewer rows or columns costs no less; only the shapes of
// ShortcutExtent go to TransformAndStore.
using DW16 = hn::FixedTag<int16_t, 16>;
using VW16 = hn::Vec<DW16>;

// Rows a (lower block) and b (upper block) of the coefficients.
HWY_INLINE VW16 LoadRowPair(const int16_t* blk, int a, int b) {
  return VW16{_mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blk + 8 * a))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(blk + 8 * b)), 1)};
}

// RowPairs on both blocks.
HWY_INLINE VW32 RowPairsWide(VW16 rows) {
  const hn::FixedTag<uint8_t, 32> du8;
  alignas(32) static constexpr uint8_t kOrder[32] = {0, 1, 8, 9, 4, 5, 12, 13, 2, 3, 14, 15, 10, 11, 6, 7,
                                                     0, 1, 8, 9, 4, 5, 12, 13, 2, 3, 14, 15, 10, 11, 6, 7};
  return hn::BitCast(DW32(), hn::TableLookupBytes(hn::BitCast(du8, rows), hn::Load(du8, kOrder)));
}

// ClampAndToggle on the four pairs of rows: the parity of the sum of the
// saturated coefficients is that of the number of odd ones, counted from
// the lowest bit of each 16-bit lane of their exclusive or moved to its sign
// (vpmovmskb takes the top bit of every byte; the low bytes' are 0 then).
// Coefficient 63 is lane 15 of the pair of rows 1 and 7.
HWY_INLINE void ClampAndTogglePairs(VW16& r04, VW16& r26, VW16& r17, VW16& r35) {
  const DW16 d;
  const VW16 lo = Const<DW16, -2048>(d), hi = Const<DW16, 2047>(d);
  r04 = hn::Min(hn::Max(r04, lo), hi);
  r26 = hn::Min(hn::Max(r26, lo), hi);
  r17 = hn::Min(hn::Max(r17, lo), hi);
  r35 = hn::Min(hn::Max(r35, lo), hi);
  const VW16 x = hn::Xor(hn::Xor(r04, r26), hn::Xor(r17, r35));
  const uint32_t odd = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(x.raw, 15)));
  const int16_t even = static_cast<int16_t>((std::popcount(odd) & 1) ^ 1);
  alignas(32) static constexpr int16_t kLast[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  r17 = hn::Xor(r17, hn::And(hn::Load(d, kLast), hn::Set(d, even)));
}

// Output rows a and b (32-bit lanes, columns in order) as one vector of
// sixteen 16-bit values, saturated.
HWY_INLINE VW16 OutputRowPair(VW32 a, VW32 b) {
  return VW16{_mm256_permute4x64_epi64(_mm256_packs_epi32(a.raw, b.raw), 0xD8)};
}

// Two output rows (a pair of OutputRowPair) onto the prediction at d and
// d + step, or with the intra offset of 128, as 16 samples; the clip of the
// transform to -256..255 is left out: with the 16-bit saturating addition
// and the saturation to 0..255 after it, every sum past those limits ends
// at the same sample.
HWY_INLINE VW16 AddRowPair(VW16 rows, const uint8_t* d, int step, bool add) {
  const DW16 d16;
  if (!add) return hn::SaturatedAdd(rows, Const<DW16, 128>(d16));
  // The 64-bit loads and stores take unaligned addresses (movq, movhps).
  const __m128i p = _mm_castps_si128(_mm_loadh_pi(
      _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d))), reinterpret_cast<const __m64*>(d + step)));
  return hn::SaturatedAdd(rows, VW16{_mm256_cvtepu8_epi16(p)});
}

// Four rows of samples (two AddRowPair results) to d and the next three
// rows.
HWY_INLINE void StoreFourRows(VW16 s01, VW16 s23, uint8_t* d, int step) {
  const __m256i v = _mm256_permute4x64_epi64(_mm256_packus_epi16(s01.raw, s23.raw), 0xD8);
  const __m128i r01 = _mm256_castsi256_si128(v), r23 = _mm256_extracti128_si256(v, 1);
  const ptrdiff_t s = step;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d), r01);
  _mm_storeh_pi(reinterpret_cast<__m64*>(d + s), _mm_castsi128_ps(r01));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 2 * s), r23);
  _mm_storeh_pi(reinterpret_cast<__m64*>(d + 3 * s), _mm_castsi128_ps(r23));
}

// Eight output rows, as four pairs of OutputRowPair (rows 0-1 .. 6-7), onto
// the prediction at d and the next seven rows (or with the intra offset):
// every prediction row is loaded before the first store.
HWY_INLINE void AddAndStoreEightRows(VW16 r01, VW16 r23, VW16 r45, VW16 r67, uint8_t* d, int step, bool add) {
  const ptrdiff_t s = step;
  const VW16 s01 = AddRowPair(r01, d, step, add);
  const VW16 s23 = AddRowPair(r23, d + 2 * s, step, add);
  const VW16 s45 = AddRowPair(r45, d + 4 * s, step, add);
  const VW16 s67 = AddRowPair(r67, d + 6 * s, step, add);
  StoreFourRows(s01, s23, d, step);
  StoreFourRows(s45, s67, d + 4 * s, step);
}

// Whether the extent (after mismatch control) takes one of the shortcuts
// of TransformAndStore that cost less than the whole transform in 256-bit
// vectors: DC only, the corners, row 0 only, column 0 only (blk[7] and
// blk[56] are tested before saturation, which keeps a zero zero).
HWY_INLINE bool ShortcutExtent(uint32_t e, const int16_t* blk) {
  const uint32_t rows = e >> 8, cols = e & 0xFF;
  return (e & 0xFEFE) == 0 || ((e & 0x7E7E) == 0 && blk[7] == 0 && blk[56] == 0) || rows == 1 || cols == 1;
}

#else
#define FV_TRANSFORM_ROWS TransformRows
#endif

// Only row 0 holds coefficients: the other rows' outputs are zero, so every
// column takes the shortcut of IdctColumn, and all output rows are the same.
HWY_INLINE V16 TransformFirstRow(V16 row0) {
  const D32 d32;
  V32 p0 = RowPairs(row0), p1 = hn::Zero(d32), p2 = hn::Zero(d32), p3 = hn::Zero(d32);
  Transpose4(p0, p1, p2, p3);
  V32 o[8];
  RowPass4(p0, p1, p2, p3, o);
  // Lane 0 of o[k] is row 0's output k: columns 0..3 and 4..7 to lanes.
  V32 a = o[0], b = o[1], c = o[2], e = o[3];
  Transpose4(a, b, c, e);
  V32 f = o[4], g = o[5], h = o[6], i = o[7];
  Transpose4(f, g, h, i);
  const V32 dcRounding = hn::Set(d32, kColumnDcRounding);
  // (y0 + 32) >> 6 of the 16-bit y0.
  auto column = [&](V32 y) {
    return hn::ShiftRight<kColumnDcShift>(hn::Add(hn::ShiftRight<16>(hn::ShiftLeft<16>(y)), dcRounding));
  };
  return OutputRow(column(a), column(f));
}

// Only column 0 holds coefficients: row r's outputs all equal the 16-bit
// x0 * 8 of IdctRow's shortcut, so every column gets the same inputs and
// each output row is one value.
HWY_INLINE void TransformFirstColumn(const int16_t* blk, V16* out) {
  const D32 d32;
  auto y = [&](int r) { return static_cast<int32_t>(static_cast<int16_t>(blk[8 * r] * kRowDcScale)); };
  auto pair = [&](int a, int b) {
    return hn::Set(d32, static_cast<int32_t>((static_cast<uint32_t>(y(a)) & 0xFFFF) | (static_cast<uint32_t>(y(b)) << 16)));
  };
  V32 c[8];
  ColumnPass4(pair(0, 4), pair(2, 6), pair(1, 7), pair(3, 5), c);
  for (int k = 0; k < 8; ++k) out[k] = OutputRow(c[k], c[k]);
}

// Only coefficients 0 and 63 (mostly a DC and the +-1 of mismatch
// control): row 0's outputs are all x0 * 8, row 7's are the row formula's
// of the lone x7 (taken from LastRowPairs for +-1, else through the row
// pass in every lane at once, so that they never pass through memory), and
// the rows between are zero.
HWY_INLINE void TransformCorners(const int16_t* blk, V16* out) {
  const D32 d32;
  const V32 zero = hn::Zero(d32);
  // Lane c of a: the pair (0, y7) of column c (0..3), of e: of column c + 4.
  V32 a, e;
  const int16_t last = blk[63];
  if (last == 1 || last == -1) {
    const int32_t* pairs = LastRowPairs().pairs[last > 0 ? 1 : 0];
    a = hn::Load(d32, pairs);
    e = hn::Load(d32, pairs + 4);
  } else {
    V32 o[8];
    RowPass4(zero, zero, PairOf(0, last), zero, o);
    V32 b = o[1], c = o[2], dd = o[3];
    a = o[0];
    Transpose4(a, b, c, dd);
    V32 f = o[5], g = o[6], h = o[7];
    e = o[4];
    Transpose4(e, f, g, h);
    a = hn::ShiftLeft<16>(a);
    e = hn::ShiftLeft<16>(e);
  }
  const V32 top = PairOf(static_cast<int16_t>(blk[0] * kRowDcScale), 0);
  V32 c1[8], c2[8];
  ColumnPass4(top, zero, a, zero, c1);
  ColumnPass4(top, zero, e, zero, c2);
  for (int k = 0; k < 8; ++k) out[k] = OutputRow(c1[k], c2[k]);
}

// The output rows onto the prediction at d (add) or with the intra offset
// 128, clipped to 0..255 by the saturating narrowing: the same as the clip
// table for every sum that can occur.
HWY_INLINE void StoreRow(V16 row, uint8_t* d, bool add) {
  const D16 d16;
  const D8 d8;
  const V16 base = add ? hn::PromoteTo(d16, hn::LoadU(d8, d)) : hn::Set(d16, 128);
  hn::StoreU(hn::DemoteTo(d8, hn::Add(row, base)), d8, d);
}

HWY_INLINE void StoreRows(const V16* rows, uint8_t* d, int step, bool add) {
  for (int k = 0; k < 8; ++k) StoreRow(rows[k], d + static_cast<ptrdiff_t>(step) * k, add);
}

HWY_INLINE void StoreSameRows(V16 row, uint8_t* d, int step, bool add) {
  for (int k = 0; k < 8; ++k) StoreRow(row, d + static_cast<ptrdiff_t>(step) * k, add);
}

// ClampAndToggle on the eight rows in 128-bit vectors, left in r for the
// transform and written back for its reads of single coefficients. The parity of the sum of the
// saturated coefficients is that of the exclusive or of their lowest bits.
HWY_INLINE void ClampAndToggleRows(int16_t* blk, V16* r) {
  const D16 d;
  const hn::Repartition<uint64_t, D16> du64;
  const V16 lo = hn::Set(d, -2048), hi = hn::Set(d, 2047);
  V16 x = hn::Zero(d);
  for (int k = 0; k < 8; ++k) {
    r[k] = hn::Min(hn::Max(hn::LoadU(d, blk + 8 * k), lo), hi);
    x = hn::Xor(x, r[k]);
  }
  const auto halves = hn::BitCast(du64, hn::And(x, hn::Set(d, 1)));
  uint64_t bits = hn::GetLane(halves) ^ hn::GetLane(hn::InterleaveUpper(du64, halves, halves));
  bits ^= bits >> 32;
  bits ^= bits >> 16;
  if ((bits & 1) == 0) {
    alignas(16) static constexpr int16_t kLast[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    r[7] = hn::Xor(r[7], hn::Load(d, kLast));
  }
  for (int k = 0; k < 8; ++k) hn::StoreU(r[k], d, blk + 8 * k);
}

// The transform of a coded block and its store, by what the extent (and,
// after mismatch control, coefficient 63) leaves non-zero. Each case is
// the full formula with terms of zero left out, so all give the plain
// path's samples.
// loneLast: row 7 holds only a +1 at coefficient 63 that mismatch control
// put there, and rows 4 to 6 are zero.
template <class Rows>
HWY_INLINE void TransformAndStore(const int16_t* blk, const Rows& row, uint8_t* d, int step, bool add,
                                  uint32_t extent, bool loneLast = false) {
  const D16 d16;
  const uint32_t rows = extent >> 8, cols = extent & 0xFF;
  V16 out[8];
  if ((extent & 0xFEFE) == 0) {
    // DC only: every output is the column shortcut on the row shortcut.
    const int32_t dc = static_cast<int16_t>(blk[0] * kRowDcScale);
    const int32_t sample = std::clamp((dc + kColumnDcRounding) >> kColumnDcShift, kOutputMin, kOutputMax);
    StoreSameRows(hn::Set(d16, static_cast<int16_t>(sample)), d, step, add);
  } else if ((extent & 0x7E7E) == 0 && blk[7] == 0 && blk[56] == 0) {
    TransformCorners(blk, out);
    StoreRows(out, d, step, add);
  } else if (loneLast) {
    FV_TRANSFORM_ROWS<false, Rows, true>(row, out);
    StoreRows(out, d, step, add);
  } else if (rows == 1) {
    StoreSameRows(TransformFirstRow(row(0)), d, step, add);
  } else if (cols == 1) {
    TransformFirstColumn(blk, out);
    StoreRows(out, d, step, add);
  } else if ((rows & 0xF0) == 0) {
    FV_TRANSFORM_ROWS<false>(row, out);
    StoreRows(out, d, step, add);
  } else {
    FV_TRANSFORM_ROWS<true>(row, out);
    StoreRows(out, d, step, add);
  }
}
#endif  // HWY_TARGET != HWY_SCALAR

#if HWY_TARGET != HWY_SCALAR
// The half-sample prediction of ISO/IEC 13818-2 7.6.4 (and the averaging
// of 7.6.7) in vectors of W bytes, every case in 8-bit lanes: the mean of
// two samples rounded up is the byte average (pavgb on x86-64). The mean
// of four, (a + b + c + d + 2) >> 2, is the average of the two averages
// x = avg(a, b) and y = avg(c, d) less a correction: each average rounds
// up where its sum is odd, and the second rounding errs by one exactly
// when one of the sums is odd and x + y is odd as well, so the correction
// is ((a ^ b) | (c ^ d)) & (x ^ y) & 1. Where the next source line is the
// next row (srcStep == nextLine), each line's average and parity serve two
// rows.
template <int W, bool HX, bool HY, bool AVG>
HWY_INLINE void PredictRowsSimd(const uint8_t* s, int nextLine, int srcStep, uint8_t* d, int dstStep, int h) {
  const hn::FixedTag<uint8_t, W> du8;
  using V = hn::Vec<decltype(du8)>;
  auto finish = [&](V v, uint8_t* to) {
    if constexpr (AVG) v = hn::AverageRound(hn::LoadU(du8, to), v);
    hn::StoreU(v, du8, to);
  };
  if constexpr (HX && HY) {
    const V one = hn::Set(du8, 1);
    auto mean4 = [&](V x0, V p0, V x1, V p1) {
      return hn::Sub(hn::AverageRound(x0, x1), hn::And(hn::And(hn::Or(p0, p1), hn::Xor(x0, x1)), one));
    };
    if (srcStep == nextLine) {
      V a = hn::LoadU(du8, s), a1 = hn::LoadU(du8, s + 1);
      V x0 = hn::AverageRound(a, a1), p0 = hn::Xor(a, a1);
      for (int k = 0; k < h; ++k) {
        s += srcStep;
        a = hn::LoadU(du8, s);
        a1 = hn::LoadU(du8, s + 1);
        const V x1 = hn::AverageRound(a, a1), p1 = hn::Xor(a, a1);
        finish(mean4(x0, p0, x1, p1), d);
        x0 = x1;
        p0 = p1;
        d += dstStep;
      }
    } else {
      for (int k = 0; k < h; ++k) {
        const V a = hn::LoadU(du8, s), a1 = hn::LoadU(du8, s + 1);
        const V b = hn::LoadU(du8, s + nextLine), b1 = hn::LoadU(du8, s + nextLine + 1);
        finish(mean4(hn::AverageRound(a, a1), hn::Xor(a, a1), hn::AverageRound(b, b1), hn::Xor(b, b1)), d);
        s += srcStep;
        d += dstStep;
      }
    }
  } else {
    for (int k = 0; k < h; ++k) {
      V v = hn::LoadU(du8, s);
      if constexpr (HX) v = hn::AverageRound(v, hn::LoadU(du8, s + 1));
      if constexpr (HY) v = hn::AverageRound(v, hn::LoadU(du8, s + nextLine));
      finish(v, d);
      s += srcStep;
      d += dstStep;
    }
  }
}
#endif

// The fast prediction loops, one function each so that every loop keeps
// its values in registers, chosen by one table lookup (DecoderRoutines).
template <int W, bool HX, bool HY, bool AVG>
void PredictKernel(const uint8_t* s, int nextLine, int srcStep, uint8_t* d, int dstStep, int w, int h) {
  if constexpr (W == 0)
    prediction::PredictRows<HX, HY, AVG>(s, nextLine, srcStep, d, dstStep, w, h);
#if HWY_TARGET != HWY_SCALAR
  else
    PredictRowsSimd<W, HX, HY, AVG>(s, nextLine, srcStep, d, dstStep, h);
#else
  else
    prediction::PredictRowsFixed<W, HX, HY, AVG>(s, nextLine, srcStep, d, dstStep, h);
#endif
}

// The two-reference loops (PredictBiKernelFn): each row of both
// predictions in vectors, their rounded mean stored once. Every row of a
// prediction is PredictRowsSimd's without the reuse of a line's average for
// the next row, so the same samples.
template <int W, int kIndex>
void PredictBiKernel(const uint8_t* s1, const uint8_t* s2, int srcStep, uint8_t* d, int dstStep, int h) {
  constexpr bool kHx1 = (kIndex >> 3) & 1, kHy1 = (kIndex >> 2) & 1, kHx2 = (kIndex >> 1) & 1, kHy2 = kIndex & 1;
#if HWY_TARGET != HWY_SCALAR
  const hn::FixedTag<uint8_t, W> du8;
  using V = hn::Vec<decltype(du8)>;
  const V one = hn::Set(du8, 1);
  auto row = [&](const uint8_t* s, auto hx, auto hy) {
    const V a = hn::LoadU(du8, s);
    if constexpr (decltype(hx)::value && decltype(hy)::value) {
      const V a1 = hn::LoadU(du8, s + 1), b = hn::LoadU(du8, s + srcStep), b1 = hn::LoadU(du8, s + srcStep + 1);
      const V x0 = hn::AverageRound(a, a1), x1 = hn::AverageRound(b, b1);
      const V p0 = hn::Xor(a, a1), p1 = hn::Xor(b, b1);
      return hn::Sub(hn::AverageRound(x0, x1), hn::And(hn::And(hn::Or(p0, p1), hn::Xor(x0, x1)), one));
    } else if constexpr (decltype(hx)::value) {
      return hn::AverageRound(a, hn::LoadU(du8, s + 1));
    } else if constexpr (decltype(hy)::value) {
      return hn::AverageRound(a, hn::LoadU(du8, s + srcStep));
    } else {
      return a;
    }
  };
  for (int k = 0; k < h; ++k) {
    const V v1 = row(s1, std::bool_constant<kHx1>(), std::bool_constant<kHy1>());
    const V v2 = row(s2, std::bool_constant<kHx2>(), std::bool_constant<kHy2>());
    hn::StoreU(hn::AverageRound(v1, v2), du8, d);
    s1 += srcStep;
    s2 += srcStep;
    d += dstStep;
  }
#else
  PredictKernel<W, kHx1, kHy1, false>(s1, srcStep, srcStep, d, dstStep, W, h);
  PredictKernel<W, kHx2, kHy2, true>(s2, srcStep, srcStep, d, dstStep, W, h);
#endif
}

template <int W, int... kIndex>
void BiKernelsOfWidth(PredictBiKernelFn* out, std::integer_sequence<int, kIndex...>) {
  ((out[kIndex] = PredictBiKernel<W, kIndex>), ...);
}

void ClampAndToggleFast(int16_t* block) { ClampAndToggleFastBody(block); }
void StoreRowsFast(uint8_t* d, int step, const int16_t* blk, bool add) { StoreRowsFastBody(d, step, blk, add); }

#if HWY_TARGET != HWY_SCALAR
void IdctFast(int16_t* block) {
  V16 out[8];
  FV_TRANSFORM_ROWS<true>(RowsInMemory{block}, out);
  for (int k = 0; k < 8; ++k) hn::StoreU(out[k], D16(), block + 8 * k);
}

#if HWY_TARGET == HWY_AVX2
// Those shortcuts, on the block in memory, in a function of their own so
// that the whole transform does not pay for their stack frame.
HWY_NOINLINE void ShortcutTransformAndStore(const int16_t* blk, uint8_t* d, int step, bool add, uint32_t e) {
  TransformAndStore(blk, RowsInMemory{blk}, d, step, add, e);
}

// A block that held only its DC, saturated to dc and even, so that
// mismatch control made coefficient 63 a +1: each output is
// (256 y0 + DcAndPlusOneRows) >> 14, onto the prediction as in
// ReconstructWide.
HWY_NOINLINE void StoreDcAndPlusOne(int32_t dc, uint8_t* d, int step, bool add) {
  const DcAndLastRows& t = DcAndPlusOneRows();
  const __m256i even = _mm256_set1_epi32(static_cast<int16_t>(dc * kRowDcScale) * kColumnEvenScale);
  auto rowPair = [&](int p) {
    const __m256i a = _mm256_srai_epi32(
        _mm256_add_epi32(even, _mm256_load_si256(reinterpret_cast<const __m256i*>(t.pairs[p][0]))), kColumnShift);
    const __m256i b = _mm256_srai_epi32(
        _mm256_add_epi32(even, _mm256_load_si256(reinterpret_cast<const __m256i*>(t.pairs[p][1]))), kColumnShift);
    return VW16{_mm256_packs_epi32(a, b)};
  };
  AddAndStoreEightRows(rowPair(0), rowPair(1), rowPair(2), rowPair(3), d, step, add);
}

// A block whose only coefficient is the DC x0: every output is the column
// shortcut on the row shortcut, (x0 * 8 (16 bits) + 32) >> 6, onto the
// prediction two rows to a vector as in ReconstructWide (the clip to
// -256..255 is again left to the saturating addition and narrowing).
HWY_NOINLINE void StoreDcOnly(int32_t x0, uint8_t* d, int step, bool add) {
  const int32_t y0 = static_cast<int16_t>(x0 * kRowDcScale);
  const VW16 v = hn::Set(DW16(), static_cast<int16_t>((y0 + kColumnDcRounding) >> kColumnDcShift));
  AddAndStoreEightRows(v, v, v, v, d, step, add);
}

// Only row 0 holds coefficients: all output rows are the column shortcut
// (y + 32) >> 6 of row 0's 16-bit row-pass outputs y. The row formula on
// one row, with output k in lane k: every output is a sum of exact
// products (the pair sums of pmaddwd on the pairs (x0, x1) .. (x6, x7)),
// and outputs 1, 2, 5 and 6 add or subtract the 1/sqrt(2) rotation of
// b4 + b5 or b4 - b5, themselves such sums.
struct FirstRowFactors {
  alignas(32) int32_t sums[4][8];      // pair p, lane k: factors of x(2p), x(2p+1)
  alignas(32) int32_t rotated[4][8];   // the same for b4 + b5 (lanes 1, 6), b4 - b5 (2, 5)
  alignas(32) int32_t sign[8];
};
constexpr FirstRowFactors MakeFirstRowFactors() {
  constexpr int32_t E = kRowEvenScale;
  // Factors of x0..x7 in each output before the rotation terms.
  constexpr int32_t sums[8][8] = {
      {E, W1, W2, W3, E, W5, W6, W7},          // t + a3 + b1
      {E, 0, W6, 0, -E, 0, -W2, 0},            // a0 + a2
      {E, 0, -W6, 0, -E, 0, W2, 0},            // a0 - a2
      {E, W7, -W2, -W5, E, W3, -W6, -W1},      // t - a3 + b6
      {E, -W7, -W2, W5, E, -W3, -W6, W1},      // t - a3 - b6
      {E, 0, -W6, 0, -E, 0, W2, 0},            // a0 - a2
      {E, 0, W6, 0, -E, 0, -W2, 0},            // a0 + a2
      {E, -W1, W2, -W3, E, -W5, W6, -W7},      // t + a3 - b1
  };
  constexpr int32_t plus[8] = {0, W1 + W7, 0, W5 - W3, 0, -(W5 + W3), 0, W7 - W1};   // b4 + b5
  constexpr int32_t minus[8] = {0, W1 - W7, 0, -(W3 + W5), 0, W3 - W5, 0, W1 + W7};  // b4 - b5
  FirstRowFactors f{};
  for (int k = 0; k < 8; ++k) {
    const int32_t* r = k == 1 || k == 6 ? plus : k == 2 || k == 5 ? minus : nullptr;
    for (int p = 0; p < 4; ++p) {
      f.sums[p][k] = PairValue(sums[k][2 * p], sums[k][2 * p + 1]);
      f.rotated[p][k] = r != nullptr ? PairValue(r[2 * p], r[2 * p + 1]) : 0;
    }
    f.sign[k] = k == 1 || k == 2 ? 1 : k == 5 || k == 6 ? -1 : 0;
  }
  return f;
}
constexpr FirstRowFactors kFirstRow = MakeFirstRowFactors();

HWY_NOINLINE void StoreFirstRowOnly(__m128i row0, uint8_t* d, int step, bool add) {
  const DW32 dw;
  const __m256i r = _mm256_broadcastsi128_si256(row0);
  const __m256i q[4] = {_mm256_shuffle_epi32(r, 0x00), _mm256_shuffle_epi32(r, 0x55), _mm256_shuffle_epi32(r, 0xAA),
                        _mm256_shuffle_epi32(r, 0xFF)};
  auto sum = [&](const int32_t (*f)[8]) {
    __m256i s0 = _mm256_madd_epi16(q[0], _mm256_load_si256(reinterpret_cast<const __m256i*>(f[0])));
    __m256i s1 = _mm256_madd_epi16(q[1], _mm256_load_si256(reinterpret_cast<const __m256i*>(f[1])));
    s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(q[2], _mm256_load_si256(reinterpret_cast<const __m256i*>(f[2]))));
    s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(q[3], _mm256_load_si256(reinterpret_cast<const __m256i*>(f[3]))));
    return _mm256_add_epi32(s0, s1);
  };
  const __m256i rotated = MulInvSqrt2V(VW32{sum(kFirstRow.rotated)}).raw;
  __m256i o = _mm256_add_epi32(_mm256_add_epi32(sum(kFirstRow.sums), Const<DW32, kRowRounding>(dw).raw),
                               _mm256_sign_epi32(rotated, _mm256_load_si256(reinterpret_cast<const __m256i*>(kFirstRow.sign))));
  // The 16-bit store of IdctRow, then the column shortcut.
  o = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_srai_epi32(o, kRowShift), 16), 16);
  o = _mm256_srai_epi32(_mm256_add_epi32(o, Const<DW32, kColumnDcRounding>(dw).raw), kColumnDcShift);
  // Row 0's eight outputs in both halves (as two rows of AddRowPair).
  const VW16 v{_mm256_permute4x64_epi64(_mm256_packs_epi32(o, o), 0xD8)};
  AddAndStoreEightRows(v, v, v, v, d, step, add);
}

// Only column 0 holds coefficients: row r's outputs all equal the 16-bit
// x0 * 8 of IdctRow's shortcut, so the column pass runs on the same pairs
// in every lane and each output row is one value; two rows to a vector
// onto the prediction.
HWY_NOINLINE void StoreFirstColumnOnly(const int16_t* blk, uint8_t* d, int step, bool add) {
  const DW32 dw;
  auto y = [&](int r) { return static_cast<int32_t>(static_cast<int16_t>(blk[8 * r] * kRowDcScale)); };
  auto pair = [&](int a, int b) { return hn::Set(dw, PairValue(y(a), y(b))); };
  VW32 c[8];
  ColumnPass4(pair(0, 4), pair(2, 6), pair(1, 7), pair(3, 5), c);
  AddAndStoreEightRows(OutputRowPair(c[0], c[1]), OutputRowPair(c[2], c[3]), OutputRowPair(c[4], c[5]), OutputRowPair(c[6], c[7]), d, step, add);
}

// The four pairs of rows back into the block.
HWY_INLINE void StoreRowPair(VW16 rows, int16_t* blk, int a, int b) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(blk + 8 * a), _mm256_castsi256_si128(rows.raw));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(blk + 8 * b), _mm256_extracti128_si256(rows.raw, 1));
}

// Every other block from its coefficients onto the frame in 256-bit
// vectors (see above), saturated and toggled first with toggle.
HWY_INLINE void ReconstructWide(int16_t* blk, uint8_t* d, int step, bool toggle, bool add, uint16_t extent) {
  const DW32 dw;
  const DW16 dw16;
  if ((extent & 0xFEFE) == 0) {
    if (!toggle) return StoreDcOnly(blk[0], d, step, add);
    // The DC alone (ISO/IEC 13818-2 7.4.3, 7.4.4): saturated, it is the sum
    // of the block, and coefficient 63 becomes +1 when it is even.
    const int32_t dc = std::clamp<int32_t>(blk[0], -2048, 2047);
    if ((dc & 1) == 0) return StoreDcAndPlusOne(dc, d, step, add);
    return StoreDcOnly(dc, d, step, add);
  }
  if (!toggle && (extent >> 8) == 1)
    return StoreFirstRowOnly(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blk)), d, step, add);
  if (!toggle && (extent & 0xFF) == 1) return StoreFirstColumnOnly(blk, d, step, add);
  if (!toggle && ShortcutExtent(extent, blk)) return ShortcutTransformAndStore(blk, d, step, add, extent);
  VW16 r04 = LoadRowPair(blk, 0, 4), r26 = LoadRowPair(blk, 2, 6), r17 = LoadRowPair(blk, 1, 7),
       r35 = LoadRowPair(blk, 3, 5);
  if (toggle) {
    ClampAndTogglePairs(r04, r26, r17, r35);
    // Coefficient 63 as mismatch control left it.
    const uint32_t e = _mm256_extract_epi16(r17.raw, 15) != 0 ? extent | kRasterExtent[63] : extent;
    if ((e >> 8) == 1) return StoreFirstRowOnly(_mm256_castsi256_si128(r04.raw), d, step, add);
    if (ShortcutExtent(e, blk)) {
      StoreRowPair(r04, blk, 0, 4);
      StoreRowPair(r26, blk, 2, 6);
      StoreRowPair(r17, blk, 1, 7);
      StoreRowPair(r35, blk, 3, 5);
      return ShortcutTransformAndStore(blk, d, step, add, e);
    }
  }
  VW32 p0 = RowPairsWide(r04), p1 = RowPairsWide(r26), p2 = RowPairsWide(r17), p3 = RowPairsWide(r35);
  Transpose4(dw, p0, p1, p2, p3);
  VW32 o[8];
  RowPass4(p0, p1, p2, p3, o);
  // The pairs of column k in the lower block, of column k + 4 in the upper
  // (see TransformRowsWide), the low 16 bits of each output.
  VW32 g[4];
  for (int k = 0; k < 4; ++k) {
    const VW32 first = hn::ConcatLowerLower(dw, o[k + 4], o[k]);
    const VW32 second = hn::ShiftLeft<16>(hn::ConcatUpperUpper(dw, o[k + 4], o[k]));
    g[k] = hn::BitCast(dw, hn::OddEven(hn::BitCast(dw16, second), hn::BitCast(dw16, first)));
  }
  Transpose4(dw, g[0], g[1], g[2], g[3]);
  VW32 c[8];
  ColumnPass4(g[0], g[1], g[2], g[3], c);
  AddAndStoreEightRows(OutputRowPair(c[0], c[1]), OutputRowPair(c[2], c[3]), OutputRowPair(c[4], c[5]), OutputRowPair(c[6], c[7]), d, step, add);
}
#endif

// The three steps of a coded block in one function: the transform's output
// rows go from registers onto the prediction, and a block costs one
// indirect call instead of three.
void ReconstructBlockFast(int16_t* blk, uint8_t* d, int step, bool toggle, bool add, uint16_t extent) {
#if HWY_TARGET == HWY_AVX2
  ReconstructWide(blk, d, step, toggle, add, extent);
#else
  if (toggle) {
    V16 r[8];
    ClampAndToggleRows(blk, r);
    const uint32_t e = blk[63] != 0 ? extent | kRasterExtent[63] : extent;
    // Rows 4 to 7 empty before mismatch control: coefficient 63 is 0 or
    // the +1 it made.
    const bool loneLast = (extent & 0xF000) == 0 && blk[63] == 1;
    TransformAndStore(blk, RowsInRegisters{r}, d, step, add, e, loneLast);
  } else {
    TransformAndStore(blk, RowsInMemory{blk}, d, step, add, extent);
  }
#endif
}
#else
void IdctFast(int16_t* block) { IdctFastBody(block); }

void ReconstructBlockFast(int16_t* blk, uint8_t* d, int step, bool toggle, bool add, uint16_t /*extent*/) {
  if (toggle) ClampAndToggleFastBody(blk);
  IdctFastBody(blk);
  StoreRowsFastBody(d, step, blk, add);
}
#endif

template <int W>
void KernelsOfWidth(PredictKernelFn* out) {
  const PredictKernelFn k[8] = {
      PredictKernel<W, false, false, false>, PredictKernel<W, false, false, true>,
      PredictKernel<W, false, true, false>,  PredictKernel<W, false, true, true>,
      PredictKernel<W, true, false, false>,  PredictKernel<W, true, false, true>,
      PredictKernel<W, true, true, false>,   PredictKernel<W, true, true, true>};
  std::copy(k, k + 8, out);
}

}  // namespace

// The table of this target (the level and the coefficient parser are the
// caller's).
void FillRoutines(DecoderRoutines* r) {
  r->target = hwy::TargetName(HWY_TARGET);
  r->clampAndToggle = ClampAndToggleFast;
  r->idct = IdctFast;
  r->storeBlock = StoreRowsFast;
  r->reconstructBlock = ReconstructBlockFast;
  KernelsOfWidth<16>(r->predict[kPredictWidth16]);
  KernelsOfWidth<8>(r->predict[kPredictWidth8]);
  KernelsOfWidth<0>(r->predict[kPredictWidthAny]);
  BiKernelsOfWidth<16>(r->predictBi[0], std::make_integer_sequence<int, 16>());
  BiKernelsOfWidth<8>(r->predictBi[1], std::make_integer_sequence<int, 16>());
}

}  // namespace HWY_NAMESPACE
}  // namespace fast_routines
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fast_routines {

HWY_EXPORT(FillRoutines);

void FillBaselineRoutines(DecoderRoutines* r) { HWY_STATIC_DISPATCH(FillRoutines)(r); }

// The best build where FastTargets() lists none: elsewhere than on x86-64
// Highway's own run-time dispatch chooses it.
void FillDispatchedRoutines(DecoderRoutines* r) {
#if HWY_ARCH_X86_64
  HWY_STATIC_DISPATCH(FillRoutines)(r);
#else
  HWY_DYNAMIC_DISPATCH(FillRoutines)(r);
#endif
}

namespace {

// The instruction sets each Highway target is compiled for (AVX2: x86-64-v3
// with PCLMUL and AES; SSE4: SSE4.2 with PCLMUL and AES; SSSE3), so that on
// x86-64 the program needs only Highway's headers: its shared library
// measures the timer's resolution when it is loaded, which took about 4 ms
// of every run's start (framvesta-cli info takes half that).
[[maybe_unused]] bool RunsAvx2(const CpuFeatures& f) { return f.x86_64_v3 && f.pclmulAes; }
[[maybe_unused]] bool RunsSse4(const CpuFeatures& f) { return f.sse42 && f.pclmulAes; }
[[maybe_unused]] bool RunsSsse3(const CpuFeatures& f) { return f.ssse3; }

}  // namespace

}  // namespace fast_routines

const std::vector<FastTarget>& FastTargets() {
  static const std::vector<FastTarget> targets = {
#if HWY_ARCH_X86_64
#if HWY_TARGETS & HWY_AVX2
      {"avx2", fast_routines::RunsAvx2, fast_routines::N_AVX2::FillRoutines},
#endif
#if HWY_TARGETS & HWY_SSE4
      {"sse4", fast_routines::RunsSse4, fast_routines::N_SSE4::FillRoutines},
#endif
#if HWY_TARGETS & HWY_SSSE3
      {"ssse3", fast_routines::RunsSsse3, fast_routines::N_SSSE3::FillRoutines},
#endif
#endif
  };
  return targets;
}

#if HWY_ARCH_X86_64 && defined(__clang__)
namespace {
bool X86_64_V3FromCpuid() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 7u) return false;
  __cpuid(1, a, b, c, d);
  const bool fma = (c >> 12) & 1, movbe = (c >> 22) & 1, osxsave = (c >> 27) & 1,
             avx = (c >> 28) & 1, f16c = (c >> 29) & 1;
  if (!(fma && movbe && osxsave && avx && f16c)) return false;
  unsigned xcr0Low = 0, xcr0High = 0;
  __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  if ((xcr0Low & 6u) != 6u) return false;  // XMM and YMM state saved
  __cpuid_count(7, 0, a, b, c, d);
  const bool bmi1 = (b >> 3) & 1, avx2 = (b >> 5) & 1, bmi2 = (b >> 8) & 1;
  if (!(bmi1 && avx2 && bmi2)) return false;
  if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000001u) return false;
  __cpuid(0x80000001u, a, b, c, d);
  return (c >> 5) & 1;  // LZCNT
}
}  // namespace
#endif

CpuFeatures ProcessorFeatures() {
  CpuFeatures f;
#if HWY_ARCH_X86_64
  __builtin_cpu_init();
  f.ssse3 = __builtin_cpu_supports("ssse3");
  f.sse42 = __builtin_cpu_supports("sse4.2");
  f.pclmulAes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes");
#if defined(__clang__)
  // clang 14 knows no "x86-64-v3" feature string: its instruction sets read
  // from CPUID (AVX2, BMI1/2, FMA, F16C, MOVBE, LZCNT) and the operating
  // system's saving of the AVX registers (XGETBV), as GCC's check does.
  f.x86_64_v3 = X86_64_V3FromCpuid();
#else
  f.x86_64_v3 = __builtin_cpu_supports("x86-64-v3");
#endif
#endif
  return f;
}
#endif  // HWY_ONCE
