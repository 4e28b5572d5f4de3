// Packet reader: finds the packets of one video stream in a system stream
// (ISO/IEC 11172-1 clause 2.4.3, ISO/IEC 13818-1 clause 2.5.3 and 2.4.3.6) by
// searching start codes, and feeds their payloads into the bit reader's ring.
// The structure around the packets is not interpreted: pack headers, system
// headers and other streams' packets are skipped, and the RIFF header and
// sector headers of a Video CD track file are bytes the search walks past.
//
// The ring's bytes are described by a list of packet descriptors from head
// (oldest) to tail (newest). The table has a fixed number of entries; when a
// run of tiny packets would need more, the oldest (or, going backwards, the
// newest) packet is dropped from the ring when the read position is not in
// it, and otherwise the refill stops, which the bit reader sees as the end of
// the data. The lists are never overrun.
#include "decoder/input/MpegPacketReader.h"

#include "decoder/input/MpegScanProgress.h"
#include "decoder/input/StartCodes.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Sequential reader over the file in blocks of kScanBlock bytes, for the
// packet searches.
class ScanCursor {
 public:
  ScanCursor(MpegTrackedFile& f, uint8_t* buffer, int32_t blockSize, int32_t capacity)
      : file_(f), buffer_(buffer), blockSize_(blockSize), capacity_(capacity) {}

  // Loads the block that starts at offset. false when the file cannot be
  // positioned.
  bool Load(int64_t offset) {
    NoteMpegScan(offset, -1);
    if (MpegScansStopped() || !file_.Seek(offset)) return false;
    blockStart_ = offset;
    index_ = 0;
    length_ = static_cast<int32_t>(file_.Read(buffer_, static_cast<size_t>(blockSize_)));
    return true;
  }

  // MPEG_OK with *b set, MPEG_END at the end of the file, MPEG_E_FILE on a
  // seek failure.
  MpegResult Next(uint32_t* b) {
    if (index_ >= length_) {
      if (length_ == 0) return MPEG_END;
      if (!LoadFollowing()) return MPEG_E_FILE;
      if (length_ == 0) return MPEG_END;
    }
    *b = buffer_[index_++];
    return MPEG_OK;
  }

  // Moves n bytes on; farther than the held block by a seek.
  bool Skip(int64_t n) {
    if (index_ + n <= length_) {
      index_ += static_cast<int32_t>(n);
      return true;
    }
    return Load(Offset() + n);
  }

  int64_t Offset() const { return blockStart_ + index_; }

  // Moves past the next 00 00 01 that lies wholly at or after the cursor;
  // *at is the offset of its first byte. MPEG_OK, MPEG_END at the end of the
  // file, MPEG_E_FILE on a seek failure. memchr jumps from 01 byte to 01
  // byte, so runs of zeros or 0xFF pass at the speed of the C library.
  MpegResult NextPrefix(int64_t* at) {
    const int64_t from = Offset();
    for (;;) {
      if (index_ >= length_) {
        if (length_ == 0) return MPEG_END;
        carry_[0] = length_ >= 2 ? buffer_[length_ - 2] : carry_[1];
        carry_[1] = buffer_[length_ - 1];
        if (!LoadFollowing()) return MPEG_E_FILE;
        if (length_ == 0) return MPEG_END;
      }
      const void* hit = std::memchr(buffer_ + index_, 1, static_cast<size_t>(length_ - index_));
      if (hit == nullptr) {
        index_ = length_;
        continue;
      }
      const int32_t q = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - buffer_);
      index_ = q + 1;
      const int64_t a = blockStart_ + q;
      if (a - 2 >= from && ByteBefore(q, 1) == 0 && ByteBefore(q, 2) == 0) {
        *at = a - 2;
        return MPEG_OK;
      }
    }
  }

 private:
  // The block after the held one, twice as large up to the buffer's size:
  // a packet is mostly found in the first block, a long scan soon reads in
  // large ones.
  bool LoadFollowing() {
    blockSize_ = std::min(2 * blockSize_, capacity_);
    return Load(blockStart_ + length_);
  }

  // The byte k places before index q of the block; the last two bytes of the
  // block before are kept for a prefix that straddles the boundary.
  uint32_t ByteBefore(int32_t q, int32_t k) const { return q - k >= 0 ? buffer_[q - k] : carry_[2 + (q - k)]; }

  uint8_t carry_[2] = {0xFF, 0xFF};
  MpegTrackedFile& file_;
  uint8_t* buffer_;
  int32_t blockSize_;
  int32_t capacity_;
  int64_t blockStart_ = 0;
  int32_t index_ = 0;
  int32_t length_ = 0;
};

