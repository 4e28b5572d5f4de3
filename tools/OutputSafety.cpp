// The output rules (see OutputSafety.h).
#include "tools/OutputSafety.h"

#include <sys/stat.h>

#include "drives/DiscImageCheck.h"
#include "drives/VideoCd.h"

// stat follows links, so a link is recorded as the file it leads to; the set absorbs duplicates.
void CRunFiles::Add(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0)
    ids_.emplace(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
}

// For disc.cue/MPEGAV/AVSEQ01.DAT the first Add finds nothing, as disc.cue is a file and not a
// folder; the split then yields the disc whose parts are added.
void CRunFiles::AddSource(const std::string& source) {
  Add(source);
  std::string disc;
  std::string pathOnDisc;
  if (!SplitDiscPath(source, &disc, &pathOnDisc)) {
    // A file of a disc-image name that is no disc (a missing sheet) still
    // names its parts.
    if (!IsDiscImageName(source)) return;
    disc = source;
  }
  Add(disc);
  struct stat st {};
  // Only a regular file is inspected for parts, never a folder or device.
  if (::stat(disc.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  for (const std::string& part : InspectDiscImage(disc).files) Add(part);
}

bool CRunFiles::Holds(const std::string& path) const {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return ids_.count({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}) > 0;
}

std::string OutputRefusal(const std::string& path, const CRunFiles& reads, const CRunFiles* written) {
  if (path.empty()) return "is an empty name";
  struct stat st {};
  // lstat sees the link itself, so even a dangling one is refused below, while a name not in use
  // passes.
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (S_ISLNK(st.st_mode)) {
    // Holds follows the link, which allows the more precise reason here.
    if (reads.Holds(path)) return "is a link to a file being read; it is not written over";
    return "is a symbolic link; an output is never written through a link";
  }
  if (reads.Holds(path)) return "is a file being read; it is not written over";
  if (written != nullptr && written->Holds(path)) return "was written by this run already; it is not written over";
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (!S_ISREG(st.st_mode)) return "is a device, FIFO or socket, not a regular file";
  return {};
}
