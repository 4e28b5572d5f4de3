// What the tools and the disc options say when something is wrong, and the
// file types and names they accept: a table of commands with their exit
// status and a part of their message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/CaseNames.h"
#include "image/DibImage.h"
#include "image/JpegFile.h"
#include "tests/drives/VideoCdImage.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

struct MessageCase {
  const char* name;
  // DISC is replaced first, then SRC, then OUT.
  std::string args;  // SRC: a folder of pictures; OUT: an empty folder; DISC: a Video CD image
  int status;
  const char* says;
};
using testsupport::PrintTo;

class ToolMessage : public ::testing::TestWithParam<MessageCase> {};

// Each case gets the same source folder: a readable JPEG, a file that is a JPEG by name only, and
// a very wide BMP. Cases without --type work on the two .jpg files, so their average is made of
// one picture; --type bmp selects the wide one.
TEST_P(ToolMessage, SaysWhatHappened) {
  ScratchDir src;
  ScratchDir out;
  CDibImage picture;
  ASSERT_TRUE(picture.Create(16, 8, 24));
  ASSERT_TRUE(WriteJpegFile(src.File("good.jpg"), picture, 90));
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // command runs.
  std::ofstream(src.File("bad.jpg")) << "not a picture";
  CDibImage wide;
  // Only 2 rows high, so the picture stays small in memory while its width, 30000 * 3 = 90000 at
  // scale x3, is what result_too_large is refused for.
  ASSERT_TRUE(wide.Create(30000, 2, 24));
  ASSERT_TRUE(wide.SaveBmp(src.File("wide.bmp")));
  std::string args = GetParam().args;
  // The disc image is built only for the cases that name it. It is made in the OUT scratch folder,
  // so that folder is not empty for them.
  if (args.find("DISC") != std::string::npos) {
    const std::string disc = MakeVideoCdImage(out, {"short"}, "disc");
    // An empty name means that no image was made; going on would put nothing in place of DISC and
    // test another command.
    ASSERT_NE(disc, "");
    for (size_t at; (at = args.find("DISC")) != std::string::npos;) args.replace(at, 4, disc);
  }
  for (const auto& [token, value] : {std::pair<std::string, std::string>{"SRC", src.Path().string()},
                                     std::pair<std::string, std::string>{"OUT", out.Path().string()}}) {
    for (size_t at; (at = args.find(token)) != std::string::npos;) args.replace(at, token.size(), value);
  }
  const CommandResult r = RunCli(args);
  EXPECT_EQ(r.status, GetParam().status) << r.out;
  EXPECT_NE(r.out.find(GetParam().says), std::string::npos) << r.out;
}

// The two long names lie on either side of the 255 bytes that common Linux file systems allow for
// a file name: 240 + 4 for the extension is 244 and fits, 260 + 4 is 264 and does not. An
// unreadable source is no failure as long as another one can be averaged: the status stays 0 and
// the message names the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolMessage,
    ::testing::Values(
        MessageCase{"track_zero", "extract DISC --track 0 --out OUT/x", 2, "counts the MPEG tracks from 1"},
        MessageCase{"average_of_a_disc_track", "average DISC --track 1 --out OUT/avg.jpg --quiet", 0, "Average of"},
        MessageCase{"average_of_a_missing_track", "average DISC --track 4 --out OUT/avg.jpg", 3, "has no track 4"},
        MessageCase{"track_of_a_folder", "average SRC --track 1 --out OUT/avg.jpg", 2, "--track applies"},
        MessageCase{"empty_out", "average SRC --out ''", 2, "empty name"},
        MessageCase{"empty_enlarge_out", "enlarge SRC --out '' --scale x2", 2, "empty name"},
        MessageCase{"unreadable_files_named", "average SRC --out OUT/avg.jpg --quiet", 0,
                    "1 file could not be read (bad.jpg)"},
        MessageCase{"result_too_large", "enlarge SRC --type bmp --out OUT --scale x3 --quiet", 4, "too large"},
        MessageCase{"long_name_that_fits", "average SRC --out OUT/" + std::string(240, 'n') + ".jpg --quiet", 0,
                    "Averaged 1 picture"},
        MessageCase{"name_too_long", "average SRC --out OUT/" + std::string(260, 'n') + ".jpg --quiet", 4,
                    "File name too long"}),
    [](const auto& p) { return std::string(p.param.name); });

// No --type is given, so the ending of --out alone asks for PNG, and the 800x600 copy has to
// follow it.
TEST(ToolOutputs, AFolderAveragedIntoAPngNameIsAPng) {
  ScratchDir src;
  ScratchDir out;
  CDibImage picture;
  ASSERT_TRUE(picture.Create(16, 8, 24));
  ASSERT_TRUE(WriteJpegFile(src.File("a.jpg"), picture, 90));
  const CommandResult r = RunCli("average '" + src.Path().string() + "' --out '" + out.File("r.png") +
                                 "' --also-800x600 --quiet");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* name : {"r.png", "r_800x600.png"}) {
    // Binary mode keeps the line-end bytes of the PNG signature as they are. A file that is
    // missing reads as an empty string, which fails the comparison below instead of throwing.
    std::ifstream in(out.File(name), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
  }
}

}  // namespace

namespace {

TEST(OverlappingRanges, EachFrameIsWrittenAndCountedOnce) {
  ScratchDir dir;
  const std::string input = "'" + FixturePath("mpeg2_gops.m2v") + "'";
  // Each range has 11 frames and 5 to 10 are in both, so 11 + 11 - 6 = 16 pictures are due, not
  // 22.
  const CommandResult r =
      RunCli("extract " + input + " --range 0-10 --range 5-15 --quiet --bmp --out '" + dir.File("o") + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Wrote 16 pictures"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("each frame is written once: frames 0 to 15"), std::string::npos) << r.out;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("o")), {}), 16);
  // With --every 2 counted from each range's own start, the first range would take 0, 2, 4 and so
  // on, the second 5, 7, 9. The shared frames then have no single answer, and the command is
  // refused with status 2.
  const CommandResult sampled =
      RunCli("extract " + input + " --range 0-10 --range 5-15 --every 2 --quiet --out '" + dir.File("p") + "'");
  EXPECT_EQ(sampled.status, 2) << sampled.out;
  EXPECT_NE(sampled.out.find("overlap"), std::string::npos) << sampled.out;
}

}  // namespace

namespace {

TEST(AverageVideo, SaysWhichFramesOfAnotherSizeItLeftOut) {
  ScratchDir dir;
  const std::string joined = dir.File("joined.m2v");
  // Elementary streams can be joined byte by byte, so cat makes one stream whose picture size
  // changes on the way.
  ASSERT_EQ(RunCommand("cat '" + FixturePath("size_change_a.m2v") + "' '" + FixturePath("size_change_b.m2v") + "' '" +
                       FixturePath("size_change_c.m2v") + "' > '" + joined + "'"),
            0);
  const CommandResult r = RunCli("average '" + joined + "' --out '" + dir.File("avg.png") + "' --quiet");
  ASSERT_EQ(r.status, 0) << r.out;
  // Frame numbers run on across the joins: 0 to 24 are averaged, 25 to 49 have another size and
  // are left out, and the 25 after them count again, which gives the 50. A change of size
  // therefore does not end the job.
  EXPECT_NE(r.out.find("Average of 50 frames"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("25 frames left out (25 to 49)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("96x64"), std::string::npos) << r.out;
}

}  // namespace
