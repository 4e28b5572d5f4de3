// Disc-image checks (see DiscImageCheck.h). The Nero layout: the file ends
// with "NERO" and a 32-bit offset, or "NER5" and a 64-bit offset, of the
// chunk list (big-endian throughout); each chunk is a 4-byte tag, a 4-byte
// length and its data, the list ending with "END!". The track tables are
// CUES/CUEX (8-byte entries: type, track, address type and control, a
// reserved byte, an address), ETNF/ETN2 (per track its offset in the file,
// its length in bytes, its mode, its first sector) and DAOI/DAOX (a 22-byte
// head and 30 or 42 bytes per track).
#include "drives/DiscImageCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>

namespace {

// Checks a disc image before it is used and reports the files it consists of and the first problem
// met. InspectDiscImage reads the end of the file first: a Nero footer outranks the name, and
// NeroImageProblem then walks the chunk list held in that tail. Without a footer the extension
// decides, and InspectSheet reads a .cue or .toc, or the sheet beside a .bin. Results gather in
// one DiscImageLayout, where an empty problem means that no check failed. Problems are worded to
// follow a file name, which lets one be nested in another.
constexpr uint32_t Tag(const char (&t)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(t[3]));
}

// Each byte is widened before it is shifted, as a byte of 128 or more moved up by 24 would not fit
// a signed int. The bytes 00 00 01 2C give 1*256 + 44 = 300.
uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
}

uint64_t Be64(const uint8_t* p) { return static_cast<uint64_t>(Be32(p)) << 32 | Be32(p + 4); }

// The image library keeps at most 99 tracks and reads the whole chunk list
// into one buffer of at most 4096 bytes.
constexpr uint32_t kMaxTracks = 99;
constexpr uint64_t kMaxChunkList = 4096;
// The cue tables count sectors from -150, so adding this turns a sector number into a distance
// from the start of the file's data.
constexpr uint64_t kPregapSectors = 150;
constexpr uint64_t kRawMode2Sector = 2336;

// The sector sizes of the track modes of ETNF and ETN2 entries; 0 for a
// mode the image library does not know.
uint32_t EtnBlockSize(uint32_t mode, bool etn2) {
  // The 0 for an unknown mode must be caught by the caller before it divides by the size.
  switch (mode) {
    case 0: case 2: return 2048;
    case 3: return 2336;
    case 6: case 0x20: return etn2 ? 0 : 2336;
    case 7: return 2352;
    default: return 0;
  }
}

// The tail must be given in lower case, as only the characters of s are lowered.
bool EndsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  }
  return true;
}

// Opens path for reading only when it is a regular file: O_NONBLOCK keeps
// the open of a FIFO from waiting for a writer, fstat then says what it is.
// -1 with *why set otherwise.
int OpenRegular(const std::string& path, std::string* why, struct stat* st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *why = errno == ENOENT ? "is missing" : std::string("cannot be opened: ") + std::strerror(errno);
    return -1;
  }
  // Asks the open descriptor rather than the path, so the answer is about the very file that will
  // be read.
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    *why = "is not a regular file";
    return -1;
  }
  // O_NONBLOCK was only needed for the open; the caller gets an ordinary descriptor and has to
  // close it.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// Reads exactly size bytes or fails: short reads are continued, an interrupted one is repeated,
// and the end of the file before size is reached counts as a failure. pread leaves the
// descriptor's position alone.
bool ReadAt(int fd, uint64_t offset, uint8_t* to, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, to + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The slash is kept, so a name can be appended directly: "a/b.cue" gives "a/", and "b.cue" gives
// an empty string, the current folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// One line's words: runs of non-blanks, or a quoted text without its quotes.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    std::string w;
    if (line[i] == '"') {
      // A quote that is never closed takes the rest of the line. FILE "My Disc.bin" BINARY gives
      // three words, the second with its blank.
      const size_t close = line.find('"', i + 1);
      const size_t end = close == std::string::npos ? line.size() : close;
      w = line.substr(i + 1, end - i - 1);
      i = close == std::string::npos ? line.size() : close + 1;
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
    }
    words.push_back(std::move(w));
  }
  return words;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A cue sheet or TOC file: its data files and track modes, checked. The
