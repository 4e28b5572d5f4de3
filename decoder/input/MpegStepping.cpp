// Picture stepping: moves a layer from picture to picture and from frame to
// frame in coded order, in both directions, keeping secondField (the second
// field of a field pair, ISO/IEC 13818-2 clause 6.1.1.4) and the running
// frame count since the last GOP header. Forwards, every sequence and GOP
// header met is parsed; backwards, only picture headers are. A move that
// fails puts the layer back on the picture it started from.
#include "decoder/input/MpegLayer.h"
#include "decoder/input/StartCodes.h"

MpegPictureSnapshot CMpegLayer::TakeSnapshot() const {
  MpegPictureSnapshot s;
  s.position = position;
  s.timeCodeValid = headers.timeCodeValid;
  if (s.timeCodeValid) s.timeCode = headers.timeCode;
  return s;
}

MpegResult CMpegLayer::RestoreSnapshot(const MpegPictureSnapshot& s) {
  const MpegResult r = RestorePicture(s.position.packet, s.position.offset, s.position.secondField);
  if (r != MPEG_OK) return MPEG_E_NO_PICTURE;
  position.pictureCounter = s.position.pictureCounter;
  headers.timeCodeValid = s.timeCodeValid;
  if (s.timeCodeValid) headers.timeCode = s.timeCode;
  return MPEG_OK;
}

// Restores the snapshot after a move that found nothing: MPEG_END, or
// MPEG_E_NO_PICTURE when the way back failed too.
MpegResult CMpegLayer::FailRestore(const MpegPictureSnapshot& s) {
  if (RestoreSnapshot(s) != MPEG_OK) return MPEG_E_NO_PICTURE;
  state = MPEG_END;
  return MPEG_END;
}

// A picture start code that damage put into slice data is followed by bits
// of that slice and then by the picture's next slices, not by a picture:
// its picture_coding_type or f_codes are often impossible (ISO/IEC 13818-2
// clause 6.3.9: f_code '111' in MPEG-2 headers, ISO/IEC 11172-2: f_code 0
// forbidden), an MPEG-2 header lacks its picture coding extension (clause
// 6.2.3.1), and the next start code is not a slice at the top row. Such a header
// is passed over like damaged slices.
bool CMpegLayer::PlausiblePicture() {
  const MpegHeaders& h = headers;
  const uint8_t type = h.picture_coding_type;
  if (type < PICTURE_I || type > (isMpeg2 ? PICTURE_B : PICTURE_D)) return false;
  const uint8_t fixedCode = 7;
  if (type == PICTURE_P || type == PICTURE_B) {
    if (isMpeg2 ? h.forward_f_code != fixedCode : h.forward_f_code == 0) return false;
  }
  if (type == PICTURE_B) {
    if (isMpeg2 ? h.backward_f_code != fixedCode : h.backward_f_code == 0) return false;
  }
  if (isMpeg2) return h.hasPictureCodingExtension != 0;
  int32_t ok;
  const uint32_t next = reader.Peek32(&ok);
  reader.ResetStatus();
  // A picture holds at least one slice (ISO/IEC 11172-2 clause 2.4.2.5),
  // and its first one begins at the top row. At the end of the data there
  // is nothing to judge by.
  return ok != 1 || next == kFirstSliceCode;
}

MpegResult CMpegLayer::ForwardScan(bool* gopPassed) {
  reader.NextStartCode();
  while (reader.status == MPEG_OK) {
    const uint32_t code = reader.Read32();
    if (reader.status != MPEG_OK) break;
    if (code == kPictureStartCode) {
      const MpegResult r = ParsePictureHeader();
      if (r != MPEG_OK || PlausiblePicture()) return r;
      reader.NextStartCode();
      continue;
    }
    if (code == kSequenceHeaderCode) {
      ParseSequenceHeader();  // a damaged header is judged by the next picture
    } else if (code == kSequenceEndCode) {
      // Streams written one after the other (ISO/IEC 13818-2 clause 6.2.1:
      // a sequence_end_code, then a new sequence_header) are read as one,
      // and an end code that damage made out of another start code is
      // passed like other damage: the data ends only where no start code
      // follows the end code.
      reader.NextStartCode();
      int32_t ok;
      reader.Peek32(&ok);
      if (reader.status != MPEG_OK || ok != 1) return MPEG_END;
      continue;
    } else if (code == kGroupStartCode) {
      ParseGopHeader();
      *gopPassed = true;
    }
    reader.NextStartCode();
  }
  return reader.status;
}