MpegPacket Failed(int32_t code, int64_t at = 0) {
  MpegPacket p;
  p.headerLength = code;
  p.payloadOffset = at;
  p.payloadLength = 0;
  return p;
}

}  // namespace

bool MpegTrackedFile::Fill(int64_t offset, size_t n) {
  if (!window) {
    window.reset(new (std::nothrow) uint8_t[kMaxWindow]);
    if (!window) return false;
  }
  const int64_t end = windowStart + windowLength;
  const int64_t want = static_cast<int64_t>(n);
  // n is at most half the window: a window of the size chosen, or of n, holds it.
  const auto sizeFor = [&] { return std::max<int64_t>(fillSize, want); };
  if (windowLength > 0 && offset >= windowStart && offset <= end) {
    // Reading on past the window's end: the bytes held from offset on move
    // to the front and the file goes on from where it stopped.
    fillSize = std::min(2 * fillSize, kMaxWindow);
    const int64_t keep = end - offset;
    std::memmove(window.get(), window.get() + (offset - windowStart), static_cast<size_t>(keep));
    windowStart = offset;
    windowLength = keep + static_cast<int64_t>(ReadFile(end, window.get() + keep, static_cast<size_t>(sizeFor() - keep)));
  } else if (windowLength > 0 && offset < windowStart && offset + want >= windowStart) {
    // Reading on below the window's start: the window ends with the bytes
    // asked for, those held already move to its back.
    fillSize = std::min(2 * fillSize, kMaxWindow);
    const int64_t start = std::max<int64_t>(0, offset + want - sizeFor());
    const int64_t head = windowStart - start;
    const int64_t keep = std::min(end, start + sizeFor()) - windowStart;
    std::memmove(window.get() + head, window.get(), static_cast<size_t>(keep));
    const int64_t got = static_cast<int64_t>(ReadFile(start, window.get(), static_cast<size_t>(head)));
    windowStart = start;
    windowLength = got == head ? head + keep : got;
  } else {
    fillSize = kMinWindow;
    windowStart = offset;
    windowLength = static_cast<int64_t>(ReadFile(offset, window.get(), static_cast<size_t>(sizeFor())));
  }
  return offset >= windowStart && offset < windowStart + windowLength;
}

size_t MpegTrackedFile::ReadFile(int64_t offset, void* to, size_t n) {
  if (offset != filePosition && fseeko(file, offset, SEEK_SET) != 0) {
    filePosition = -1;
    return 0;
  }
  const size_t got = fread(to, 1, n, file);
  // A short read leaves the file at its end or in error: the next read
  // goes to the library again and clears that.
  filePosition = got == n ? offset + static_cast<int64_t>(n) : -1;
  return got;
}

size_t MpegTrackedFile::Read(void* to, size_t n) {
  if (n == 0) return 0;
  if (position < 0 || file == nullptr) return 0;
  size_t got = 0;
  if (n > static_cast<size_t>(kMaxWindow / 2)) {
    got = ReadFile(position, to, n);
  } else {
    const int64_t end = windowStart + windowLength;
    if ((position < windowStart || position + static_cast<int64_t>(n) > end) && !Fill(position, n)) {
      position = -1;
      return 0;
    }
    got = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), windowStart + windowLength - position));
    std::memcpy(to, window.get() + (position - windowStart), got);
  }
  position = got == n ? position + static_cast<int64_t>(n) : -1;
  return got;
}

