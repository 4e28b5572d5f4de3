// The half-sample prediction loops (ISO/IEC 13818-2 7.6.4, averaging of
// 7.6.7), shared by the plain prediction (DecoderRoutines.cpp) and the fast
// one (FastRoutines.cpp), which builds them for each instruction set.
#pragma once

#include <cstdint>
#include <cstring>

namespace prediction {

// A prediction sample at half-sample position (ISO/IEC 13818-2 clause
// 7.6.4): the mean of the two or four neighbours, rounded up.
template <bool HX, bool HY>
[[gnu::always_inline]] inline int HalfSample(const uint8_t* s, int i, int nextLine) {
  if (HX && HY) return (s[i] + s[i + 1] + s[i + nextLine] + s[i + nextLine + 1] + 2) >> 2;
  if (HX) return (s[i] + s[i + 1] + 1) >> 1;
  if (HY) return (s[i] + s[i + nextLine] + 1) >> 1;
  return s[i];
}

// One prediction loop per half-sample case, each with and without averaging.
template <bool HX, bool HY, bool AVG>
[[gnu::always_inline]] inline void PredictRows(const uint8_t* s, int nextLine, int srcStep, uint8_t* d, int dstStep, int w, int h) {
  for (int k = 0; k < h; ++k) {
    for (int i = 0; i < w; ++i) {
      const int v = HalfSample<HX, HY>(s, i, nextLine);
      d[i] = static_cast<uint8_t>(AVG ? (d[i] + v + 1) >> 1 : v);
    }
    s += srcStep;
    d += dstStep;
  }
}

// The same loops with the block width known when compiling. Each row is
// loaded into local arrays first (the row, the row shifted by one sample,
// the next line, the destination when averaging), so that the compiler
// sees no overlap between loads and stores and makes each row a few vector
// operations: byte averages for the two-neighbour cases and the averaging,
// 16-bit sums for the four-neighbour case.
template <int W, bool HX, bool HY, bool AVG>
[[gnu::always_inline]] inline void PredictRowsFixed(const uint8_t* s, int nextLine, int srcStep, uint8_t* d, int dstStep, int h) {
  for (int k = 0; k < h; ++k) {
    uint8_t a[W], a1[W], b[W], b1[W], cur[W], out[W];
    std::memcpy(a, s, W);
    if (HX) std::memcpy(a1, s + 1, W);
    if (HY) std::memcpy(b, s + nextLine, W);
    if (HX && HY) std::memcpy(b1, s + nextLine + 1, W);
    if (AVG) std::memcpy(cur, d, W);
    for (int i = 0; i < W; ++i) {
      int v;
      if (HX && HY)
        v = (a[i] + a1[i] + b[i] + b1[i] + 2) >> 2;
      else if (HX)
        v = (a[i] + a1[i] + 1) >> 1;
      else if (HY)
        v = (a[i] + b[i] + 1) >> 1;
      else
        v = a[i];
      out[i] = static_cast<uint8_t>(AVG ? (cur[i] + v + 1) >> 1 : v);
    }
    std::memcpy(d, out, W);
    s += srcStep;
    d += dstStep;
  }
}

}  // namespace prediction
