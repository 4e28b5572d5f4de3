// Plain-file refills for the ring-buffer bit reader.
#include "decoder/input/MpegFileReader.h"

#include "decoder/input/MpegScanProgress.h"

#include <algorithm>

// Keeps a ring of file bytes in step with the file range [windowStart, windowEnd) they came from.
// Each fill seeks before it reads, so nothing depends on where the last read left the file. The
// window is held to size - 1 bytes: growing it at one end drops bytes at the other.
CMpegFileReader::~CMpegFileReader() { Close(); }

MpegResult CMpegFileReader::Open(FILE* f, int32_t n) {
  if (f == nullptr || file != nullptr) return MPEG_E_STATE;
  file = f;
  windowStart = windowEnd = 0;
  if (fseeko(f, 0, SEEK_END) != 0) {
    Close();
    return MPEG_E_FILE;
  }
  const off_t length = ftello(f);
  if (length < 0) {
    Close();
    return MPEG_E_FILE;
  }
  fileLength = length;
  const MpegResult r = Alloc(n);
  if (r != MPEG_OK) {
    Close();
    return r;
  }
  return MPEG_OK;
}

void CMpegFileReader::Close() {
  Free();
  file = nullptr;
  windowStart = windowEnd = fileLength = 0;
}

int32_t CMpegFileReader::FillForward(int32_t writeIndex, int32_t maxBytes) {
  if (MpegScansStopped() || fseeko(file, windowEnd, SEEK_SET) != 0) return 0;
  // A run past the ring's end is read in two parts: with size 1000, writeIndex 900 and maxBytes
  // 300, 100 bytes go to index 900 and 200 to index 0. After a short first part the second is
  // skipped, as it would leave a gap.
  const int32_t first = std::min(maxBytes, size - writeIndex);
  size_t got = fread(buffer + writeIndex, 1, static_cast<size_t>(first), file);
  if (static_cast<int32_t>(got) == first && maxBytes > first) {
    got += fread(buffer, 1, static_cast<size_t>(maxBytes - first), file);
  }
  windowEnd += static_cast<int64_t>(got);
  if (windowEnd - windowStart > size - 1) windowStart = windowEnd - (size - 1);
  NoteMpegScan(windowEnd, -1);
  return static_cast<int32_t>(got);
}

int32_t CMpegFileReader::FillBackward(int32_t beginIndex, int32_t maxBytes) {
  const int32_t k = static_cast<int32_t>(std::min<int64_t>(maxBytes, windowStart));
  if (k == 0) return 0;
  if (fseeko(file, windowStart - k, SEEK_SET) != 0) return 0;
  const int32_t start = ((beginIndex - k) % size + size) % size;
  const int32_t first = std::min(k, size - start);
  // Unlike in the forward fill, a short read is an error: the bytes must join up with beginIndex.
  // The window moves only after both parts are in.
  if (fread(buffer + start, 1, static_cast<size_t>(first), file) != static_cast<size_t>(first)) {
    return MPEG_E_FILE;
  }
  if (k > first &&
      fread(buffer, 1, static_cast<size_t>(k - first), file) != static_cast<size_t>(k - first)) {
    return MPEG_E_FILE;
  }
  windowStart -= k;
  if (windowEnd - windowStart > size - 1) windowEnd = windowStart + size - 1;
  return k;
}

int32_t CMpegFileReader::Reposition(int64_t delta, MpegReaderPosition& state) {
  // With size 1000, begin 900 and pos 50 the reader is 150 bytes into the window; at windowStart
  // 5000 a delta of -200 gives 4950. A target equal to fileLength is accepted.
  const int64_t target = windowStart + (state.pos - state.begin + size) % size + delta;
  if (target < 0 || target > fileLength) return MPEG_E_STATE;
  if (fseeko(file, target, SEEK_SET) != 0) return MPEG_E_FILE;
  const size_t got = fread(buffer, 1, static_cast<size_t>(size - 1), file);
  windowStart = target;
  windowEnd = target + static_cast<int64_t>(got);
  state.pos = 0;
  state.bitPos = 0;
  state.begin = 0;
  state.end = static_cast<int32_t>(got);
  state.valid = static_cast<int32_t>(got);
  return static_cast<int32_t>(got);
}
