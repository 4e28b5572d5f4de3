// Motion-compensated prediction of one macroblock into the current frame
// store (ISO/IEC 13818-2 7.6; ISO/IEC 11172-2 2.4.4.2): frame, field, 16x8
// and dual-prime prediction, half-sample interpolation (7.6.4), averaging of
// forward and backward predictions (7.6.7), and the derivation of dual-prime
// vectors (7.6.3.6). The prediction is written straight into the store; the
// residual is added on top of it afterwards.
//
// Vectors are not limited to the picture by the syntax. A reference that
// reaches outside a plane reads the nearest sample of the same field inside
// it (the plane's edges extended), so a damaged or non-conforming stream never
// makes the prediction read outside the plane buffers.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decoder/picture/CMpegPictureDecoder.h"
#include "decoder/picture/DecoderRoutines.h"

namespace {

// The reference rows of the macroblocks a few places to the right, read
// with this block's vector (neighbours mostly move alike), and the rows of
// the store they will be written to: the planes are far larger than the
// caches, and without a hint each block waits for its rows. Only a hint:
// the addresses are not dereferenced, and a prefetch never faults.
//
// Each row needs one hint per 64 bytes (a cache line), that is per 64 / w
// blocks of width w; the blocks along a row share the rows out (block j of
// such a run takes rows j, j + 64 / w, ...), since a burst of hints only
// fills the processor's queue of outstanding loads and stalls it.
constexpr uintptr_t kPrefetchAhead = 128;

[[gnu::always_inline]] inline void PrefetchAhead(const uint8_t* s, int srcStep, const uint8_t* d, int dstStep,
                                                 int x, int w, int h) {
  const int share = w == 16 ? 4 : w == 8 ? 8 : 1;
  const int first = share == 4 ? (x >> 4) & 3 : share == 8 ? (x >> 3) & 7 : 0;
  const uintptr_t as = static_cast<uintptr_t>(static_cast<ptrdiff_t>(srcStep));
  const uintptr_t bs = static_cast<uintptr_t>(static_cast<ptrdiff_t>(dstStep));
  uintptr_t a = reinterpret_cast<uintptr_t>(s) + kPrefetchAhead + as * static_cast<uintptr_t>(first);
  uintptr_t b = reinterpret_cast<uintptr_t>(d) + kPrefetchAhead + bs * static_cast<uintptr_t>(first);
  const uintptr_t as4 = as * static_cast<uintptr_t>(share), bs4 = bs * static_cast<uintptr_t>(share);
  // h + 1 rows: the half-sample case reads one line more.
  for (int k = first; k <= h; k += share) {
    __builtin_prefetch(reinterpret_cast<const void*>(a), 0, 3);
    __builtin_prefetch(reinterpret_cast<const void*>(b), 1, 3);
    a += as4;
    b += bs4;
  }
}

}  // namespace