CMpegPacketReader::CMpegPacketReader() { ResetDescriptors(); }

CMpegPacketReader::~CMpegPacketReader() { Close(); }

void CMpegPacketReader::ResetDescriptors() {
  for (int32_t i = 0; i < kDescriptors; ++i) {
    packets[i] = MpegPacket{};
    newer[i] = i;
    older[i] = i + 1 < kDescriptors ? i + 1 : kNoDescriptor;
  }
  head = tail = 0;
  freeList = 0;
  usedCount = 0;
  headOffset = tailOffset = 0;
}

int32_t CMpegPacketReader::TakeDescriptor() {
  if (freeList < 0) return kNoDescriptor;
  const int32_t d = freeList;
  freeList = older[d];
  ++usedCount;
  newer[d] = older[d] = d;
  return d;
}

void CMpegPacketReader::ReleaseDescriptor(int32_t d) {
  packets[d] = MpegPacket{};
  older[d] = freeList;
  newer[d] = d;
  freeList = d;
  --usedCount;
}

void CMpegPacketReader::MakeOnly(const MpegPacket& packet) {
  ResetDescriptors();
  const int32_t d = TakeDescriptor();
  packets[d] = packet;
  head = tail = d;
}

MpegResult CMpegPacketReader::Open(FILE* f, int32_t id, int32_t n) {
  if (constructStatus != MPEG_OK) return constructStatus;
  if (f == nullptr || file != nullptr) return MPEG_E_STATE;
  if (fseeko(f, 0, SEEK_END) != 0) return MPEG_E_FILE;
  const off_t length = ftello(f);
  if (length < 0 || fseeko(f, 0, SEEK_SET) != 0) return MPEG_E_FILE;
  fileLength = length;
  tracked = MpegTrackedFile(f);

  MpegPacket first;
  if (id == 0) {
    streamId = 0;
    file = f;
    first.headerLength = 0;
    first.payloadOffset = 0;
    first.payloadLength = fileLength;
  } else {
    streamId = 0x100 + id;
    if (streamId <= kSystemHeaderCode || streamId > 0x1FF) {
      streamId = 0;
      return MPEG_E_STATE;
    }
    scanBuffer = new (std::nothrow) uint8_t[kLongScanBlock];
    if (scanBuffer == nullptr) {
      streamId = 0;
      return MPEG_E_MEMORY;
    }
    file = f;
    if (FindPayloadForward(0, &first) != MPEG_OK) {
      Close();
      return MPEG_END;
    }
  }
  MakeOnly(first);
  const MpegResult r = Alloc(n);
  if (r != MPEG_OK) {
    Close();
    return r;
  }
  return MPEG_OK;
}

void CMpegPacketReader::Close() {
  ResetDescriptors();
  delete[] scanBuffer;
  scanBuffer = nullptr;
  Free();
  file = nullptr;
  tracked = MpegTrackedFile{};
  streamId = 0;
  fileLength = 0;
}

