// The packed device-independent bitmap: header reading, the block check that
// every installed block passes, Create, Attach and the conversion of the
// other depths (1, 4, 8 bits through the colour table, 16-bit 5-5-5, 32-bit)
// into the 24-bit working format.
#include "image/DibImage.h"

#include <array>
#include <cstring>
#include <new>
#include <utility>

using namespace dib;

// Holds a picture as one packed block of header, colour table and rows, and works out where each
// part lies from the header fields alone. Create builds a zeroed block and Attach takes one over
// once CheckBlock has measured it; both empty the image first, so a refusal never leaves the old
// picture behind. The cached width, height, stride and depth must describe the block, so they
// change together with it. ConvertTo24Bit fills a second image from the rows and then moves it
// over this one.
bool IsInfoHeader(const uint8_t* dib) { return Get32(dib + kBiSize) == kInfoHeaderSize; }

int32_t WidthOf(const uint8_t* dib) {
  return IsInfoHeader(dib) ? static_cast<int32_t>(Get32(dib + kBiWidth)) : Get16(dib + kBcWidth);
}

int32_t HeightOf(const uint8_t* dib) {
  return IsInfoHeader(dib) ? static_cast<int32_t>(Get32(dib + kBiHeight)) : Get16(dib + kBcHeight);
}

int32_t BitCountOf(const uint8_t* dib) {
  return IsInfoHeader(dib) ? Get16(dib + kBiBitCount) : Get16(dib + kBcBitCount);
}

