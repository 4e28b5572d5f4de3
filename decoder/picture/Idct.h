// Block arithmetic between coefficient decoding and the frame store: the SNR
// addition of ISO/IEC 13818-2 7.8, saturation and mismatch control (7.4.3,
// 7.4.4), the 8x8 integer inverse DCT (a Chen-Wang factorisation in fixed
// point that meets the accuracy of IEEE 1180 / ISO/IEC 13818-2 Annex A), and
// the two clip tables the transform and the block store use.
#pragma once

#include <cstdint>

// Sample clip: index -384..639 -> 0 for i < 0, 255 for i > 255, else i. The
// span covers a transform output (-256..255) plus a prediction (0..255) or
// plus the intra offset 128.
constexpr int32_t kSampleClipLow = -384;
constexpr int32_t kSampleClipHigh = 639;
// Pointer to the entry for index 0; valid for kSampleClipLow..kSampleClipHigh.
const uint8_t* SampleClipTable();

// Transform clip: index -512..511 -> -256 for i < -256, 255 for i > 255, else
// i. Pointer to the entry for index 0.
constexpr int32_t kTransformClipLow = -512;
constexpr int32_t kTransformClipHigh = 511;
const int16_t* TransformClipTable();
// The transform clip for any value (outside the table's span the same limits).
inline int32_t TransformClip(int32_t v) {
  if (v < kTransformClipLow || v > kTransformClipHigh) return v < 0 ? -256 : 255;
  return TransformClipTable()[v];
}

// SNR addition: base[i] += enhancement[i] for all 64 positions. The sum is
// formed in full precision and saturated to the 16-bit range, so that a
// following ClampAndToggle gives the result of ISO/IEC 13818-2 7.8.
void AddSnrCoefficients(int16_t* base, const int16_t* enhancement);

// Saturation to [-2048, 2047] and mismatch control (ISO/IEC 13818-2 7.4.3,
// 7.4.4) of a 64-entry raster block in place: when the sum of the saturated
// coefficients is even, bit 0 of coefficient 63 is inverted. For MPEG-2
// layers and SNR pairs; MPEG-1 blocks skip it.
void ClampAndToggle(int16_t* block);

// 8x8 inverse DCT of a 64-entry raster block in place; outputs in -256..255.
// Callers pass coefficients in [-2048, 2047] (ClampAndToggle, or the MPEG-1
// clamps); larger inputs are not rejected and give clipped outputs.
void IntegerIdct(int16_t* block);
// The fast twins of ClampAndToggle and IntegerIdct, bit for bit, are in the
// routine tables of DecoderRoutines.h.
