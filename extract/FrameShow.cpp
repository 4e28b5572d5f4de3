// The preview's walk (FrameShow.h): frames pulled from a CFrameWalker in
// display order, rendered into one image and told to the host.
#include "extract/FrameShow.h"

#include <new>
#include <vector>

#include "extract/FrameWalker.h"
#include "extract/ThreadBudget.h"
#include "image/DibImage.h"

namespace {

WalkEnd Show(const std::string& path, int32_t start, int32_t end, int32_t seekFrame, IJobHost& host,
             const ShowOptions& options, JobSummary& summary) {
  const bool images = host.WantsImages();
  const bool hostConverts = host.ConvertsShownFrames();
  FrameWalkOptions o;
  o.ranges = {FrameRange{start, end}};
  o.still = options.still;
  o.brightness = options.brightness != nullptr ? *options.brightness : CurrentBrightness();
  o.stopWanted = [&host] {
    host.PumpMessages();
    return JobState.load() == JOB_STOP || host.StopWanted();
  };
  CFrameWalker walker(std::move(o), summary);
  if (!walker.Open(path)) return WalkEnd::Failure();
  // Playback of pictures large enough to pay for handing out their slices
  // decodes them on half the threads; a single frame stays on one.
  const bool parallelDecode = images && !options.firstFrameOnly && start != end && walker.Macroblocks() >= 1000;
  walker.SetReconstructionThreads(SplitThreadBudget(options.threads, parallelDecode).reconstruction);
  CDibImage image;
  const MpegHeaders& headers = walker.Headers();
  if (images && !hostConverts && !image.Create(headers.horizontal_size, headers.vertical_size, 24)) return WalkEnd::Failure();
  std::shared_ptr<const CStillRenderer> renderer = walker.Renderer();
  WalkEnd result;
  if (!walker.Start(seekFrame, &result)) return result;
  // The image follows the picture size of each new sequence (the one sought
  // may be of another size than the file's first).
  const auto fit = [&](const std::shared_ptr<const CStillRenderer>& r) {
    if (r == renderer) return true;
    renderer = r;
    const MpegHeaders& h = walker.Headers();
    return !images || hostConverts || image.Create(h.horizontal_size, h.vertical_size, 24);
  };
  if (!fit(walker.Renderer())) return WalkEnd::Failure();
  std::vector<uint8_t> scratch;  // deinterlaced planes of the shown frame
  int32_t next = 0;
  WalkedFrame frame;
  while (walker.Next(&frame)) {
    if (!fit(frame.renderer)) {
      NoteSizeChange(summary, walker.Headers());
      break;
    }
    host.FrameShown(ShownOf(frame));
    // A host that converts its own pictures made them from the planes.
    if (images && !hostConverts) {
      renderer->Render(image, frame.planes, frame.widths, frame.heights, frame.flags, scratch);
      host.DrawFrame(image, frame.index);
    }
    ++summary.framesShown;
    summary.lastIndex = frame.index;
    next = frame.index + 1;
    if (options.firstFrameOnly || frame.index >= end) break;
  }
  // A walk that ends before its range does, without a stop, says so.
  if (!options.firstFrameOnly) NoteEarlyEnd(summary, end);
  return WalkEnd::WalkedTo(next);
}

}  // namespace

WalkEnd ShowFrames(const std::string& path, int32_t start, int32_t end, int32_t seekFrame, IJobHost& host,
                   const ShowOptions& options, JobSummary* summary) {
  JobSummary local;
  JobSummary& s = summary != nullptr ? *summary : local;
  s = JobSummary{};
  try {
    return Show(path, start, end, seekFrame, host, options, s);
  } catch (const std::bad_alloc&) {
    return WalkEnd::Failure();
  }
}
