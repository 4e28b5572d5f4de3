// DVD-Video sources: the title table as info gives it, the title names, the
// options that choose a title, an angle and chapters, an encrypted title,
// and IFO files damaged in the ways that matter (garbage, cut short, a cell
// past the end of the VOB files).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "DvdFixture.h"
#include "decoder/input/MpegDecoder.h"
#include "decoder/input/MpegFrameIndex.h"
#include "discs/DvdVideo.h"
#include "drives/VideoCd.h"
#include "extract/ParallelExtraction.h"
#include "tests/support/JsonText.h"

namespace {

nlohmann::json InfoJson(const std::string& args) {
  const CommandResult r = RunCli("info " + args + " --json");
  EXPECT_EQ(r.status, 0) << r.out;
  // Only the JSON object: standard error is joined to the output.
  const size_t brace = r.out.find('{');
  return brace == std::string::npos ? nlohmann::json() : ParseJsonOrDiscarded(r.out.substr(brace));
}

TEST(DvdVideo, InfoListsTheTitlesAndTakesTheMainOneFromEachKindOfSource) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  for (const std::string& source : {fixture + "/DVD", fixture + "/DVD/VIDEO_TS", fixture + "/DVD/VIDEO_TS/",
                                    fixture + "/DVD/VIDEO_TS/VIDEO_TS.IFO", fixture + "/dvd.iso"}) {
    const nlohmann::json j = InfoJson("'" + source + "'");
    ASSERT_TRUE(j.is_object()) << source;
    EXPECT_EQ(j["title"], 1) << source;
    EXPECT_EQ(j["frames"], 120) << source;
    ASSERT_EQ(j["titles"].size(), 2u) << source;
    const nlohmann::json& t1 = j["titles"][0];
    EXPECT_EQ(t1["frames"], 120);
    EXPECT_EQ(t1["angles"], 2);
    EXPECT_EQ(t1["chapters"], 4);
    EXPECT_EQ(t1["chapter_first_frames"], nlohmann::json({0, 24, 50, 80}));
    EXPECT_EQ(t1["width"], 352);
    EXPECT_EQ(t1["height"], 288);
    EXPECT_EQ(t1["aspect"], "4:3");
    EXPECT_TRUE(t1["main"].get<bool>());
    EXPECT_DOUBLE_EQ(t1["seconds"].get<double>(), 4.8);
    EXPECT_EQ(j["titles"][1]["frames"], 24);
    EXPECT_FALSE(j["titles"][1]["main"].get<bool>());
  }
  const nlohmann::json second = InfoJson("'" + fixture + "/dvd.iso' --title 2");
  EXPECT_EQ(second["frames"], 24);
  EXPECT_EQ(second["file"], fixture + "/dvd.iso/TITLE02");
  const CommandResult text = RunCli("info '" + fixture + "/dvd.iso'");
  EXPECT_NE(text.out.find("Title  1:   0:00:05, 120 frames, 2 angles, 4 chapters, 352 x 288, 4:3  (main title)"),
            std::string::npos)
      << text.out;
}

