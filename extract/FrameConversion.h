// The conversion of decoded Y, Cb, Cr planes into 24-bit BGR rows with the
// user's brightness, and the tables it reads.
#pragma once

#include <cstdint>

class CDibImage;

// Conversion tables, rebuilt by SetBrightness, and the percent they were
// built for (which the other colour conversions take over).
extern int32_t brightnessPercent;
extern int32_t lumaTable[256];
extern int32_t crTable[256];
extern int32_t cbTable[256];

// Rebuilds the tables: luma scaled by percent / 100, the fixed chroma terms
// 1.402 Cr (359/256) and 1.773 Cb (454/256).
void SetBrightness(int32_t percent);

// Converts planes (Y, Cb, Cr; rows packed, top row first) into the BGR rows
// of a bottom-up 24-bit pixel block. Each chroma plane is sampled at its own
// resolution, so 4:2:0, 4:2:2 and 4:4:4 pictures all get their colours, and
// an odd last column or row takes its own chroma sample.
void ConvertFrameRows(uint8_t* pixelData, int32_t imageWidth, int32_t imageHeight, int32_t stride,
                      const uint8_t* const planes[3], const uint16_t widths[3],
                      const uint16_t heights[3]);

// The same pixels, through loops the compiler vectorises: the chroma terms
// of a row in 16 bits, worked out once per chroma row, then the sums clamped
// and interleaved per row. It reads the tables as they stand and takes the
// plain function above (which stays as the reference) when an entry is too
// large for 16-bit sums.
void ConvertFrameRowsFast(uint8_t* pixelData, int32_t imageWidth, int32_t imageHeight, int32_t stride,
                          const uint8_t* const planes[3], const uint16_t widths[3],
                          const uint16_t heights[3]);

// The same into a 24-bit image created with the picture's size, through
// ConvertFrameRowsFast.
void ConvertFrame(CDibImage& image, const uint8_t* const planes[3], const uint16_t widths[3],
                  const uint16_t heights[3]);
