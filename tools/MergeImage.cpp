// Picture averaging (see MergeImage.h). The first readable picture, in the
// walk's name order, is read alone and fixes the size of the sums; the rest
// are read and added by the workers in any order, which integer sums make
// indifferent.
#include "tools/MergeImage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <new>
#include <set>

#include "image/JpegFile.h"
#include "tools/ParallelFiles.h"
#include "tools/RenumberFiles.h"
#include "image/Resample.h"
#include "drives/SrchDir.h"
#include "tools/ToolFiles.h"
#include "tools/OutputSafety.h"
#include "tools/ToolHost.h"

// Averages a folder of pictures into one. MergeImages lists the sources, sizes a CImageSum with
// Reset, lets parallel workers Add to it, turns the sums into a picture with Build, writes that
// with its optional resized copies, and trashes the used sources last. Add may run on several
// threads, since each band of rows has its own mutex and the picture counts have another. Reset,
// Clear and Build touch the sums without the band locks, so they must not overlap with an Add.
bool CImageSum::Reset(int32_t width, int32_t height) {
  Clear();
  if (width <= 0 || height <= 0) return false;
  try {
    sums_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    // The division rounds up, so a last band with fewer rows still gets its mutex. Mutexes can't
    // be copied or moved, hence a new vector in place of a resize.
    bands_ = std::vector<std::mutex>(static_cast<size_t>((height + kBandRows - 1) / kBandRows));
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

void CImageSum::Clear() {
  std::vector<uint32_t>().swap(sums_);
  bands_ = std::vector<std::mutex>();
  std::lock_guard<std::mutex> lock(coverMutex_);
  covers_.clear();
  reserved_ = 0;
  width_ = height_ = 0;
}

bool CImageSum::Add(const CDibImage& picture, int32_t worker) {
  if (sums_.empty() || picture.IsEmpty() || picture.GetBitsPerPixel() != 24) return false;
  {
    // A place among the pictures the 32-bit sums can hold, taken first.
    std::lock_guard<std::mutex> lock(coverMutex_);
    if (reserved_ >= kMaxPictures) return false;
    ++reserved_;
  }
  const int32_t rows = std::min(picture.Height(), height_);
  const int32_t cols = std::min(picture.Width(), width_);
  const int32_t bandCount = (rows + kBandRows - 1) / kBandRows;
  const size_t sumStride = static_cast<size_t>(width_) * 3;
  const size_t bytes = static_cast<size_t>(cols) * 3;
  for (int32_t i = 0; i < bandCount; ++i) {
    const int32_t band = (worker * 7 + i) % bandCount;
    const int32_t first = band * kBandRows;
    const int32_t last = std::min(rows, first + kBandRows);
    std::lock_guard<std::mutex> lock(bands_[static_cast<size_t>(band)]);
    for (int32_t y = first; y < last; ++y) {
      const uint8_t* src = picture.RowFromTop(y);
      uint32_t* dst = sums_.data() + static_cast<size_t>(y) * sumStride;
      for (size_t x = 0; x < bytes; ++x) dst[x] += src[x];
    }
  }
  std::lock_guard<std::mutex> lock(coverMutex_);
  ++covers_[{cols, rows}];
  return true;
}

int64_t CImageSum::PicturesAdded() const {
  std::lock_guard<std::mutex> lock(coverMutex_);
  int64_t n = 0;
  for (const auto& [size, count] : covers_) n += count;
  return n;
}

bool CImageSum::Build(CDibImage* result) const {
  if (sums_.empty() || !result->Create(width_, height_, 24)) return false;
  std::vector<std::pair<std::pair<int32_t, int32_t>, int64_t>> covers;
  {
    std::lock_guard<std::mutex> lock(coverMutex_);
    covers.assign(covers_.begin(), covers_.end());
  }
  // Pictures covering column x of row y: those whose overlap is wider than x
  // and taller than y, counted per row as a suffix sum over the widths.
  std::vector<int64_t> perColumn(static_cast<size_t>(width_) + 1);
  const size_t sumStride = static_cast<size_t>(width_) * 3;
  for (int32_t y = 0; y < height_; ++y) {
    std::fill(perColumn.begin(), perColumn.end(), 0);
    for (const auto& [size, count] : covers)
      if (size.second > y) perColumn[static_cast<size_t>(size.first - 1)] += count;
    for (int32_t x = width_ - 1; x > 0; --x) perColumn[static_cast<size_t>(x - 1)] += perColumn[static_cast<size_t>(x)];
    const uint32_t* src = sums_.data() + static_cast<size_t>(y) * sumStride;
    uint8_t* dst = result->RowFromTop(y);
    for (int32_t x = 0; x < width_; ++x) {
      const uint64_t n = static_cast<uint64_t>(perColumn[static_cast<size_t>(x)]);
      for (int c = 0; c < 3; ++c) {
        const uint64_t s = src[static_cast<size_t>(x) * 3 + c];
        // floor(s / n + 1/2) in integers: no float rounding at exact halves.
        const uint64_t v = n == 0 ? 0 : (2 * s + n) / (2 * n);
        dst[static_cast<size_t>(x) * 3 + c] = static_cast<uint8_t>(std::min<uint64_t>(v, 255));
      }
    }
  }
  return true;
}

const char* SourcePattern(int32_t sourceType) { return sourceType == 0 ? "*.jpg" : "*.bmp"; }

bool HasPngExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || path.size() - dot != 4) return false;
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".png";
}

