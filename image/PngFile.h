// PNG files over libpng: writing a 24-bit CDibImage losslessly.
#pragma once

#include <string>

#include "image/DibImage.h"

// Writes a non-empty 24-bit image as an 8-bit RGB PNG (ISO/IEC 15948),
// without interlacing. The file replaces whatever is at path (a link is
// replaced, not followed) only once it is complete. False when the image is
// empty or not 24-bit, when the file cannot be created, written or put under
// its name (errno says why; path then keeps what it held), or when libpng
// fails.
bool WritePngFile(const std::string& path, const CDibImage& image);