// sheet's own name has been added to layout->files already.
void InspectSheet(const std::string& path, bool toc, DiscImageLayout* layout) {
  std::string why;
  struct stat st {};
  const int fd = OpenRegular(path, &why, &st);
  if (fd < 0) {
    layout->problem = why;
    return;
  }
  // The size is checked before the buffer is made, since the whole sheet is read into memory.
  if (static_cast<uint64_t>(st.st_size) > kMaxCueSheetBytes) {
    ::close(fd);
    layout->problem = std::string("is too large for a ") + (toc ? "TOC file" : "cue sheet") + " (over 1 MB)";
    return;
  }
  std::string text(static_cast<size_t>(st.st_size), '\0');
  const bool read = ReadAt(fd, 0, reinterpret_cast<uint8_t*>(text.data()), text.size());
  ::close(fd);
  const char* kind = toc ? "a TOC file" : "a cue sheet";
  if (!read) {
    layout->problem = "cannot be read";
    return;
  }
  // A zero byte marks the file as binary, so it is reported as no sheet at all rather than as a
  // faulty one.
  if (text.find('\0') != std::string::npos) {
    layout->problem = std::string("is not ") + kind + " (it is not text)";
    layout->notAnImage = true;
    return;
  }
  std::vector<std::string> dataFiles;
  int tracks = 0;
  int mode2Tracks = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its newline. A carriage return before a newline is dropped by Words
    // as a blank.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (toc) {
      const size_t comment = line.find("//");
      if (comment != std::string::npos) line.erase(comment);
    }
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    const std::string key = Upper(w[0]);
    const bool fileLine = toc ? key == "FILE" || key == "DATAFILE" || key == "AUDIOFILE" : key == "FILE";
    if (fileLine && w.size() >= 2) {
      // A file named again is kept once, in the order of first naming, so a TOC file that repeats
      // its data file for each track counts it as one.
      if (std::find(dataFiles.begin(), dataFiles.end(), w[1]) == dataFiles.end()) dataFiles.push_back(w[1]);
    } else if (key == "TRACK") {
      ++tracks;
      // The mode is the third word in a cue sheet (TRACK 01 MODE2/2352) and the second in a TOC
      // file (TRACK MODE2_RAW). If it is absent the track still counts, but not as Mode 2.
      const std::string mode = Upper(w.size() >= (toc ? 2u : 3u) ? w[toc ? 1 : 2] : std::string());
      if (mode.rfind("MODE2", 0) == 0 || mode.rfind("CDI", 0) == 0) ++mode2Tracks;
    }
  }
  if (dataFiles.empty()) {
    layout->problem = std::string("is ") + (tracks > 0 ? kind + std::string(" that names no data file") : std::string("not ") + kind);
    // Only a text with neither a data file nor a track is called no image; one with tracks is a
    // sheet with a fault.
    layout->notAnImage = tracks == 0;
    return;
  }
  if (dataFiles.size() > 1 && !toc) {
    layout->problem = "names " + std::to_string(dataFiles.size()) + " data files (FILE lines " + dataFiles[0] +
                      " and " + dataFiles[1] + "); only an image in one data file can be read";
    return;
  }
  for (const std::string& name : dataFiles) {
    // Decided on the name alone, before the file system is asked. "../x", "a/../x" and "a/.." are
    // refused, while "..x.bin" passes because the dots there are part of a name.
    const bool outside = name.empty() || name[0] == '/' || name == ".." || name.rfind("../", 0) == 0 ||
                         name.find("/../") != std::string::npos ||
                         (name.size() >= 3 && name.compare(name.size() - 3, 3, "/..") == 0);
    if (outside) {
      layout->problem = "names the data file " + name + ", which lies outside the folder of the " +
                        (toc ? "TOC file" : "cue sheet");
      return;
    }
    const std::string full = FolderOf(path) + name;
    struct stat dst {};
    // Whatever exists is listed, even when the check below then refuses it, so files can be filled
    // while problem is set.
    if (::stat(full.c_str(), &dst) == 0) layout->files.push_back(full);
    const int dfd = OpenRegular(full, &why, &dst);
    if (dfd < 0) {
      layout->problem = "names the data file " + name + ", which " + why;
      return;
    }
    ::close(dfd);
  }
  if (tracks == 0) {
    layout->problem = std::string("is ") + kind + " that lists no track";
    return;
  }
  // One Mode 2 track is enough, so a sheet that mixes it with audio tracks passes.
  if (mode2Tracks == 0) {
    layout->problem = "is a Mode 1 (or audio) image, while a Video CD's tracks are Mode 2";
    return;
  }
}