MpegResult CMpegPacketReader::ParsePacketAt(int64_t p, MpegPacket* out) {
  if (p < 0) {
    *out = Failed(MPEG_E_STREAM);
    return MPEG_E_STREAM;
  }
  ScanCursor cur(tracked, scanBuffer, kScanBlock, kLongScanBlock);
  if (!cur.Load(p + 4)) {
    *out = Failed(MPEG_E_FILE);
    return MPEG_E_FILE;
  }
  // A malformed header names its start code, so that the searches that
  // pass over damage can go on past it.
  auto fail = [out, p](MpegResult code) {
    *out = Failed(code, code == MPEG_E_STREAM ? p : 0);
    return code;
  };
  uint32_t hi, lo, b;
  MpegResult r;
  if ((r = cur.Next(&hi)) != 1 || (r = cur.Next(&lo)) != 1 || (r = cur.Next(&b)) != 1) {
    return fail(r == 0 ? MPEG_E_NO_PICTURE : r);
  }
  const int64_t packetLength = (hi << 8) | lo;
  int32_t headerLength;
  if ((b & 0xC0) == 0x80) {
    // ISO/IEC 13818-1 PES header: flags byte, then PES_header_data_length.
    uint32_t flags, h;
    if ((r = cur.Next(&flags)) != 1 || (r = cur.Next(&h)) != 1) {
      return fail(r == 0 ? MPEG_E_NO_PICTURE : r);
    }
    headerLength = 9 + static_cast<int32_t>(h);
  } else {
    // ISO/IEC 11172-1 packet header (clause 2.4.3.3): stuffing bytes, an
    // optional STD buffer field, then PTS, PTS and DTS, or 0x0F.
    int32_t count = 7;
    while (b == 0xFF) {
      if (count > packetLength + 6) return fail(MPEG_E_STREAM);
      if ((r = cur.Next(&b)) != 1) return fail(r == 0 ? MPEG_E_NO_PICTURE : r);
      ++count;
    }
    if (b >= 0x40 && b < 0x80) {
      uint32_t second;
      if ((r = cur.Next(&second)) != 1 || (r = cur.Next(&b)) != 1) {
        return fail(r == 0 ? MPEG_E_NO_PICTURE : r);
      }
      count += 2;
    }
    if (b >= 0x80) return fail(MPEG_E_STREAM);
    if (b >= 0x30 && b < 0x40) {
      count += 9;
    } else if (b >= 0x20 && b < 0x30) {
      count += 4;
    } else if (b != 0x0F) {
      return fail(MPEG_E_STREAM);
    }
    headerLength = count;
  }
  int64_t payloadLength = packetLength + 6 - headerLength;
  if (packetLength == 0 && (b & 0xC0) == 0x80) {
    // PES_packet_length 0: length not given (ISO/IEC 13818-1 clause
    // 2.4.3.7, meant for video in transport streams). The payload runs up
    // to the next system start code (pack, system header, any packet or
    // the end code: 00 00 01 B9 and above), which video data never holds.
    if (!cur.Skip(headerLength - 9)) return fail(MPEG_E_FILE);
    int64_t at = 0;
    for (;;) {
      r = cur.NextPrefix(&at);
      if (r < 0) return fail(r);
      if (r == 0) {
        at = fileLength;
        break;
      }
      uint32_t code;
      r = cur.Next(&code);
      if (r < 0) return fail(r);
      if (r == 0) {
        at = fileLength;
        break;
      }
      if (code >= 0xB9) break;
    }
    payloadLength = std::max<int64_t>(0, at - (p + headerLength));
  }
  if (payloadLength < 0) return fail(MPEG_E_STREAM);
  // A file cut inside its last packet (a partial download, a badly read
  // disc) holds only the bytes up to its end: the packet is that long, so
  // that the pictures before the cut stay reachable from the end.
  if (p + headerLength > fileLength) return fail(MPEG_E_NO_PICTURE);
  payloadLength = std::min(payloadLength, fileLength - (p + headerLength));
  out->headerLength = headerLength;
  out->payloadOffset = p + headerLength;
  out->payloadLength = payloadLength;
  return MPEG_OK;
}

int32_t FirstVideoStreamId(FILE* f) {
  if (f == nullptr) return 0;
  MpegTrackedFile tracked(f);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[CMpegPacketReader::kLongScanBlock]);
  if (!buffer) return 0;
  ScanCursor cur(tracked, buffer.get(), CMpegPacketReader::kScanBlock, CMpegPacketReader::kLongScanBlock);
  if (!cur.Load(0)) return 0;
  // A file cut at the head begins inside a packet, whose payload may hold
  // what looks like a packet start code: a video packet counts once a pack
  // header was passed, or when the file holds none.
  bool afterPack = false;
  int32_t beforePack = 0;
  for (;;) {
    int64_t p = 0;
    if (cur.NextPrefix(&p) != 1) return beforePack;
    uint32_t id;
    if (cur.Next(&id) != 1) return beforePack;
    const int32_t code = static_cast<int32_t>(0x100 + id);
    if (code < kSystemHeaderCode) {
      if (code == kPackStartCode) {
        afterPack = true;
        if (!cur.Skip(8)) return beforePack;
      }
      continue;
    }
    if (id >= 0xE0 && id <= 0xEF) {
      if (afterPack || p == 0) return static_cast<int32_t>(id);
      if (beforePack == 0) beforePack = static_cast<int32_t>(id);
    }
    uint32_t hi, lo;
    if (cur.Next(&hi) != 1 || cur.Next(&lo) != 1) return beforePack;
    if (!cur.Skip((hi << 8) | lo)) return beforePack;
  }
}

