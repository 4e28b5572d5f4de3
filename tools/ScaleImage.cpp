// Batch enlarge (see ScaleImage.h). Before the run every source gets its
// output name, and two cases are refused up front because the parallel
// writes could otherwise lose a picture: a result that would replace another
// source, and two sources whose results share a name (a.JPG and a.jpg).
#include "tools/ScaleImage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <utility>

#include "image/DibImage.h"
#include "tools/MergeImage.h"
#include "tools/ParallelFiles.h"
#include "tools/RenumberFiles.h"
#include "image/Resample.h"
#include "drives/SrchDir.h"
#include "tools/ToolFiles.h"
#include "tools/ToolHost.h"

// A run has two phases. First the calling thread lists the sources and fixes one plan for each,
// with its output path and a possible refusal. Then workers read, enlarge and write the pictures,
// each filling the result slot of its file, while the finished callback turns the slots into the
// report and trashes sources on the calling thread. Plans are not changed once the workers start,
// so they are read without a lock.
const char* const kScaleChoiceNames[5] = {"x2", "x3", "640x480", "800x600", "1024x768"};

// The outputs are left untouched for an unknown choice. Choice 1 turns 320x240 into 960x720, while
// choices 2 to 4 ignore the source size.
bool ScaleTargetSize(int32_t choice, int32_t width, int32_t height, int32_t* targetWidth, int32_t* targetHeight) {
  switch (choice) {
    case 0: *targetWidth = 2 * width; *targetHeight = 2 * height; return true;
    case 1: *targetWidth = 3 * width; *targetHeight = 3 * height; return true;
    case 2: *targetWidth = 640; *targetHeight = 480; return true;
    case 3: *targetWidth = 800; *targetHeight = 600; return true;
    case 4: *targetWidth = 1024; *targetHeight = 768; return true;
    default: return false;
  }
}

// The dot is searched in the bare name, so a dot in a folder name cuts nothing off. With type 1,
// /in.d/a.b.BMP becomes a.b.bmp in the target folder.
std::string ScaleOutputPath(const std::string& targetDir, const std::string& sourcePath, int32_t sourceType) {
  const size_t slash = sourcePath.rfind('/');
  std::string name = slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return JoinPath(targetDir, name + (sourceType == 1 ? ".bmp" : ".jpg"));
}

namespace {

struct Plan {
  std::string output;
  std::string refusal;  // why this source is not enlarged, when it isn't
  bool inPlace = false;
  std::string temporary;  // in place with the sources trashed: the result's first name
};

// Written by the one worker that has the file, then read by the finished callback. With read false
// the file counts as unreadable and the other two fields are not looked at.
struct FileResult {
  bool read = false;
  bool ok = false;
  std::string why;
};

}  // namespace

