// `framvesta-cli extract`: the conversion job of the window, with a progress
// line, Ctrl-C as the stop button and a one-line summary; several sources in
// one run, each into a folder of its own, with one manifest of them all.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CliCommands.h"
#include "cli/CliProgress.h"
#include "cli/DamageReport.h"
#include "cli/PictureManifest.h"
#include "extract/ExtractionJob.h"
#include "extract/FrameSource.h"
#include "extract/PictureNaming.h"
#include "tools/OutputSafety.h"
#include "decoder/input/MpegTypes.h"

namespace {

// Ranges that share frames would write those frames twice and count them
// twice: overlapping ranges become one (in frame order), and a note names
// the frames written. With --every or --intra-only the frames a range takes
// depend on where it starts, so overlapping ranges are refused there.
bool MergeOverlappingRanges(std::vector<FrameRange>* ranges, bool sampled) {
  // Works on a sorted copy, so the caller's list and its order stay untouched when nothing
  // overlaps or the ranges are refused.
  std::vector<FrameRange> sorted = *ranges;
  std::sort(sorted.begin(), sorted.end(), [](const FrameRange& a, const FrameRange& b) { return a.start < b.start; });
  bool overlap = false;
  // Checking neighbours is enough: once sorted by start, a range that reaches any later one also
  // reaches the next one. Ends are inclusive, so 0-10 and 10-20 overlap, while 0-10 and 11-20 do
  // not.
  for (size_t i = 1; i < sorted.size(); ++i) overlap = overlap || sorted[i].start <= sorted[i - 1].end;
  if (!overlap) return true;
  if (sampled) {
    std::cerr << "framvesta-cli: the --range options overlap; with --every or --intra-only give ranges that do "
                 "not share frames\n";
    return false;
  }
  std::vector<FrameRange> merged;
  for (const FrameRange& r : sorted) {
    // The + 1 also joins ranges that merely touch, once an overlap elsewhere has brought the code
    // here: 0-10, 5-20 and 21-30 become 0-30.
    if (!merged.empty() && r.start <= merged.back().end + 1) {
      // Takes the larger end because a range may lie inside the one before: after 0-100, the range
      // 10-20 must not shorten it to 20.
      merged.back().end = std::max(merged.back().end, r.end);
    } else {
      merged.push_back(r);
    }
  }
  std::cerr << "framvesta-cli: the --range options overlap; each frame is written once: frames ";
  for (size_t i = 0; i < merged.size(); ++i)
    std::cerr << (i > 0 ? ", " : "") << merged[i].start << " to " << merged[i].end;
  std::cerr << "\n";
  *ranges = std::move(merged);
  return true;
}


// What the sources of one run share: the manifest's entries and the progress
// of --progress json.
struct ExtractRun {
  // AddEntries appends the pictures of each source here, and RunExtractSources hands them to
  // WriteManifest after the last source.
  std::vector<ManifestEntry> entries;
  bool json = false;  // --progress json
  // Set once when the run is created and passed to each source's JsonProgress, so that the sources
  // share one starting time.
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// Receives the job's calls for one source: it counts frames and pictures for the progress output
// and, with facts on, collects what AddEntries needs afterwards. It keeps references to the
// progress line and the folder name, so both must outlive it.
class CliExtractHost : public IJobHost {
 public:
  // facts: keep each frame's picture type and each picture's name for the
  // manifest.
  CliExtractHost(ProgressLine& progress, JsonProgress* json, const std::string& out, bool facts)
      : progress_(progress), json_(json), out_(out), facts_(facts) {}
  bool WantsImages() const override { return false; }
  void FrameShown(const ShownFrame& frame) override {
    ++shown_;
    progress_.Update(shown_);
    if (json_ != nullptr) json_->Update(shown_, written_);
    // Keyed by frame index, because pictures are reported in separate calls that carry only the
    // index; AddEntries joins the two through TypeOf.
    if (facts_) types_[frame.index] = frame.flags.pictureType;
  }
  void PictureWritten(const std::string& path, int32_t index) override {
    ++written_;
    if (facts_) pictures_.push_back({path, index, false});
  }
  void PictureKept(const std::string& path, int32_t index) override {
    // A kept picture is listed for the manifest but does not add to written_.
    if (facts_) pictures_.push_back({path, index, true});
  }
  void PictureNotWritten(const std::string& path, int32_t, const std::string& why) override {
    // ExtractOne calls Finish again after the job, so Finish has to bear being repeated.
    progress_.Finish();
    std::cerr << "framvesta-cli: cannot write " << path << ": " << why << "\n";
  }
  void PicturesCannotBeWritten(const std::string& path, int32_t, const std::string& why) override {
    progress_.Finish();
    std::cerr << "framvesta-cli: cannot write " << path << ": " << why << "; no picture can be written into "
              << out_ << ", so the extraction stops\n";
  }

