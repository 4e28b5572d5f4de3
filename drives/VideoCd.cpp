// Video CD tracks through libcdio and libiso9660 (see VideoCd.h). The
// sector layout follows ECMA-130 and the CD-ROM XA extension: a Mode 2
// sector read without its sync and header is an 8-byte subheader, then 2048
// (Form 1) or 2324 (Form 2) payload bytes, then the error-detection bytes.
#include "drives/VideoCd.h"

#include <cdio/bytesex.h>
#include <cdio/cdio.h>
#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <cdio/xa.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "decoder/input/MpegSource.h"
#include "discs/DvdVideo.h"
#include "drives/DiscImageCheck.h"

namespace {

constexpr uint32_t kForm2Payload = M2F2_SECTOR_SIZE;      // 2324
constexpr uint32_t kForm1Payload = CDIO_CD_FRAMESIZE;     // 2048
constexpr uint32_t kMode2RawSector = M2RAW_SECTOR_SIZE;   // 2336: subheader, payload, EDC
constexpr uint32_t kSubheaderSize = CDIO_CD_SUBHEADER_SIZE;  // 8
// Sectors read at once (about 37 KB): enough that the decoder's short
// backward steps land in what was read, few enough that a seek does not pay
// for sectors it never uses (bench/videocd_bench: random seeks cost twice
// those in a plain file at 16 sectors, four times at 64).
constexpr uint32_t kSectorsPerRead = 16;

// libcdio reports every failed probe on standard error; our callers report
// failures themselves, in their own words.
void QuietHandler(cdio_log_level_t, const char*) {}

}  // namespace

void QuietCdio() {
  static std::once_flag once;
  // cdio_init sets up libcdio's driver table; done once here, before any
  // thread opens a disc, since the library's own first-use check is not
  // guarded.
  std::call_once(once, [] {
    cdio_log_set_handler(QuietHandler);
    cdio_init();
  });
}

