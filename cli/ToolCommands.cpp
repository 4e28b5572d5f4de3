// `framvesta-cli average`, `enlarge` and `renumber`: the window's picture
// tools over the same core runs, with a progress line, Ctrl-C as the stop
// button and one summary line. Sources are deleted only with --trash-sources,
// and then only into the desktop's trash.
#include "cli/ToolCommands.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliProgress.h"
#include "tools/MergeImage.h"
#include "extract/PicturePrefix.h"
#include "cli/ThreadsOption.h"
#include "tools/RenumberFiles.h"
#include "tools/ScaleImage.h"
#include "drives/SrchDir.h"
#include "drives/VideoCd.h"
#include "cli/StillCliOptions.h"
#include "tools/ToolHost.h"
#include "extract/VideoAverage.h"
#include "image/DibImage.h"
#include "image/JpegFile.h"
#include "tools/FreedesktopTrash.h"
#include "tools/OutputSafety.h"

namespace {

namespace fs = std::filesystem;

// Connects a core run to the terminal: the run asks it whether to stop and whether sources may be
// trashed, and reports each file it starts, which drives the progress line. RunAverage and
// RunEnlarge each make one for a single run and call Finish on it before printing their summary.
class CliToolHost : public IToolHost {
 public:
  CliToolHost(bool quiet, bool trash) : quiet_(quiet), trash_(trash) {}
  bool StopRequested() override { return StopWasRequested(); }
  // --trash-sources: the desktop's trash, as the window's closing choice.
  bool CanTrash() const override { return trash_; }
  bool MoveToTrash(const std::string& path, std::string* why) override {
    // The flag is tested first, so without --trash-sources a request moves nothing, and why is
    // left as it was.
    return trash_ && MoveToFreedesktopTrash(path, why);
  }
  void FileStarted(const std::string&, int32_t index, int32_t total) override {
    // The number of pictures is first known here, so the line is made on the first call; a total
    // passed in later calls is ignored.
    if (!progress_) progress_ = std::make_unique<ProgressLine>(total, quiet_, "pictures");
    // index counts from 0 and the display from 1: the first of 8 pictures shows as 1.
    progress_->Update(index + 1);
  }
  void Finish() {
    // With no file started there is no line to close, as when the folder holds no matching
    // picture.
    if (progress_) progress_->Finish();
  }

 private:
  bool quiet_;
  bool trash_;
  std::unique_ptr<ProgressLine> progress_;
};

// The closing words on the sources sent to the trash; false when some
// could not go (they stay where they were).
bool SayTrashed(int32_t trashed, int32_t failed, const std::string& firstFailure) {
  // Successes go to standard output and failures to standard error. With 3 moved and 1 refused
  // both messages appear and the result is false; with both counts at 0 nothing is printed and the
  // result is true.
  if (trashed > 0) std::cout << "Moved " << trashed << " source" << (trashed == 1 ? "" : "s") << " to the trash\n";
  if (failed == 0) return true;
  std::cerr << "framvesta-cli: " << failed << " source" << (failed == 1 ? "" : "s")
            << " could not go to the trash and stay where they were; first: " << firstFailure << "\n";
  return false;
}

// "; 5 files could not be read (a.jpg, b.jpg, c.jpg and 2 more)".
std::string Unreadable(int32_t n, const std::vector<std::string>& named) {
  // An empty text for a count of 0 lets callers append the result without testing first.
  if (n <= 0) return {};
  std::string text = "; " + Plural(n, "file") + " could not be read (";
  for (size_t i = 0; i < named.size(); ++i) text += (i ? ", " : "") + fs::path(named[i]).filename().string();
  // named may hold fewer files than n counts: n = 3 with one name gives "a.jpg and 2 more". The
  // cast keeps the comparison and the subtraction signed.
  if (n > static_cast<int32_t>(named.size())) text += " and " + std::to_string(n - static_cast<int32_t>(named.size())) + " more";
  return text + ")";
}

// Reports the problem itself, so callers only return kExitInput. The error_code overloads keep a
// path that cannot be examined from throwing; it is reported as a missing folder when its
// existence cannot be established either.
bool CheckSourceFolder(const std::string& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    ReportInputError(dir, fs::exists(dir, ec) ? "is not a folder" : "no such folder");
    return false;
  }
  return true;
}


// Compares the files themselves, not the spelling, so "pics" and "./pics" match, as does a link to
// the folder. When either path is missing the call sets ec and returns false, so a target still to
// be created counts as different.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

