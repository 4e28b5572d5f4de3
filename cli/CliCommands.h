// The commands of framvesta-cli and their exit codes.
#pragma once

#include <cstdint>
#include <string>

#include <vector>

#include "extract/ExtractionJob.h"
#include "extract/FrameSource.h"
#include "extract/StillOptions.h"

constexpr int kExitDone = 0;
constexpr int kExitUsage = 2;
constexpr int kExitInput = 3;
constexpr int kExitWriteFailed = 4;
constexpr int kExitStopped = 130;

struct InfoOptions {
  std::string file;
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
  std::string file;
  std::string out;
  std::string prefix;
  std::string start;  // frame index or time; empty: the first frame
  std::string end;    // empty: the last frame
  int every = 0;
  bool intraOnly = false;
  bool bmp = false;
  int jpegQuality = 90;
  bool jpegFast = false;  // the fast JPEG encoding
  int brightness = 100;
  int smoothing = 0;
  bool png = false;
  std::vector<std::string> ranges;  // "A-B" each; empty: --start and --end
  StillOptions still;
  std::string report;  // the damage report's JSON file; empty: none
  int32_t threads = 0;  // threads the job may keep busy; 0: the CPUs available
  bool quiet = false;
};

int RunExtract(const ExtractOptions& options);

// `average VIDEO`: one still from a range of a video's frames.
struct AverageVideoOptions {
  std::string file;
  std::string out;    // .png, .bmp or .dib, else JPEG
  std::string start;  // frame index or time; empty: the first frame
  std::string end;    // empty: the last frame
  bool median = false;
  int jpegQuality = 90;
  StillOptions still;
  bool quiet = false;
};

int RunAverageVideo(const AverageVideoOptions& options);

// One sentence that names the file and says why it cannot be used.
void ReportInputError(const std::string& file, const std::string& cause);
// A drive or a disc image as FILE becomes the name of one of its tracks:
// track n counted from 1, or the largest when n is 0. Other files stay as
// they are (a track number for them is a usage error). kExitDone, or the
// exit code after a message saying why there is no such track.
int ResolveSourceOrReport(std::string* file, int track);
// Opens the file as the window does; on failure reports why and returns
// false.
// A scan that takes more than a second shows a progress line unless quiet.
bool ReadStreamOrReport(const std::string& file, StreamDetails* details, bool quiet = false);
// The frame range start..end from the --start and --end texts (empty: the
// first and the last frame), each an index or a time; false, with a message,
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
