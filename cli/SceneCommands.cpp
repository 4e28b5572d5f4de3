// `framvesta-cli scenes` and `sheet` over the core's shot detection and
// contact sheet (stills/), with a progress line, Ctrl-C as the stop button
// and one summary line, as `extract` has them.
#include "cli/SceneCommands.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "cli/CliCommands.h"
#include "cli/CliProgress.h"
#include "cli/PictureManifest.h"
#include "cli/StillCliOptions.h"
#include "cli/ThreadsOption.h"
#include "extract/FrameNumberText.h"
#include "extract/PictureNaming.h"
#include "extract/PicturePrefix.h"
#include "stills/ContactSheet.h"
#include "stills/SceneStills.h"
#include "tools/OutputSafety.h"
#include "tools/ToolFiles.h"
#include "image/JpegFile.h"

namespace {

namespace fs = std::filesystem;

// Runs two subcommands over shot detection: one scans a range and writes a still per shot into a
// folder, the other draws frames of a range into a single contact sheet. AddSceneCommands binds
// the options to shared structs and returns a function that, once the command line is parsed,
// resolves the source and starts RunScenes or RunSheet. Both check range, names and output paths
// before BeginJob and put the shared JobState back to idle before they return. CliSceneHost takes
// the core's callbacks, shows progress and collects the paths and picture types a manifest needs.
struct ScenesOptions {
  std::string file;
  std::string out;
  std::string prefix;
  std::string start, end;
  int sensitivity = 50;
  double minShot = 0.5;
  bool best = false;
  bool bmp = false;
  bool png = false;
  int jpegQuality = kDefaultJpegQuality;
  StillOptions still;
  bool quiet = false;
  int track = 0;
  int32_t threads = 0;
  std::string name;      // --name TEMPLATE; empty: prefix + frame index
  std::string manifest;  // --manifest FILE; empty: none
  bool tag = false;
  bool noClobber = false;  // keep the stills whose names stand there already
  std::string progress;    // "json": one JSON object a line on standard error
};

// sensitivity and minShot matter only when scenes is set. There is no thread count here, so a scan
// for the sheet runs with the default of SceneOptions.
struct SheetOptions {
  std::string file;
  std::string out;
  std::string grid = "4x5";
  int width = 1280;
  bool scenes = false;
  int sensitivity = 50;
  double minShot = 0.5;
  std::string start, end;
  int jpegQuality = kDefaultJpegQuality;
  StillOptions still;
  bool quiet = false;
  int track = 0;
  std::string name;      // --name TEMPLATE: each frame's label; empty: its time and index
  std::string manifest;  // --manifest FILE: the sheet's frames; empty: none
};

// The frame rate is not known while the command line is parsed, so 1.0 stands in for it and the
// parsed number is dropped. Only the form of the text is judged here; ResolveRange works out the
// frame later from the same text.
const CLI::Validator kFrameArgument(
    [](std::string& text) -> std::string {
      int64_t frame = 0;
      if (ParseFrameArgument(text, 1.0, &frame) != FrameText::Invalid) return {};
      return "\"" + text + "\" is neither a frame index nor a time (m:s or h:m:s)";
    },
    "INDEX|TIME");

// The fourth conversion catches trailing text: "4x5" converts three items and passes, "4x5a"
// converts four and "4x" only two, and both are refused. RunSheet relies on this check when it
// scans the text again.
const CLI::Validator kGrid(
    [](std::string& text) -> std::string {
      int c = 0, r = 0;
      char x = 0, rest = 0;
      if (std::sscanf(text.c_str(), "%d%c%d%c", &c, &x, &r, &rest) == 3 && (x == 'x' || x == 'X') && c >= 1 &&
          c <= 32 && r >= 1 && r <= 64)
        return {};
      return "\"" + text + "\" is not COLSxROWS (1 to 32 columns, 1 to 64 rows)";
    },
    "COLSxROWS");

// The progress of a scan and of the pictures that follow it (a progress
// line, and --progress json when json is not null: the frames scanned,
// `done` before this host began, and the pictures written), and the facts of
// the pictures for a manifest.
class CliSceneHost : public IJobHost {
 public:
  // The progress line and the folder name are held by reference, so both must outlive the host,
  // and out must not be a temporary.
  CliSceneHost(ProgressLine& progress, const std::string& out, JsonProgress* json = nullptr, int32_t done = 0)
      : progress_(progress), out_(out), json_(json), done_(done) {}
  void FrameShown(const ShownFrame& frame) override {
    // A frame told for progress only has no picture type.
    if (frame.flags.pictureType != 0) types_[frame.index] = frame.flags.pictureType;
    progress_.Update(++done_);
    if (json_ != nullptr) json_->Update(done_, written_);
  }
  void PictureWritten(const std::string& path, int32_t index) override {
    pictures_.push_back({path, index, false});
    ++written_;
    if (json_ != nullptr) json_->Update(done_, written_);
  }
  // A kept picture joins the list, and so the manifest, but does not raise written_; the JSON
  // progress therefore counts new files only.
  void PictureKept(const std::string& path, int32_t index) override { pictures_.push_back({path, index, true}); }
  struct Picture {
    std::string path;
    int32_t index;
    bool kept;  // it stood there already (--no-clobber)
  };
  const std::vector<Picture>& Pictures() const { return pictures_; }
  int32_t Written() const { return written_; }
  // Gives 0 for a frame whose type was never reported, the same value FrameShown declines to
  // store, so 0 can be read as unknown.
  uint8_t TypeOf(int32_t index) const {
    const auto it = types_.find(index);
    return it != types_.end() ? it->second : 0;
  }
  // The progress line is finished first so that the message does not run into it. The picture is
  // not added to pictures_, which keeps failed files out of the manifest.
  void PictureNotWritten(const std::string& path, int32_t, const std::string& why) override {
    progress_.Finish();
    std::cerr << "framvesta-cli: cannot write " << path << ": " << why << "\n";
  }
  void PicturesCannotBeWritten(const std::string& path, int32_t, const std::string& why) override {
    progress_.Finish();
    std::cerr << "framvesta-cli: cannot write " << path << ": " << why << "; no picture can be written into "
              << out_ << ", so the job stops\n";
  }