struct AverageOptions {
  std::string dir;
  std::string out;
  // 0 is jpg and 1 is bmp, as mapped in AddToolCommands; the number goes unchanged to
  // SourcePattern and to the run.
  int32_t type = 0;
  int32_t jpegQuality = kDefaultJpegQuality;
  bool also800 = false;
  bool also1024 = false;
  bool autoNumber = false;
  bool trashSources = false;
  int32_t threads = 0;
  bool quiet = false;
};

// Makes every refusal before creating a folder or starting the run, then turns the outcome of
// MergeImages into a message and an exit status.
int RunAverage(const AverageOptions& o) {
  if (!CheckSourceFolder(o.dir)) return kExitInput;
  // The result and each copy: never a source (unless it goes to the trash
  // first), a link or a special file; under auto-numbering nothing is
  // replaced at all.
  if (!o.autoNumber) {
    CRunFiles sources;
    // Uses the same folder and type as the run below, so the names are checked against the
    // pictures it is asked to average.
    for (const std::string& source : ListMatches(o.dir, SourcePattern(o.type))) sources.Add(source);
    const bool asBmp = HasBitmapExtension(o.out);
    auto copy = [&](int32_t w, int32_t h) {
      std::string name = ResizedCopyName(o.out, w, h, asBmp);
      // Replaces exactly the last four characters, so it relies on ResizedCopyName ending the name
      // in a dot and three letters.
      if (HasPngExtension(o.out)) name.replace(name.size() - 4, 4, ".png");
      return name;
    };
    // Each name travels with its option so that a refusal can say which one caused it. Copies that
    // were not asked for are not checked.
    std::vector<std::pair<std::string, std::string>> names{{"--out", o.out}};
    if (o.also800) names.emplace_back("--also-800x600", copy(800, 600));
    if (o.also1024) names.emplace_back("--also-1024x768", copy(1024, 768));
    for (const auto& [option, name] : names) {
      if (sources.Holds(name) && !o.trashSources) {
        std::cerr << "framvesta-cli: " << option << " " << name
                  << " is one of the pictures to average (with --trash-sources it goes to the trash first)\n";
        return kExitUsage;
      }
      const std::string why = OutputRefusal(name, sources);
      // A name that is a source gets this far only with --trash-sources, because the test above
      // has returned otherwise; for it the refusal is set aside.
      if (!why.empty() && !sources.Holds(name)) {
        std::cerr << "framvesta-cli: " << option << " " << name << " " << why << "\n";
        return kExitUsage;
      }
    }
  }
  const fs::path parent = fs::path(o.out).parent_path();
  // A bare name such as "mean.jpg" has an empty parent and needs no folder. Coming after the
  // checks, this leaves no new folder behind when a name is refused.
  if (!parent.empty() && !MakeFolder(parent.string())) return kExitWriteFailed;

  MergeParameters p;
  p.sourceDir = o.dir;
  p.sourceType = o.type;
  p.targetFile = o.out;
  p.resize800 = o.also800;
  p.resize1024 = o.also1024;
  // The same option also goes to the host below; the two must agree, since the host turns down
  // every move when its own flag is off.
  p.deleteSources = o.trashSources;
  p.autoNumber = o.autoNumber;
  p.jpegQuality = o.jpegQuality;
  p.threads = o.threads;
  InstallStopHandler();
  // Gives the JPEG reader the same stop test the host answers with, so one Ctrl-C reaches both. It
  // is set before the run starts reading.
  SetJpegReadInterrupt(&StopWasRequested);
  CliToolHost host(o.quiet, o.trashSources);
  // Serves only as a stopwatch for the summary: it is quiet, has no total and is never updated.
  // The visible line belongs to the host.
  ProgressLine clock(0, true);
  const MergeReport r = MergeImages(p, host);
  host.Finish();
  // Only Done goes on to the summary; every other outcome returns from its own case.
  switch (r.outcome) {
    case MergeOutcome::NoFiles:
      ReportInputError(o.dir, std::string("no ") + SourcePattern(o.type) + " files in the folder");
      return kExitInput;
    case MergeOutcome::NothingRead:
      ReportInputError(o.dir, "none of its " + Plural(r.filesFound, "file") + " could be read as a picture");
      return kExitInput;
    case MergeOutcome::Stopped:
      std::cout << "Stopped after " << Plural(r.picturesAdded, "picture") << "; nothing was written\n";
      return StopExitStatus();
    case MergeOutcome::WriteFailed:
      std::cerr << "framvesta-cli: cannot write " << r.failure << "\n";
      return kExitWriteFailed;
    case MergeOutcome::Done:
      break;
  }
  std::cout << "Averaged " << Plural(r.picturesAdded, "picture") << " into ";
  // Prints the names the run reports, not o.out, because there may be resized copies as well and
  // auto-numbering may choose another name.
  for (size_t i = 0; i < r.written.size(); ++i) std::cout << (i ? ", " : "") << r.written[i];
  std::cout << " in " << FormatSeconds(clock.Seconds());
  std::cout << Unreadable(r.unreadable, r.unreadableFiles);
  std::cout << "\n";
  // A source that could not be trashed makes the exit status a failure, although the average
  // itself has been written.
  if (!SayTrashed(r.trashed, r.trashFailed, r.trashFailure)) return kExitWriteFailed;
  return kExitDone;
}

