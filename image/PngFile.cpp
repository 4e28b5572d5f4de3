// The PNG writer. The DIB rows are bottom-up BGR; libpng is told to swap
// the byte order (png_set_bgr) and given the rows top row first, so no pixel
// is copied. libpng reports fatal errors by longjmp to the setjmp below,
// which is why nothing with a destructor lives between the two.
#include "image/PngFile.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <vector>

#include "image/ReplacingFile.h"

namespace {

// libpng's output, into the file that replaces the name once complete. A
// refused write ends libpng's work through png_error; the file keeps the
// system's reason.
void WriteData(png_structp png, png_bytep data, size_t length) {
  auto* file = static_cast<CReplacingFile*>(png_get_io_ptr(png));
  if (!file->Write(data, length)) png_error(png, "write error");
}

void FlushData(png_structp) {}

// libpng's own messages would go to standard error beside ours: an error
// ends the write through the setjmp below (the caller says why, in one
// line, from the system's reason), a warning is dropped.
[[noreturn]] void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void QuietWarning(png_structp, png_const_charp) {}

// Deflate level 6, libpng's default: most of the gain of level 9 at a
// fraction of its time; the filters are libpng's adaptive choice.
constexpr int kCompressionLevel = 6;

// Everything libpng touches after the setjmp, set up before it.
bool WriteRows(CReplacingFile* file, png_bytep* rows, int32_t width, int32_t height, std::vector<png_text>& text) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, file, WriteData, FlushData);
  png_set_compression_level(png, kCompressionLevel);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!text.empty()) png_set_text(png, info, text.data(), static_cast<int>(text.size()));
  png_write_info(png, info);
  png_set_bgr(png);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

PictureWriteResult WritePngFile(const std::string& path, const CDibImage& image, const PngText* pairs,
                                UnnamedFile* unnamed) {
  if (image.IsEmpty() || image.GetBitsPerPixel() != 24) return PictureWriteResult::Refused();
  const int32_t width = image.Width();
  const int32_t height = image.Height();
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int32_t r = 0; r < height; ++r) rows[static_cast<size_t>(r)] = const_cast<png_bytep>(image.RowFromTop(r));
  // ISO/IEC 15948 clause 11.3.4: tEXt holds Latin-1, so text beyond ASCII
  // (a UTF-8 file name) goes into an uncompressed iTXt chunk.
  std::vector<png_text> text;
  if (pairs != nullptr) {
    for (const auto& [key, value] : *pairs) {
      png_text t{};
      bool ascii = true;
      for (const char c : value) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
      t.compression = ascii ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
      t.key = const_cast<char*>(key.c_str());
      t.text = const_cast<char*>(value.c_str());
      t.text_length = ascii ? value.size() : 0;
      t.itxt_length = ascii ? 0 : value.size();
      text.push_back(t);
    }
  }
  CReplacingFile file;
  if (file.Open(path) && WriteRows(&file, rows.data(), width, height, text) && CommitOrHandOver(file, unnamed)) {
    return {};
  }
  // The system's reason, or none when libpng itself failed.
  const int error = file.Error();
  file.Discard();
  return PictureWriteResult::System(error);
}
