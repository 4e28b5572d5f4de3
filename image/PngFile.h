// PNG files over libpng: writing a 24-bit CDibImage losslessly.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "image/DibImage.h"
#include "image/PictureWriteResult.h"
#include "image/ReplacingFile.h"

// Writes a non-empty 24-bit image as an 8-bit RGB PNG (ISO/IEC 15948),
// without interlacing. The file replaces whatever is at path (a link is
// replaced, not followed) only once it is complete; a failure leaves path as
// it was. Refused when the image is empty or not 24-bit; SystemError when the
// file cannot be created, written or put under its name; EncoderError when
// libpng fails (libpng's messages are not kept).
// Each (keyword, text) pair of text, when given, becomes a text chunk before
// the image data: tEXt for ASCII text, iTXt (UTF-8) for other text.
using PngText = std::vector<std::pair<std::string, std::string>>;
// With unnamed given, the complete file is left there, not yet under its
// name (UnnamedFile, ReplacingFile.h).
PictureWriteResult WritePngFile(const std::string& path, const CDibImage& image, const PngText* text = nullptr,
                                UnnamedFile* unnamed = nullptr);
