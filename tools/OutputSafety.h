// The rules every output of a run obeys, in one place: a file is written
// never over a file the run reads (the input, and every file a disc image
// is made of), never over an output of the same run, never into a device,
// FIFO or socket, and never through a symbolic link.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

// The files of a run, known by device and inode, so that any name of one
// of them (a hard link, a path through another folder) is recognised.
class CRunFiles {
 public:
  // Adds the file at path (following links); a name that does not exist
  // adds nothing.
  void Add(const std::string& path);
  // Adds a video source: the file itself or, for a disc image or a track
  // inside one ("disc.cue/MPEGAV/AVSEQ01.DAT"), every file the image is
  // made of.
  void AddSource(const std::string& source);
  // True when path names one of the files.
  bool Holds(const std::string& path) const;
  bool Empty() const { return ids_.empty(); }

 private:
  std::set<std::pair<uint64_t, uint64_t>> ids_;
};

// Why a new file of this run may not be put at path, as a sentence fragment
// after the path ("is the video being read"), or empty when it may: path is
// one of the files read, one of the run's outputs (when given), a symbolic
// link, a folder, or a device, FIFO or socket.
std::string OutputRefusal(const std::string& path, const CRunFiles& reads, const CRunFiles* written = nullptr);
