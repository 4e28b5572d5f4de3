// Reads the input as a JPEG file into a 24-bit image.
#include <cstdint>

#include "DibImage.h"
#include "FuzzInput.h"
#include "JpegFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzInputFile input("image.jpg");
  if (!input.Write(data, size)) return 0;
  CDibImage image;
  ReadJpegFile(input.Path(), image);
  return 0;
}