struct EnlargeOptions {
  std::string dir;
  std::string out;
  int32_t type = 0;
  // An index into kScaleChoiceNames, set from the text by the transformer in AddToolCommands and
  // passed on as scaleChoice.
  int32_t scale = 0;
  int32_t jpegQuality = kDefaultJpegQuality;
  bool trashSources = false;
  int32_t threads = 0;
  bool quiet = false;
};

// Like RunAverage, but with one result per picture: a stop or a failure partway still leaves
// results to report, so the summary is printed before the exit status is chosen.
int RunEnlarge(const EnlargeOptions& o) {
  if (!CheckSourceFolder(o.dir)) return kExitInput;
  // Tested before MakeFolder, while a missing target is still missing and so cannot be the source
  // folder.
  if (SameFile(o.dir, o.out) && !o.trashSources) {
    std::cerr << "framvesta-cli: --out " << o.out
              << " is the source folder: the results would replace the pictures (with --trash-sources each "
                 "original goes to the trash first)\n";
    return kExitUsage;
  }
  if (!MakeFolder(o.out)) return kExitWriteFailed;
  ScaleParameters p;
  p.sourceDir = o.dir;
  p.targetDir = o.out;
  p.sourceType = o.type;
  p.scaleChoice = o.scale;
  p.deleteSources = o.trashSources;
  p.jpegQuality = o.jpegQuality;
  p.threads = o.threads;
  InstallStopHandler();
  SetJpegReadInterrupt(&StopWasRequested);
  CliToolHost host(o.quiet, o.trashSources);
  ProgressLine clock(0, true);
  const ScaleReport r = ScaleImages(p, host);
  host.Finish();
  if (r.outcome == ScaleOutcome::NoFiles) {
    ReportInputError(o.dir, std::string("no ") + SourcePattern(o.type) + " files in the folder");
    return kExitInput;
  }
  std::cout << "Enlarged " << Plural(r.written, "picture") << " " << kScaleChoiceNames[o.scale] << " into "
            << o.out << " in " << FormatSeconds(clock.Seconds());
  if (r.outcome == ScaleOutcome::Stopped) std::cout << "; stopped";
  std::cout << Unreadable(r.unreadable, r.unreadableFiles);
  if (r.failed > 0) std::cout << "; " << r.failed << " could not be written";
  std::cout << "\n";
  // Called here so that its messages appear even after a stop or a failed write; its result is
  // weighed last, once the graver outcomes are ruled out.
  const bool allTrashed = SayTrashed(r.trashed, r.trashFailed, r.trashFailure);
  // A stop takes precedence over failures: a run stopped after 2 failed writes returns the stop
  // status, and the failures show only as a count in the summary.
  if (r.outcome == ScaleOutcome::Stopped) return StopExitStatus();
  if (r.failed > 0) {
    std::cerr << "framvesta-cli: first failure: " << r.firstFailure << "\n";
    return kExitWriteFailed;
  }
  // With no stop and no failed write, nothing written means that none of the files found could be
  // read.
  if (r.written == 0) {
    ReportInputError(o.dir, "none of its " + Plural(r.filesFound, "file") + " could be read as a picture");
    return kExitInput;
  }
  if (!allTrashed) return kExitWriteFailed;
  return kExitDone;
}

struct RenumberOptions {
  std::string dir;
  std::string prefix;
};