 private:
  ProgressLine& progress_;
  const std::string& out_;
  JsonProgress* json_;
  int32_t done_;
  int32_t written_ = 0;
  std::map<int32_t, uint8_t> types_;
  std::vector<Picture> pictures_;
};

class QuietHost : public IJobHost {};


// Works in two passes within one job: FindSceneStills scans the range and picks the frames, then
// WriteSceneStills writes them. A stop during the first pass skips the second, but the manifest
// and the summary line are still produced.
int RunScenes(const ScenesOptions& o) {
  InstallStopHandler();
  StopAtOnceUntilJobBegins();
  StreamDetails stream;
  if (!ReadStreamOrReport(o.file, &stream, o.quiet)) return kExitInput;
  int32_t start = 0, end = 0;
  if (!ResolveRange(o.file, stream, o.start, o.end, &start, &end)) return kExitUsage;
  // The same naming object serves the picture writer and the manifest entries, so the times and
  // time codes in both come from one source.
  const std::shared_ptr<const CPictureNaming> names = NamingOrReport(o.file, o.prefix, stream, o.name);
  if (!names) return kExitUsage;
  if (!o.manifest.empty()) {
    if (!ManifestFormatKnown(o.manifest)) {
      std::cerr << "framvesta-cli: --manifest " << o.manifest << ": the name must end in .json or .csv\n";
      return kExitUsage;
    }
    // The manifest's name is checked before the scan, so a bad one costs no decoding time. Listing
    // the video in reads lets OutputRefusal turn down a manifest that would land on it.
    CRunFiles reads;
    reads.AddSource(o.file);
    if (const std::string why = OutputRefusal(o.manifest, reads); !why.empty()) {
      std::cerr << "framvesta-cli: --manifest " << o.manifest << " " << why << "; no manifest is written there\n";
      return kExitUsage;
    }
  }
  // Comes after the usage checks, so that a refused command line leaves no new folder behind.
  if (!MakeFolder(o.out)) return kExitWriteFailed;

  const auto began = std::chrono::steady_clock::now();
  const bool json = o.progress == "json";
  // Both ends of the range count: frames 10 to 19 give a total of 19 - 10 + 1 = 10.
  JsonProgress jsonLine(o.file, end - start + 1, began);
  SceneOptions scene;
  scene.sensitivity = o.sensitivity;
  scene.minShotSeconds = o.minShot;
  scene.best = o.best;
  scene.threads = o.threads;
  SetBrightness(100);
  BeginJob(JOB_CONVERTING);
  SceneScan scan;
  {
    // The block ends the scan's progress line and host before the ones for the pictures are made,
    // so two progress lines never exist at once.
    ProgressLine progress(end - start + 1, o.quiet || json);
    CliSceneHost host(progress, o.out, json ? &jsonLine : nullptr);
    scan = FindSceneStills(o.file, start, end, stream.framesPerSecond, scene, host);
  }
  // A stop is tested before the file is blamed, because a scan stopped at once has no frames
  // either. Both ways out must set the job idle themselves, as they leave before the common place
  // below.
  if (scan.framesScanned == 0) {
    JobState.store(JOB_IDLE);
    if (scan.summary.stopped || StopWasRequested()) {
      std::cout << "Stopped before the first frame; nothing was written\n";
      return StopExitStatus();
    }
    ReportInputError(o.file, "cannot be decoded");
    return kExitInput;
  }
  // Taken once and kept, since it decides whether stills are written, whether the manifest is
  // complete and what the summary says. A stop arriving later is caught through written.stopped or
  // by the last StopWasRequested.
  const bool scanStopped = scan.summary.stopped || StopWasRequested();
  const std::vector<int32_t> frames = SceneStillFrames(scan);
  JobParameters params;
  params.outputFolder = o.out;
  params.prefix = o.prefix;
  params.jpegQuality = o.jpegQuality;
  // The option parser lets --bmp and --png exclude each other, so at most one is set and the order
  // of the tests does not matter.
  params.format = o.bmp ? PictureFormat::Bmp : o.png ? PictureFormat::Png : PictureFormat::Jpeg;
  params.still = o.still;
  params.naming = names;
  params.tag = o.tag;
  params.keepExisting = o.noClobber;
  JobSummary written;
  ProgressLine progress(static_cast<int32_t>(frames.size()), o.quiet || json, "pictures");
  CliSceneHost host(progress, o.out, json ? &jsonLine : nullptr, scan.framesScanned);
  // After a stopped scan, written stays as constructed and the host's list stays empty, which the
  // manifest and the summary below can report without a special case.
  if (!scanStopped) WriteSceneStills(o.file, frames, params, host, &written);
  JobState.store(JOB_IDLE);
  progress.Finish();
  // Sent even when no still was written, so a reader of the JSON lines also gets closing counts
  // after a stop.
  if (json) jsonLine.Update(scan.framesScanned, host.Written(), true);
  // The manifest of what was written, also after a stop.
  bool manifestFailed = false;
  if (!o.manifest.empty()) {
    std::vector<ManifestEntry> entries;
    for (const CliSceneHost::Picture& p : host.Pictures()) {
      // The types come from the host of the writing pass, as the scan's host is already gone. For
      // a frame that pass reported no type for, TypeOf hands 0 to EntryFor.
      ManifestEntry e = EntryFor(*names, p.path, p.index, host.TypeOf(p.index));
      std::error_code sizeError;
      e.bytes = fs::file_size(p.path, sizeError);
      // On failure file_size returns the largest value of its type, which must not reach the
      // manifest as a size.
      if (sizeError) e.bytes = 0;
      e.kept = p.kept;
      entries.push_back(std::move(e));
    }
    const bool complete = !scanStopped && !written.stopped && !written.writesAbandoned && written.filesFailed == 0;
    // A failure is only remembered here, so that the summary is still printed and a more telling
    // exit status can come first.
    manifestFailed = !WriteManifest(o.manifest, entries, complete);
  }

  int32_t repeated = 0, blank = 0;
  for (const SceneShot& s : scan.shots) {
    // 0 is a valid value in both fields, so only a negative still means that the shot has none,
    // and a duplicateOf of 0 already marks a repeat.
    if (s.still < 0) ++blank;
    if (s.duplicateOf >= 0) ++repeated;
  }
  // A negative lastIndex means the scan named no last frame; the end of the requested range is
  // printed instead.
  const int32_t lastScanned = scan.summary.lastIndex >= 0 ? scan.summary.lastIndex : end;
  std::cout << "Wrote " << Plural(written.filesWritten, "still") << " of " << Plural(scan.shots.size(), "shot")
            << " in frames " << start << " to " << lastScanned << " into " << o.out << " in "
            << FormatSeconds(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  if (written.filesKept > 0)
    std::cout << "; kept " << Plural(written.filesKept, "still") << " that stood there already";
  if (repeated > 0) std::cout << "; " << repeated << " repeated an earlier still";
  if (blank > 0) std::cout << "; " << blank << " had only black, blank or damaged frames";
  if (scanStopped) std::cout << "; stopped during the scan after frame " << lastScanned << ", nothing written";
  else if (written.stopped) std::cout << "; stopped after frame " << written.lastIndex;
  if (scan.summary.damagedPictures > 0)
    std::cout << "; " << Plural(scan.summary.damagedPictures, "damaged picture") << " skipped";
  if (written.filesFailed > 0) std::cout << "; " << written.filesFailed << " could not be written";
  if (written.writesAbandoned) std::cout << "; stopped: " << written.abandonReason;
  std::cout << "\n";
  // The order ranks the outcomes: a stop comes before failed writes, those before a video that
  // ended early, and a failed manifest comes last. A stop requested after the last still was
  // written also gives the stop status.
  if (scanStopped || written.stopped || StopWasRequested()) return StopExitStatus();
  if (written.writesAbandoned) return kExitWriteFailed;
  if (written.filesFailed > 0) {
    std::cerr << "framvesta-cli: first failure: " << written.firstFailure << "\n";
    return kExitWriteFailed;
  }
  // Reported only after the stills found up to that point are on disk; they stay there although
  // the exit status tells of an input error.
  if (scan.summary.endedEarly) {
    ReportInputError(o.file, EarlyEndText(scan.summary, start, end));
    return kExitInput;
  }
  return manifestFailed ? kExitWriteFailed : kExitDone;
}

// The sheet's file type from the name: .png, or .jpg/.jpeg; false for any
// other name (the file would not be what its name says).
bool SheetTypeOf(const std::string& path, PictureType* type) {
  // The lower-cased extension is compared, so "a.b.PNG" counts as PNG. A name that is nothing but
  // ".png" has no extension for std::filesystem and is refused.
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".png") *type = PictureType::Png;
  else if (ext == ".jpg" || ext == ".jpeg") *type = PictureType::Jpeg;
  else return false;
  return true;
}

// The frames are chosen first, from shots or evenly spaced, then MakeContactSheet builds the image
// in memory and WritePictureFile puts it on disk in one step. Until that step nothing has been
// written to the target, so the stop messages before it can say so.
int RunSheet(const SheetOptions& o) {
  InstallStopHandler();
  StopAtOnceUntilJobBegins();
  StreamDetails stream;
  if (!ReadStreamOrReport(o.file, &stream, o.quiet)) return kExitInput;
  int32_t start = 0, end = 0;
  if (!ResolveRange(o.file, stream, o.start, o.end, &start, &end)) return kExitUsage;
  PictureType type = PictureType::Jpeg;
  if (!SheetTypeOf(o.out, &type)) {
    std::cerr << "framvesta-cli: --out " << o.out << ": the sheet's name must end in .jpg, .jpeg or .png\n";
    return kExitUsage;
  }
  std::error_code ec;
  // Never over the video or a file its disc image is made of, nor through a
  // link or into a special file.
  CRunFiles reads;
  // The same set serves three checks: the sheet's name, the manifest's name, and the manifest's
  // name again once the sheet exists.
  reads.AddSource(o.file);
  if (const std::string why = OutputRefusal(o.out, reads); !why.empty()) {
    std::cerr << "framvesta-cli: --out " << o.out << " " << why << "\n";
    return kExitUsage;
  }
  if (!o.manifest.empty()) {
    if (!ManifestFormatKnown(o.manifest)) {
      std::cerr << "framvesta-cli: --manifest " << o.manifest << ": the name must end in .json or .csv\n";
      return kExitUsage;
    }
    if (const std::string why = OutputRefusal(o.manifest, reads); !why.empty()) {
      std::cerr << "framvesta-cli: --manifest " << o.manifest << " " << why << "; no manifest is written there\n";
      return kExitUsage;
    }
    if (fs::absolute(o.manifest).lexically_normal() == fs::absolute(o.out).lexically_normal()) {
      std::cerr << "framvesta-cli: --manifest and --out name the same file " << o.out << "\n";
      return kExitUsage;
    }
  }
  // The names and times of the frames, for the labels (--name) and the
  // manifest.
  const std::shared_ptr<const CPictureNaming> names = NamingOrReport(o.file, "", stream, o.name);
  if (!names) return kExitUsage;
  // A bare name such as "sheet.jpg" has an empty parent, meaning the current folder, and there is
  // nothing to create.
  const fs::path parent = fs::path(o.out).parent_path();
  if (!parent.empty() && !MakeFolder(parent.string())) return kExitWriteFailed;
  SheetLayout layout;
  // %*c passes over the x without storing it, so "4x5" gives 4 columns and 5 rows. The result is
  // not tested because the default and each value accepted by kGrid have this form.
  std::sscanf(o.grid.c_str(), "%d%*c%d", &layout.columns, &layout.rows);
  layout.width = o.width;

  SetBrightness(100);
  BeginJob(JOB_CONVERTING);
  std::vector<int32_t> frames;
  double scanSeconds = 0;
  if (o.scenes) {
    SceneOptions scene;
    scene.sensitivity = o.sensitivity;
    scene.minShotSeconds = o.minShot;
    ProgressLine progress(end - start + 1, o.quiet);
    CliSceneHost host(progress, o.out);
    const SceneScan scan = FindSceneStills(o.file, start, end, stream.framesPerSecond, scene, host);
    // Read while the scan's progress line still exists; the final message adds it to the time of
    // the second line, so the printed duration covers both passes.
    scanSeconds = progress.Seconds();
    if (scan.summary.stopped || StopWasRequested()) {
      JobState.store(JOB_IDLE);
      progress.Finish();
      std::cout << "Stopped during the scan; nothing was written\n";
      return StopExitStatus();
    }
    frames = SceneStillFrames(scan);
    // Only a scan without a single frame counts as undecodable. When frames were scanned but no
    // still was chosen, the empty list goes on to MakeContactSheet.
    if (frames.empty() && scan.framesScanned == 0) {
      JobState.store(JOB_IDLE);
      ReportInputError(o.file, "cannot be decoded");
      return kExitInput;
    }
  } else {
    // Asks for as many frames as the grid has cells, 20 for 4x5. The validator's limits keep the
    // product at 32 * 64 = 2048 or less.
    frames = EvenSheetFrames(start, end, layout.columns * layout.rows);
  }
  SheetSource source;
  source.path = o.file;
  source.displayName = fs::path(o.file).filename().string();
  source.framesPerSecond = stream.framesPerSecond;
  source.frames = stream.lastIndex + 1;
  source.width = stream.headers.horizontal_size;
  source.height = stream.headers.vertical_size;
  // A size that cannot be read becomes 0 and does not stop the sheet.
  source.fileBytes = fs::file_size(o.file, ec);
  if (ec) source.fileBytes = 0;
  // The label function is left unset without --name. It captures the shared pointer by value, so
  // the naming stays alive as long as source does.
  if (!o.name.empty())
    source.label = [names](int32_t index, uint8_t pictureType) { return names->Name(index, pictureType); };
  ProgressLine progress(static_cast<int32_t>(frames.size()), o.quiet, "pictures");
  CliSceneHost host(progress, o.out);
  const SheetResult sheet = MakeContactSheet(source, frames, layout, o.still, host);
  // Set before the result is looked at, so that none of the returns below leaves the job marked as
  // running.
  JobState.store(JOB_IDLE);
  progress.Finish();
  // Tested before the empty image, so that a stop is not reported as a failure to make the sheet.
  if (sheet.stopped || StopWasRequested()) {
    std::cout << "Stopped; nothing was written\n";
    return StopExitStatus();
  }
  if (sheet.image.IsEmpty()) {
    // The wording of the error chooses the exit status: "decoded" means the input is at fault,
    // "narrow" below means a usage error, anything else a failed write. Changing these words where
    // the message is made changes the status given here.
    if (sheet.error.find("decoded") != std::string::npos) {
      ReportInputError(o.file, sheet.error);
      return kExitInput;
    }
    std::cerr << "framvesta-cli: cannot make the sheet: " << sheet.error << "\n";
    return sheet.error.find("narrow") != std::string::npos ? kExitUsage : kExitWriteFailed;
  }
  std::string why;
  if (!WritePictureFile(sheet.image, o.out, type, o.jpegQuality, PlaceMode::Replace, &why)) {
    std::cerr << "framvesta-cli: cannot write " << o.out << ": " << why << "\n";
    return kExitWriteFailed;
  }
  int32_t missing = 0;
  for (const SheetTile& t : sheet.tiles)
    if (!t.drawn) ++missing;
  bool manifestFailed = false;
  if (!o.manifest.empty()) {
    // A second name of the sheet written (a hard link) is refused too.
    CRunFiles written;
    written.Add(o.out);
    if (const std::string why = OutputRefusal(o.manifest, reads, &written); !why.empty()) {
      std::cerr << "framvesta-cli: --manifest " << o.manifest << " " << why << "; no manifest is written there\n";
      manifestFailed = true;
    } else {
      std::error_code sizeError;
      // Read once for all entries, since each of them names the sheet itself as its file.
      const uint64_t bytes = fs::file_size(o.out, sizeError);
      std::vector<ManifestEntry> entries;
      for (const SheetTile& t : sheet.tiles) {
        // A tile that was not drawn gets no entry. It has already been counted in missing, which
        // makes the manifest say it is not complete.
        if (!t.drawn) continue;
        ManifestEntry e = EntryFor(*names, o.out, t.frame, t.pictureType);
        e.bytes = sizeError ? 0 : bytes;
        entries.push_back(std::move(e));
      }
      manifestFailed = !WriteManifest(o.manifest, entries, missing == 0);
    }
  }
  // The number of frames includes tiles that could not be drawn; the next part of the line says
  // how many those were.
  std::cout << "Wrote a sheet of " << Plural(sheet.tiles.size(), "frame") << " (" << sheet.image.Width() << "x"
            << sheet.image.Height() << ") to " << o.out << " in " << FormatSeconds(scanSeconds + progress.Seconds());
  if (missing > 0) std::cout << "; " << missing << " could not be decoded";
  std::cout << "\n";
  // Undrawn frames outrank a failed manifest in the exit status. The sheet with the remaining
  // frames stays on disk.
  if (missing > 0) return kExitInput;
  return manifestFailed ? kExitWriteFailed : kExitDone;
}

// The validator refuses 0, so a track still at its initial 0 means the option was not given.
void AddTrack(CLI::App* cmd, int* track) {
  cmd->add_option("--track", *track,
                  "Of an optical drive or a Video CD image: the N-th MPEG track, counted from 1 "
                  "(default: the largest)")
      ->check(CLI::PositiveNumber);
}

// Shared by both subcommands, so that their limits cannot drift apart. The pointers are written to
// during parsing and must stay valid until then.
void AddDetectionOptions(CLI::App* cmd, int* sensitivity, double* minShot) {
  cmd->add_option("--sensitivity", *sensitivity,
                  "How readily a change of picture counts as a new shot, 1 to 100 (default 50)")
      ->check(CLI::Range(1, 100));
  cmd->add_option("--min-shot", *minShot,
                  "Shortest shot in seconds: a change sooner than this after the last one is not a new shot "
                  "(default 0.5)")
      ->check(CLI::Range(0.0, 3600.0));
}

}  // namespace

