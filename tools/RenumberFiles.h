// Renumbering: the extracted pictures of a folder renamed into one gap-free
// sequence prefix000000.jpg, prefix000001.jpg, ... in case-insensitive name
// order, JPEG and BMP files each numbered on their own. An existing file is
// never replaced: a rename whose new name is taken fails and is counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RenumberReport {
  int32_t found = 0;      // matching files of both types
  int32_t renamed = 0;
  int32_t unchanged = 0;  // already carried their new name
  int32_t failed = 0;
  std::string firstFailure;  // file and reason
};

// The plan of one extension (".jpg" or ".bmp"): the matching names of
// prefix + "*" + extension, sorted, each with its new name.
struct RenumberStep {
  std::string oldName;
  std::string newName;
};
std::vector<RenumberStep> PlanRenumbering(const std::string& folder, const std::string& prefix,
                                          const std::string& extension);

// Renumbers the ".jpg" files, then the ".bmp" files. When a new name still
// belongs to a file of the run that hasn't been renamed yet, the run goes
// through temporary names in two passes, so every file gets its number.
RenumberReport RenumberFiles(const std::string& folder, const std::string& prefix);