int RunRenumber(const RenumberOptions& o) {
  // Checked before the folder, so a bad prefix is reported as a usage error even when the folder
  // is missing too.
  if (!PrefixIsValid(o.prefix)) {
    std::cerr << "framvesta-cli: --prefix \"" << o.prefix << "\" " << PrefixProblem(o.prefix) << "\n";
    return kExitUsage;
  }
  if (!CheckSourceFolder(o.dir)) return kExitInput;
  // A signal during the renames lets them finish (they take moments); a
  // second one ends the program, and the journal left in the folder lets
  // the next run complete what this one began.
  InstallStopHandler();
  const RenumberReport r = RenumberFiles(o.dir, o.prefix);
  const RenumberRecovery& back = r.recovery;
  // Reported ahead of this run's own result, and even when no picture then matches the prefix.
  if (back.found) {
    std::cout << "Completed an interrupted renumbering first (" << Plural(back.restored, "picture") << " put "
              << (back.rolledForward ? "under their new names" : "back under their names");
    if (back.misplaced > 0) std::cout << "; " << back.misplaced << " under another name, first: " << back.firstMisplaced;
    std::cout << ")\n";
    if (back.failed > 0)
      std::cerr << "framvesta-cli: " << back.failed << " pictures keep a temporary name, first: " << back.firstFailure
                << "\n";
  }
  if (r.found == 0) {
    ReportInputError(o.dir, "no files named \"" + o.prefix + "\" and digits, .jpg or .bmp, to renumber");
    return kExitInput;
  }
  std::cout << "Renumbered " << Plural(r.found, "picture") << " in " << o.dir << " (" << r.renamed << " renamed";
  if (r.failed > 0) std::cout << ", " << r.failed << " could not be renamed";
  std::cout << ")\n";
  // Pictures left over from the recovery also fail the command, even if every rename of this run
  // worked. Their first failure is already printed above, so only this run's is added.
  if (r.failed > 0 || back.failed > 0) {
    if (r.failed > 0) std::cerr << "framvesta-cli: first failure: " << r.firstFailure << "\n";
    return kExitWriteFailed;
  }
  // By now the renames are finished; the status only tells the caller that a signal arrived. A
  // failed rename takes precedence over it.
  if (StopWasRequested()) return StopExitStatus();
  return kExitDone;
}

}  // namespace

