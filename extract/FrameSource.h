// The application's side of the decoder: a file's frame count and rate, and
// how its frames are numbered. The conversion of its pictures lives in
// FrameConversion.h, included here for the front ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "decoder/input/MpegCellNumbering.h"
#include "decoder/input/MpegFrameIndex.h"
#include "decoder/input/MpegHeaders.h"
#include "extract/FrameConversion.h"

// Stream information of the open source file (0 when none).
extern double framesPerSecond;
extern int32_t lastFrameIndex;

// Frames per second by frame_rate_code, as the application shows them
// (23.976, 24, 25, 29.97, 30, 50, 59.94, 60; 0 for any other code).
double ApplicationFrameRate(int32_t frameRateCode);

// N, the highest frame index of the file (0 when it cannot be used); the rate
// is written only on success.
int32_t GetStreamInfo(const std::string& path, double* rate);

// The same, telling why a file cannot be used: MPEG_OK with *rate and
// *lastIndex set, or the decoder's result code of the failing step.
int32_t ReadStreamInfo(const std::string& path, double* rate, int32_t* lastIndex);

// Everything the front ends report about a file, read as GetStreamInfo reads
// it (open, first sequence header, frame count from the end of the file).
struct StreamDetails {
  bool systemStream = false;
  bool isMpeg2 = false;
  MpegHeaders headers;     // as they stand on the first picture
  // The application's table with frame_rate_extension; the film rate of 3:2
  // pulldown (pulldown set), where every coded frame is one still.
  double framesPerSecond = 0;
  bool pulldown = false;
  int32_t videoStreamId = 0;  // of a system stream: 0xE0..0xEF
  int32_t firstFrame = 0;
  int32_t lastIndex = 0;   // N
  bool opened = false;     // set when the open succeeded (a failure then came from counting)
  // Set when the time codes do not describe the frames (streams written one
  // after another, a damaged GOP header, a file cut in its last GOP): the
  // frames were counted one by one, and this index numbers them.
  std::shared_ptr<const CMpegFrameIndex> frameIndex;
  // Set instead, for a DVD title whose time codes start again in each cell,
  // when the cells' playback times give the frames its time codes show:
  // its cells number the frames without counting them.
  std::shared_ptr<const CMpegCellNumbering> cellNumbering;
};

// Why path cannot be a source file, said before anything opens it (a FIFO
// without a writer would block the open, /dev/zero would never end): a
// sentence fragment such as "is a FIFO, not a regular file ...", or empty
// when it names a regular file or nothing at all (opening then says why).
std::string SourceRefusal(const std::string& path);

// MPEG_OK with details filled, or the result code of the failing step. The
// time codes are checked; where they cannot be trusted the pictures are
// counted in one scan of the file, reported through progress.
int32_t ReadStreamDetails(const std::string& path, StreamDetails* details, const MpegScanProgress& progress = {});

// How the frames of a file are numbered, as ReadStreamDetails found it: null
// for time codes or cells (then *cells, when asked for, tells the cells'
// numbering, null for time codes), else the index of counted pictures.
// Remembered for the
// last files read (by device, inode, size and modification time), so that a
// job on a file just opened does not count again; a file not seen yet is
// checked (and counted when needed) now. *failed is set when the file
// cannot be opened or counted.
// Forgets the numbering remembered for every file (for inputs rewritten in
// place faster than file times tell apart, as a fuzzer's are).
void ForgetFrameNumbering();
std::shared_ptr<const CMpegFrameIndex> FrameNumberingFor(const std::string& path, bool* failed = nullptr,
                                                        const MpegScanProgress& progress = {},
                                                        std::shared_ptr<const CMpegCellNumbering>* cells = nullptr);

// Counts the pictures of path and numbers its frames by the count, for a
// file whose time codes passed the check at open but break further on (a
// damaged GOP header none of the checked places lands on). The numbering is
// remembered for the file as FrameNumberingFor remembers it. Null when the
// file cannot be opened or holds no frame.
std::shared_ptr<const CMpegFrameIndex> CountFrameNumbering(const std::string& path);