bool CMpegPacketReader::PresentationTime(const MpegPacket& packet, int64_t* pts) {
  if (streamId == 0 || file == nullptr || packet.headerLength < 9 || packet.headerLength > 64) return false;
  uint8_t h[64];
  const size_t n = static_cast<size_t>(packet.headerLength);
  if (!tracked.Seek(packet.payloadOffset - packet.headerLength) || tracked.Read(h, n) != n) return false;
  size_t i = 6;
  if ((h[6] & 0xC0) == 0x80) {
    // PES header: PTS_DTS_flags, then the stamp after PES_header_data_length.
    if ((h[7] & 0x80) == 0 || n < 14) return false;
    i = 9;
  } else {
    while (i < n && h[i] == 0xFF) ++i;                 // stuffing
    if (i < n && (h[i] & 0xC0) == 0x40) i += 2;        // STD buffer fields
    if (i >= n || (h[i] & 0xE0) != 0x20) return false;  // 0010 or 0011: a PTS follows
  }
  if (i + 5 > n) return false;
  *pts = (static_cast<int64_t>((h[i] >> 1) & 7) << 30) | (static_cast<int64_t>(h[i + 1]) << 22) |
         (static_cast<int64_t>(h[i + 2] >> 1) << 15) | (static_cast<int64_t>(h[i + 3]) << 7) | (h[i + 4] >> 1);
  return true;
}

MpegResult CMpegPacketReader::FindPacketForward(int64_t start, MpegPacket* out) {
  if (streamId == 0 || file == nullptr || scanBuffer == nullptr) {
    *out = Failed(MPEG_E_STATE);
    return MPEG_E_STATE;
  }
  ScanCursor cur(tracked, scanBuffer, kScanBlock, kLongScanBlock);
  if (start < 0 || !cur.Load(start)) {
    *out = Failed(MPEG_E_FILE);
    return MPEG_E_FILE;
  }
  auto fail = [out](MpegResult code) {
    *out = Failed(code);
    return code;
  };
  for (;;) {
    int64_t p = 0;
    MpegResult r = cur.NextPrefix(&p);
    if (r != 1) return fail(r == 0 ? MPEG_E_NO_PICTURE : r);
    uint32_t id;
    if ((r = cur.Next(&id)) != 1) return fail(r == 0 ? MPEG_E_NO_PICTURE : r);
    const int32_t code = static_cast<int32_t>(0x100 + id);
    if (code < kSystemHeaderCode) {
      if (code == kPackStartCode) {
        if (!cur.Skip(8)) return fail(MPEG_E_FILE);
      } else if (code == kIsoEndCode) {
        // The end code closes one stream (ISO/IEC 11172-1 clause 2.4.3.1,
        // ISO/IEC 13818-1 clause 2.5.3.1). Multiplexers end every file with
        // it, so files joined one after the other hold it between two packs:
        // the stream goes on when the next start code begins a pack.
        int64_t at = 0;
        if ((r = cur.NextPrefix(&at)) != 1) return fail(r == 0 ? MPEG_E_FILE : r);
        uint32_t next;
        if ((r = cur.Next(&next)) != 1) return fail(r == 0 ? MPEG_E_FILE : r);
        if (static_cast<int32_t>(0x100 + next) != kPackStartCode) return fail(MPEG_E_FILE);
        if (!cur.Skip(8)) return fail(MPEG_E_FILE);
      }
      continue;
    }
    if (code == streamId) return ParsePacketAt(p, out);
    uint32_t hi, lo;
    if ((r = cur.Next(&hi)) != 1 || (r = cur.Next(&lo)) != 1) {
      return fail(r == 0 ? MPEG_E_NO_PICTURE : r);
    }
    if (!cur.Skip((hi << 8) | lo)) return fail(MPEG_E_FILE);
  }
}

