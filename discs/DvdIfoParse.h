// The IFO parse of a DVD-Video through libdvdread, and the answer it gives
// in bytes. libdvdread 6.1 faults on some damaged IFO files (freeing a
// table twice, writing past a buffer, following a null chain), so the
// program never runs this parse itself: the helper program framvesta-dvdifo
// runs it (discs/helper/DvdIfoMain.cpp) and writes the answer to its
// standard output, and the program reads it (discs/DvdIfoHelper.h). The
// fuzzer runs it in its own process, to see the library's faults.
//
// The answer is the same for every question:
//   "FVDI"                  magic, 4 bytes
//   version                 uint32, kDvdIfoFormatVersion
//   question                uint32, DvdIfoAsk
//   payload length          uint64, bytes that follow, exactly
//   payload                 int64 and double fields, and texts as an int64
//                           length and their bytes
// all in this machine's byte order (written and read on one machine). The
// reader checks every count against the bytes left and takes an answer only
// when it is used up exactly; a change of the payload bumps the version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "discs/DvdVideo.h"

inline constexpr uint32_t kDvdIfoFormatVersion = 1;

enum class DvdIfoAsk : uint32_t {
  Probe = 1,   // whether the disc opens with a readable video manager
  Titles = 2,  // the title list (DvdTitleInfo, angle 1)
  Runs = 3,    // one title's sector runs for one angle
  Title = 4,   // one title's information (DvdTitleInfo) for one angle
};

struct DvdIfoQuestion {
  DvdIfoAsk ask = DvdIfoAsk::Probe;
  std::string disc;
  int title = 0;  // Runs and Title only
  int angle = 1;  // Runs and Title only
};

// A run of sectors of a title set's VOB files that plays in a title.
struct DvdSectorRun {
  uint32_t first = 0;
  uint32_t count = 0;
};

// Codes of an answer.
enum : int64_t {
  kDvdProbeIsDvd = 0,
  kDvdProbeNoDvd = 1,
  kDvdTitlesListed = 0,
  kDvdTitlesNoDisc = 1,      // libdvdread opened nothing (no VIDEO_TS)
  kDvdTitlesNoManager = 2,   // no readable VIDEO_TS.IFO
};

struct DvdIfoAnswer {
  // Probe and Titles: the codes above. Runs: 0, or an errno (ENOMEDIUM: no
  // disc; ENOENT: no such title or angle; EIO: no sound cell). Title: 0, or
  // ENOENT when the title cannot be described.
  int64_t code = 0;
  std::vector<DvdTitleInfo> titles;  // Titles; Title: the one title
  int titleSet = 0;                  // Runs
  std::vector<DvdSectorRun> runs;    // Runs
};

// The helper's command line after its name: "probe DISC", "titles DISC",
// "runs DISC TITLE ANGLE", "title DISC TITLE ANGLE"; and back. False for
// any other command line.
std::vector<std::string> DvdIfoArguments(const DvdIfoQuestion& q);
bool ParseDvdIfoArguments(const std::vector<std::string>& args, DvdIfoQuestion* q);

// Runs the parse in this process (the helper's work) and returns the answer.
std::string AnswerDvdIfoQuestion(const DvdIfoQuestion& q);

// Reads an answer to a question asked; false when it is malformed (another
// version, another question, a count past its bytes, bytes left over, a
// value out of range).
bool DecodeDvdIfoAnswer(DvdIfoAsk ask, const std::string& bytes, DvdIfoAnswer* out);