// refPlane is the whole reference plane (planeWidth x planeHeight); the source
// lines are the plane rows srcOffsetRows + (lineLength / planeWidth) * n, so a
// field of a frame is addressed as rows of one parity. dst already includes
// the destination field offset.
void CMpegPictureDecoder::PredictPlaneBlock(const uint8_t* refPlane, int planeWidth, int planeHeight,
                                            int srcOffsetRows, uint8_t* dst, int lineLength, int lineStep,
                                            int w, int h, int x, int y, int dx, int dy, bool average,
                                            const uint8_t* refPlane2, uint8_t* dst2) {
  // Plane rows per source line and source lines per block line, 1 or 2
  // (the quotients, without a division for the two usual cases).
  const int rowMul = lineLength == planeWidth ? 1 : lineLength == 2 * planeWidth ? 2 : lineLength / planeWidth;
  const int stepLines = lineStep == lineLength ? 1 : lineStep == 2 * lineLength ? 2 : lineStep / lineLength;
  const int hx = dx & 1, hy = dy & 1;
  int line0 = y + (dy >> 1);
  if (rowMul == 1) {
    // Frame lines: the field offset is one more frame line, and an edge is
    // the frame's edge.
    line0 += srcOffsetRows;
    srcOffsetRows = 0;
  }
  const int col0 = x + (dx >> 1);
  uint8_t* d = dst + lineLength * y + x;

  const int lastLine = line0 + (h - 1) * stepLines + hy;
  const bool inside = line0 >= 0 && col0 >= 0 && col0 + w - 1 + hx <= planeWidth - 1 &&
                      srcOffsetRows + rowMul * lastLine <= planeHeight - 1;
  if (inside) {
    const uint8_t* s = refPlane + static_cast<ptrdiff_t>(srcOffsetRows + rowMul * line0) * planeWidth + col0;
    // The plain level's loops take no hints and serve both chrominance
    // planes by two calls (PredictPlanes).
    if (!plainPaths) PrefetchAhead(s, lineStep, d, lineStep, x, w, h);
    const int width = w == 16 ? kPredictWidth16 : w == 8 ? kPredictWidth8 : kPredictWidthAny;
    const PredictKernelFn kernel = routines->predict[width][PredictKernelIndex(hx, hy, average)];
    kernel(s, lineLength, lineStep, d, lineStep, w, h);
    if (refPlane2) {
      // The second plane of the same size: the same offsets.
      const uint8_t* s2 = refPlane2 + (s - refPlane);
      uint8_t* d2 = dst2 + (d - dst);
      if (!plainPaths) PrefetchAhead(s2, lineStep, d2, lineStep, x, w, h);
      kernel(s2, lineLength, lineStep, d2, lineStep, w, h);
    }
    return;
  }

  // Edge-extended reference: clamp every source line and column.
  const int maxLine = (planeHeight - 1 - srcOffsetRows) / rowMul;
  auto sample = [&](int line, int col) -> int {
    line = std::clamp(line, 0, maxLine);
    col = std::clamp(col, 0, planeWidth - 1);
    return refPlane[static_cast<ptrdiff_t>(srcOffsetRows + rowMul * line) * planeWidth + col];
  };
  for (int k = 0; k < h; ++k) {
    const int line = line0 + k * stepLines;
    for (int i = 0; i < w; ++i) {
      const int c = col0 + i;
      int v = sample(line, c);
      if (hx && hy)
        v = (v + sample(line, c + 1) + sample(line + 1, c) + sample(line + 1, c + 1) + 2) >> 2;
      else if (hx)
        v = (v + sample(line, c + 1) + 1) >> 1;
      else if (hy)
        v = (v + sample(line + 1, c) + 1) >> 1;
      d[i] = static_cast<uint8_t>(average ? (d[i] + v + 1) >> 1 : v);
    }
    d += lineStep;
  }
  if (refPlane2)
    PredictPlaneBlock(refPlane2, planeWidth, planeHeight, srcOffsetRows, dst2, lineLength, lineStep, w, h, x, y, dx,
                      dy, average);
}

// Luminance with the given geometry, then both chrominance planes with the
// geometry scaled to the chroma format; chrominance vectors are the luminance
// vectors divided by two with truncation toward zero (7.6.3.7).
void CMpegPictureDecoder::PredictPlanes(uint8_t* const ref[3], int srcField, int dstField, int lineLength,
                                        int lineStep, int w, int h, int x, int y, int dx, int dy, bool average) {
  PredictPlaneBlock(ref[0], coded_width, coded_height, srcField, current[0] + (dstField ? lineStep / 2 : 0),
                    lineLength, lineStep, w, h, x, y, dx, dy, average);
  if (chromaFormat != 3) {
    lineLength /= 2;
    lineStep /= 2;
    w /= 2;
    x /= 2;
    dx /= 2;
    if (chromaFormat == 1) {
      h /= 2;
      y /= 2;
      dy /= 2;
    }
  }
  if (!plainPaths) {
    // Both chrominance planes in one call: same size, same offsets.
    PredictPlaneBlock(ref[1], chroma_width, chroma_height, srcField, current[1] + (dstField ? lineStep / 2 : 0),
                      lineLength, lineStep, w, h, x, y, dx, dy, average, ref[2],
                      current[2] + (dstField ? lineStep / 2 : 0));
    return;
  }
  for (int p = 1; p < 3; ++p)
    PredictPlaneBlock(ref[p], chroma_width, chroma_height, srcField, current[p] + (dstField ? lineStep / 2 : 0),
                      lineLength, lineStep, w, h, x, y, dx, dy, average);
}

