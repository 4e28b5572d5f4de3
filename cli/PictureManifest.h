// The manifest of extract --manifest FILE: every picture a run put under its
// name, with the facts of its frame, as JSON (FILE ends in .json) or CSV
// (.csv). Written whole at the end of the run, also after a stop (then with
// the pictures written until the stop and "complete": false), under a
// temporary name renamed into place.
//
// JSON, one object:
// {
//   "manifest": "framvesta-pictures",   what the file is
//   "version": 1,                       of this layout
//   "complete": true,                   false: stopped or failed before the end
//   "pictures": [                       in the order they were written
//     {"file": "out/000012.jpg",        the picture, as named on the command line
//      "source": "clip.mpg",            the video file it was made from
//      "frame": 12,                     frame index (0 is the file's first frame)
//      "time": 0.48,                    display time in seconds (frame / frame rate)
//      "timecode": "00:00:00:12",       GOP time code hh:mm:ss:ff (";" before ff: drop frame)
//      "type": "I",                     picture coding type: I, P, B or D
//      "damaged": false,                whether the frame was decoded only in part
//      "damage": null,                  or why, as the damage report says it
//      "bytes": 10452,                  the file's size
//      "kept": false}                   true: it stood there already (--no-clobber)
//   ]
// }
//
// CSV: a header line "file,source,frame,time,timecode,type,damaged,damage,
// bytes,kept", then one line per picture with the same fields (RFC 4180
// quoting; damaged and kept as true/false, damage empty when none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extract/PictureNaming.h"

// The schema above, for --help.
extern const char* const kManifestHelp;

struct ManifestEntry {
  std::string file;
  std::string source;
  int32_t frame = 0;
  double time = 0;
  std::string timecode;
  std::string type;
  bool damaged = false;
  std::string damage;  // empty when not damaged
  uint64_t bytes = 0;
  bool kept = false;
};

// The entry of file, which shows frame (picture_coding_type pictureType) of
// the naming's source, with the frame's time and time code; the rest is the
// caller's.
ManifestEntry EntryFor(const CPictureNaming& naming, const std::string& file, int32_t frame, uint8_t pictureType);

// Whether path names a manifest format: ".json" or ".csv" (any case).
bool ManifestFormatKnown(const std::string& path);

// Writes the manifest under a temporary name in its folder and renames it
// into place (a link at path is replaced, never followed); false, after a
// message naming the file, when it cannot.
bool WriteManifest(const std::string& path, const std::vector<ManifestEntry>& entries, bool complete);