MpegResult CMpegPacketReader::FindPacketBackward(int64_t limit, MpegPacket* out) {
  if (streamId == 0 || file == nullptr || scanBuffer == nullptr) {
    *out = Failed(MPEG_E_STATE);
    return MPEG_E_STATE;
  }
  // Blocks are read from limit downwards, each overlapping the one above by
  // three bytes, so that every four bytes 00 00 01 id below limit lie wholly
  // in one block; within a block memrchr jumps from 01 byte to 01 byte.
  const uint8_t id = static_cast<uint8_t>(streamId & 0xFF);
  int64_t blockEnd = std::min(limit, fileLength);
  int64_t block = kScanBlock;
  while (blockEnd >= 4) {
    const int64_t blockStart = std::max<int64_t>(0, blockEnd - block);
    block = std::min<int64_t>(2 * block, kLongScanBlock);
    const size_t want = static_cast<size_t>(blockEnd - blockStart);
    if (!tracked.Seek(blockStart)) {
      *out = Failed(MPEG_E_FILE);
      return MPEG_E_FILE;
    }
    if (tracked.Read(scanBuffer, want) != want) {
      *out = Failed(MPEG_E_FILE);
      return MPEG_E_FILE;
    }
    // A match beginning at i has its 01 at i + 2 and its id at i + 3.
    int32_t top = static_cast<int32_t>(want) - 2;  // highest index of the 01
    while (top >= 2) {
      const void* hit = memrchr(scanBuffer + 2, 1, static_cast<size_t>(top - 1));
      if (hit == nullptr) break;
      const int32_t q = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - scanBuffer);
      if (scanBuffer[q - 1] == 0 && scanBuffer[q - 2] == 0 && scanBuffer[q + 1] == id) {
        return ParsePacketAt(blockStart + q - 2, out);
      }
      top = q - 1;
    }
    if (blockStart == 0) break;
    blockEnd = blockStart + 3;
  }
  *out = Failed(MPEG_E_NO_PICTURE);
  return MPEG_E_NO_PICTURE;
}

// Empty packets and packets with a malformed header (a damaged packet) are
// passed over: the data goes on with the next good packet, as the picture
// decoder goes on past a damaged slice.
MpegResult CMpegPacketReader::FindPayloadForward(int64_t start, MpegPacket* out) {
  for (;;) {
    const MpegResult r = FindPacketForward(start, out);
    if (r == MPEG_E_STREAM && out->payloadOffset >= start) {
      start = out->payloadOffset + 4;  // past the damaged packet's start code
      continue;
    }
    if (r != MPEG_OK || out->payloadLength > 0) return r;
    start = out->payloadOffset;  // strictly after the empty packet's start code
  }
}

MpegResult CMpegPacketReader::FindPayloadBackward(int64_t limit, MpegPacket* out) {
  for (;;) {
    const MpegResult r = FindPacketBackward(limit, out);
    if (r == MPEG_E_STREAM && out->payloadOffset < limit) {
      limit = out->payloadOffset;  // before the damaged packet's start code
      continue;
    }
    if (r != MPEG_OK || out->payloadLength > 0) return r;
    limit = out->payloadOffset - out->headerLength;  // the empty packet's start code
  }
}

