// A DVD title numbered by its cells' playback times and its time codes,
// without counting its pictures: the same index for every frame as the
// counting index, seeks through the VOBU addresses that land on each frame,
// and a title whose IFO disagrees with its pictures counted instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "DvdFixture.h"
#include "decoder/input/MpegCellNumbering.h"
#include "decoder/input/MpegDecoder.h"
#include "decoder/input/MpegFrameIndex.h"
#include "discs/DvdVideo.h"
#include "drives/VideoCd.h"
#include "extract/FrameSource.h"
#include "extract/FrameWalker.h"

namespace {

std::vector<MpegCell> CellsOf(const std::string& disc, int title, int angle) {
  std::vector<DvdStreamCell> found;
  EXPECT_TRUE(ReadDvdTitleCells(disc, title, angle, &found)) << disc;
  std::vector<MpegCell> cells;
  for (const DvdStreamCell& c : found) cells.push_back(MpegCell{c.begin, c.end, c.frames, c.vobuStarts});
  return cells;
}

// Every picture of a straight walk gets the counting index's frame, a seek
// to every frame lands on its picture, and the title's stream details count
// nothing: they take the cells' numbering where the time codes start again
// in a cell, the time codes of the whole title where they do not.
void ExpectCellsNumberAsCountingDoes(const std::string& disc, int title, int angle, bool restarts = true) {
  InstallVideoCdSources();
  ForgetFrameNumbering();
  const std::string name = DvdTitleName(disc, title, angle);
  CMpegDecoder decoder;
  ASSERT_EQ(decoder.Open(name.c_str(), nullptr, 0, 0, 2048, 2048), MPEG_OK) << name;
  CMpegLayer& layer = *decoder.GetLayer(0);
  CMpegFrameIndex counted;
  ASSERT_EQ(counted.Build(layer), MPEG_OK) << name;
  CMpegCellNumbering cells;
  ASSERT_TRUE(cells.Build(layer, CellsOf(disc, title, angle))) << name;
  ASSERT_EQ(cells.Frames(), counted.Frames()) << name;

  ASSERT_EQ(layer.GoToFirstPicture(), MPEG_OK);
  int32_t pictures = 0;
  do {
    const int32_t expected = counted.FrameAt(CMpegFrameIndex::PlaceOf(layer.position));
    int32_t index = 0;
    ASSERT_TRUE(cells.IndexOf(layer, &index)) << name << ", picture " << pictures;
    if (expected >= 0) {
      ASSERT_EQ(index, expected) << name << ", picture " << pictures;
    } else {
      ASSERT_LT(index, 0) << name << ", picture " << pictures;
    }
    ++pictures;
  } while (layer.NextPicture() == MPEG_OK);
  EXPECT_EQ(static_cast<size_t>(pictures), counted.Pictures().size()) << name;

  for (int32_t n = 0; n < counted.Frames(); ++n) {
    ASSERT_EQ(cells.Seek(layer, n), MPEG_OK) << name << ", frame " << n;
    ASSERT_EQ(counted.FrameAt(CMpegFrameIndex::PlaceOf(layer.position)), n) << name << ", frame " << n;
    ASSERT_EQ(layer.position.secondField, 0) << name << ", frame " << n;
  }
  EXPECT_EQ(cells.Seek(layer, counted.Frames()), MPEG_END) << name;

  StreamDetails d;
  ASSERT_EQ(ReadStreamDetails(name, &d), MPEG_OK) << name;
  EXPECT_EQ(d.cellNumbering != nullptr, restarts) << name;
  EXPECT_EQ(d.frameIndex, nullptr) << name;
  EXPECT_EQ(d.lastIndex, counted.Frames() - 1) << name;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Be(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// The fixture's DVD folder copied into dir, its title set IFO (and backup)
// changed by edit.
std::string EditedCopy(const ScratchDir& dir, const std::string& fixture, void (*edit)(std::string& ifo)) {
  const std::filesystem::path copy = dir.File("DVD");
  std::filesystem::copy(fixture + "/DVD", copy, std::filesystem::copy_options::recursive);
  std::string ifo = ReadAll((copy / "VIDEO_TS/VTS_01_0.IFO").string());
  edit(ifo);
  for (const char* f : {"VIDEO_TS/VTS_01_0.IFO", "VIDEO_TS/VTS_01_0.BUP"}) {
    std::ofstream((copy / f).string(), std::ios::binary | std::ios::trunc) << ifo;
  }
  return copy.string();
}

// The playback time of cell k of title 1's program chain (its four bytes:
// hours, minutes, seconds, frames with the rate flag).
size_t CellTime(const std::string& ifo, int k) {
  const size_t pgcit = size_t{Be(ifo, 0xCC, 4)} * 2048;
  const size_t pgc = pgcit + Be(ifo, pgcit + 8 + 4, 4);
  return pgc + Be(ifo, pgc + 0xE8, 2) + 24 * static_cast<size_t>(k) + 4;
}

TEST(DvdCellNumbering, CellsNumberEveryFrameAsCountingDoesAndEveryFrameIsFound) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  // ffmpeg's streams in cells split by a chapter mark, an angle block in
  // one piece and interleaved, mpeg2enc/mplex's stream, 25 and 29.97 fps.
  ExpectCellsNumberAsCountingDoes(fixture + "/DVD", 1, 1);
  ExpectCellsNumberAsCountingDoes(fixture + "/dvd.iso", 1, 2);
  ExpectCellsNumberAsCountingDoes(fixture + "/IL", 1, 2);
  ExpectCellsNumberAsCountingDoes(fixture + "/DVD", 2, 1, false);  // one cell
  ScratchDir dir;
  const std::string ntsc = MakeNtscDisc(dir);
  ASSERT_FALSE(ntsc.empty());
  ExpectCellsNumberAsCountingDoes(ntsc, 1, 1, false);  // one stream in two cells
  // 29.97 with time codes that start again: two streams, one cell each.
  const std::string xml = dir.File("two.xml");
  std::ofstream(xml) << "<dvdauthor dest=\"" << dir.File("TWO") << "\"><vmgm/><titleset><titles>"
                     << "<video format=\"ntsc\"/><pgc><vob file=\"" << dir.File("b1.mpg") << "\"/><vob file=\""
                     << dir.File("b2.mpg") << "\"/></pgc></titles></titleset></dvdauthor>";
  std::string make;
  for (const char* part : {"b1 -frames:v 150", "b2 -frames:v 121"}) {
    const std::string p(part);
    make += "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=352x240:rate=30000/1001 " + p.substr(3) +
            " -target ntsc-dvd -an '" + dir.File(p.substr(0, 2) + ".mpg") + "' && ";
  }
  const CommandResult made = RunShell(make + "VIDEO_FORMAT=NTSC dvdauthor -x '" + xml + "' 2>&1");
  ASSERT_EQ(made.status, 0) << made.out;
  ExpectCellsNumberAsCountingDoes(dir.File("TWO"), 1, 1);
}

// The planes of the frames a walk of [start, end] hands out, by index.
std::map<int32_t, std::string> WalkPlanes(const std::string& name, int32_t start, int32_t end) {
  FrameWalkOptions o;
  o.ranges = {FrameRange{start, end}};
  o.brightness = CurrentBrightness();
  std::map<int32_t, std::string> frames;
  JobSummary summary;
  WalkFrames(name, start, std::move(o),
             [&](const WalkedFrame& f) {
               std::string& planes = frames[f.index];
               for (int i = 0; f.planes != nullptr && i < 3; ++i)
                 planes.append(reinterpret_cast<const char*>(f.planes[i]), size_t{f.widths[i]} * f.heights[i]);
             },
             summary);
  return frames;
}

// In one process, as the window and a job run it: the title numbered by
// its cells once and remembered, then frames reached by seeking at random,
// a step forward or back from the last one, the first and the last, each
// equal to that frame of a straight walk.
TEST(DvdCellNumbering, FramesSoughtInOneProcessEqualAStraightWalk) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  InstallVideoCdSources();
  for (const std::string& name : {fixture + "/dvd.iso/TITLE01", fixture + "/IL/TITLE01/ANGLE2"}) {
    ForgetFrameNumbering();
    StreamDetails d;
    ASSERT_EQ(ReadStreamDetails(name, &d), MPEG_OK) << name;
    ASSERT_NE(d.cellNumbering, nullptr) << name;
    const std::map<int32_t, std::string> straight = WalkPlanes(name, 0, d.lastIndex);
    ASSERT_EQ(straight.size(), static_cast<size_t>(d.lastIndex) + 1) << name;
    std::mt19937 random(26);
    std::vector<int32_t> frames = {0, d.lastIndex};
    for (int k = 0; k < 12; ++k) {
      const auto f = static_cast<int32_t>(random() % straight.size());
      frames.insert(frames.end(), {f, std::min(f + 1, d.lastIndex), std::max(f - 1, 0)});
    }
    for (const int32_t f : frames) {
      const std::map<int32_t, std::string> one = WalkPlanes(name, f, f);
      ASSERT_EQ(one.size(), 1u) << name << ", frame " << f;
      EXPECT_EQ(one.begin()->first, f) << name;
      EXPECT_TRUE(one.begin()->second == straight.at(f)) << name << ", frame " << f;
    }
  }
}

// A VOBU address map whose addresses do not lead to the GOPs (every one a
// sector late) only costs the seek its landings: every frame is still
// found, by the bytes of its cell.
TEST(DvdCellNumbering, AVobuMapThatMissesTheGopsStillFindsEveryFrame) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  ScratchDir dir;
  const std::string copy = EditedCopy(dir, fixture, [](std::string& ifo) {
    const size_t map = size_t{Be(ifo, 0xE4, 4)} * 2048;
    const uint32_t entries = (Be(ifo, map, 4) + 1 - 4) / 4;
    for (uint32_t i = 0; i < entries; ++i) {
      const size_t at = map + 4 + 4 * size_t{i};
      const uint32_t v = Be(ifo, at, 4) + 1;
      for (int b = 0; b < 4; ++b) ifo[at + static_cast<size_t>(b)] = static_cast<char>(v >> (24 - 8 * b));
    }
  });
  ExpectCellsNumberAsCountingDoes(copy, 1, 1);
}