// A non-zero count in an info header wins at every depth, so even a 24-bit image can carry a table
// that the rows must be found behind. Otherwise the depth decides, and depths above 8 have no
// table.
uint16_t ColourCountOf(const uint8_t* dib) {
  if (IsInfoHeader(dib)) {
    const uint32_t used = Get32(dib + kBiClrUsed);
    if (used != 0) return static_cast<uint16_t>(used);
  }
  switch (BitCountOf(dib)) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

uint32_t ColourTableBytesOf(const uint8_t* dib) {
  return static_cast<uint32_t>(ColourCountOf(dib)) * (IsInfoHeader(dib) ? 4u : 3u);
}

// For 8 bits with a full table the rows start at 40 + 256 * 4 = 1064 after an info header, and at
// 12 + 256 * 3 = 780 after a core header.
size_t PixelOffsetOf(const uint8_t* dib) {
  return static_cast<size_t>(Get32(dib + kBiSize)) + ColourTableBytesOf(dib);
}

// Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// units, so 16 bytes for 15 bytes of colour.
int32_t StrideOf(int32_t width, int32_t bitsPerPixel) { return ((width * bitsPerPixel + 31) / 32) * 4; }

namespace {

struct DibShape {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t stride = 0;
};

// Does the block hold everything its header describes? The shared functions
// above trust the header; this is where a block from outside earns that trust.
bool CheckBlock(const std::vector<uint8_t>& block, DibShape* shape) {
  if (block.size() < kCoreHeaderSize) return false;
  const uint8_t* dib = block.data();
  const uint32_t headerSize = Get32(dib);
  // Must come before the width, height and depth are read: a header that claims 40 bytes then
  // really has them in the block.
  if (headerSize < kCoreHeaderSize || headerSize > block.size()) return false;
  const int32_t width = WidthOf(dib);
  const int32_t height = HeightOf(dib);
  const int32_t bits = BitCountOf(dib);
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return false;
  if (static_cast<int64_t>(width) * height > kMaxPixels) return false;
  if (bits < 1 || bits > 32) return false;
  const int32_t stride = StrideOf(width, bits);
  // Summed in 64 bits so that a large picture cannot wrap to a small need. A 5 x 2 picture of 24
  // bits with no table needs 40 + 16 * 2 = 72 bytes; a longer block is accepted.
  const uint64_t need = static_cast<uint64_t>(PixelOffsetOf(dib)) +
                        static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
  if (need > block.size()) return false;
  *shape = {width, height, bits, stride};
  return true;
}

}  // namespace

CDibImage::CDibImage(CDibImage&& other) noexcept { *this = std::move(other); }

CDibImage& CDibImage::operator=(CDibImage&& other) noexcept {
  if (this != &other) {
    block_ = std::move(other.block_);
    width_ = other.width_;
    height_ = other.height_;
    stride_ = other.stride_;
    bitsPerPixel_ = other.bitsPerPixel_;
    // Moving the vector leaves the source's plain numbers as they were; clearing them keeps it
    // from describing a block it no longer owns. The self-assignment test above matters because
    // this call would otherwise empty the image itself.
    other.Clear();
  }
  return *this;
}

void CDibImage::Clear() {
  // Swapping with a temporary frees the memory, where clear() would keep the capacity.
  std::vector<uint8_t>().swap(block_);
  width_ = height_ = stride_ = bitsPerPixel_ = 0;
}

bool CDibImage::Create(int32_t width, int32_t height, int32_t bitsPerPixel) {
  Clear();
  uint32_t colours = 0;
  switch (bitsPerPixel) {
    case 1: colours = 2; break;
    case 4: colours = 16; break;
    case 8: colours = 256; break;
    case 16: case 24: case 32: break;
    default: return false;
  }
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return false;
  if (static_cast<int64_t>(width) * height > kMaxPixels) return false;
  const int32_t stride = StrideOf(width, bitsPerPixel);
  const size_t size = kInfoHeaderSize + colours * 4 + static_cast<size_t>(stride) * height;
  try {
    // Zero filling makes the pixels and table entries black and leaves the header fields not
    // written below, such as the compression, at 0.
    block_.assign(size, 0);
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
  uint8_t* h = block_.data();
  Put32(h + kBiSize, kInfoHeaderSize);
  Put32(h + kBiWidth, static_cast<uint32_t>(width));
  Put32(h + kBiHeight, static_cast<uint32_t>(height));
  Put16(h + kBiPlanes, 1);
  Put16(h + kBiBitCount, static_cast<uint32_t>(bitsPerPixel));
  Put32(h + kBiClrUsed, colours);
  Put32(h + kBiClrImportant, colours);
  width_ = width;
  height_ = height;
  stride_ = stride;
  bitsPerPixel_ = bitsPerPixel;
  return true;
}

bool CDibImage::Attach(std::vector<uint8_t> block) {
  Clear();
  DibShape shape;
  // An empty block fails here too, which is how a refused file ends as an empty image.
  if (!CheckBlock(block, &shape)) return false;
  block_ = std::move(block);
  width_ = shape.width;
  height_ = shape.height;
  stride_ = shape.stride;
  bitsPerPixel_ = shape.bitsPerPixel;
  return true;
}

bool CDibImage::ConvertTo24Bit() {
  if (IsEmpty()) return false;
  if (bitsPerPixel_ == 24) return true;
  const int32_t bits = bitsPerPixel_;
  const bool paletted = bits < 15;

  // A flat list of the colour table (blue, green, red) made once. Entries the
  // table does not have stay black, so an index beyond the table reads black
  // instead of memory past the table.
  std::array<uint8_t, 256 * 3> colours{};
  if (paletted) {
    const uint8_t* dib = block_.data();
    const uint32_t count = ColourCountOf(dib);
    if (count == 0) {
      Clear();
      return false;
    }
    const uint32_t entryBytes = IsInfoHeader(dib) ? 4 : 3;
    const uint8_t* table = dib + Get32(dib);
    // Stops at 256 because a pixel index is at most 8 bits and the list has room for no more. The
    // fourth byte of an info header's entry is dropped.
    for (uint32_t i = 0; i < count && i < 256; ++i) {
      std::memcpy(&colours[i * 3], table + i * entryBytes, 3);
    }
  }
  // CheckBlock lets through any depth from 1 to 32, so odd ones such as 2 are turned away here,
  // and the image is emptied.
  if (bits != 1 && bits != 4 && bits != 8 && bits != 15 && bits != 16 && bits != 32) {
    Clear();
    return false;
  }

  CDibImage out;
  if (!out.Create(width_, height_, 24)) {
    Clear();
    return false;
  }
  const uint8_t* src = PixelData();
  uint8_t* dst = out.PixelData();
  // Both pointers advance by their own stride, which skips the padding and keeps the row order.
  for (int32_t y = 0; y < height_; ++y, src += stride_, dst += out.stride_) {
    uint8_t* d = dst;
    switch (bits) {
      case 1:
        for (int32_t x = 0; x < width_; ++x, d += 3) {
          // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
          const uint32_t index = (src[x >> 3] >> (7 - (x & 7))) & 1;
          std::memcpy(d, &colours[index * 3], 3);
        }
        break;
      case 4:
        for (int32_t x = 0; x < width_; ++x, d += 3) {
          const uint8_t byte = src[x >> 1];
          const uint32_t index = (x & 1) ? (byte & 0x0F) : (byte >> 4);
          std::memcpy(d, &colours[index * 3], 3);
        }
        break;
      case 8:
        for (int32_t x = 0; x < width_; ++x, d += 3) std::memcpy(d, &colours[src[x] * 3], 3);
        break;
      case 15:
      case 16:
        // 5-5-5: blue in bits 0-4, green 5-9, red 10-14, bit 15 ignored; each
        // 5-bit value becomes the high bits of its byte.
        for (int32_t x = 0; x < width_; ++x, d += 3) {
          const uint8_t lo = src[x * 2];
          const uint8_t hi = src[x * 2 + 1];
          d[0] = static_cast<uint8_t>(lo << 3);
          // Green straddles the two bytes: its low three bits come from the top of lo, its high
          // two from the bottom of hi. A pixel of 0x7FFF gives 0xF8 in all three colours, not
          // 0xFF.
          d[1] = static_cast<uint8_t>(((lo >> 2) & 0x38) | ((hi & 3) << 6));
          d[2] = static_cast<uint8_t>((hi & 0x7C) << 1);
        }
        break;
      case 32:
        for (int32_t x = 0; x < width_; ++x, d += 3) std::memcpy(d, src + x * 4, 3);
        break;
    }
  }
  *this = std::move(out);
  return true;
}
