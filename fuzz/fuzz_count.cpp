// Opens the input's base layer and counts its frames, as the info command and
// the window's frame count do.
#include <cstdint>

#include "FuzzInput.h"
#include "MpegLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzInputFile input("count.mpg");
  if (!input.Write(data, size)) return 0;
  CMpegLayer layer;
  if (layer.Open(input.Path().c_str(), 0, 2048) != MPEG_OK) return 0;
  layer.CountFrames();
  layer.Close();
  return 0;
}