  struct Picture {
    std::string path;
    int32_t index;
    bool kept;
  };
  const std::vector<Picture>& Pictures() const { return pictures_; }
  // 0 means that no type was recorded: the frame was not shown, or facts is off.
  uint8_t TypeOf(int32_t index) const {
    const auto it = types_.find(index);
    return it != types_.end() ? it->second : 0;
  }
  int32_t Shown() const { return shown_; }
  int32_t Written() const { return written_; }

 private:
  ProgressLine& progress_;
  JsonProgress* json_;
  const std::string& out_;
  const bool facts_;
  int32_t shown_ = 0;
  int32_t written_ = 0;
  std::map<int32_t, uint8_t> types_;
  std::vector<Picture> pictures_;
};

// The manifest's entries of the pictures of one source.
void AddEntries(const CliExtractHost& host, const CPictureNaming& naming, const std::vector<FrameRange>& ranges,
                const JobSummary& summary, ExtractRun& run) {
  std::map<int32_t, std::string> damage;
  // Built through DamageJson so that the manifest gives the same reasons, word for word, as the
  // damage report.
  const nlohmann::json report = DamageJson(naming.Source().file, ranges, summary);
  for (const nlohmann::json& p : report["pictures"]) {
    // A frame can have several damage records. The first access creates an empty string, and later
    // reasons are added after "; ", so two records give "first; second".
    std::string& why = damage[p["frame"].get<int32_t>()];
    why += (why.empty() ? "" : "; ") + p["why"].get<std::string>();
  }
  // Without --manifest the host has collected no pictures, so this loop adds nothing.
  for (const CliExtractHost::Picture& p : host.Pictures()) {
    ManifestEntry e = EntryFor(naming, p.path, p.index, host.TypeOf(p.index));
    if (const auto it = damage.find(p.index); it != damage.end()) {
      e.damaged = true;
      e.damage = it->second;
    }
    // The size is read from disk once the job is over, for kept pictures too. If stat fails, the
    // entry keeps the size that EntryFor gave it.
    struct stat st;
    if (stat(p.path.c_str(), &st) == 0) e.bytes = static_cast<uint64_t>(st.st_size);
    e.kept = p.kept;
    run.entries.push_back(std::move(e));
  }
}

// One source into its folder.
int ExtractOne(const ExtractOptions& o, const std::string& file, const std::string& out, ExtractRun& run) {
  StreamDetails stream;
  if (!ReadStreamOrReport(file, &stream, o.quiet)) return kExitInput;
  std::vector<FrameRange> ranges;
  if (o.ranges.empty()) {
    FrameRange r;
    if (!ResolveRange(file, stream, o.start, o.end, &r.start, &r.end)) return kExitUsage;
    ranges.push_back(r);
  } else if (!ResolveRanges(file, stream, o.ranges, &ranges)) {
    return kExitUsage;
  } else if (!MergeOverlappingRanges(&ranges, o.every > 1 || o.intraOnly)) {
    return kExitUsage;
  }
  const std::shared_ptr<const CPictureNaming> naming = NamingOrReport(file, o.prefix, stream, o.name);
  if (!naming) return kExitUsage;
  ReportTarget report;
  // The list of outputs is empty here; a picture that the job puts at the report's path is caught
  // later by the identity check in WriteDamageReport.
  if (!o.report.empty() && !PrepareDamageReport(o.report, file, {}, &report)) return kExitWriteFailed;
  // With the report on standard output, the summary goes to standard error.
  StandardOutputAside aside(o.report == "-");
  // These two serve a single range only; several ranges are passed on and printed as a list.
  const int32_t start = ranges.front().start;
  const int32_t end = ranges.back().end;
  // Comes after the checks of range, naming and report path, so that a refusal there leaves no new
  // folder behind.
  if (!MakeFolder(out)) return kExitWriteFailed;

  JobParameters params;
  params.outputFolder = out;
  params.prefix = o.prefix;
  params.writeFiles = true;
  params.everyN = o.every;
  params.saveType = o.intraOnly ? SaveType::IntraOnly : SaveType::EveryNth;
  params.jpegQuality = o.jpegQuality;
  params.jpegFast = o.jpegFast;
  // A damage report tells every damaged picture of the range, saved or
  // not: then every picture is decoded.
  params.skipUnneeded = o.report.empty();
  // If both flags are set, bmp wins over png; JPEG is what remains when neither is.
  params.format = o.bmp ? PictureFormat::Bmp : o.png ? PictureFormat::Png : PictureFormat::Jpeg;
  params.still = o.still;
  params.smoothing = SmoothingOf(o.smoothing);
  params.threads = o.threads;
  // The default names stay the job's own, which the picture tools read.
  if (!naming->IsDefault() || o.tag) params.naming = naming;
  params.tag = o.tag;
  params.keepExisting = o.noClobber;
  SetBrightness(o.brightness);

  // Until a job begins, a stop acts at once, as RunExtractSources asked. From here on it shows in
  // summary.stopped or StopWasRequested, and the report, manifest entries and summary are still
  // produced.
  BeginJob(JOB_CONVERTING);
  int32_t frames = 0;
  // Ends are inclusive, so 0 to 249 counts 250 frames. The ranges share no frames by now, so none
  // is counted twice.
  for (const FrameRange& r : ranges) frames += r.end - r.start + 1;
  // Told to be quiet under --progress json, but still needed there, because the summary takes its
  // elapsed time from it.
  ProgressLine progress(frames, o.quiet || run.json);
  JsonProgress json(file, frames, run.started);
  JobSummary summary;
  CliExtractHost host(progress, run.json ? &json : nullptr, out, !o.manifest.empty());
  const WalkEnd result = ranges.size() == 1
                             ? ExtractFrames(file, start, end, start, host, params, &summary)
                             : ExtractFrameRanges(file, ranges, host, params, &summary);
  JobState.store(JOB_IDLE);
  progress.Finish();
  if (run.json) json.Update(host.Shown(), host.Written(), true);
  // Must come before the returns below, so that pictures already on disk reach the manifest even
  // when the source ended early or was stopped.
  AddEntries(host, *naming, ranges, summary, run);

  // A failure is only remembered here, so that the summary still gets printed; it decides the exit
  // code only if no earlier return does.
  const bool reportFailed = !o.report.empty() && !WriteDamageReport(report, DamageJson(file, ranges, summary));
  // Only for a walk that gave no frame at all; if some were shown, the code below tells how far it
  // got.
  if (result.Failed() && summary.framesShown == 0) {
    ReportInputError(file, "cannot be decoded");
    return kExitInput;
  }
  const bool stopped = summary.stopped || StopWasRequested();
  // A stop or a failed picture skips this branch, because each has its own exit code further down;
  // the summary there still mentions the stream damage.
  if (summary.endedEarly && !stopped && summary.filesFailed == 0) {
    // One sentence: where the walk ended, why, and what was written.
    std::string written = "wrote " + std::to_string(summary.filesWritten) + " picture" +
                          (summary.filesWritten == 1 ? "" : "s") + " into " + out;
    if (summary.damagedPictures > 0)
      written += "; " + std::to_string(summary.damagedPictures) + " damaged picture" +
                 (summary.damagedPictures == 1 ? "" : "s") + " decoded as far as they could be";
    ReportInputError(file, EarlyEndText(summary, ranges.front().start, ranges.back().end) + " (" + written + ")");
    return kExitInput;
  }
  std::cout << "Wrote " << summary.filesWritten << " picture" << (summary.filesWritten == 1 ? "" : "s")
            << " of frames ";
  if (ranges.size() == 1) {
    // A negative lastIndex is no frame number, so the requested end is printed instead.
    std::cout << start << " to " << (summary.lastIndex >= 0 ? summary.lastIndex : end);
  } else {
    for (size_t i = 0; i < ranges.size(); ++i)
      std::cout << (i > 0 ? ", " : "") << ranges[i].start << " to " << ranges[i].end;
  }
  std::cout << " into " << out << " in " << FormatSeconds(progress.Seconds());
  if (summary.filesKept > 0)
    std::cout << "; kept " << summary.filesKept << " picture" << (summary.filesKept == 1 ? "" : "s")
              << " that stood there already";
  if (summary.stopped) std::cout << "; stopped after frame " << summary.lastIndex;
  if (summary.decodeError) std::cout << "; the stream is damaged after frame " << summary.lastIndex;
  if (summary.damagedPictures > 0)
    std::cout << "; " << summary.damagedPictures << " damaged picture" << (summary.damagedPictures == 1 ? "" : "s")
              << " decoded as far as they could be";
  if (summary.filesFailed > 0) std::cout << "; " << summary.filesFailed << " could not be written";
  if (summary.writesAbandoned) std::cout << "; stopped: " << summary.abandonReason;
  std::cout << "\n";
  // The order decides which exit code wins when several things went wrong: a stop, then abandoned
  // writing, then single failed pictures, and the report last.
  if (summary.stopped || StopWasRequested()) return StopExitStatus();
  if (summary.writesAbandoned) return kExitWriteFailed;  // said in its one line
  if (summary.filesFailed > 0) {
    std::cerr << "framvesta-cli: first failure: " << summary.firstFailure << "\n";
    return kExitWriteFailed;
  }
  if (reportFailed) return kExitWriteFailed;
  return kExitDone;
}

}  // namespace

std::string SourceFolderName(const std::string& file, std::map<std::string, int>* used) {
  std::string stem = std::filesystem::path(file).stem().string();
  if (stem.empty() || stem == "." || stem == "..") stem = "video";
  const int n = ++(*used)[stem];
  return n == 1 ? stem : stem + "-" + std::to_string(n);
}

// Checks the options that concern the whole run before any source is opened, then handles the
// sources in turn. resolve, when set, may replace the name with the path to open; any result but
// kExitDone becomes that source's status, and ExtractOne is not called for it.
int RunExtractSources(const ExtractOptions& o, const std::function<int(std::string*)>& resolve) {
  // Before the first file is opened and its frames counted, which takes a
  // while on a large file.
  InstallStopHandler();
  StopAtOnceUntilJobBegins();
  std::vector<std::string> files = o.files;
  if (files.empty()) files.push_back(o.file);
  if (!o.manifest.empty()) {
    if (!ManifestFormatKnown(o.manifest)) {
      std::cerr << "framvesta-cli: --manifest " << o.manifest << ": the name must end in .json or .csv\n";
      return kExitUsage;
    }
    // The shared rules of outputs: never a file the run reads, never a
    // link, a folder or a device.
    CRunFiles reads;
    for (const std::string& f : files) reads.AddSource(f);
    // The report is entered beside the sources so that the manifest's path is checked against it
    // too; "-" names no file and is left out.
    if (!o.report.empty() && o.report != "-") reads.Add(o.report);
    if (const std::string why = OutputRefusal(o.manifest, reads); !why.empty()) {
      std::cerr << "framvesta-cli: --manifest " << o.manifest << " " << why << "; no manifest is written there\n";
      return kExitUsage;
    }
    // Compares the names as typed, so the result does not depend on the file existing yet.
    if (o.report == o.manifest) {
      std::cerr << "framvesta-cli: --manifest and --report name the same file " << o.manifest << "\n";
      return kExitUsage;
    }
  }
  if (files.size() > 1 && !o.report.empty()) {
    std::cerr << "framvesta-cli: --report describes one source; with several, --manifest says which pictures "
                 "were damaged\n";
    return kExitUsage;
  }
  ExtractRun run;
  run.json = o.progress == "json";
  std::map<std::string, int> used;
  int status = kExitDone;
  // Turns false once a source fails or the run is stopped, and tells WriteManifest whether the
  // entries cover the whole run.
  bool complete = true;
  for (const std::string& named : files) {
    if (StopWasRequested()) {
      complete = false;
      break;
    }
    // A copy, because resolve may change it, while the folder below is still named after the
    // source as given.
    std::string file = named;
    int r = resolve ? resolve(&file) : kExitDone;
    if (r == kExitDone) {
      // A single source goes straight into the output folder; with several, clip.mpg goes into a
      // "clip" folder below it.
      const std::string out = files.size() == 1
                                  ? o.out
                                  : (std::filesystem::path(o.out) / SourceFolderName(named, &used)).string();
      r = ExtractOne(o, file, out, run);
    }
    if (r != kExitDone) complete = false;
    // The highest code of all sources becomes the exit status, so a later success cannot hide an
    // earlier failure. The remaining sources are still tried unless the code is 128 or more.
    status = std::max(status, r);
    if (r >= 128) break;  // a stop ends the whole run
  }
  // Reached after failures and stops as well, so the manifest still lists the pictures collected
  // up to then.
  if (!o.manifest.empty() && !WriteManifest(o.manifest, run.entries, complete)) {
    status = std::max(status, kExitWriteFailed);
  }
  return status;
}

// An empty resolve tests false in the loop above, so the file name is used as given.
int RunExtract(const ExtractOptions& o) { return RunExtractSources(o, nullptr); }
