// One coded video stream read from one file: the file, its reader, the parsed
// headers and the current-picture position. The operations that open, step,
// number and seek a layer live in the files named after them.
#pragma once

#include <cstdio>

#include "MpegHeaders.h"
#include "MpegTypes.h"

enum class MpegStreamKind { Elementary, System };

class CMpegLayer {
 public:
  CMpegLayer() { Reset(); }
  ~CMpegLayer();
  CMpegLayer(const CMpegLayer&) = delete;
  CMpegLayer& operator=(const CMpegLayer&) = delete;

  // Every field back to its reset value. Does not close the file.
  void Reset();

  // Decides from the first start code of the open file what it holds
  // (ISO/IEC 13818-2 sequence header: elementary stream; ISO/IEC 11172-1 pack
  // header or video packet 0xE0: system stream). MPEG_OK with *kind set, or a
  // failure; every negative result is also left in `state`.
  int32_t Probe(MpegStreamKind* kind);

  FILE* file = nullptr;
  MpegHeaders headers;
  int32_t lastFrame = -1;
  int32_t firstFrame = -1;
  int32_t bytesPerFrame = 0;
  int32_t minPictureBytes = 0;
  double frameRate = 0.0;
  bool isMpeg2 = false;
  int32_t streamNumber = 0;
  MpegPicturePos position;
  int32_t state = MPEG_CLOSED;
};
