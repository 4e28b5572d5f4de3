// Video CD images as sources: the track finder, names of files on a disc,
// the sector stream under the decoder, and the command line's --track.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

#include "extract/FrameSource.h"
#include "drives/VideoCd.h"
#include "VideoCdImage.h"

namespace {

// Builds small disc images and asks the same questions of them at every level: which tracks are
// there, how a name splits into disc and path, what bytes a track's stream gives, and what the
// decoder and the command line make of it. A track is named as the image's path, a slash, and the
// path on the disc, and that joined name is what passes from the finder to the decoder and the
// command line. The fixture calls InstallVideoCdSources before each test. Images live in a
// ScratchDir that must outlast the streams opened on them.
class VideoCdSources : public ::testing::Test {
 protected:
  void SetUp() override { InstallVideoCdSources(); }
};

// Reads from the current position and leaves f open at its end, so the caller can go on seeking in
// it and has to close it.
std::vector<uint8_t> ReadAll(FILE* f) {
  std::vector<uint8_t> bytes;
  // With 2324 bytes a sector, the third chunk holds the last 324 bytes of the first sector and 676
  // of the second, so chunks run across sector borders.
  uint8_t chunk[1000];  // not a divisor of the sector payload
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  return bytes;
}

// The stream at position i becomes track i + 1, so streams[1] is AVSEQ02.DAT; expected is the path
// on the disc, without the image's name.
struct LargestCase {
  std::vector<std::string> streams;
  std::string expected;
};

TEST_F(VideoCdSources, FindVideoCdTrackPicksTheLargestAndTheLaterOfEqualOnes) {
  // Taking the first track regardless of size would fail the second case, taking the last would
  // fail the first; the third case settles the tie.
  const std::vector<LargestCase> cases = {
      {{"long", "short"}, "MPEGAV/AVSEQ01.DAT"},
      {{"short", "long"}, "MPEGAV/AVSEQ02.DAT"},
      {{"short", "short"}, "MPEGAV/AVSEQ02.DAT"},
  };
  for (const LargestCase& c : cases) {
    ScratchDir dir;
    const std::string cue = MakeVideoCdImage(dir, c.streams);
    ASSERT_FALSE(cue.empty());
    EXPECT_EQ(FindVideoCdTrack(cue), cue + "/" + c.expected) << c.streams[0] << ", " << c.streams[1];
  }
}

TEST_F(VideoCdSources, DiscWithoutVideoCdFolderHasNoTrack) {
  ScratchDir dir;
  // A readable image whose sectors hold no ISO 9660 volume.
  {
    // The inner scope closes both files before the image is read, so no bytes are still waiting in
    // a stream buffer.
    std::ofstream bin(dir.File("data.bin"), std::ios::binary);
    // 300 raw sectors of 2352 bytes reach well past sector 16, where the volume descriptors of an
    // ISO 9660 disc begin.
    std::vector<char> zeros(2352 * 300, 0);
    bin.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    std::ofstream cue(dir.File("data.cue"));
    cue << "FILE \"data.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
  }
  std::vector<VideoCdTrack> tracks;
  std::string error;
  EXPECT_EQ(ListVideoCdTracks(dir.File("data.cue"), &tracks, &error), VideoCdListing::NoVideoCd);
  EXPECT_NE(error.find("MPEGAV"), std::string::npos) << error;
  // The finder has no error text to fill: a disc without tracks and a file that does not exist
  // give the same result.
  EXPECT_EQ(FindVideoCdTrack(dir.File("data.cue")), "");
  EXPECT_EQ(FindVideoCdTrack(dir.File("missing.cue")), "");
}

TEST_F(VideoCdSources, FilesOnTheDiscAreNamedWithoutRegardToCase) {
  ScratchDir dir;
  const std::string cue = MakeVideoCdImage(dir, {"short", "long"});
  ASSERT_FALSE(cue.empty());
  std::string error;
  EXPECT_EQ(VideoCdTrackName(cue, 1, &error), cue + "/MPEGAV/AVSEQ01.DAT");
  EXPECT_EQ(VideoCdTrackName(cue, 2, &error), cue + "/MPEGAV/AVSEQ02.DAT");
  // Track numbers start at 1, so on a disc with two tracks 3 is the first number past the end.
  EXPECT_EQ(VideoCdTrackName(cue, 3, &error), "");
  EXPECT_NE(error.find("2 MPEG tracks"), std::string::npos) << error;

  FILE* lower = OpenVideoCdFile(cue, "mpegav/avseq02.dat");
  ASSERT_NE(lower, nullptr);
  fclose(lower);
  // Cleared first, so that the ENOENT below can only come from this call and not from an earlier
  // one.
  errno = 0;
  EXPECT_EQ(OpenVideoCdFile(cue, "MPEGAV/AVSEQ09.DAT"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(OpenVideoCdFile(cue, "MPEGAV"), nullptr);  // a folder is no track
}

TEST_F(VideoCdSources, SplitDiscPathTellsDiscsFromOrdinaryFiles) {
  ScratchDir dir;
  const std::string cue = MakeVideoCdImage(dir, {"short"});
  ASSERT_FALSE(cue.empty());
  ASSERT_EQ(mkdir(dir.File("folder.cue").c_str(), 0700), 0);
  const std::string mpg = VcdStream("short");
  struct Case {
    // The expected disc and path are compared only when onDisc is true.
    std::string name;
    bool onDisc;
    std::string disc, path;
  };
  const std::vector<Case> cases = {
      {cue, true, cue, ""},
      {cue + "/MPEGAV/AVSEQ01.DAT", true, cue, "MPEGAV/AVSEQ01.DAT"},
      {dir.File("disc.bin") + "/MPEGAV/AVSEQ01.DAT", true, dir.File("disc.bin"), "MPEGAV/AVSEQ01.DAT"},
      {mpg, false, "", ""},                            // an ordinary stream
      {dir.File("folder.cue"), false, "", ""},         // a folder with an image's name
      {dir.File("folder.cue") + "/x.dat", false, "", ""},
      {dir.File("none.cue") + "/MPEGAV/X.DAT", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    // Starting from a mark that no case expects makes an output left unset show up as a mismatch.
    std::string disc = "?", path = "?";
    EXPECT_EQ(SplitDiscPath(c.name, &disc, &path), c.onDisc) << c.name;
    if (c.onDisc) {
      EXPECT_EQ(disc, c.disc) << c.name;
      EXPECT_EQ(path, c.path) << c.name;
    }
  }
}

// The stream is the Form 2 payloads back to back: each sector's 2324 bytes
// start with a pack (ISO/IEC 11172-1 pack_start_code) or are empty, and any
// seek gives the bytes a read from the start gives.
TEST_F(VideoCdSources, TrackStreamSeeksAndReadsLikeAFile) {
  ScratchDir dir;
  const std::string cue = MakeVideoCdImage(dir, {"long"});
  ASSERT_FALSE(cue.empty());
  FILE* f = OpenVideoCdFile(cue, "MPEGAV/AVSEQ01.DAT");
  ASSERT_NE(f, nullptr);
  const std::vector<uint8_t> all = ReadAll(f);
  ASSERT_GT(all.size(), 100u * 2324);
  EXPECT_EQ(all.size() % 2324, 0u);
  size_t packs = 0;
  for (size_t at = 0; at < all.size(); at += 2324) {
    const bool pack = all[at] == 0 && all[at + 1] == 0 && all[at + 2] == 1 && all[at + 3] == 0xBA;
    const bool empty = std::all_of(all.begin() + static_cast<ptrdiff_t>(at),
                                   all.begin() + static_cast<ptrdiff_t>(at + 2324), [](uint8_t b) { return b == 0; });
    EXPECT_TRUE(pack || empty) << "sector " << at / 2324;
    packs += pack;
  }
  // A stream of zeros alone would pass the loop above as empty sectors; this count rules that out.
  EXPECT_GT(packs, 100u);

  ASSERT_EQ(fseeko(f, 0, SEEK_END), 0);
  EXPECT_EQ(ftello(f), static_cast<off_t>(all.size()));
  // The fixed seed repeats the same positions and lengths on every run, so a failure can be
  // reproduced.
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    const size_t at = random() % all.size();
    const size_t n = 1 + random() % 200000;
    ASSERT_EQ(fseeko(f, static_cast<off_t>(at), SEEK_SET), 0);
    std::vector<uint8_t> got(n);
    const size_t read = fread(got.data(), 1, n, f);
    // A read that reaches the end comes back short: 500 bytes asked for 10 before the end give 10.
    // The fseeko of the next round clears the end-of-file state that this leaves.
    ASSERT_EQ(read, std::min(n, all.size() - at)) << at;
    ASSERT_TRUE(std::equal(got.begin(), got.begin() + static_cast<ptrdiff_t>(read),
                           all.begin() + static_cast<ptrdiff_t>(at)))
        << "at " << at << ", " << n << " bytes";
  }
  ASSERT_EQ(fseeko(f, -10, SEEK_END), 0);
  uint8_t tail[20];
  EXPECT_EQ(fread(tail, 1, sizeof tail, f), 10u);
  fclose(f);
}

TEST_F(VideoCdSources, DecoderOpensADiscAsItsLargestTrackAndATrackByName) {
  ScratchDir dir;
  const std::string cue = MakeVideoCdImage(dir, {"long", "short"});
  ASSERT_FALSE(cue.empty());
  struct Case {
    std::string name;
    // The number of the last frame, counted from 0: 49 means 50 frames, 24 means 25.
    int32_t lastIndex;
  };
  for (const Case& c : std::vector<Case>{{cue, 49}, {cue + "/MPEGAV/AVSEQ02.DAT", 24}, {dir.File("disc.bin"), 49}}) {
    double rate = 0;
    EXPECT_EQ(GetStreamInfo(c.name, &rate), c.lastIndex) << c.name;
    EXPECT_DOUBLE_EQ(rate, 25.0) << c.name;
  }
}

TEST_F(VideoCdSources, CommandLineTakesADiscAndATrackNumber) {
  ScratchDir dir;
  const std::string cue = MakeVideoCdImage(dir, {"long", "short"});
  ASSERT_FALSE(cue.empty());
  struct Case {
    std::string args;
    int status;
    std::string output;
  };
  // Status 2 goes with a --track that cannot apply or is out of range from the start, status 3
  // with a usable number that this disc does not have.
  const std::vector<Case> cases = {
      {"info '" + cue + "' --json", 0, "AVSEQ01.DAT\""},
      {"info '" + cue + "' --json --track 2", 0, "\"frames\": 25"},
      {"info '" + cue + "' --track 3", 3, "has no track 3"},
      {"info '" + cue + "/MPEGAV/AVSEQ02.DAT' --json", 0, "\"frames\": 25"},
      {"info '" + cue + "/MPEGAV/AVSEQ02.DAT' --track 1", 2, "--track applies to the disc"},
      {"info '" + VcdStream("short") + "' --track 1", 2, "--track applies to"},
      {"info '" + cue + "' --track 0", 2, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(RunCommand(CliPath() + " " + c.args + " 2>&1", &out), c.status) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.output), std::string::npos) << c.args << "\n" << out;
  }
}

}  // namespace