// Parsing happens after this function has returned and writes straight into the option structs, so
// they are held by shared pointers that the returned function shares. Call that function only
// after app has parsed.
std::function<int()> AddToolCommands(CLI::App& app) {
  const std::map<std::string, int32_t> types{{"jpg", 0}, {"bmp", 1}};
  std::map<std::string, int32_t> scales;
  // The bound must match the number of entries in kScaleChoiceNames. The map turns each name into
  // its position, the form ScaleImages takes.
  for (int32_t i = 0; i < 5; ++i) scales[kScaleChoiceNames[i]] = i;

  auto average = std::make_shared<AverageOptions>();
  auto averageVideo = std::make_shared<AverageVideoOptions>();
  CLI::App* averageCmd = app.add_subcommand(
      "average", "Average every picture of a folder, or a range of a video's frames, into one picture");
  averageCmd->add_option("DIR", average->dir, "Folder of the pictures, or a video file")->required();
  averageCmd
      ->add_option("--out", average->out, "The result file (.bmp or .dib: BMP, .png: PNG, else JPEG)")
      ->required()
      ->check(NamesAFile());
  // Shared for the same reason as the option structs; 0 means that no track was named.
  auto averageTrack = std::make_shared<int>(0);
  AddTrackOption(averageCmd, averageTrack.get());
  averageCmd->add_option("--type", average->type, "Pictures to average: jpg (default) or bmp")
      ->transform(CLI::CheckedTransformer(types, CLI::ignore_case))
      ->option_text("jpg|bmp");
  averageCmd->add_option("--jpeg-quality", average->jpegQuality, "JPEG quality, 1 to 100")->check(CLI::Range(1, 100));
  averageCmd->add_flag("--also-800x600", average->also800, "Also write an 800x600 copy (FILE_800x600)");
  averageCmd->add_flag("--also-1024x768", average->also1024, "Also write a 1024x768 copy (FILE_1024x768)");
  averageCmd->add_flag("--auto-number", average->autoNumber, "Never overwrite: number the result file");
  averageCmd->add_flag("--trash-sources", average->trashSources,
                       "Afterwards move every averaged picture to the desktop's trash (a result that takes a "
                       "source's name replaces it only once the source is in the trash)");
  AddThreadsOption(averageCmd, average->threads, "Worker threads (default: the CPUs available)");
  averageCmd->add_flag("--quiet", average->quiet, "No progress line");
  // Of a video: the range, the median and the picture options of extract.
  averageCmd->add_option("--start", averageVideo->start, "Of a video: first frame, an index or a time m:s or h:m:s");
  averageCmd->add_option("--end", averageVideo->end, "Of a video: last frame, an index or a time m:s or h:m:s");
  averageCmd->add_flag("--median", averageVideo->median,
                       "Of a video: the per-pixel median instead of the mean, which also removes what passes "
                       "by (of at most " + std::to_string(kMedianFrames) +
                           " frames, spread evenly over a longer range)");
  AddStillOptions(averageCmd, averageVideo->still);

  auto enlarge = std::make_shared<EnlargeOptions>();
  CLI::App* enlargeCmd = app.add_subcommand("enlarge", "Enlarge every picture of a folder into another folder");
  enlargeCmd->add_option("DIR", enlarge->dir, "Folder of the pictures")->required();
  enlargeCmd->add_option("--out", enlarge->out, "Target folder (created when missing)")->required()->check(NamesAFile());
  enlargeCmd->add_option("--scale", enlarge->scale, "x2, x3, 640x480, 800x600 or 1024x768")
      ->required()
      ->transform(CLI::CheckedTransformer(scales, CLI::ignore_case))
      ->option_text("x2|x3|640x480|800x600|1024x768");
  enlargeCmd->add_option("--type", enlarge->type, "Pictures to enlarge, and the type written: jpg (default) or bmp")
      ->transform(CLI::CheckedTransformer(types, CLI::ignore_case))
      ->option_text("jpg|bmp");
  enlargeCmd->add_option("--jpeg-quality", enlarge->jpegQuality, "JPEG quality, 1 to 100")->check(CLI::Range(1, 100));
  enlargeCmd->add_flag("--trash-sources", enlarge->trashSources,
                       "Move each source to the desktop's trash once its result is written; with --out the "
                       "source folder, each original goes to the trash and its result takes its place");
  AddThreadsOption(enlargeCmd, enlarge->threads, "Worker threads (default: the CPUs available)");
  enlargeCmd->add_flag("--quiet", enlarge->quiet, "No progress line");

  auto renumber = std::make_shared<RenumberOptions>();
  CLI::App* renumberCmd =
      app.add_subcommand("renumber", "Renumber the extracted pictures of a folder from 000000 without gaps");
  renumberCmd->add_option("DIR", renumber->dir, "Folder of the pictures")->required();
  renumberCmd->add_option("--prefix", renumber->prefix, "File-name prefix of the pictures");

  // Copies the shared pointers, which keeps the options alive, but the subcommand pointers belong
  // to app, so app must outlive this function.
  return [=]() -> int {
    if (averageCmd->parsed()) {
      // A video is a file that is there; anything else is taken as a folder
      // (and a missing one reported as such).
      std::error_code ec;
      std::string disc;
      std::string pathOnDisc;
      const bool onDisc = SplitDiscPath(average->dir, &disc, &pathOnDisc);
      // A path that SplitDiscPath accepts skips this branch, even if it is a folder or does not
      // exist as a file.
      if (!onDisc && (fs::is_directory(average->dir, ec) || !fs::exists(average->dir, ec))) {
        if (*averageTrack != 0) {
          std::cerr << "framvesta-cli: --track applies to averaging a disc or a disc image\n";
          return kExitUsage;
        }
        // count tells whether an option was given, so one given with its default value is refused
        // too. An option added for videos only, in AddStillOptions for example, has to be listed
        // here as well.
        for (const char* videoOnly : {"--start", "--end", "--median", "--colours", "--deinterlace", "--square-pixels"}) {
          if (averageCmd->count(videoOnly) > 0) {
            std::cerr << "framvesta-cli: " << videoOnly << " applies to averaging a video, not a folder\n";
            return kExitUsage;
          }
        }
        return RunAverage(*average);
      }
      for (const char* folderOnly :
           {"--type", "--also-800x600", "--also-1024x768", "--auto-number", "--threads", "--trash-sources"}) {
        // --jpeg-quality and --quiet are in neither list because both forms of the command use
        // them.
        if (averageCmd->count(folderOnly) > 0) {
          std::cerr << "framvesta-cli: " << folderOnly << " applies to averaging a folder, not a video\n";
          return kExitUsage;
        }
      }
      // Works on a copy because the next steps replace the file and fill in the options that were
      // parsed into average.
      AverageVideoOptions v = *averageVideo;
      v.file = average->dir;
      // A drive or a disc image stands for one of its tracks, as for extract.
      if (const int r = ResolveSourceOrReport(&v.file, *averageTrack); r != kExitDone) return r;
      v.out = average->out;
      v.jpegQuality = average->jpegQuality;
      v.quiet = average->quiet;
      return RunAverageVideo(v);
    }
    if (enlargeCmd->parsed()) return RunEnlarge(*enlarge);
    if (renumberCmd->parsed()) return RunRenumber(*renumber);
    return -1;
  };
}
