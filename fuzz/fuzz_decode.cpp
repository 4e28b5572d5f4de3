// Opens the input through CMpegDecoder, walks it picture by picture and
// reconstructs and copies every picture, as the decode command does. The
// number of pictures is bounded so that one input stays quick.
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include "MpegDecoder.h"

namespace {
constexpr int kMaxPictures = 16;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzInputFile input("decode.mpg");
  if (!input.Write(data, size)) return 0;
  CMpegDecoder decoder;
  if (decoder.Open(input.Path().c_str(), nullptr, 0, 0, 2048, 2048) != MPEG_OK) return 0;
  CMpegPictureDecoder& pictures = decoder.pictureDecoder;
  uint16_t widths[3], heights[3];
  pictures.FramePlaneSizes(widths, heights);
  std::vector<uint8_t> frame(static_cast<size_t>(widths[0]) * heights[0] + 2u * widths[1] * heights[1]);
  uint8_t* planes[3] = {frame.data(), frame.data() + static_cast<size_t>(widths[0]) * heights[0],
                        frame.data() + static_cast<size_t>(widths[0]) * heights[0] +
                            static_cast<size_t>(widths[1]) * heights[1]};
  for (int i = 0; i < kMaxPictures; ++i) {
    MpegPictureInfo info;
    decoder.GetPicturePos(0, &info);
    pictures.ReconstructPicture();
    uint16_t w[3], h[3];
    pictures.CopyPicture(planes, w, h, pictures.current, false);
    if (decoder.NextPicture() != MPEG_OK) break;
  }
  decoder.Close();
  return 0;
}
