// DVD-Video titles through libdvdread (see DvdVideo.h): what a disc is,
// its titles and a title's sectors come from the IFO parse, which the
// helper program runs (DvdIfoParse.h, DvdIfoHelper.h); the sectors of the
// VOB files are read here, through libdvdread's block reads.
#include "discs/DvdVideo.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "discs/DvdIfoHelper.h"
#include "discs/DvdReader.h"
#include "drives/VideoCd.h"

const char* const kDvdEncryptedMessage = "this title is encrypted (CSS) and cannot be read without libdvdcss";

namespace {

constexpr uint32_t kSector = kDvdSector;
// Sectors read at once (64 KB): a VOBU of a DVD is some 100 to 300 KB, so a
// seek reads little it does not use, and a straight walk few calls.
constexpr uint32_t kSectorsPerRead = 32;
// Blocks of that size kept by a title's stream (512 KB): more than a GOP of
// a DVD, so a search back to a picture's GOP header reads each block once.
constexpr size_t kBlocksKept = 8;

bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && SameNoCase(s.substr(s.size() - tail.size()), tail);
}

std::string WithoutTrailingSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

bool IsDirectory(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegular(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An entry of folder named name without regard to case; empty when none.
std::string FindEntryNoCase(const std::string& folder, const std::string& name, bool directory) {
  for (const char* spelling : {"", "lower"}) {
    std::string n = name;
    if (*spelling) std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string p = folder + "/" + n;
    if (directory ? IsDirectory(p) : IsRegular(p)) return p;
  }
  return {};
}

// Whether the sector is a pack whose PES packets are scrambled: the
// PES_scrambling_control field of an MPEG-2 PES header (ISO/IEC 13818-1
// clause 2.4.3.7) is not 00.
bool SectorScrambled(const uint8_t* s) {
  if (s[0] != 0 || s[1] != 0 || s[2] != 1 || s[3] != 0xBA || (s[4] >> 6) != 1) return false;
  size_t p = 14 + (s[13] & 7);
  while (p + 7 <= kSector) {
    if (s[p] != 0 || s[p + 1] != 0 || s[p + 2] != 1) return false;
    const uint8_t id = s[p + 3];
    const size_t length = (static_cast<size_t>(s[p + 4]) << 8) | s[p + 5];
    const bool media = (id >= 0xC0 && id <= 0xEF) || id == 0xBD;
    if (media && (s[p + 6] & 0xC0) == 0x80 && (s[p + 6] & 0x30) != 0) return true;
    p += 6 + length;
  }
  return false;
}

// The copyright management of a drive's disc: true when the drive says the
// disc is CSS-protected (DVD_STRUCT_COPYRIGHT, copy protection system type).
bool DriveSaysProtected(const std::string& disc) {
  if (!IsOpticalDrive(disc)) return false;
  const int fd = open(disc.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  dvd_struct s {};
  s.type = DVD_STRUCT_COPYRIGHT;
  s.copyright.layer_num = 0;
  const bool protectedDisc = ioctl(fd, DVD_READ_STRUCT, &s) >= 0 && s.copyright.cpst != 0;
  close(fd);
  return protectedDisc;
}

// A run of sectors of the title set's VOB files and where it begins in the
// joined stream.
struct Extent {
  uint32_t first = 0;
  uint32_t count = 0;
  int64_t streamStart = 0;
};

// A title's joined cells served to the C library's stream functions
// (fopencookie), as the Video CD tracks are.
struct DvdTitleStream {
  DvdHandle dvd;
  DvdFileHandle vobs;
  std::vector<Extent> extents;
  int64_t length = 0;
  int64_t position = 0;
  // The blocks read last, each kSectorsPerRead sectors of an extent from a
  // multiple of that count: a backward search for a start code (a seek's
  // landing, the GOP header of a picture) reads the bytes just before those
  // it has, then forwards again, and each block is read from the disc once.
  struct Block {
    std::vector<uint8_t> bytes;
    int64_t start = -1;  // stream offset of the first byte; -1: none
    uint64_t used = 0;
  };
  std::array<Block, kBlocksKept> blocks;
  uint64_t uses = 0;
  const uint8_t* block = nullptr;  // the block in use
  int64_t blockStart = 0;          // stream offset of its first byte
  int64_t blockBytes = 0;

  bool Load(int64_t at) {
    auto it = std::upper_bound(extents.begin(), extents.end(), at,
                               [](int64_t v, const Extent& e) { return v < e.streamStart; });
    if (it == extents.begin()) return false;
    const Extent& e = *(it - 1);
    const uint32_t sector = static_cast<uint32_t>((at - e.streamStart) / kSector);
    if (sector >= e.count) return false;
    const uint32_t index = sector / kSectorsPerRead * kSectorsPerRead;
    const int64_t start = e.streamStart + static_cast<int64_t>(index) * kSector;
    const uint32_t n = std::min(kSectorsPerRead, e.count - index);
    Block* use = &blocks.front();
    for (Block& b : blocks) {
      if (b.start == start) {
        use = &b;
        break;
      }
      if (b.used < use->used) use = &b;
    }
    if (use->start != start) {
      use->start = -1;
      use->bytes.resize(static_cast<size_t>(n) * kSector);
      if (DVDReadBlocks(vobs.get(), static_cast<int>(e.first + index), n, use->bytes.data()) != static_cast<ssize_t>(n)) {
        blockBytes = 0;
        return false;
      }
      use->start = start;
    }
    use->used = ++uses;
    block = use->bytes.data();
    blockStart = start;
    blockBytes = static_cast<int64_t>(n) * kSector;
    return true;
  }

  static ssize_t Read(void* cookie, char* to, size_t size) {
    auto* s = static_cast<DvdTitleStream*>(cookie);
    size_t done = 0;
    while (done < size && s->position < s->length) {
      if (s->position < s->blockStart || s->position >= s->blockStart + s->blockBytes) {
        if (!s->Load(s->position)) {
          if (done > 0) break;
          errno = EIO;
          return -1;
        }
      }
      const size_t n = static_cast<size_t>(
          std::min<int64_t>(s->blockStart + s->blockBytes - s->position, static_cast<int64_t>(size - done)));
      std::memcpy(to + done, s->block + (s->position - s->blockStart), n);
      done += n;
      s->position += static_cast<int64_t>(n);
    }
    return static_cast<ssize_t>(done);
  }

  static int Seek(void* cookie, off64_t* offset, int whence) {
    auto* s = static_cast<DvdTitleStream*>(cookie);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->position : whence == SEEK_END ? s->length : -1;
    if (base < 0 || base + *offset < 0) {
      errno = EINVAL;
      return -1;
    }
    s->position = base + *offset;
    *offset = s->position;
    return 0;
  }

  static int Close(void* cookie) {
    delete static_cast<DvdTitleStream*>(cookie);
    return 0;
  }
};

// The title's stream set up (disc, VOB files, extents), not yet wrapped.
// The program chain is walked by the IFO helper, which hands back the
// title set and the sector runs; the VOB files are opened here.
std::unique_ptr<DvdTitleStream> PrepareTitle(const std::string& discName, int title, int angle) {
  DvdIfoQuestion q;
  q.ask = DvdIfoAsk::Runs;
  q.disc = discName;
  q.title = title;
  q.angle = angle;
  if (title < 1 || title > 99 || angle < 1 || angle > 9) {
    errno = ENOENT;
    return nullptr;
  }
  DvdIfoAnswer a;
  if (AskDvdIfo(q, &a) != DvdIfoRun::Answered) {
    errno = EIO;
    return nullptr;
  }
  if (a.code != 0) {
    errno = static_cast<int>(a.code);
    return nullptr;
  }
  auto stream = std::make_unique<DvdTitleStream>();
  for (const DvdSectorRun& r : a.runs) stream->extents.push_back(Extent{r.first, r.count, 0});
  stream->dvd = OpenDvdReader(discName);
  if (!stream->dvd) {
    errno = ENOMEDIUM;
    return nullptr;
  }
  stream->vobs.reset(DVDOpenFile(stream->dvd.get(), a.titleSet, DVD_READ_TITLE_VOBS));
  const ssize_t vobSectors = stream->vobs ? DVDFileSize(stream->vobs.get()) : -1;
  for (Extent& e : stream->extents) {
    if (static_cast<uint64_t>(e.first) + e.count > static_cast<uint64_t>(std::max<ssize_t>(vobSectors, 0))) {
      errno = EIO;
      return nullptr;
    }
    e.streamStart = stream->length;
    stream->length += static_cast<int64_t>(e.count) * kSector;
  }
  return stream;
}

// Whether the first sectors of the title's first cells are scrambled, or a
// protected drive refuses them.
bool StreamEncrypted(DvdTitleStream& s, bool protectedDrive) {
  constexpr uint32_t kSectorsLooked = 16;
  constexpr size_t kExtentsLooked = 4;
  std::vector<uint8_t> buf(static_cast<size_t>(kSectorsLooked) * kSector);
  for (size_t k = 0; k < s.extents.size() && k < kExtentsLooked; ++k) {
    const Extent& e = s.extents[k];
    const uint32_t n = std::min(kSectorsLooked, e.count);
    if (DVDReadBlocks(s.vobs.get(), static_cast<int>(e.first), n, buf.data()) != static_cast<ssize_t>(n)) {
      if (protectedDrive) return true;
      continue;
    }
    for (uint32_t i = 0; i < n; ++i) {
      if (SectorScrambled(buf.data() + static_cast<size_t>(i) * kSector)) return true;
    }
  }
  return false;
}

}  // namespace

namespace {

// Whether a file has the volume descriptors of a disc image where they
// stand, from sector 16 on: an ISO 9660 descriptor ("CD001", ECMA-119
// clause 8.1) or the UDF volume recognition sequence ("BEA01", "NSR02",
// "NSR03", ECMA-167 part 2), which every DVD-Video image carries.
bool HasVolumeDescriptors(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::vector<uint8_t> area(static_cast<size_t>(8) * kSector);
  const bool read = std::fseek(f, 16L * kSector, SEEK_SET) == 0 && std::fread(area.data(), 1, area.size(), f) == area.size();
  std::fclose(f);
  if (!read) return false;
  for (size_t at = 0; at < area.size(); at += kSector) {
    const std::string id(reinterpret_cast<const char*>(area.data()) + at + 1, 5);
    if (id == "CD001" || id == "BEA01" || id == "NSR02" || id == "NSR03") return true;
  }
  return false;
}

}  // namespace

bool LooksLikeDvdFolder(const std::string& path) {
  const std::string p = DvdFolderOf(WithoutTrailingSlashes(path));
  if (!IsDirectory(p)) return false;
  if (!FindEntryNoCase(p, "VIDEO_TS.IFO", false).empty()) return true;
  const std::string inner = FindEntryNoCase(p, "VIDEO_TS", true);
  return !inner.empty() && !FindEntryNoCase(inner, "VIDEO_TS.IFO", false).empty();
}

std::string DvdFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!SameNoCase(base, "VIDEO_TS.IFO") || !IsRegular(path)) return path;
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsDvdSource(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && EndsWithNoCase(path, "video_ts.ifo"))) {
    if (!LooksLikeDvdFolder(path)) return false;
  } else if (S_ISBLK(st.st_mode)) {
    if (!IsOpticalDrive(path)) return false;
    const int status = ReadCdDriveStatus(path);
    if (status != CDS_DISC_OK) return false;
  } else if (!S_ISREG(st.st_mode) || IsDiscImageName(path) || !HasVolumeDescriptors(path)) {
    // A .cue, .bin, .nrg or .toc is a CD image, read by libcdio; a file
    // without volume descriptors is no disc image at all (a video file).
    return false;
  }
  DvdIfoQuestion q;
  q.ask = DvdIfoAsk::Probe;
  q.disc = path;
  DvdIfoAnswer a;
  // A source that looks like a DVD and whose IFO parse gives no answer (the
  // helper faulted, hung or is missing) is a DVD that cannot be read: the
  // title list then says why, rather than the source being taken for a
  // file or a folder.
  return AskDvdIfo(q, &a) != DvdIfoRun::Answered || a.code == kDvdProbeIsDvd;
}

