// Batch enlarge: every picture of one type in a folder scaled to a chosen
// size (x2, x3, or 640x480, 800x600, 1024x768 with the proportions kept and
// the overflow cropped) and written under its own name into a target folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "image/JpegFile.h"

class IToolHost;

// The list texts of the scale choices, in index order.
extern const char* const kScaleChoiceNames[5];

// The target size of a w x h picture for a scale choice; false for an
// unknown choice.
bool ScaleTargetSize(int32_t choice, int32_t width, int32_t height, int32_t* targetWidth, int32_t* targetHeight);

// targetDir + "/" (unless it ends with one) + the source's name without its
// extension + ".bmp" (type 1) or ".jpg" (type 0).
std::string ScaleOutputPath(const std::string& targetDir, const std::string& sourcePath, int32_t sourceType);

struct ScaleParameters {
  std::string sourceDir;
  std::string targetDir;
  int32_t sourceType = 1;  // 0 "*.jpg", 1 "*.bmp"; also the output type
  int32_t scaleChoice = 0;
  bool deleteSources = true;
  int32_t jpegQuality = kDefaultJpegQuality;
  int32_t threads = 0;  // 0: the CPUs this process may use
};

enum class ScaleOutcome { NoFiles, Stopped, Done };

struct ScaleReport {
  ScaleOutcome outcome = ScaleOutcome::NoFiles;
  int32_t filesFound = 0;
  int32_t written = 0;
  int32_t replacedInPlace = 0;  // results that replaced their own source
  int32_t unreadable = 0;
  std::vector<std::string> unreadableFiles;  // the first few, in name order
  int32_t failed = 0;           // results not written
  std::string firstFailure;     // file and reason
  int32_t trashed = 0;
  int32_t trashFailed = 0;
  std::string trashFailure;
};

// One run. Each result is written under a temporary name and renamed into
// place; its source goes to the host's trash (when asked and the host has
// one) only after that, and never when the result replaced the source.
ScaleReport ScaleImages(const ScaleParameters& params, IToolHost& host);
