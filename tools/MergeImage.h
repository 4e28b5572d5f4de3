// Picture averaging: every picture of one type in a folder summed into one
// picture, typically many frames of a still scene to remove video noise.
// The pictures are aligned at their top-left corner; the result has the size
// of the first readable picture, and each pixel is divided by the number of
// pictures that covered it (a smaller or unreadable picture never darkens
// it). The sums are 32 bits wide (4 bytes per sample), which holds the sum
// of kMaxPictures pictures; the workers are as many as a memory budget
// allows for one picture each.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "image/DibImage.h"
#include "image/JpegFile.h"

class IToolHost;

// The running sums of an average: 3 sums (blue, green, red) per pixel, rows
// from the top, and the sizes of the covered rectangles. Add may be called
// from several threads at once; the rows are guarded in bands so that
// workers adding different pictures rarely wait for each other.
class CImageSum {
 public:
  // Zeroed sums of width x height; false when the memory can't be had.
  bool Reset(int32_t width, int32_t height);
  void Clear();
  // The most pictures whose sums 32 bits hold: 255 each.
  static constexpr int64_t kMaxPictures = 0xFFFFFFFFll / 255;
  // Adds the overlap of a 24-bit picture and the sums. `worker` picks the
  // band at which this call starts, to spread the workers over the bands.
  // False (nothing added) once kMaxPictures were added.
  bool Add(const CDibImage& picture, int32_t worker = 0);
  // The average: each byte the sum over the pictures covering that pixel,
  // divided by their number and rounded, halves up. False when empty or the
  // image can't be made.
  bool Build(CDibImage* result) const;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int64_t PicturesAdded() const;
  bool IsEmpty() const { return sums_.empty(); }

 private:
  static constexpr int32_t kBandRows = 16;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint32_t> sums_;
  std::vector<std::mutex> bands_;
  mutable std::mutex coverMutex_;
  // (covered width, covered height) -> pictures of that overlap.
  std::map<std::pair<int32_t, int32_t>, int64_t> covers_;
  int64_t reserved_ = 0;
};

struct MergeParameters {
  std::string sourceDir;
  int32_t sourceType = 1;  // 0 "*.jpg", 1 "*.bmp"
  std::string targetFile;
  bool resize800 = true;
  bool resize1024 = true;
  bool deleteSources = true;
  bool autoNumber = true;
  int32_t jpegQuality = kDefaultJpegQuality;
  int32_t threads = 0;  // 0: the CPUs this process may use
};

enum class MergeOutcome {
  NoFiles,      // no matching file in the folder
  NothingRead,  // no file could be read as a picture
  Stopped,      // stopped before the end: nothing written
  Done,         // the result (and its copies) written
  WriteFailed,  // a result file could not be written
};

struct MergeReport {
  MergeOutcome outcome = MergeOutcome::NoFiles;
  int32_t filesFound = 0;
  int32_t picturesAdded = 0;
  int32_t unreadable = 0;
  std::vector<std::string> unreadableFiles;  // the first few, in name order
  std::string targetFile;            // after auto-numbering
  std::vector<std::string> written;  // result files written
  std::string failure;               // the first write failure: file and reason
  int32_t trashed = 0;
  int32_t trashFailed = 0;
  std::string trashFailure;
};

// The source pattern of a type: "*.jpg" or "*.bmp".
const char* SourcePattern(int32_t sourceType);

// True for a name ending in .png (any case): the result is written as PNG
// (.bmp and .dib: BMP, anything else JPEG).
bool HasPngExtension(const std::string& path);

// The auto-numbered target: the trailing digits of the name are the start
// number (0 without digits), the part before them the prefix; the first
// prefix + "%06d" + extension from there on that doesn't exist. Numbers
// past 999999 simply get more digits, so an existing file is never named.
std::string AutoNumberTarget(const std::string& target);
// The same, taking only a number at which alsoFree(candidate) holds too
// (the names of the result's copies free as well).
std::string AutoNumberTarget(const std::string& target, const std::function<bool(const std::string&)>& alsoFree);

// The names of the resized copies: base + "_800x600" / "_1024x768" + ".jpg"
// or ".bmp", where base is the target without its extension.
std::string ResizedCopyName(const std::string& target, int32_t width, int32_t height, bool asBmp);

// One averaging run. Sources go to the host's trash (when asked and the host
// has one) only after every result file has been written.
MergeReport MergeImages(const MergeParameters& params, IToolHost& host);
