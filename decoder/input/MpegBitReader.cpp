// Ring-buffer bit reader: refills at either end, long moves by repositioning,
// and the start-code searches of ISO/IEC 13818-2 clause 5.3.
#include "decoder/input/MpegBitReader.h"

#include <algorithm>
#include <cstddef>
#include <new>

CMpegBitReader::~CMpegBitReader() { delete[] buffer; }

MpegResult CMpegBitReader::Alloc(int32_t n) {
  if (buffer != nullptr || n < 11) return MPEG_E_STATE;
  buffer = new (std::nothrow) uint8_t[static_cast<size_t>(n)];
  if (buffer == nullptr) return MPEG_E_MEMORY;
  size = n;
  capacity = n - 1;
  forwardChunk = n / 2;
  backwardChunk = n / 2;
  pos = begin = end = valid = 0;
  bitPos = 0;
  const int32_t r = RepositionBy(0);
  if (r < 0) {
    Free();
    return ResultOf(r);
  }
  status = MPEG_OK;
  return MPEG_OK;
}

void CMpegBitReader::Free() {
  delete[] buffer;
  buffer = nullptr;
  size = capacity = 0;
  pos = begin = end = valid = 0;
  bitPos = 0;
  forwardChunk = backwardChunk = 0;
  status = MPEG_OK;
}

int32_t CMpegBitReader::RepositionBy(int64_t delta) {
  MpegReaderPosition s = SavePosition();
  const int32_t r = Reposition(delta, s);
  if (r >= 0) LoadPosition(s);
  return r;
}

void CMpegBitReader::AccountForward(int32_t k) {
  end = (end + k) % size;
  valid += k;
  if (valid > size - 1) {
    valid = size - 1;
    begin = (end + 1) % size;
  }
}

void CMpegBitReader::AccountBackward(int32_t k) {
  begin = ((begin - k) % size + size) % size;
  valid += k;
  if (valid > size - 1) {
    valid = size - 1;
    end = (begin + size - 1) % size;
  }
}

MpegResult CMpegBitReader::SkipBytes(int32_t n) {
  if (size == 0) return MPEG_END;
  const int32_t ahead = BytesAhead();
  const int32_t need = n - ahead;
  if (need <= 0) {
    pos = (pos + n) % size;
    bitPos = 0;
    return MPEG_OK;
  }
  if (need < forwardChunk) {
    const int32_t k = FillForward(end, forwardChunk);
    if (k < 0) {
      status = ResultOf(k);
      return status;
    }
    if (k == 0) {
      if (status == MPEG_OK) status = MPEG_END;
      return MPEG_END;
    }
    AccountForward(k);
    if (k >= need) {
      pos = (pos + n) % size;
      bitPos = 0;
      return MPEG_OK;
    }
    // The source ended before the target: return to where we were.
    if (status == MPEG_RETRYING) {
      status = MPEG_E_NO_PICTURE;
      return MPEG_E_NO_PICTURE;
    }
    const uint8_t savedBitPos = bitPos;
    status = MPEG_RETRYING;
    pos = end;
    if (BackBytes(ahead + k) != 1) {
      status = MPEG_E_NO_PICTURE;
      return MPEG_E_NO_PICTURE;
    }
    if (status == MPEG_OK || status == MPEG_RETRYING) status = MPEG_END;
    bitPos = savedBitPos;
    return MPEG_END;
  }
  if (RepositionBy(n) >= 0) return MPEG_OK;
  if (status == MPEG_OK) status = MPEG_END;
  return MPEG_END;
}