// Searches backwards for a picture start code. Sequence and GOP headers are
// passed without parsing; crossing a GOP header is reported. passOwn skips the
// first picture start code met (the current picture's own).
MpegResult CMpegLayer::BackwardScan(bool passOwn, bool* gopCrossed) {
  reader.PrevStartCode();
  while (reader.status == MPEG_OK) {
    int32_t ok;
    const uint32_t code = reader.Peek32(&ok);
    if (ok != 1) break;
    if (code == kPictureStartCode) {
      if (passOwn) {
        passOwn = false;
      } else {
        reader.Read32();
        const MpegResult r = ParsePictureHeader();
        if (r != MPEG_OK || PlausiblePicture()) return r;
        // Not a picture: on backwards from its start code.
        if (reader.SetPosition(position.packet, position.offset) < 0 || reader.BackBytes(4) != 1) {
          return MPEG_E_POSITION;
        }
        reader.ResetStatus();
      }
    } else if (code == kGroupStartCode) {
      *gopCrossed = true;
    }
    reader.PrevStartCode();
  }
  return reader.status;
}

void CMpegLayer::UpdateAfterForwardStep(bool gopPassed, uint8_t prevStructure) {
  if (gopPassed) {
    position.secondField = 0;
    position.pictureCounter = 1;
    headers.timeCodeValid = 1;
  } else if (prevStructure == FRAME_PICTURE || headers.picture_structure == FRAME_PICTURE) {
    position.secondField = 0;
    position.pictureCounter += 1;
  } else {
    position.secondField = static_cast<uint8_t>(1 - position.secondField);
    if (position.secondField == 0) position.pictureCounter += 1;
  }
}

void CMpegLayer::UpdateAfterBackwardStep(bool gopCrossed) {
  if (gopCrossed) headers.timeCodeValid = 0;  // the time code belongs to a later GOP
  if (headers.picture_structure == FRAME_PICTURE) {
    position.secondField = 0;
    position.pictureCounter -= 1;
  } else {
    position.secondField = static_cast<uint8_t>(1 - position.secondField);
    if (gopCrossed) position.secondField = 1;
    if (position.secondField == 1) position.pictureCounter -= 1;
  }
}

MpegResult CMpegLayer::RestorePicture(const MpegPacket& packet, int64_t offset, int32_t fieldFlag) {
  reader.ResetStatus();
  const int32_t s = reader.SetPosition(packet, offset);
  if (s < 0) {
    state = ResultOf(s);
    return MPEG_END;
  }
  const MpegResult r = ParsePictureHeader();
  if (r < 0) return r;
  if (r != MPEG_OK) return MPEG_E_NO_PICTURE;
  if (headers.picture_structure == FRAME_PICTURE) {
    position.secondField = 0;
  } else if (fieldFlag == 0 || fieldFlag == 1) {
    position.secondField = static_cast<uint8_t>(fieldFlag);
  }
  return MPEG_OK;
}

MpegResult CMpegLayer::RestartPicture() {
  reader.ResetStatus();
  const int32_t s = reader.SetPosition(position.packet, position.offset);
  if (s < 0) {
    state = ResultOf(s);
    return ResultOf(s);
  }
  const MpegResult r = ParsePictureHeader();
  if (r < 0) return r;
  if (r != MPEG_OK) return MPEG_E_NO_PICTURE;
  if (headers.picture_structure == FRAME_PICTURE) position.secondField = 0;
  return MPEG_OK;
}

MpegResult CMpegLayer::NextPicture() {
  reader.ResetStatus();
  const MpegPictureSnapshot snap = TakeSnapshot();
  const uint8_t prevStructure = headers.picture_structure;
  bool gopPassed = false;
  const MpegResult r = ForwardScan(&gopPassed);
  if (r == MPEG_OK) {
    UpdateAfterForwardStep(gopPassed, prevStructure);
    return MPEG_OK;
  }
  if (r < 0) {
    state = r;
    return r;
  }
  return FailRestore(snap);
}

