// One coded video stream read from one file: the file, its reader, the parsed
// headers and the current-picture position. The operations that open, step,
// number and seek a layer live in the files named after them.
//
// The reader's status is sticky within one operation (its reads are judged
// together, see CMpegBitReader), and every operation that reads starts from
// a clean one: what an earlier operation, or the slices of a decoded
// picture, left there does not carry over, so no caller clears it. Within
// an operation it is cleared only where a read is tried and given up.
#pragma once

#include <cstdio>

#include "decoder/input/MpegHeaders.h"
#include "decoder/input/MpegPacketReader.h"
#include "decoder/input/MpegTypes.h"

enum class MpegStreamKind { Elementary, System };

// What stepping saves to return to a picture: the position, and the time code
// when it is valid.
struct MpegPictureSnapshot {
  MpegPicturePos position;
  uint8_t timeCodeValid = 0;
  MpegTimeCode timeCode;
};

// Frame rate by frame_rate_code (ISO/IEC 13818-2 Table 6-4); 0 for the
// forbidden and reserved codes.
double MpegFrameRate(uint8_t frame_rate_code);

class CMpegLayer {
 public:
  CMpegLayer() { Reset(); }
  ~CMpegLayer();
  CMpegLayer(const CMpegLayer&) = delete;
  CMpegLayer& operator=(const CMpegLayer&) = delete;

  // Every field back to its reset value. Does not close the file.
  void Reset();

  // Decides from the first start code of the open file what it holds
  // (ISO/IEC 13818-2 sequence header: elementary stream; ISO/IEC 11172-1 pack
  // header or video packet 0xE0: system stream). MPEG_OK with *kind set, or a
  // failure; every negative result is also left in `state`.
  int32_t Probe(MpegStreamKind* kind);

  // Opens the file, probes it, reads the first sequence header and stands on
  // the first picture. streamNumber 0..15 selects video stream 0xE0 + n of a
  // system stream; bufferSize is the reader's ring size.
  int32_t Open(const char* fileName, int32_t streamNumber, int32_t bufferSize);
  // Closes reader and file and resets every field. Valid in every state.
  void Close();

  // Header parsers (MpegHeaderParser.cpp). Each is called with the start code
  // just read and returns the reader status (MPEG_OK, MPEG_END or negative).
  int32_t ParseSequenceHeader();
  int32_t ParseSequenceExtensions();
  int32_t ParseGopHeader();
  int32_t ParsePictureHeader();
  int32_t ParsePictureExtensions();
  int32_t ParseSequenceExtension();
  int32_t ParseSequenceDisplayExtension();
  int32_t ParseSequenceScalableExtension();
  int32_t ParseQuantMatrixExtension();
  int32_t ParseCopyrightExtension();
  int32_t ParsePictureDisplayExtension();
  int32_t ParsePictureCodingExtension();
  int32_t ParsePictureSpatialScalableExtension();
  // Lower bound of the size of a coded picture, from the sequence header.
  int32_t ComputeMinPictureBytes() const;

  // Picture stepping (MpegStepping.cpp).
  int32_t NextPicture();
  int32_t NextFrame();
  int32_t PrevPicture();
  int32_t PrevFrame();
  int32_t GoToFirstField();
  int32_t GoToFirstPicture();
  int32_t GoToLastPicture();
  int32_t FindNextPicture(int32_t fieldFlag, bool clearTimeCode, int32_t counter);
  int32_t FindPrevPicture(int32_t fieldFlag, bool clearTimeCode, int32_t counter);
  int32_t RestorePicture(const MpegPacket& packet, int64_t offset, int32_t fieldFlag);
  int32_t RestartPicture();
  // Parses again the sequence header that governs the current picture (the
  // nearest one before it): after a jump, the headers then describe the
  // sequence the picture belongs to (its size, matrices, rate), not the last
  // one parsed. The layer stays on its picture. MPEG_OK, MPEG_END when no
  // sequence header lies before it, or a failure code.
  int32_t ReadGoverningSequenceHeader();
  MpegPictureSnapshot TakeSnapshot() const;
  // MPEG_OK, or MPEG_E_NO_PICTURE when the picture cannot be re-entered.
  int32_t RestoreSnapshot(const MpegPictureSnapshot& snapshot);

  // Frame numbering and seeking (MpegFrameNumbers.cpp, MpegSeeking.cpp).
  int32_t GetFrameNumber(int32_t* n);
  int32_t RecoverGopContext();
  int32_t CountFrames();
  int32_t SeekFrame(int32_t n);
  // The frame number of the frame whose picture header is the last one
  // before file offset e (its GOP context recovered); the layer returns to
  // its picture. MPEG_OK, MPEG_END when there is none, or a negative code.
  int32_t FrameNumberBefore(int64_t e, int32_t* f);
  // The same, but the layer stays on that frame's first picture (MPEG_OK);
  // on any other result it stands where FrameNumberBefore leaves it.
  int32_t GoToFrameBefore(int64_t e, int32_t* f);
  // The file's length in bytes, or -1.
  int64_t FileLength() { return MeasureFile(); }
  // The frame number of the first frame of a GOP with this time code:
  // SMPTE drop-frame counting when drop_frame_flag is set at 29.97 or 59.94
  // frames per second.
  int32_t TimeCodeFrames(const MpegTimeCode& tc) const;
  int32_t WholeFrameRate() const;
  double NumberingRate() const;

  FILE* file = nullptr;
  CMpegPacketReader reader;
  MpegHeaders headers;
  int32_t lastFrame = -1;
  int32_t firstFrame = -1;
  int32_t bytesPerFrame = 0;
  int32_t minPictureBytes = 0;
  double frameRate = 0.0;
  // The frame rate of the first sequence header, at which frames are
  // numbered (0 until the layer opens).
  double numberingRate = 0.0;
  bool isMpeg2 = false;
  // File offset of the byte after the first sequence header's start code:
  // pictures before it (a file that starts inside the data) are not the
  // stream's frames.
  int64_t firstSequencePlace = 0;
  int32_t streamNumber = 0;
  MpegPicturePos position;
  int32_t state = MPEG_CLOSED;

 private:
  uint32_t ReadField(int32_t n);
  int32_t ReadMatrix(uint8_t* matrix);
  int32_t EndCheck();
  int32_t ExtensionLoopEnd();
  // Whether the picture header just parsed begins a picture (see the
  // definition); the reader stands after the header.
  bool PlausiblePicture();
  int32_t ForwardScan(bool* gopPassed);
  int32_t BackwardScan(bool passOwn, bool* gopCrossed);
  void UpdateAfterForwardStep(bool gopPassed, uint8_t prevStructure);
  void UpdateAfterBackwardStep(bool gopCrossed);
  int32_t FailRestore(const MpegPictureSnapshot& snapshot);
  int64_t MeasureFile();
  int32_t SeekLand(int64_t e, const MpegPictureSnapshot& snap, int32_t* f);
};
