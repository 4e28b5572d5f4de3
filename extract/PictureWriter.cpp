// The extraction job's picture writers: a ring of picture slots, worker
// threads started as pictures arrive, results drained in hand-over order.
#include "extract/PictureWriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

#include "image/DibImage.h"
#include "extract/FrameSource.h"
#include "image/JpegFile.h"
#include "image/PngFile.h"
#include "image/ReplacingFile.h"

CPictureWriter::CPictureWriter(const JobParameters& params, int32_t width, int32_t height, int32_t workers,
                               int32_t slots, std::shared_ptr<const CStillRenderer> renderer,
                               const ProtectedFile& input, bool leaveUnnamed)
    : params_(params),
      renderer_(renderer ? std::move(renderer) : std::make_shared<const CStillRenderer>()),
      width_(width), height_(height), input_(input), leaveUnnamed_(leaveUnnamed),
      slots_(static_cast<size_t>(std::max({slots, workers, 1}))), maxThreads_(std::max(workers, 0)) {
  // Room for every buffer there can be: giving one back never allocates.
  sparePlanes_.reserve(slots_.size() + kHandedOverBuffers);
}

CPictureWriter::~CPictureWriter() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return started_ == submitted_ && idle_ == static_cast<int32_t>(threads_.size()); });
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

CPictureWriter::Slot& CPictureWriter::WaitForSlot(const ResultHandler& onResult) {
  const uint64_t n = slots_.size();
  std::unique_lock<std::mutex> lock(mutex_);
  while (submitted_ - drained_ == n) {
    lock.unlock();
    Drain(false, onResult);
    lock.lock();
    if (submitted_ - drained_ == n) {
      done_.wait(lock, [&] { return slots_[drained_ % n].state == State::Done; });
    }
  }
  // The slot at submitted_ is free and no worker looks at it until it is
  // queued.
  return slots_[submitted_ % n];
}

bool CPictureWriter::Submit(int32_t index, const std::string& file, const uint8_t* const planes[3],
                            const uint16_t widths[3], const uint16_t heights[3], const uint8_t* pixels,
                            const ResultHandler& onResult, const FrameFlags& flags) {
  Slot& s = WaitForSlot(onResult);
  if (pixels == nullptr && s.planes.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!sparePlanes_.empty()) {
      s.planes.swap(sparePlanes_.back());
      sparePlanes_.pop_back();
    }
  }
  try {
    s.index = index;
    s.file = file;
    s.hasPixels = pixels != nullptr;
    s.flags = flags;
    if (s.hasPixels) {
      const size_t bytes = static_cast<size_t>(StrideOf(width_, 24)) * static_cast<size_t>(height_);
      s.pixels.assign(pixels, pixels + bytes);
    } else {
      size_t bytes[3], total = 0;
      for (int i = 0; i < 3; ++i) {
        bytes[i] = static_cast<size_t>(widths[i]) * heights[i];
        total += bytes[i];
        s.widths[i] = widths[i];
        s.heights[i] = heights[i];
      }
      s.planes.resize(total);
      uint8_t* to = s.planes.data();
      for (int i = 0; i < 3; ++i) {
        if (bytes[i] > 0) std::memcpy(to, planes[i], bytes[i]);
        to += bytes[i];
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  Queue(s);
  return true;
}

bool CPictureWriter::SubmitPlanes(int32_t index, const std::string& file, std::vector<uint8_t>& planes,
                                  const uint16_t widths[3], const uint16_t heights[3], const ResultHandler& onResult,
                                  const FrameFlags& flags) {
  Slot& s = WaitForSlot(onResult);
  try {
    s.file = file;
  } catch (const std::bad_alloc&) {
    return false;
  }
  s.index = index;
  s.hasPixels = false;
  s.flags = flags;
  for (int i = 0; i < 3; ++i) {
    s.widths[i] = widths[i];
    s.heights[i] = heights[i];
  }
  {
    // The slot's own buffer, or one a worker is done with, goes back in
    // place of the picture's.
    std::lock_guard<std::mutex> lock(mutex_);
    s.planes.swap(planes);
    if (planes.empty() && !sparePlanes_.empty()) {
      planes.swap(sparePlanes_.back());
      sparePlanes_.pop_back();
    }
  }
  Queue(s);
  return true;
}

std::vector<uint8_t> CPictureWriter::TakeSparePlanes() {
  std::vector<uint8_t> planes;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!sparePlanes_.empty()) {
    planes.swap(sparePlanes_.back());
    sparePlanes_.pop_back();
  }
  return planes;
}

void CPictureWriter::Queue(Slot& s) {
  bool spawn = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    s.state = State::Queued;
    ++submitted_;
    spawn = idle_ == 0 && static_cast<int32_t>(threads_.size()) < maxThreads_;
    if (spawn) {
      try {
        threads_.emplace_back([this] { WorkerLoop(); });
      } catch (const std::exception&) {
        spawn = false;
      }
    }
  }
  if (threads_.empty()) {
    // No writer threads, or none could be started: write on this thread
    // (every picture before was written so too, so this one is the next to
    // start).
    Workspace work;
    std::unique_lock<std::mutex> lock(mutex_);
    WriteNext(lock, work);
  } else {
    work_.notify_one();
  }
}