MpegResult CMpegLayer::NextFrame() {
  reader.ResetStatus();
  const MpegPictureSnapshot snap = TakeSnapshot();
  // Every round consumes at least one start code, so the loop ends with the
  // data at the latest.
  for (;;) {
    const uint8_t prevStructure = headers.picture_structure;
    bool gopPassed = false;
    const MpegResult r = ForwardScan(&gopPassed);
    if (r < 0) {
      state = r;
      return r;
    }
    if (r != MPEG_OK) return FailRestore(snap);
    UpdateAfterForwardStep(gopPassed, prevStructure);
    if (position.secondField == 0) return MPEG_OK;
  }
}

MpegResult CMpegLayer::FindNextPicture(int32_t fieldFlag, bool clearTimeCode, int32_t counter) {
  const MpegPictureSnapshot snap = TakeSnapshot();
  bool gopPassed = false;
  const MpegResult r = ForwardScan(&gopPassed);
  if (r < 0) {
    state = r;
    return r;
  }
  if (r != MPEG_OK) return FailRestore(snap);
  if (gopPassed) {
    position.secondField = 0;
    position.pictureCounter = 1;
    headers.timeCodeValid = 1;
    return MPEG_OK;
  }
  if (headers.picture_structure == FRAME_PICTURE) {
    position.secondField = 0;
  } else if (fieldFlag == 0 || fieldFlag == 1) {
    position.secondField = static_cast<uint8_t>(fieldFlag);
  }
  if (clearTimeCode) headers.timeCodeValid = 0;
  position.pictureCounter = counter;
  return MPEG_OK;
}

MpegResult CMpegLayer::PrevPicture() {
  reader.ResetStatus();
  const MpegPacket startPacket = position.packet;
  const int64_t startOffset = position.offset;
  // Search from the current picture's own start code, wherever the slice
  // decoder left the reader.
  bool passOwn = true;
  if (reader.SetPosition(startPacket, startOffset) >= 0 && reader.BackBytes(4) == 1) {
    passOwn = false;
  }
  reader.ResetStatus();
  bool gopCrossed = false;
  const MpegResult r = BackwardScan(passOwn, &gopCrossed);
  if (r == MPEG_OK) {
    UpdateAfterBackwardStep(gopCrossed);
    return MPEG_OK;
  }
  if (r < 0) {
    state = r;
    return r;
  }
  if (RestorePicture(startPacket, startOffset, -1) != MPEG_OK) return MPEG_E_NO_PICTURE;
  state = MPEG_END;
  return MPEG_END;
}

MpegResult CMpegLayer::FindPrevPicture(int32_t fieldFlag, bool clearTimeCode, int32_t counter) {
  bool gopCrossed = false;
  const MpegResult r = BackwardScan(false, &gopCrossed);
  if (r != MPEG_OK) {
    if (r < 0) state = r;
    return r;
  }
  if (headers.picture_structure == FRAME_PICTURE) {
    position.secondField = 0;
  } else if (gopCrossed) {
    position.secondField = 1;
  } else if (fieldFlag == 0 || fieldFlag == 1) {
    position.secondField = static_cast<uint8_t>(fieldFlag);
  }
  if (clearTimeCode) headers.timeCodeValid = 0;
  position.pictureCounter = counter;
  return MPEG_OK;
}

MpegResult CMpegLayer::PrevFrame() {
  reader.ResetStatus();
  const MpegPictureSnapshot snap = TakeSnapshot();
  int32_t n = 0;
  MpegResult r = PrevPicture();
  bool found = false;
  // Every round moves one picture back, so the loop ends at the start of the
  // data at the latest.
  while (r == MPEG_OK) {
    if (headers.picture_structure == FRAME_PICTURE) {
      n += 1;
      found = true;
      break;
    }
    if (position.secondField == 1) {
      n += 1;
    } else if (n > 0) {
      found = true;
      break;
    }
    if (n > 2) {
      found = true;
      break;
    }
    r = PrevPicture();
  }
  if (!found) {
    if (r < 0) return r;
    if (n == 0) return FailRestore(snap);
    // The start of the data came first: the first picture of the file.
    const MpegPacket noted = position.packet;
    const int64_t notedOffset = position.offset;
    r = GoToFirstPicture();
    if (r < 0) return r;
    if (r == MPEG_OK && position.packet.payloadOffset == noted.payloadOffset &&
        position.offset == notedOffset) {
      state = MPEG_E_STREAM;
    } else {
      return FailRestore(snap);
    }
  }
  // Irregular field sequences: step forward again over the extra frames.
  while (n >= 2) {
    state = MPEG_E_STREAM;
    r = NextFrame();
    if (r < 0) return r;
    if (r != MPEG_OK) return FailRestore(snap);
    n -= 1;
  }
  // A damaged field sequence can bring those forward steps back to the
  // picture the step began on, or past it. A step back must land before it,
  // or callers that step back until some picture comes would never end.
  auto place = [](const MpegPicturePos& p) { return p.packet.payloadOffset + p.offset; };
  if (place(position) >= place(snap.position)) {
    r = FailRestore(snap);
    if (r == MPEG_END) state = MPEG_E_STREAM;
    return r;
  }
  return MPEG_OK;
}

