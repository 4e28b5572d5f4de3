// The decoder's fast block routines (DecoderRoutines.h), built once for
// each instruction set Highway targets: this file is compiled again for
// every target by hwy/foreach_target.h, each time inside that target's
// namespace and with its instruction set enabled, and FillRoutines of the
// baseline target or of the best target the processor runs fills a table.
//
// The routines are portable integer code the compiler vectorises for the
// target at hand; every one gives the same results as its plain twin.
//
// AVX-512 is left out: these loops are written for eight 32-bit lanes, and
// its build of the transform took 10 to 20% longer per block than the AVX2
// build on an AVX-512 processor (bench_idct_bench, pinned to one core).
#define HWY_DISABLED_TARGETS (HWY_AVX3 | HWY_AVX3_DL)
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "decoder/picture/FastRoutines.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
inline int32_t MulInvSqrt2Narrow(int32_t x) { return kInvSqrt2 * (x >> 8) + ((kInvSqrt2 * (x & 255) + 128) >> 8); }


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

// The fast prediction loops, one function each so that every loop keeps
// its values in registers, chosen by one table lookup (DecoderRoutines).
template <int W, bool HX, bool HY, bool AVG>
void PredictKernel(const uint8_t* s, int nextLine, int srcStep, uint8_t* d, int dstStep, int w, int h) {
  if constexpr (W == 0)
    prediction::PredictRows<HX, HY, AVG>(s, nextLine, srcStep, d, dstStep, w, h);
  else
    prediction::PredictRowsFixed<W, HX, HY, AVG>(s, nextLine, srcStep, d, dstStep, h);
}

void IdctFast(int16_t* block) { IdctFastBody(block); }
void ClampAndToggleFast(int16_t* block) { ClampAndToggleFastBody(block); }
void StoreRowsFast(uint8_t* d, int step, const int16_t* blk, bool add) { StoreRowsFastBody(d, step, blk, add); }

// The three steps of a coded block in one function: the block stays in
// the caches (mostly in registers) between them, and a block costs one
// indirect call instead of three.
void ReconstructBlockFast(int16_t* blk, uint8_t* d, int step, bool toggle, bool add) {
  if (toggle) ClampAndToggleFastBody(blk);
  IdctFastBody(blk);
  StoreRowsFastBody(d, step, blk, add);
}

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
}

}  // namespace HWY_NAMESPACE
}  // namespace fast_routines
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fast_routines {

HWY_EXPORT(FillRoutines);

void FillBaselineRoutines(DecoderRoutines* r) { HWY_STATIC_DISPATCH(FillRoutines)(r); }
void FillBestRoutines(DecoderRoutines* r) { HWY_DYNAMIC_DISPATCH(FillRoutines)(r); }

}  // namespace fast_routines
#endif  // HWY_ONCE
