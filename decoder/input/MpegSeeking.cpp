// Seeking to a frame by number: a byte-offset estimate from the average size
// of a frame, a backward search for a picture there, the GOP context of that
// picture, and then steps by frame, forwards or backwards, until the frame
// number matches. Only headers are parsed; no picture is decoded.
#include <algorithm>
#include <cstdlib>

#include "decoder/input/MpegLayer.h"

namespace {
// A landing this close to the target is finished by stepping frame by frame.
constexpr int32_t kNearFrames = 16;
constexpr int kMaxRefinements = 8;

// Where a seek that cannot go on leaves the layer: back on the picture it
// stood on before (MPEG_END), or on none when even that fails.
MpegResult BackToSnapshot(CMpegLayer& layer, const MpegPictureSnapshot& snap) {
  return layer.RestoreSnapshot(snap) == MPEG_OK ? MPEG_END : MPEG_E_NO_PICTURE;
}

// The outcome of one step of a seek: MPEG_OK to go on; a negative code ends
// the seek as it is; any other (the stream ended there) ends it back on the
// snapshot.
MpegResult StepOutcome(MpegResult step, CMpegLayer& layer, const MpegPictureSnapshot& snap) {
  if (step < 0 || step == MPEG_OK) return step;
  return BackToSnapshot(layer, snap);
}
}  // namespace

// Puts the layer on the first picture of the frame whose picture header is
// the last one before file offset e, with its GOP context, and gives its
// frame number. MPEG_OK, or the result SeekFrame is to return (MPEG_END after
// the snapshot was restored, or a negative code).
MpegResult CMpegLayer::SeekLand(int64_t e, const MpegPictureSnapshot& snap, int32_t* f) {
  reader.ResetStatus();
  MpegPacket packet;
  reader.GetPosition(&packet);
  int64_t offset;
  if (packet.headerLength >= 0 && e - packet.payloadOffset >= 0 &&
      e - packet.payloadOffset <= packet.payloadLength) {
    offset = e - packet.payloadOffset;
  } else {
    MpegResult r = reader.FindPayloadBackward(e, &packet);
    if (r != MPEG_OK) r = reader.FindPayloadForward(e, &packet);
    if (r != MPEG_OK) {
      state = r;
      return BackToSnapshot(*this, snap);
    }
    offset = packet.payloadLength;
  }
  if (reader.SetPosition(packet, offset) < 0) {
    state = MPEG_E_POSITION;
    return BackToSnapshot(*this, snap);
  }

  MpegResult r = FindPrevPicture(1, true, position.pictureCounter);
  if (r < 0) return r;
  if (r != MPEG_OK) {
    // No picture before the estimate: the first picture of the file.
    r = StepOutcome(GoToFirstPicture(), *this, snap);
    if (r != MPEG_OK) return r;
  } else {
    r = StepOutcome(RecoverGopContext(), *this, snap);
    if (r != MPEG_OK) return r;
    if (position.secondField == 1) {
      // Move to the first field of the frame found.
      r = StepOutcome(GetFrameNumber(f), *this, snap);
      if (r != MPEG_OK) return r;
      if (*f <= firstFrame) {
        r = GoToFirstPicture();
      } else {
        const int16_t t0 = headers.temporal_reference;
        r = StepOutcome(PrevPicture(), *this, snap);
        if (r != MPEG_OK) return r;
        if (headers.picture_structure != FRAME_PICTURE && position.secondField == 0 &&
            headers.temporal_reference != t0) {
          // The picture found was a first field: this one is a second field.
          position.secondField = 1;
        }
        r = GoToFirstField();
      }
      r = StepOutcome(r, *this, snap);
      if (r != MPEG_OK) return r;
    }
  }
  return StepOutcome(GetFrameNumber(f), *this, snap);
}

MpegResult CMpegLayer::FrameNumberBefore(int64_t e, int32_t* f) {
  const MpegPictureSnapshot snap = TakeSnapshot();
  const MpegResult r = SeekLand(e, snap, f);
  if (r != MPEG_OK) return r;
  return RestoreSnapshot(snap);
}