namespace {

// Splits the last component of path at its last dot: base (folder and name)
// and extension (with the dot; empty when there is none).
void SplitExtension(const std::string& path, std::string* base, std::string* ext) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/a.b/c" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    *base = path;
    ext->clear();
  } else {
    *base = path.substr(0, dot);
    *ext = path.substr(dot);
  }
}

// lstat doesn't follow links, so a link whose target is gone still counts as a taken name.
bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

std::string AutoNumberTarget(const std::string& target) {
  return AutoNumberTarget(target, [](const std::string&) { return true; });
}

std::string AutoNumberTarget(const std::string& target, const std::function<bool(const std::string&)>& alsoFree) {
  if (target.empty()) return target;
  std::string base;
  std::string ext;
  SplitExtension(target, &base, &ext);
  const size_t slash = base.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t digits = base.size();
  // At most 18 digits make the number, so it always fits 64 bits; longer
  // runs keep their first digits in the prefix.
  while (digits > nameStart && base.size() - digits < 18 && base[digits - 1] >= '0' && base[digits - 1] <= '9')
    --digits;
  uint64_t n = 0;
  for (size_t i = digits; i < base.size(); ++i) n = n * 10 + static_cast<uint64_t>(base[i] - '0');
  const std::string prefix = base.substr(0, digits);
  for (;; ++n) {
    char number[32];
    std::snprintf(number, sizeof number, "%06llu", static_cast<unsigned long long>(n));
    std::string candidate = prefix + number + ext;
    if (!PathExists(candidate) && alsoFree(candidate)) return candidate;
  }
}

// The ending follows the format written, not the target's own extension: sum.jpg at 800x600 gives
// sum_800x600.jpg.
std::string ResizedCopyName(const std::string& target, int32_t width, int32_t height, bool asBmp) {
  std::string base;
  std::string ext;
  SplitExtension(target, &base, &ext);
  return base + "_" + std::to_string(width) + "x" + std::to_string(height) + (asBmp ? ".bmp" : ".jpg");
}

