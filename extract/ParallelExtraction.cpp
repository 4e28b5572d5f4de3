// The conversion engine (see ParallelExtraction.h).
//
// Threads, with several runs: the job's thread and up to threads - 1
// workers. Walkers decode runs (each run is one CFrameWalker, on one
// thread, with a decoder of its own); writers, the job's thread among them,
// write pictures; the job's thread alone talks to the host and puts files
// under their names. With one run the job's thread is its walker, with the
// reconstruction threads and writers SplitThreadBudget gives it. A
// walk copies each frame to be saved into one of a fixed number of plane
// buffers and goes on. Where the pictures are small, a walker writes
// waiting pictures too when no run is to start or no buffer is free, so
// that a machine with few CPUs keeps every one of them busy; where they are
// large, the numbers of walkers, writers and buffers follow from the memory
// the pictures may take, and the roles stay apart.
#include "extract/ParallelExtraction.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "decoder/input/MpegDecoder.h"
#include "discs/DvdVideo.h"
#include "extract/FrameSource.h"
#include "extract/FrameWalker.h"
#include "extract/ThreadBudget.h"
#include "image/DibImage.h"
#include "image/ReplacingFile.h"

namespace {

// What the pictures of one job may take at once: the walks' frame stores,
// the plane buffers and the writers' images and libjpeg's coefficients.
// With everything else the process holds, an HD conversion stays under
// 256 MB in every mode.
constexpr size_t kMemoryBudget = size_t{228} << 20;
// Frames per run: fewer cost a run-in of the reference pictures before each
// run more often, more keep more files waiting for their turn.
constexpr int32_t kMinRunFrames = 30;
constexpr int32_t kMaxRunFrames = 150;
// What the copies of frames waiting to be shown to a window may take.
constexpr size_t kPreviewBudget = size_t{64} << 20;
// Plane buffers only the run whose frames are reported next may take.
constexpr int32_t kReservedBuffers = 2;
// Frames that are not saved, handed over together: a walk that saves few of
// its frames takes the lock and wakes the job's thread once for many.
constexpr size_t kUnsavedBatch = 64;

// The planes' sizes and how a picture is rendered, as its walk showed it.
struct PictureShape {
  uint16_t widths[3] = {};
  uint16_t heights[3] = {};
  FrameFlags flags;
  int32_t width = 0;
  int32_t height = 0;
  std::shared_ptr<const CStillRenderer> renderer;
};

struct FrameRecord {
  int32_t index = 0;
  bool intra = false;
  bool save = false;
  // Shown before its walk met any damage (always, for the job's own walk).
  bool exact = true;
  enum class Write : uint8_t { None, Waiting, Finished, Dropped };
  Write write = Write::None;
  CPictureWriter::Result result;
  std::shared_ptr<CReplacingFile> file;  // written whole, not yet named
  // A copy of the planes for the window's preview (empty when none).
  std::vector<uint8_t> preview;
  PictureShape shape;
};

struct RunOfFrames {
  // The run's place among the runs planned (-1: the walk that takes over),
  // whose bounds it takes (Pipeline::boundaries_) when it starts.
  int32_t number = -1;
  int32_t first = 0;      // frames first..last are shown by this run
  int32_t last = 0;
  int32_t walkStart = 0;  // the range of the walk begins here
  int32_t seek = 0;       // and it positions here
  // The job's own walk (the first run, or the walk that takes over): its
  // frames are the job's whatever they met.
  bool own = false;
  bool started = false;
  bool finished = false;
  std::atomic<bool> cancelled{false};
  // Shown and not reported yet, in the order shown (a reported frame
  // leaves, so that a long conversion keeps no record of its past).
  std::deque<FrameRecord> frames;
  int32_t lastShown = -1;  // the index of the last frame shown
  // Frames shown that are not saved and go to the host without pictures,
  // handed over a batch at a time (read and written by the run's walk only).
  std::vector<FrameRecord> unsaved;
  JobSummary summary;
  WalkEnd result = WalkEnd::InRunIn();
};

// Where one run ends and the next begins: the planned frame, moved on to an
// intra picture close after it when there is one (IntraFrameFrom), so that
// the run starting there needs no run-in. Found once, by the first walk that
// needs it, and taken by both runs.
struct Boundary {
  int32_t planned = 0;
  int32_t span = 0;  // how far past the planned frame the intra picture may lie
  int32_t frame = 0;
  enum class State : uint8_t { Unknown, Searching, Known };
  State state = State::Unknown;
};

// A frame waiting for a writer.
struct Picture {
  RunOfFrames* run = nullptr;
  FrameRecord* record = nullptr;
  std::vector<uint8_t> planes;  // Y, Cb, Cr one after the other
  PictureShape shape;
};

struct Encoder {
  std::unique_ptr<CPictureWriter> writer;
  int32_t width = 0;
  int32_t height = 0;
  const CStillRenderer* renderer = nullptr;
};

size_t PlaneBytes(const uint16_t widths[3], const uint16_t heights[3]) {
  size_t total = 0;
  for (int i = 0; i < 3; ++i) total += static_cast<size_t>(widths[i]) * heights[i];
  return total;
}

void CopyPlanes(const uint8_t* const planes[3], const uint16_t widths[3], const uint16_t heights[3],
                std::vector<uint8_t>& into) {
  into.resize(PlaneBytes(widths, heights));
  uint8_t* to = into.data();
  for (int i = 0; i < 3; ++i) {
    const size_t bytes = static_cast<size_t>(widths[i]) * heights[i];
    if (bytes > 0) std::memcpy(to, planes[i], bytes);
    to += bytes;
  }
}

void PlanePointers(const std::vector<uint8_t>& buffer, const uint16_t widths[3], const uint16_t heights[3],
                   const uint8_t* planes[3]) {
  const uint8_t* at = buffer.data();
  for (int i = 0; i < 3; ++i) {
    planes[i] = at;
    at += static_cast<size_t>(widths[i]) * heights[i];
  }
}

class Pipeline {
 public:
  // ranges: in order, each starting after the previous one's end.
  Pipeline(const std::string& path, std::vector<FrameRange> ranges, int32_t seekFrame, IJobHost& host,
           const JobParameters& params, const CBrightness& brightness, JobSummary& summary)
      : path_(path), ranges_(std::move(ranges)), start_(ranges_.front().start), end_(ranges_.back().end),
        seek_(seekFrame), host_(host), params_(params), summary_(summary), wantsImages_(host.WantsImages()),
        brightness_(brightness) {}
  ~Pipeline();

