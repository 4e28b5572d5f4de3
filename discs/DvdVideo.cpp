// DVD-Video titles through libdvdread (see DvdVideo.h). The structures read
// are those of the DVD-Video format: the video manager's title search
// pointer table (TT_SRPT), each title set's part-of-title table
// (VTS_PTT_SRPT) and program chains (PGC: program map, cell playback
// information), and for interleaved angle blocks the navigation packs' data
// search information (DSI: interleaved unit end and next unit addresses).
// libdvdread parses and checks all of them; this file only walks them.
#include "discs/DvdVideo.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_read.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>

#include "drives/VideoCd.h"

const char* const kDvdEncryptedMessage = "this title is encrypted (CSS) and cannot be read without libdvdcss";

namespace {

constexpr uint32_t kSector = DVD_VIDEO_LB_LEN;  // 2048
// Sectors read at once (64 KB): a VOBU of a DVD is some 100 to 300 KB, so a
// seek reads little it does not use, and a straight walk few calls.
constexpr uint32_t kSectorsPerRead = 32;
// The DSI packet of a navigation pack starts here (the pack header, the
// system header, the PCI packet, then the DSI packet's own header).
constexpr size_t kDsiStart = 0x407;

// libdvdread reports every failed probe and the missing decryption library
// on standard error; callers say what failed in their own words.
void QuietLog(void*, dvd_logger_level_t, const char*, va_list) {}
const dvd_logger_cb kQuietLogger{&QuietLog};

// The results of a child's IFO parse, as bytes through the pipe.
struct Packer {
  std::string bytes;
  void Int(int64_t v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void Real(double v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void Text(const std::string& t) {
    Int(static_cast<int64_t>(t.size()));
    bytes += t;
  }
};

struct Unpacker {
  const std::string& bytes;
  size_t at = 0;
  bool ok = true;
  template <class T>
  T Take() {
    T v{};
    if (!ok || bytes.size() - at < sizeof v) {
      ok = false;
      return v;
    }
    std::memcpy(&v, bytes.data() + at, sizeof v);
    at += sizeof v;
    return v;
  }
  int64_t Int() { return Take<int64_t>(); }
  double Real() { return Take<double>(); }
  // A count of items that each take at least `least` bytes: bounded by
  // what is left.
  size_t Count(size_t least) {
    const int64_t n = Int();
    if (!ok || n < 0 || static_cast<uint64_t>(n) > (bytes.size() - at) / least) {
      ok = false;
      return 0;
    }
    return static_cast<size_t>(n);
  }
  std::string Text() {
    const size_t n = Count(1);
    if (!ok) return {};
    std::string t = bytes.substr(at, n);
    at += n;
    return t;
  }
};

// Runs work in a child process and returns what it packed. False when the
// child could not be started, faulted or said no. The child does nothing
// but read the disc and write to the pipe, and ends with _exit, so that
// nothing of this process (buffered streams, exit handlers) runs twice.
bool Isolated(const std::function<bool(Packer*)>& work, std::string* out) {
  out->clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    Packer packer;
    const bool ok = work(&packer);
    const char* p = packer.bytes.data();
    size_t left = ok ? packer.bytes.size() : 0;
    while (left > 0) {
      const ssize_t n = write(fds[1], p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(2);
      p += n;
      left -= static_cast<size_t>(n);
    }
    _exit(ok ? 0 : 1);
  }
  close(fds[1]);
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out->append(chunk, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct DvdDeleter {
  void operator()(dvd_reader_t* p) const { DVDClose(p); }
};
using DvdHandle = std::unique_ptr<dvd_reader_t, DvdDeleter>;
struct IfoDeleter {
  void operator()(ifo_handle_t* p) const { ifoClose(p); }
};
using IfoHandle = std::unique_ptr<ifo_handle_t, IfoDeleter>;
struct FileDeleter {
  void operator()(dvd_file_t* p) const { DVDCloseFile(p); }
};
using DvdFileHandle = std::unique_ptr<dvd_file_t, FileDeleter>;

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

DvdHandle OpenDvd(const std::string& disc) {
  std::string path = DvdFolderOf(WithoutTrailingSlashes(disc));
  // A VIDEO_TS folder spelled in lower case is opened by its parent, which
  // libdvdread searches in either case.
  if (IsDirectory(path) && EndsWithNoCase(path, "/video_ts")) path = path.substr(0, path.size() - 9);
  return DvdHandle(DVDOpen2(nullptr, &kQuietLogger, path.empty() ? "/" : path.c_str()));
}

// BCD digits of a dvd_time_t field; -1 for a byte that is no BCD number.
int FromBcd(uint8_t b) {
  const int hi = b >> 4, lo = b & 15;
  return hi > 9 || lo > 9 ? -1 : hi * 10 + lo;
}

// The frame rate a playback time counts at: the two high bits of frame_u,
// 1 for 25 frames per second, 3 for 30 (the 29.97 of 525/60 video).
int TimeRate(const dvd_time_t& t) { return (t.frame_u >> 6) == 3 ? 30 : (t.frame_u >> 6) == 1 ? 25 : 0; }

int64_t TimeFrames(const dvd_time_t& t, int rate) {
  const int h = FromBcd(t.hour), m = FromBcd(t.minute), s = FromBcd(t.second), f = FromBcd(t.frame_u & 0x3F);
  if (h < 0 || m < 0 || s < 0 || f < 0) return 0;
  return (static_cast<int64_t>(h) * 3600 + m * 60 + s) * rate + f;
}

// The cells of a program chain that play for an angle, with the index of
// each chain cell's place in that order (the first cell of its angle block
// for every cell of the block).
struct AnglePath {
  std::vector<int> cells;   // chain cell indices (0-based) in playing order
  std::vector<int> placeOf;  // per chain cell: index into cells
  int angles = 1;           // the most angles a block of the chain offers
};

AnglePath PathForAngle(const pgc_t* pgc, int angle) {
  AnglePath path;
  const int n = pgc->cell_playback != nullptr ? pgc->nr_of_cells : 0;
  path.placeOf.assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < n;) {
    const cell_playback_t& c = pgc->cell_playback[i];
    if (c.block_type == BLOCK_TYPE_ANGLE_BLOCK && c.block_mode == BLOCK_MODE_FIRST_CELL) {
      int end = i + 1;
      while (end < n && pgc->cell_playback[end].block_type == BLOCK_TYPE_ANGLE_BLOCK &&
             pgc->cell_playback[end].block_mode != BLOCK_MODE_FIRST_CELL) {
        const bool last = pgc->cell_playback[end].block_mode == BLOCK_MODE_LAST_CELL;
        ++end;
        if (last) break;
      }
      const int count = end - i;
      path.angles = std::max(path.angles, count);
      const int chosen = i + std::min(std::max(angle, 1), count) - 1;
      for (int k = i; k < end; ++k) path.placeOf[static_cast<size_t>(k)] = static_cast<int>(path.cells.size());
      path.cells.push_back(chosen);
      i = end;
    } else {
      path.placeOf[static_cast<size_t>(i)] = static_cast<int>(path.cells.size());
      path.cells.push_back(i);
      ++i;
    }
  }
  return path;
}

// Whether the search tables an IFO file points at lie inside the file:
// each pointer (a sector number at the given offset of the file's header)
// names a table whose header (entry count, reserved, last byte) and
// entries fit the file. libdvdread 6.1 takes these fields as they stand,
// and a last byte near 2^32 makes its read overrun its own buffer, so a
// file whose tables do not fit is refused before libdvdread parses it.
struct TableLayout {
  size_t pointer;      // offset of the table's sector number in the header
  uint32_t entrySize;  // bytes per entry of the table
  uint32_t maxEntries;
};

bool TablesFit(dvd_reader_t* dvd, int ifo, std::initializer_list<TableLayout> tables) {
  DvdFileHandle file(DVDOpenFile(dvd, ifo, DVD_READ_INFO_FILE));
  if (!file) return false;
  const ssize_t blocks = DVDFileSize(file.get());
  if (blocks <= 0) return false;
  const uint64_t size = static_cast<uint64_t>(blocks) * kSector;
  uint8_t header[0x100] = {};
  if (DVDFileSeek(file.get(), 0) != 0 || DVDReadBytes(file.get(), header, sizeof header) != sizeof header) return false;
  auto be16 = [](const uint8_t* b) { return static_cast<uint32_t>((b[0] << 8) | b[1]); };
  auto be32 = [](const uint8_t* b) {
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) | (static_cast<uint32_t>(b[2]) << 8) | b[3];
  };
  for (const TableLayout& t : tables) {
    const uint64_t at = static_cast<uint64_t>(be32(header + t.pointer)) * kSector;
    uint8_t table[8] = {};
    if (at == 0 || at + sizeof table > size || at > INT32_MAX) return false;
    if (DVDFileSeek(file.get(), static_cast<int32_t>(at)) != static_cast<int32_t>(at) ||
        DVDReadBytes(file.get(), table, sizeof table) != sizeof table)
      return false;
    const uint32_t entries = be16(table);
    uint64_t lastByte = be32(table + 4);
    if (entries == 0 || entries > t.maxEntries) return false;
    if (lastByte == 0) lastByte = 8 + static_cast<uint64_t>(entries) * t.entrySize - 1;  // left unset by some discs
    if (lastByte + 1 < 8 + static_cast<uint64_t>(entries) * t.entrySize || at + lastByte + 1 > size) return false;
  }
  return true;
}

// The disc opened with its video manager and the title sets read so far.
struct OpenDisc {
  DvdHandle dvd;
  IfoHandle vmg;
  std::vector<IfoHandle> sets;  // by title-set number; null until read

  // Only the tables the titles need are read: the video manager's title
  // table, each title set's part-of-title table and program chains. A
  // table read that fails can leave its pointer to memory it has freed
  // (libdvdread 6.1 does so when a table's header lies past the end of the
  // file), so the pointer is cleared before the handle is closed.
  bool Open(const std::string& disc) {
    dvd = OpenDvd(disc);
    if (!dvd) return false;
    // The title search pointer table (TT_SRPT, sector at 0xC4, entries of
    // 12 bytes, at most 99 titles).
    if (!TablesFit(dvd.get(), 0, {{0xC4, 12, 99}})) return false;
    vmg.reset(ifoOpenVMGI(dvd.get()));
    if (!vmg) return false;
    if (!ifoRead_TT_SRPT(vmg.get())) {
      vmg->tt_srpt = nullptr;
      return false;
    }
    return vmg->tt_srpt != nullptr && vmg->tt_srpt->nr_of_srpts > 0 && vmg->tt_srpt->title != nullptr;
  }

  ifo_handle_t* Set(int n) {
    if (n < 1 || n > 99) return nullptr;
    if (sets.size() <= static_cast<size_t>(n)) sets.resize(static_cast<size_t>(n) + 1);
    IfoHandle& set = sets[static_cast<size_t>(n)];
    // The part-of-title table (VTS_PTT_SRPT, sector at 0xC8, an offset of 4
    // bytes per title) and the program chain table (VTS_PGCIT, sector at
    // 0xCC, 8 bytes per chain).
    if (!set && TablesFit(dvd.get(), n, {{0xC8, 4, 99}, {0xCC, 8, 32767}})) {
      set.reset(ifoOpenVTSI(dvd.get(), n));
      if (set && !ifoRead_VTS_PTT_SRPT(set.get())) set->vts_ptt_srpt = nullptr;
      if (set && !ifoRead_PGCIT(set.get())) set->vts_pgcit = nullptr;
    }
    return set.get();
  }

  // The title set's VOBU address map (VTS_VOBU_ADMAP): the first sector
  // of every video object unit of its title VOB files, in sector order.
  // libdvdread takes the map's last byte as it stands and allocates and
  // reads that much, so the map must fit the IFO file first. Null when
  // there is none that fits.
  const vobu_admap_t* Admap(int n) {
    ifo_handle_t* vts = Set(n);
    if (vts == nullptr || vts->vtsi_mat == nullptr) return nullptr;
    if (vts->vts_vobu_admap == nullptr && AdmapFits(n, vts->vtsi_mat->vts_vobu_admap) &&
        !ifoRead_TITLE_VOBU_ADMAP(vts))
      vts->vts_vobu_admap = nullptr;
    const vobu_admap_t* map = vts->vts_vobu_admap;
    return map != nullptr && map->vobu_start_sectors != nullptr && map->last_byte + 1 >= 2 * VOBU_ADMAP_SIZE ? map
                                                                                                           : nullptr;
  }

  // Whether the map at the sector holds at least one entry, a whole number
  // of them, and ends inside the IFO file.
  bool AdmapFits(int n, uint32_t sector) {
    DvdFileHandle file(DVDOpenFile(dvd.get(), n, DVD_READ_INFO_FILE));
    if (!file || sector == 0) return false;
    const ssize_t blocks = DVDFileSize(file.get());
    const uint64_t size = blocks > 0 ? static_cast<uint64_t>(blocks) * kSector : 0;
    const uint64_t at = static_cast<uint64_t>(sector) * kSector;
    uint8_t head[VOBU_ADMAP_SIZE] = {};
    if (at + sizeof head > size || at > INT32_MAX || DVDFileSeek(file.get(), static_cast<int32_t>(at)) != static_cast<int32_t>(at) ||
        DVDReadBytes(file.get(), head, sizeof head) != sizeof head)
      return false;
    const uint64_t bytes = ((static_cast<uint64_t>(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3]) + 1;
    return bytes >= 2 * VOBU_ADMAP_SIZE && bytes % 4 == 0 && at + bytes <= size;
  }

  int Titles() const { return vmg->tt_srpt->nr_of_srpts; }

  // The title's entry, its title set and first program chain; null when
  // the IFO does not hold them.
  const pgc_t* TitleChain(int title, const title_info_t** info, ifo_handle_t** set, int* pgcn) {
    if (title < 1 || title > Titles()) return nullptr;
    const title_info_t& t = vmg->tt_srpt->title[title - 1];
    ifo_handle_t* vts = Set(t.title_set_nr);
    if (vts == nullptr || vts->vts_ptt_srpt == nullptr || vts->vts_pgcit == nullptr) return nullptr;
    if (t.vts_ttn < 1 || t.vts_ttn > vts->vts_ptt_srpt->nr_of_srpts) return nullptr;
    const ttu_t& ttu = vts->vts_ptt_srpt->title[t.vts_ttn - 1];
    if (ttu.nr_of_ptts < 1 || ttu.ptt == nullptr) return nullptr;
    const int n = ttu.ptt[0].pgcn;
    if (n < 1 || n > vts->vts_pgcit->nr_of_pgci_srp) return nullptr;
    const pgc_t* pgc = vts->vts_pgcit->pgci_srp[n - 1].pgc;
    if (pgc == nullptr || pgc->nr_of_cells == 0 || pgc->cell_playback == nullptr) return nullptr;
    *info = &t;
    *set = vts;
    *pgcn = n;
    return pgc;
  }
};

// The title's information for an angle; false when its IFO cannot give it.
bool DescribeTitle(OpenDisc& disc, int title, int angle, DvdTitleInfo* out) {
  const title_info_t* t = nullptr;
  ifo_handle_t* vts = nullptr;
  int pgcn = 0;
  const pgc_t* pgc = disc.TitleChain(title, &t, &vts, &pgcn);
  if (pgc == nullptr) return false;
  // The title set's VOB files bound every cell.
  DvdFileHandle vobs(DVDOpenFile(disc.dvd.get(), t->title_set_nr, DVD_READ_TITLE_VOBS));
  const ssize_t vobSectors = vobs ? DVDFileSize(vobs.get()) : -1;
  if (vobSectors <= 0) return false;

  DvdTitleInfo info;
  info.number = title;
  info.titleSet = t->title_set_nr;
  const AnglePath path = PathForAngle(pgc, angle);
  info.angles = std::max<int>(path.angles, t->nr_of_angles);
  int rate = 0;
  std::vector<int64_t> placeFirstFrame;
  int64_t frames = 0;
  for (const int i : path.cells) {
    const cell_playback_t& c = pgc->cell_playback[i];
    // A cell past the end of the VOB files, or backwards, ends the title:
    // what lies before it is sound.
    if (c.first_sector > c.last_sector || c.last_sector >= static_cast<uint64_t>(vobSectors)) break;
    if (rate == 0) rate = TimeRate(c.playback_time);
    DvdCellInfo cell;
    cell.firstSector = c.first_sector;
    cell.lastSector = c.last_sector;
    cell.frames = TimeFrames(c.playback_time, rate != 0 ? rate : 25);
    if (const vobu_admap_t* map = disc.Admap(t->title_set_nr)) {
      // Looked through whole: a damaged map need not be in order.
      const uint32_t* starts = map->vobu_start_sectors;
      const size_t count = (map->last_byte + 1 - VOBU_ADMAP_SIZE) / 4;
      for (size_t v = 0; v < count; ++v) {
        if (starts[v] >= c.first_sector && starts[v] <= c.last_sector) cell.vobuSectors.push_back(starts[v]);
      }
    }
    placeFirstFrame.push_back(frames);
    frames += cell.frames;
    info.cells.push_back(cell);
  }
  if (info.cells.empty()) return false;
  if (rate == 0) rate = vts->vtsi_mat != nullptr && vts->vtsi_mat->vts_video_attr.video_format == 0 ? 30 : 25;
  info.framesPerSecond = rate == 30 ? 30000.0 / 1001.0 : 25.0;
  info.frames = frames;
  info.seconds = static_cast<double>(frames) / info.framesPerSecond;

  // Chapters: the parts of the title in its first program chain, each the
  // first cell of its program.
  const ttu_t& ttu = vts->vts_ptt_srpt->title[t->vts_ttn - 1];
  for (int k = 0; k < ttu.nr_of_ptts; ++k) {
    const ptt_info_t& p = ttu.ptt[k];
    if (p.pgcn != pgcn || p.pgn < 1 || p.pgn > pgc->nr_of_programs || pgc->program_map == nullptr) continue;
    const int cell = pgc->program_map[p.pgn - 1] - 1;
    if (cell < 0 || cell >= pgc->nr_of_cells) continue;
    const size_t place = static_cast<size_t>(path.placeOf[static_cast<size_t>(cell)]);
    if (place >= placeFirstFrame.size()) continue;  // in the unsound tail
    info.chapterFirstFrame.push_back(placeFirstFrame[place]);
  }
  if (info.chapterFirstFrame.empty()) info.chapterFirstFrame.push_back(0);
  info.chapters = static_cast<int>(info.chapterFirstFrame.size());

  // The picture size as the title's first sequence header gives it
  // (ISO/IEC 13818-2 clause 6.2.2.1); the title set's video attributes only
  // where none is found near the start (authoring tools do not always set
  // them to what the streams hold).
  std::vector<uint8_t> head(static_cast<size_t>(kSectorsPerRead) * kSector);
  const uint32_t headSectors = std::min(kSectorsPerRead, info.cells.front().lastSector - info.cells.front().firstSector + 1);
  if (DVDReadBlocks(vobs.get(), static_cast<int>(info.cells.front().firstSector), headSectors, head.data()) ==
      static_cast<ssize_t>(headSectors)) {
    const size_t n = static_cast<size_t>(headSectors) * kSector;
    for (size_t i = 0; i + 8 <= n; ++i) {
      if (head[i] == 0 && head[i + 1] == 0 && head[i + 2] == 1 && head[i + 3] == 0xB3) {
        info.width = (head[i + 4] << 4) | (head[i + 5] >> 4);
        info.height = ((head[i + 5] & 15) << 8) | head[i + 6];
        const int aspect = head[i + 7] >> 4;
        info.aspect = aspect == 3 ? "16:9" : aspect == 4 ? "2.21:1" : aspect == 2 ? "4:3" : "";
        break;
      }
    }
  }
  if (vts->vtsi_mat != nullptr && (info.width == 0 || info.height == 0 || info.aspect.empty())) {
    const video_attr_t& v = vts->vtsi_mat->vts_video_attr;
    const int lines = v.video_format == 0 ? 480 : 576;
    static constexpr int kWidths[4] = {720, 704, 352, 352};
    info.width = kWidths[v.picture_size & 3];
    info.height = v.picture_size == 3 ? lines / 2 : lines;
    info.aspect = v.display_aspect_ratio == 3 ? "16:9" : "4:3";
  }
  *out = std::move(info);
  return true;
}

// A title's information as bytes through the pipe, and back.
void PackTitle(const DvdTitleInfo& t, Packer* p) {
  for (const int64_t v : {int64_t{t.number}, int64_t{t.titleSet}, int64_t{t.angles}, int64_t{t.chapters}, t.frames,
                          int64_t{t.width}, int64_t{t.height}})
    p->Int(v);
  p->Real(t.seconds);
  p->Real(t.framesPerSecond);
  p->Text(t.aspect);
  p->Int(static_cast<int64_t>(t.chapterFirstFrame.size()));
  for (const int64_t f : t.chapterFirstFrame) p->Int(f);
  p->Int(static_cast<int64_t>(t.cells.size()));
  for (const DvdCellInfo& c : t.cells) {
    p->Int(c.firstSector);
    p->Int(c.lastSector);
    p->Int(c.frames);
    p->Int(static_cast<int64_t>(c.vobuSectors.size()));
    for (const uint32_t v : c.vobuSectors) p->Int(v);
  }
}

DvdTitleInfo UnpackTitle(Unpacker& u) {
  DvdTitleInfo t;
  t.number = static_cast<int>(u.Int());
  t.titleSet = static_cast<int>(u.Int());
  t.angles = static_cast<int>(u.Int());
  t.chapters = static_cast<int>(u.Int());
  t.frames = u.Int();
  t.width = static_cast<int>(u.Int());
  t.height = static_cast<int>(u.Int());
  t.seconds = u.Real();
  t.framesPerSecond = u.Real();
  t.aspect = u.Text();
  const size_t chapters = u.Count(sizeof(int64_t));
  for (size_t c = 0; c < chapters && u.ok; ++c) t.chapterFirstFrame.push_back(u.Int());
  const size_t cells = u.Count(4 * sizeof(int64_t));
  for (size_t c = 0; c < cells && u.ok; ++c) {
    DvdCellInfo cell;
    cell.firstSector = static_cast<uint32_t>(u.Int());
    cell.lastSector = static_cast<uint32_t>(u.Int());
    cell.frames = u.Int();
    const size_t vobus = u.Count(sizeof(int64_t));
    for (size_t v = 0; v < vobus && u.ok; ++v) cell.vobuSectors.push_back(static_cast<uint32_t>(u.Int()));
    t.cells.push_back(std::move(cell));
  }
  return t;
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

// The sectors that play for a cell. An interleaved cell of an angle block
// is a chain of interleaved units, each beginning with a navigation pack
// whose DSI gives the unit's end and the start of the angle's next unit,
// both relative to the pack. The chain is followed while it stays inside
// the cell and moves forwards; a damaged chain ends the cell there.
void CellExtents(dvd_file_t* vobs, const cell_playback_t& c, std::vector<Extent>* out) {
  if (!(c.interleaved && c.block_type == BLOCK_TYPE_ANGLE_BLOCK)) {
    out->push_back(Extent{c.first_sector, c.last_sector - c.first_sector + 1, 0});
    return;
  }
  std::vector<uint8_t> nav(kSector);
  uint32_t sector = c.first_sector;
  while (sector <= c.last_sector) {
    if (DVDReadBlocks(vobs, static_cast<int>(sector), 1, nav.data()) != 1) return;
    if (!(nav[0x26] == 0 && nav[0x27] == 0 && nav[0x28] == 1 && nav[0x29] == 0xBF)) return;  // no NAV pack
    dsi_t dsi {};
    navRead_DSI(&dsi, nav.data() + kDsiStart);
    const uint32_t end = dsi.sml_pbi.ilvu_ea != 0 ? dsi.sml_pbi.ilvu_ea : dsi.dsi_gi.vobu_ea;
    const uint32_t last = std::min<uint64_t>(static_cast<uint64_t>(sector) + end, c.last_sector);
    out->push_back(Extent{sector, last - sector + 1, 0});
    const uint32_t next = dsi.sml_pbi.ilvu_sa;
    if (next == 0 || next == 0xFFFFFFFF || next <= end || static_cast<uint64_t>(sector) + next > c.last_sector) return;
    sector += next;
  }
}

// A title's joined cells served to the C library's stream functions
// (fopencookie), as the Video CD tracks are.
struct DvdTitleStream {
  DvdHandle dvd;
  DvdFileHandle vobs;
  std::vector<Extent> extents;
  int64_t length = 0;
  int64_t position = 0;
  std::vector<uint8_t> block;
  int64_t blockStart = 0;  // stream offset of block's first byte
  int64_t blockBytes = 0;

  bool Load(int64_t at) {
    auto it = std::upper_bound(extents.begin(), extents.end(), at,
                               [](int64_t v, const Extent& e) { return v < e.streamStart; });
    if (it == extents.begin()) return false;
    const Extent& e = *(it - 1);
    const uint32_t index = static_cast<uint32_t>((at - e.streamStart) / kSector);
    if (index >= e.count) return false;
    const uint32_t n = std::min(kSectorsPerRead, e.count - index);
    block.resize(static_cast<size_t>(n) * kSector);
    if (DVDReadBlocks(vobs.get(), static_cast<int>(e.first + index), n, block.data()) != static_cast<ssize_t>(n)) {
      blockBytes = 0;
      return false;
    }
    blockStart = e.streamStart + static_cast<int64_t>(index) * kSector;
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
      std::memcpy(to + done, s->block.data() + (s->position - s->blockStart), n);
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
// The program chain is walked in a child process (see DvdVideo.h), which
// hands back the title set and the sector runs; the VOB files are opened
// here.
std::unique_ptr<DvdTitleStream> PrepareTitle(const std::string& discName, int title, int angle) {
  std::string packed;
  const bool parsed = Isolated(
      [&](Packer* p) {
        OpenDisc disc;
        if (!disc.Open(discName)) {
          p->Int(ENOMEDIUM);
          return true;
        }
        const title_info_t* t = nullptr;
        ifo_handle_t* vts = nullptr;
        int pgcn = 0;
        const pgc_t* pgc = disc.TitleChain(title, &t, &vts, &pgcn);
        const AnglePath path = pgc != nullptr ? PathForAngle(pgc, angle) : AnglePath{};
        if (pgc == nullptr || angle < 1 || angle > std::max<int>(path.angles, t->nr_of_angles)) {
          p->Int(ENOENT);
          return true;
        }
        DvdFileHandle vobs(DVDOpenFile(disc.dvd.get(), t->title_set_nr, DVD_READ_TITLE_VOBS));
        const ssize_t vobSectors = vobs ? DVDFileSize(vobs.get()) : -1;
        std::vector<Extent> extents;
        for (const int i : path.cells) {
          const cell_playback_t& c = pgc->cell_playback[i];
          if (vobSectors <= 0 || c.first_sector > c.last_sector || c.last_sector >= static_cast<uint64_t>(vobSectors))
            break;
          CellExtents(vobs.get(), c, &extents);
        }
        p->Int(extents.empty() ? EIO : 0);
        p->Int(t->title_set_nr);
        p->Int(static_cast<int64_t>(extents.size()));
        for (const Extent& e : extents) {
          p->Int(e.first);
          p->Int(e.count);
        }
        return true;
      },
      &packed);
  Unpacker u{packed};
  const int64_t code = parsed ? u.Int() : EIO;
  if (!u.ok || code != 0) {
    errno = u.ok ? static_cast<int>(code) : EIO;
    return nullptr;
  }
  auto stream = std::make_unique<DvdTitleStream>();
  const int titleSet = static_cast<int>(u.Int());
  const size_t n = u.Count(2 * sizeof(int64_t));
  for (size_t k = 0; k < n && u.ok; ++k) {
    Extent e;
    e.first = static_cast<uint32_t>(u.Int());
    e.count = static_cast<uint32_t>(u.Int());
    stream->extents.push_back(e);
  }
  stream->dvd = OpenDvd(discName);
  if (!stream->dvd) {
    errno = ENOMEDIUM;
    return nullptr;
  }
  stream->vobs.reset(DVDOpenFile(stream->dvd.get(), titleSet, DVD_READ_TITLE_VOBS));
  const ssize_t vobSectors = stream->vobs ? DVDFileSize(stream->vobs.get()) : -1;
  for (Extent& e : stream->extents) {
    if (static_cast<uint64_t>(e.first) + e.count > static_cast<uint64_t>(std::max<ssize_t>(vobSectors, 0))) {
      errno = EIO;
      return nullptr;
    }
    e.streamStart = stream->length;
    stream->length += static_cast<int64_t>(e.count) * kSector;
  }
  if (!u.ok || stream->extents.empty()) {
    errno = EIO;
    return nullptr;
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
  std::string packed;
  return Isolated(
      [&](Packer*) {
        OpenDisc disc;
        return disc.Open(path);
      },
      &packed);
}

DvdListing ListDvdTitles(const std::string& discName, std::vector<DvdTitleInfo>* titles, std::string* error) {
  titles->clear();
  std::string packed;
  const bool parsed = Isolated(
      [&](Packer* p) {
        OpenDisc disc;
        if (!disc.Open(discName)) {
          p->Int(disc.dvd ? 2 : 1);
          return true;
        }
        p->Int(0);
        std::vector<DvdTitleInfo> found;
        for (int n = 1; n <= disc.Titles(); ++n) {
          DvdTitleInfo info;
          if (DescribeTitle(disc, n, 1, &info)) found.push_back(std::move(info));
        }
        p->Int(static_cast<int64_t>(found.size()));
        for (const DvdTitleInfo& t : found) PackTitle(t, p);
        return true;
      },
      &packed);
  Unpacker u{packed};
  const int64_t code = parsed ? u.Int() : 3;
  if (u.ok && code == 0) {
    const size_t count = u.Count(9 * sizeof(int64_t));
    for (size_t k = 0; k < count && u.ok; ++k) {
      DvdTitleInfo t = UnpackTitle(u);
      if (u.ok) titles->push_back(std::move(t));
    }
    if (u.ok && !titles->empty()) return DvdListing::Listed;
    titles->clear();
    *error = "the DVD's title table names no title that can be read";
    return DvdListing::Unreadable;
  }
  if (u.ok && code == 1) {
    *error = "not a DVD-Video that can be read (no VIDEO_TS folder)";
    return DvdListing::NoDvd;
  }
  *error = u.ok && code == 2 ? "not a DVD-Video: the disc has no readable VIDEO_TS.IFO"
                             : "the DVD's IFO files are damaged and cannot be read";
  return DvdListing::Unreadable;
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
  std::string packed;
  const bool parsed = Isolated(
      [&](Packer* p) {
        OpenDisc d;
        DvdTitleInfo info;
        if (!d.Open(disc) || !DescribeTitle(d, title, angle, &info)) return false;
        PackTitle(info, p);
        return true;
      },
      &packed);
  if (!parsed) return false;
  Unpacker u{packed};
  const DvdTitleInfo info = UnpackTitle(u);
  if (!u.ok) return false;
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
