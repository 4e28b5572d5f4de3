// The extraction job. Pictures leave the decoder in coded order; the job
// shows them in display order (ISO/IEC 13818-2 clause 6.1.1.11: a B picture is
// shown at once, an I or P picture when the next I or P picture arrives) and
// gives every frame its own index, the frame number of its picture minus the
// file's first frame number, so that the file named N holds frame N.
#include "extract/ExtractionJob.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "image/DibImage.h"
#include "extract/FrameShow.h"
#include "extract/FrameWalker.h"
#include "image/JpegFile.h"
#include "decoder/input/MpegDecoder.h"
#include "extract/ParallelExtraction.h"
#include "extract/PicturePrefix.h"
#include "decoder/input/MpegFrameIndex.h"
#include "extract/PictureWriter.h"
#include "extract/StillRenderer.h"
#include "extract/ThreadBudget.h"

std::atomic<int32_t> JobState{JOB_NO_FILE};

std::string FrameFileName(const JobParameters& params, int32_t index, uint8_t pictureType) {
  std::string name;
  if (params.naming) {
    name = params.naming->Name(index, pictureType);
  } else {
    char number[16];
    std::snprintf(number, sizeof number, "%06d", index);
    name = params.prefix + number;
  }
  std::filesystem::path p(params.outputFolder);
  p /= name + ExtensionOf(params.format);
  return p.string();
}

bool FrameIsSaved(const JobParameters& params, int32_t index, int32_t rangeStart, bool intra) {
  if (params.saveType == SaveType::IntraOnly) return intra;
  return params.everyN <= 0 || (index - rangeStart) % params.everyN == 0;
}

namespace {

// One walk of the frames (CFrameWalker) shown through the host and, in a
// conversion, written by the picture writers.
class Job {
 public:
  // ranges: in order, each starting after the previous one's end.
  Job(IJobHost& host, const JobParameters& params, const CBrightness& brightness, std::vector<FrameRange> ranges,
      JobSummary& summary)
      : host_(host), params_(params), ranges_(std::move(ranges)), start_(ranges_.front().start),
        end_(ranges_.back().end), summary_(summary), walker_(WalkOptions(brightness), summary) {}

  WalkEnd Run(const std::string& path, int32_t seekFrame);
  // Waits for the pictures handed over and reports them.
  void FinishWrites();

 private:
  FrameWalkOptions WalkOptions(const CBrightness& brightness) const;
  bool StopRequested() const {
    host_.PumpMessages();
    return JobState.load() == JOB_STOP || host_.StopWanted();
  }
  // The range that holds the index, or null.
  const FrameRange* RangeOf(int32_t index) const {
    for (const FrameRange& r : ranges_) {
      if (index >= r.start && index <= r.end) return &r;
    }
    return nullptr;
  }
  // Whether the frame is saved (FrameIsSaved, from the start of its range).
  bool IsSaved(int32_t index, bool intra) const {
    const FrameRange* range = RangeOf(index);
    return FrameIsSaved(params_, index, range != nullptr ? range->start : start_, intra);
  }
  // The frames of a new sequence come with its renderer: the image and the
  // writers, made for the old picture size, are made again once the frames
  // of the old size are handed over. False when the image cannot be had.
  bool FitRenderer(const std::shared_ptr<const CStillRenderer>& renderer);
  // Shows (and saves) one frame; false when the job is complete.
  bool Emit(WalkedFrame& frame);
  // Whether the frame is written.
  bool Saves(const WalkedFrame& frame) const { return params_.writeFiles && IsSaved(frame.index, frame.intra); }
  // Hands the frame to the writers; converted: image_ holds it already.
  void Save(WalkedFrame& frame, bool converted);
  void Record(const CPictureWriter::Result& r);

