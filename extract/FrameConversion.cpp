// The brightness with its tables, and the conversion of decoded Y, Cb, Cr
// planes into 24-bit BGR rows, plain and vectorised.
#include "extract/FrameConversion.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

#include "image/DibImage.h"
#include "decoder/picture/VectorClones.h"

CBrightness::CBrightness(int32_t percent) : percent_(percent) {
  for (int32_t k = 0; k < 256; ++k) {
    luma_[k] = (k * percent) / 100;
    cr_[k] = ((k - 128) * 359) / 256;  // C++ division truncates toward zero
    cb_[k] = ((k - 128) * 454) / 256;
  }
}

CBrightness::CBrightness(const int32_t luma[256], const int32_t cb[256], const int32_t cr[256])
    : fromPercent_(false) {
  std::copy_n(luma, 256, luma_);
  std::copy_n(cb, 256, cb_);
  std::copy_n(cr, 256, cr_);
}

namespace {
// Only the percent is kept: a job builds its tables from it when it starts.
std::atomic<int32_t> nextBrightness{100};
}  // namespace

void SetBrightness(int32_t percent) { nextBrightness.store(percent, std::memory_order_relaxed); }

CBrightness CurrentBrightness() { return CBrightness(nextBrightness.load(std::memory_order_relaxed)); }

namespace {
inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }
}  // namespace

void ConvertFrameRows(uint8_t* pixelData, int32_t imageWidth, int32_t imageHeight, int32_t stride,
                      const uint8_t* const planes[3], const uint16_t widths[3],
                      const uint16_t heights[3], const CBrightness& brightness) {
  const int32_t* const lumaTable = brightness.Luma();
  const int32_t* const cbTable = brightness.Cb();
  const int32_t* const crTable = brightness.Cr();
  ForEachFramePixel(pixelData, imageWidth, imageHeight, stride, planes, widths, heights,
                    [=](uint8_t* dst, uint8_t y, uint8_t cb, uint8_t cr) {
                      const int32_t l = lumaTable[y];
                      const int32_t b = cbTable[cb];
                      const int32_t r = crTable[cr];
                      dst[0] = Clamp255(l + b);
                      dst[1] = Clamp255(l - r / 2 - b / 5);
                      dst[2] = Clamp255(l + r);
                    });
}

