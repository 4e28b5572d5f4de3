// Windows bitmap files: the 14-byte BITMAPFILEHEADER ("BM", file size,
// reserved words, offset of the rows) followed by the packed DIB. Files are
// outside input, so the reader checks every size against the file before it
// allocates or reads: it takes the 12-byte core header and the 40-byte info
// header (and the 108/124-byte version 4/5 headers, whose first 40 bytes are
// an info header), uncompressed rows of 1, 4, 8, 16, 24 or 32 bits, bottom-up
// or top-down (stored bottom-up after reading), and refuses everything else.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "image/DibImage.h"
#include "image/RegularFile.h"
#include "image/ReplacingFile.h"

using namespace dib;

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool ReadAt(FILE* f, int64_t offset, void* dst, size_t n) {
  if (n == 0) return true;
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(dst, 1, n, f) == n;
}

// Reads the packed DIB of an open bitmap file into a block in the layout the
// image holds (header, colour table, bottom-up rows). Empty on any refusal.
std::vector<uint8_t> ReadDibBlock(FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return {};
  const int64_t fileLength = ftello(f);
  if (fileLength < 0) return {};

  uint8_t fileHeader[kFileHeaderSize];
  if (!ReadAt(f, 0, fileHeader, sizeof fileHeader)) return {};
  if (Get16(fileHeader) != 0x4D42) return {};  // "BM"
  const uint32_t offBits = Get32(fileHeader + 10);

  uint8_t sizeField[4];
  if (!ReadAt(f, kFileHeaderSize, sizeField, 4)) return {};
  const uint32_t fileHeaderSize = Get32(sizeField);
  if (fileHeaderSize != kCoreHeaderSize && fileHeaderSize != kInfoHeaderSize &&
      fileHeaderSize != 108 && fileHeaderSize != 124) {
    return {};
  }
  // Version 4 and 5 headers are kept as their first 40 bytes.
  const uint32_t headerSize = fileHeaderSize == kCoreHeaderSize ? kCoreHeaderSize : kInfoHeaderSize;
  uint8_t header[kInfoHeaderSize] = {};
  if (!ReadAt(f, kFileHeaderSize, header, headerSize)) return {};
  Put32(header, headerSize);

  int64_t height = HeightOf(header);
  const int32_t width = WidthOf(header);
  const int32_t bits = BitCountOf(header);
  bool topDown = false;
  if (headerSize == kInfoHeaderSize) {
    if (Get32(header + kBiCompression) != kBiRgb) return {};
    if (height < 0) {
      topDown = true;
      height = -height;
    }
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return {};
  if (width < 0 || width > kMaxSide || height > kMaxSide) return {};
  if (static_cast<int64_t>(width) * height > kMaxPixels) return {};
  if (topDown) Put32(header + kBiHeight, static_cast<uint32_t>(height));

  const int64_t tableBytes = ColourTableBytesOf(header);
  const int64_t rowBytes = static_cast<int64_t>(StrideOf(width, bits)) * height;
  const int64_t tableAt = static_cast<int64_t>(kFileHeaderSize) + fileHeaderSize;
  // The rows follow the colour table unless the file header points further on
  // (writers may leave a gap); an offset pointing into the table is ignored.
  int64_t rowsAt = tableAt + tableBytes;
  if (offBits > rowsAt && offBits + rowBytes <= fileLength) rowsAt = offBits;
  if (rowsAt + rowBytes > fileLength) return {};

  std::vector<uint8_t> block;
  try {
    block.assign(static_cast<size_t>(headerSize + tableBytes + rowBytes), 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  std::memcpy(block.data(), header, headerSize);
  if (!ReadAt(f, tableAt, block.data() + headerSize, static_cast<size_t>(tableBytes))) return {};
  uint8_t* rows = block.data() + headerSize + tableBytes;
  if (!ReadAt(f, rowsAt, rows, static_cast<size_t>(rowBytes))) return {};
  if (topDown) {
    const size_t stride = static_cast<size_t>(StrideOf(width, bits));
    for (int64_t a = 0, b = height - 1; a < b; ++a, --b) {
      std::swap_ranges(rows + a * stride, rows + (a + 1) * stride, rows + b * stride);
    }
  }
  return block;
}

}  // namespace

bool HasBitmapExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext == ".bmp" || ext == ".dib";
}

bool CDibImage::LoadBmp(const std::string& path) {
  if (!HasBitmapExtension(path)) return false;
  File f(OpenRegularStream(path));
  if (!f) return false;
  // From here on the image is replaced: a file that can't be read leaves it
  // empty, as a failed Attach does.
  return Attach(ReadDibBlock(f.get()));
}

PictureWriteResult CDibImage::SaveBmp(const std::string& path, UnnamedFile* unnamed) {
  if (IsEmpty() || !HasBitmapExtension(path)) return PictureWriteResult::Refused();
  uint8_t* dib = block_.data();
  // Core-header images are not written, and the rows are always written
  // uncompressed.
  if (!IsInfoHeader(dib) || Get32(dib + kBiCompression) != kBiRgb) return PictureWriteResult::Refused();
  const uint32_t imageBytes = static_cast<uint32_t>(stride_) * static_cast<uint32_t>(height_);
  Put32(dib + kBiSizeImage, imageBytes);
  const size_t offBits = kFileHeaderSize + PixelOffsetOf(dib);
  const size_t dibBytes = PixelOffsetOf(dib) + imageBytes;

  uint8_t fileHeader[kFileHeaderSize] = {'B', 'M'};
  Put32(fileHeader + 2, static_cast<uint32_t>(kFileHeaderSize + dibBytes));
  Put32(fileHeader + 10, static_cast<uint32_t>(offBits));

  // The file header, then the whole block in one write, without a copy into
  // a stdio buffer. (A gathered writev of both costs the kernel twice the
  // time of the plain writes here.) The file appears under its name only
  // when complete.
  CReplacingFile file;
  if (file.Open(path) && file.Write(fileHeader, sizeof fileHeader) && file.Write(dib, dibBytes) &&
      CommitOrHandOver(file, unnamed)) {
    return {};
  }
  const int error = file.Error();
  file.Discard();
  return PictureWriteResult::System(error);
}