// A cell whose playback time does not give the frames its pictures show (a
// frame too many, or no time at all) makes the title counted: the numbering
// is the counting index's, whatever the IFO says.
TEST(DvdCellNumbering, ATitleWhoseCellTimeDisagreesIsCounted) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  InstallVideoCdSources();
  struct Case {
    const char* what;
    void (*edit)(std::string& ifo);
    int64_t cellFrames;  // as the IFO then says
  };
  const Case cases[] = {
      {"a frame too many", [](std::string& ifo) { ++ifo[CellTime(ifo, 1) + 3]; }, 27},
      {"no time", [](std::string& ifo) { ifo.replace(CellTime(ifo, 1), 4, 4, '\0'); }, 0},
  };
  for (const Case& c : cases) {
    ForgetFrameNumbering();
    ScratchDir dir;
    const std::string copy = EditedCopy(dir, fixture, c.edit);
    const std::vector<MpegCell> cells = CellsOf(copy, 1, 1);
    ASSERT_EQ(cells.size(), 4u) << c.what;
    EXPECT_EQ(cells[1].frames, c.cellFrames) << c.what;
    StreamDetails d;
    ASSERT_EQ(ReadStreamDetails(DvdTitleName(copy, 1, 1), &d), MPEG_OK) << c.what;
    EXPECT_EQ(d.cellNumbering, nullptr) << c.what;
    ASSERT_NE(d.frameIndex, nullptr) << c.what;
    EXPECT_EQ(d.lastIndex, 119) << c.what;
  }
}

}  // namespace