namespace {

// Every table entry of the 16-bit path lies within this bound, so that
// l + b, l - (r / 2 + b / 5) and l + r cannot leave the int16_t range.
constexpr int32_t kTermLimit = 10000;

inline uint8_t Clamp16(int16_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// One BGR row from its luma values and the chroma terms of the row: a plain
// loop over 16-bit values that the compiler vectorises, interleaving B, G and
// R with its grouped stores.
template <class Luma>
[[gnu::always_inline]] inline void StoreRow(uint8_t* dst, const Luma* luma, const int16_t* addB, const int16_t* subG,
                                            const int16_t* addR, int32_t w) {
  for (int32_t x = 0; x < w; ++x) {
    const int16_t l = luma[x];
    dst[3 * x + 0] = Clamp16(static_cast<int16_t>(l + addB[x]));
    dst[3 * x + 1] = Clamp16(static_cast<int16_t>(l - subG[x]));
    dst[3 * x + 2] = Clamp16(static_cast<int16_t>(l + addR[x]));
  }
}

// From luma samples taken as they are (a luma table that maps every sample
// to itself).
FV_VECTOR_CLONES void StoreRowFromSamples(uint8_t* dst, const uint8_t* yRow, const int16_t* addB,
                                          const int16_t* subG, const int16_t* addR, int32_t w) {
  StoreRow(dst, yRow, addB, subG, addR, w);
}

// From luma values already looked up.
FV_VECTOR_CLONES void StoreRowFromLuma(uint8_t* dst, const int16_t* luma, const int16_t* addB,
                                       const int16_t* subG, const int16_t* addR, int32_t w) {
  StoreRow(dst, luma, addB, subG, addR, w);
}

// Luma values of the tables of a percent with 0 <= percent <= 256:
// (k * percent) / 100, whose product fits 16 unsigned bits, so the division
// by the constant vectorises.
FV_VECTOR_CLONES void ScaleLumaRow(int16_t* luma, const uint8_t* yRow, uint16_t percent, int32_t w) {
  for (int32_t x = 0; x < w; ++x) {
    luma[x] = static_cast<int16_t>(static_cast<uint16_t>(yRow[x] * percent) / uint16_t{100});
  }
}

// The chroma terms of one chroma row with the tables of a percent (which
// do not depend on it), worked out instead of looked up so that the loop
// vectorises: blue ((cb - 128) * 454) / 256, red
// ((cr - 128) * 359) / 256, green r / 2 + b / 5, all truncated toward zero.
// With pairs each term covers two pixels.
template <bool kPairs>
inline void StandardChromaTerms(int16_t* __restrict addB, int16_t* __restrict subG, int16_t* __restrict addR,
                                const uint8_t* __restrict cbRow, const uint8_t* __restrict crRow,
                                int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const int16_t b = static_cast<int16_t>(((cbRow[i] - 128) * 454) / 256);
    const int16_t r = static_cast<int16_t>(((crRow[i] - 128) * 359) / 256);
    const int16_t g = static_cast<int16_t>(r / 2 + b / 5);
    if constexpr (kPairs) {
      addB[2 * i] = addB[2 * i + 1] = b;
      subG[2 * i] = subG[2 * i + 1] = g;
      addR[2 * i] = addR[2 * i + 1] = r;
    } else {
      addB[i] = b;
      subG[i] = g;
      addR[i] = r;
    }
  }
}

FV_VECTOR_CLONES void StandardChromaPairs(int16_t* addB, int16_t* subG, int16_t* addR, const uint8_t* cbRow,
                                          const uint8_t* crRow, int32_t pairs) {
  StandardChromaTerms<true>(addB, subG, addR, cbRow, crRow, pairs);
}

FV_VECTOR_CLONES void StandardChromaSingles(int16_t* addB, int16_t* subG, int16_t* addR, const uint8_t* cbRow,
                                            const uint8_t* crRow, int32_t count) {
  StandardChromaTerms<false>(addB, subG, addR, cbRow, crRow, count);
}

// How the luma values of a row are had: the samples themselves (brightness
// 100), scaled by the percent, or looked up.
enum class LumaForm { Identity, Scaled, Table };

LumaForm LumaFormOf(const CBrightness& brightness) {
  if (!brightness.FromPercent()) return LumaForm::Table;
  const int32_t percent = brightness.Percent();
  if (percent == 100) return LumaForm::Identity;
  return percent >= 0 && percent <= 256 ? LumaForm::Scaled : LumaForm::Table;
}

}  // namespace