  // The planner: runs for several walkers where the job allows them and
  // they pay, else one run, walked on the job's thread.
  void Plan();
  // The job's result.
  WalkEnd Convert();

 private:
  // The runs of several walkers; false when the job is one run.
  bool PlanRuns();
  // The whole job as one run, the job's own walk.
  void PlanOneRun();
  // With one run: the threads of the walk on the job's thread, once its
  // file is open (the picture size says whether its reconstruction is
  // shared), and the writers beside it. False when the job's image cannot
  // be had.
  bool SizeOneRun(CFrameWalker& walker);
  // With one run, on the job's thread after each frame it shows: writes
  // the pictures waiting when no writer thread does, and reports what is
  // ready.
  void Serve();
  // Whether the frame is written: FrameIsSaved, counted from the start of
  // the range that holds it.
  bool IsSaved(int32_t index, bool intra) const;
  // A walker decodes runs (and writes pictures while none is to start, when
  // walkersWrite_); the others write pictures.
  void Worker(bool walker);
  // Walks the run with the decoder the walker's thread keeps (kit).
  void Decode(RunOfFrames& run, CWalkerKit& kit);
  // Sets a planned run's frames from its boundaries, finding the one it
  // ends at with its walker (opened; null when it could not be) when no
  // walk did yet; false when the run was given up meanwhile.
  bool TakeBounds(RunOfFrames& run, CFrameWalker* walker);
  // Called on a walk's thread for each frame it shows.
  void Shown(RunOfFrames& run, const WalkedFrame& frame);
  // Hands the run's unsaved frames over (lock held).
  void HandOverUnsaved(RunOfFrames& run);
  bool CanEncode() const { return !queue_.empty() && (!freeEncoders_.empty() || encodersMade_ < maxEncoders_); }
  // Writes the waiting picture of the lowest index; lock held on entry and
  // return, released while writing.
  void EncodeOne(std::unique_lock<std::mutex>& lock);
  RunOfFrames* NextRunToStart();
  // Reports what is ready in frame order; true when something was reported.
  bool AdvanceCommits(std::unique_lock<std::mutex>& lock);
  void Report(FrameRecord& record);
  // The job's own walk takes over from frame `from` on.
  void TakeOverFrom(int32_t from);
  // Ends every walk and drops the pictures waiting (a stop, writing given
  // up, the end of the job's own walk).
  void Wind();
  bool Quiet() const { return decoding_ == 0 && encoding_ == 0; }
  // Wakes idle workers for what there is to do (lock held): every walker
  // when runs may start, one worker for a picture waiting.
  void WakeWorkers(bool runs);
  void Finish();

  const std::string path_;
  const std::vector<FrameRange> ranges_;
  const int32_t start_, end_;  // of the first and the last range
  const int32_t seek_;
  IJobHost& host_;
  const JobParameters& params_;
  JobSummary& summary_;
  const bool wantsImages_;
  const CBrightness brightness_;  // for every walk
  // The job is one run, walked on the job's thread (PlanOneRun), with
  // writerThreads_ writers beside it; walkedHere_ once its walk got past
  // its seek with the image it needs.
  bool oneRun_ = false;
  int32_t writerThreads_ = 0;
  bool walkedHere_ = false;

  int32_t threads_ = 1;
  int32_t maxDecoders_ = 1;
  int32_t maxEncoders_ = 1;
  int32_t maxBuffers_ = 1;
  // The walkers write pictures too: the picture memory does not limit the
  // writers. A thread keeps the memory it once took for a picture (the C
  // library's arena of the thread), so where it does, writing stays with
  // the writers.
  bool walkersWrite_ = true;
  int32_t runFrames_ = 0;
  int32_t window_ = 1;  // runs that may be under way past the one being reported
  int32_t width_ = 0, height_ = 0;
  std::shared_ptr<const CStillRenderer> renderer_;
  ProtectedFile input_;

  std::mutex mutex_;
  // The job's thread and the walks waiting for room or for a boundary wait
  // for any change; idle workers wait apart, each kind for its own work
  // (WakeWorkers), so that the frames handed over do not wake them all.
  std::condition_variable changed_;
  std::condition_variable walkersWait_;  // a run to start, or a picture (walkersWrite_)
  std::condition_variable writersWait_;  // a picture to write
  int32_t idleWalkers_ = 0;
  int32_t idleWriters_ = 0;
  std::vector<std::unique_ptr<RunOfFrames>> allRuns_;  // every run made, kept to the end
  std::vector<RunOfFrames*> order_;                    // the runs in frame order
  std::vector<Boundary> boundaries_;  // of the planned runs: run k from k to k + 1
  size_t nextStart_ = 0;                          // in order_
  size_t reportRun_ = 0;                          // in order_
  std::deque<Picture> queue_;
  std::vector<std::vector<uint8_t>> spareBuffers_;
  int32_t buffersInUse_ = 0;  // in the queue or being written
  std::vector<Encoder> freeEncoders_;
  int32_t encodersMade_ = 0;
  int32_t decoding_ = 0;
  int32_t encoding_ = 0;
  int32_t idle_ = 0;  // threads waiting for work
  size_t previewBytes_ = 0;  // frames copied for the host, not shown yet
  bool winding_ = false;   // no new walk, no new picture
  bool done_ = false;      // every frame that will be reported was
  bool leaving_ = false;   // workers go
  RunOfFrames* authority_ = nullptr;  // the own walk that ended the job, if one did
  RunOfFrames* takeover_ = nullptr;   // the own walk that took over, if one did
  std::vector<std::thread> workers_;

  // The job's thread's preview.
  CDibImage image_;
  std::vector<uint8_t> scratch_;
};

Pipeline::~Pipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    leaving_ = true;
    winding_ = true;
    for (auto& run : allRuns_) run->cancelled.store(true);
  }
  changed_.notify_all();
  walkersWait_.notify_all();
  writersWait_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void Pipeline::WakeWorkers(bool runs) {
  if (runs || leaving_ || winding_) {
    walkersWait_.notify_all();
    if (leaving_ || winding_) writersWait_.notify_all();
  }
  if (!CanEncode()) return;
  if (idleWriters_ > 0) {
    writersWait_.notify_one();
  } else if (walkersWrite_ && idleWalkers_ > 0 && !runs) {
    walkersWait_.notify_one();
  }
}