MpegResult CMpegLayer::GoToFirstField() {
  if (position.secondField == 0) return RestartPicture();
  reader.ResetStatus();
  const MpegPictureSnapshot snap = TakeSnapshot();
  MpegResult r = PrevPicture();
  if (r == MPEG_OK) {
    if (headers.picture_structure != FRAME_PICTURE && position.secondField == 0) return MPEG_OK;
    state = MPEG_E_STREAM;
    r = NextFrame();
    if (r == MPEG_OK || r < 0) return r;
    return FailRestore(snap);
  }
  if (r < 0) return r;
  const MpegPacket noted = position.packet;
  const int64_t notedOffset = position.offset;
  r = GoToFirstPicture();
  if (r < 0) return r;
  if (r == MPEG_OK && position.packet.payloadOffset == noted.payloadOffset &&
      position.offset == notedOffset) {
    state = MPEG_E_STREAM;
    return MPEG_OK;
  }
  return FailRestore(snap);
}

MpegResult CMpegLayer::ReadGoverningSequenceHeader() {
  const MpegPictureSnapshot snap = TakeSnapshot();
  const MpegHeaders pictureHeaders = headers;
  reader.ResetStatus();
  if (reader.SetPosition(position.packet, position.offset) < 0 || reader.BackBytes(4) != 1) {
    return RestoreSnapshot(snap) == MPEG_OK ? MPEG_END : MPEG_E_NO_PICTURE;
  }
  bool found = false;
  reader.PrevStartCode();
  while (reader.status == MPEG_OK) {
    int32_t ok;
    if (reader.Peek32(&ok) == kSequenceHeaderCode && ok == 1) {
      found = true;
      break;
    }
    reader.PrevStartCode();
  }
  MpegResult r = MPEG_END;
  if (found) {
    reader.Read32();
    r = ParseSequenceHeader();
  }
  if (r != MPEG_OK) headers = pictureHeaders;  // keep what was in force
  if (RestoreSnapshot(snap) != MPEG_OK) return MPEG_E_NO_PICTURE;
  if (r == MPEG_OK && !headers.hasSequenceExtension) {
    headers.progressive_sequence = 1;
    headers.chroma_format = 1;
    headers.matrix_coefficients = 5;
  }
  return r;
}

MpegResult CMpegLayer::GoToFirstPicture() {
  reader.ResetStatus();
  MpegPacket packet;
  if (reader.IsSystemStream()) {
    const MpegResult r = reader.FindPayloadForward(0, &packet);
    if (r != MPEG_OK) {
      state = r;
      return MPEG_END;
    }
  } else {
    reader.GetPosition(&packet);
  }
  if (reader.SetPosition(packet, 0) < 0) {
    state = MPEG_E_POSITION;
    return MPEG_END;
  }
  const MpegResult r = FindNextPicture(0, true, 1);
  if (r == MPEG_OK && headers.timeCodeValid == 0) {
    headers.timeCode = MpegTimeCode{};
    headers.timeCodeValid = 1;
  }
  return r;
}

int64_t CMpegLayer::MeasureFile() {
  if (file == nullptr) return -1;
  reader.ForgetFilePosition();
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return ftello(file);
}

MpegResult CMpegLayer::GoToLastPicture() {
  reader.ResetStatus();
  MpegPacket packet;
  if (reader.IsSystemStream()) {
    const int64_t length = MeasureFile();
    if (length < 0) {
      state = MPEG_E_FILE;
      return MPEG_END;
    }
    const MpegResult r = reader.FindPayloadBackward(length, &packet);
    if (r != MPEG_OK) {
      state = r;
      return MPEG_END;
    }
  } else {
    reader.GetPosition(&packet);
  }
  if (reader.SetPosition(packet, packet.payloadLength) < 0) {
    state = MPEG_E_POSITION;
    return MPEG_END;
  }
  return FindPrevPicture(1, true, position.pictureCounter);
}
