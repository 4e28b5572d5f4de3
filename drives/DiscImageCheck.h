// What a disc-image file is made of, and whether it is sound enough to be
// handed to the CD image library. The library trusts an image's structure
// (a Nero image's chunk sizes and offsets, its track counts; a cue sheet's
// data file), so a crafted file could make it read outside its buffers or
// wait forever on a FIFO; every image is checked here first.
//
// Cue sheets (.cue) and cdrdao TOC files (.toc) are text that names the data
// file holding the sectors; a .bin is read through the cue sheet of the same
// name beside it; a Nero image (.nrg) carries its table of contents in
// chunks at its end, found through the footer in its last 8 or 12 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest cue sheet or TOC file read: larger text is no table of
// contents of a CD.
constexpr uint64_t kMaxCueSheetBytes = 1u << 20;

struct DiscImageLayout {
  // Why the image must not be opened, as a sentence fragment that follows
  // the image's name ("names the data file x.bin, which is missing"); empty
  // when it may be.
  std::string problem;
  // The file is no image of its kind at all (a cue sheet that is not text,
  // a .nrg without a Nero footer): it may be read as what it holds.
  bool notAnImage = false;
  // Every file the image is made of that exists: the image itself, the cue
  // sheet beside a .bin, the data files a sheet names.
  std::vector<std::string> files;
};

// Inspects the disc image at path (a file with a disc-image extension, or
// any file the image library may be given). Never blocks: a FIFO or device
// is refused without being opened for reading.
DiscImageLayout InspectDiscImage(const std::string& path);

// The structure check of a Nero image: tail holds the file's last bytes
// (at least the footer and everything from the footer's offset on, or the
// whole file), fileSize the size of the whole file. Empty when the image is
// sound, else why not. Also used on files of other names, since the image
// library takes any file for a Nero image whose footer says so.
std::string NeroImageProblem(const uint8_t* tail, size_t tailSize, uint64_t fileSize);

// True when the last bytes carry a Nero footer ("NERO" or "NER5").
bool HasNeroFooter(const uint8_t* tail, size_t tailSize);