// Each cell's playback time in the IFO gives the frames the cell shows: the
// pictures counted in the cell's sectors of the joined title, the first of
// them numbered from the frames of the cells before it. This is what lets a
// title's cells be numbered from the IFO without counting every picture.
// The folder's titles are read with angle 1, each cell in one piece.
void ExpectCellTimesGiveTheCountedFrames(const std::string& folder, int64_t titleFrames) {
  std::vector<DvdTitleInfo> titles;
  std::string error;
  ASSERT_EQ(ListDvdTitles(folder, &titles, &error), DvdListing::Listed) << error;
  InstallVideoCdSources();
  EXPECT_EQ(MainDvdTitle(titles).frames, titleFrames) << folder;
  for (const DvdTitleInfo& title : titles) {
    const std::string name = DvdTitleName(folder, title.number, 1);
    CMpegDecoder decoder;
    ASSERT_EQ(decoder.Open(name.c_str(), nullptr, 0, 0, 2048, 2048), MPEG_OK) << name;
    CMpegFrameIndex index;
    ASSERT_EQ(index.Build(*decoder.GetLayer(0)), MPEG_OK) << name;
    // The cells' byte ranges in the joined stream.
    std::vector<int64_t> ends;
    int64_t at = 0;
    for (const DvdCellInfo& c : title.cells) ends.push_back(at += (int64_t{c.lastSector} - c.firstSector + 1) * 2048);
    std::vector<int64_t> counted(ends.size(), 0), lowest(ends.size(), INT64_MAX);
    for (const MpegIndexedPicture& p : index.Pictures()) {
      if (p.frame < 0 || p.position.secondField) continue;
      const size_t cell = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), p.place) - ends.begin());
      ASSERT_LT(cell, ends.size()) << name << ": a picture past the last cell";
      ++counted[cell];
      lowest[cell] = std::min<int64_t>(lowest[cell], p.frame);
    }
    int64_t first = 0;
    for (size_t c = 0; c < ends.size(); ++c) {
      EXPECT_EQ(counted[c], title.cells[c].frames) << name << ", cell " << c + 1;
      EXPECT_EQ(lowest[c], first) << name << ", cell " << c + 1;
      first += title.cells[c].frames;
    }
    EXPECT_EQ(first, index.Frames()) << name;
    EXPECT_EQ(first, title.frames) << name;
  }
}

TEST(DvdVideo, EachCellsPlaybackTimeGivesTheFramesCountedInItsSectors) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  ExpectCellTimesGiveTheCountedFrames(fixture + "/DVD", 120);
  // 525/60: cell times count 30 frames a second for video at 29.97, so a
  // cell of 2000 frames (a second longer than 2000 frames at 30) says
  // 0:01:06 and 20 frames. Two cells, split at a chapter mark.
  ScratchDir dir;
  const std::string ntsc = MakeNtscDisc(dir);
  ASSERT_FALSE(ntsc.empty());
  ExpectCellTimesGiveTheCountedFrames(ntsc, 2000);
}

// A title's cells as its joined stream places them: one after another from
// the stream's start to its end, each with its playback time's frames and
// its VOBUs, every one of which begins with a navigation pack there (the
// chosen angle's only, in an interleaved block too).
TEST(DvdVideo, TitleCellsArePlacedInTheJoinedStreamWithTheirVobus) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  InstallVideoCdSources();
  struct Case {
    std::string disc;
    int title, angle;
    std::vector<int64_t> frames;
  };
  for (const Case& c : {Case{fixture + "/dvd.iso", 1, 1, {24, 26, 30, 40}}, Case{fixture + "/DVD", 1, 2, {24, 26, 30, 40}},
                        Case{fixture + "/IL", 1, 2, {24, 26, 30, 40}}, Case{fixture + "/DVD", 2, 1, {24}}}) {
    const std::string name = DvdTitleName(c.disc, c.title, c.angle);
    std::vector<DvdStreamCell> cells;
    ASSERT_TRUE(ReadDvdTitleCells(c.disc, c.title, c.angle, &cells)) << name;
    bool claimed = false;
    FILE* f = OpenDvdSource(name.c_str(), &claimed);
    ASSERT_NE(f, nullptr) << name;
    ASSERT_EQ(fseeko(f, 0, SEEK_END), 0);
    const int64_t length = ftello(f);
    std::vector<int64_t> frames;
    int64_t at = 0;
    for (const DvdStreamCell& cell : cells) {
      frames.push_back(cell.frames);
      EXPECT_EQ(cell.begin, at) << name;
      at = cell.end;
      ASSERT_FALSE(cell.vobuStarts.empty()) << name;
      EXPECT_EQ(cell.vobuStarts.front(), cell.begin) << name;
      for (const int64_t v : cell.vobuStarts) {
        ASSERT_TRUE(v >= cell.begin && v < cell.end) << name;
        unsigned char pack[0x2A] = {};
        ASSERT_EQ(fseeko(f, v, SEEK_SET), 0);
        ASSERT_EQ(fread(pack, 1, sizeof pack, f), sizeof pack);
        EXPECT_TRUE(pack[0x26] == 0 && pack[0x27] == 0 && pack[0x28] == 1 && pack[0x29] == 0xBF)
            << name << ": no navigation pack at " << v;
      }
    }
    EXPECT_EQ(at, length) << name;
    EXPECT_EQ(frames, c.frames) << name;
    fclose(f);
  }
}

