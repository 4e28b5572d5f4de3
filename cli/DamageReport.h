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

nlohmann::json DamageJson(const std::string& file, const std::vector<FrameRange>& ranges,
                          const JobSummary& summary);

// Writes the object to path under a temporary name and renames it into
// place; false, after a message naming the file, when it cannot.
bool WriteDamageReport(const std::string& path, const nlohmann::json& report);

// The same as readable lines, one per damaged picture.
void PrintDamage(std::ostream& out, const nlohmann::json& report);
