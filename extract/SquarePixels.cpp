// Sample aspect ratios of the two standards.
//
// ISO/IEC 11172-2 clause 2.4.3.2, Table 2-3 (pel_aspect_ratio) gives the
// height of a sample over its width directly: code 1 is 1.0 (square), 3 is
// 0.7031 (16:9, 625 lines), 6 is 0.8437 (16:9, 525 lines), 8 is 0.9157
// (CCIR 601, 625 lines), 12 is 1.0950 (CCIR 601, 525 lines), the rest steps
// between. The width of a sample over its height is the inverse.
//
// ISO/IEC 13818-2 clause 6.3.3, Table 6-3 (aspect_ratio_information) gives
// the display aspect ratio instead: 1 square samples, 2 is 3:4, 3 is 9:16,
// 4 is 1:2.21 (height over width of the displayed picture). The display
// rectangle is display_horizontal_size x display_vertical_size of the
// sequence display extension when it is present (clause 6.3.6), else the
// whole frame, so a sample is (display width / display height) x
// (display_vertical_size / display_horizontal_size) wide per unit of height.
// Example: 720 x 576 at 4:3 has samples 4/3 x 576/720 = 16/15 wide, so the
// square picture is 768 x 576; at 16:9 it is 1024 x 576.
#include "extract/SquarePixels.h"

#include <cmath>

namespace {

// Table 2-3, indexed by pel_aspect_ratio (0 and 15 are forbidden and
// reserved: taken as square).
constexpr double kMpeg1PelAspect[16] = {1.0,    1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                        0.9157, 0.9815, 1.0255, 1.0695, 1.0950, 1.1575, 1.2015, 1.0};

}  // namespace

double SampleAspectRatio(const MpegHeaders& h, bool isMpeg2) {
  const uint8_t code = h.aspect_ratio_information;
  if (!isMpeg2) return 1.0 / kMpeg1PelAspect[code & 15];
  double display = 0;
  switch (code) {
    case 2: display = 4.0 / 3.0; break;
    case 3: display = 16.0 / 9.0; break;
    case 4: display = 2.21; break;
    default: return 1.0;
  }
  double dw = h.horizontal_size, dh = h.vertical_size;
  if (h.hasSequenceDisplayExtension && h.display_horizontal_size > 0 && h.display_vertical_size > 0) {
    dw = h.display_horizontal_size;
    dh = h.display_vertical_size;
  }
  if (dw <= 0 || dh <= 0) return 1.0;
  return display * dh / dw;
}

void SquarePixelSize(const MpegHeaders& h, bool isMpeg2, int32_t* width, int32_t* height) {
  const double sar = SampleAspectRatio(h, isMpeg2);
  const long w = std::lround(h.horizontal_size * sar);
  *width = static_cast<int32_t>(w < 1 ? 1 : w);
  *height = h.vertical_size;
}
