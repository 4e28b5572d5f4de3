// The scans of FrameScan.h over the extraction job's display-order walk: a
// walk that writes nothing and converts nothing, whose shown frames go to
// the sink as they are decoded.
#include "stills/FrameScan.h"

#include <limits>

#include "extract/FrameConversion.h"

namespace {

class ScanHost : public IJobHost {
 public:
  ScanHost(IScanSink& sink, IJobHost& outer) : sink_(sink), outer_(outer) {}
  void PumpMessages() override { outer_.PumpMessages(); }
  bool StopWanted() const override { return outer_.StopWanted(); }
  bool WantsImages() const override { return false; }
  void FrameShown(const ShownFrame& frame) override {
    if (frame.planes != nullptr && frame.planes[0] != nullptr) {
      ScanFrame f;
      f.index = frame.index;
      f.luma = frame.planes[0];
      f.width = frame.widths[0];
      f.height = frame.heights[0];
      f.intra = frame.intra;
      sink_.Frame(f);
    }
    outer_.FrameDecoded(frame.index, frame.planes, frame.widths, frame.heights, frame.intra);
  }

 private:
  IScanSink& sink_;
  IJobHost& outer_;
};

// Keeps the one frame asked for, converted as a written picture is.
class FetchHost : public IJobHost {
 public:
  FetchHost(int32_t index, IJobHost& outer, CDibImage* picture) : index_(index), outer_(outer), picture_(picture) {}
  void PumpMessages() override { outer_.PumpMessages(); }
  bool StopWanted() const override { return outer_.StopWanted(); }
  bool WantsImages() const override { return false; }
  void FrameShown(const ShownFrame& frame) override {
    if (frame.index != index_ || frame.planes == nullptr || !frame.renderer) return;
    CDibImage image;
    if (!image.Create(frame.width, frame.height, 24)) return;
    frame.renderer->Render(image, frame.planes, frame.widths, frame.heights, frame.flags, scratch_);
    CDibImage scaled;
    CDibImage* finished = frame.renderer->Finish(image, scaled);
    if (finished == nullptr) return;
    *picture_ = std::move(*finished);
    found_ = true;
  }
  bool Found() const { return found_; }

 private:
  int32_t index_;
  IJobHost& outer_;
  CDibImage* picture_;
  std::vector<uint8_t> scratch_;
  bool found_ = false;
};

}  // namespace

ScanOutcome ScanFrames(const std::string& path, int32_t start, int32_t end, IScanSink& sink, IJobHost& host,
                       bool anchorsOnly) {
  ScanOutcome outcome;
  JobParameters params;
  if (anchorsOnly) {
    // Only the first frame of the range counts as saved: every B picture
    // after it is passed; the reference pictures are decoded and shown.
    params.skipUnneeded = true;
    params.everyN = std::numeric_limits<int32_t>::max();
  }
  ScanHost scan(sink, host);
  outcome.jobResult = ExtractFrames(path, start, end, start, scan, false, false, params, &outcome.summary);
  return outcome;
}

bool FetchFramePicture(const std::string& path, int32_t index, const StillOptions& options, IJobHost& host,
                       CDibImage* picture) {
  JobParameters params;
  params.still = options;
  CBrightness brightness(100);
  params.brightness = &brightness;
  FetchHost fetch(index, host, picture);
  JobSummary summary;
  ExtractFrames(path, index, index, index, fetch, false, false, params, &summary);
  return fetch.Found();
}