// The most common prediction of all (every MPEG-1 macroblock and the frame
// prediction of MPEG-2 frame pictures): the arithmetic of PredictPlanes and
// PredictPlaneBlock for srcField = dstField = 0 and lineLength = lineStep =
// coded_width, where a plane row is a source line, without their divisions
// and general edge tests; the same kernels on the same samples.
[[gnu::always_inline]] inline void CMpegPictureDecoder::PredictFrameMacroblock(uint8_t* const ref[3], int x, int y,
                                                                              int dx, int dy, bool average) {
  const int W = coded_width;
  const int line0 = y + (dy >> 1), col0 = x + (dx >> 1);
  const int hx = dx & 1, hy = dy & 1;
  // Chrominance vectors: halved with truncation toward zero (7.6.3.7).
  const int cdx = dx / 2, cdy = dy / 2;
  const int cx = x / 2, cy = y / 2;
  const int cLine0 = cy + (cdy >> 1), cCol0 = cx + (cdx >> 1);
  const int chx = cdx & 1, chy = cdy & 1;
  const int CW = W / 2;
  if (chromaFormat != 1 || chroma_width != CW || line0 < 0 || col0 < 0 || col0 + 15 + hx > W - 1 ||
      line0 + 15 + hy > coded_height - 1 || cLine0 < 0 || cCol0 < 0 || cCol0 + 7 + chx > CW - 1 ||
      cLine0 + 7 + chy > chroma_height - 1) {
    PredictPlanes(ref, 0, 0, W, W, 16, 16, x, y, dx, dy, average);
    return;
  }
  const ptrdiff_t luma = static_cast<ptrdiff_t>(line0) * W + col0;
  uint8_t* const d = current[0] + static_cast<ptrdiff_t>(y) * W + x;
  PrefetchAhead(ref[0] + luma, W, d, W, x, 16, 16);
  routines->predict[kPredictWidth16][PredictKernelIndex(hx, hy, average)](ref[0] + luma, W, W, d, W, 16, 16);
  const ptrdiff_t chroma = static_cast<ptrdiff_t>(cLine0) * CW + cCol0;
  const ptrdiff_t at = static_cast<ptrdiff_t>(cy) * CW + cx;
  const PredictKernelFn kernel = routines->predict[kPredictWidth8][PredictKernelIndex(chx, chy, average)];
  PrefetchAhead(ref[1] + chroma, CW, current[1] + at, CW, cx, 8, 8);
  kernel(ref[1] + chroma, CW, CW, current[1] + at, CW, 8, 8);
  PrefetchAhead(ref[2] + chroma, CW, current[2] + at, CW, cx, 8, 8);
  kernel(ref[2] + chroma, CW, CW, current[2] + at, CW, 8, 8);
}

// Frame prediction of a 4:2:0 macroblock from both references averaged
// (7.6.7) in one pass of PredictBiKernelFn per plane; false (nothing
// written) where PredictFrameMacroblock would leave its fast case for
// either vector.
bool CMpegPictureDecoder::PredictFrameMacroblockBi(int x, int y, int dx1, int dy1, int dx2, int dy2) {
  const int W = coded_width, CW = W / 2;
  if (chromaFormat != 1 || chroma_width != CW) return false;
  struct Place {
    ptrdiff_t luma, chroma;
    int hx, hy, chx, chy;
  };
  // The reference offsets of one vector, as in PredictFrameMacroblock.
  auto place = [&](int dx, int dy, Place& p) {
    const int line0 = y + (dy >> 1), col0 = x + (dx >> 1);
    p.hx = dx & 1;
    p.hy = dy & 1;
    const int cdx = dx / 2, cdy = dy / 2;
    const int cLine0 = y / 2 + (cdy >> 1), cCol0 = x / 2 + (cdx >> 1);
    p.chx = cdx & 1;
    p.chy = cdy & 1;
    if (line0 < 0 || col0 < 0 || col0 + 15 + p.hx > W - 1 || line0 + 15 + p.hy > coded_height - 1 || cLine0 < 0 ||
        cCol0 < 0 || cCol0 + 7 + p.chx > CW - 1 || cLine0 + 7 + p.chy > chroma_height - 1)
      return false;
    p.luma = static_cast<ptrdiff_t>(line0) * W + col0;
    p.chroma = static_cast<ptrdiff_t>(cLine0) * CW + cCol0;
    return true;
  };
  Place f, b;
  if (!place(dx1, dy1, f) || !place(dx2, dy2, b)) return false;
  uint8_t* const d = current[0] + static_cast<ptrdiff_t>(y) * W + x;
  PrefetchAhead(olderRef[0] + f.luma, W, d, W, x, 16, 16);
  PrefetchAhead(newerRef[0] + b.luma, W, d, W, x, 16, 16);
  routines->predictBi[0][PredictBiKernelIndex(f.hx, f.hy, b.hx, b.hy)](olderRef[0] + f.luma, newerRef[0] + b.luma, W,
                                                                       d, W, 16);
  const ptrdiff_t at = static_cast<ptrdiff_t>(y / 2) * CW + x / 2;
  const PredictBiKernelFn kernel = routines->predictBi[1][PredictBiKernelIndex(f.chx, f.chy, b.chx, b.chy)];
  for (int c = 1; c <= 2; ++c) {
    PrefetchAhead(olderRef[c] + f.chroma, CW, current[c] + at, CW, x / 2, 8, 8);
    PrefetchAhead(newerRef[c] + b.chroma, CW, current[c] + at, CW, x / 2, 8, 8);
    kernel(olderRef[c] + f.chroma, newerRef[c] + b.chroma, CW, current[c] + at, CW, 8);
  }
  return true;
}

