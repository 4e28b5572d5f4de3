// Writing pictures: a caller hands over each picture (its planes, or its
// colour image when it converted it already) into one of a fixed ring of
// slots; a worker thread, or the caller's own thread when there are none,
// converts it into its own image, smooths it and writes the BMP, JPEG or
// PNG file. Handing over blocks while every slot is in use, so memory stays
// bounded. Results come back on the caller's thread in the order the
// pictures were handed over. The conversion engine's writers
// (ParallelExtraction.cpp) each use one without threads of its own, with
// one slot.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "image/DibImage.h"
#include "extract/ExtractionJob.h"
#include "extract/StillRenderer.h"

// The file the pictures are made from: no picture is written under a name
// that is this file (same device and inode).
struct ProtectedFile {
  bool valid = false;
  uint64_t device = 0;
  uint64_t inode = 0;
};

class CPictureWriter {
 public:
  struct Result {
    int32_t index = -1;
    std::string file;
    bool ok = false;
    std::string why;  // the failure's text when !ok
    int error = 0;    // the system's error number when it refused the file
    // ok, and not written: a picture of that name stood there already and
    // the job keeps existing pictures (JobParameters::keepExisting).
    bool kept = false;
    // With leaveUnnamed: the complete file, not yet under its name, for the
    // caller that orders the names to Commit() (null when none was written).
    std::shared_ptr<CReplacingFile> unnamed;
  };
  using ResultHandler = std::function<void(const Result&)>;

  // Pictures of width x height, written as params say, by up to `workers`
  // threads (0: on the thread that hands them over) with `slots` pictures
  // in flight (at least workers, at least 1).
  // The renderer makes the written picture of planes or pixels (the
  // program's own conversion when none is given). With leaveUnnamed each
  // file is written whole but left under no name, in Result::unnamed.
  CPictureWriter(const JobParameters& params, int32_t width, int32_t height, int32_t workers, int32_t slots,
                 std::shared_ptr<const CStillRenderer> renderer = nullptr, const ProtectedFile& input = {},
                 bool leaveUnnamed = false);
  // Waits for the pictures handed over and stops the workers; results not
  // drained yet are dropped.
  ~CPictureWriter();
  CPictureWriter(const CPictureWriter&) = delete;
  CPictureWriter& operator=(const CPictureWriter&) = delete;

  // Hands over one picture as planes (rows packed), or as the 24-bit pixel
  // rows of a converted image when pixels is not null. Waits for a free slot,
  // passing the results finished meanwhile to onResult. False when the
  // picture's memory cannot be had (nothing handed over then).
  bool Submit(int32_t index, const std::string& file, const uint8_t* const planes[3], const uint16_t widths[3],
              const uint16_t heights[3], const uint8_t* pixels, const ResultHandler& onResult,
              const FrameFlags& flags = FrameFlags{});
  // Hands over one picture as planes packed one after another (Y, Cb, Cr)
  // by taking their buffer: planes comes back holding a buffer the writers
  // are done with, or empty. False when the picture's memory cannot be had
  // (nothing handed over then).
  bool SubmitPlanes(int32_t index, const std::string& file, std::vector<uint8_t>& planes, const uint16_t widths[3],
                    const uint16_t heights[3], const ResultHandler& onResult, const FrameFlags& flags = FrameFlags{});
  // A plane buffer the writers are done with, out of their keeping (empty
  // when none): a caller that hands over buffers of its own takes them back
  // at once instead of at its next hand-over.
  std::vector<uint8_t> TakeSparePlanes();
  // Passes finished results to onResult in hand-over order; with wait, every
  // picture handed over is waited for.
  void Drain(bool wait, const ResultHandler& onResult);

  // Whether a picture that failed with this system error number means that
  // every later picture will fail the same way (a full disk, a read-only
  // folder, a name too long), so that the job should stop.
  static bool ErrorRepeats(int error);

 private:
  enum class State : uint8_t { Free, Queued, Working, Done };
  struct Slot {
    State state = State::Free;
    int32_t index = -1;
    std::string file;
    bool hasPixels = false;
    FrameFlags flags;
    std::vector<uint8_t> planes;  // Y, Cb, Cr one after the other
    uint16_t widths[3] = {};
    uint16_t heights[3] = {};
    std::vector<uint8_t> pixels;
    Result result;
  };
  // What one writer works in: the picture, its square-pixel copy and the
  // deinterlaced planes.
  struct Workspace {
    CDibImage image;
    CDibImage scaled;
    std::vector<uint8_t> scratch;
  };
  // The next slot to hand over to, once a slot is free; results finished
  // meanwhile go to onResult.
  Slot& WaitForSlot(const ResultHandler& onResult);
  // Queues the filled slot and starts a writer for it, or writes it on this
  // thread when there are none.
  void Queue(Slot& slot);
  void WorkerLoop();
  // Writes the picture of the next slot to start; called and returns with
  // lock (on mutex_) held, which it releases while writing.
  void WriteNext(std::unique_lock<std::mutex>& lock, Workspace& work);
  void Write(Slot& slot, Workspace& work);

  const JobParameters params_;
  std::shared_ptr<const CStillRenderer> renderer_;
  const int32_t width_, height_;
  const ProtectedFile input_;
  const bool leaveUnnamed_;
  std::vector<Slot> slots_;
  // Plane buffers a worker is done with (it converted them), the last one
  // given back taken first: that one is still in the processor's caches, so
  // the next hand-over copies into warm memory. At most one per slot, and
  // kHandedOverBuffers more for those SubmitPlanes brings in (the job's
  // shown and held frames).
  static constexpr size_t kHandedOverBuffers = 2;
  std::vector<std::vector<uint8_t>> sparePlanes_;
  std::vector<std::thread> threads_;
  int32_t maxThreads_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  uint64_t submitted_ = 0;  // slot counters, each slot at counter % slots
  uint64_t started_ = 0;
  uint64_t drained_ = 0;
  int32_t idle_ = 0;
  bool stopping_ = false;
};

// Counts a written, kept or failed picture into the summary and tells the
// host, as every conversion does (with one walker or several): a
// failure that every later picture would meet too (ErrorRepeats) gives up
// writing, and the failures after it are counted but not told.
void ReportPicture(IJobHost& host, JobSummary& summary, const CPictureWriter::Result& r);

// Puts the picture's file, written whole under no name (Result::unnamed,
// from a writer made with leaveUnnamed), under its name and reports the
// picture as ReportPicture does; a name that cannot be had fails the
// picture with the system's reason. Every conversion, with one walker or
// several, names its pictures so on the job's thread, in frame order.
void NameAndReportPicture(IJobHost& host, JobSummary& summary, CPictureWriter::Result r);