MpegResult CMpegBitReader::BackBytes(int32_t n) {
  if (size == 0) return MPEG_END;
  const int32_t behind = BytesBehind();
  const int32_t deficit = n - behind;
  if (deficit <= 0) {
    pos = (pos - n + size) % size;
    bitPos = 0;
    return MPEG_OK;
  }
  if (deficit < backwardChunk) {
    const int32_t k = FillBackward(begin, backwardChunk);
    if (k < 0) {
      status = ResultOf(k);
      return status;
    }
    if (k == 0) {
      if (status == MPEG_OK) status = MPEG_END;
      return MPEG_END;
    }
    AccountBackward(k);
    if (k >= deficit) {
      pos = (pos - n + size) % size;
      bitPos = 0;
      return MPEG_OK;
    }
    // The source starts after the target: return to where we were.
    if (status == MPEG_RETRYING) {
      status = MPEG_E_NO_PICTURE;
      return MPEG_E_NO_PICTURE;
    }
    const uint8_t savedBitPos = bitPos;
    status = MPEG_RETRYING;
    pos = begin;
    if (SkipBytes(behind + k) != 1) {
      status = MPEG_E_NO_PICTURE;
      return MPEG_E_NO_PICTURE;
    }
    if (status == MPEG_OK || status == MPEG_RETRYING) status = MPEG_END;
    bitPos = savedBitPos;
    return MPEG_END;
  }
  if (RepositionBy(-static_cast<int64_t>(n)) >= 0) return MPEG_OK;
  if (status == MPEG_OK) status = MPEG_END;
  return MPEG_END;
}

MpegResult CMpegBitReader::EnsureAhead(int32_t count) {
  if (size == 0) {
    if (status == MPEG_OK) status = MPEG_END;
    return MPEG_END;
  }
  if (BytesAhead() >= count) return MPEG_OK;
  const int32_t k = FillForward(end, forwardChunk);
  if (k > 0) AccountForward(k);
  if (BytesAhead() >= count) return MPEG_OK;
  if (k < 0) {
    status = ResultOf(k);
    return status;
  }
  if (status == MPEG_OK) status = MPEG_END;
  return MPEG_END;
}

uint32_t CMpegBitReader::PeekBytes(int32_t count, int32_t* ok) {
  const MpegResult r = EnsureAhead(count);
  *ok = r;
  if (r != 1) return 0;
  uint32_t v = 0;
  for (int32_t i = 0; i < count; ++i) v = (v << 8) | ByteAt(i);
  return v;
}

uint32_t CMpegBitReader::ReadByte() {
  if (EnsureAhead(1) != 1) return 0;
  const uint32_t v = ByteAt(0);
  pos = (pos + 1) % size;
  bitPos = 0;
  return v;
}

uint32_t CMpegBitReader::Read32() {
  if (EnsureAhead(4) != 1) return 0;
  const uint32_t v = (ByteAt(0) << 24) | (ByteAt(1) << 16) | (ByteAt(2) << 8) | ByteAt(3);
  pos = (pos + 4) % size;
  bitPos = 0;
  return v;
}

uint32_t CMpegBitReader::PeekBitsPlain(int32_t n, int32_t* ok) {
  const int32_t w = n + bitPos - 1;
  if (n < 1 || w >= 40) {
    status = MPEG_E_STATE;
    *ok = MPEG_E_STATE;
    return 0;
  }
  const int32_t count = w < 8 ? 1 : w < 16 ? 2 : w < 32 ? 4 : 5;
  const MpegResult r = EnsureAhead(count);
  *ok = r;
  if (r != 1) return 0;
  if (count == 5) {
    const uint32_t word = (ByteAt(0) << 24) | (ByteAt(1) << 16) | (ByteAt(2) << 8) | ByteAt(3);
    return ((word << bitPos) >> (32 - n)) | (ByteAt(4) >> (39 - w));
  }
  uint32_t v = 0;
  for (int32_t i = 0; i < count; ++i) v = (v << 8) | ByteAt(i);
  const int32_t width = count * 8;
  const uint64_t shifted = (static_cast<uint64_t>(v) << bitPos) & ((uint64_t{1} << width) - 1);
  return static_cast<uint32_t>(shifted >> (width - n));
}

uint32_t CMpegBitReader::PeekBitsShort(int32_t n, int32_t* ok) {
  if (n < 1 || n + bitPos > 16) {
    status = MPEG_E_STATE;
    *ok = MPEG_E_STATE;
    return 0;
  }
  return PeekBits(n, ok);
}

