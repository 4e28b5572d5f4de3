// Opens the input and seeks to frames chosen by the input's first bytes, as
// the extraction job does before decoding: SeekFrame, stepping back with
// PrevFrame, and the frame number of where the stream stands.
#include <cstdint>
#include <cstring>

#include "FuzzInput.h"
#include "MpegDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Eight bytes choose four targets (each a signed 16-bit frame index); the
  // rest is the stream.
  constexpr size_t kChoices = 8;
  if (size < kChoices) return 0;
  int16_t targets[4];
  std::memcpy(targets, data, sizeof targets);
  static const FuzzInputFile input("seek.mpg");
  if (!input.Write(data + kChoices, size - kChoices)) return 0;
  CMpegDecoder decoder;
  if (decoder.Open(input.Path().c_str(), nullptr, 0, 0, 2048, 2048) != MPEG_OK) return 0;
  CMpegLayer* layer = decoder.GetLayer(0);
  for (int16_t t : targets) {
    const int32_t r = decoder.SeekFrame(t);
    if (r < 0) continue;
    // Back to an intra picture as the job does; bounded like its loop is by
    // the stream itself.
    for (int back = 0; back < 4; ++back) {
      if (decoder.PrevFrame() != MPEG_OK) break;
    }
    layer->reader.status = MPEG_OK;
    int32_t frame = 0;
    layer->GetFrameNumber(&frame);
    if (decoder.NextPicture() != MPEG_OK) continue;
  }
  decoder.Close();
  return 0;
}
