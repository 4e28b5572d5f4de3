// Renumbering: the extracted pictures of a folder (the prefix, taken
// literally, then digits, then .jpg or .bmp) renamed into one gap-free
// sequence prefix000000.jpg, prefix000001.jpg, ... in case-insensitive name
// order, JPEG and BMP files each numbered on their own. An existing file is
// never replaced: a rename whose new name is taken fails and is counted. A
// run interrupted half way (killed, or the machine stopped) is completed by
// the next run in the folder from the journal it left there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the completion of an interrupted run did.
struct RenumberRecovery {
  bool found = false;          // a journal was there
  bool rolledForward = false;  // the second pass was completed (else the first rolled back)
  int32_t restored = 0;        // files put back under a name
  int32_t misplaced = 0;       // of those, under another name than planned
  std::string firstMisplaced;
  int32_t failed = 0;          // left under their temporary names
  std::string firstFailure;
};

struct RenumberReport {
  RenumberRecovery recovery;
  int32_t found = 0;      // matching files of both types
  int32_t renamed = 0;
  int32_t unchanged = 0;  // already carried their new name
  int32_t failed = 0;
  std::string firstFailure;  // file and reason
};

// The plan of one extension (".jpg" or ".bmp"): the regular files named
// prefix + digits + extension, sorted, each with its new name.
struct RenumberStep {
  std::string oldName;
  std::string newName;
};
std::vector<RenumberStep> PlanRenumbering(const std::string& folder, const std::string& prefix,
                                          const std::string& extension);

// Completes a renumbering of the folder that was interrupted, when its
// journal is there; every tool run in a folder calls it first.
RenumberRecovery CompleteInterruptedRenumbering(const std::string& folder);

// Completes an interrupted run first, then renumbers the ".jpg" files, then
// the ".bmp" files. When a new name still
// belongs to a file of the run that hasn't been renamed yet, the run goes
// through temporary names in two passes, so every file gets its number.
RenumberReport RenumberFiles(const std::string& folder, const std::string& prefix);