  IJobHost& host_;
  const JobParameters& params_;
  const std::vector<FrameRange> ranges_;
  int32_t start_, end_;  // of the first and the last range
  JobSummary& summary_;
  CFrameWalker walker_;
  CDibImage image_;
  std::shared_ptr<const CStillRenderer> renderer_;
  std::vector<uint8_t> scratch_;  // deinterlaced planes of the shown frame
  int32_t nextIndex_ = 0;
  // The job's threads: decoding one picture, and writing pictures.
  ThreadBudget threads_;
  ProtectedFile input_;  // the file being read
  // Declared last: destroyed first, so its workers finish before the rest goes.
  std::unique_ptr<CPictureWriter> writer_;
};

FrameWalkOptions Job::WalkOptions(const CBrightness& brightness) const {
  FrameWalkOptions o;
  o.ranges = ranges_;
  o.still = params_.still;
  o.brightness = brightness;
  o.stopWanted = [this] { return StopRequested(); };
  // Frames nobody needs are not decoded (JobParameters::skipUnneeded).
  if (params_.skipUnneeded && !host_.WantsImages()) {
    o.needed = [this](int32_t index, bool intra) { return IsSaved(index, intra); };
    o.skipPFrames = params_.saveType == SaveType::IntraOnly;
    o.skipUnneededPFrames = true;
  }
  return o;
}

bool Job::FitRenderer(const std::shared_ptr<const CStillRenderer>& renderer) {
  if (renderer == renderer_) return true;
  FinishWrites();
  writer_.reset();  // made for the old picture size
  renderer_ = renderer;
  const MpegHeaders& h = walker_.Headers();
  return !(host_.WantsImages() || params_.writeFiles) || image_.Create(h.horizontal_size, h.vertical_size, 24);
}

bool Job::Emit(WalkedFrame& frame) {
  const int32_t index = frame.index;
  ShownFrame shown = ShownOf(frame);
  shown.saved = Saves(frame);
  host_.FrameShown(shown);
  // Without a host that shows images the writers convert the frames; a
  // host that converts its own is given no image, and the job converts the
  // frames it writes.
  const bool hostConverts = host_.ConvertsShownFrames();
  const bool converted = host_.WantsImages() && (!hostConverts || params_.writeFiles);
  if (converted) renderer_->Render(image_, frame.planes, frame.widths, frame.heights, frame.flags, scratch_);
  if (converted && !hostConverts) host_.DrawFrame(image_, index);
  ++summary_.framesShown;
  summary_.lastIndex = index;
  nextIndex_ = index + 1;
  if (shown.saved) Save(frame, converted);
  return !(index >= end_ || summary_.writesAbandoned);
}

void Job::Record(const CPictureWriter::Result& r) { NameAndReportPicture(host_, summary_, r); }

void Job::FinishWrites() {
  if (writer_) writer_->Drain(true, [this](const CPictureWriter::Result& r) { Record(r); });
}

void Job::Save(WalkedFrame& frame, bool converted) {
  const int32_t index = frame.index;
  const std::string file = FrameFileName(params_, index, frame.flags.pictureType);
  const auto record = [this](const CPictureWriter::Result& r) { Record(r); };
  if (!writer_) {
    // Each writer holds an image and a picture's planes, and four more
    // pictures wait in the ring; together they stay within the budget.
    constexpr size_t kWriterBudget = size_t{96} << 20;
    const size_t imageBytes = static_cast<size_t>(image_.Stride()) * static_cast<size_t>(image_.Height());
    size_t planeBytes = 0;
    for (int i = 0; i < 3; ++i) planeBytes += static_cast<size_t>(frame.widths[i]) * frame.heights[i];
    const size_t perWriter = imageBytes + planeBytes;
    const size_t affordable = kWriterBudget > 4 * planeBytes ? (kWriterBudget - 4 * planeBytes) / perWriter : 1;
    const int32_t frames = end_ - start_ + 1;
    // No writer thread when the budget has none: the job writes itself.
    const int32_t workers =
        threads_.writers <= 0
            ? 0
            : static_cast<int32_t>(std::max<size_t>(
                  1, std::min<size_t>({static_cast<size_t>(threads_.writers), static_cast<size_t>(frames),
                                       affordable})));
    // Each file comes back whole under no name and gets its name as its
    // result is drained, in frame order (Record), as across decoders.
    writer_ = std::make_unique<CPictureWriter>(params_, image_.Width(), image_.Height(), workers, workers + 4,
                                               renderer_, input_, true);
  }
  // A frame copied out of the store goes to the writers with its buffer
  // (the frame is not read again once saved); one read in place is copied.
  const bool handedOver = !converted && frame.buffer != nullptr
                              ? writer_->SubmitPlanes(index, file, *frame.buffer, frame.widths, frame.heights, record,
                                                      frame.flags)
                              : writer_->Submit(index, file, frame.planes, frame.widths, frame.heights,
                                                converted ? image_.PixelData() : nullptr, record, frame.flags);
  if (!handedOver) {
    writer_->Drain(true, record);
    Record(CPictureWriter::Result{index, file, false, "not enough memory"});
  }
  writer_->Drain(false, record);
}

WalkEnd Job::Run(const std::string& path, int32_t seekFrame) {
  if (!walker_.Open(path)) return WalkEnd::Failure();
  struct stat st;
  if (params_.writeFiles && stat(path.c_str(), &st) == 0) {
    input_ = {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
  // A job that shows or writes a run of pictures shares its threads between
  // the reconstruction and the writers, when the pictures are large enough
  // to pay for handing them out; a plain decode stays on one.
  const bool parallelDecode = (host_.WantsImages() || params_.writeFiles) && start_ != end_ &&
                              walker_.Macroblocks() >= 1000;
  threads_ = SplitThreadBudget(params_.threads, parallelDecode);
  walker_.SetReconstructionThreads(threads_.reconstruction);
  const MpegHeaders& headers = walker_.Headers();
  renderer_ = walker_.Renderer();
  if ((host_.WantsImages() || params_.writeFiles) &&
      !image_.Create(headers.horizontal_size, headers.vertical_size, 24)) {
    return WalkEnd::Failure();
  }
  WalkEnd result;
  if (!walker_.Start(seekFrame, &result)) return result;
  // The sequence sought may be of another size than the file's first.
  if (!FitRenderer(walker_.Renderer())) return WalkEnd::Failure();
  WalkedFrame frame;
  while (walker_.Next(&frame)) {
    if (!FitRenderer(frame.renderer)) {
      NoteSizeChange(summary_, walker_.Headers());
      break;
    }
    if (!Emit(frame)) break;
  }
  // A walk that ends before its range does, without a stop, says so.
  if (!summary_.writesAbandoned) NoteEarlyEnd(summary_, end_);
  return WalkEnd::WalkedTo(nextIndex_);
}

}  // namespace

std::string EarlyEndText(const JobSummary& summary, int32_t start, int32_t end) {
  const std::string range = std::to_string(start) + "\u2013" + std::to_string(end);
  const std::string where = summary.framesShown > 0 ? "ended after frame " + std::to_string(summary.lastIndex)
                                                     : "ended before frame " + std::to_string(start);
  return where + " of " + range + ": " + summary.endCause;
}

WalkEnd ExtractFrames(const std::string& path, int32_t start, int32_t end, int32_t seekFrame,
                      IJobHost& host, const JobParameters& params, JobSummary* summary) {
  JobSummary local;
  JobSummary& s = summary != nullptr ? *summary : local;
  s = JobSummary{};
  if (!params.writeFiles) {
    // No files: the preview's walk.
    ShowOptions show;
    show.still = params.still;
    show.threads = params.threads;
    show.brightness = params.brightness;
    return ShowFrames(path, start, end, seekFrame, host, show, &s);
  }
  // A prefix with a separator would put pictures outside the target folder.
  if (!PrefixIsValid(params.prefix)) return WalkEnd::Failure();
  try {
    WalkEnd across;
    if (WantsSeveralWalkers(path, start, end, seekFrame, params) &&
        ConvertAcrossRuns(path, start, end, seekFrame, host, params, s, &across)) {
      return across;
    }
    Job job(host, params, params.brightness != nullptr ? *params.brightness : CurrentBrightness(),
            {FrameRange{start, end}}, s);
    const WalkEnd r = job.Run(path, seekFrame);
    job.FinishWrites();
    return r;
  } catch (const std::bad_alloc&) {
    return WalkEnd::Failure();
  }
}

WalkEnd ExtractFrameRanges(const std::string& path, const std::vector<FrameRange>& ranges, IJobHost& host,
                           const JobParameters& params, JobSummary* summary) {
  JobSummary local;
  JobSummary& total = summary != nullptr ? *summary : local;
  total = JobSummary{};
  if (params.writeFiles && !PrefixIsValid(params.prefix)) return WalkEnd::Failure();
  // Every walk converts with the brightness in force when the job started.
  const CBrightness brightness = CurrentBrightness();
  WalkEnd result;
  for (size_t i = 0; i < ranges.size();) {
    // One walk for the ranges that follow in order.
    std::vector<FrameRange> walk{ranges[i++]};
    while (i < ranges.size() && ranges[i].start > walk.back().end) walk.push_back(ranges[i++]);
    JobSummary s;
    try {
      Job job(host, params, brightness, walk, s);
      result = job.Run(path, walk.front().start);
      job.FinishWrites();
    } catch (const std::bad_alloc&) {
      result = WalkEnd::Failure();
    }
    total.framesShown += s.framesShown;
    total.filesWritten += s.filesWritten;
    total.filesFailed += s.filesFailed;
    total.filesKept += s.filesKept;
    if (total.firstFailure.empty()) {
      total.firstFailure = s.firstFailure;
      total.firstFailureFile = s.firstFailureFile;
      total.firstFailureError = s.firstFailureError;
    }
    if (s.writesAbandoned && !total.writesAbandoned) {
      total.writesAbandoned = true;
      total.abandonReason = s.abandonReason;
      total.abandonError = s.abandonError;
    }
    total.stopped = total.stopped || s.stopped;
    total.decodeError = total.decodeError || s.decodeError;
    total.damagedPictures += s.damagedPictures;
    total.damage.insert(total.damage.end(), s.damage.begin(), s.damage.end());
    if (s.decodeError && total.decodeErrorCode == 0) total.decodeErrorCode = s.decodeErrorCode;
    if (s.lastIndex >= 0) total.lastIndex = s.lastIndex;
    if (s.endedEarly) {
      total.endedEarly = true;
      total.endCause = s.endCause;
      total.endCauseCode = s.endCauseCode;
      total.changedWidth = s.changedWidth;
      total.changedHeight = s.changedHeight;
    }
    if (result.Failed() || s.stopped || s.endedEarly || s.writesAbandoned) break;
  }
  return result;
}
