// libdvdread's reader and file handles as owned objects, and the disc
// opened as libdvdread opens it (quietly: callers say what failed in their
// own words). Shared by the IFO parse and the reading of a title's sectors.
#pragma once

#include <dvdread/dvd_reader.h>

#include <cstdint>
#include <memory>
#include <string>

inline constexpr uint32_t kDvdSector = DVD_VIDEO_LB_LEN;  // 2048

struct DvdReaderDeleter {
  void operator()(dvd_reader_t* p) const { DVDClose(p); }
};
using DvdHandle = std::unique_ptr<dvd_reader_t, DvdReaderDeleter>;

struct DvdFileDeleter {
  void operator()(dvd_file_t* p) const { DVDCloseFile(p); }
};
using DvdFileHandle = std::unique_ptr<dvd_file_t, DvdFileDeleter>;

// The disc (a VIDEO_TS folder or its parent, its VIDEO_TS.IFO, an image or
// a drive) opened by libdvdread; null when it opens nothing.
DvdHandle OpenDvdReader(const std::string& disc);
