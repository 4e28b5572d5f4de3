// Layer record: reset values, opening and closing. Opening probes the file,
// sets up the packet reader on the chosen video stream, parses the first
// sequence header (ISO/IEC 13818-2 clause 6.2.2) and stands on the first
// picture.
#include "decoder/input/MpegLayer.h"

#include "decoder/input/MpegSource.h"
#include "decoder/input/StartCodes.h"

CMpegLayer::~CMpegLayer() { Close(); }

void CMpegLayer::Reset() {
  headers = MpegHeaders{};
  lastFrame = -1;
  firstFrame = -1;
  bytesPerFrame = 0;
  minPictureBytes = 0;
  frameRate = 0.0;
  numberingRate = 0.0;
  firstSequencePlace = 0;
  isMpeg2 = false;
  streamNumber = 0;
  position = MpegPicturePos{};
  state = MPEG_CLOSED;
}

void CMpegLayer::Close() {
  reader.Close();
  if (file != nullptr) fclose(file);
  file = nullptr;
  Reset();
}

double MpegFrameRate(uint8_t frame_rate_code) {
  switch (frame_rate_code) {
    case 1: return 24000.0 / 1001.0;
    case 2: return 24.0;
    case 3: return 25.0;
    case 4: return 30000.0 / 1001.0;
    case 5: return 30.0;
    case 6: return 50.0;
    case 7: return 60000.0 / 1001.0;
    case 8: return 60.0;
    default: return 0.0;
  }
}

MpegResult CMpegLayer::Open(const char* fileName, int32_t streamNumber_, int32_t bufferSize) {
  if (state != MPEG_CLOSED) return MPEG_E_STATE;
  if (fileName == nullptr || streamNumber_ < 0 || streamNumber_ > 15) return MPEG_E_STATE;
  int32_t opened = MPEG_E_FILE;
  file = OpenMpegSource(fileName, &opened);
  if (file == nullptr) return ResultOf(opened);

  auto fail = [this](MpegResult r) {
    Close();
    return r;
  };

  MpegStreamKind kind{};
  MpegResult r = Probe(&kind);
  if (r != MPEG_OK) return fail(r);

  // Video stream 0 of a system stream is the first one the file has: mplex
  // writes stills as 0xE1, for one.
  if (kind == MpegStreamKind::System && streamNumber_ == 0) {
    const int32_t first = FirstVideoStreamId(file);
    if (first != 0) streamNumber_ = first - 0xE0;
  }
  const int32_t id = kind == MpegStreamKind::System ? 0xE0 + streamNumber_ : 0;
  r = reader.Open(file, id, bufferSize);
  if (r != MPEG_OK) return fail(r);
  streamNumber = streamNumber_;

  // The first sequence header.
  reader.ResetStatus();
  for (;;) {
    reader.NextStartCode();
    if (reader.status != MPEG_OK) return fail(reader.status);
    const uint32_t code = reader.Read32();
    if (reader.status != MPEG_OK) return fail(reader.status);
    if (code == kSequenceHeaderCode) break;
  }
  {
    MpegPacket packet;
    const int64_t offset = reader.GetPosition(&packet);
    firstSequencePlace = packet.payloadOffset + offset;
  }
  // The layer counts as open for the parsers' state bookkeeping.
  state = MPEG_OK;
  r = ParseSequenceHeader();
  if (r != MPEG_OK) return fail(r);

  if (!headers.hasSequenceExtension) {
    // ISO/IEC 11172-2: progressive 4:2:0 with the BT.601 matrix.
    headers.progressive_sequence = 1;
    headers.chroma_format = 1;
    headers.matrix_coefficients = 5;
  }
  numberingRate = frameRate;
  position.pictureCounter = 0;
  if (minPictureBytes == 0) minPictureBytes = ComputeMinPictureBytes();

  r = GoToFirstPicture();
  if (r != MPEG_OK) return fail(MPEG_E_NO_PICTURE);
  firstFrame = TimeCodeFrames(headers.timeCode);
  // The B pictures that follow the first reference picture of an open GOP in
  // coded order but come before it in display order predict from a picture
  // before the start of the file (ISO/IEC 13818-2 clause 6.3.8): they cannot
  // be reconstructed, so the file's frames begin with that reference picture.
  const MpegTimeCode& tc = headers.timeCode;
  if (headers.picture_coding_type != PICTURE_B && (tc.closed_gop == 0 || tc.broken_link != 0)) {
    int32_t number = 0;
    if (GetFrameNumber(&number) == MPEG_OK && number > firstFrame) firstFrame = number;
  }
  state = MPEG_OK;
  return MPEG_OK;
}