ScaleReport ScaleImages(const ScaleParameters& params, IToolHost& host) {
  ScaleReport report;
  // A renumbering killed in this folder is completed first, so that every
  // picture is under its name.
  CompleteInterruptedRenumbering(params.sourceDir);
  const std::vector<std::string> files = ListMatches(params.sourceDir, SourcePattern(params.sourceType));
  report.filesFound = static_cast<int32_t>(files.size());
  if (files.empty()) return report;

  std::map<std::pair<dev_t, ino_t>, size_t> sourceIds;
  for (size_t i = 0; i < files.size(); ++i) {
    struct stat st;
    if (::stat(files[i].c_str(), &st) == 0) sourceIds.emplace(std::make_pair(st.st_dev, st.st_ino), i);
  }
  std::vector<Plan> plans(files.size());
  std::set<std::string> outputs;
  for (size_t i = 0; i < files.size(); ++i) {
    Plan& plan = plans[i];
    plan.output = ScaleOutputPath(params.targetDir, files[i], params.sourceType);
    struct stat st;
    if (::stat(plan.output.c_str(), &st) == 0) {
      const auto it = sourceIds.find({st.st_dev, st.st_ino});
      if (it != sourceIds.end() && it->second == i)
        plan.inPlace = true;
      else if (it != sourceIds.end())
        plan.refusal = "its result would replace the source picture " + files[it->second];
    }
    if (plan.refusal.empty() && !outputs.insert(plan.output).second)
      plan.refusal = "another picture's result has the same name";
  }

  // A result that takes its own source's place, with the sources going to
  // the trash, is written under a hidden name beside it first.
  const bool trashing = params.deleteSources && host.CanTrash();
  for (size_t i = 0; i < files.size(); ++i) {
    if (!plans[i].inPlace || !trashing) continue;
    const size_t slash = plans[i].output.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : plans[i].output.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? plans[i].output : plans[i].output.substr(slash + 1);
    if (name.size() > 200) name.resize(200);  // within NAME_MAX with what follows
    plans[i].temporary = folder + "." + name + "." + std::to_string(::getpid()) + "-enlarged" +
                         (params.sourceType == 1 ? ".bmp" : ".jpg");
  }

  std::vector<FileResult> results(files.size());
  std::vector<char> unread(files.size(), 0);
  // Each worker holds a source, its result and the resampler's rows: the
  // workers are as many as the memory budget holds, by the first readable
  // picture's size (a folder of frames holds pictures of one size).
  uint64_t perWorker = 0;
  for (size_t i = 0; i < files.size() && perWorker == 0; ++i) {
    int32_t w = 0;
    int32_t h = 0;
    int32_t tw = 0;
    int32_t th = 0;
    if (!ReadToolPictureSize(files[i], params.sourceType, &w, &h) ||
        !ScaleTargetSize(params.scaleChoice, w, h, &tw, &th))
      continue;
    const uint64_t source = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 3;
    const uint64_t result = static_cast<uint64_t>(tw) * static_cast<uint64_t>(th) * 3;
    perWorker = source + result + result * 3 / 4;
    if (i > 16) break;
  }
  const int32_t threads =
      ThreadsWithinMemory(params.threads > 0 ? params.threads : DefaultToolThreads(), perWorker);
  const ParallelOutcome run = RunFilesInParallel(
      files, 0, threads, host,
      [&](int32_t index, int32_t) {
        const size_t i = static_cast<size_t>(index);
        FileResult& r = results[i];
        CDibImage picture;
        if (!ReadToolPicture(files[i], params.sourceType, picture)) return;
        r.read = true;
        if (!plans[i].refusal.empty()) {
          r.why = plans[i].refusal;
          return;
        }
        int32_t w = 0;
        int32_t h = 0;
        if (!ScaleTargetSize(params.scaleChoice, picture.Width(), picture.Height(), &w, &h)) {
          r.why = "unknown scale";
          return;
        }
        if (w > dib::kMaxSide || h > dib::kMaxSide || static_cast<int64_t>(w) * h > dib::kMaxPixels) {
          r.why = "the result, " + std::to_string(w) + "x" + std::to_string(h) + ", is too large (at most " +
                  std::to_string(dib::kMaxPixels) + " pixels)";
          return;
        }
        CDibImage scaled;
        ResizeToFill(picture, scaled, w, h);
        picture.Clear();
        if (scaled.IsEmpty()) {
          r.why = "not enough memory for a " + std::to_string(w) + "x" + std::to_string(h) + " picture";
          return;
        }
        const PictureType type = params.sourceType == 1 ? PictureType::Bmp : PictureType::Jpeg;
        if (plans[i].inPlace && trashing) {
          // The original goes to the trash and the result takes its name;
          // the host's trash is asked from the calling thread.
          r.ok = WritePictureFile(scaled, plans[i].temporary, type, params.jpegQuality, PlaceMode::Replace, &r.why);
        } else {
          r.ok = WritePictureFile(scaled, plans[i].output, type, params.jpegQuality, PlaceMode::Replace, &r.why);
        }
      },
      [&](int32_t index) {
        const size_t i = static_cast<size_t>(index);
        const FileResult& r = results[i];
        if (!r.read) {
          ++report.unreadable;
          unread[i] = 1;
          return;
        }
        if (!r.ok) {
          if (report.failed++ == 0) report.firstFailure = plans[i].output + ": " + r.why;
          return;
        }
        if (plans[i].inPlace && trashing) {
          std::string why;
          if (!host.MoveToTrash(files[i], &why)) {
            ::unlink(plans[i].temporary.c_str());
            if (report.failed++ == 0)
              report.firstFailure = plans[i].output + ": the original could not go to the trash (" + why +
                                    "), so it stays and nothing replaced it";
            return;
          }
          ++report.trashed;
          const int error = RenameNoReplace(plans[i].temporary, plans[i].output);
          if (error != 0) {
            if (report.failed++ == 0)
              report.firstFailure = plans[i].output + ": the original is in the trash, but the result stays as " +
                                    plans[i].temporary + ": " + ErrorText(error);
            return;
          }
        }
        ++report.written;
        if (plans[i].inPlace) {
          ++report.replacedInPlace;
          return;
        }
        if (params.deleteSources && host.CanTrash()) {
          std::string why;
          if (host.MoveToTrash(files[i], &why))
            ++report.trashed;
          else if (report.trashFailed++ == 0)
            report.trashFailure = files[i] + ": " + why;
        }
      });
  for (size_t i = 0; i < files.size() && report.unreadableFiles.size() < kNamedFailures; ++i)
    if (unread[i]) report.unreadableFiles.push_back(files[i]);
  report.outcome = run.stopped ? ScaleOutcome::Stopped : ScaleOutcome::Done;
  return report;
}