void ConvertFrameRowsFast(uint8_t* pixelData, int32_t imageWidth, int32_t imageHeight, int32_t stride,
                          const uint8_t* const planes[3], const uint16_t widths[3], const uint16_t heights[3],
                          const CBrightness& brightness) {
  const int32_t w = std::min<int32_t>(widths[0], imageWidth);
  const int32_t h = std::min<int32_t>(heights[0], imageHeight);
  if (w <= 0 || h <= 0) return;
  const int32_t cbShiftX = widths[1] < w ? 1 : 0;
  const int32_t cbShiftY = heights[1] < heights[0] ? 1 : 0;
  const int32_t crShiftX = widths[2] < w ? 1 : 0;
  const int32_t crShiftY = heights[2] < heights[0] ? 1 : 0;
  // The tables in 16 bits: blue b, green r / 2 + b / 5 split into its two
  // quotients (the same integers as the plain code's l - r / 2 - b / 5),
  // red r. Tables with larger entries take the plain conversion.
  int16_t luma16[256], blue16[256], red16[256], greenCb16[256], greenCr16[256];
  for (int32_t k = 0; k < 256; ++k) {
    const int32_t l = brightness.Luma()[k], b = brightness.Cb()[k], r = brightness.Cr()[k];
    if (l < -kTermLimit || l > kTermLimit || b < -kTermLimit || b > kTermLimit || r < -kTermLimit ||
        r > kTermLimit) {
      ConvertFrameRows(pixelData, imageWidth, imageHeight, stride, planes, widths, heights, brightness);
      return;
    }
    luma16[k] = static_cast<int16_t>(l);
    blue16[k] = static_cast<int16_t>(b);
    red16[k] = static_cast<int16_t>(r);
    greenCb16[k] = static_cast<int16_t>(b / 5);
    greenCr16[k] = static_cast<int16_t>(r / 2);
  }
  const LumaForm lumaForm = LumaFormOf(brightness);
  const uint16_t percent = static_cast<uint16_t>(lumaForm == LumaForm::Scaled ? brightness.Percent() : 100);
  const bool standardChroma = brightness.FromPercent();

  // The chroma terms of a row, one per pixel (one spare for the pairs of a
  // subsampled odd width), rebuilt only when a chroma row changes; and the
  // luma values of a row.
  const size_t n = static_cast<size_t>(w) + 1;
  std::vector<int16_t> buffers(4 * n);
  int16_t* const addB = buffers.data();
  int16_t* const subG = addB + n;
  int16_t* const addR = subG + n;
  int16_t* const luma = addR + n;
  int32_t lastCb = -1, lastCr = -1;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t cbY = y >> cbShiftY, crY = y >> crShiftY;
    if (cbY != lastCb || crY != lastCr) {
      const uint8_t* cbRow = planes[1] + static_cast<ptrdiff_t>(cbY) * widths[1];
      const uint8_t* crRow = planes[2] + static_cast<ptrdiff_t>(crY) * widths[2];
      if (standardChroma && cbShiftX == 1 && crShiftX == 1) {
        StandardChromaPairs(addB, subG, addR, cbRow, crRow, (w + 1) / 2);
      } else if (standardChroma && cbShiftX == 0 && crShiftX == 0) {
        StandardChromaSingles(addB, subG, addR, cbRow, crRow, w);
      } else if (cbShiftX == 1 && crShiftX == 1) {
        // Two pixels to a chroma sample: each term looked up once.
        const int32_t pairs = (w + 1) / 2;
        for (int32_t i = 0; i < pairs; ++i) {
          const uint8_t cb = cbRow[i], cr = crRow[i];
          const int16_t b = blue16[cb], r = red16[cr];
          const int16_t g = static_cast<int16_t>(greenCr16[cr] + greenCb16[cb]);
          addB[2 * i] = addB[2 * i + 1] = b;
          subG[2 * i] = subG[2 * i + 1] = g;
          addR[2 * i] = addR[2 * i + 1] = r;
        }
      } else {
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t cb = cbRow[x >> cbShiftX], cr = crRow[x >> crShiftX];
          addB[x] = blue16[cb];
          subG[x] = static_cast<int16_t>(greenCr16[cr] + greenCb16[cb]);
          addR[x] = red16[cr];
        }
      }
      lastCb = cbY;
      lastCr = crY;
    }
    uint8_t* dst = pixelData + static_cast<ptrdiff_t>(imageHeight - 1 - y) * stride;
    const uint8_t* yRow = planes[0] + static_cast<ptrdiff_t>(y) * widths[0];
    switch (lumaForm) {
      case LumaForm::Identity:
        StoreRowFromSamples(dst, yRow, addB, subG, addR, w);
        break;
      case LumaForm::Scaled:
        ScaleLumaRow(luma, yRow, percent, w);
        StoreRowFromLuma(dst, luma, addB, subG, addR, w);
        break;
      case LumaForm::Table:
        for (int32_t x = 0; x < w; ++x) luma[x] = luma16[yRow[x]];
        StoreRowFromLuma(dst, luma, addB, subG, addR, w);
        break;
    }
  }
}

void ConvertFrame(CDibImage& image, const uint8_t* const planes[3], const uint16_t widths[3],
                  const uint16_t heights[3], const CBrightness& brightness) {
  if (image.GetBitsPerPixel() != 24) return;
  ConvertFrameRowsFast(image.PixelData(), image.Width(), image.Height(), image.Stride(), planes,
                       widths, heights, brightness);
}