TEST(DvdVideo, TitleNamesOpenTheirTitleAndAngle) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  const std::string disc = fixture + "/dvd.iso";
  EXPECT_EQ(DvdTitleName(disc, 2, 1), disc + "/TITLE02");
  EXPECT_EQ(DvdTitleName(disc, 1, 2), disc + "/TITLE01/ANGLE2");
  EXPECT_EQ(DvdTitleName(fixture + "/DVD/VIDEO_TS/VIDEO_TS.IFO", 1, 1), fixture + "/DVD/VIDEO_TS/TITLE01");
  std::string d;
  int title = 0, angle = 0;
  ASSERT_TRUE(SplitDvdTitleName(disc + "/TITLE01/ANGLE2", &d, &title, &angle));
  EXPECT_EQ(d, disc);
  EXPECT_EQ(title, 1);
  EXPECT_EQ(angle, 2);
  for (const std::string& other : {disc + "/TITLE", disc + "/TITLE1x", disc + "/ANGLE2", fixture + "/streams/TITLE01",
                                   fixture + "/streams/a1.mpg", std::string("TITLE01")}) {
    EXPECT_FALSE(SplitDvdTitleName(other, &d, &title, &angle)) << other;
  }
  // A named angle reads that angle's pictures: the same frame count, other bytes.
  const nlohmann::json j = InfoJson("'" + disc + "/TITLE01/ANGLE2'");
  EXPECT_EQ(j["angle"], 2);
  EXPECT_EQ(j["frames"], 120);
  EXPECT_FALSE(IsDvdSource(fixture + "/streams"));
  EXPECT_FALSE(IsDvdSource(fixture + "/streams/a1.mpg"));
  EXPECT_TRUE(IsDvdSource(fixture + "/DVD"));
}

struct RefusalCase {
  std::string args;  // after "info", with DISC for the fixture's image
  int status;
  std::string says;
};

TEST(DvdVideo, WrongChoicesAreRefusedPlainly) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  const std::string disc = "'" + fixture + "/dvd.iso'";
  const std::string plain = "'" + fixture + "/streams/a1.mpg'";
  const std::vector<RefusalCase> cases = {
      {"info " + disc + " --title 3", 3, "has no title 3 (the disc holds 2 titles)"},
      {"info " + disc + " --title 2 --angle 2", 3, "title 2 has no angle 2 (it has 1 angle)"},
      {"decode " + disc + " --chapter 5 --null", 3, "title 1 has no chapter 5 (it has 4)"},
      {"decode " + disc + " --chapter 3-2 --null", 2, "expected A or A-B"},
      {"decode " + disc + " --chapter x --null", 2, "expected A or A-B"},
      {"decode " + disc + " --chapter 2 --start 30 --null", 2, "lies past the last frame"},
      {"info " + disc + " --track 1", 2, "--track applies to a Video CD"},
      {"info " + plain + " --title 1", 2, "apply to a DVD only"},
      {"info '" + fixture + "/dvd.iso/TITLE01' --angle 2", 2, "names a title already"},
  };
  for (const RefusalCase& c : cases) {
    const CommandResult r = RunCli(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
  }
}

