// The scans of FrameScan.h as consumers of the display-order walk
// (CFrameWalker): a scan hands each decoded frame's luma to the sink as
// the walker gives it out, and a fetch renders the one frame it asked for
// as the extraction job's writers render it.
#include "stills/FrameScan.h"

#include <algorithm>

#include "extract/FrameConversion.h"
#include "extract/FrameWalker.h"

namespace {

// The options of a walk over start..end that stops when the host asks.
FrameWalkOptions WalkOptions(int32_t start, int32_t end, const StillOptions& still, IJobHost& host) {
  FrameWalkOptions o;
  o.ranges = {{start, end}};
  o.still = still;
  o.brightness = CBrightness(100);
  o.stopWanted = [&host] {
    host.PumpMessages();
    return JobState.load() == JOB_STOP || host.StopWanted();
  };
  return o;
}

}  // namespace

ScanOutcome ScanFrames(const std::string& path, int32_t start, int32_t end, IScanSink& sink, IJobHost& host,
                       ScanPictures pictures, int32_t reducedRowStep) {
  ScanOutcome outcome;
  FrameWalkOptions o = WalkOptions(start, end, StillOptions{}, host);
  // Anchors: only the range's first frame must be decoded, so every B
  // picture after it is parsed past and the reference pictures are decoded
  // and handed out. Intra: no frame must be, and P pictures are parsed past
  // too (a first frame that is a B or P picture then comes without planes,
  // as the others do).
  if (pictures == ScanPictures::Anchors) o.needed = [start](int32_t index, bool) { return index == start; };
  if (pictures == ScanPictures::Intra) {
    o.needed = [](int32_t, bool) { return false; };
    o.skipPFrames = true;
  }
  o.reducedLuma = reducedRowStep > 0;
  o.reducedRowStep = std::max(1, reducedRowStep);
  JobSummary& summary = outcome.summary;
  CFrameWalker walker(std::move(o), summary);
  if (!walker.Open(path)) return outcome;
  WalkEnd result;
  if (!walker.Start(start, &result)) {
    outcome.jobResult = result;
    return outcome;
  }
  WalkedFrame f;
  while (walker.Next(&f)) {
    if (f.planes != nullptr && f.planes[0] != nullptr) {
      ScanFrame frame;
      frame.index = f.index;
      frame.luma = f.planes[0];
      frame.width = f.widths[0];
      frame.height = f.heights[0];
      frame.intra = f.intra;
      frame.reduced = reducedRowStep > 0;
      sink.Frame(frame);
    }
    ++summary.framesShown;
    summary.lastIndex = f.index;
    host.FrameShown(ShownOf(f));
  }
  NoteEarlyEnd(summary, end);
  outcome.jobResult = WalkEnd::WalkedTo(walker.NextIndex());
  return outcome;
}

bool FetchFramePicture(const std::string& path, int32_t index, const StillOptions& options, IJobHost& host,
                       CDibImage* picture, uint8_t* pictureType) {
  JobSummary summary;
  CFrameWalker walker(WalkOptions(index, index, options, host), summary);
  WalkEnd result;
  if (!walker.Open(path) || !walker.Start(index, &result)) return false;
  WalkedFrame f;
  std::vector<uint8_t> scratch;
  while (walker.Next(&f)) {
    if (f.index != index || f.planes == nullptr || !f.renderer) continue;
    CDibImage image;
    if (!image.Create(f.width, f.height, 24)) return false;
    f.renderer->Render(image, f.planes, f.widths, f.heights, f.flags, scratch);
    CDibImage scaled;
    CDibImage* finished = f.renderer->Finish(image, scaled);
    if (finished == nullptr) return false;
    *picture = std::move(*finished);
    if (pictureType != nullptr) *pictureType = f.flags.pictureType;
    return true;
  }
  return false;
}
