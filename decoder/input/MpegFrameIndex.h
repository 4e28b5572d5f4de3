// Frame numbering for streams whose GOP time codes cannot be trusted:
// streams written one after another (each starting its time codes again),
// a damaged GOP or sequence header, a file cut inside its last GOP. Frame
// numbers from time codes (ISO/IEC 13818-2 clause 6.3.8) are cheap and stay
// the way for every stream whose time codes agree with its layout; a quick
// check tells the two apart. Where they do not agree, one scan of the file
// counts its pictures and gives every frame its index in display order
// (0, 1, 2, ...), kept as an index from picture position to frame index.
#pragma once

#include <cstdint>
#include <vector>

#include "decoder/input/MpegScanProgress.h"
#include "decoder/input/MpegTypes.h"

class CMpegLayer;

// Whether the layer's time codes describe its frames: the frame count from
// the last picture, frame numbers at a few places in the file that grow with
// the offset and lie where the average frame size puts them, and the last
// frames of the file all present. The layer must have counted its frames
// (CountFrames) with success; it returns to its picture.
bool MpegTimeCodesConsistent(CMpegLayer& layer);

struct MpegIndexedPicture {
  int64_t place = 0;         // file offset of the byte after its picture start code
  MpegPicturePos position;   // as the layer stands on it
  uint8_t codingType = 0;    // picture_coding_type
  int32_t frame = -1;        // frame index in display order; -1: never shown
};

class CMpegFrameIndex {
 public:
  // Steps the layer from its first picture to the end of its data and
  // numbers the frames in display order (ISO/IEC 13818-2 clause 6.1.1.11: a
  // B frame is shown at once, an I or P frame when the next one arrives).
  // The B frames before the second reference frame of a file that starts
  // with an open GOP predict from a picture that is not there and are not
  // numbered. The layer returns to its first picture. MPEG_OK, or the
  // failure of the first step.
  MpegResult Build(CMpegLayer& layer, const MpegScanProgress& progress = {});

  // Number of frames numbered; the highest index is Frames() - 1.
  int32_t Frames() const { return frames_; }
  // The frame index of the picture at place (see MpegIndexedPicture), or -1
  // (not numbered, or not a picture of the index).
  int32_t FrameAt(int64_t place) const;
  // Whether a picture of the index begins at place.
  bool Holds(int64_t place) const;
  // Where decoding starts so that frame n and everything after it can be
  // reconstructed: the picture of frame n, moved back over two intra frames
  // (the first counts when frame n is one). Null when n is not numbered.
  const MpegIndexedPicture* RunInFor(int32_t n) const;
  const std::vector<MpegIndexedPicture>& Pictures() const { return pictures_; }

  // The place of the layer's current picture.
  static int64_t PlaceOf(const MpegPicturePos& p) { return p.packet.payloadOffset + p.offset; }

 private:
  const MpegIndexedPicture* Find(int64_t place) const;
  std::vector<MpegIndexedPicture> pictures_;
  int32_t frames_ = 0;
};
