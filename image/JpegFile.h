// JPEG files over libjpeg (IJG API 62, as libjpeg-turbo provides it): reading
// into a 24-bit CDibImage and writing a 24-bit CDibImage, with libjpeg's
// fatal errors turned into results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/DibImage.h"
#include "image/PictureWriteResult.h"
#include "image/ReplacingFile.h"

// Replaces the image with the file's picture as a 24-bit image. Grayscale
// files give three equal bytes per pixel; CMYK and YCCK files are converted
// to RGB. False for a missing, damaged or unsupported file: the image is then
// unchanged if the file was refused before its size was known, else empty.
// libjpeg's warnings (recoverable damage) are dropped and the picture is read
// as libjpeg reconstructs it, except that a file cut off inside the picture
// data is refused.
// Only regular files are read (a FIFO or device is refused at once), and a
// progressive file of more than kMaxJpegScans scans is refused.
bool ReadJpegFile(const std::string& path, CDibImage& image);

// The picture size a JPEG file declares (its frame header), without
// decoding it; false when the file cannot be read that far.
bool ReadJpegSize(const std::string& path, int32_t* width, int32_t* height);

// Pictures of more pixels than this are written without the optimised
// Huffman tables of the standard encoding (its second pass holds every
// coefficient: 128 MB at this size), with the example tables instead.
constexpr int64_t kMaxOptimizedPixels = int64_t{44} << 20;

// The most scans a progressive file may have: a file of each component in
// every spectral band at every bit of successive approximation needs far
// fewer.
constexpr int kMaxJpegScans = 256;

// A function asked between two scans of a progressive file, on the reading
// thread; true ends the reading (the file counts as unreadable). Null: none.
void SetJpegReadInterrupt(bool (*interrupted)());

// The quality pictures are written with unless the user chooses another (the
// window's reset, the command line's default, the tools').
constexpr int kDefaultJpegQuality = 90;

// How WriteJpegFile encodes. Standard: the floating-point DCT and Huffman
// tables optimised for the picture (a second pass over its coefficients).
// Fast: libjpeg's accurate integer DCT and the standard's example Huffman
// tables (ISO/IEC 10918-1 Annex K.3), in one pass: two to three times
// faster, files some 10 to 15% larger, the pictures within rounding of the
// standard encoding's.
enum class JpegEncoding : uint8_t { Standard, Fast };

// Writes a non-empty 24-bit image with the given quality (1..100; libjpeg
// clamps other values) and encoding (above), no forced baseline tables. The file replaces whatever is at path (a link is
// replaced, not followed) only once it is complete; a failure leaves path as
// it was. Refused for an empty image or one of another depth; SystemError
// when the file can't be created or put under its name; EncoderError for a
// fatal libjpeg error (its code and message; systemError set too when the
// system refused a write, as on a full disk).
// A comment, when given, goes into a COM marker after the frame's headers
// (cut at the marker's 65533 bytes); without one the bytes are as before.
// With unnamed given, the complete file is left there, not yet under its
// name (UnnamedFile, ReplacingFile.h).
PictureWriteResult WriteJpegFile(const std::string& path, const CDibImage& image, int quality,
                                 JpegEncoding encoding = JpegEncoding::Standard, const std::string* comment = nullptr,
                                 UnnamedFile* unnamed = nullptr);
