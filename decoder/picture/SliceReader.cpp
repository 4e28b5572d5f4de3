// Copying a slice out of a layer's ring reader into a reader of its own.
#include "decoder/picture/SliceReader.h"

#include <algorithm>
#include <cstring>
#include <new>

CSliceBitReader::~CSliceBitReader() { Free(); }

int32_t CSliceBitReader::FillForward(int32_t, int32_t) { return 0; }
int32_t CSliceBitReader::FillBackward(int32_t, int32_t) { return 0; }

// Only Alloc repositions: it loads the whole slice from its start.
int32_t CSliceBitReader::Reposition(int64_t, MpegReaderPosition& state) {
  const int32_t n = static_cast<int32_t>(data_.size());
  if (n > size - 1) return MPEG_E_STATE;
  if (n) std::memcpy(buffer, data_.data(), static_cast<size_t>(n));
  state = MpegReaderPosition{0, 0, 0, n, n};
  return n;
}

void CSliceBitReader::Clear() {
  pos = begin = end = valid = 0;
  bitPos = 0;
  status = MPEG_END;
}

namespace {

// The number of zero bytes that end `zeros` zero bytes followed by [a, b),
// counted up to 2 (all that a start code prefix needs).
int TrailingZeros(const uint8_t* a, const uint8_t* b, int zeros) {
  if (a == b) return zeros;
  if (b[-1] != 0) return 0;
  if (b - a == 1) return std::min(zeros + 1, 2);
  return b[-2] != 0 ? 1 : 2;
}

}  // namespace

// Appends bytes of run [p, p + n) up to the first start code prefix (a 01
// after at least two zero bytes); returns the bytes taken.
int32_t CSliceBitReader::ScanRun(const uint8_t* p, int32_t n, int& zeros, bool& found, std::vector<uint8_t>& out) {
  const uint8_t* q = p;
  const uint8_t* const e = p + n;
  while (q < e) {
    const uint8_t* one = static_cast<const uint8_t*>(std::memchr(q, 1, static_cast<size_t>(e - q)));
    if (one == nullptr) {
      zeros = TrailingZeros(q, e, zeros);
      out.insert(out.end(), q, e);
      return n;
    }
    const int before = TrailingZeros(q, one, zeros);
    out.insert(out.end(), q, one);
    if (before >= 2) {
      found = true;
      return static_cast<int32_t>(one - p);
    }
    out.push_back(1);
    zeros = 0;
    q = one + 1;
  }
  return n;
}

MpegResult CSliceBitReader::AppendSlice(CMpegBitReader& src, std::vector<uint8_t>& out) const {
  const size_t start = out.size();
  try {
    int zeros = 0;  // zero bytes just before the byte looked at
    bool found = false;
    while (!found && out.size() - start < kMaxSliceBytes) {
      int32_t ok;
      src.PeekByte(&ok);  // refills the ring when it is used up
      if (ok != 1) break;
      const int32_t avail = src.BytesAhead();
      int32_t i = 0;
      if (plainBits) {
        for (; i < avail; ++i) {
          const uint8_t b = src.buffer[(src.pos + i) % src.size];
          if (b == 1 && zeros >= 2) {
            found = true;
            break;
          }
          zeros = b == 0 ? zeros + 1 : 0;
          out.push_back(b);
        }
      } else {
        // The held bytes lie in at most two runs of the ring.
        const int32_t first = std::min(avail, src.size - src.pos);
        i = ScanRun(src.buffer + src.pos, first, zeros, found, out);
        if (!found && first < avail) i += ScanRun(src.buffer, avail - first, zeros, found, out);
      }
      src.SkipBytes(i);
      if (found) {
        // Stand on the prefix's first zero byte (never consumed past: the two
        // bytes were read a moment ago and are still held).
        src.BackBytes(2);
        out.resize(out.size() - 2);
      }
    }
    out.insert(out.end(), kPadding, 0);
  } catch (const std::bad_alloc&) {
    out.resize(start);
    return MPEG_E_MEMORY;
  }
  return MPEG_OK;
}

MpegResult CSliceBitReader::LoadSlice(CMpegBitReader& src) {
  data_.clear();
  if (AppendSlice(src, data_) != MPEG_OK) {
    Clear();
    return MPEG_E_MEMORY;
  }
  return LoadCopy();
}

MpegResult CSliceBitReader::LoadBytes(const uint8_t* bytes, size_t n) {
  try {
    data_.assign(bytes, bytes + n);
  } catch (const std::bad_alloc&) {
    Clear();
    return MPEG_E_MEMORY;
  }
  return LoadCopy();
}

// Reads from the start of data_.
MpegResult CSliceBitReader::LoadCopy() {
  const int32_t n = static_cast<int32_t>(data_.size());
  if (size < n + 1) {
    Free();
    int32_t want = 4096;
    while (want < n + 1) want *= 2;
    if (Alloc(want) != MPEG_OK) {
      Free();
      Clear();
      return MPEG_E_MEMORY;
    }
  } else {
    std::memcpy(buffer, data_.data(), static_cast<size_t>(n));
    pos = begin = 0;
    bitPos = 0;
    end = valid = n;
  }
  status = MPEG_OK;
  return MPEG_OK;
}