namespace {

// The file system object whose bytes the walks read: the file itself, or
// for a DVD title the disc's image file or VIDEO_TS folder, which are read
// at any place as cheaply as a file. A title on a drive, and a Video CD
// track, have none.
bool WalkedFile(const std::string& path, struct stat* st) {
  if (stat(path.c_str(), st) == 0) return S_ISREG(st->st_mode);
  std::string disc;
  int title = 0, angle = 0;
  return SplitDvdTitleName(path, &disc, &title, &angle) && stat(disc.c_str(), st) == 0 &&
         (S_ISREG(st->st_mode) || S_ISDIR(st->st_mode));
}

}  // namespace

void Pipeline::Plan() {
  // A plan of one run is the job's own walk on the job's thread.
  if (ranges_.size() == 1 && WantsSeveralWalkers(path_, start_, end_, seek_, params_) && PlanRuns() &&
      allRuns_.size() > 1) {
    return;
  }
  PlanOneRun();
}

void Pipeline::PlanOneRun() {
  oneRun_ = true;
  allRuns_.clear();
  order_.clear();
  boundaries_.clear();
  nextStart_ = reportRun_ = 0;
  // The file read, or the disc image or folder of a DVD title.
  struct stat st;
  if (stat(path_.c_str(), &st) == 0 || WalkedFile(path_, &st)) {
    input_ = {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  } else {
    input_ = {};
  }
  auto run = std::make_unique<RunOfFrames>();
  run->first = run->walkStart = start_;
  run->last = end_;
  run->seek = seek_;
  run->own = true;
  order_.push_back(run.get());
  allRuns_.push_back(std::move(run));
}

bool Pipeline::SizeOneRun(CFrameWalker& walker) {
  // A job of more than one frame shares its threads between the
  // reconstruction and the writers when the pictures are large enough to
  // pay for handing out their slices.
  const bool parallelDecode = start_ != end_ && walker.Macroblocks() >= 1000;
  const ThreadBudget budget = SplitThreadBudget(params_.threads, parallelDecode);
  const MpegHeaders& h = walker.Headers();
  if (!image_.Create(h.horizontal_size, h.vertical_size, 24)) return false;
  // Each writer holds an image and a picture's planes, and four more
  // pictures wait; together they stay within the budget.
  constexpr size_t kWriterBudget = size_t{96} << 20;
  const size_t luma = static_cast<size_t>(h.horizontal_size) * static_cast<size_t>(h.vertical_size);
  const size_t planes = luma + 2 * (h.chroma_format == 3 ? luma : h.chroma_format == 2 ? luma / 2 : luma / 4);
  const size_t perWriter = static_cast<size_t>(image_.Stride()) * static_cast<size_t>(image_.Height()) + planes;
  const size_t affordable = kWriterBudget > 4 * planes ? (kWriterBudget - 4 * planes) / perWriter : 1;
  const int64_t frames = int64_t{end_} - start_ + 1;
  // No writer thread when the budget has none: the job's thread writes.
  const int32_t writers =
      budget.writers <= 0 ? 0
                          : static_cast<int32_t>(std::max<int64_t>(
                                1, std::min<int64_t>({budget.writers, frames, static_cast<int64_t>(affordable)})));
  walker.SetReconstructionThreads(budget.reconstruction);
  // The job's thread writes a picture too while every buffer waits, where
  // the memory allows one more writer.
  walkersWrite_ = writers == 0 || static_cast<size_t>(writers) < affordable;
  maxEncoders_ = std::max(1, writers + (writers > 0 && walkersWrite_ ? 1 : 0));
  maxBuffers_ = maxEncoders_ + 4;
  for (int32_t i = 0; i < writers; ++i) {
    try {
      workers_.emplace_back([this] { Worker(false); });
    } catch (const std::exception&) {
      break;  // fewer writers
    }
  }
  writerThreads_ = static_cast<int32_t>(workers_.size());
  return true;
}

bool Pipeline::IsSaved(int32_t index, bool intra) const {
  for (const FrameRange& r : ranges_) {
    if (index >= r.start && index <= r.end) return FrameIsSaved(params_, index, r.start, intra);
  }
  return FrameIsSaved(params_, index, start_, intra);
}

bool Pipeline::PlanRuns() {
  threads_ = params_.threads > 0 ? params_.threads : AvailableCpus();
  struct stat st;
  if (!WalkedFile(path_, &st)) return false;
  input_ = {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  // The walks number the frames as the job does; counted once here, the
  // numbering is remembered for all of them.
  bool numberingFailed = false;
  FrameNumberingFor(path_, &numberingFailed);
  if (numberingFailed) return false;
  CMpegDecoder decoder;
  if (decoder.Open(path_.c_str(), nullptr, 0, 0, 2048, 2048) != MPEG_OK) return false;
  const MpegHeaders& h = *decoder.GetHeaders();
  width_ = h.horizontal_size;
  height_ = h.vertical_size;
  if (width_ <= 0 || height_ <= 0) return false;
  // The brightness in force now is the job's, for every walk.
  renderer_ = std::make_shared<const CStillRenderer>(params_.still, h, decoder.GetLayer(0)->isMpeg2, brightness_);

  // What one picture takes: its planes, its colour image (and the
  // square-pixel copy), and for JPEG libjpeg's coefficients of the whole
  // picture (optimised Huffman tables are made from all of them), about as
  // large as the image.
  const size_t luma = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  const size_t chroma = h.chroma_format == 3 ? luma : h.chroma_format == 2 ? luma / 2 : luma / 4;
  const size_t planes = luma + 2 * chroma;
  const size_t image = static_cast<size_t>(StrideOf(width_, 24)) * static_cast<size_t>(height_);
  const size_t scaled = renderer_->Resamples() ? static_cast<size_t>(StrideOf(renderer_->OutputWidth(), 24)) *
                                                     static_cast<size_t>(renderer_->OutputHeight())
                                               : 0;
  const bool jpeg = params_.format == PictureFormat::Jpeg;
  // A writer: its image, the square-pixel copy, the copy a smoothing filter
  // reads, the coefficients and the deinterlaced planes (the planes
  // themselves are one of the buffers).
  const size_t finished = scaled > 0 ? scaled : image;
  const size_t perEncoder = image + scaled + (params_.smoothing != Smoothing::None ? finished : 0) +
                            (jpeg ? finished : 0) +
                            (params_.still.deinterlace != DeinterlaceMode::Off ? planes : 0);
  // A walk: three frame stores and a frame of its own.
  const size_t perDecoder = 4 * planes;

  // Decoding takes about a fifth of the work of a JPEG picture, a tenth of
  // a PNG one and half of a BMP file; where only some frames are saved the
  // decoding of the others comes on top (every n-th frame; about one frame
  // of a GOP of 12 for intra pictures only).
  const double writeShare = params_.saveType == SaveType::IntraOnly ? 1.0 / 12 : params_.everyN > 1 ? 1.0 / params_.everyN : 1.0;
  const double pictureDecodeShare =
      params_.format == PictureFormat::Png ? 0.1 : jpeg ? (params_.jpegFast ? 0.4 : 0.2) : 0.5;
  const double decodeShare =
      pictureDecodeShare / (pictureDecodeShare + writeShare * (1 - pictureDecodeShare));
  const auto memory = [&](int32_t decoders, int32_t encoders) {
    const size_t buffers = static_cast<size_t>(encoders + decoders + kReservedBuffers);
    return perDecoder * decoders + perEncoder * encoders + planes * buffers;
  };
  // Walks only start while no picture waits for a writer, and they write
  // pictures while none is to start, so a walk more than the work needs
  // costs only its memory.
  maxDecoders_ = std::clamp(static_cast<int32_t>(threads_ * decodeShare * 1.5 + 0.99), 1, threads_ - 1);
  maxEncoders_ = threads_;
  walkersWrite_ = memory(maxDecoders_, maxEncoders_) <= kMemoryBudget;
  if (!walkersWrite_) {
    // Large pictures: walks and writers apart (the job's thread one of the
    // writers), as many as fit, shared so that neither waits long for the
    // other.
    double best = 0;
    for (int32_t decoders = 1; decoders < threads_; ++decoders) {
      int32_t encoders = threads_ - decoders;
      while (encoders > 1 && memory(decoders, encoders) > kMemoryBudget) --encoders;
      if (memory(decoders, encoders) > kMemoryBudget) break;
      const double time = std::max(decodeShare / decoders, (1 - decodeShare) / encoders);
      if (best == 0 || time < best) {
        best = time;
        maxDecoders_ = decoders;
        maxEncoders_ = encoders;
      }
    }
    if (best == 0) {
      maxDecoders_ = 1;
      maxEncoders_ = 1;
    }
  }
  maxBuffers_ = maxEncoders_ + maxDecoders_ + kReservedBuffers;

  // Files written wait open until their turn: keep them within the
  // descriptors the process may have (two each).
  window_ = 2 * maxDecoders_ + 1;
  int32_t byDescriptors = kMaxRunFrames;
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    const int64_t spare = static_cast<int64_t>(files.rlim_cur) - 128;
    byDescriptors = static_cast<int32_t>(std::clamp<int64_t>(spare / (2 * (window_ + 1)), 1, kMaxRunFrames));
  }
  const int32_t from = std::max(start_, seek_);
  const int32_t frames = end_ - from + 1;
  if (params_.runFrames > 0) {
    runFrames_ = params_.runFrames;
  } else if (maxDecoders_ == 1) {
    runFrames_ = frames;  // one walk: no run-in to repeat
  } else {
    // The bounds count the files a run writes: of every n-th frame one in n.
    // Where few frames are saved, a run is mostly decoding, and its start
    // (a decoder opened, a cut found) costs more of it: such runs are
    // longer.
    const int32_t spacing = params_.saveType != SaveType::IntraOnly && params_.everyN > 1 ? params_.everyN : 1;
    const int32_t longest = static_cast<int32_t>(
        std::min<int64_t>(INT32_MAX / 2, int64_t{std::min(kMaxRunFrames, byDescriptors)} * spacing));
    const int32_t shortest = std::min(kMinRunFrames * std::min(spacing, 5), longest);
    runFrames_ = std::clamp(frames / (3 * maxDecoders_), shortest, longest);
  }

  // The first run is the job's own walk from its seek; the others start
  // where the one before ends. A remainder shorter than half a run joins
  // the last.
  for (int32_t first = from; first <= end_;) {
    int32_t last = first + runFrames_ - 1;
    if (end_ - last <= runFrames_ / 2) last = end_;
    auto run = std::make_unique<RunOfFrames>();
    run->first = allRuns_.empty() ? start_ : first;
    run->last = last;
    run->walkStart = run->first;
    run->seek = allRuns_.empty() ? seek_ : first;
    run->own = allRuns_.empty();
    run->number = static_cast<int32_t>(allRuns_.size());
    Boundary b;
    b.planned = run->first;
    b.frame = run->first;
    // Short of the next planned boundary, so that no run comes out empty.
    b.span = std::min(runFrames_, last + 1 - first);
    // The first run starts where the job does.
    b.state = allRuns_.empty() ? Boundary::State::Known : Boundary::State::Unknown;
    boundaries_.push_back(b);
    order_.push_back(run.get());
    allRuns_.push_back(std::move(run));
    first = last + 1;
  }
  Boundary after;
  after.planned = after.frame = end_ + 1;
  after.state = Boundary::State::Known;
  boundaries_.push_back(after);
  // No more walkers than runs, and no more writers than files to write.
  maxDecoders_ = std::min(maxDecoders_, static_cast<int32_t>(allRuns_.size()));
  const int64_t saved =
      params_.saveType != SaveType::IntraOnly && params_.everyN > 1 ? frames / params_.everyN + 1 : frames;
  maxEncoders_ = static_cast<int32_t>(std::min<int64_t>(maxEncoders_, std::max<int64_t>(1, saved)));
  return true;
}

RunOfFrames* Pipeline::NextRunToStart() {
  if (winding_ || decoding_ >= maxDecoders_ || nextStart_ >= order_.size()) return nullptr;
  if (nextStart_ > reportRun_ + static_cast<size_t>(window_)) return nullptr;
  RunOfFrames* run = order_[nextStart_++];
  run->started = true;
  return run;
}

void Pipeline::Worker(bool walker) {
  // The decoder a walker opens once and walks all its runs with.
  CWalkerKit kit;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (leaving_) return;
    if (RunOfFrames* run = walker ? NextRunToStart() : nullptr) {
      ++decoding_;
      lock.unlock();
      Decode(*run, kit);
      lock.lock();
      --decoding_;
      run->finished = true;
      changed_.notify_all();
      WakeWorkers(true);
      continue;
    }
    if ((!walker || walkersWrite_) && CanEncode()) {
      EncodeOne(lock);
      continue;
    }
    ++idle_;
    if (walker) {
      ++idleWalkers_;
      walkersWait_.wait(lock);
      --idleWalkers_;
    } else {
      ++idleWriters_;
      writersWait_.wait(lock);
      --idleWriters_;
    }
    --idle_;
  }
}