// The Nero check of a file of any name, when it ends in a Nero footer.
// False when the file could not be read at all (*why set).
bool InspectNeroTail(int fd, uint64_t size, bool* hasFooter, std::string* problem) {
  // Takes the longest chunk list plus the larger footer, 4096 + 12 = 4108 bytes, or the whole file
  // if it is shorter. An empty file is not read and has no footer.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(size, kMaxChunkList + 12));
  std::vector<uint8_t> tail(n);
  if (n > 0 && !ReadAt(fd, size - n, tail.data(), n)) return false;
  *hasFooter = HasNeroFooter(tail.data(), n);
  if (*hasFooter) *problem = NeroImageProblem(tail.data(), n, size);
  return true;
}

}  // namespace

bool HasNeroFooter(const uint8_t* tail, size_t tailSize) {
  // The tag stands before its offset, so it is 4 + 4 = 8 bytes from the end for NERO and 4 + 8 =
  // 12 for NER5. The size tests keep the reads inside the buffer.
  if (tailSize >= 8 && Be32(tail + tailSize - 8) == Tag("NERO")) return true;
  return tailSize >= 12 && Be32(tail + tailSize - 12) == Tag("NER5");
}

// tail must hold the last tailSize bytes of the file, as file offsets are turned into positions
// counted back from its end. The first fault found is returned, and an empty string when there is
// none.
std::string NeroImageProblem(const uint8_t* tail, size_t tailSize, uint64_t fileSize) {
  if (tailSize > fileSize || tailSize < 12) return "is too short for a Nero image";
  const uint8_t* end = tail + tailSize;
  uint64_t listStart = 0;
  size_t footerSize = 0;
  if (Be32(end - 8) == Tag("NERO")) {
    listStart = Be32(end - 4);
    footerSize = 8;
  } else if (Be32(end - 12) == Tag("NER5")) {
    listStart = Be64(end - 8);
    footerSize = 12;
  } else {
    return "has no Nero footer";
  }
  const char* broken = "is a damaged Nero image: ";
  // The first test must come first, as the subtractions after it would wrap if the list began past
  // the end of the file. The others keep the list within the tail and leave room for the footer.
  if (listStart >= fileSize || fileSize - listStart > kMaxChunkList || fileSize - listStart > tailSize ||
      fileSize - listStart < footerSize)
    return std::string(broken) + "its table of contents lies outside the file";
  // With a file of 1000 bytes, a list at 900 and a 12-byte footer, the chunks take 88 bytes and
  // begin 100 bytes before the end of the tail.
  const uint64_t listSize = fileSize - listStart - footerSize;  // the chunks, without the footer
  const uint8_t* list = end - (fileSize - listStart);
  uint64_t pos = 0;
  uint32_t tracks = 0;
  bool trackTable = false;
  bool ended = false;
  // Each track's data must lie in the file before the chunk list.
  auto dataFits = [&](int64_t offset, uint64_t bytes) {
    // The length is compared with the room left after offset instead of being added to it, as the
    // sum could overflow.
    return offset >= 0 && static_cast<uint64_t>(offset) <= listStart && bytes <= listStart - static_cast<uint64_t>(offset);
  };
  while (pos < listSize) {
    // pos never passes listSize, so the difference cannot wrap; fewer than 8 bytes cannot hold a
    // chunk's tag and length.
    if (listSize - pos < 8) return std::string(broken) + "a chunk runs into the footer";
    const uint32_t id = Be32(list + pos);
    const uint32_t len = Be32(list + pos + 4);
    const uint8_t* data = list + pos + 8;
    // The end mark stops the walk before its length is looked at, and what follows it is ignored.
    if (id == Tag("END!")) {
      ended = true;
      break;
    }
    if (len > listSize - pos - 8) return std::string(broken) + "a chunk is longer than the rest of the file";
    switch (id) {
      case Tag("CUES"):
      case Tag("CUEX"): {
        // CUES, CUEX, ETNF and ETN2 share this flag, so a second table of either kind is refused
        // and tracks counts one table only.
        if (trackTable) return std::string(broken) + "it has two track tables";
        trackTable = true;
        if (len % 8 != 0) return std::string(broken) + "its cue table has a broken length";
        const uint32_t entries = len / 8;
        auto entry = [&](uint32_t i) { return data + static_cast<size_t>(i) * 8; };
        if (id == Tag("CUES")) {
          if (entries < 2) return std::string(broken) + "its cue table is too short";
          // Entry 0 is passed over and each track takes two entries with the same track byte. With
          // four entries only the pair 1 and 2 is read, and entry 3 is left over.
          for (uint32_t i = 1; i + 1 < entries; i += 2) {
            if (entry(i)[1] != entry(i + 1)[1]) return std::string(broken) + "its cue table's entries disagree";
            if (entry(i)[2] / 16 != 0) return std::string(broken) + "its cue table uses addresses that cannot be read";
            const int64_t lsn = static_cast<int32_t>(Be32(entry(i) + 4));
            const uint64_t sectors = 2ull * Be32(entry(i + 1) + 4);
            if (++tracks > kMaxTracks) return std::string(broken) + "it lists more than 99 tracks";
            if (!dataFits((lsn + static_cast<int64_t>(kPregapSectors)) * static_cast<int64_t>(kRawMode2Sector),
                          sectors * kRawMode2Sector))
              return std::string(broken) + "a track lies outside the file";
          }
        } else {
          if (entries < 2 || entries % 2 != 0) return std::string(broken) + "its cue table has a broken length";
          if (static_cast<int32_t>(Be32(entry(0) + 4)) != -static_cast<int32_t>(kPregapSectors))
            return std::string(broken) + "its cue table does not start at the lead-in";
          // Entries 0 and 1 are passed over. Unlike in CUES, a pair must name two different
          // tracks: its first entry gives a track's start and its second the start of what
          // follows.
          for (uint32_t i = 2; i + 1 < entries; i += 2) {
            if ((entry(i)[2] >> 4) > 1) return std::string(broken) + "its cue table uses addresses that cannot be read";
            if (entry(i)[1] == entry(i + 1)[1]) return std::string(broken) + "its cue table's entries disagree";
            const int64_t first = static_cast<int32_t>(Be32(entry(i) + 4));
            const int64_t next = static_cast<int32_t>(Be32(entry(i + 1) + 4));
            // Keeps the difference below from going negative before it is cast to unsigned.
            if (next < first) return std::string(broken) + "a track ends before it starts";
            if (++tracks > kMaxTracks) return std::string(broken) + "it lists more than 99 tracks";
            // A track from sector 0 to 1000 starts at 150 * 2336 = 350400 and takes 2336000 bytes,
            // so the chunk list may not begin before 2686400.
            if (!dataFits((first + static_cast<int64_t>(kPregapSectors)) * static_cast<int64_t>(kRawMode2Sector),
                          static_cast<uint64_t>(next - first) * kRawMode2Sector))
              return std::string(broken) + "a track lies outside the file";
          }
        }
        break;
      }
      case Tag("ETNF"):
      case Tag("ETN2"): {
        if (trackTable) return std::string(broken) + "it has two track tables";
        trackTable = true;
        const bool etn2 = id == Tag("ETN2");
        // The offset and length take 8 bytes each in ETN2 and 4 in ETNF, which moves the mode from
        // byte 8 to 16 and the first sector from 12 to 20.
        const uint32_t size = etn2 ? 32 : 20;
        if (len % size != 0) return std::string(broken) + "its track table has a broken length";
        for (uint32_t i = 0; i < len / size; ++i) {
          const uint8_t* e = data + static_cast<size_t>(i) * size;
          const uint64_t offset = etn2 ? Be64(e) : Be32(e);
          const uint64_t bytes = etn2 ? Be64(e + 8) : Be32(e + 4);
          const uint32_t mode = Be32(e + (etn2 ? 16 : 8));
          const uint32_t firstSector = Be32(e + (etn2 ? 20 : 12));
          const uint32_t block = EtnBlockSize(mode, etn2);
          if (block == 0) return std::string(broken) + "a track has a mode that cannot be read";
          // The first sector times the sector size must give the offset: sector 100 of mode 0
          // needs 100 * 2048 = 204800. The product is compared in 32 bits, so larger offsets are
          // refused first.
          if (offset > UINT32_MAX || bytes > UINT32_MAX || bytes % block != 0 ||
              static_cast<uint32_t>(firstSector * block) != static_cast<uint32_t>(offset))
            return std::string(broken) + "a track's place and length disagree";
          if (++tracks > kMaxTracks) return std::string(broken) + "it lists more than 99 tracks";
          if (!dataFits(static_cast<int64_t>(offset), bytes)) return std::string(broken) + "a track lies outside the file";
        }
        break;
      }
      case Tag("DAOI"):
      case Tag("DAOX"): {
        const uint64_t perTrack = id == Tag("DAOX") ? 42 : 30;
        // Uses the tracks counted so far, so this chunk is measured against the table ahead of it,
        // or against one track if none came. A DAOX after two tracks needs 22 + 2 * 42 = 106
        // bytes.
        if (len < 22 + perTrack * std::max<uint32_t>(tracks, 1))
          return std::string(broken) + "its disc-at-once table is shorter than its tracks";
        break;
      }
      case Tag("SINF"):
      case Tag("MTYP"):
        if (len != 4) return std::string(broken) + "a chunk has a broken length";
        break;
      case Tag("CDTX"):
        if (len % 18 != 0) return std::string(broken) + "its CD-TEXT has a broken length";
        break;
      case Tag("NERO"):
      case Tag("NER5"):
        // A footer tag met as a chunk means that the walk ran on without finding END!.
        return std::string(broken) + "its chunk list has no end";
      default:
        break;
    }
    // The length was checked against the rest of the list, so pos stays within it, and each step
    // is at least 8 bytes, so the walk ends.
    pos += 8 + static_cast<uint64_t>(len);
  }
  if (!ended) return std::string(broken) + "its chunk list has no end";
  // A table of length 0 passes its own checks and is caught here.
  if (tracks == 0) return std::string(broken) + "it lists no track";
  return {};
}