// The same for field prediction in a frame picture: PredictPlanes with
// lineLength = lineStep = 2 coded_width, so that a field line is every
// other plane row from row srcField on and the destination rows are those
// of field dstField.
[[gnu::always_inline]] inline void CMpegPictureDecoder::PredictFieldOfFrame(uint8_t* const ref[3], int srcField,
                                                                           int dstField, int x, int y, int dx, int dy,
                                                                           bool average) {
  const int W = coded_width, CW = W / 2;
  const int line0 = y + (dy >> 1), col0 = x + (dx >> 1);
  const int hx = dx & 1, hy = dy & 1;
  const int cdx = dx / 2, cdy = dy / 2;
  const int cx = x / 2, cy = y / 2;
  const int cLine0 = cy + (cdy >> 1), cCol0 = cx + (cdx >> 1);
  const int chx = cdx & 1, chy = cdy & 1;
  if (chromaFormat != 1 || chroma_width != CW || line0 < 0 || col0 < 0 || col0 + 15 + hx > W - 1 ||
      srcField + 2 * (line0 + 7 + hy) > coded_height - 1 || cLine0 < 0 || cCol0 < 0 || cCol0 + 7 + chx > CW - 1 ||
      srcField + 2 * (cLine0 + 3 + chy) > chroma_height - 1) {
    PredictPlanes(ref, srcField, dstField, 2 * W, 2 * W, 16, 8, x, y, dx, dy, average);
    return;
  }
  const uint8_t* const s = ref[0] + static_cast<ptrdiff_t>(srcField + 2 * line0) * W + col0;
  uint8_t* const d = current[0] + dstField * W + static_cast<ptrdiff_t>(2 * W) * y + x;
  PrefetchAhead(s, 2 * W, d, 2 * W, x, 16, 8);
  routines->predict[kPredictWidth16][PredictKernelIndex(hx, hy, average)](s, 2 * W, 2 * W, d, 2 * W, 16, 8);
  const ptrdiff_t chroma = static_cast<ptrdiff_t>(srcField + 2 * cLine0) * CW + cCol0;
  const ptrdiff_t at = dstField * CW + static_cast<ptrdiff_t>(W) * cy + cx;
  const PredictKernelFn kernel = routines->predict[kPredictWidth8][PredictKernelIndex(chx, chy, average)];
  PrefetchAhead(ref[1] + chroma, W, current[1] + at, W, cx, 8, 4);
  kernel(ref[1] + chroma, W, W, current[1] + at, W, 8, 4);
  PrefetchAhead(ref[2] + chroma, W, current[2] + at, W, cx, 8, 4);
  kernel(ref[2] + chroma, W, W, current[2] + at, W, 8, 4);
}

namespace {
// Rounds k / 2 half away from zero: (k + (k > 0)) >> 1 (7.6.3.6).
int HalfAway(int k) { return (k + (k > 0 ? 1 : 0)) >> 1; }
// The same for 3k / 2 with the sign of k.
int ThreeHalvesAway(int k) { return (3 * k + (k > 0 ? 1 : 0)) >> 1; }
}  // namespace

void CMpegPictureDecoder::DeriveDualPrimeVectors(const int8_t delta[2], int mx, int my, int out[2][2]) const {
  const int8_t* dm = delta;
  const MpegHeaders& h = BaseHeaders();
  if (h.picture_structure == FRAME_PICTURE) {
    if (h.top_field_first) {
      out[0][0] = HalfAway(mx) + dm[0];
      out[0][1] = HalfAway(my) + dm[1] - 1;
      out[1][0] = ThreeHalvesAway(mx) + dm[0];
      out[1][1] = ThreeHalvesAway(my) + dm[1] + 1;
    } else {
      out[0][0] = ThreeHalvesAway(mx) + dm[0];
      out[0][1] = ThreeHalvesAway(my) + dm[1] - 1;
      out[1][0] = HalfAway(mx) + dm[0];
      out[1][1] = HalfAway(my) + dm[1] + 1;
    }
  } else {
    out[0][0] = HalfAway(mx) + dm[0];
    out[0][1] = HalfAway(my) + dm[1] + (h.picture_structure == TOP_FIELD ? -1 : 1);
    out[1][0] = out[0][0];
    out[1][1] = out[0][1];
  }
}