TEST(DvdVideo, AnEncryptedTitleIsRefusedAndNoPictureIsWritten) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  ScratchDir out;
  for (const std::string& args : {"info '" + fixture + "/CSS'", "extract '" + fixture + "/CSS' --out '" +
                                                                    out.Path().string() + "' --quiet",
                                  "decode '" + fixture + "/CSS/VIDEO_TS/TITLE02' --null --quiet"}) {
    const CommandResult r = RunCli(args);
    EXPECT_EQ(r.status, 3) << args << ": " << r.out;
    EXPECT_NE(r.out.find("this title is encrypted (CSS) and cannot be read without libdvdcss"), std::string::npos)
        << args << ": " << r.out;
  }
  EXPECT_TRUE(FilesIn(out.Path()).empty());
  // Opened by name from below the command line, the title is refused too.
  bool claimed = false;
  const std::string name = fixture + "/CSS/VIDEO_TS/TITLE01";
  EXPECT_EQ(OpenDvdSource(name.c_str(), &claimed), nullptr);
  EXPECT_TRUE(claimed);
  EXPECT_EQ(errno, EACCES);
}

// A title of an image or a folder is read at any place as a file is, so a
// conversion runs across several decoders and writes what one walk writes.
TEST(DvdVideo, ATitleOfAnImageOrFolderConvertsAcrossDecodersAsOneWalkDoes) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  JobParameters params;
  params.writeFiles = true;
  params.threads = 4;
  EXPECT_TRUE(WantsSeveralWalkers(fixture + "/dvd.iso/TITLE01/ANGLE2", 0, 119, 0, params));
  EXPECT_TRUE(WantsSeveralWalkers(fixture + "/DVD/TITLE01", 0, 119, 0, params));
  for (const std::string& options : {std::string("--angle 2"), std::string("--chapter 2-3")}) {
    ScratchDir one, four;
    const CommandResult a = RunCli("extract '" + fixture + "/dvd.iso' --quiet --threads 1 --out '" + one.Path().string() +
                                   "' " + options);
    const CommandResult b = RunCli("extract '" + fixture + "/DVD' --quiet --threads 4 --out '" + four.Path().string() +
                                   "' " + options);
    ASSERT_EQ(a.status, 0) << a.out;
    ASSERT_EQ(b.status, 0) << b.out;
    const auto files = FilesIn(one.Path());
    EXPECT_EQ(files.size(), options == "--angle 2" ? 120u : 56u) << options;
    EXPECT_TRUE(files == FilesIn(four.Path())) << options;
  }
}

