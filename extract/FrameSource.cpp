// Frame rate table, brightness tables and the YCbCr to BGR conversion.
#include "FrameSource.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "DibImage.h"
#include "MpegDecoder.h"

double framesPerSecond = 0.0;
int32_t lastFrameIndex = 0;
int32_t lumaTable[256];
int32_t crTable[256];
int32_t cbTable[256];

double ApplicationFrameRate(int32_t frameRateCode) {
  switch (frameRateCode) {
    case 1: return 23.976;
    case 2: return 24;
    case 3: return 25;
    case 4: return 29.97;
    case 5: return 30;
    case 6: return 50;
    case 7: return 59.94;
    case 8: return 60;
    default: return 0;
  }
}

void SetBrightness(int32_t percent) {
  for (int32_t k = 0; k < 256; ++k) {
    lumaTable[k] = (k * percent) / 100;
    crTable[k] = ((k - 128) * 359) / 256;  // C++ division truncates toward zero
    cbTable[k] = ((k - 128) * 454) / 256;
  }
}

namespace {
inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }
}  // namespace

void ConvertFrameRows(uint8_t* pixelData, int32_t imageWidth, int32_t imageHeight, int32_t stride,
                      const uint8_t* const planes[3], const uint16_t widths[3],
                      const uint16_t heights[3]) {
  const int32_t w = std::min<int32_t>(widths[0], imageWidth);
  const int32_t h = std::min<int32_t>(heights[0], imageHeight);
  // A chroma plane narrower (lower) than the luma plane is subsampled by two
  // in that direction (ISO/IEC 13818-2 clause 6.1.1.8).
  const int32_t cbShiftX = widths[1] < w ? 1 : 0;
  const int32_t cbShiftY = heights[1] < heights[0] ? 1 : 0;
  const int32_t crShiftX = widths[2] < w ? 1 : 0;
  const int32_t crShiftY = heights[2] < heights[0] ? 1 : 0;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* dst = pixelData + static_cast<ptrdiff_t>(imageHeight - 1 - y) * stride;
    const uint8_t* yRow = planes[0] + static_cast<ptrdiff_t>(y) * widths[0];
    const uint8_t* cbRow = planes[1] + static_cast<ptrdiff_t>(y >> cbShiftY) * widths[1];
    const uint8_t* crRow = planes[2] + static_cast<ptrdiff_t>(y >> crShiftY) * widths[2];
    for (int32_t x = 0; x < w; ++x) {
      const int32_t l = lumaTable[yRow[x]];
      const int32_t b = cbTable[cbRow[x >> cbShiftX]];
      const int32_t r = crTable[crRow[x >> crShiftX]];
      dst[3 * x + 0] = Clamp255(l + b);
      dst[3 * x + 1] = Clamp255(l - r / 2 - b / 5);
      dst[3 * x + 2] = Clamp255(l + r);
    }
  }
}

