// Stream probe: classifies a file by its first sequence header, pack header
// or video packet before the real reader is set up. A transport stream (ISO/IEC 13818-1 sync byte 0x47) is
// refused outright.
#include <memory>
#include <new>

#include "decoder/input/MpegFileReader.h"
#include "decoder/input/MpegLayer.h"
#include "decoder/input/StartCodes.h"

namespace {
constexpr int32_t kProbeBufferSize = 2048;
constexpr uint32_t kTransportSyncByte = 0x47;
// A file that lost its start (a recording or download cut short at the
// head) begins inside the data: slices, extensions, user data, pictures and
// packets of other streams are passed over up to this distance, to the
// first sequence header or pack header.
constexpr int64_t kProbeDistance = 4 << 20;

bool IsVideoPacketCode(uint32_t word) { return word >= kVideoStream0Code && word <= kVideoStream0Code + 15; }
}  // namespace

MpegResult CMpegLayer::Probe(MpegStreamKind* kind) {
  std::unique_ptr<CMpegFileReader> probeReader(new (std::nothrow) CMpegFileReader);
  if (!probeReader) {
    state = MPEG_E_MEMORY;
    return MPEG_END;
  }
  const MpegResult opened = probeReader->Open(file, kProbeBufferSize);
  if (opened != MPEG_OK) {
    state = opened;
    return MPEG_END;
  }

  auto fail = [this](MpegResult code) {
    state = code;
    return code;
  };

  int32_t ok;
  const uint32_t first = probeReader->PeekByte(&ok);
  if (ok == 0) return fail(MPEG_E_STREAM);
  if (ok < 0) {
    state = ResultOf(ok);
    return MPEG_END;
  }
  if (first == kTransportSyncByte) return fail(MPEG_E_UNSUPPORTED);

  for (;;) {
    const uint32_t word = probeReader->Peek32(&ok);
    if (ok == 0) return fail(MPEG_E_STREAM);
    if (ok < 0) {
      state = MPEG_E_READ;
      return MPEG_END;
    }
    if ((word >> 8) == 1) {
      if (word == kSequenceHeaderCode) {
        *kind = MpegStreamKind::Elementary;
        return MPEG_OK;
      }
      if (word == kPackStartCode || IsVideoPacketCode(word)) {
        *kind = MpegStreamKind::System;
        return MPEG_OK;
      }
      if (probeReader->windowStart > kProbeDistance) return fail(MPEG_E_STREAM);
    }
    // Junk before the first start code (a run of zeros or 0xFF before the
    // stream) is passed by the reader's fast prefix search.
    const MpegResult moved = probeReader->SkipBytes(1);
    if (moved == 0) return fail(MPEG_E_STREAM);
    if (moved < 0) {
      state = MPEG_E_READ;
      return MPEG_END;
    }
    probeReader->NextStartCode();
    if (probeReader->status < 0) {
      state = MPEG_E_READ;
      return MPEG_END;
    }
    probeReader->ResetStatus();  // the end of the data is found by the next peek
  }
}