uint32_t CMpegBitReader::GetBits(int32_t n) {
  int32_t ok;
  const uint32_t v = PeekBitsShort(n, &ok);
  if (ok != 1) return 0;
  AdvanceBits(n);
  return v;
}

// The byte-wise searches below look at every position in turn; the fast
// scans look at the same positions in the held bytes that lie in one run of
// the ring and hand over to them where that run ends, so the position,
// status and refills come out the same.
// The prefix 00 00 01 is found from its 01: memchr (many GB/s in the C
// library) jumps to each 01 byte, and only there are the two bytes before it
// looked at. Runs of zeros or 0xFF, and coded data, hold few 01 bytes.
bool CMpegBitReader::ScanForwardHeld() {
  if (plainBits || status != MPEG_OK || size == 0) return false;
  const int32_t limit = end >= pos ? end : size;  // the held run from pos
  int32_t p = pos;  // first byte where a prefix may still begin
  while (p + 2 < limit) {
    const void* hit = std::memchr(buffer + p + 2, 1, static_cast<size_t>(limit - (p + 2)));
    if (hit == nullptr) {
      p = limit - 2;
      break;
    }
    const int32_t q = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - buffer);
    if (buffer[q - 1] == 0 && buffer[q - 2] == 0) {
      pos = q - 2;
      return true;
    }
    p = q - 1;  // a prefix that ends after q begins at q - 1 at the earliest
  }
  if (p > pos) pos = p >= size ? p - size : p;
  return false;
}

bool CMpegBitReader::ScanBackwardHeld() {
  if (plainBits || status != MPEG_OK || size == 0) return false;
  // The first look needs the byte after pos; then the held run below pos.
  if (BytesAhead() < 2 || pos + 1 >= size) return false;
  const int32_t low = std::max(0, pos - BytesBehind());
  // A prefix beginning at s (low <= s <= pos - 1) has its 01 at s + 2.
  int32_t top = pos + 1;  // highest index its 01 may have
  while (top >= low + 2) {
    const void* hit = memrchr(buffer + low + 2, 1, static_cast<size_t>(top - (low + 2) + 1));
    if (hit == nullptr) break;
    const int32_t q = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - buffer);
    if (buffer[q - 1] == 0 && buffer[q - 2] == 0) {
      pos = q - 2;
      return true;
    }
    top = q - 1;
  }
  pos = low;
  return false;
}

void CMpegBitReader::NextStartCode() {
  if (bitPos != 0) ReadByte();
  bool afterZeroPair = false;  // phase B: the two bytes before pos are 00 00
  while (status == MPEG_OK) {
    if (!afterZeroPair) {
      if (ScanForwardHeld()) return;
      int32_t ok;
      const uint32_t v = Peek16(&ok);
      if (ok != 1) break;
      if (v != 0) {
        SkipBytes(1);
      } else {
        if (SkipBytes(2) != 1) break;
        afterZeroPair = true;
      }
    } else {
      int32_t ok;
      const uint32_t b = PeekByte(&ok);
      if (ok != 1) break;
      if (b == 1) {
        BackBytes(2);
        return;
      }
      BackBytes(1);
      afterZeroPair = false;
    }
  }
}

void CMpegBitReader::PrevStartCode() {
  BackBytes(3);
  bool foundZeroOne = false;  // phase B: the two bytes after pos are 00 01
  while (status == MPEG_OK) {
    if (!foundZeroOne) {
      if (ScanBackwardHeld()) return;
      int32_t ok;
      const uint32_t v = Peek16(&ok);
      if (ok != 1) break;
      if (v == 0x0001) foundZeroOne = true;
      BackBytes(1);
    } else {
      int32_t ok;
      const uint32_t b = PeekByte(&ok);
      if (ok != 1) break;
      if (b == 0) return;
      foundZeroOne = false;
      BackBytes(1);
    }
  }
}