DvdListing ListDvdTitles(const std::string& discName, std::vector<DvdTitleInfo>* titles, std::string* error) {
  titles->clear();
  DvdIfoQuestion q;
  q.ask = DvdIfoAsk::Titles;
  q.disc = discName;
  DvdIfoAnswer a;
  const DvdIfoRun run = AskDvdIfo(q, &a);
  if (run == DvdIfoRun::NoHelper) {
    *error = kDvdIfoHelperMissingMessage;
    return DvdListing::Unreadable;
  }
  if (run != DvdIfoRun::Answered) {
    *error = "the DVD's IFO files are damaged and cannot be read";
    return DvdListing::Unreadable;
  }
  if (a.code == kDvdTitlesNoDisc) {
    *error = "not a DVD-Video that can be read (no VIDEO_TS folder)";
    return DvdListing::NoDvd;
  }
  if (a.code == kDvdTitlesNoManager) {
    *error = "not a DVD-Video: the disc has no readable VIDEO_TS.IFO";
    return DvdListing::Unreadable;
  }
  if (a.titles.empty()) {
    *error = "the DVD's title table names no title that can be read";
    return DvdListing::Unreadable;
  }
  *titles = std::move(a.titles);
  return DvdListing::Listed;
}

const DvdTitleInfo& MainDvdTitle(const std::vector<DvdTitleInfo>& titles) {
  const DvdTitleInfo* best = &titles.front();
  for (const DvdTitleInfo& t : titles) {
    if (t.frames > best->frames) best = &t;
  }
  return *best;
}

