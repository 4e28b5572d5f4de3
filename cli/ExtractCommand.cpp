// `framvesta-cli extract`: the conversion job of the window, with a progress
// line, Ctrl-C as the stop button and a one-line summary.
#include <filesystem>
#include <iostream>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliProgress.h"
#include "cli/DamageReport.h"
#include "extract/ExtractionJob.h"
#include "extract/FrameSource.h"
#include "decoder/input/MpegTypes.h"

namespace {

class CliExtractHost : public IJobHost {
 public:
  CliExtractHost(ProgressLine& progress, const std::string& out) : progress_(progress), out_(out) {}
  bool WantsImages() const override { return false; }
  void FrameDecoded(int32_t, const uint8_t* const[3], const uint16_t[3], const uint16_t[3], bool) override {
    progress_.Update(++shown_);
  }
  void PictureNotWritten(const std::string& path, int32_t, const std::string& why) override {
    progress_.Finish();
    std::cerr << "framvesta-cli: cannot write " << path << ": " << why << "\n";
  }
  void PicturesCannotBeWritten(const std::string& path, int32_t, const std::string& why) override {
    progress_.Finish();
    std::cerr << "framvesta-cli: cannot write " << path << ": " << why << "; no picture can be written into "
              << out_ << ", so the extraction stops\n";
  }

 private:
  ProgressLine& progress_;
  const std::string& out_;
  int32_t shown_ = 0;
};

}  // namespace

int RunExtract(const ExtractOptions& o) {
  // Before the file is opened and its frames counted, which takes a while on
  // a large file.
  InstallStopHandler();
  StopAtOnceUntilJobBegins();
  StreamDetails stream;
  if (!ReadStreamOrReport(o.file, &stream, o.quiet)) return kExitInput;
  std::vector<FrameRange> ranges;
  if (o.ranges.empty()) {
    FrameRange r;
    if (!ResolveRange(o.file, stream, o.start, o.end, &r.start, &r.end)) return kExitUsage;
    ranges.push_back(r);
  } else if (!ResolveRanges(o.file, stream, o.ranges, &ranges)) {
    return kExitUsage;
  }
  ReportTarget report;
  if (!o.report.empty() && !PrepareDamageReport(o.report, o.file, {}, &report)) return kExitWriteFailed;
  // With the report on standard output, the summary goes to standard error.
  StandardOutputAside aside(o.report == "-");
  const int32_t start = ranges.front().start;
  const int32_t end = ranges.back().end;
  std::error_code ec;
  std::filesystem::create_directories(o.out, ec);
  if (ec || !std::filesystem::is_directory(o.out)) {
    std::cerr << "framvesta-cli: cannot create folder " << o.out << ": "
              << (ec ? ec.message() : "not a folder") << "\n";
    return kExitWriteFailed;
  }

  JobParameters params;
  params.outputFolder = o.out;
  params.prefix = o.prefix;
  params.writeFiles = true;
  params.everyN = o.every;
  params.saveType = o.intraOnly ? 0 : 1;
  params.jpegQuality = o.jpegQuality;
  params.jpegFast = o.jpegFast;
  // A damage report tells every damaged picture of the range, saved or
  // not: then every picture is decoded.
  params.skipUnneeded = o.report.empty();
  params.saveAsBmp = o.bmp;
  params.saveAsPng = o.png;
  params.still = o.still;
  params.smoothing = o.smoothing;
  params.threads = o.threads;
  SetBrightness(o.brightness);

  BeginJob(JOB_CONVERTING);
  int32_t frames = 0;
  for (const FrameRange& r : ranges) frames += r.end - r.start + 1;
  ProgressLine progress(frames, o.quiet);
  JobSummary summary;
  CliExtractHost host(progress, o.out);
  const int32_t result = ranges.size() == 1
                             ? ExtractFrames(o.file, start, end, start, host, false, false, params, &summary)
                             : ExtractFrameRanges(o.file, ranges, host, params, &summary);
  JobState.store(JOB_IDLE);
  progress.Finish();

  const bool reportFailed = !o.report.empty() && !WriteDamageReport(report, DamageJson(o.file, ranges, summary));
  if (result < 0 && summary.framesShown == 0) {
    ReportInputError(o.file, "cannot be decoded");
    return kExitInput;
  }
  const bool stopped = summary.stopped || StopWasRequested();
  if (summary.endedEarly && !stopped && summary.filesFailed == 0) {
    // One sentence: where the walk ended, why, and what was written.
    std::string written = "wrote " + std::to_string(summary.filesWritten) + " picture" +
                          (summary.filesWritten == 1 ? "" : "s") + " into " + o.out;
    if (summary.damagedPictures > 0)
      written += "; " + std::to_string(summary.damagedPictures) + " damaged picture" +
                 (summary.damagedPictures == 1 ? "" : "s") + " decoded as far as they could be";
    ReportInputError(o.file, EarlyEndText(summary, ranges.front().start, ranges.back().end) + " (" + written + ")");
    return kExitInput;
  }
  std::cout << "Wrote " << summary.filesWritten << " picture" << (summary.filesWritten == 1 ? "" : "s")
            << " of frames ";
  if (ranges.size() == 1) {
    std::cout << start << " to " << (summary.lastIndex >= 0 ? summary.lastIndex : end);
  } else {
    for (size_t i = 0; i < ranges.size(); ++i)
      std::cout << (i > 0 ? ", " : "") << ranges[i].start << " to " << ranges[i].end;
  }
  std::cout << " into " << o.out << " in " << FormatSeconds(progress.Seconds());
  if (summary.stopped) std::cout << "; stopped after frame " << summary.lastIndex;
  if (summary.decodeError) std::cout << "; the stream is damaged after frame " << summary.lastIndex;
  if (summary.damagedPictures > 0)
    std::cout << "; " << summary.damagedPictures << " damaged picture" << (summary.damagedPictures == 1 ? "" : "s")
              << " decoded as far as they could be";
  if (summary.filesFailed > 0) std::cout << "; " << summary.filesFailed << " could not be written";
  if (summary.writesAbandoned) std::cout << "; stopped: " << summary.abandonReason;
  std::cout << "\n";
  if (summary.stopped || StopWasRequested()) return StopExitStatus();
  if (summary.writesAbandoned) return kExitWriteFailed;  // said in its one line
  if (summary.filesFailed > 0) {
    std::cerr << "framvesta-cli: first failure: " << summary.firstFailure << "\n";
    return kExitWriteFailed;
  }
  if (reportFailed) return kExitWriteFailed;
  return kExitDone;
}
