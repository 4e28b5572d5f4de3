// The damage report of extract --report, decode --report and info --damage:
// the pictures of a walk that were decoded only in part or refused, per
// frame index, and why, as one JSON object.
//
// {
//   "file": "clip.mpg",
//   "ranges": [{"start": 0, "end": 249}],      the frames the walk was asked for
//   "frames_shown": 250,                        frames that came out of the walk
//   "damaged_pictures": 2,                      the length of "pictures"
//   "stream_ends_early": null,                  or {"after_frame": 120, "why": "..."}
//                                               when damage ended the walk
//   "pictures": [                               in frame order
//     {"frame": 37,                             frame index (0 is the first frame)
//      "type": "P",                             I, P, B or D
//      "structure": "frame",                    frame, top field or bottom field
//      "in_range": true,                        false: decoded only as a reference
//      "damage": "slice_broken",                slice_broken, incomplete or refused
//      "why": "a slice broke off ..."}
//   ]
// }
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "extract/ExtractionJob.h"
#include "tools/OutputSafety.h"

nlohmann::json DamageJson(const std::string& file, const std::vector<FrameRange>& ranges,
                          const JobSummary& summary);

// Where a report goes, checked before the run: "-" is standard output; a
// file is never one the run reads (reads), a name the run writes
// (outputs: the same path), a device, a FIFO, a folder or a symbolic link,
// and never a file that the run itself put there (a picture of the run).
struct ReportTarget {
  std::string path;
  CRunFiles reads;
  bool existed = false;
  uint64_t device = 0;
  uint64_t inode = 0;
};

// Checks path before the run; false, after a message, when no report may
// be written there.
bool PrepareDamageReport(const std::string& path, const std::string& input, const std::vector<std::string>& outputs,
                         ReportTarget* target);

// Writes the object to the target whole (under a temporary name renamed
// into place), after checking it again; false, after a message naming the
// file, when it cannot.
bool WriteDamageReport(const ReportTarget& target, const nlohmann::json& report);

// While it lives (when on), what the command prints on std::cout goes to
// standard error, so that standard output carries the report alone.
class StandardOutputAside {
 public:
  explicit StandardOutputAside(bool on);
  ~StandardOutputAside();
  StandardOutputAside(const StandardOutputAside&) = delete;
  StandardOutputAside& operator=(const StandardOutputAside&) = delete;

 private:
  std::streambuf* saved_ = nullptr;
};

// The same as readable lines, one per damaged picture.
void PrintDamage(std::ostream& out, const nlohmann::json& report);