bool CMpegPacketReader::AppendNextPacket() {
  if (streamId == 0) return false;
  const MpegPacket& last = packets[tail];
  MpegPacket next;
  if (FindPayloadForward(last.payloadOffset + last.payloadLength, &next) != MPEG_OK) return false;
  if (usedCount >= kDescriptors) {
    // Drop the oldest packet from the ring, unless the read position is in it.
    if (head == tail) return false;
    const int64_t held = packets[head].payloadLength - headOffset;
    if (held > BytesBehind()) return false;
    begin = static_cast<int32_t>((begin + held) % size);
    valid -= static_cast<int32_t>(held);
    const int32_t h = head;
    head = newer[h];
    older[head] = head;
    ReleaseDescriptor(h);
    headOffset = 0;
  }
  const int32_t d = TakeDescriptor();
  if (d < 0) return false;
  packets[d] = next;
  older[d] = tail;
  newer[tail] = d;
  tail = d;
  tailOffset = 0;
  return true;
}

bool CMpegPacketReader::PrependPrevPacket() {
  if (streamId == 0) return false;
  const MpegPacket& first = packets[head];
  MpegPacket prev;
  if (FindPayloadBackward(first.payloadOffset - first.headerLength, &prev) != MPEG_OK) return false;
  if (usedCount >= kDescriptors) {
    // Drop the newest packet from the ring, unless the read position is in it.
    if (head == tail) return false;
    const int64_t held = tailOffset;
    if (held > BytesAhead()) return false;
    end = static_cast<int32_t>(((end - held) % size + size) % size);
    valid -= static_cast<int32_t>(held);
    const int32_t t = tail;
    tail = older[t];
    newer[tail] = tail;
    ReleaseDescriptor(t);
    tailOffset = packets[tail].payloadLength;
  }
  const int32_t d = TakeDescriptor();
  if (d < 0) return false;
  packets[d] = prev;
  newer[d] = head;
  older[head] = d;
  head = d;
  headOffset = prev.payloadLength;
  return true;
}

int32_t CMpegPacketReader::FillForward(int32_t writeIndex, int32_t maxBytes) {
  if (file == nullptr || size == 0 || MpegScansStopped()) return 0;
  int32_t total = 0;
  int32_t w = writeIndex;
  bool positioned = false;
  while (total < maxBytes) {
    const MpegPacket& t = packets[tail];
    if (tailOffset >= t.payloadLength) {
      if (!AppendNextPacket()) break;
      positioned = false;
      continue;
    }
    if (!positioned) {
      if (!tracked.Seek(t.payloadOffset + tailOffset)) break;
      positioned = true;
    }
    const int64_t chunk = std::min<int64_t>({maxBytes - total, size - w, t.payloadLength - tailOffset});
    const size_t got = tracked.Read(buffer + w, static_cast<size_t>(chunk));
    NoteMpegScan(t.payloadOffset + tailOffset, fileLength);
    total += static_cast<int32_t>(got);
    tailOffset += static_cast<int64_t>(got);
    w = static_cast<int32_t>((w + static_cast<int64_t>(got)) % size);
    if (static_cast<int64_t>(got) < chunk) break;
  }
  // The oldest bytes were overwritten: move the head on.
  int64_t excess = static_cast<int64_t>(valid) + total - (size - 1);
  if (excess > 0) {
    headOffset += excess;
    while (head != tail && headOffset >= packets[head].payloadLength) {
      headOffset -= packets[head].payloadLength;
      const int32_t h = head;
      head = newer[h];
      older[head] = head;
      ReleaseDescriptor(h);
    }
  }
  return total;
}