void CMpegPictureDecoder::PredictMacroblock(int bx, int by, uint8_t predictionType, const uint8_t mvfs[2][2],
                                            const int8_t dmvec[2], uint8_t weightPair) {
  const MpegHeaders& h = BaseHeaders();
  const int W = coded_width;
  const uint8_t type = macroblock_type[currentLayer];
  const int16_t(&pmv)[2][2][2] = PMV;
  int top = weightPair % 3;
  int bottom = weightPair / 3;
  const bool framePicture = h.picture_structure == FRAME_PICTURE;

  if (framePicture && predictionType == PRED_FRAME && !plainPaths && weightPair == 0) {
    // Frame prediction with nothing to average it onto (weight class 0),
    // the usual case, as the general code below gives it: forward (also
    // the zero vector of a P macroblock without forward motion), then
    // backward averaged onto it; both references in one pass where they
    // can be.
    const bool forward = (type & MB_MOTION_FORWARD) || h.picture_coding_type == PICTURE_P;
    const bool backward = (type & MB_MOTION_BACKWARD) != 0;
    if (forward && backward && PredictFrameMacroblockBi(bx, by, pmv[0][0][0], pmv[0][0][1], pmv[0][1][0], pmv[0][1][1]))
      return;
    if (forward) PredictFrameMacroblock(olderRef, bx, by, pmv[0][0][0], pmv[0][0][1], false);
    if (backward) PredictFrameMacroblock(newerRef, bx, by, pmv[0][1][0], pmv[0][1][1], forward);
    return;
  }

  if ((type & MB_MOTION_FORWARD) || h.picture_coding_type == PICTURE_P) {
    const bool forwardFlag = (type & MB_MOTION_FORWARD) != 0;
    if (framePicture) {
      if (predictionType == PRED_FRAME || !forwardFlag) {
        if (!plainPaths && top == bottom && top < 2) {
          // Both fields alike: one pass over the frame lines.
          PredictFrameMacroblock(olderRef, bx, by, pmv[0][0][0], pmv[0][0][1], top);
        } else {
          if (top < 2) PredictPlanes(olderRef, 0, 0, W, 2 * W, 16, 8, bx, by, pmv[0][0][0], pmv[0][0][1], top);
          if (bottom < 2) PredictPlanes(olderRef, 1, 1, W, 2 * W, 16, 8, bx, by, pmv[0][0][0], pmv[0][0][1], bottom);
        }
      } else if (predictionType == PRED_FIELD && !plainPaths) {
        if (top < 2) PredictFieldOfFrame(olderRef, mvfs[0][0], 0, bx, by / 2, pmv[0][0][0], pmv[0][0][1] >> 1, top);
        if (bottom < 2)
          PredictFieldOfFrame(olderRef, mvfs[1][0], 1, bx, by / 2, pmv[1][0][0], pmv[1][0][1] >> 1, bottom);
      } else if (predictionType == PRED_FIELD) {
        if (top < 2)
          PredictPlanes(olderRef, mvfs[0][0], 0, 2 * W, 2 * W, 16, 8, bx, by / 2, pmv[0][0][0], pmv[0][0][1] >> 1,
                        top);
        if (bottom < 2)
          PredictPlanes(olderRef, mvfs[1][0], 1, 2 * W, 2 * W, 16, 8, bx, by / 2, pmv[1][0][0], pmv[1][0][1] >> 1,
                        bottom);
      } else if (predictionType == PRED_DUAL_PRIME) {
        int d[2][2];
        const int mx = pmv[0][0][0], my = pmv[0][0][1] >> 1;
        DeriveDualPrimeVectors(dmvec, mx, my, d);
        if (top < 2) {
          PredictPlanes(olderRef, 0, 0, 2 * W, 2 * W, 16, 8, bx, by / 2, mx, my, false);
          PredictPlanes(olderRef, 1, 0, 2 * W, 2 * W, 16, 8, bx, by / 2, d[0][0], d[0][1], true);
        }
        if (bottom < 2) {
          PredictPlanes(olderRef, 1, 1, 2 * W, 2 * W, 16, 8, bx, by / 2, mx, my, false);
          PredictPlanes(olderRef, 0, 1, 2 * W, 2 * W, 16, 8, bx, by / 2, d[1][0], d[1][1], true);
        }
      }
    } else {
      const int currentField = h.picture_structure == BOTTOM_FIELD ? 1 : 0;
      const bool secondP = h.picture_coding_type == PICTURE_P && IsSecondField();
      uint8_t* const* r1 = (secondP && mvfs[0][0] != currentField) ? newerRef : olderRef;
      uint8_t* const* r2 = (secondP && mvfs[1][0] != currentField) ? newerRef : olderRef;
      if (predictionType == PRED_FIELD || !forwardFlag) {
        if (top < 2) PredictPlanes(r1, mvfs[0][0], 0, 2 * W, 2 * W, 16, 16, bx, by, pmv[0][0][0], pmv[0][0][1], top);
      } else if (predictionType == PRED_16X8) {
        if (top < 2) {
          PredictPlanes(r1, mvfs[0][0], 0, 2 * W, 2 * W, 16, 8, bx, by, pmv[0][0][0], pmv[0][0][1], top);
          PredictPlanes(r2, mvfs[1][0], 0, 2 * W, 2 * W, 16, 8, bx, by + 8, pmv[1][0][0], pmv[1][0][1], top);
        }
      } else if (predictionType == PRED_DUAL_PRIME) {
        int d[2][2];
        DeriveDualPrimeVectors(dmvec, pmv[0][0][0], pmv[0][0][1], d);
        uint8_t* const* rd = IsSecondField() ? newerRef : olderRef;
        PredictPlanes(olderRef, currentField, 0, 2 * W, 2 * W, 16, 16, bx, by, pmv[0][0][0], pmv[0][0][1], false);
        PredictPlanes(rd, 1 - currentField, 0, 2 * W, 2 * W, 16, 16, bx, by, d[0][0], d[0][1], true);
      }
    }
    top = bottom = 1;
  }

  if (type & MB_MOTION_BACKWARD) {
    if (framePicture) {
      if (predictionType == PRED_FRAME) {
        if (!plainPaths && top == bottom && top < 2) {
          PredictFrameMacroblock(newerRef, bx, by, pmv[0][1][0], pmv[0][1][1], top);
        } else {
          if (top < 2) PredictPlanes(newerRef, 0, 0, W, 2 * W, 16, 8, bx, by, pmv[0][1][0], pmv[0][1][1], top);
          if (bottom < 2) PredictPlanes(newerRef, 1, 1, W, 2 * W, 16, 8, bx, by, pmv[0][1][0], pmv[0][1][1], bottom);
        }
      } else if (!plainPaths) {
        if (top < 2) PredictFieldOfFrame(newerRef, mvfs[0][1], 0, bx, by / 2, pmv[0][1][0], pmv[0][1][1] >> 1, top);
        if (bottom < 2)
          PredictFieldOfFrame(newerRef, mvfs[1][1], 1, bx, by / 2, pmv[1][1][0], pmv[1][1][1] >> 1, bottom);
      } else {
        if (top < 2)
          PredictPlanes(newerRef, mvfs[0][1], 0, 2 * W, 2 * W, 16, 8, bx, by / 2, pmv[0][1][0], pmv[0][1][1] >> 1,
                        top);
        if (bottom < 2)
          PredictPlanes(newerRef, mvfs[1][1], 1, 2 * W, 2 * W, 16, 8, bx, by / 2, pmv[1][1][0], pmv[1][1][1] >> 1,
                        bottom);
      }
    } else if (predictionType == PRED_FIELD) {
      PredictPlanes(newerRef, mvfs[0][1], 0, 2 * W, 2 * W, 16, 16, bx, by, pmv[0][1][0], pmv[0][1][1], top);
    } else if (predictionType == PRED_16X8) {
      PredictPlanes(newerRef, mvfs[0][1], 0, 2 * W, 2 * W, 16, 8, bx, by, pmv[0][1][0], pmv[0][1][1], top);
      PredictPlanes(newerRef, mvfs[1][1], 0, 2 * W, 2 * W, 16, 8, bx, by + 8, pmv[1][1][0], pmv[1][1][1], top);
    }
  }
}