MpegResult CMpegLayer::GoToFrameBefore(int64_t e, int32_t* f) {
  const MpegPictureSnapshot snap = TakeSnapshot();
  return SeekLand(e, snap, f);
}

MpegResult CMpegLayer::SeekFrame(int32_t n) {
  if (bytesPerFrame == 0) {
    const MpegResult r = CountFrames();
    if (r != MPEG_OK) return r;
  }
  if (n < 0 || static_cast<int64_t>(n) + firstFrame > lastFrame) {
    state = MPEG_E_STATE;
    return MPEG_END;
  }
  const int32_t target = n + firstFrame;
  const MpegPictureSnapshot snap = TakeSnapshot();

  // The first estimate is the file offset n * bytesPerFrame. The bit rate
  // varies along a file, so a landing far from the target is refined from
  // the byte distance per frame measured between landings (a secant step)
  // before stepping frame by frame; the cost of a seek then does not grow
  // with the distance the average misses by.
  int64_t e = static_cast<int64_t>(n) * bytesPerFrame;
  int32_t f = 0;
  MpegResult r = SeekLand(e, snap, &f);
  if (r != MPEG_OK) return r;
  int64_t bestE = e;
  int32_t bestDistance = std::abs(target - f);
  int64_t prevAt = -1;
  int32_t prevFrame = 0;
  const int64_t length = MeasureFile();
  for (int i = 0; i < kMaxRefinements && bestDistance > kNearFrames && length > 0; ++i) {
    const int64_t at = position.packet.payloadOffset + position.offset;
    double rate = bytesPerFrame;
    if (prevAt >= 0 && f != prevFrame) {
      const double measured = static_cast<double>(at - prevAt) / (f - prevFrame);
      if (measured > 0) rate = measured;
    }
    prevAt = at;
    prevFrame = f;
    const int64_t next = std::clamp<int64_t>(at + static_cast<int64_t>((target - f) * rate), 0, length);
    if (next == e) break;
    e = next;
    r = SeekLand(e, snap, &f);
    if (r != MPEG_OK) return r;
    const int32_t distance = std::abs(target - f);
    if (distance >= bestDistance) {
      // No better: go back to the best landing.
      r = SeekLand(bestE, snap, &f);
      if (r != MPEG_OK) return r;
      break;
    }
    bestDistance = distance;
    bestE = e;
  }

  // Forward approach. B pictures that follow a reference picture in coded
  // order carry smaller numbers, so one reference picture past the target
  // is stepped over before turning back.
  bool overshot = false;
  for (;;) {
    if (f == target) return MPEG_OK;
    if (f > target) {
      if (headers.picture_coding_type == PICTURE_B || overshot) break;
      overshot = true;
    }
    r = NextFrame();
    if (r < 0) return r;
    if (r != MPEG_OK) {
      if (f > lastFrame) state = MPEG_E_PAST_END;
      break;
    }
    r = StepOutcome(GetFrameNumber(&f), *this, snap);
    if (r != MPEG_OK) return r;
  }

  // Backward approach.
  r = StepOutcome(GetFrameNumber(&f), *this, snap);
  if (r != MPEG_OK) return r;
  for (;;) {
    if (f == target) return MPEG_OK;
    if (f < target && headers.picture_coding_type != PICTURE_B) {
      // The nearest reference picture below the target.
      state = MPEG_E_STREAM;
      return MPEG_END;
    }
    r = PrevFrame();
    if (r < 0) return r;
    if (r != MPEG_OK) {
      r = GoToFirstPicture();
      if (r < 0) return r;
      int32_t g = -1;
      if (r == MPEG_OK) r = GetFrameNumber(&g);
      if (r < 0) return r;
      if (r == MPEG_OK && g == f) {
        state = MPEG_E_STREAM;
        return MPEG_END;
      }
      return BackToSnapshot(*this, snap);
    }
    r = StepOutcome(GetFrameNumber(&f), *this, snap);
    if (r != MPEG_OK) return r;
  }
}