void CPictureWriter::Drain(bool wait, const ResultHandler& onResult) {
  const uint64_t n = slots_.size();
  std::unique_lock<std::mutex> lock(mutex_);
  while (drained_ < submitted_) {
    Slot& s = slots_[drained_ % n];
    if (s.state != State::Done) {
      if (!wait) return;
      done_.wait(lock, [&] { return s.state == State::Done; });
    }
    const Result r = s.result;
    s.state = State::Free;
    ++drained_;
    lock.unlock();
    if (onResult) onResult(r);
    lock.lock();
  }
}

void CPictureWriter::WriteNext(std::unique_lock<std::mutex>& lock, Workspace& work) {
  Slot& s = slots_[started_ % slots_.size()];
  ++started_;
  s.state = State::Working;
  lock.unlock();
  Write(s, work);
  lock.lock();
  s.state = State::Done;
}

void CPictureWriter::WorkerLoop() {
  Workspace work;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    done_.notify_all();
    work_.wait(lock, [&] { return stopping_ || started_ < submitted_; });
    --idle_;
    if (started_ == submitted_) return;  // stopping with nothing left
    WriteNext(lock, work);
    done_.notify_all();
  }
}

// Conversion (with the job's colours and deinterlacing), square pixels,
// smoothing and the file, on the worker's own images.
void CPictureWriter::Write(Slot& s, Workspace& work) {
  s.result = Result{s.index, s.file, false, {}, 0};
  if (input_.valid) {
    // A picture put under the input's own name would end the input: its
    // bytes live on only while the decoder holds the file open.
    struct stat st;
    if (lstat(s.file.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == input_.device &&
        static_cast<uint64_t>(st.st_ino) == input_.inode) {
      s.result.why = "this is the video file being read; it is not written over";
      return;
    }
  }
  if (params_.keepExisting) {
    // Whatever stands under the name stays: a picture written whole by an
    // earlier run (pictures get their names only once complete), or
    // something of the user's, which is never written through either.
    struct stat st;
    if (lstat(s.file.c_str(), &st) == 0) {
      s.result.ok = true;
      s.result.kept = true;
      return;
    }
  }
  CDibImage& image = work.image;
  try {
    if (image.Width() != width_ || image.Height() != height_ || image.GetBitsPerPixel() != 24) {
      if (!image.Create(width_, height_, 24)) throw std::bad_alloc();
    }
    if (s.hasPixels) {
      std::memcpy(image.PixelData(), s.pixels.data(), s.pixels.size());
    } else {
      const uint8_t* y = s.planes.data();
      const uint8_t* cb = y + static_cast<size_t>(s.widths[0]) * s.heights[0];
      const uint8_t* cr = cb + static_cast<size_t>(s.widths[1]) * s.heights[1];
      const uint8_t* planes[3] = {y, cb, cr};
      renderer_->Render(image, planes, s.widths, s.heights, s.flags, work.scratch);
      std::lock_guard<std::mutex> lock(mutex_);
      // Buffers handed over with their pictures join those of the slots;
      // beyond the room kept for them one is let go, so that giving back
      // never allocates and the pool stays bounded.
      if (sparePlanes_.size() < sparePlanes_.capacity()) sparePlanes_.push_back(std::move(s.planes));
      s.planes = {};
    }
    CDibImage* finished = renderer_->Finish(image, work.scaled);
    if (finished == nullptr) throw std::bad_alloc();
    CDibImage& out = *finished;
    out.Smooth(params_.smoothing);
    // BMP files have no place for text: they stay untagged.
    const bool tagged = params_.tag && params_.naming != nullptr;
    PngText text;
    std::string comment;
    if (tagged && params_.format == PictureFormat::Png) text = params_.naming->Tag(s.index);
    if (tagged && params_.format == PictureFormat::Jpeg) comment = params_.naming->TagComment(s.index);
    UnnamedFile unnamed;
    UnnamedFile* leave = leaveUnnamed_ ? &unnamed : nullptr;
    const JpegEncoding encoding = params_.jpegFast ? JpegEncoding::Fast : JpegEncoding::Standard;
    const PictureWriteResult written =
        params_.format == PictureFormat::Png   ? WritePngFile(s.file, out, tagged ? &text : nullptr, leave)
        : params_.format == PictureFormat::Bmp ? out.SaveBmp(s.file, leave)
                                               : WriteJpegFile(s.file, out, params_.jpegQuality, encoding,
                                                               tagged ? &comment : nullptr, leave);
    if (!written) {
      // libjpeg's text for a failed write only guesses at the cause; the
      // system's reason is the one to give.
      s.result.error = written.systemError;
      s.result.why = written.systemError != 0 ? SystemErrorText(written.systemError)
                     : !written.message.empty() ? written.message
                                                : "cannot write the file";
      return;
    }
    s.result.ok = true;
    s.result.unnamed = std::move(unnamed);
  } catch (const std::bad_alloc&) {
    s.result.why = "not enough memory";
  } catch (const std::exception& e) {
    s.result.why = e.what();
  }
}

bool CPictureWriter::ErrorRepeats(int error) {
  switch (error) {
    case EACCES:        // no permission in the folder
    case EPERM:
    case EROFS:         // a read-only file system
    case ENOSPC:        // a full disk
    case EDQUOT:        // a full quota
    case EFBIG:         // the file size limit, met by every picture of this size
    case ENAMETOOLONG:  // the prefix and the number only grow
    case ENOENT:        // the folder went away
    case ENOTDIR:
      return true;
    default:
      return false;
  }
}

void NameAndReportPicture(IJobHost& host, JobSummary& summary, CPictureWriter::Result r) {
  if (r.ok && r.unnamed && !r.unnamed->Commit()) {
    r.ok = false;
    r.error = r.unnamed->Error();
    r.why = SystemErrorText(r.error);
  }
  r.unnamed.reset();
  ReportPicture(host, summary, r);
}

void ReportPicture(IJobHost& host, JobSummary& summary, const CPictureWriter::Result& r) {
  if (r.ok && r.kept) {
    ++summary.filesKept;
    host.PictureKept(r.file, r.index);
    return;
  }
  if (r.ok) {
    ++summary.filesWritten;
    host.PictureWritten(r.file, r.index);
    return;
  }
  ++summary.filesFailed;
  if (summary.firstFailure.empty()) {
    summary.firstFailure = r.file + ": " + r.why;
    summary.firstFailureFile = r.file;
    summary.firstFailureError = r.error;
  }
  // Pictures already in flight when the job gave up fail for the same
  // reason; the host heard it once.
  if (summary.writesAbandoned) return;
  if (CPictureWriter::ErrorRepeats(r.error)) {
    summary.writesAbandoned = true;
    summary.abandonReason = r.why;
    summary.abandonError = r.error;
    host.PicturesCannotBeWritten(r.file, r.index, r.why);
    return;
  }
  host.PictureNotWritten(r.file, r.index, r.why);
}