MergeReport MergeImages(const MergeParameters& params, IToolHost& host) {
  MergeReport report;
  report.targetFile = params.targetFile;
  // A renumbering killed in this folder is completed first, so that every
  // picture is under its name.
  CompleteInterruptedRenumbering(params.sourceDir);
  const std::vector<std::string> files = ListMatches(params.sourceDir, SourcePattern(params.sourceType));
  report.filesFound = static_cast<int32_t>(files.size());
  if (files.empty()) return report;
  if (params.autoNumber) report.targetFile = AutoNumberTarget(report.targetFile);

  CImageSum sums;
  CDibImage only;  // the one picture, when it is the last file
  std::vector<char> added(files.size(), 0);
  std::atomic<int32_t> unreadable{0};
  std::vector<char> unread(files.size(), 0);
  // The first readable picture fixes the size; it is read on this thread.
  int32_t first = 0;
  bool stopped = false;
  for (; first < report.filesFound; ++first) {
    host.PumpMessages();
    if (host.StopRequested()) {
      stopped = true;
      break;
    }
    CDibImage picture;
    const bool read = ReadToolPicture(files[static_cast<size_t>(first)], params.sourceType, picture);
    host.FileStarted(files[static_cast<size_t>(first)], first, report.filesFound);
    if (!read) {
      ++unreadable;
      unread[static_cast<size_t>(first)] = 1;
      continue;
    }
    if (first + 1 == report.filesFound) {
      // No file follows: the average of one picture is the picture, and no
      // sums are needed (a single very large picture takes its own memory
      // only).
      only = std::move(picture);
      added[static_cast<size_t>(first)] = 1;
      break;
    }
    if (!sums.Reset(picture.Width(), picture.Height())) {
      report.outcome = MergeOutcome::WriteFailed;
      report.failure = "not enough memory for the sums of " + std::to_string(picture.Width()) + "x" +
                       std::to_string(picture.Height()) + " pictures";
      return report;
    }
    sums.Add(picture);
    added[static_cast<size_t>(first)] = 1;
    break;
  }
  if (!stopped && first + 1 < report.filesFound) {
    // One picture in memory per worker, within the tools' memory budget.
    const uint64_t pictureBytes = static_cast<uint64_t>(sums.Width()) * static_cast<uint64_t>(sums.Height()) * 3;
    const int32_t threads =
        ThreadsWithinMemory(params.threads > 0 ? params.threads : DefaultToolThreads(), pictureBytes + pictureBytes / 4);
    const ParallelOutcome run = RunFilesInParallel(
        files, first + 1, threads, host,
        [&](int32_t index, int32_t worker) {
          CDibImage picture;
          if (!ReadToolPicture(files[static_cast<size_t>(index)], params.sourceType, picture)) {
            ++unreadable;
            unread[static_cast<size_t>(index)] = 1;
            return;
          }
          if (sums.Add(picture, worker)) added[static_cast<size_t>(index)] = 1;
        },
        [](int32_t) {});
    stopped = run.stopped;
  }
  report.unreadable = unreadable.load();
  for (size_t i = 0; i < files.size() && report.unreadableFiles.size() < kNamedFailures; ++i)
    if (unread[i]) report.unreadableFiles.push_back(files[i]);
  report.picturesAdded = only.IsEmpty() ? static_cast<int32_t>(sums.PicturesAdded()) : 1;
  if (stopped) {
    report.outcome = MergeOutcome::Stopped;
    return report;
  }
  if (sums.IsEmpty() && only.IsEmpty()) {
    report.outcome = MergeOutcome::NothingRead;
    return report;
  }

  CDibImage result;
  if (!only.IsEmpty()) {
    result = std::move(only);
  } else if (!sums.Build(&result)) {
    report.outcome = MergeOutcome::WriteFailed;
    report.failure = "not enough memory for the result";
    return report;
  }
  sums.Clear();
  const bool asBmp = HasBitmapExtension(report.targetFile);
  const bool asPng = HasPngExtension(report.targetFile);
  const PictureType type = asBmp ? PictureType::Bmp : asPng ? PictureType::Png : PictureType::Jpeg;
  const std::pair<int32_t, int32_t> copies[] = {{800, 600}, {1024, 768}};
  const bool wanted[] = {params.resize800, params.resize1024};
  auto copyName = [&](const std::string& target, int i) {
    std::string name = ResizedCopyName(target, copies[i].first, copies[i].second, asBmp);
    if (asPng) name.replace(name.size() - 4, 4, ".png");
    return name;
  };
  // Every file the run writes passes the same checks: never a source unless
  // that source goes to the trash first, never a link, a folder or a
  // special file. Under auto-numbering nothing is ever replaced: the number
  // is one at which the result and each of its copies are free.
  CRunFiles sources;
  for (const std::string& f : files) sources.Add(f);
  const bool trashing = params.deleteSources && host.CanTrash();
  std::set<std::string> replacedSources;  // names whose source went to the trash for a result
  if (params.autoNumber) {
    report.targetFile = AutoNumberTarget(report.targetFile, [&](const std::string& candidate) {
      for (int i = 0; i < 2; ++i)
        if (wanted[i] && PathExists(copyName(candidate, i))) return false;
      return true;
    });
  } else {
    std::vector<std::string> names{report.targetFile};
    for (int i = 0; i < 2; ++i)
      if (wanted[i]) names.push_back(copyName(report.targetFile, i));
    for (const std::string& name : names) {
      const std::string why = OutputRefusal(name, sources);
      if (why.empty() || (trashing && sources.Holds(name) && !IsSymbolicLink(name))) continue;
      report.outcome = MergeOutcome::WriteFailed;
      report.failure = name + ": " + (sources.Holds(name) ? "is one of the pictures being averaged; it is not written over" : why);
      return report;
    }
  }
  auto write = [&](const CDibImage& image, const std::string& path) {
    std::string why;
    int error = 0;
    bool ok = false;
    if (params.autoNumber) {
      ok = WritePictureFile(image, path, type, params.jpegQuality, PlaceMode::NoReplace, &why, &error);
    } else if (trashing && sources.Holds(path)) {
      ok = ReplaceThroughTrash(image, path, type, params.jpegQuality, host, &why);
      if (ok) replacedSources.insert(path);
    } else {
      ok = WritePictureFile(image, path, type, params.jpegQuality, PlaceMode::Replace, &why, &error);
    }
    if (ok) {
      report.written.push_back(path);
      return 0;
    }
    if (report.failure.empty() || params.autoNumber) report.failure = path + ": " + why;
    return error != 0 ? error : EIO;
  };
  // An auto-numbered name is claimed without replacing: when another file
  // took it meanwhile, the next free number is tried.
  bool ok = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int error = write(result, report.targetFile);
    ok = error == 0;
    if (ok || !params.autoNumber || error != EEXIST) break;
    report.targetFile = AutoNumberTarget(report.targetFile);
  }
  for (int i = 0; ok && i < 2; ++i) {
    if (!wanted[i]) continue;
    host.ShowResizing(copies[i].first, copies[i].second);
    host.PumpMessages();
    CDibImage copy;
    ResizeToFill(result, copy, copies[i].first, copies[i].second);
    const std::string name = copyName(report.targetFile, i);
    if (copy.IsEmpty()) {
      report.failure = name + ": not enough memory";
      ok = false;
    } else {
      ok = write(copy, name) == 0;
    }
  }
  if (!ok) {
    report.outcome = MergeOutcome::WriteFailed;
    return report;
  }
  report.outcome = MergeOutcome::Done;
  if (trashing) {
    report.trashed += static_cast<int32_t>(replacedSources.size());
    for (size_t i = 0; i < files.size(); ++i) {
      if (!added[i]) continue;
      // A source whose name a result took went to the trash already; the
      // file under its name is the result now.
      bool isResult = false;
      for (const std::string& w : report.written) {
        std::error_code ec;
        if (std::filesystem::equivalent(files[i], w, ec)) isResult = true;
      }
      if (isResult) continue;
      std::string why;
      if (host.MoveToTrash(files[i], &why)) {
        ++report.trashed;
      } else {
        if (report.trashFailed++ == 0) report.trashFailure = files[i] + ": " + why;
      }
    }
  }
  return report;
}
