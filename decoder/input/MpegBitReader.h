// Most-significant-bit-first reader over a ring buffer that moves forwards and
// backwards through a byte source. The source is decided by three virtual
// refills; CMpegFileReader reads a plain file and CMpegPacketReader the video
// payload of an elementary or system stream. Reads never fail loudly: running
// out of data or an error is recorded in `status`, which callers inspect after
// a batch of reads, and the value read is 0.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "decoder/input/MpegTypes.h"
#include "decoder/input/ByteOrder.h"

// The part of the reader that a long move rewrites (see Reposition).
struct MpegReaderPosition {
  int32_t pos = 0;
  uint8_t bitPos = 0;
  int32_t begin = 0;
  int32_t end = 0;
  int32_t valid = 0;
};

class CMpegBitReader {
 public:
  CMpegBitReader() = default;
  virtual ~CMpegBitReader();
  CMpegBitReader(const CMpegBitReader&) = delete;
  CMpegBitReader& operator=(const CMpegBitReader&) = delete;

  // Allocates a ring of n bytes (n >= 11) and loads the first window.
  MpegResult Alloc(int32_t n);
  // Frees the ring and zeroes the reader's fields; status becomes MPEG_OK.
  void Free();
  // Forgets an end or error seen by earlier reads, before a new search or
  // parse from a known position.
  void ResetStatus() { status = MPEG_OK; }

  // Byte moves: MPEG_OK on success, MPEG_END when not possible (position
  // unchanged), or a negative code. Both clear bitPos.
  MpegResult SkipBytes(int32_t n);
  MpegResult BackBytes(int32_t n);

  // Big-endian peeks from pos, ignoring bitPos; 0 when too few bytes remain.
  // The variants with `ok` report 1 (read), 0 (end of data) or the error.
  uint32_t PeekByte() { int32_t ok; return PeekByte(&ok); }
  uint32_t Peek16() { int32_t ok; return Peek16(&ok); }
  uint32_t Peek32() { int32_t ok; return Peek32(&ok); }
  uint32_t PeekByte(int32_t* ok) { return PeekBytes(1, ok); }
  uint32_t Peek16(int32_t* ok) { return PeekBytes(2, ok); }
  uint32_t Peek32(int32_t* ok) { return PeekBytes(4, ok); }

  // Reads one byte (used to drop the rest of a byte) / a 32-bit start code.
  uint32_t ReadByte();
  uint32_t Read32();

  // The next n bits (1..32) after bitPos, right-aligned, without moving.
  // While eight held bytes follow pos without a wrap of the ring, one
  // big-endian 64-bit load answers; otherwise (and always with plainBits)
  // the byte-wise ring path does. Both give the same bits, ok and status.
  uint32_t PeekBits(int32_t n, int32_t* ok) {
    if (!plainBits && pos + 8 <= end && n >= 1 && n <= 32) {
      *ok = 1;
      return static_cast<uint32_t>((LoadBigEndian64(buffer + pos) << bitPos) >> (64 - n));
    }
    return PeekBitsPlain(n, ok);
  }
  uint32_t PeekBits(int32_t n) { int32_t ok; return PeekBits(n, &ok); }
  // The same for n + bitPos <= 16.
  uint32_t PeekBitsShort(int32_t n, int32_t* ok);
  uint32_t PeekBitsShort(int32_t n) { int32_t ok; return PeekBitsShort(n, &ok); }
  // n <= 8: peek and move on success; 0 and no move on failure.
  uint32_t GetBits(int32_t n);
  // Moves n bits on after a successful peek of n bits; reads nothing.
  void AdvanceBits(int32_t n) {
    const int32_t bits = bitPos + n;
    if (!plainBits) {
      // n <= 32 moves less than a ring's length: one wrap at most.
      pos += bits >> 3;
      if (pos >= size) pos -= size;
      bitPos = static_cast<uint8_t>(bits & 7);
      return;
    }
    pos = (pos + bits / 8) % size;
    bitPos = static_cast<uint8_t>(bits % 8);
  }

  // Start-code searches (ISO/IEC 13818-2 clause 5.3, prefix 00 00 01).
  // NextStartCode stops on the first byte of the next prefix at or after the
  // read position; PrevStartCode on the nearest prefix that begins at least
  // four bytes before it.
  void NextStartCode();
  void PrevStartCode();

  // Number of held bytes from pos up to end.
  int32_t BytesAhead() const { return size ? (end - pos + size) % size : 0; }
  // Number of held bytes from begin up to pos.
  int32_t BytesBehind() const { return size ? (pos - begin + size) % size : 0; }

  uint8_t* buffer = nullptr;
  int32_t size = 0;
  int32_t capacity = 0;
  int32_t pos = 0;
  uint8_t bitPos = 0;
  int32_t begin = 0;
  int32_t end = 0;
  int32_t valid = 0;
  int32_t forwardChunk = 0;
  int32_t backwardChunk = 0;
  MpegResult status = MPEG_OK;
  // Reads bits through the byte-wise ring path only: the reference that the
  // fast path is checked against.
  bool plainBits = false;

 protected:
  // Reads up to maxBytes bytes that follow the newest held byte into the ring
  // from writeIndex on, wrapping at size. Bytes placed, 0 at the end of the
  // source, or a negative code.
  virtual int32_t FillForward(int32_t writeIndex, int32_t maxBytes) = 0;
  // Reads up to maxBytes bytes that precede the oldest held byte so that they
  // end just before beginIndex, wrapping below 0.
  virtual int32_t FillBackward(int32_t beginIndex, int32_t maxBytes) = 0;
  // Makes the byte at distance delta from the read byte the new read byte and
  // loads up to size - 1 bytes from there at ring index 0.
  virtual int32_t Reposition(int64_t delta, MpegReaderPosition& state) = 0;

  MpegReaderPosition SavePosition() const { return {pos, bitPos, begin, end, valid}; }
  void LoadPosition(const MpegReaderPosition& s) {
    pos = s.pos; bitPos = s.bitPos; begin = s.begin; end = s.end; valid = s.valid;
  }
  // Repositions and copies the rewritten state back into the reader.
  int32_t RepositionBy(int64_t delta);

 private:
  // Fast parts of NextStartCode / PrevStartCode: true when they found the
  // prefix, else the position where the byte-wise search takes over.
  bool ScanForwardHeld();
  bool ScanBackwardHeld();
  uint32_t PeekBitsPlain(int32_t n, int32_t* ok);
  uint32_t PeekBytes(int32_t count, int32_t* ok);
  // Makes sure count bytes are held from pos; MPEG_OK, MPEG_END or a
  // negative code.
  MpegResult EnsureAhead(int32_t count);
  void AccountForward(int32_t k);
  void AccountBackward(int32_t k);
  uint32_t ByteAt(int32_t i) const { return buffer[(pos + i) % size]; }
};