DiscImageLayout InspectDiscImage(const std::string& path) {
  DiscImageLayout layout;
  std::string why;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) layout.files.push_back(path);
  const int fd = OpenRegular(path, &why, &st);
  if (fd < 0) {
    layout.problem = why;
    return layout;
  }
  bool nero = false;
  const bool read = InspectNeroTail(fd, static_cast<uint64_t>(st.st_size), &nero, &layout.problem);
  ::close(fd);
  if (!read) {
    layout.problem = "cannot be read";
    return layout;
  }
  // The image library takes any file whose footer says Nero for a Nero
  // image, whatever its name; a sound one is opened as such.
  if (nero) return layout;
  if (EndsWithNoCase(path, ".cue")) {
    InspectSheet(path, false, &layout);
  } else if (EndsWithNoCase(path, ".toc")) {
    InspectSheet(path, true, &layout);
  } else if (EndsWithNoCase(path, ".bin")) {
    // The library reads a .bin through the cue sheet of the same name,
    // its extension in the case of the .bin's.
    const bool upper = path[path.size() - 3] == 'B';
    const std::string sheet = path.substr(0, path.size() - 3) + (upper ? "CUE" : "cue");
    struct stat sst {};
    // lstat also finds a link whose target is gone, which InspectSheet then reports as missing.
    // With no sheet at all the .bin gets no problem here.
    if (::lstat(sheet.c_str(), &sst) == 0) {
      layout.files.push_back(sheet);
      DiscImageLayout viaSheet;
      InspectSheet(sheet, false, &viaSheet);
      for (const std::string& f : viaSheet.files) layout.files.push_back(f);
      // A file of that name that is no cue sheet is not held against the .bin; a faulty sheet is,
      // with its problem nested in this one.
      if (!viaSheet.problem.empty() && !viaSheet.notAnImage)
        layout.problem = "is read through the cue sheet " + sheet + ", which " + viaSheet.problem;
    }
  } else if (EndsWithNoCase(path, ".nrg")) {
    layout.problem = "is not a Nero image (it has no Nero footer)";
    layout.notAnImage = true;
  }
  return layout;
}