void ConvertFrameRowsFast(uint8_t* pixelData, int32_t imageWidth, int32_t imageHeight, int32_t stride,
                          const uint8_t* const planes[3], const uint16_t widths[3], const uint16_t heights[3]) {
  const int32_t w = std::min<int32_t>(widths[0], imageWidth);
  const int32_t h = std::min<int32_t>(heights[0], imageHeight);
  if (w <= 0 || h <= 0) return;
  const int32_t cbShiftX = widths[1] < w ? 1 : 0;
  const int32_t cbShiftY = heights[1] < heights[0] ? 1 : 0;
  const int32_t crShiftX = widths[2] < w ? 1 : 0;
  const int32_t crShiftY = heights[2] < heights[0] ? 1 : 0;
  // The span of every sum the pixels can take, from the tables as they
  // stand; a clamp table over it replaces the comparisons.
  int32_t lMin = lumaTable[0], lMax = lumaTable[0], bMin = cbTable[0], bMax = cbTable[0];
  int32_t rMin = crTable[0], rMax = crTable[0], b5Min = cbTable[0] / 5, b5Max = b5Min, r2Min = crTable[0] / 2,
          r2Max = r2Min;
  for (int32_t k = 0; k < 256; ++k) {
    lMin = std::min(lMin, lumaTable[k]);
    lMax = std::max(lMax, lumaTable[k]);
    bMin = std::min(bMin, cbTable[k]);
    bMax = std::max(bMax, cbTable[k]);
    rMin = std::min(rMin, crTable[k]);
    rMax = std::max(rMax, crTable[k]);
    b5Min = std::min(b5Min, cbTable[k] / 5);
    b5Max = std::max(b5Max, cbTable[k] / 5);
    r2Min = std::min(r2Min, crTable[k] / 2);
    r2Max = std::max(r2Max, crTable[k] / 2);
  }
  const int64_t low = std::min({int64_t{lMin} + bMin, int64_t{lMin} - r2Max - b5Max, int64_t{lMin} + rMin});
  const int64_t high = std::max({int64_t{lMax} + bMax, int64_t{lMax} - r2Min - b5Min, int64_t{lMax} + rMax});
  if (high - low > (1 << 20)) {
    ConvertFrameRows(pixelData, imageWidth, imageHeight, stride, planes, widths, heights);
    return;
  }
  std::vector<uint8_t> clampTable(static_cast<size_t>(high - low + 1));
  for (int64_t v = low; v <= high; ++v) clampTable[static_cast<size_t>(v - low)] = Clamp255(static_cast<int32_t>(v));
  const uint8_t* const clamp = clampTable.data() - low;
  // The chroma terms of a row, one per pixel, rebuilt only when a chroma
  // row changes: blue l + b, green l - (r / 2 + b / 5) (the same integers as
  // l - r / 2 - b / 5), red l + r.
  std::vector<int32_t> terms(static_cast<size_t>(w) * 3);
  int32_t* const addB = terms.data();
  int32_t* const subG = addB + w;
  int32_t* const addR = subG + w;
  int32_t lastCb = -1, lastCr = -1;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t cbY = y >> cbShiftY, crY = y >> crShiftY;
    if (cbY != lastCb || crY != lastCr) {
      const uint8_t* cbRow = planes[1] + static_cast<ptrdiff_t>(cbY) * widths[1];
      const uint8_t* crRow = planes[2] + static_cast<ptrdiff_t>(crY) * widths[2];
      if (cbShiftX == 1 && crShiftX == 1) {
        // Two pixels to a chroma sample: each term worked out once.
        for (int32_t x = 0; x < w; x += 2) {
          const int32_t b = cbTable[cbRow[x >> 1]];
          const int32_t r = crTable[crRow[x >> 1]];
          const int32_t g = r / 2 + b / 5;
          addB[x] = b;
          subG[x] = g;
          addR[x] = r;
          if (x + 1 < w) {
            addB[x + 1] = b;
            subG[x + 1] = g;
            addR[x + 1] = r;
          }
        }
      } else {
        for (int32_t x = 0; x < w; ++x) {
          const int32_t b = cbTable[cbRow[x >> cbShiftX]];
          const int32_t r = crTable[crRow[x >> crShiftX]];
          addB[x] = b;
          subG[x] = r / 2 + b / 5;
          addR[x] = r;
        }
      }
      lastCb = cbY;
      lastCr = crY;
    }
    uint8_t* dst = pixelData + static_cast<ptrdiff_t>(imageHeight - 1 - y) * stride;
    const uint8_t* yRow = planes[0] + static_cast<ptrdiff_t>(y) * widths[0];
    for (int32_t x = 0; x < w; ++x) {
      const int32_t l = lumaTable[yRow[x]];
      dst[3 * x + 0] = clamp[l + addB[x]];
      dst[3 * x + 1] = clamp[l - subG[x]];
      dst[3 * x + 2] = clamp[l + addR[x]];
    }
  }
}

int32_t ReadStreamDetails(const std::string& path, StreamDetails* details) {
  CMpegDecoder decoder;
  const int32_t opened = decoder.Open(path.c_str(), nullptr, 0, 0, 2048, 2048);
  if (opened != MPEG_OK) return opened;
  details->opened = true;
  CMpegLayer* base = decoder.GetLayer(0);
  StreamDetails d;
  d.opened = true;
  d.headers = *decoder.GetHeaders();
  d.systemStream = base->reader.IsSystemStream();
  d.isMpeg2 = base->isMpeg2;
  d.framesPerSecond = ApplicationFrameRate(d.headers.frame_rate_code);
  int32_t counted = MPEG_OK;
  if (base->lastFrame < 0) counted = base->CountFrames();
  if (counted != MPEG_OK) return counted;
  d.firstFrame = base->firstFrame;
  d.lastIndex = base->lastFrame - base->firstFrame;
  *details = d;
  return MPEG_OK;
}

int32_t ReadStreamInfo(const std::string& path, double* rate, int32_t* lastIndex) {
  StreamDetails d;
  const int32_t r = ReadStreamDetails(path, &d);
  if (r != MPEG_OK) return r;
  *rate = d.framesPerSecond;
  *lastIndex = d.lastIndex;
  return MPEG_OK;
}

int32_t GetStreamInfo(const std::string& path, double* rate) {
  double fps = 0;
  int32_t last = 0;
  if (ReadStreamInfo(path, &fps, &last) != MPEG_OK) return 0;
  *rate = fps;
  return last;
}

void ConvertFrame(CDibImage& image, const uint8_t* const planes[3], const uint16_t widths[3],
                  const uint16_t heights[3]) {
  if (image.GetBitsPerPixel() != 24) return;
  ConvertFrameRowsFast(image.PixelData(), image.Width(), image.Height(), image.Stride(), planes,
                       widths, heights);
}
