// The IFO parse of a DVD-Video (see DvdIfoParse.h). The structures read
// are those of the DVD-Video format: the video manager's title search
// pointer table (TT_SRPT), each title set's part-of-title table
// (VTS_PTT_SRPT) and program chains (PGC: program map, cell playback
// information), and for interleaved angle blocks the navigation packs' data
// search information (DSI: interleaved unit end and next unit addresses).
// libdvdread parses and checks all of them; this file only walks them and
// writes what it found as an answer.
#include "discs/DvdIfoParse.h"

#include <dvdread/ifo_read.h>
#include <dvdread/nav_read.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "discs/DvdReader.h"

namespace {

constexpr uint32_t kSector = kDvdSector;
// Sectors read at once when looking for the first sequence header.
constexpr uint32_t kSectorsPerRead = 32;
// The DSI packet of a navigation pack starts here (the pack header, the
// system header, the PCI packet, then the DSI packet's own header).
constexpr size_t kDsiStart = 0x407;
constexpr char kMagic[4] = {'F', 'V', 'D', 'I'};

// libdvdread reports every failed probe and the missing decryption library
// on standard error; callers say what failed in their own words.
void QuietLog(void*, dvd_logger_level_t, const char*, va_list) {}
const dvd_logger_cb kQuietLogger{&QuietLog};

struct IfoDeleter {
  void operator()(ifo_handle_t* p) const { ifoClose(p); }
};
using IfoHandle = std::unique_ptr<ifo_handle_t, IfoDeleter>;

// The payload of an answer as it is written.
struct Packer {
  std::string bytes;
  void Int(int64_t v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void Real(double v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void Text(const std::string& t) {
    Int(static_cast<int64_t>(t.size()));
    bytes += t;
  }
};

// The payload as it is read: a short or bad field clears ok, and every
// later field reads as zero.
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
  // An integer that must lie in [lo, hi].
  int64_t Int(int64_t lo, int64_t hi) {
    const int64_t v = Int();
    if (v < lo || v > hi) ok = false;
    return ok ? v : 0;
  }
  double Real() {
    const double v = Take<double>();
    if (!(v >= 0 && v < 1e9)) ok = false;  // a time or a rate; NaN fails too
    return ok ? v : 0;
  }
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
    dvd = OpenDvdReader(disc);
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

// The sectors that play for a cell. An interleaved cell of an angle block
// is a chain of interleaved units, each beginning with a navigation pack
// whose DSI gives the unit's end and the start of the angle's next unit,
// both relative to the pack. The chain is followed while it stays inside
// the cell and moves forwards; a damaged chain ends the cell there.
void CellExtents(dvd_file_t* vobs, const cell_playback_t& c, std::vector<DvdSectorRun>* out) {
  if (!(c.interleaved && c.block_type == BLOCK_TYPE_ANGLE_BLOCK)) {
    out->push_back(DvdSectorRun{c.first_sector, c.last_sector - c.first_sector + 1});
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
    out->push_back(DvdSectorRun{sector, last - sector + 1});
    const uint32_t next = dsi.sml_pbi.ilvu_sa;
    if (next == 0 || next == 0xFFFFFFFF || next <= end || static_cast<uint64_t>(sector) + next > c.last_sector) return;
    sector += next;
  }
}


// The answer's frame around a payload.
std::string Framed(DvdIfoAsk ask, const std::string& payload) {
  std::string out(kMagic, sizeof kMagic);
  const uint32_t version = kDvdIfoFormatVersion;
  const uint32_t question = static_cast<uint32_t>(ask);
  const uint64_t length = payload.size();
  out.append(reinterpret_cast<const char*>(&version), sizeof version);
  out.append(reinterpret_cast<const char*>(&question), sizeof question);
  out.append(reinterpret_cast<const char*>(&length), sizeof length);
  return out + payload;
}

void PackTitle(Packer* p, const DvdTitleInfo& t) {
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

// Frames of a title: at most some 30 hours of 30 frames per second, which a
// title of a DVD never reaches (its cell times are 99:59:59 at most).
constexpr int64_t kMaxFrames = int64_t{100} * 3600 * 30;

DvdTitleInfo UnpackTitle(Unpacker& u) {
  DvdTitleInfo t;
  t.number = static_cast<int>(u.Int(1, 99));
  t.titleSet = static_cast<int>(u.Int(1, 99));
  t.angles = static_cast<int>(u.Int(1, 255));
  t.chapters = static_cast<int>(u.Int(1, 65535));
  t.frames = u.Int(0, kMaxFrames);
  t.width = static_cast<int>(u.Int(0, 4095));
  t.height = static_cast<int>(u.Int(0, 4095));
  t.seconds = u.Real();
  t.framesPerSecond = u.Real();
  t.aspect = u.Text();
  const size_t chapters = u.Count(sizeof(int64_t));
  for (size_t c = 0; c < chapters && u.ok; ++c) t.chapterFirstFrame.push_back(u.Int(0, kMaxFrames));
  const size_t cells = u.Count(4 * sizeof(int64_t));
  for (size_t c = 0; c < cells && u.ok; ++c) {
    DvdCellInfo cell;
    cell.firstSector = static_cast<uint32_t>(u.Int(0, UINT32_MAX));
    cell.lastSector = static_cast<uint32_t>(u.Int(cell.firstSector, UINT32_MAX));
    cell.frames = u.Int(0, kMaxFrames);
    const size_t vobus = u.Count(sizeof(int64_t));
    for (size_t v = 0; v < vobus && u.ok; ++v)
      cell.vobuSectors.push_back(static_cast<uint32_t>(u.Int(cell.firstSector, cell.lastSector)));
    t.cells.push_back(std::move(cell));
  }
  if (t.cells.empty() || t.chapterFirstFrame.size() != static_cast<size_t>(t.chapters)) u.ok = false;
  return t;
}

void AnswerTitles(const std::string& discName, Packer* p) {
  OpenDisc disc;
  if (!disc.Open(discName)) {
    p->Int(disc.dvd ? kDvdTitlesNoManager : kDvdTitlesNoDisc);
    return;
  }
  p->Int(kDvdTitlesListed);
  std::vector<DvdTitleInfo> found;
  for (int n = 1; n <= disc.Titles(); ++n) {
    DvdTitleInfo info;
    if (DescribeTitle(disc, n, 1, &info)) found.push_back(std::move(info));
  }
  p->Int(static_cast<int64_t>(found.size()));
  for (const DvdTitleInfo& t : found) PackTitle(p, t);
}

// The title's sector runs for an angle: its cells in program-chain order,
// up to the first cell that lies outside the VOB files.
void AnswerRuns(const std::string& discName, int title, int angle, Packer* p) {
  OpenDisc disc;
  if (!disc.Open(discName)) {
    p->Int(ENOMEDIUM);
    return;
  }
  const title_info_t* t = nullptr;
  ifo_handle_t* vts = nullptr;
  int pgcn = 0;
  const pgc_t* pgc = disc.TitleChain(title, &t, &vts, &pgcn);
  const AnglePath path = pgc != nullptr ? PathForAngle(pgc, angle) : AnglePath{};
  if (pgc == nullptr || angle < 1 || angle > std::max<int>(path.angles, t->nr_of_angles)) {
    p->Int(ENOENT);
    return;
  }
  DvdFileHandle vobs(DVDOpenFile(disc.dvd.get(), t->title_set_nr, DVD_READ_TITLE_VOBS));
  const ssize_t vobSectors = vobs ? DVDFileSize(vobs.get()) : -1;
  std::vector<DvdSectorRun> runs;
  for (const int i : path.cells) {
    const cell_playback_t& c = pgc->cell_playback[i];
    if (vobSectors <= 0 || c.first_sector > c.last_sector || c.last_sector >= static_cast<uint64_t>(vobSectors)) break;
    CellExtents(vobs.get(), c, &runs);
  }
  p->Int(runs.empty() ? EIO : 0);
  if (runs.empty()) return;
  p->Int(t->title_set_nr);
  p->Int(static_cast<int64_t>(runs.size()));
  for (const DvdSectorRun& r : runs) {
    p->Int(r.first);
    p->Int(r.count);
  }
}

// One title's information for an angle.
void AnswerTitle(const std::string& discName, int title, int angle, Packer* p) {
  OpenDisc disc;
  DvdTitleInfo info;
  if (!disc.Open(discName) || !DescribeTitle(disc, title, angle, &info)) {
    p->Int(ENOENT);
    return;
  }
  p->Int(0);
  PackTitle(p, info);
}

bool ToNumber(const std::string& s, int lo, int hi, int* out) {
  if (s.empty() || s.size() > 3) return false;
  int v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

DvdHandle OpenDvdReader(const std::string& disc) {
  std::string path = DvdFolderOf(disc);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // A VIDEO_TS folder spelled in lower case is opened by its parent, which
  // libdvdread searches in either case.
  struct stat st {};
  if (path.size() > 9 && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string base = path.substr(path.size() - 9);
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::tolower(c); });
    if (base == "/video_ts") path.erase(path.size() - 9);
  }
  return DvdHandle(DVDOpen2(nullptr, &kQuietLogger, path.empty() ? "/" : path.c_str()));
}

std::vector<std::string> DvdIfoArguments(const DvdIfoQuestion& q) {
  switch (q.ask) {
    case DvdIfoAsk::Probe:
      return {"probe", q.disc};
    case DvdIfoAsk::Titles:
      return {"titles", q.disc};
    case DvdIfoAsk::Runs:
      return {"runs", q.disc, std::to_string(q.title), std::to_string(q.angle)};
    case DvdIfoAsk::Title:
      return {"title", q.disc, std::to_string(q.title), std::to_string(q.angle)};
  }
  return {};
}

bool ParseDvdIfoArguments(const std::vector<std::string>& args, DvdIfoQuestion* q) {
  if (args.size() == 2 && (args[0] == "probe" || args[0] == "titles")) {
    q->ask = args[0] == "probe" ? DvdIfoAsk::Probe : DvdIfoAsk::Titles;
    q->disc = args[1];
    return !q->disc.empty();
  }
  if (args.size() == 4 && (args[0] == "runs" || args[0] == "title")) {
    q->ask = args[0] == "runs" ? DvdIfoAsk::Runs : DvdIfoAsk::Title;
    q->disc = args[1];
    return !q->disc.empty() && ToNumber(args[2], 1, 99, &q->title) && ToNumber(args[3], 1, 9, &q->angle);
  }
  return false;
}

std::string AnswerDvdIfoQuestion(const DvdIfoQuestion& q) {
  Packer p;
  switch (q.ask) {
    case DvdIfoAsk::Probe: {
      OpenDisc disc;
      p.Int(disc.Open(q.disc) ? kDvdProbeIsDvd : kDvdProbeNoDvd);
      break;
    }
    case DvdIfoAsk::Titles:
      AnswerTitles(q.disc, &p);
      break;
    case DvdIfoAsk::Runs:
      AnswerRuns(q.disc, q.title, q.angle, &p);
      break;
    case DvdIfoAsk::Title:
      AnswerTitle(q.disc, q.title, q.angle, &p);
      break;
  }
  return Framed(q.ask, p.bytes);
}

bool DecodeDvdIfoAnswer(DvdIfoAsk ask, const std::string& bytes, DvdIfoAnswer* out) {
  *out = DvdIfoAnswer{};
  constexpr size_t kHead = sizeof kMagic + 4 + 4 + 8;
  if (bytes.size() < kHead || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  uint32_t version = 0, question = 0;
  uint64_t length = 0;
  std::memcpy(&version, bytes.data() + 4, 4);
  std::memcpy(&question, bytes.data() + 8, 4);
  std::memcpy(&length, bytes.data() + 12, 8);
  if (version != kDvdIfoFormatVersion || question != static_cast<uint32_t>(ask) || length != bytes.size() - kHead)
    return false;
  const std::string payload = bytes.substr(kHead);
  Unpacker u{payload};
  DvdIfoAnswer a;
  switch (ask) {
    case DvdIfoAsk::Probe:
      a.code = u.Int(kDvdProbeIsDvd, kDvdProbeNoDvd);
      break;
    case DvdIfoAsk::Titles: {
      a.code = u.Int(kDvdTitlesListed, kDvdTitlesNoManager);
      if (a.code != kDvdTitlesListed) break;
      const size_t count = u.Count(9 * sizeof(int64_t));
      for (size_t k = 0; k < count && u.ok; ++k) a.titles.push_back(UnpackTitle(u));
      break;
    }
    case DvdIfoAsk::Runs: {
      a.code = u.Int(0, 4095);
      if (a.code != 0) break;
      a.titleSet = static_cast<int>(u.Int(1, 99));
      const size_t count = u.Count(2 * sizeof(int64_t));
      for (size_t k = 0; k < count && u.ok; ++k) {
        DvdSectorRun r;
        r.first = static_cast<uint32_t>(u.Int(0, UINT32_MAX));
        r.count = static_cast<uint32_t>(u.Int(1, int64_t{UINT32_MAX} - r.first));
        a.runs.push_back(r);
      }
      if (a.runs.empty()) u.ok = false;
      break;
    }
    case DvdIfoAsk::Title:
      a.code = u.Int(0, 4095);
      if (a.code == 0) a.titles.push_back(UnpackTitle(u));
      break;
  }
  if (!u.ok || u.at != payload.size()) return false;
  *out = std::move(a);
  return true;
}
