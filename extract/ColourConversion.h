// YCbCr to BGR with the matrices of ITU-R BT.601 and BT.709 (and the others
// ISO/IEC 13818-2 Table 6-9 names), studio range expanded to full range, as
// players show decoded video. The program's own conversion (FrameConversion.h)
// stays the default; this one is chosen per job.
#pragma once

#include <cstdint>
#include <string>

#include "decoder/input/MpegHeaders.h"
#include "extract/FrameConversion.h"
#include "extract/StillOptions.h"

class CDibImage;

// The luma weights of a matrix: Y = Kr R + (1 - Kr - Kb) G + Kb B.
struct ColourMatrix {
  double kr = 0.299;
  double kb = 0.114;
  const char* name = "BT.601";
};

// The matrix of matrix_coefficients (ISO/IEC 13818-2 Table 6-9): 1 BT.709,
// 4 FCC, 5 and 6 BT.601 (BT.470 B/G, SMPTE 170M), 7 SMPTE 240M; BT.601 for
// the reserved and unspecified codes.
ColourMatrix MatrixOfCoefficients(uint8_t matrixCoefficients);

// The matrix a job in this mode uses for the stream: BT.601, or with Auto
// the sequence display extension's colour description when it has one.
ColourMatrix MatrixForStream(ColourMode mode, const MpegHeaders& headers);

// Converts planes as ConvertFrame does, with the chosen conversion and the
// job's brightness. The Classic mode is ConvertFrame itself with a copy of
// the brightness; the others are built once per job for its percent.
class CFrameConverter {
 public:
  CFrameConverter() = default;
  CFrameConverter(ColourMode mode, const MpegHeaders& headers, const CBrightness& brightness);

  bool Classic() const { return classic_; }
  void Convert(CDibImage& image, const uint8_t* const planes[3], const uint16_t widths[3],
               const uint16_t heights[3]) const;
  // Into bottom-up BGR rows, as ConvertFrameRows does.
  void ConvertRows(uint8_t* pixelData, int32_t imageWidth, int32_t imageHeight, int32_t stride,
                   const uint8_t* const planes[3], const uint16_t widths[3], const uint16_t heights[3]) const;

 private:
  bool classic_ = true;
  CBrightness brightness_;  // of the Classic mode
  // Terms in units of 1/65536, rounding included in the luma term:
  // R = y + crR, G = y - crG - cbG, B = y + cbB.
  int32_t y_[256] = {};
  int32_t crR_[256] = {};
  int32_t crG_[256] = {};
  int32_t cbG_[256] = {};
  int32_t cbB_[256] = {};
};