namespace {

struct CdioDeleter {
  void operator()(CdIo_t* p) const { cdio_destroy(p); }
};
using CdioHandle = std::unique_ptr<CdIo_t, CdioDeleter>;

bool IsBlockDevice(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

// An image file reaches the image library only once its structure has been
// checked (DiscImageCheck.h): the library trusts what the file says.
CdioHandle OpenDisc(const std::string& disc) {
  QuietCdio();
  if (!IsBlockDevice(disc) && !InspectDiscImage(disc).problem.empty()) return CdioHandle();
  return CdioHandle(cdio_open(disc.c_str(), DRIVER_UNKNOWN));
}

// What the tracks need of a directory record (ISO 9660 clause 9.1 and the
// CD-ROM XA system use field).
struct DiscEntry {
  std::string name;  // without its version
  bool directory = false;
  lsn_t lsn = 0;
  uint64_t size = 0;
  uint32_t sectors = 0;
  bool form2 = false;
};

std::string PlainName(const char* filename);

// A directory's entries without "." and "..".
std::vector<DiscEntry> ReadDirectory(CdIo_t* cdio, const std::string& dir) {
  std::vector<DiscEntry> entries;
  CdioList_t* list = iso9660_fs_readdir(cdio, dir.c_str());
  if (list == nullptr) return entries;
  CdioListNode_t* node;
  _CDIO_LIST_FOREACH(node, list) {
    const auto* s = static_cast<const iso9660_stat_t*>(_cdio_list_node_data(node));
    if (s == nullptr || std::strcmp(s->filename, ".") == 0 || std::strcmp(s->filename, "..") == 0) continue;
    DiscEntry e;
    e.name = PlainName(s->filename);
    e.directory = s->type == iso9660_stat_s::_STAT_DIR;
    e.lsn = s->lsn;
    e.size = s->size;
    e.sectors = s->secsize != 0 ? s->secsize : static_cast<uint32_t>((s->size + kForm1Payload - 1) / kForm1Payload);
    e.form2 = s->b_xa && (uint16_from_be(s->xa.attributes) & XA_ATTR_MODE2FORM2) != 0;
    entries.push_back(std::move(e));
  }
  iso9660_filelist_free(list);
  return entries;
}

// The file identifier without its ";1" version (ISO 9660 clause 7.5).
std::string PlainName(const char* filename) {
  std::string name(filename);
  const size_t semicolon = name.find(';');
  if (semicolon != std::string::npos) name.erase(semicolon);
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && SameName(s.substr(s.size() - tail.size()), tail);
}

// Finds pathOnDisc ("MPEGAV/AVSEQ01.DAT") component by component, without
// regard to case; *spelled gets the path as the disc spells it.
bool FindOnDisc(CdIo_t* cdio, const std::string& pathOnDisc, bool wantDirectory, DiscEntry* found,
                std::string* spelled) {
  std::string dir = "/";
  std::string result;
  size_t start = 0;
  while (start < pathOnDisc.size()) {
    size_t end = pathOnDisc.find('/', start);
    if (end == std::string::npos) end = pathOnDisc.size();
    const std::string component = pathOnDisc.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    const bool last = start >= pathOnDisc.size();
    bool hit = false;
    for (DiscEntry& e : ReadDirectory(cdio, dir)) {
      if (SameName(e.name, component) && (last ? e.directory == wantDirectory : e.directory)) {
        *found = std::move(e);
        hit = true;
        break;
      }
    }
    if (!hit) return false;
    result += result.empty() ? found->name : "/" + found->name;
    dir += found->name + "/";
    if (last) {
      if (spelled) *spelled = result;
      return true;
    }
  }
  return false;
}

// A file on a disc as a stream of its payload bytes, served to the C
// library's stream functions (fopencookie).
struct DiscFileStream {
  CdioHandle cdio;
  lsn_t firstSector = 0;
  uint32_t sectors = 0;
  bool form2 = true;
  int64_t position = 0;
  std::vector<uint8_t> block;  // payloads of the sectors read last
  uint32_t blockFirst = 0;     // index of block's first sector in the file
  uint32_t blockSectors = 0;
  std::vector<uint8_t> raw;

  uint32_t Payload() const { return form2 ? kForm2Payload : kForm1Payload; }
  int64_t Length() const { return static_cast<int64_t>(sectors) * Payload(); }

  bool LoadBlock(uint32_t sector) {
    const uint32_t n = std::min(kSectorsPerRead, sectors - sector);
    const uint32_t rawSize = form2 ? kMode2RawSector : kForm1Payload;
    raw.resize(static_cast<size_t>(n) * rawSize);
    block.resize(static_cast<size_t>(n) * Payload());
    if (cdio_read_mode2_sectors(cdio.get(), raw.data(), firstSector + static_cast<lsn_t>(sector), form2, n) !=
        DRIVER_OP_SUCCESS) {
      blockSectors = 0;
      return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* from = raw.data() + static_cast<size_t>(i) * rawSize + (form2 ? kSubheaderSize : 0);
      std::memcpy(block.data() + static_cast<size_t>(i) * Payload(), from, Payload());
    }
    blockFirst = sector;
    blockSectors = n;
    return true;
  }

  static ssize_t Read(void* cookie, char* to, size_t size) {
    auto* s = static_cast<DiscFileStream*>(cookie);
    size_t done = 0;
    while (done < size && s->position < s->Length()) {
      const uint32_t sector = static_cast<uint32_t>(s->position / s->Payload());
      if (sector < s->blockFirst || sector >= s->blockFirst + s->blockSectors) {
        if (!s->LoadBlock(sector)) {
          if (done > 0) break;
          errno = EIO;
          return -1;
        }
      }
      const int64_t blockStart = static_cast<int64_t>(s->blockFirst) * s->Payload();
      const int64_t blockEnd = blockStart + static_cast<int64_t>(s->blockSectors) * s->Payload();
      const size_t n = static_cast<size_t>(std::min<int64_t>(blockEnd - s->position, static_cast<int64_t>(size - done)));
      std::memcpy(to + done, s->block.data() + (s->position - blockStart), n);
      done += n;
      s->position += static_cast<int64_t>(n);
    }
    return static_cast<ssize_t>(done);
  }

  static int Seek(void* cookie, off64_t* offset, int whence) {
    auto* s = static_cast<DiscFileStream*>(cookie);
    int64_t base = 0;
    switch (whence) {
      case SEEK_SET: base = 0; break;
      case SEEK_CUR: base = s->position; break;
      case SEEK_END: base = s->Length(); break;
      default: errno = EINVAL; return -1;
    }
    const int64_t target = base + *offset;
    if (target < 0) {
      errno = EINVAL;
      return -1;
    }
    s->position = target;
    *offset = target;
    return 0;
  }

  static int Close(void* cookie) {
    delete static_cast<DiscFileStream*>(cookie);
    return 0;
  }
};

FILE* OpenClaimedSource(const char* name, bool* claimed) {
  // A DVD (folder, image or drive) is told from a Video CD by what it holds:
  // libdvdread finds a video manager on it.
  if (FILE* f = OpenDvdSource(name, claimed); *claimed) return f;
  std::string disc, pathOnDisc;
  *claimed = false;
  if (!SplitDiscPath(name, &disc, &pathOnDisc)) return nullptr;
  if (pathOnDisc.empty()) {
    // A disc alone stands for its largest track. An image file that is no
    // Video CD is left to the plain-file path, which says what it holds.
    const std::string track = FindVideoCdTrack(disc);
    if (track.empty()) {
      if (!IsOpticalDrive(disc)) return nullptr;
      *claimed = true;
      errno = ENOENT;
      return nullptr;
    }
    pathOnDisc = track.substr(disc.size() + 1);
  }
  *claimed = true;
  return OpenVideoCdFile(disc, pathOnDisc);
}

}  // namespace

bool IsDiscImageName(const std::string& path) {
  for (const char* ext : {".cue", ".bin", ".nrg", ".toc"}) {
    if (EndsWithNoCase(path, ext)) return true;
  }
  return false;
}

bool IsOpticalDrive(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
  // O_NONBLOCK opens a drive without a disc, or with its tray open.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool cd = ioctl(fd, CDROM_GET_CAPABILITY, 0) >= 0;
  close(fd);
  return cd;
}

int ReadCdDriveStatus(const std::string& drive) {
  // O_NONBLOCK: an empty drive or an open tray must not block the open.
  const int fd = open(drive.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -errno;
  const int status = ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
  const int error = errno;
  close(fd);
  return status < 0 ? -error : status;
}

bool SplitDiscPath(const std::string& name, std::string* disc, std::string* pathOnDisc) {
  auto isDisc = [](const std::string& p) {
    struct stat st {};
    if (stat(p.c_str(), &st) != 0) return false;
    if (S_ISREG(st.st_mode)) return IsDiscImageName(p);
    return S_ISBLK(st.st_mode) && IsOpticalDrive(p);
  };
  if (name.empty()) return false;
  struct stat st {};
  if (stat(name.c_str(), &st) == 0) {
    if (!isDisc(name)) return false;
    *disc = name;
    pathOnDisc->clear();
    return true;
  }
  // Only a name that does not exist can be a path below a disc.
  for (size_t slash = name.rfind('/'); slash != std::string::npos && slash > 0; slash = name.rfind('/', slash - 1)) {
    const std::string prefix = name.substr(0, slash);
    if (stat(prefix.c_str(), &st) != 0) continue;
    if (!isDisc(prefix)) return false;
    *disc = prefix;
    *pathOnDisc = name.substr(slash + 1);
    return !pathOnDisc->empty();
  }
  return false;
}

VideoCdListing ListVideoCdTracks(const std::string& disc, std::vector<VideoCdTrack>* tracks,
                                 std::string* error) {
  tracks->clear();
  if (IsOpticalDrive(disc)) {
    const int status = ReadCdDriveStatus(disc);
    const char* why = status == CDS_NO_DISC            ? "the drive holds no disc"
                      : status == CDS_TRAY_OPEN        ? "the drive's tray is open"
                      : status == CDS_DRIVE_NOT_READY  ? "the drive is not ready yet (try again in a moment)"
                      : status < 0 && -status == EACCES ? "no permission to read the drive"
                                                        : nullptr;
    if (why != nullptr) {
      *error = why;
      return VideoCdListing::DiscUnreadable;
    }
  }
  if (!IsBlockDevice(disc)) {
    const DiscImageLayout layout = InspectDiscImage(disc);
    if (!layout.problem.empty()) {
      *error = layout.problem;
      return VideoCdListing::DiscUnreadable;
    }
  }
  CdioHandle cdio = OpenDisc(disc);
  if (!cdio) {
    *error = IsOpticalDrive(disc) ? "the drive holds no readable disc" : "not a CD image that can be read";
    return VideoCdListing::DiscUnreadable;
  }
  // A Video CD keeps its tracks as MPEGAV/*.DAT, a Super Video CD (IEC
  // 62107) as MPEG2/*.MPG.
  std::string folder;
  DiscEntry folderEntry;
  const char* suffix = ".dat";
  if (!FindOnDisc(cdio.get(), "MPEGAV", true, &folderEntry, &folder)) {
    if (!FindOnDisc(cdio.get(), "MPEG2", true, &folderEntry, &folder)) {
      *error = "no Video CD: the disc has no MPEGAV folder (nor the MPEG2 folder of a Super Video CD)";
      return VideoCdListing::NoVideoCd;
    }
    suffix = ".mpg";
  }
  for (const DiscEntry& e : ReadDirectory(cdio.get(), "/" + folder + "/")) {
    if (e.directory || !EndsWithNoCase(e.name, suffix)) continue;
    tracks->push_back(VideoCdTrack{folder + "/" + e.name, e.size});
  }
  return VideoCdListing::Listed;
}

std::string FindVideoCdTrack(const std::string& disc) {
  std::vector<VideoCdTrack> tracks;
  std::string error;
  if (ListVideoCdTracks(disc, &tracks, &error) != VideoCdListing::Listed || tracks.empty()) return {};
  const VideoCdTrack* best = &tracks.front();
  for (const VideoCdTrack& t : tracks) {
    if (t.size >= best->size) best = &t;
  }
  return disc + "/" + best->path;
}

std::string VideoCdTrackName(const std::string& disc, int n, std::string* error) {
  std::vector<VideoCdTrack> tracks;
  if (ListVideoCdTracks(disc, &tracks, error) != VideoCdListing::Listed) return {};
  std::sort(tracks.begin(), tracks.end(), [](const VideoCdTrack& a, const VideoCdTrack& b) {
    return std::lexicographical_compare(a.path.begin(), a.path.end(), b.path.begin(), b.path.end(),
                                        [](char x, char y) {
                                          return std::tolower(static_cast<unsigned char>(x)) <
                                                 std::tolower(static_cast<unsigned char>(y));
                                        });
  });
  if (n < 1 || static_cast<size_t>(n) > tracks.size()) {
    *error = "has no track " + std::to_string(n) + " (the disc holds " + std::to_string(tracks.size()) +
             (tracks.size() == 1 ? " MPEG track)" : " MPEG tracks)");
    return {};
  }
  return disc + "/" + tracks[static_cast<size_t>(n - 1)].path;
}

FILE* OpenVideoCdFile(const std::string& disc, const std::string& pathOnDisc) {
  auto stream = std::make_unique<DiscFileStream>();
  stream->cdio = OpenDisc(disc);
  if (!stream->cdio) {
    errno = ENOMEDIUM;
    return nullptr;
  }
  DiscEntry file;
  if (!FindOnDisc(stream->cdio.get(), pathOnDisc, false, &file, nullptr)) {
    errno = ENOENT;
    return nullptr;
  }
  stream->firstSector = file.lsn;
  stream->sectors = file.sectors;
  stream->form2 = file.form2;

  cookie_io_functions_t io{};
  io.read = &DiscFileStream::Read;
  io.seek = &DiscFileStream::Seek;
  io.close = &DiscFileStream::Close;
  FILE* f = fopencookie(stream.get(), "rb", io);
  if (f == nullptr) return nullptr;
  stream.release();  // owned by the stream's close function now
  return f;
}

void InstallVideoCdSources() { InstallMpegSourceOpener(&OpenClaimedSource); }