bool Pipeline::TakeBounds(RunOfFrames& run, CFrameWalker* walker) {
  const size_t k = static_cast<size_t>(run.number);
  std::unique_lock<std::mutex> lock(mutex_);
  // The end first: the walk of the run before may be waiting for this
  // run's start meanwhile.
  Boundary& end = boundaries_[k + 1];
  if (end.state == Boundary::State::Unknown) {
    end.state = Boundary::State::Searching;
    const int32_t planned = end.planned, span = end.span;
    lock.unlock();
    int32_t frame = planned;
    try {
      if (walker != nullptr) frame = walker->IntraFrameFrom(planned, span);
    } catch (const std::exception&) {
      frame = planned;
    }
    lock.lock();
    end.frame = frame;
    end.state = Boundary::State::Known;
    changed_.notify_all();
  }
  while (boundaries_[k].state != Boundary::State::Known || end.state != Boundary::State::Known) {
    if (run.cancelled.load() || winding_) return false;
    changed_.wait(lock);
  }
  if (!run.own) {
    run.first = run.walkStart = run.seek = boundaries_[k].frame;
  }
  run.last = std::min(end_, end.frame - 1);
  return true;
}

void Pipeline::Decode(RunOfFrames& run, CWalkerKit& kit) {
  // The walk's summary is read by the job's thread only once the run is
  // finished (under the lock); Shown() reads it on this thread meanwhile.
  JobSummary& summary = run.summary;
  FrameWalkOptions o;
  o.ranges = oneRun_ ? ranges_ : std::vector<FrameRange>{FrameRange{run.walkStart, run.last}};
  o.still = params_.still;
  o.brightness = brightness_;
  if (oneRun_) {
    // On the job's thread: the host's events and stops between pictures.
    o.stopWanted = [this] {
      host_.PumpMessages();
      return JobState.load() == JOB_STOP || host_.StopWanted();
    };
  } else {
    o.stopWanted = [&run] { return JobState.load() == JOB_STOP || run.cancelled.load(); };
  }
  // A host shown every frame's image needs every frame decoded; every n-th
  // frame counts from the start of its range, not the run's.
  if (params_.skipUnneeded && !wantsImages_) {
    o.needed = [this](int32_t index, bool intra) { return IsSaved(index, intra); };
    o.skipPFrames = params_.saveType == SaveType::IntraOnly;
    o.skipUnneededPFrames = true;
    // A planned run before the last: the run after it decodes the pictures
    // past its end.
    o.skipPastEnd = !run.own && run.number >= 0 && static_cast<size_t>(run.number) + 2 < boundaries_.size();
  }
  // The walk of the frames (as WalkFrames), its bounds taken first.
  WalkEnd result = WalkEnd::Failure();
  try {
    // The job's own walk opens the file afresh, as a job of one run does.
    if (run.own) kit.Clear();
    CFrameWalker walker(std::move(o), summary, &kit);
    const bool opened = walker.Open(path_);
    if (oneRun_ && (!opened || !SizeOneRun(walker))) {
      run.result = result;
      return;
    }
    if (run.number >= 0) {
      if (!TakeBounds(run, opened ? &walker : nullptr)) return;
      walker.SetRange(FrameRange{run.walkStart, run.last});
    }
    // The sequence sought may be of another size than the file's first:
    // the job's image is made for it.
    const CStillRenderer* fitted = oneRun_ ? walker.Renderer().get() : nullptr;
    if (opened && walker.Start(run.seek, &result)) {
      if (oneRun_ && walker.Renderer().get() != fitted) {
        const MpegHeaders& h = walker.Headers();
        if (!image_.Create(h.horizontal_size, h.vertical_size, 24)) {
          run.result = WalkEnd::Failure();
          return;
        }
        fitted = walker.Renderer().get();
      }
      if (oneRun_) walkedHere_ = true;
      WalkedFrame frame;
      while (walker.Next(&frame)) {
        if (oneRun_ && frame.renderer.get() != fitted) {
          // A sequence of another size: the job's image follows it, and a
          // size it cannot have ends the walk.
          const MpegHeaders& h = walker.Headers();
          if (!image_.Create(h.horizontal_size, h.vertical_size, 24)) {
            NoteSizeChange(summary, h);
            break;
          }
          fitted = frame.renderer.get();
        }
        Shown(run, frame);
        ++summary.framesShown;
        summary.lastIndex = frame.index;
        if (oneRun_) {
          Serve();
          if (done_) break;  // writing was given up
        }
        if (frame.index >= run.last) break;
      }
      // The job's own walk ends as the job does (Finish).
      if (!oneRun_) NoteEarlyEnd(summary, run.last);
      result = WalkEnd::WalkedTo(summary.framesShown > 0 ? summary.lastIndex + 1 : 0);
    } else if (!oneRun_ && (!opened || walker.SourceReadFailed())) {
      // The run could not reach its first frame because the source, which
      // the job opened, cannot be read any more (a disc taken out).
      summary.decodeError = true;
      summary.decodeErrorCode = MPEG_E_READ;
      NoteEarlyEnd(summary, run.last);
    }
  } catch (const std::bad_alloc&) {
    // On the job's thread the job itself fails.
    if (oneRun_) throw;
    result = WalkEnd::Failure();
  } catch (const std::exception&) {
    if (oneRun_) throw;
    summary.decodeError = true;
    result = WalkEnd::Failure();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // A walk that failed before it found its end leaves the planned cut to
  // the run after it.
  if (run.number >= 0) {
    Boundary& end = boundaries_[static_cast<size_t>(run.number) + 1];
    if (end.state == Boundary::State::Unknown) {
      end.state = Boundary::State::Known;
      changed_.notify_all();
    }
  }
  HandOverUnsaved(run);
  run.result = result;
}

void Pipeline::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (writerThreads_ == 0) {
    while (CanEncode()) EncodeOne(lock);
  }
  while (AdvanceCommits(lock)) {
  }
}

