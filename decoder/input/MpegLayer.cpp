// Layer record: reset values.
#include "MpegLayer.h"

CMpegLayer::~CMpegLayer() {
  if (file != nullptr) fclose(file);
}

void CMpegLayer::Reset() {
  headers = MpegHeaders{};
  lastFrame = -1;
  firstFrame = -1;
  bytesPerFrame = 0;
  minPictureBytes = 0;
  frameRate = 0.0;
  isMpeg2 = false;
  streamNumber = 0;
  position = MpegPicturePos{};
  state = MPEG_CLOSED;
}
