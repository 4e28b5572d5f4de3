// CDibImage: one picture held as a Windows packed device-independent bitmap
// (the DIB memory format: a 40-byte BITMAPINFOHEADER or a 12-byte
// BITMAPCOREHEADER, the colour table, then the pixel rows bottom row first,
// each row padded to a multiple of 4 bytes) in one owned byte block. The
// working format of the program is 24 bits per pixel, bytes blue, green, red.
// Every block the image holds has been checked to contain its header, colour
// table and all its rows, so pixel loops may address rows without further
// bounds checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/PictureFormat.h"
#include "image/PictureWriteResult.h"
#include "image/ReplacingFile.h"

// Field offsets of the 40-byte BITMAPINFOHEADER and the 12-byte
// BITMAPCOREHEADER, all little-endian.
namespace dib {
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr size_t kFileHeaderSize = 14;  // BITMAPFILEHEADER

constexpr size_t kBiSize = 0;
constexpr size_t kBiWidth = 4;
constexpr size_t kBiHeight = 8;
constexpr size_t kBiPlanes = 12;
constexpr size_t kBiBitCount = 14;
constexpr size_t kBiCompression = 16;
constexpr size_t kBiSizeImage = 20;
constexpr size_t kBiClrUsed = 32;
constexpr size_t kBiClrImportant = 36;
constexpr size_t kBcWidth = 4;
constexpr size_t kBcHeight = 6;
constexpr size_t kBcBitCount = 10;

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;

// Limits on what a block may describe. Blocks come from files, so a header's
// word alone must never make us allocate an absurd amount: a side may be at
// most 65535 pixels (which also keeps width x 32 bits within 32-bit
// arithmetic) and a picture at most 2^27 pixels (384 MB at 24 bits).
constexpr int32_t kMaxSide = 65535;
constexpr int64_t kMaxPixels = int64_t{1} << 27;

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
}  // namespace dib

// Shared functions over a packed DIB. They take the address of its header and
// read only the header fields; the caller vouches that the header is there.
// Exactly 40 in the size field means BITMAPINFOHEADER; any other value is read
// as BITMAPCOREHEADER.
bool IsInfoHeader(const uint8_t* dib);
int32_t WidthOf(const uint8_t* dib);
int32_t HeightOf(const uint8_t* dib);
int32_t BitCountOf(const uint8_t* dib);
// biClrUsed when not zero (truncated to 16 bits), otherwise 2 / 16 / 256 for
// 1 / 4 / 8 bits and 0 for every other depth; always by depth for a core header.
uint16_t ColourCountOf(const uint8_t* dib);
// Colour count x 4 (RGBQUAD) after a 40-byte header, x 3 (RGBTRIPLE) after a
// core header.
uint32_t ColourTableBytesOf(const uint8_t* dib);
// Header size field + colour table bytes: where the rows start.
size_t PixelOffsetOf(const uint8_t* dib);
inline uint8_t* PixelDataOf(uint8_t* dib) { return dib + PixelOffsetOf(dib); }
inline const uint8_t* PixelDataOf(const uint8_t* dib) { return dib + PixelOffsetOf(dib); }
// ((width x bits + 31) / 32) x 4.
int32_t StrideOf(int32_t width, int32_t bitsPerPixel);

// The one image type of the program. Empty, or holding one checked block.
class CDibImage {
 public:
  CDibImage() = default;
  ~CDibImage() = default;
  CDibImage(const CDibImage&) = delete;
  CDibImage& operator=(const CDibImage&) = delete;
  CDibImage(CDibImage&& other) noexcept;
  CDibImage& operator=(CDibImage&& other) noexcept;

  // Frees the block; the image becomes empty and all numbers 0.
  void Clear();
  // A zero-filled (black) image with a 40-byte header. Paletted depths also
  // get a zeroed colour table of 2 / 16 / 256 entries. False, and the image
  // empty, for a negative or absurd size, an unknown depth or no memory.
  bool Create(int32_t width, int32_t height, int32_t bitsPerPixel = 24);
  // Installs a packed DIB block. Clears first; false (image empty) for an
  // empty block or one whose header, colour table and rows don't fit in it,
  // whose height is negative or whose size is beyond the limits.
  bool Attach(std::vector<uint8_t> block);

  // Windows bitmap files (.bmp, .dib), see BmpFile.cpp.
  bool LoadBmp(const std::string& path);
  // Replaces whatever is at path (a link is replaced, not followed) once the
  // whole file is written; a failed save leaves path as it was. Refused for
  // an empty image, a core-header or compressed one, or a name without .bmp
  // or .dib; SystemError when the system refused.
  // With unnamed given, the complete file is left there, not yet under its
  // name (UnnamedFile, ReplacingFile.h).
  PictureWriteResult SaveBmp(const std::string& path, UnnamedFile* unnamed = nullptr);

  // In place to 24 bits. True with a 24-bit image (unchanged if it already
  // was); false for an empty image, and false with the image emptied when the
  // depth can't be read or memory runs out, so that no caller ever walks
  // rows of the old depth as 24-bit pixels.
  bool ConvertTo24Bit();

  // 3 x 3 smoothing filters on a 24-bit image (Smoothing.cpp).
  bool SmoothWeak();
  bool SmoothNormal();
  bool SmoothStrong();
  // The filter named; None leaves the image as it is (true).
  bool Smooth(Smoothing filter);
  // Keeps the centred width x height window of a 24-bit image.
  bool CropCentre(int32_t width, int32_t height);
  // The program's own resampler (Resample.cpp).
  bool Resize(int32_t width, int32_t height);

  bool IsEmpty() const { return block_.empty(); }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Stride() const { return stride_; }
  // The header's bit count; 0 for an empty image.
  int32_t GetBitsPerPixel() const { return bitsPerPixel_; }

  // The whole packed block (header, colour table, rows).
  uint8_t* Block() { return block_.data(); }
  const uint8_t* Block() const { return block_.data(); }
  size_t BlockSize() const { return block_.size(); }
  // The pixel rows, bottom row first; nullptr for an empty image.
  uint8_t* PixelData() { return IsEmpty() ? nullptr : PixelDataOf(block_.data()); }
  const uint8_t* PixelData() const { return IsEmpty() ? nullptr : PixelDataOf(block_.data()); }
  // Row r counted from the top: pixel data + (height - 1 - r) x stride.
  uint8_t* RowFromTop(int32_t r) {
    return PixelData() + static_cast<ptrdiff_t>(height_ - 1 - r) * stride_;
  }
  const uint8_t* RowFromTop(int32_t r) const {
    return PixelData() + static_cast<ptrdiff_t>(height_ - 1 - r) * stride_;
  }

 private:
  std::vector<uint8_t> block_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t stride_ = 0;
  int32_t bitsPerPixel_ = 0;
};

// Free forms of the BMP operations, in the argument order of the JPEG ones.
inline bool LoadBmp(const std::string& path, CDibImage& image) { return image.LoadBmp(path); }
inline PictureWriteResult SaveBmp(const std::string& path, CDibImage& image) { return image.SaveBmp(path); }

// True when the extension of the last path component (from its last dot on)
// is ".bmp" or ".dib", in any case.
bool HasBitmapExtension(const std::string& path);
