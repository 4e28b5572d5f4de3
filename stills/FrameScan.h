// The frames the shot detection and the contact sheet read, and the one
// place where they meet the display-order walk (CFrameWalker): a scan hands
// each frame's luma plane of a range to a sink, and FetchFramePicture gives
// one frame as the picture `extract` writes of it.
#pragma once

#include <cstdint>
#include <string>

#include "extract/ExtractionJob.h"
#include "extract/StillOptions.h"
#include "image/DibImage.h"

// One frame of a scan, valid during the call only.
struct ScanFrame {
  int32_t index = 0;
  const uint8_t* luma = nullptr;  // rows packed, width samples each
  int32_t width = 0;
  int32_t height = 0;
  bool intra = false;
  // The luma is the frame's 1/8-scale picture of a reduced scan, one sample
  // per 8x8 block, not the frame at full size.
  bool reduced = false;
};

class IScanSink {
 public:
  virtual ~IScanSink() = default;
  virtual void Frame(const ScanFrame& frame) = 0;
};

struct ScanOutcome {
  WalkEnd jobResult;  // how the walk ended (Failed: the file cannot be walked)
  JobSummary summary;      // of the walk (frames, stop, damage, early end)
};

// Which frames of a scan are decoded and given to the sink (the others
// are walked past, for the count and the progress).
enum class ScanPictures : uint8_t {
  All,
  // The intra and predicted frames (and the range's first): the B pictures
  // are parsed past, not decoded (no other picture refers to them).
  Anchors,
  // The intra frames (and the range's first): P pictures are parsed past
  // too.
  Intra,
};

// Walks frames start..end in display order. The host hears of each frame
// (FrameShown) for its progress, and is asked for stops and events as a
// job asks it; its DrawFrame is never called. reducedRowStep above 0: the
// pictures are decoded in the decoder's reduced mode, every
// reducedRowStep-th macroblock row parsed (FrameWalkOptions::
// reducedRowStep), and each frame given to the sink is its luma at 1/8
// scale (ScanFrame::reduced), estimated from the parsed blocks without the
// full decode.
ScanOutcome ScanFrames(const std::string& path, int32_t start, int32_t end, IScanSink& sink, IJobHost& host,
                       ScanPictures pictures = ScanPictures::All, int32_t reducedRowStep = 0);

// Frame index as the picture `extract` writes of it with the options (the
// colours, deinterlacing and square pixels; brightness 100, no smoothing).
// False when the frame cannot be decoded; the host is asked for stops.
// pictureType, when not null, gets the frame's picture_coding_type.
bool FetchFramePicture(const std::string& path, int32_t index, const StillOptions& options, IJobHost& host,
                       CDibImage* picture, uint8_t* pictureType = nullptr);
