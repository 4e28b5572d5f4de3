// Reads the input as a Windows bitmap file and converts what was read to 24
// bits, as the image tools do with the files they are given.
#include <cstdint>

#include "DibImage.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzInputFile input("image.bmp");
  if (!input.Write(data, size)) return 0;
  CDibImage image;
  if (image.LoadBmp(input.Path())) image.ConvertTo24Bit();
  return 0;
}
