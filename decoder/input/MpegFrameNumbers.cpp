// Frame numbers from GOP time codes (ISO/IEC 13818-2 clause 6.3.8) and
// temporal_reference (clause 6.3.9), the recovery of the GOP context after a
// backward move, and the counting of a file's frames from its last picture.
#include <cmath>

#include "decoder/input/MpegLayer.h"
#include "decoder/input/StartCodes.h"

// Frame numbers count at the rate of the first sequence header. Every
// sequence header of a stream repeats it (ISO/IEC 13818-2 clause 6.1.1.6),
// so only a damaged one could differ, and it must not renumber the frames
// after it; sequences of another rate written after the first give time
// codes that the open-time check finds inconsistent anyway.
double CMpegLayer::NumberingRate() const { return numberingRate > 0 ? numberingRate : frameRate; }

int32_t CMpegLayer::WholeFrameRate() const { return static_cast<int32_t>(NumberingRate() + 0.5); }

// A time code counts hours, minutes, seconds and pictures at the whole frame
// rate. With drop_frame_flag at 29.97 (59.94) frames per second the SMPTE
// drop-frame rule applies (SMPTE 12M): the picture numbers 0 and 1 (0 to 3)
// are left out at the start of every minute except minutes 0, 10, 20, ...,
// so consecutive frames get consecutive numbers.
int32_t CMpegLayer::TimeCodeFrames(const MpegTimeCode& tc) const {
  const int32_t whole = WholeFrameRate();
  const int32_t seconds = tc.time_code_hours * 3600 + tc.time_code_minutes * 60 + tc.time_code_seconds;
  int32_t frames = seconds * whole + tc.time_code_pictures;
  const bool ntscRate = (whole == 30 || whole == 60) && NumberingRate() < whole - 0.001;
  if (tc.drop_frame_flag && ntscRate) {
    const int32_t dropPerMinute = whole / 15;  // 2 at 29.97, 4 at 59.94
    const int32_t minutes = tc.time_code_hours * 60 + tc.time_code_minutes;
    frames -= dropPerMinute * (minutes - minutes / 10);
  }
  return frames;
}

MpegResult CMpegLayer::GetFrameNumber(int32_t* n) {
  if (!headers.timeCodeValid) {
    const MpegResult r = RecoverGopContext();
    if (r != MPEG_OK) {
      *n = -1;
      return r;
    }
  }
  // temporal_reference counts modulo 1024; pictureCounter tells which
  // multiple of 1024 it belongs to.
  const int32_t counter = position.pictureCounter;
  int32_t t = headers.temporal_reference + (counter & ~1023);
  const int32_t d = t - counter;
  if (d > 512) t -= 1024;
  if (d < -512) t += 1024;
  *n = t + TimeCodeFrames(headers.timeCode);
  return MPEG_OK;
}

// Finds the GOP header that governs the current picture by walking back over
// every picture header before it, and counts the frames in coded order from
// that GOP header to the current picture (the two fields of a frame share
// their temporal_reference and count once). Every picture header is visited,
// so the count does not depend on how large the pictures are, and it needs
// no B pictures to anchor it: low_delay streams are counted like any other.
MpegResult CMpegLayer::RecoverGopContext() {
  MpegPacket savedPacket;
  const int64_t savedOffset = reader.GetPosition(&savedPacket);
  const uint8_t savedBitPos = reader.bitPos;
  auto goBack = [&]() -> bool {
    reader.ResetStatus();
    if (reader.SetPosition(savedPacket, savedOffset) < 0) {
      state = MPEG_E_POSITION;
      return false;
    }
    reader.bitPos = savedBitPos;
    return true;
  };

  reader.ResetStatus();
  // Start from the current picture's own start code.
  if (reader.SetPosition(position.packet, position.offset) < 0 || reader.BackBytes(4) != 1) {
    if (!goBack()) return MPEG_E_NO_PICTURE;
    state = MPEG_E_POSITION;
    return MPEG_END;
  }
  int32_t count = 1;
  int32_t lastTr = headers.temporal_reference;
  bool atGop = false;
  reader.PrevStartCode();
  while (reader.status == MPEG_OK) {
    int32_t ok;
    const uint32_t code = reader.Peek32(&ok);
    if (ok != 1) break;
    if (code == kGroupStartCode) {
      atGop = true;
      break;
    }
    if (code == kPictureStartCode) {
      if (reader.SkipBytes(4) != 1) break;
      const uint32_t bits = reader.PeekBits(10, &ok);
      const int32_t tr = ok == 1 ? static_cast<int32_t>(bits) : 0;
      if (reader.BackBytes(4) != 1) break;
      if (tr != lastTr) ++count;
      lastTr = tr;
    }
    reader.PrevStartCode();
  }
  if (!atGop && reader.status < 0) {
    const MpegResult s = reader.status;
    state = MPEG_E_READ;
    if (!goBack()) return MPEG_E_NO_PICTURE;
    return s;
  }
  if (atGop) {
    reader.Read32();
    const MpegResult r = ParseGopHeader();
    if (reader.status != MPEG_OK || r != MPEG_OK) {
      const MpegResult s = reader.status != MPEG_OK ? reader.status : r;
      headers.timeCodeValid = 0;
      if (!goBack()) return MPEG_E_NO_PICTURE;
      return s;
    }
  } else {
    // The start of the data: no GOP header governs the picture.
    headers.timeCode = MpegTimeCode{};
  }
  position.pictureCounter = count;
  headers.timeCodeValid = 1;
  if (!goBack()) return MPEG_E_NO_PICTURE;
  return MPEG_OK;
}

MpegResult CMpegLayer::CountFrames() {
  if (file == nullptr) {
    state = MPEG_E_STATE;
    return MPEG_END;
  }
  const int64_t length = MeasureFile();
  if (length < 0) {
    state = MPEG_E_FILE;
    return MPEG_END;
  }
  const MpegPictureSnapshot snap = TakeSnapshot();
  auto restoreEnd = [&]() { return RestoreSnapshot(snap) == MPEG_OK ? MPEG_END : MPEG_E_NO_PICTURE; };

  MpegResult r = GoToLastPicture();
  int32_t n = -1;
  if (r == MPEG_OK) r = GetFrameNumber(&n);
  if (r < 0) return r;
  if (r != MPEG_OK) return restoreEnd();
  const int32_t last = headers.picture_coding_type == PICTURE_B ? n + 1 : n;
  if (firstFrame > last) {
    lastFrame = -1;
    state = MPEG_E_STREAM;
    return restoreEnd();
  }
  lastFrame = last;
  bytesPerFrame = static_cast<int32_t>(length / (static_cast<int64_t>(lastFrame) - firstFrame + 1));
  return RestoreSnapshot(snap) == MPEG_OK ? MPEG_OK : MPEG_E_NO_PICTURE;
}
