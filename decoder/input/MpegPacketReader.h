// Bit reader over the video payload of a file. For an elementary stream the
// whole file is one run of video bytes; for an ISO/IEC 11172-1 system stream,
// an ISO/IEC 13818-1 program stream or a Video CD track file only the payloads
// of the packets of one video stream enter the ring, in file order, so that the
// bit reader sees one continuous stream it can read forwards and backwards.
// A position in the video bytes is a packet plus an offset into its payload.
#pragma once

#include <cstdio>
#include <memory>

#include "decoder/input/MpegBitReader.h"

// A file read through a window of its bytes held in memory. The packet
// searches and the payload reads of a system stream ask for a few hundred to
// a few thousand bytes at a time, each at a place of its own (a packet's
// header, its payload, the next sector's): every such read through the C
// library would cost a seek and often a read of the kernel. The window is
// filled where a read misses it, small after a jump (a seek reads little)
// and twice as large each time the reads run on past it, forwards or
// backwards, up to kMaxWindow; reads larger than half of that go straight to
// the file. The file's own position is remembered too: the C library asks
// the kernel (or a Video CD image's reader) on every fseeko and drops what
// it read ahead, and reading on mostly starts where the last read ended.
// The file's bytes do not change while it is read, so the window stays
// valid whoever else moves the file.
class MpegTrackedFile {
 public:
  static constexpr int32_t kMinWindow = 4 * 1024;
  static constexpr int32_t kMaxWindow = 64 * 1024;

  explicit MpegTrackedFile(FILE* f = nullptr) : file(f) {}

  // Makes offset the place of the next Read; false when it cannot be one.
  bool Seek(int64_t offset) {
    if (offset < 0 || file == nullptr) {
      position = -1;
      return false;
    }
    position = offset;
    return true;
  }
  // Up to n bytes from the read place on; fewer at the end of the file or on
  // a read error, after which the place is unknown until the next Seek.
  size_t Read(void* to, size_t n);
  // To be called after the file was moved by anyone but this reader.
  void ForgetFilePosition() { filePosition = -1; }
  FILE* file = nullptr;

 private:
  // Fills the window so that it holds [offset, offset + n) as far as the
  // file reaches; false when the file cannot be read there.
  bool Fill(int64_t offset, size_t n);
  // fread of n bytes at offset; fewer at the end of the file or on an error.
  size_t ReadFile(int64_t offset, void* to, size_t n);

  int64_t position = -1;      // of the next Read; -1: not known
  int64_t filePosition = -1;  // of the file itself; -1: not known
  std::unique_ptr<uint8_t[]> window;
  int64_t windowStart = 0;
  int64_t windowLength = 0;
  int32_t fillSize = kMinWindow;
};

// The stream id (0xE0..0xEF) of the first video packet of a system or
// program stream, passing over packs and packets of other streams; 0 when
// the file holds none.
int32_t FirstVideoStreamId(FILE* f);

class CMpegPacketReader : public CMpegBitReader {
 public:
  static constexpr int32_t kDescriptors = 80;
  static constexpr int32_t kScanBlock = 1024;
  // A search that runs on without finding its packet (junk, long runs of
  // other data) reads ever larger blocks, up to this size.
  static constexpr int32_t kLongScanBlock = 64 * 1024;

  CMpegPacketReader();
  ~CMpegPacketReader() override;

  // Opens the reader on an open file (not owned). id is the stream id byte of
  // the video stream (0xE0..0xEF), or 0 for an elementary stream; n is the
  // ring size.
  MpegResult Open(FILE* f, int32_t id, int32_t n);
  void Close();

  // The first packet of the stream whose start code begins at or after
  // start / the last one whose start code begins before limit. MPEG_OK, or
  // the failure code, which is also left in out->headerLength.
  MpegResult FindPacketForward(int64_t start, MpegPacket* out);
  MpegResult FindPacketBackward(int64_t limit, MpegPacket* out);
  // The same, passing over packets without payload.
  MpegResult FindPayloadForward(int64_t start, MpegPacket* out);
  MpegResult FindPayloadBackward(int64_t limit, MpegPacket* out);

  // The packet that holds the read byte; result: the byte's payload offset.
  int64_t GetPosition(MpegPacket* out) const;
  // Makes (packet, offset) the read byte. Bytes loaded (>= 0) or a negative
  // code.
  int32_t SetPosition(const MpegPacket& packet, int64_t offset);

  // The presentation time stamp of a packet of the stream (90 kHz units,
  // ISO/IEC 11172-1 clause 2.4.4.2, ISO/IEC 13818-1 clause 2.4.3.7), when
  // its header carries one; false for an elementary stream.
  bool PresentationTime(const MpegPacket& packet, int64_t* pts);

  bool IsSystemStream() const { return streamId != 0; }
  // To be called after the file was moved by anyone but this reader.
  void ForgetFilePosition() { tracked.ForgetFilePosition(); }
  // Number of descriptors in use (at most kDescriptors).
  int32_t DescriptorsInUse() const { return usedCount; }

  FILE* file = nullptr;
  int32_t streamId = 0;
  int32_t tail = 0;
  int32_t head = 0;
  int32_t freeList = 0;
  MpegPacket packets[kDescriptors];
  int32_t newer[kDescriptors] = {};
  int32_t older[kDescriptors] = {};
  int32_t scratch = 0;
  MpegResult constructStatus = MPEG_OK;
  int64_t headOffset = 0;
  int64_t tailOffset = 0;
  uint8_t* scanBuffer = nullptr;

 protected:
  int32_t FillForward(int32_t writeIndex, int32_t maxBytes) override;
  int32_t FillBackward(int32_t beginIndex, int32_t maxBytes) override;
  int32_t Reposition(int64_t delta, MpegReaderPosition& state) override;

 private:
  void ResetDescriptors();
  // The end of the free chain: no descriptor.
  static constexpr int32_t kNoDescriptor = -1;
  // A free descriptor taken off the chain, or kNoDescriptor.
  int32_t TakeDescriptor();
  void ReleaseDescriptor(int32_t d);
  // Makes packet the only descriptor.
  void MakeOnly(const MpegPacket& packet);
  bool AppendNextPacket();
  bool PrependPrevPacket();
  // Reads the packet length and header of a packet whose start code begins
  // at p (the stream id byte already known to match).
  MpegResult ParsePacketAt(int64_t p, MpegPacket* out);
  // Loads up to size - 1 bytes of packet from offset into the ring at 0.
  int32_t Load(const MpegPacket& packet, int64_t offset, MpegReaderPosition& state);

  int32_t usedCount = 0;
  int64_t fileLength = 0;
  MpegTrackedFile tracked;
};
