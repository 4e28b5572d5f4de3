// PNG files over libpng: writing a 24-bit CDibImage losslessly.
#pragma once

#include <string>

#include "DibImage.h"

// Writes a non-empty 24-bit image as an 8-bit RGB PNG (ISO/IEC 15948),
// without interlacing. False when the image is empty or not 24-bit, when the
// file cannot be created or written (a partly written file is removed), or
// when libpng fails.
bool WritePngFile(const std::string& path, const CDibImage& image);
