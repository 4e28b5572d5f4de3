// A consumer of the display-order walk (CFrameWalker): each frame of the
// range, rendered in the colours the options ask for, is added to 64-bit
// sums or kept for the median. Memory is one sum per colour byte, or kMedianFrames pictures, and
// does not grow with the range.
#include "extract/VideoAverage.h"

#include <algorithm>
#include <new>
#include <vector>

#include "extract/FrameSource.h"
#include "extract/FrameWalker.h"
#include "extract/ThreadBudget.h"
#include "image/Resample.h"
#include "extract/SquarePixels.h"

namespace {

// The sums or the median's pictures of the frames of one range.
class CAverager {
 public:
  CAverager(int32_t start, int32_t frames, bool median) : start_(start), frames_(frames), median_(median) {}

  void Add(const CDibImage& image, int32_t index) {
    if (width_ == 0) {
      width_ = image.Width();
      height_ = image.Height();
      stride_ = image.Stride();
      if (!median_) sums_.assign(static_cast<size_t>(stride_) * height_, 0);
    }
    if (image.Width() != width_ || image.Height() != height_) {
      // Left out, in runs of consecutive frames.
      if (!leftOut_.empty() && leftOut_.back().end + 1 == index)
        leftOut_.back().end = index;
      else
        leftOut_.push_back(FrameRange{index, index});
      return;
    }
    const uint8_t* pixels = image.PixelData();
    const size_t bytes = static_cast<size_t>(stride_) * height_;
    if (!median_) {
      for (size_t i = 0; i < bytes; ++i) sums_[i] += pixels[i];
      ++used_;
      return;
    }
    if (!Chosen(index - start_)) return;
    held_.emplace_back(pixels, pixels + bytes);
    ++used_;
  }

  // The result in a fresh image of the picture's size.
  bool Result(CDibImage& out) const {
    if (used_ == 0 || !out.Create(width_, height_, 24)) return false;
    uint8_t* dst = out.PixelData();
    const size_t bytes = static_cast<size_t>(stride_) * height_;
    if (!median_) {
      const uint64_t n = static_cast<uint64_t>(used_);
      for (size_t i = 0; i < bytes; ++i) dst[i] = static_cast<uint8_t>((sums_[i] + n / 2) / n);
      return true;
    }
    // The lower median for an even count: a value some frame really had.
    std::vector<uint8_t> values(held_.size());
    const size_t middle = (values.size() - 1) / 2;
    for (size_t i = 0; i < bytes; ++i) {
      for (size_t k = 0; k < held_.size(); ++k) values[k] = held_[k][i];
      std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(middle), values.end());
      dst[i] = values[middle];
    }
    return true;
  }
  int32_t Used() const { return used_; }
  const std::vector<FrameRange>& LeftOut() const { return leftOut_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

 private:
  // Whether frame p of the range (0-based) is one of the median's frames.
  bool Chosen(int32_t p) const {
    if (frames_ <= kMedianFrames) return true;
    if (p < 0 || p >= frames_) return false;
    const int64_t n = frames_, N = kMedianFrames;
    return p == 0 || (int64_t{p} * N) / n != (int64_t{p - 1} * N) / n;
  }

  const int32_t start_, frames_;
  const bool median_;
  int32_t width_ = 0, height_ = 0, stride_ = 0;
  int32_t used_ = 0;
  std::vector<uint64_t> sums_;
  std::vector<std::vector<uint8_t>> held_;
  std::vector<FrameRange> leftOut_;
};

// Walks frames start..end into the averager; the walk's summary and result
// go into r.
void Walk(const std::string& path, int32_t start, int32_t end, FrameWalkOptions o, IJobHost& host,
          CAverager& averaging, VideoAverageResult& r) {
  r.jobResult = WalkEnd::Failure();
  CFrameWalker walker(std::move(o), r.summary);
  if (!walker.Open(path)) return;
  // A range of pictures large enough to pay for handing out their slices is
  // decoded on half the CPUs, as the preview's playback is.
  if (start != end && walker.Macroblocks() >= 1000) {
    walker.SetReconstructionThreads(SplitThreadBudget(0, true).reconstruction);
  }
  if (!walker.Start(start, &r.jobResult)) return;
  CDibImage image;
  std::vector<uint8_t> scratch;
  WalkedFrame frame;
  while (walker.Next(&frame)) {
    host.FrameShown(ShownOf(frame));
    if ((image.Width() != frame.width || image.Height() != frame.height) &&
        !image.Create(frame.width, frame.height, 24)) {
      throw std::bad_alloc();
    }
    frame.renderer->Render(image, frame.planes, frame.widths, frame.heights, frame.flags, scratch);
    averaging.Add(image, frame.index);
    ++r.summary.framesShown;
    r.summary.lastIndex = frame.index;
    if (frame.index >= end) break;
  }
  NoteEarlyEnd(r.summary, end);
  r.jobResult = WalkEnd::WalkedTo(walker.NextIndex());
}

}  // namespace

VideoAverageResult AverageVideoFrames(const std::string& path, int32_t start, int32_t end, bool median,
                                      const StillOptions& options, IJobHost& host) {
  VideoAverageResult r;
  FrameWalkOptions o;
  o.ranges = {FrameRange{start, end}};
  o.still = options;
  // Square pixels resample the result once, not every frame.
  o.still.squarePixels = false;
  o.brightness = CurrentBrightness();
  o.stopWanted = [&host] {
    host.PumpMessages();
    return JobState.load() == JOB_STOP || host.StopWanted();
  };
  try {
    CAverager averaging(start, end - start + 1, median);
    // Memory that runs out during the walk ends it (Failed); the frames
    // averaged so far make the result.
    try {
      Walk(path, start, end, std::move(o), host, averaging, r);
    } catch (const std::bad_alloc&) {
      r.jobResult = WalkEnd::Failure();
    }
    r.framesUsed = averaging.Used();
    // Frames the decoder refused (a picture size or chroma format other
    // than the first sequence's) are left out too.
    std::vector<int32_t> out;
    for (const FrameRange& f : averaging.LeftOut())
      for (int32_t i = f.start; i <= f.end; ++i) out.push_back(i);
    for (const PictureDamage& d : r.summary.damage)
      if (d.kind == PictureDamage::Kind::Refused && d.inRange && d.index >= start && d.index <= end) out.push_back(d.index);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    for (int32_t i : out) {
      if (!r.leftOut.empty() && r.leftOut.back().end + 1 == i)
        r.leftOut.back().end = i;
      else
        r.leftOut.push_back(FrameRange{i, i});
    }
    r.width = averaging.Width();
    r.height = averaging.Height();
    if (!averaging.Result(r.image)) return r;
  } catch (const std::bad_alloc&) {
    r.image.Clear();
    return r;
  }
  if (options.squarePixels) {
    StreamDetails details;
    if (ReadStreamDetails(path, &details) == MPEG_OK) {
      int32_t w = 0, h = 0;
      SquarePixelSize(details.headers, details.isMpeg2, &w, &h);
      if (w != r.image.Width() || h != r.image.Height()) {
        CDibImage scaled;
        if (scaled.Create(w, h, 24) && ResampleCubic(r.image.PixelData(), r.image.Width(), r.image.Height(),
                                                     r.image.Stride(), scaled.PixelData(), w, h, scaled.Stride())) {
          r.image = std::move(scaled);
        }
      }
    }
  }
  return r;
}
