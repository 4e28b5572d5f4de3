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
  MpegResult Probe(MpegStreamKind* kind);

  // Opens the file, probes it, reads the first sequence header and stands on
  // the first picture. streamNumber 0..15 selects video stream 0xE0 + n of a
  // system stream; bufferSize is the reader's ring size.
  MpegResult Open(const char* fileName, int32_t streamNumber, int32_t bufferSize);
  // Closes reader and file and resets every field. Valid in every state.
  void Close();

  // Header parsers (MpegHeaderParser.cpp). Each is called with the start code
  // just read and returns the reader status (MPEG_OK, MPEG_END or negative).
  MpegResult ParseSequenceHeader();
  MpegResult ParseSequenceExtensions();
  MpegResult ParseGopHeader();
  MpegResult ParsePictureHeader();
  MpegResult ParsePictureExtensions();
  MpegResult ParseSequenceExtension();
  MpegResult ParseSequenceDisplayExtension();
  MpegResult ParseSequenceScalableExtension();
  MpegResult ParseQuantMatrixExtension();
  MpegResult ParseCopyrightExtension();
  MpegResult ParsePictureDisplayExtension();
  MpegResult ParsePictureCodingExtension();
  MpegResult ParsePictureSpatialScalableExtension();
  // Lower bound of the size of a coded picture, from the sequence header.
  int32_t ComputeMinPictureBytes() const;

  // Picture stepping (MpegStepping.cpp).
  MpegResult NextPicture();
  MpegResult NextFrame();
  MpegResult PrevPicture();
  MpegResult PrevFrame();
  MpegResult GoToFirstField();
  MpegResult GoToFirstPicture();
  MpegResult GoToLastPicture();
  MpegResult FindNextPicture(int32_t fieldFlag, bool clearTimeCode, int32_t counter);
  MpegResult FindPrevPicture(int32_t fieldFlag, bool clearTimeCode, int32_t counter);
  MpegResult RestorePicture(const MpegPacket& packet, int64_t offset, int32_t fieldFlag);
  MpegResult RestartPicture();
  // Parses again the sequence header that governs the current picture (the
  // nearest one before it): after a jump, the headers then describe the
  // sequence the picture belongs to (its size, matrices, rate), not the last
  // one parsed. The layer stays on its picture. MPEG_OK, MPEG_END when no
  // sequence header lies before it, or a failure code.
  MpegResult ReadGoverningSequenceHeader();
  MpegPictureSnapshot TakeSnapshot() const;
  // MPEG_OK, or MPEG_E_NO_PICTURE when the picture cannot be re-entered.
  MpegResult RestoreSnapshot(const MpegPictureSnapshot& snapshot);

  // Frame numbering and seeking (MpegFrameNumbers.cpp, MpegSeeking.cpp).
  MpegResult GetFrameNumber(int32_t* n);
  MpegResult RecoverGopContext();
  MpegResult CountFrames();
  MpegResult SeekFrame(int32_t n);
  // The frame number of the frame whose picture header is the last one
  // before file offset e (its GOP context recovered); the layer returns to
  // its picture. MPEG_OK, MPEG_END when there is none, or a negative code.
  MpegResult FrameNumberBefore(int64_t e, int32_t* f);
  // The same, but the layer stays on that frame's first picture (MPEG_OK);
  // on any other result it stands where FrameNumberBefore leaves it.
  MpegResult GoToFrameBefore(int64_t e, int32_t* f);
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
  MpegResult state = MPEG_CLOSED;

 private:
  uint32_t ReadField(int32_t n);
  MpegResult ReadMatrix(uint8_t* matrix);
  MpegResult EndCheck();
  MpegResult ExtensionLoopEnd();
  // Whether the picture header just parsed begins a picture (see the
  // definition); the reader stands after the header.
  bool PlausiblePicture();
  MpegResult ForwardScan(bool* gopPassed);
  MpegResult BackwardScan(bool passOwn, bool* gopCrossed);
  void UpdateAfterForwardStep(bool gopPassed, uint8_t prevStructure);
  void UpdateAfterBackwardStep(bool gopCrossed);
  MpegResult FailRestore(const MpegPictureSnapshot& snapshot);
  int64_t MeasureFile();
  MpegResult SeekLand(int64_t e, const MpegPictureSnapshot& snap, int32_t* f);
};
