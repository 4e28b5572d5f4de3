// `framvesta-cli average VIDEO`: the mean (or median) of a range of a video's
// frames as one picture, straight from the decoder: no file per frame.
#include <filesystem>
#include <iostream>

#include "cli/CliCommands.h"
#include "cli/CliProgress.h"
#include "extract/FrameSource.h"
#include "tools/OutputSafety.h"
#include "tools/ToolFiles.h"
#include "extract/VideoAverage.h"

namespace {

class CliAverageHost : public IJobHost {
 public:
  explicit CliAverageHost(ProgressLine& progress) : progress_(progress) {}
  void FrameShown(const ShownFrame&) override { progress_.Update(++shown_); }

 private:
  ProgressLine& progress_;
  int32_t shown_ = 0;
};

// The file type from the name's extension, in any case.
PictureType TypeOf(const std::string& path) {
  // The extension keeps its dot and is only the last one: "a.b.PNG" gives ".PNG", then ".png". A
  // name without one ends up as JPEG.
  std::string ext = std::filesystem::path(path).extension().string();
  // tolower is undefined for negative values, which a plain char can hold, hence the cast.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".png") return PictureType::Png;
  if (ext == ".bmp" || ext == ".dib") return PictureType::Bmp;
  return PictureType::Jpeg;
}

}  // namespace

int RunAverageVideo(const AverageVideoOptions& o) {
  StreamDetails stream;
  if (!ReadStreamOrReport(o.file, &stream)) return kExitInput;
  int32_t start = 0;
  int32_t end = 0;
  if (!ResolveRange(o.file, stream, o.start, o.end, &start, &end)) return kExitUsage;
  std::error_code ec;
  // Never over the video or a file its disc image is made of, nor through a
  // link or into a special file.
  CRunFiles reads;
  reads.AddSource(o.file);
  if (const std::string why = OutputRefusal(o.out, reads); !why.empty()) {
    std::cerr << "framvesta-cli: --out " << o.out << " " << why << "\n";
    return kExitUsage;
  }
  const std::filesystem::path parent = std::filesystem::path(o.out).parent_path();
  if (!parent.empty()) {
    std::filesystem::create_directories(parent, ec);
    if (ec || !std::filesystem::is_directory(parent)) {
      std::cerr << "framvesta-cli: cannot create folder " << parent.string() << ": "
                << (ec ? ec.message() : "not a folder") << "\n";
      return kExitWriteFailed;
    }
  }

  SetBrightness(100);
  InstallStopHandler();
  JobState.store(JOB_PLAYING);
  ProgressLine progress(end - start + 1, o.quiet);
  CliAverageHost host(progress);
  const VideoAverageResult r = AverageVideoFrames(o.file, start, end, o.median, o.still, host);
  JobState.store(JOB_IDLE);
  progress.Finish();

  if (r.summary.stopped || StopWasRequested()) {
    std::cout << "Stopped after " << r.framesUsed << " frame" << (r.framesUsed == 1 ? "" : "s")
              << "; nothing was written\n";
    return StopExitStatus();
  }
  if (r.image.IsEmpty()) {
    ReportInputError(o.file, r.framesUsed == 0 ? "cannot be decoded" : "not enough memory for the result");
    return r.framesUsed == 0 ? kExitInput : kExitWriteFailed;
  }
  std::string why;
  if (!WritePictureFile(r.image, o.out, TypeOf(o.out), o.jpegQuality, PlaceMode::Replace, &why)) {
    std::cerr << "framvesta-cli: cannot write " << o.out << ": " << why << "\n";
    return kExitWriteFailed;
  }
  std::cout << (o.median ? "Median of " : "Average of ") << r.framesUsed << " frame"
            << (r.framesUsed == 1 ? "" : "s") << " (frames " << start << " to "
            << (r.summary.lastIndex >= 0 ? r.summary.lastIndex : end) << ") written to " << o.out << " in "
            << FormatSeconds(progress.Seconds());
  if (r.summary.decodeError) std::cout << "; the stream is damaged after frame " << r.summary.lastIndex;
  if (!r.leftOut.empty()) {
    int32_t count = 0;
    for (const FrameRange& f : r.leftOut) count += f.end - f.start + 1;
    std::cout << "; " << count << " frame" << (count == 1 ? "" : "s") << " left out (";
    for (size_t i = 0; i < r.leftOut.size() && i < 3; ++i) {
      std::cout << (i ? ", " : "") << r.leftOut[i].start;
      if (r.leftOut[i].end != r.leftOut[i].start) std::cout << " to " << r.leftOut[i].end;
    }
    if (r.leftOut.size() > 3) std::cout << ", ...";
    std::cout << "): their picture size (or chroma format) differs from the first frame's " << r.width << "x"
              << r.height;
  }
  std::cout << "\n";
  // A range the stream broke off before its end: the picture was written,
  // but from fewer frames than asked for.
  if (r.summary.decodeError) return kExitInput;
  return kExitDone;
}
