// Bit reader over a plain file, byte for byte. Serves the stream probe, which
// must look at the raw bytes before the stream kind is known.
#pragma once

#include <cstdio>

#include "decoder/input/MpegBitReader.h"

class CMpegFileReader : public CMpegBitReader {
 public:
  CMpegFileReader() = default;
  ~CMpegFileReader() override;

  // Opens the reader on an open file (not owned) with a ring of n bytes.
  MpegResult Open(FILE* f, int32_t n);
  // Frees the ring and forgets the file; the file stays open.
  void Close();

  FILE* file = nullptr;
  int64_t windowStart = 0;  // file offset of the byte at begin
  int64_t windowEnd = 0;    // file offset one past the byte before end
  int64_t fileLength = 0;

 protected:
  int32_t FillForward(int32_t writeIndex, int32_t maxBytes) override;
  int32_t FillBackward(int32_t beginIndex, int32_t maxBytes) override;
  int32_t Reposition(int64_t delta, MpegReaderPosition& state) override;
};
