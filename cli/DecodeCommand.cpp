// framvesta-cli decode: the frames start..end in display order as raw planes
// (Y, then Cb, then Cr, each packed top row first), or discarded for timing.
// Its frames come from the display-order walker the extraction job uses, so
// they are exactly those that `extract` would write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "cli/CliCommands.h"
#include "cli/CliProgress.h"
#include "cli/DamageReport.h"
#include "decoder/picture/DecoderRoutines.h"
#include "extract/ExtractionJob.h"
#include "extract/FrameWalker.h"
#include "extract/FrameSource.h"
#include "decoder/input/MpegTypes.h"
#include "image/ReplacingFile.h"

namespace {

// Where the walked frames go: their planes to the output, a count to the
// progress line.
class CliFrameSink {
 public:
  CliFrameSink(int out, ProgressLine& progress) : out_(out), progress_(progress) {}
  void Take(const WalkedFrame& frame) {
    const uint8_t* const* planes = frame.planes;
    const uint16_t* widths = frame.widths;
    const uint16_t* heights = frame.heights;
    ++decoded_;
    progress_.Update(decoded_);
    if (out_ < 0) {
      ++written_;
      return;
    }
    if (error_ != 0) return;
    for (int i = 0; i < 3; ++i) {
      const size_t n = static_cast<size_t>(widths[i]) * heights[i];
      if (!WriteAll(planes[i], n)) {
        JobState.store(JOB_STOP);  // nothing more can be written
        return;
      }
    }
    // Counted only once all of its planes are out.
    ++written_;
    for (int i = 0; i < 3; ++i) completeBytes_ += static_cast<uint64_t>(widths[i]) * heights[i];
  }
  // Frames decoded, and frames whose every byte reached the output.
  int32_t Decoded() const { return decoded_; }
  int32_t Written() const { return written_; }
  int Error() const { return error_; }
  // The bytes of the frames written whole.
  uint64_t CompleteBytes() const { return completeBytes_; }
  void SetError(int error) {
    if (error_ == 0) error_ = error;
  }

 private:
  // Unbuffered: a write the system refuses is seen at the frame it belongs
  // to, not at a later flush.
  bool WriteAll(const uint8_t* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(out_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        SetError(n < 0 ? errno : EIO);
        return false;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  int out_;
  ProgressLine& progress_;
  int32_t decoded_ = 0;
  int32_t written_ = 0;
  uint64_t completeBytes_ = 0;
  int error_ = 0;
};

}  // namespace

int RunDecode(const DecodeOptions& o) {
  // Before the file is opened and its frames counted, which takes a while on
  // a large file.
  InstallStopHandler();
  StopAtOnceUntilJobBegins();
  StreamDetails stream;
  if (!ReadStreamOrReport(o.file, &stream, o.quiet)) return kExitInput;
  int32_t start = 0;
  int32_t end = 0;
  if (!ResolveRange(o.file, stream, o.start, o.end, &start, &end)) return kExitUsage;

  if (!o.report.empty() && o.report == "-" && o.yuv == "-") {
    std::cerr << "framvesta-cli: --report - and --yuv - cannot both go to standard output\n";
    return kExitUsage;
  }
  ReportTarget report;
  if (!o.report.empty() && !PrepareDamageReport(o.report, o.file, {o.yuv}, &report)) return kExitWriteFailed;

  int out = -1;
  if (!o.null) {
    // Opening for writing empties the file: never the input itself.
    // The input is every file its disc image is made of, too.
    CRunFiles reads;
    reads.AddSource(o.file);
    struct stat target;
    const bool isInput = o.yuv == "-" ? fstat(STDOUT_FILENO, &target) == 0 && reads.Holds("/proc/self/fd/1")
                                      : reads.Holds(o.yuv);
    if (isInput) {
      std::cerr << "framvesta-cli: " << o.yuv << ": this is the video file being read; it is not written over\n";
      return kExitWriteFailed;
    }
    out = o.yuv == "-" ? STDOUT_FILENO : ::open(o.yuv.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
      std::cerr << "framvesta-cli: " << o.yuv << ": cannot create the output file: "
                << SystemErrorText(errno) << "\n";
      return kExitWriteFailed;
    }
  }

  // Which build of the fast routines decodes, so that a report of a wrong
  // picture says which code ran.
  if (o.verbose) {
    std::cerr << "framvesta-cli: decoding with the " << ActiveRoutines().target << " routines (FRAMVESTA_CPU="
              << ActiveCpuName() << ")\n";
  }
  BeginJob(JOB_PLAYING);
  ProgressLine progress(end - start + 1, o.quiet);
  CliFrameSink host(out, progress);
  JobSummary summary;
  // The frames straight from a walker: one decoder, the frames as the
  // extraction job would show them, nothing converted.
  FrameWalkOptions walk;
  walk.ranges = {FrameRange{start, end}};
  walk.brightness = CurrentBrightness();
  walk.stopWanted = [] { return JobState.load() == JOB_STOP; };
  const WalkEnd result =
      WalkFrames(o.file, start, std::move(walk), [&](const WalkedFrame& f) { host.Take(f); }, summary);
  JobState.store(JOB_IDLE);
  progress.Finish();

  bool closeFailed = false;
  if (out >= 0 && out != STDOUT_FILENO) {
    // A file cut by a failed write keeps the frames written whole, so that
    // it holds exactly the frames counted.
    struct stat st;
    if (host.Error() != 0 && fstat(out, &st) == 0 && S_ISREG(st.st_mode)) {
      (void)ftruncate(out, static_cast<off_t>(host.CompleteBytes()));
    }
    // close() reports the write errors some file systems hold back.
    if (::close(out) != 0 && errno != EINTR) {
      host.SetError(errno);
      closeFailed = true;
    }
  }
  const bool writeFailed = host.Error() != 0;
  const bool reportFailed =
      !o.report.empty() && !WriteDamageReport(report, DamageJson(o.file, {FrameRange{start, end}}, summary));

  // Nothing decoded because the decoder refused the file (a picture size or
  // chroma format its stores cannot take) or the stream broke at once: the
  // input cannot be used, in one sentence.
  if (!writeFailed && !StopWasRequested() && host.Decoded() == 0 && (result.Failed() || summary.decodeError)) {
    ReportInputError(o.file, "cannot be decoded");
    return kExitInput;
  }
  if (!writeFailed && !StopWasRequested() && summary.endedEarly) {
    // One sentence: where the walk ended, why, and what was done.
    std::string done = std::string(o.null ? "decoded " : "wrote ") + std::to_string(host.Written()) + " frames";
    if (summary.damagedPictures > 0)
      done += "; " + std::to_string(summary.damagedPictures) + " damaged picture" +
              (summary.damagedPictures == 1 ? "" : "s") + " decoded as far as they could be";
    ReportInputError(o.file, EarlyEndText(summary, start, end) + " (" + done + ")");
    return kExitInput;
  }
  if (!o.quiet) {
    std::cerr << (o.null ? "Decoded " : "Wrote ") << host.Written() << " frames of " << o.file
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
    std::cerr << "framvesta-cli: " << (o.yuv == "-" ? std::string("standard output") : o.yuv) << ": "
              << (closeFailed ? "the file could not be closed, so the frames may not all be there: "
                              : "cannot write frame " + std::to_string(start + host.Written()) + ": ")
              << SystemErrorText(host.Error()) << "\n";
    return kExitWriteFailed;
  }
  if (StopWasRequested()) return StopExitStatus();
  if (reportFailed) return kExitWriteFailed;
  return kExitDone;
}