int32_t CMpegPacketReader::FillBackward(int32_t beginIndex, int32_t maxBytes) {
  if (file == nullptr || size == 0) return 0;
  int32_t total = 0;
  int32_t b = beginIndex;  // bytes go just before ring index b
  while (total < maxBytes) {
    if (headOffset <= 0) {
      if (!PrependPrevPacket()) break;
      continue;
    }
    if (b == 0) b = size;
    const int64_t chunk = std::min<int64_t>({maxBytes - total, headOffset, b});
    const MpegPacket& h = packets[head];
    if (!tracked.Seek(h.payloadOffset + headOffset - chunk)) {
      if (total == 0) return 0;
      return MPEG_E_FILE;
    }
    const size_t got = tracked.Read(buffer + (b - chunk), static_cast<size_t>(chunk));
    if (static_cast<int64_t>(got) != chunk) return MPEG_E_FILE;
    total += static_cast<int32_t>(chunk);
    headOffset -= chunk;
    b -= static_cast<int32_t>(chunk);
  }
  // The newest bytes were overwritten: move the tail back.
  int64_t excess = static_cast<int64_t>(valid) + total - (size - 1);
  if (excess > 0) {
    tailOffset -= excess;
    while (head != tail && tailOffset <= 0) {
      const int32_t t = tail;
      tail = older[t];
      newer[tail] = tail;
      ReleaseDescriptor(t);
      tailOffset += packets[tail].payloadLength;
    }
  }
  return total;
}

int64_t CMpegPacketReader::GetPosition(MpegPacket* out) const {
  if (size == 0 || usedCount == 0) {
    *out = Failed(MPEG_E_STATE);
    return 0;
  }
  int64_t offset = tailOffset - BytesAhead();
  int32_t d = tail;
  while (offset < 0 && d != head) {
    d = older[d];
    offset += packets[d].payloadLength;
  }
  if (offset < 0) offset = 0;
  *out = packets[d];
  return offset;
}

int32_t CMpegPacketReader::Load(const MpegPacket& packet, int64_t offset,
                                MpegReaderPosition& state) {
  if (file == nullptr || size == 0) return MPEG_E_STATE;
  if (packet.headerLength < 0 || offset < 0 || offset > packet.payloadLength) return MPEG_E_STATE;
  if (!tracked.Seek(packet.payloadOffset + offset)) return MPEG_E_FILE;
  const int64_t want = std::min<int64_t>(packet.payloadLength - offset, size - 1);
  const size_t got = tracked.Read(buffer, static_cast<size_t>(want));
  MakeOnly(packet);
  headOffset = offset;
  tailOffset = offset + static_cast<int64_t>(got);
  state.pos = 0;
  state.bitPos = 0;
  state.begin = 0;
  state.end = static_cast<int32_t>(got);
  state.valid = static_cast<int32_t>(got);
  return static_cast<int32_t>(got);
}

int32_t CMpegPacketReader::SetPosition(const MpegPacket& packet, int64_t offset) {
  MpegReaderPosition s = SavePosition();
  const int32_t r = Load(packet, offset, s);
  if (r >= 0) LoadPosition(s);
  return r;
}

int32_t CMpegPacketReader::Reposition(int64_t delta, MpegReaderPosition& state) {
  if (file == nullptr || size == 0 || usedCount == 0) return MPEG_E_STATE;
  MpegPacket p;
  int64_t t;
  if (delta >= 0) {
    const int64_t ahead = ((state.end - state.pos) % size + size) % size;
    int32_t d = tail;
    t = tailOffset - ahead + delta;
    while (t < 0 && d != head) {
      d = older[d];
      t += packets[d].payloadLength;
    }
    if (t < 0) return MPEG_E_STATE;
    p = packets[d];
    while (t > p.payloadLength) {
      t -= p.payloadLength;
      MpegPacket next;
      const MpegResult r = FindPayloadForward(p.payloadOffset + p.payloadLength, &next);
      if (r != MPEG_OK) return r;
      p = next;
    }
  } else {
    const int64_t behind = ((state.pos - state.begin) % size + size) % size;
    int32_t d = head;
    t = headOffset + behind + delta;
    while (d != tail && t >= packets[d].payloadLength) {
      t -= packets[d].payloadLength;
      d = newer[d];
    }
    p = packets[d];
    while (t < 0) {
      MpegPacket prev;
      const MpegResult r = FindPayloadBackward(p.payloadOffset - p.headerLength, &prev);
      if (r != MPEG_OK) return r;
      p = prev;
      t += p.payloadLength;
    }
  }
  return Load(p, t, state);
}
