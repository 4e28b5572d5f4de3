// The commands of framvesta-cli and their exit codes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <vector>

#include "extract/ExtractionJob.h"
#include "extract/FrameSource.h"
#include "extract/PictureNaming.h"
#include "extract/StillOptions.h"
#include "image/JpegFile.h"

constexpr int kExitDone = 0;
constexpr int kExitUsage = 2;
constexpr int kExitInput = 3;
constexpr int kExitWriteFailed = 4;
constexpr int kExitStopped = 130;

struct InfoOptions {
  std::string file;
  std::string disc;  // the DVD the file is a title of; empty: none
  bool json = false;
  bool damage = false;  // decode every frame and list the damaged pictures
};

int RunInfo(const InfoOptions& options);

struct DecodeOptions {
  std::string file;
  std::string start;  // frame index or time; empty: the first frame
  std::string end;    // empty: the last frame
  std::string yuv;  // "-" for standard output
  bool null = false;
  std::string report;  // the damage report's JSON file; empty: none
  bool quiet = false;
  bool verbose = false;  // name the build of the fast routines in use
};

int RunDecode(const DecodeOptions& options);

struct ExtractOptions {
  std::string file;                // the source when files is empty
  std::vector<std::string> files;  // every source; several go into out/<stem>/ each
  std::string out;
  std::string prefix;
  std::string start;  // frame index or time; empty: the first frame
  std::string end;    // empty: the last frame
  int every = 0;
  bool intraOnly = false;
  bool bmp = false;
  int jpegQuality = kDefaultJpegQuality;
  bool jpegFast = false;  // the fast JPEG encoding
  int brightness = 100;
  int smoothing = 0;
  bool png = false;
  std::vector<std::string> ranges;  // "A-B" each; empty: --start and --end
  StillOptions still;
  std::string report;  // the damage report's JSON file; empty: none
  int32_t threads = 0;  // threads the job may keep busy; 0: the CPUs available
  bool quiet = false;
  std::string name;      // the name template (extract/PictureNaming.h); empty: prefix + "%06d"
  std::string manifest;  // the manifest's file (.json or .csv, cli/PictureManifest.h); empty: none
  bool tag = false;        // source, frame, time and time code into each PNG and JPEG picture
  bool noClobber = false;  // keep the pictures whose names stand there already
  std::string progress;    // "json": one JSON object a line on standard error
};

int RunExtract(const ExtractOptions& options);
// Every source of options.files (options.file when empty), each made usable
// by resolve first (a drive or disc image becomes one of its tracks; null:
// as given), into options.out, or with several sources into
// options.out/<stem>/ each. The worst exit status of them all; a stop ends
// the run. The manifest, if asked for, lists the pictures of every source.
int RunExtractSources(const ExtractOptions& options, const std::function<int(std::string*)>& resolve);
// The folder of a source among several: the stem of its name, "-2", "-3"
// ... added when the stem was used before (counted in used).
std::string SourceFolderName(const std::string& file, std::map<std::string, int>* used);

// `average VIDEO`: one still from a range of a video's frames.
struct AverageVideoOptions {
  std::string file;
  std::string out;    // .png, .bmp or .dib, else JPEG
  std::string start;  // frame index or time; empty: the first frame
  std::string end;    // empty: the last frame
  bool median = false;
  int jpegQuality = kDefaultJpegQuality;
  StillOptions still;
  bool quiet = false;
};

int RunAverageVideo(const AverageVideoOptions& options);

// One sentence that names the file and says why it cannot be used.
void ReportInputError(const std::string& file, const std::string& cause);
// "1 picture", "3 pictures".
std::string Plural(int64_t n, const char* word);
// Creates dir and the folders above it; false after a message saying why
// it cannot be made.
bool MakeFolder(const std::string& dir);
// A drive or a disc image as FILE becomes the name of one of its tracks:
// track n counted from 1, or the largest when n is 0. Other files stay as
// they are (a track number for them is a usage error). kExitDone, or the
// exit code after a message saying why there is no such track.
int ResolveSourceOrReport(std::string* file, int track);

// What the DVD options chose: --title (0: the main title), --angle (0: the
// first) and --chapter ("A" or "A-B"; empty: the whole title).
struct DvdChoice {
  int title = 0;
  int angle = 0;
  std::string chapter;
};
// The same for a DVD (a VIDEO_TS folder or its parent, an image, a drive):
// FILE becomes the name of the chosen title, *disc the DVD (untouched for
// other sources), and a chapter range limits every later frame range (see
// ResolveRange). The DVD options on another source are a usage error; an
// encrypted title is refused.
int ResolveSourceOrReport(std::string* file, int track, const DvdChoice& dvd, std::string* disc = nullptr);
// Opens the file as the window does; on failure reports why and returns
// false.
// A scan that takes more than a second shows a progress line unless quiet.
bool ReadStreamOrReport(const std::string& file, StreamDetails* details, bool quiet = false);
// The frame range start..end from the --start and --end texts (empty: the
// first and the last frame), each an index or a time; with a DVD chapter
// chosen, counted from the chapter's first frame and clamped to its last; false, with a message,
// for text that is neither, a start past the file's last frame, or an end
// before the start. An end past the last frame is clamped.
bool ResolveRange(const std::string& file, const StreamDetails& stream, const std::string& startText,
                  const std::string& endText, int32_t* start, int32_t* end);
// The ranges of the --range texts "A-B" (A and B each a frame index or a
// time); false, with a message, for a text that is not of that form or a
// range whose end lies before its start.
bool ResolveRanges(const std::string& file, const StreamDetails& stream, const std::vector<std::string>& texts,
                   std::vector<FrameRange>* ranges);
// The cause of a failed open or probe as a sentence fragment.
std::string DescribeOpenFailure(int32_t code);
// The names of a run's pictures from the --name template (the default one
// when it is empty), with the stream's rate and time codes; null, with the
// message said, for a template that is refused.
std::shared_ptr<const CPictureNaming> NamingOrReport(const std::string& file, const std::string& prefix,
                                                     const StreamDetails& stream, const std::string& name);
