// Studio-range YCbCr to full-range BGR (ITU-R BT.601-7 clause 2.5, ITU-R
// BT.709-6 item 3): Y' = (Y - 16) / 219, Pb = (Cb - 128) / 224,
// Pr = (Cr - 128) / 224, then R = Y' + 2 (1 - Kr) Pr, B = Y' + 2 (1 - Kb) Pb,
// G = Y' - 2 Kb (1 - Kb) / Kg Pb - 2 Kr (1 - Kr) / Kg Pr with Kg = 1 - Kr - Kb,
// scaled to 0..255. The terms are tabled per sample value in 16.16 fixed
// point; each chroma plane is sampled at its own resolution (nearest
// sample), as the program's own conversion does.
#include "extract/ColourConversion.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "image/DibImage.h"

ColourMatrix MatrixOfCoefficients(uint8_t matrixCoefficients) {
  switch (matrixCoefficients) {
    case 1: return {0.2126, 0.0722, "BT.709"};
    case 4: return {0.30, 0.11, "FCC"};
    case 7: return {0.212, 0.087, "SMPTE 240M"};
    default: return {0.299, 0.114, "BT.601"};
  }
}

ColourMatrix MatrixForStream(ColourMode mode, const MpegHeaders& headers) {
  if (mode == ColourMode::Auto && headers.hasSequenceDisplayExtension && headers.colour_description) {
    return MatrixOfCoefficients(headers.matrix_coefficients);
  }
  return MatrixOfCoefficients(5);
}

namespace {
constexpr double kOne = 65536.0;
inline int32_t Fixed(double v) { return static_cast<int32_t>(std::lround(v * kOne)); }
inline uint8_t Clamp255(int32_t v) {
  v >>= 16;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
}  // namespace

CFrameConverter::CFrameConverter(ColourMode mode, const MpegHeaders& headers, const CBrightness& brightness) {
  if (mode == ColourMode::Classic) {
    brightness_ = brightness;
    return;
  }
  classic_ = false;
  const ColourMatrix m = MatrixForStream(mode, headers);
  const double kg = 1.0 - m.kr - m.kb;
  const double lumaScale = 255.0 / 219.0 * brightness.Percent() / 100.0;
  const double chromaScale = 255.0 / 224.0;
  for (int32_t k = 0; k < 256; ++k) {
    const double c = (k - 128) * chromaScale;
    // Half a unit added once, in the term every channel has: each sum then
    // rounds to nearest when shifted.
    y_[k] = Fixed((k - 16) * lumaScale) + (1 << 15);
    crR_[k] = Fixed(2.0 * (1.0 - m.kr) * c);
    crG_[k] = Fixed(2.0 * m.kr * (1.0 - m.kr) / kg * c);
    cbG_[k] = Fixed(2.0 * m.kb * (1.0 - m.kb) / kg * c);
    cbB_[k] = Fixed(2.0 * (1.0 - m.kb) * c);
  }
}

void CFrameConverter::ConvertRows(uint8_t* pixelData, int32_t imageWidth, int32_t imageHeight, int32_t stride,
                                  const uint8_t* const planes[3], const uint16_t widths[3],
                                  const uint16_t heights[3]) const {
  if (classic_) {
    ConvertFrameRowsFast(pixelData, imageWidth, imageHeight, stride, planes, widths, heights, brightness_);
    return;
  }
  ForEachFramePixel(pixelData, imageWidth, imageHeight, stride, planes, widths, heights,
                    [this](uint8_t* dst, uint8_t y, uint8_t cb, uint8_t cr) {
                      const int32_t l = y_[y];
                      dst[0] = Clamp255(l + cbB_[cb]);
                      dst[1] = Clamp255(l - cbG_[cb] - crG_[cr]);
                      dst[2] = Clamp255(l + crR_[cr]);
                    });
}

void CFrameConverter::Convert(CDibImage& image, const uint8_t* const planes[3], const uint16_t widths[3],
                              const uint16_t heights[3]) const {
  if (image.GetBitsPerPixel() != 24) return;
  ConvertRows(image.PixelData(), image.Width(), image.Height(), image.Stride(), planes, widths, heights);
}