void Pipeline::HandOverUnsaved(RunOfFrames& run) {
  if (run.unsaved.empty()) return;
  if (!run.cancelled.load() && !winding_) {
    run.lastShown = run.unsaved.back().index;
    for (FrameRecord& r : run.unsaved) run.frames.push_back(std::move(r));
    // Only the job's thread waits for frames, and only for the run it reports.
    if (reportRun_ < order_.size() && &run == order_[reportRun_]) changed_.notify_all();
  }
  run.unsaved.clear();
}

void Pipeline::Shown(RunOfFrames& run, const WalkedFrame& frame) {
  if (run.cancelled.load() || frame.index < run.first) return;
  FrameRecord record;
  record.index = frame.index;
  record.intra = frame.intra;
  record.save = params_.writeFiles && IsSaved(frame.index, frame.intra);
  // The walk fills its summary on this thread while it runs: a damaged
  // picture decoded so far is counted there already.
  record.exact = run.own || (run.summary.damagedPictures == 0 && !run.summary.decodeError);
  PictureShape& shape = record.shape;
  std::copy(frame.widths, frame.widths + 3, shape.widths);
  std::copy(frame.heights, frame.heights + 3, shape.heights);
  shape.flags = frame.flags;
  shape.width = frame.width;
  shape.height = frame.height;
  // The job's renderer, unless a sequence of another size brought its own
  // (the one walk of a job of one run has the walker's).
  shape.renderer = !oneRun_ && frame.width == width_ && frame.height == height_ ? renderer_ : frame.renderer;
  if (!wantsImages_ && !record.save) {
    run.unsaved.push_back(std::move(record));
    // On the job's thread each frame is reported as soon as it is shown.
    if (oneRun_ || run.unsaved.size() >= kUnsavedBatch) {
      std::lock_guard<std::mutex> lock(mutex_);
      HandOverUnsaved(run);
    }
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  HandOverUnsaved(run);
  if (wantsImages_) {
    // The host is shown every frame: a copy waits for its turn, within an
    // allowance that the run reported next is never kept from.
    const size_t bytes = PlaneBytes(frame.widths, frame.heights);
    for (;;) {
      if (run.cancelled.load() || winding_) return;
      const bool next = reportRun_ < order_.size() && &run == order_[reportRun_];
      if (next || previewBytes_ + bytes <= kPreviewBudget) break;
      changed_.wait(lock);
    }
    previewBytes_ += bytes;
    lock.unlock();
    try {
      CopyPlanes(frame.planes, frame.widths, frame.heights, record.preview);
    } catch (const std::bad_alloc&) {
      record.preview = {};
    }
    lock.lock();
    previewBytes_ -= bytes - record.preview.size();
    if (run.cancelled.load() || winding_) {
      previewBytes_ -= record.preview.size();
      return;
    }
  }
  if (!record.save) {
    run.lastShown = record.index;
    run.frames.push_back(std::move(record));
    changed_.notify_all();
    return;
  }
  // A buffer for the planes; while none is free, write a waiting picture.
  std::vector<uint8_t> buffer;
  for (;;) {
    if (run.cancelled.load() || winding_) return;
    // The run reported next may take the last buffers: the frames of the
    // runs after it must not keep it waiting.
    const bool next = reportRun_ < order_.size() && &run == order_[reportRun_];
    if (buffersInUse_ < maxBuffers_ - (next ? 0 : kReservedBuffers)) {
      ++buffersInUse_;
      if (!spareBuffers_.empty()) {
        buffer = std::move(spareBuffers_.back());
        spareBuffers_.pop_back();
      }
      break;
    }
    // Writing a picture here holds the walk up: only when no other thread
    // is free to.
    if (walkersWrite_ && CanEncode() && idle_ == 0) {
      EncodeOne(lock);
    } else {
      changed_.wait(lock);
    }
  }
  lock.unlock();
  bool copied = true;
  if (frame.buffer != nullptr && frame.buffer->size() == PlaneBytes(frame.widths, frame.heights)) {
    // A frame copied out of the decoder's store: its buffer is taken as it
    // is (the walker does not read it again).
    buffer.swap(*frame.buffer);
  } else {
    try {
      CopyPlanes(frame.planes, frame.widths, frame.heights, buffer);
    } catch (const std::bad_alloc&) {
      copied = false;
    }
  }
  lock.lock();
  record.write = copied ? FrameRecord::Write::Waiting : FrameRecord::Write::Finished;
  if (!copied) {
    record.result = CPictureWriter::Result{frame.index, FrameFileName(params_, frame.index, frame.flags.pictureType),
                                           false, "not enough memory", 0, false, nullptr};
  }
  run.lastShown = record.index;
  run.frames.push_back(std::move(record));
  if (copied) {
    Picture picture;
    picture.run = &run;
    picture.record = &run.frames.back();
    picture.planes = std::move(buffer);
    picture.shape = run.frames.back().shape;
    queue_.push_back(std::move(picture));
  } else {
    --buffersInUse_;
  }
  changed_.notify_all();
  WakeWorkers(false);
}

void Pipeline::EncodeOne(std::unique_lock<std::mutex>& lock) {
  // The lowest index first: the frames next in turn are written first.
  const auto lowest = std::min_element(queue_.begin(), queue_.end(), [](const Picture& a, const Picture& b) {
    return a.record->index < b.record->index;
  });
  Picture picture = std::move(*lowest);
  queue_.erase(lowest);
  Encoder encoder;
  if (!freeEncoders_.empty()) {
    encoder = std::move(freeEncoders_.back());
    freeEncoders_.pop_back();
  } else {
    ++encodersMade_;
  }
  ++encoding_;
  const int32_t index = picture.record->index;
  lock.unlock();

  CPictureWriter::Result result;
  result.index = index;
  std::shared_ptr<CReplacingFile> held;
  const PictureShape& shape = picture.shape;
  if (!picture.run->cancelled.load()) {
    try {
      const std::string file = FrameFileName(params_, index, shape.flags.pictureType);
      result.file = file;
      if (!encoder.writer || encoder.width != shape.width || encoder.height != shape.height ||
          encoder.renderer != shape.renderer.get()) {
        encoder.writer.reset();
        // It writes on this thread. Its files come back under no name: each
        // gets its name in its frame's turn (Report).
        encoder.writer =
            std::make_unique<CPictureWriter>(params_, shape.width, shape.height, shape.renderer, input_, true);
        encoder.width = shape.width;
        encoder.height = shape.height;
        encoder.renderer = shape.renderer.get();
      }
      // The planes stay in their buffer, which goes back to the spare ones.
      const uint8_t* planes[3];
      PlanePointers(picture.planes, shape.widths, shape.heights, planes);
      result = encoder.writer->Write(index, file, planes, shape.widths, shape.heights, shape.flags);
      held = std::move(result.unnamed);
    } catch (const std::bad_alloc&) {
      held.reset();
      result.ok = false;
      result.error = 0;
      result.why = "not enough memory";
    }
  }

  lock.lock();
  --encoding_;
  FrameRecord& record = *picture.record;
  record.result = std::move(result);
  if (record.write == FrameRecord::Write::Waiting) {
    // A run given up meanwhile keeps nothing of it.
    if (picture.run->cancelled.load()) {
      record.write = FrameRecord::Write::Dropped;
    } else {
      record.file = std::move(held);
      record.write = FrameRecord::Write::Finished;
    }
  }
  spareBuffers_.push_back(std::move(picture.planes));
  --buffersInUse_;
  freeEncoders_.push_back(std::move(encoder));
  changed_.notify_all();
  WakeWorkers(false);
}

void Pipeline::Report(FrameRecord& r) {
  const uint8_t* planes[3] = {};
  ShownFrame shown;
  shown.index = r.index;
  const PictureShape& shape = r.shape;
  shown.widths = shape.widths;
  shown.heights = shape.heights;
  shown.intra = r.intra;
  shown.flags = shape.flags;
  shown.width = shape.width;
  shown.height = shape.height;
  shown.renderer = shape.renderer;
  shown.saved = r.save;
  if (!r.preview.empty()) {
    PlanePointers(r.preview, shape.widths, shape.heights, planes);
    shown.planes = planes;
  }
  host_.FrameShown(shown);
  bool drawn = false;
  // A host that converts its own pictures took them from the planes.
  if (wantsImages_ && !r.preview.empty() && !host_.ConvertsShownFrames()) {
    if ((image_.Width() == shape.width && image_.Height() == shape.height) ||
        image_.Create(shape.width, shape.height, 24)) {
      shape.renderer->Render(image_, planes, shape.widths, shape.heights, shape.flags, scratch_);
      drawn = true;
    }
  }
  if (drawn) host_.DrawFrame(image_, r.index);
  r.preview = {};
  ++summary_.framesShown;
  summary_.lastIndex = r.index;
  if (!r.save) return;
  // Its turn: the whole file goes under its name.
  CPictureWriter::Result result = r.result;
  result.unnamed = std::move(r.file);
  NameAndReportPicture(host_, summary_, std::move(result));
}

void Pipeline::Wind() {
  winding_ = true;
  for (auto& run : allRuns_) run->cancelled.store(true);
  for (Picture& p : queue_) {
    p.record->write = FrameRecord::Write::Dropped;
    spareBuffers_.push_back(std::move(p.planes));
    --buffersInUse_;
  }
  queue_.clear();
  changed_.notify_all();
  WakeWorkers(true);
}

void Pipeline::TakeOverFrom(int32_t from) {
  for (size_t i = reportRun_; i < order_.size(); ++i) {
    RunOfFrames& run = *order_[i];
    run.cancelled.store(true);
    for (FrameRecord& r : run.frames) {
      previewBytes_ -= r.preview.size();
      r.preview = {};
    }
  }
  for (auto it = queue_.begin(); it != queue_.end();) {
    if (it->run->cancelled.load()) {
      it->record->write = FrameRecord::Write::Dropped;
      spareBuffers_.push_back(std::move(it->planes));
      --buffersInUse_;
      it = queue_.erase(it);
    } else {
      ++it;
    }
  }
  auto walk = std::make_unique<RunOfFrames>();
  walk->first = from;
  walk->last = end_;
  walk->walkStart = start_;
  walk->seek = seek_;
  walk->own = true;
  order_.resize(reportRun_);
  order_.push_back(walk.get());
  takeover_ = walk.get();
  allRuns_.push_back(std::move(walk));
  nextStart_ = reportRun_;
  changed_.notify_all();
  WakeWorkers(true);
}

bool Pipeline::AdvanceCommits(std::unique_lock<std::mutex>& lock) {
  bool any = false;
  while (!done_ && reportRun_ < order_.size()) {
    RunOfFrames& run = *order_[reportRun_];
    if (!run.frames.empty()) {
      FrameRecord& r = run.frames.front();
      if (!r.exact && !winding_) {
        TakeOverFrom(r.index);
        continue;
      }
      if (!r.exact || r.write == FrameRecord::Write::Dropped) {
        done_ = true;  // a stop keeps what comes before
        break;
      }
      if (r.write == FrameRecord::Write::Waiting) break;
      lock.unlock();
      const size_t previewed = r.preview.size();
      Report(r);
      lock.lock();
      previewBytes_ -= previewed;
      if (previewed > 0) changed_.notify_all();
      if (summary_.writesAbandoned || r.index >= end_) done_ = true;
      run.frames.pop_front();
      any = true;
      // One frame at a time: the host's events and a stop are looked at
      // between frames, as a walk on the job's thread does.
      break;
    }
    if (!run.finished) break;
    // Every frame of the run is reported.
    const bool complete = run.lastShown >= run.last;
    if (winding_) {
      // After a stop only frames that follow without a gap are kept.
      if (!complete) done_ = true;
    } else if (run.own) {
      if (!complete) {
        // The job's own walk ended: so does the job.
        authority_ = &run;
        done_ = true;
      }
    } else if (!complete || run.summary.stopped) {
      // A run that ended before its last frame met damage or the end of
      // the stream on the way: the job's own walk says which.
      TakeOverFrom(run.lastShown >= run.first ? run.lastShown + 1 : run.first);
      continue;
    }
    ++reportRun_;
    changed_.notify_all();
    WakeWorkers(true);  // the next run may start
  }
  if (reportRun_ >= order_.size()) done_ = true;
  return any;
}

void Pipeline::Finish() {
  if (oneRun_) {
    // The job's one walk: what it met is the job's, its whole damage list
    // among it, and a walk that got past its seek and ended before its
    // range did, without a stop or writing given up, says so.
    const JobSummary& walk = order_.front()->summary;
    summary_.stopped = walk.stopped;
    summary_.decodeError = walk.decodeError;
    summary_.decodeErrorCode = walk.decodeErrorCode;
    summary_.damagedPictures = walk.damagedPictures;
    summary_.damage = walk.damage;
    summary_.endedEarly = walk.endedEarly;
    summary_.endCause = walk.endCause;
    summary_.endCauseCode = walk.endCauseCode;
    summary_.changedWidth = walk.changedWidth;
    summary_.changedHeight = walk.changedHeight;
    if (walkedHere_ && !summary_.writesAbandoned) NoteEarlyEnd(summary_, end_);
    return;
  }
  const RunOfFrames& first = *allRuns_.front();
  const RunOfFrames* ending = authority_ != nullptr ? authority_ : takeover_;
  if (ending == nullptr && !order_.empty() && order_.back()->finished) ending = order_.back();
  std::vector<PictureDamage> damage;
  if (takeover_ != nullptr) {
    // One walk from the job's seek: its damage is the job's.
    damage = takeover_->summary.damage;
  } else {
    for (const PictureDamage& d : first.summary.damage) {
      if (authority_ == &first || d.index <= first.last) damage.push_back(d);
    }
    // The pictures decoded after the range by the last run, as the job's
    // walk decodes them.
    const RunOfFrames* last = order_.back();
    if (last != &first && authority_ == nullptr && last->finished) {
      for (const PictureDamage& d : last->summary.damage) {
        if (d.index > end_) damage.push_back(d);
      }
    }
  }
  summary_.damagedPictures = static_cast<int32_t>(damage.size());
  summary_.damage = std::move(damage);
  if (ending != nullptr) {
    summary_.decodeError = ending->summary.decodeError;
    summary_.decodeErrorCode = ending->summary.decodeErrorCode;
  }
  if (!summary_.stopped && !summary_.writesAbandoned && (summary_.framesShown == 0 || summary_.lastIndex < end_)) {
    summary_.endedEarly = true;
    if (ending != nullptr) {
      summary_.endCause = ending->summary.endCause;
      summary_.endCauseCode = ending->summary.endCauseCode;
      summary_.changedWidth = ending->summary.changedWidth;
      summary_.changedHeight = ending->summary.changedHeight;
    }
    NoteEndCause(summary_);
  }
}

WalkEnd Pipeline::Convert() {
  if (!oneRun_) {
    // The walks, and writers beside the job's thread.
    const int32_t writers = std::min(maxEncoders_ - 1, threads_ - 1 - maxDecoders_);
    for (int32_t i = 0; i < maxDecoders_ + writers; ++i) {
      try {
        const bool walker = i < maxDecoders_;
        workers_.emplace_back([this, walker] { Worker(walker); });
      } catch (const std::exception&) {
        break;  // fewer threads: the job's thread writes, the others decode
      }
    }
    // Nobody to decode beside the job's thread: the job is one run.
    if (workers_.empty()) PlanOneRun();
  }
  if (oneRun_) {
    // The one run is walked here, its frames reported as they come.
    RunOfFrames& run = *order_.front();
    CWalkerKit kit;  // the own walk opens the file afresh
    Decode(run, kit);
    std::lock_guard<std::mutex> lock(mutex_);
    run.finished = true;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  bool stopSeen = false;
  for (;;) {
    lock.unlock();
    host_.PumpMessages();
    lock.lock();
    // The walk on the job's thread saw the stops itself: what it showed
    // is written to the end.
    if (!oneRun_ && !stopSeen && (JobState.load() == JOB_STOP || host_.StopWanted())) {
      // The job ends with the frames reported so far; what is written of
      // the others is dropped.
      stopSeen = true;
      summary_.stopped = true;
      Wind();
      done_ = true;
    }
    if (AdvanceCommits(lock)) continue;
    if (done_) {
      if (!winding_) Wind();
      if (Quiet()) break;
      changed_.wait_for(lock, std::chrono::milliseconds(10));
      continue;
    }
    if (CanEncode()) {
      EncodeOne(lock);
      continue;
    }
    ++idle_;
    changed_.wait_for(lock, std::chrono::milliseconds(20));
    --idle_;
  }
  leaving_ = true;
  changed_.notify_all();
  WakeWorkers(true);
  lock.unlock();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  Finish();
  if (summary_.framesShown > 0) return WalkEnd::WalkedTo(summary_.lastIndex + 1);
  if (oneRun_) return order_.front()->result;
  if (authority_ != nullptr) return authority_->result;
  return summary_.stopped ? WalkEnd::AtSeek(seek_) : allRuns_.front()->result;
}

}  // namespace

bool WantsSeveralWalkers(const std::string& path, int32_t start, int32_t end, int32_t seekFrame,
                         const JobParameters& params) {
  const int32_t threads = params.threads > 0 ? params.threads : AvailableCpus();
  if (threads < 2 || !params.writeFiles || start >= end || seekFrame > end) return false;
  struct stat st;
  return WalkedFile(path, &st);
}

WalkEnd ConvertFrames(const std::string& path, const std::vector<FrameRange>& ranges, int32_t seekFrame,
                      IJobHost& host, const JobParameters& params, const CBrightness& brightness,
                      JobSummary& summary) {
  Pipeline pipeline(path, ranges, seekFrame, host, params, brightness, summary);
  pipeline.Plan();
  return pipeline.Convert();
}
