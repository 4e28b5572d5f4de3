// The conversion of decoded Y, Cb, Cr planes into 24-bit BGR rows with the
// user's brightness, and the brightness with its tables.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

class CDibImage;

// The user's brightness and the conversion tables built for it: luma scaled
// by percent / 100, the fixed chroma terms 1.402 Cr (359/256) and 1.773 Cb
// (454/256), each division truncating toward zero. A job takes one when it
// starts and its conversions (on the job's thread and the writer threads)
// read their own copies, which nothing changes while they run.
class CBrightness {
 public:
  explicit CBrightness(int32_t percent = 100);
  // Tables of one's own, taken as they are (Percent() then says 100).
  CBrightness(const int32_t luma[256], const int32_t cb[256], const int32_t cr[256]);

  int32_t Percent() const { return percent_; }
  // Whether the tables are those of Percent(), as the first constructor
  // builds them.
  bool FromPercent() const { return fromPercent_; }
  const int32_t* Luma() const { return luma_; }
  const int32_t* Cb() const { return cb_; }
  const int32_t* Cr() const { return cr_; }

 private:
  int32_t percent_ = 100;
  bool fromPercent_ = true;
  int32_t luma_[256];
  int32_t cb_[256];
  int32_t cr_[256];
};

// The brightness the next job takes, in percent: set by the window (its
// slider and the settings file) and by the command line; 100 until set.
// Either may be called from any thread; a job that runs already keeps the
// brightness it took.
void SetBrightness(int32_t percent);
CBrightness CurrentBrightness();

// The pixel walk every plain conversion shares: for each pixel of the
// picture (clipped to the image), `pixel(dst, y, cb, cr)` writes the three
// bytes at dst from its samples. Rows go bottom-up into the 24-bit block; a
// chroma plane narrower (lower) than the luma plane is subsampled by two in
// that direction (ISO/IEC 13818-2 clause 6.1.1.8), so 4:2:0, 4:2:2 and 4:4:4
// all take their own chroma sample, an odd last column or row included.
template <typename Pixel>
inline void ForEachFramePixel(uint8_t* pixelData, int32_t imageWidth, int32_t imageHeight, int32_t stride,
                              const uint8_t* const planes[3], const uint16_t widths[3],
                              const uint16_t heights[3], Pixel pixel) {
  const int32_t w = std::min<int32_t>(widths[0], imageWidth);
  const int32_t h = std::min<int32_t>(heights[0], imageHeight);
  const int32_t cbShiftX = widths[1] < w ? 1 : 0;
  const int32_t cbShiftY = heights[1] < heights[0] ? 1 : 0;
  const int32_t crShiftX = widths[2] < w ? 1 : 0;
  const int32_t crShiftY = heights[2] < heights[0] ? 1 : 0;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* dst = pixelData + static_cast<ptrdiff_t>(imageHeight - 1 - y) * stride;
    const uint8_t* yRow = planes[0] + static_cast<ptrdiff_t>(y) * widths[0];
    const uint8_t* cbRow = planes[1] + static_cast<ptrdiff_t>(y >> cbShiftY) * widths[1];
    const uint8_t* crRow = planes[2] + static_cast<ptrdiff_t>(y >> crShiftY) * widths[2];
    for (int32_t x = 0; x < w; ++x) pixel(dst + 3 * x, yRow[x], cbRow[x >> cbShiftX], crRow[x >> crShiftX]);
  }
}

// Converts planes (Y, Cb, Cr; rows packed, top row first) into the BGR rows
// of a bottom-up 24-bit pixel block. Each chroma plane is sampled at its own
// resolution, so 4:2:0, 4:2:2 and 4:4:4 pictures all get their colours, and
// an odd last column or row takes its own chroma sample.
void ConvertFrameRows(uint8_t* pixelData, int32_t imageWidth, int32_t imageHeight, int32_t stride,
                      const uint8_t* const planes[3], const uint16_t widths[3],
                      const uint16_t heights[3], const CBrightness& brightness);

// The same pixels, through loops the compiler vectorises: the chroma terms
// of a row in 16 bits, worked out once per chroma row, then the sums clamped
// and interleaved per row; luma scaled by the percent when the tables are
// those of a percent. It takes the plain function above (which stays as the
// reference) when an entry is too large for 16-bit sums.
void ConvertFrameRowsFast(uint8_t* pixelData, int32_t imageWidth, int32_t imageHeight, int32_t stride,
                          const uint8_t* const planes[3], const uint16_t widths[3],
                          const uint16_t heights[3], const CBrightness& brightness);

// The same into a 24-bit image created with the picture's size, through
// ConvertFrameRowsFast.
void ConvertFrame(CDibImage& image, const uint8_t* const planes[3], const uint16_t widths[3],
                  const uint16_t heights[3], const CBrightness& brightness);