std::string DvdTitleName(const std::string& disc, int title, int angle) {
  std::string base = WithoutTrailingSlashes(DvdFolderOf(disc));
  char t[16];
  std::snprintf(t, sizeof t, "TITLE%02d", title);
  std::string name = base + (base == "/" ? "" : "/") + t;
  if (angle > 1) name += "/ANGLE" + std::to_string(angle);
  return name;
}

bool SplitDvdTitleName(const std::string& name, std::string* disc, int* title, int* angle) {
  auto number = [](const std::string& s, const char* word, int* n) {
    const size_t w = std::strlen(word);
    if (s.size() <= w || s.compare(0, w, word) != 0 || s.size() > w + 2) return false;
    int v = 0;
    for (size_t i = w; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    *n = v;
    return v >= 1;
  };
  std::string rest = name;
  size_t slash = rest.rfind('/');
  if (slash == std::string::npos) return false;
  int a = 1;
  if (number(rest.substr(slash + 1), "ANGLE", &a)) {
    rest.erase(slash);
    slash = rest.rfind('/');
    if (slash == std::string::npos) return false;
  }
  int t = 0;
  if (!number(rest.substr(slash + 1), "TITLE", &t)) return false;
  std::string d = slash == 0 ? "/" : rest.substr(0, slash);
  struct stat st {};
  if (stat(name.c_str(), &st) == 0) return false;  // a real file of that name
  // What the disc part could be is told without reading it; opening the
  // title says whether it is one.
  if (stat(d.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode) ? !LooksLikeDvdFolder(d) : !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) return false;
  if (S_ISREG(st.st_mode) && IsDiscImageName(d)) return false;
  *disc = d;
  *title = t;
  *angle = a;
  return true;
}

bool DvdTitleEncrypted(const std::string& disc, int title, int angle) {
  std::unique_ptr<DvdTitleStream> s = PrepareTitle(disc, title, angle);
  return s && StreamEncrypted(*s, DriveSaysProtected(disc));
}

bool ReadDvdTitleCells(const std::string& disc, int title, int angle, std::vector<DvdStreamCell>* cells) {
  cells->clear();
  std::unique_ptr<DvdTitleStream> stream = PrepareTitle(disc, title, angle);
  if (!stream) return false;
  DvdIfoQuestion q;
  q.ask = DvdIfoAsk::Title;
  q.disc = disc;
  q.title = title;
  q.angle = angle;
  DvdIfoAnswer a;
  if (AskDvdIfo(q, &a) != DvdIfoRun::Answered || a.code != 0 || a.titles.size() != 1) return false;
  const DvdTitleInfo& info = a.titles.front();
  // The stream's extents follow the cells in playing order: an extent goes
  // on its cell while it moves forwards inside it (the interleaved units of
  // an angle), and the next cell begins with its first sector.
  std::vector<DvdStreamCell> placed;
  std::vector<std::pair<size_t, size_t>> extentsOf;  // per cell: first extent, end
  for (size_t x = 0; x < stream->extents.size(); ++x) {
    const Extent& e = stream->extents[x];
    const int64_t end = e.streamStart + static_cast<int64_t>(e.count) * kSector;
    if (!placed.empty()) {
      const DvdCellInfo& c = info.cells[placed.size() - 1];
      const Extent& before = stream->extents[x - 1];
      if (e.first > before.first && e.first <= c.lastSector) {
        placed.back().end = end;
        extentsOf.back().second = x + 1;
        continue;
      }
    }
    if (placed.size() >= info.cells.size() || e.first != info.cells[placed.size()].firstSector) return false;
    DvdStreamCell cell;
    cell.begin = e.streamStart;
    cell.end = end;
    cell.frames = info.cells[placed.size()].frames;
    placed.push_back(cell);
    extentsOf.emplace_back(x, x + 1);
  }
  if (placed.size() != info.cells.size()) return false;
  for (size_t k = 0; k < placed.size(); ++k) {
    for (const uint32_t v : info.cells[k].vobuSectors) {
      for (size_t x = extentsOf[k].first; x < extentsOf[k].second; ++x) {
        const Extent& e = stream->extents[x];
        if (v >= e.first && v - e.first < e.count) {
          placed[k].vobuStarts.push_back(e.streamStart + static_cast<int64_t>(v - e.first) * kSector);
          break;
        }
      }
    }
    std::sort(placed[k].vobuStarts.begin(), placed[k].vobuStarts.end());
    placed[k].vobuStarts.erase(std::unique(placed[k].vobuStarts.begin(), placed[k].vobuStarts.end()),
                               placed[k].vobuStarts.end());
  }
  *cells = std::move(placed);
  return true;
}

FILE* OpenDvdTitle(const std::string& disc, int title, int angle) {
  std::unique_ptr<DvdTitleStream> stream = PrepareTitle(disc, title, angle);
  if (!stream) return nullptr;
  if (StreamEncrypted(*stream, DriveSaysProtected(disc))) {
    errno = EACCES;
    return nullptr;
  }
  cookie_io_functions_t io{};
  io.read = &DvdTitleStream::Read;
  io.seek = &DvdTitleStream::Seek;
  io.close = &DvdTitleStream::Close;
  FILE* f = fopencookie(stream.get(), "rb", io);
  if (f == nullptr) return nullptr;
  stream.release();  // owned by the stream's close function now
  return f;
}

namespace {

// The disc, title and angle a source name opens: a title name, or a DVD
// source and its main title. False for any other name.
bool DvdTitleOfSource(const char* name, std::string* disc, int* title, int* angle) {
  if (SplitDvdTitleName(name, disc, title, angle)) return true;
  struct stat st {};
  if (stat(name, &st) != 0) return false;
  // A plain file opens as what it is unless it is a DVD image; only names
  // that could be a disc are asked of libdvdread.
  const bool maybe = S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode) || EndsWithNoCase(name, ".iso") ||
                     EndsWithNoCase(name, "video_ts.ifo");
  if (!maybe || !IsDvdSource(name)) return false;
  std::vector<DvdTitleInfo> titles;
  std::string error;
  if (ListDvdTitles(name, &titles, &error) != DvdListing::Listed) return false;
  *disc = name;
  *title = MainDvdTitle(titles).number;
  *angle = 1;
  return true;
}

}  // namespace

FILE* OpenDvdSource(const char* name, bool* claimed) {
  std::string disc;
  int title = 0, angle = 1;
  *claimed = DvdTitleOfSource(name, &disc, &title, &angle);
  return *claimed ? OpenDvdTitle(disc, title, angle) : nullptr;
}

bool ReadDvdSourceCells(const char* name, std::vector<DvdStreamCell>* cells) {
  std::string disc;
  int title = 0, angle = 1;
  cells->clear();
  return DvdTitleOfSource(name, &disc, &title, &angle) && ReadDvdTitleCells(disc, title, angle, cells);
}