// A copy of the fixture's folder with bytes of its IFO and BUP files
// (libdvdread falls back on the backup) replaced.
class DamagedDvd {
 public:
  explicit DamagedDvd(const std::string& fixture) {
    std::filesystem::copy(fixture + "/DVD", dir_.Path(), std::filesystem::copy_options::recursive);
  }
  std::string Folder() const { return dir_.Path().string(); }
  std::string Ifo(const std::string& name) const { return dir_.File("VIDEO_TS/" + name); }
  // Writes bytes at offset of both the IFO and its BUP; a negative size cuts
  // both after offset.
  void Patch(const std::string& stem, long offset, const std::string& bytes, bool cut = false) const {
    for (const char* ext : {".IFO", ".BUP"}) {
      const std::string path = Ifo(stem + ext);
      if (cut) {
        std::filesystem::resize_file(path, static_cast<uintmax_t>(offset));
        continue;
      }
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(offset);
      f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }

 private:
  ScratchDir dir_;
};

uint32_t ReadBe32(const std::string& path, long offset) {
  std::ifstream f(path, std::ios::binary);
  f.seekg(offset);
  unsigned char b[4] = {};
  f.read(reinterpret_cast<char*>(b), 4);
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

TEST(DvdVideo, DamagedIfoFilesAreRefusedOrReadAsFarAsTheyAreSound) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  {
    // The video manager is garbage: no DVD to read.
    DamagedDvd d(fixture);
    d.Patch("VIDEO_TS", 0, std::string(2048, '\x5A'));
    const CommandResult r = RunCli(std::string("info '") + d.Folder() + "'");
    EXPECT_EQ(r.status, 3) << r.out;
  }
  {
    // The title set's IFO cut inside its program chains: its titles are gone.
    DamagedDvd d(fixture);
    d.Patch("VTS_01_0", 2048 + 100, "", true);
    const CommandResult r = RunCli(std::string("info '") + d.Folder() + "'");
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("names no title that can be read"), std::string::npos) << r.out;
  }
  {
    // The last cell of title 2 points past the end of the VOB files: the
    // title ends before it, and title 1 stays whole.
    DamagedDvd d(fixture);
    const std::string vts = d.Ifo("VTS_01_0.IFO");
    const long pgcit = static_cast<long>(ReadBe32(vts, 0xCC)) * 2048;
    const long pgc2 = pgcit + static_cast<long>(ReadBe32(vts, pgcit + 8 + 8 + 4));
    std::ifstream f(vts, std::ios::binary);
    f.seekg(pgc2 + 0xE8);
    unsigned char off[2] = {};
    f.read(reinterpret_cast<char*>(off), 2);
    const long cell = pgc2 + ((off[0] << 8) | off[1]);
    d.Patch("VTS_01_0", cell + 20, std::string("\x00\x7F\xFF\xFF", 4));  // last_sector
    const nlohmann::json j = InfoJson(std::string("'") + d.Folder() + "'");
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["titles"].size(), 1u);
    EXPECT_EQ(j["frames"], 120);
    const CommandResult r = RunCli(std::string("info '") + d.Folder() + "' --title 2");
    EXPECT_EQ(r.status, 3) << r.out;
  }
  {
    // Garbage over the whole title set's IFO.
    DamagedDvd d(fixture);
    d.Patch("VTS_01_0", 0, std::string(12288, '\xFF'));
    const CommandResult r = RunCli(std::string("info '") + d.Folder() + "'");
    EXPECT_EQ(r.status, 3) << r.out;
  }
}

// IFO files on which libdvdread itself faults (kept from fuzzing, as the
// fuzz target reads them: a length, the video manager, the title set):
// the command line refuses the disc with a sentence and status 3, and the
// program does not crash.
TEST(DvdVideo, IfoFilesThatFaultTheLibraryAreRefused) {
  for (const char* name : {"dvdifo-title-table-past-the-end.bin", "dvdifo-title-table-last-byte-overflow.bin",
                           "dvdifo-program-chain-shared-after-a-bad-one.bin"}) {
    std::ifstream in(FixturePath(std::string("regress/") + name), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 2u) << name;
    const size_t vmg = std::min<size_t>(bytes.size() - 2, (static_cast<uint8_t>(bytes[0]) << 8) | static_cast<uint8_t>(bytes[1]));
    ScratchDir dir;
    std::filesystem::create_directory(dir.Path() / "VIDEO_TS");
    std::ofstream(dir.File("VIDEO_TS/VIDEO_TS.IFO"), std::ios::binary) << bytes.substr(2, vmg);
    std::ofstream(dir.File("VIDEO_TS/VTS_01_0.IFO"), std::ios::binary) << bytes.substr(2 + vmg);
    std::ofstream(dir.File("VIDEO_TS/VTS_01_1.VOB"), std::ios::binary) << std::string(48 * 2048, '\0');
    const CommandResult r = RunCli("info '" + dir.Path().string() + "'");
    EXPECT_EQ(r.status, 3) << name << ": " << r.out;
    EXPECT_NE(r.out.find("framvesta-cli: " + dir.Path().string() + ": "), std::string::npos) << name << ": " << r.out;
  }
}

}  // namespace
