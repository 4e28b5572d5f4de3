// DVD-Video discs as users have them: a VIDEO_TS folder or the folder that
// holds it, a disc image (.iso) and an optical drive holding a DVD, all
// opened by libdvdread, which reads the disc's UDF file system and its IFO
// files (the video manager's title table, each title set's program chains,
// cells and VOBU address map).
//
// A title is read as the system stream its cells make when they are joined
// in program-chain order: the cells' sectors of the title set's VOB files,
// 2048 bytes each, read through libdvdread's block reads. Within an angle
// block only the chosen angle's cell is read (and of an interleaved block
// only that angle's interleaved units), so the joined stream is exactly what
// a player shows.
//
// libdvdread is the reader of the IFO files, and on damaged ones it can
// fault (freeing a table twice, writing past a buffer, following a null
// chain; seen by fuzzing version 6.1). Every IFO parse therefore runs in
// the helper program framvesta-dvdifo, which hands its results back
// through a pipe (DvdIfoHelper.h): a fault there is a damaged disc,
// refused, never a crash of the program. The VOB sectors are then read in
// this process.
//
// A title of a disc is named by the disc followed by its number, and the
// angle when it is not the first: "movie.iso/TITLE02", "/dev/sr0/TITLE01",
// "VIDEO_TS/TITLE03/ANGLE2". Such a name is never an ordinary file (the
// disc is a file, a device or a folder that holds no such entry).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A cell of a title as it is read: its sectors in the title set's VOB files
// and its playing time in frames, as the cell's playback information gives
// it (0 when the time is missing or no BCD number), and the first sectors
// of the video object units inside it, as the title set's VOBU address map
// (VTS_VOBU_ADMAP) gives them (empty when the map is missing or damaged).
struct DvdCellInfo {
  uint32_t firstSector = 0;
  uint32_t lastSector = 0;
  int64_t frames = 0;
  std::vector<uint32_t> vobuSectors;
};

struct DvdTitleInfo {
  int number = 0;      // counted from 1, as the disc's title table counts
  int titleSet = 0;    // VTS number
  int angles = 1;
  int chapters = 0;
  double seconds = 0;  // playing time of the chosen angle's cells
  int64_t frames = 0;  // the same in frames at the title's rate
  double framesPerSecond = 25;  // 25 (625/50) or 29.97 (525/60)
  int width = 0;       // as the title set's video attributes give it
  int height = 0;
  std::string aspect;  // "4:3" or "16:9"
  // First frame of each chapter, counted from the title's first frame.
  std::vector<int64_t> chapterFirstFrame;
  std::vector<DvdCellInfo> cells;  // angle 1's cells, in playing order
};

enum class DvdListing { Listed, NoDvd, Unreadable };

// True for a VIDEO_TS folder, a folder that holds one, or its VIDEO_TS.IFO
// file (names matched without regard to case); nothing is opened.
bool LooksLikeDvdFolder(const std::string& path);

// The folder of a VIDEO_TS.IFO file (the IFO names its folder); other
// names unchanged.
std::string DvdFolderOf(const std::string& path);

// Whether path is a DVD-Video source that libdvdread opens: a VIDEO_TS
// folder or its parent, an image file or a drive whose file system holds a
// VIDEO_TS folder with a readable video manager. A drive without a disc is
// none. A source that looks like one but whose IFO parse fails (the parse
// faults or hangs) is one: listing its titles says that it is damaged.
bool IsDvdSource(const std::string& path);

// The titles of the disc, in title-table order. Listed (at least one title),
// or why not, with *error set: not a DVD-Video, or unreadable. Titles whose
// IFO is damaged beyond use are left out; a cell pointing past the end of
// the title set's VOB files ends its title there.
DvdListing ListDvdTitles(const std::string& disc, std::vector<DvdTitleInfo>* titles, std::string* error);

// The main title: the longest, the first of equals. Titles must not be empty.
const DvdTitleInfo& MainDvdTitle(const std::vector<DvdTitleInfo>& titles);

// "disc/TITLEnn" or "disc/TITLEnn/ANGLEm" (m > 1).
std::string DvdTitleName(const std::string& disc, int title, int angle);

// Splits a title name into the disc, title and angle. False for any other
// name (the disc part must be a VIDEO_TS folder or its parent, or a file
// or device that is no CD image; whether it holds a DVD is told when the
// title is opened).
bool SplitDvdTitleName(const std::string& name, std::string* disc, int* title, int* angle);

// Whether the title's sectors are scrambled (CSS): its video packets carry
// a PES_scrambling_control other than 00 (ISO/IEC 13818-1 clause 2.4.3.7),
// or the drive reports the disc as copy-protected and refuses to read the
// title's sectors. libdvdread without a decryption library hands such
// sectors out as they are, and their pictures would be garbage.
bool DvdTitleEncrypted(const std::string& disc, int title, int angle);

// A cell of a title as the stream OpenDvdTitle serves places it: its bytes
// [begin, end) in the joined stream, its frames as its playback time gives
// them (0 when not known), and the stream offsets where its video object
// units begin (each with a navigation pack, then a GOP: the places a seek
// lands on).
struct DvdStreamCell {
  int64_t begin = 0;
  int64_t end = 0;
  int64_t frames = 0;
  std::vector<int64_t> vobuStarts;
};

// The cells of a title's angle in playing order, placed in its joined
// stream. False when the title cannot be opened or its cells cannot be
// placed (then nothing is known of them).
bool ReadDvdTitleCells(const std::string& disc, int title, int angle, std::vector<DvdStreamCell>* cells);

// The same for a source name as OpenDvdSource opens it: a title name, or a
// DVD source whose main title it opens. False for any other name.
bool ReadDvdSourceCells(const char* name, std::vector<DvdStreamCell>* cells);

// The message for an encrypted title.
extern const char* const kDvdEncryptedMessage;

// Opens a title (angle counted from 1) as a read-only stream of its joined
// cells, with seeking. Null, with errno set, when it cannot be opened
// (EACCES for an encrypted title).
FILE* OpenDvdTitle(const std::string& disc, int title, int angle);

// The source opener's part for DVD titles: a title name opens its title, a
// DVD source alone its main title. *claimed tells whether the name was one.
FILE* OpenDvdSource(const char* name, bool* claimed);