// The parser stores values into the option structs after this function has returned. They are
// therefore held by shared pointers that the returned function captures, and the caller must keep
// that function alive until parsing is done.
std::function<int()> AddSceneCommands(CLI::App& app) {
  auto scenes = std::make_shared<ScenesOptions>();
  CLI::App* scenesCmd =
      app.add_subcommand("scenes", "Find the shot changes and write one still per shot, named by its frame index");
  scenesCmd->add_option("FILE", scenes->file, "The video file")->required();
  scenesCmd->add_option("--out", scenes->out, "Target folder (created when missing)")->required();
  // For CLI11 an empty string from a validator means the value is accepted, and any other text is
  // the error shown. PrefixProblem follows the same convention, so only its non-empty answers are
  // wrapped with the offending prefix.
  scenesCmd->add_option("--prefix", scenes->prefix, "File-name prefix (no '/')")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            const std::string problem = PrefixProblem(text);
            return problem.empty() ? std::string() : "\"" + text + "\" " + problem;
          },
          "P"));
  scenesCmd->add_option("--start", scenes->start, "First frame: an index, or a time m:s or h:m:s")
      ->check(kFrameArgument);
  scenesCmd->add_option("--end", scenes->end, "Last frame: an index, or a time (clamped to the last frame)")
      ->check(kFrameArgument);
  AddDetectionOptions(scenesCmd, &scenes->sensitivity, &scenes->minShot);
  scenesCmd->add_option("--name", scenes->name,
                        "File names from a template, as extract takes it (the extension is added); default "
                        "{prefix}{frame}");
  scenesCmd->add_option("--manifest", scenes->manifest,
                        "Write the list of stills written here (.json or .csv, as extract writes it)");
  scenesCmd->add_flag("--tag", scenes->tag,
                      "Write the source, frame, time and time code into each picture (PNG tEXt, JPEG comment)");
  scenesCmd->add_flag("--best", scenes->best,
                      "Take the sharpest frame of each shot's first second instead of its first frame");
  CLI::Option* bmp = scenesCmd->add_flag("--bmp", scenes->bmp, "Write BMP files instead of JPEG");
  CLI::Option* png = scenesCmd->add_flag("--png", scenes->png, "Write lossless PNG files instead of JPEG");
  // One call is enough, as an exclusion in CLI11 works in both directions.
  png->excludes(bmp);
  // Excluded with --bmp and --png, because the quality applies only to JPEG stills.
  scenesCmd->add_option("--jpeg-quality", scenes->jpegQuality, "JPEG quality, 0 to 100")
      ->check(CLI::Range(0, 100))
      ->excludes(bmp)
      ->excludes(png);
  AddStillOptions(scenesCmd, scenes->still);
  scenesCmd->add_flag("--no-clobber", scenes->noClobber,
                      "Keep every still that is there already and write only the missing ones (to resume a "
                      "stopped run)");
  // Only "json" gets through, so RunScenes needs just one comparison and treats an empty text as
  // no JSON progress.
  scenesCmd->add_option("--progress", scenes->progress,
                        "json: one JSON object a line on standard error (source, frames_done: frames scanned, "
                        "frames_total, pictures_written, elapsed), also when it is not a terminal")
      ->check(CLI::IsMember({"json"}));
  AddThreadsOption(scenesCmd, scenes->threads, "Threads to scan with (default: the CPUs available)");
  scenesCmd->add_flag("--quiet", scenes->quiet, "No progress line");
  AddTrack(scenesCmd, &scenes->track);

  auto sheet = std::make_shared<SheetOptions>();
  CLI::App* sheetCmd = app.add_subcommand(
      "sheet", "Write a contact sheet: frames of a range in a grid, each with its time and frame index");
  sheetCmd->add_option("FILE", sheet->file, "The video file")->required();
  sheetCmd->add_option("--out", sheet->out, "The sheet: a .jpg or .png file")->required();
  sheetCmd->add_option("--grid", sheet->grid, "Columns x rows (default 4x5)")->check(kGrid);
  sheetCmd->add_option("--width", sheet->width, "Width of the sheet in pixels (default 1280)")
      ->check(CLI::Range(160, 16384));
  sheetCmd->add_flag("--scenes", sheet->scenes,
                     "One frame per shot (the still `scenes` would write) instead of evenly spaced frames; the "
                     "rows grow to hold them");
  AddDetectionOptions(sheetCmd, &sheet->sensitivity, &sheet->minShot);
  sheetCmd->add_option("--start", sheet->start, "First frame: an index, or a time m:s or h:m:s")
      ->check(kFrameArgument);
  sheetCmd->add_option("--end", sheet->end, "Last frame: an index, or a time (clamped to the last frame)")
      ->check(kFrameArgument);
  // Not tied to a format option, since the sheet's type follows from the name in --out and is
  // settled later by SheetTypeOf.
  sheetCmd->add_option("--jpeg-quality", sheet->jpegQuality, "JPEG quality of a .jpg sheet, 0 to 100")
      ->check(CLI::Range(0, 100));
  sheetCmd->add_option("--name", sheet->name,
                       "Label each frame with the name extract --name would give its picture (the same "
                       "template fields) instead of its time and frame index");
  sheetCmd->add_option("--manifest", sheet->manifest,
                       "Write the list of the sheet's frames here (.json or .csv, as extract writes it; each "
                       "entry's file is the sheet)");
  AddStillOptions(sheetCmd, sheet->still);
  sheetCmd->add_flag("--quiet", sheet->quiet, "No progress line");
  AddTrack(sheetCmd, &sheet->track);

  // Must be called after parsing, as it asks which subcommand was seen.
  return [scenesCmd, sheetCmd, scenes, sheet]() -> int {
    if (scenesCmd->parsed()) {
      // Gets the address of the file name, so the source it resolves from name and track can be
      // put there before RunScenes reads it. A status other than kExitDone ends the command with
      // that status.
      const int r = ResolveSourceOrReport(&scenes->file, scenes->track);
      return r != kExitDone ? r : RunScenes(*scenes);
    }
    if (sheetCmd->parsed()) {
      const int r = ResolveSourceOrReport(&sheet->file, sheet->track);
      return r != kExitDone ? r : RunSheet(*sheet);
    }
    // Tells the caller that neither of these two subcommands was given.
    return -1;
  };
}
