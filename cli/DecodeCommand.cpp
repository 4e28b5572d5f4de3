// framvesta-cli decode: the frames start..end in display order as raw planes
// (Y, then Cb, then Cr, each packed top row first), or discarded for timing.
// It runs the extraction job without files, so its frames are exactly those
// that `extract` would write.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "CliCommands.h"
#include "CliProgress.h"
#include "ExtractionJob.h"
#include "FrameSource.h"
#include "MpegTypes.h"

namespace {

class CliDecodeHost : public IJobHost {
 public:
  CliDecodeHost(FILE* out, ProgressLine& progress) : out_(out), progress_(progress) {}
  bool WantsImages() const override { return false; }
  void FrameDecoded(int32_t, const uint8_t* const planes[3], const uint16_t widths[3],
                    const uint16_t heights[3], bool) override {
    ++frames_;
    progress_.Update(frames_);
    if (out_ == nullptr || failed_) return;
    for (int i = 0; i < 3; ++i) {
      const size_t n = static_cast<size_t>(widths[i]) * heights[i];
      if (std::fwrite(planes[i], 1, n, out_) != n) {
        failed_ = true;
        JobState.store(JOB_STOP);  // nothing more can be written
        return;
      }
    }
  }
  int32_t Frames() const { return frames_; }
  bool Failed() const { return failed_; }

 private:
  FILE* out_;
  ProgressLine& progress_;
  int32_t frames_ = 0;
  bool failed_ = false;
};

}  // namespace

int RunDecode(const DecodeOptions& o) {
  // Before the frames are counted, which takes a while on a large file.
  InstallStopHandler();
  StreamDetails stream;
  if (!ReadStreamOrReport(o.file, &stream)) return StopWasRequested() ? StopExitStatus() : kExitInput;
  if (StopWasRequested()) return ReportStoppedBeforeJob(o.file);
  int32_t start = 0;
  int32_t end = 0;
  if (!ResolveRange(o.file, stream, o.start, o.end, &start, &end)) return kExitUsage;

  FILE* out = nullptr;
  if (!o.null) {
    out = o.yuv == "-" ? stdout : std::fopen(o.yuv.c_str(), "wb");
    if (out == nullptr) {
      std::cerr << "framvesta-cli: " << o.yuv << ": cannot create the output file: "
                << std::strerror(errno) << "\n";
      return kExitWriteFailed;
    }
  }

  BeginJob(JOB_PLAYING);
  ProgressLine progress(end - start + 1, o.quiet);
  CliDecodeHost host(out, progress);
  JobSummary summary;
  const int32_t result = ExtractFrames(o.file, start, end, start, host, false, false, JobParameters{}, &summary);
  JobState.store(JOB_IDLE);
  progress.Finish();

  bool writeFailed = host.Failed();
  if (out != nullptr && std::fflush(out) != 0) writeFailed = true;
  if (out != nullptr && out != stdout && std::fclose(out) != 0) writeFailed = true;

  // Nothing decoded because the decoder refused the file (a picture size or
  // chroma format its stores cannot take) or the stream broke at once: the
  // input cannot be used, in one sentence.
  if (!writeFailed && !StopWasRequested() && host.Frames() == 0 && (result < 0 || summary.decodeError)) {
    ReportInputError(o.file, "cannot be decoded");
    return kExitInput;
  }
  if (!o.quiet) {
    std::cerr << (o.null ? "Decoded " : "Wrote ") << host.Frames() << " frames of " << o.file
              << " (frames " << start << " to " << end << ") in "
              << FormatSeconds(progress.Seconds());
    if (summary.stopped && !writeFailed) std::cerr << "; stopped after frame " << summary.lastIndex;
    if (summary.decodeError) std::cerr << "; the stream is damaged after frame " << summary.lastIndex;
    if (summary.damagedPictures > 0)
      std::cerr << "; " << summary.damagedPictures << " damaged picture" << (summary.damagedPictures == 1 ? "" : "s")
                << " decoded as far as they could be";
    std::cerr << "\n";
  }
  if (writeFailed) {
    std::cerr << "framvesta-cli: " << o.yuv << ": the frames could not all be written\n";
    return kExitWriteFailed;
  }
  if (StopWasRequested()) return StopExitStatus();
  return kExitDone;
}
