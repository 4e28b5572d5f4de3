// The still options of framvesta-cli extract: square pixels from the aspect
// ratio of a table of streams, several ranges in one job, deinterlacing that
// leaves progressive frames alone, and the defaults that change nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/CaseNames.h"
#include "tests/support/BitWriter.h"
#include "image/DibImage.h"
#include "decoder/input/MpegHeaders.h"
#include "extract/SquarePixels.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

int Cli(const std::string& args, std::string* out = nullptr) {
  return RunCommand(CliPath() + " " + args + " 2>&1", out);
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// A copy of an elementary stream whose sequence headers all carry another
// aspect code (the high nibble of the byte after the 12-bit sizes, ISO/IEC
// 13818-2 clause 6.2.2.1).
std::string WithAspectCode(const ScratchDir& dir, const std::string& fixture, int code) {
  std::vector<uint8_t> bytes = ReadFileBytes(FixturePath(fixture));
  for (size_t i = 0; i + 8 < bytes.size(); ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3) {
      bytes[i + 7] = static_cast<uint8_t>((code << 4) | (bytes[i + 7] & 0x0F));
    }
  }
  const std::string path = dir.File(std::to_string(code) + "_" + fixture);
  WriteFileBytes(path, bytes);
  return path;
}

struct AspectCase {
  const char* name;
  const char* fixture;
  int code;  // -1: as the fixture has it
  int width, height;
};
using testsupport::PrintTo;

class SquarePixels : public ::testing::TestWithParam<AspectCase> {};

TEST_P(SquarePixels, GiveThePictureSize) {
  const AspectCase& c = GetParam();
  ScratchDir dir;
  const std::string input = c.code < 0 ? FixturePath(c.fixture) : WithAspectCode(dir, c.fixture, c.code);
  ASSERT_EQ(Cli("extract " + Quoted(input) + " --end 0 --bmp --quiet --square-pixels --out " +
                Quoted(dir.File("out"))),
            0);
  CDibImage image;
  ASSERT_TRUE(image.LoadBmp(dir.File("out/000000.bmp")));
  EXPECT_EQ(image.Width(), c.width);
  EXPECT_EQ(image.Height(), c.height);
}

// MPEG-2 codes are display aspect ratios of the whole frame, MPEG-1 codes
// the height of a sample over its width.
INSTANTIATE_TEST_SUITE_P(
    Streams, SquarePixels,
    ::testing::Values(AspectCase{"dvd_4x3", "sd_bt709_4x3.m2v", -1, 768, 576},
                      AspectCase{"dvd_16x9", "sd_bt709_4x3.m2v", 3, 1024, 576},
                      AspectCase{"dvd_2_21", "sd_bt709_4x3.m2v", 4, 1273, 576},
                      AspectCase{"mpeg2_square", "mpeg2_es.m2v", -1, 176, 144},
                      AspectCase{"mpeg2_4x3", "mpeg2_es.m2v", 2, 192, 144},
                      AspectCase{"mpeg1_square", "mpeg1_es.m1v", -1, 176, 144},
                      AspectCase{"mpeg1_ccir601_625", "mpeg1_es.m1v", 8, 192, 144},
                      AspectCase{"mpeg1_16x9_625", "mpeg1_es.m1v", 3, 250, 144},
                      AspectCase{"mpeg1_ccir601_525", "mpeg1_es.m1v", 12, 161, 144}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SquarePixelRule, VcdAndTheDisplayRectangle) {
  MpegHeaders h;
  h.horizontal_size = 352;
  h.vertical_size = 288;
  h.aspect_ratio_information = 8;
  int32_t w = 0, ht = 0;
  SquarePixelSize(h, false, &w, &ht);
  EXPECT_EQ(w, 384);
  EXPECT_EQ(ht, 288);
  // With a sequence display extension the display aspect ratio belongs to
  // the display rectangle: 4:3 over 704 x 576 makes samples 12/11 wide.
  h.horizontal_size = 720;
  h.vertical_size = 576;
  h.aspect_ratio_information = 2;
  h.hasSequenceDisplayExtension = 1;
  h.display_horizontal_size = 704;
  h.display_vertical_size = 576;
  SquarePixelSize(h, true, &w, &ht);
  EXPECT_EQ(w, 785);
  // A display extension that gives no size leaves the whole frame.
  h.display_horizontal_size = 0;
  SquarePixelSize(h, true, &w, &ht);
  EXPECT_EQ(w, 768);
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Several ranges, in order and out of it, write exactly the files (and the
// bytes) that one run per range writes, every n-th frame counted from each
// range's own start.
TEST(Ranges, WriteWhatOneRunPerRangeWrites) {
  ScratchDir dir;
  const std::string input = Quoted(FixturePath("mpeg2_gops.m2v"));
  const std::string common = " --bmp --quiet --every 2 --out ";
  for (const auto& [from, to] : {std::pair{3, 8}, std::pair{25, 25}, std::pair{40, 44}, std::pair{97, 99}}) {
    ASSERT_EQ(Cli("extract " + input + " --start " + std::to_string(from) + " --end " + std::to_string(to) +
                  common + Quoted(dir.File("single"))),
              0);
  }
  std::string out;
  ASSERT_EQ(Cli("extract " + input + " --range 3-8 --range 25-25 --range 40-44 --range 97-99" + common +
                    Quoted(dir.File("ordered")),
                &out),
            0)
      << out;
  EXPECT_NE(out.find("3 to 8, 25 to 25, 40 to 44, 97 to 99"), std::string::npos) << out;
  // Out of order (and one given as times at 25 frames a second): two walks.
  ASSERT_EQ(Cli("extract " + input + " --range 40-44 --range 3-8 --range 0:01-0:01 --range 97-99" + common +
                Quoted(dir.File("unordered"))),
            0);
  const std::set<std::string> expected = {"000003.bmp", "000005.bmp", "000007.bmp", "000025.bmp", "000040.bmp",
                                          "000042.bmp", "000044.bmp", "000097.bmp", "000099.bmp"};
  EXPECT_EQ(Names(dir.File("single")), expected);
  for (const char* folder : {"ordered", "unordered"}) {
    EXPECT_EQ(Names(dir.File(folder)), expected) << folder;
    for (const std::string& name : expected) {
      EXPECT_EQ(ReadFileBytes(dir.File(folder) + "/" + name), ReadFileBytes(dir.File("single/" + name)))
          << folder << "/" << name;
    }
  }
}

TEST(Ranges, RefuseWhatIsNotARange) {
  ScratchDir dir;
  const std::string input = Quoted(FixturePath("mpeg2_es.m2v"));
  for (const char* bad : {"5", "-5", "5-", "9-3"}) {
    std::string out;
    EXPECT_EQ(Cli("extract " + input + " --quiet --out " + Quoted(dir.File("x")) + " --range " + bad, &out), 2)
        << bad << ": " << out;
  }
  EXPECT_EQ(Cli("extract " + input + " --quiet --out " + Quoted(dir.File("x")) + " --range 1-2 --start 1"), 2);
}

// Deinterlacing touches only frames that are not progressive; the defaults
// of every option write what plain extraction writes.
TEST(StillOptions, ProgressiveFramesAndDefaultsUnchanged) {
  ScratchDir dir;
  const std::string input = Quoted(FixturePath("mpeg2_es.m2v"));
  const std::string common = " --bmp --quiet --out ";
  ASSERT_EQ(Cli("extract " + input + " --end 5" + common + Quoted(dir.File("plain"))), 0);
  ASSERT_EQ(Cli("extract " + input + " --end 5" + common + Quoted(dir.File("adaptive")) + " --deinterlace adaptive"),
            0);
  ASSERT_EQ(Cli("extract " + input + common + Quoted(dir.File("defaults")) +
                " --deinterlace off --colours part --range 0-5"),
            0);
  for (int k = 0; k <= 5; ++k) {
    const std::string name = "/00000" + std::to_string(k) + ".bmp";
    const std::vector<uint8_t> plain = ReadFileBytes(dir.File("plain") + name);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(ReadFileBytes(dir.File("adaptive") + name), plain) << k;
    EXPECT_EQ(ReadFileBytes(dir.File("defaults") + name), plain) << k;
  }
  // An interlaced fixture is changed by it.
  const std::string interlaced = Quoted(FixturePath("interlaced_fielddct.m2v"));
  ASSERT_EQ(Cli("extract " + interlaced + " --end 0 --bmp --quiet --out " + Quoted(dir.File("i0"))), 0);
  ASSERT_EQ(Cli("extract " + interlaced + " --end 0 --bmp --quiet --deinterlace field --out " +
                Quoted(dir.File("i1"))),
            0);
  EXPECT_NE(ReadFileBytes(dir.File("i0/000000.bmp")), ReadFileBytes(dir.File("i1/000000.bmp")));
}

// average takes a folder of pictures or a video; the options of the one
// kind are refused for the other, and a video's result type follows --out.
TEST(AverageVideo, OptionsOfTheOtherKindAreRefusedAndTheTypeFollowsOut) {
  ScratchDir dir;
  const std::string video = Quoted(FixturePath("mpeg2_es.m2v"));
  const std::string folder = Quoted(dir.Path().string());
  for (const std::string& args : {"average " + folder + " --median --out " + Quoted(dir.File("a.jpg")),
                                  "average " + folder + " --start 3 --out " + Quoted(dir.File("a.jpg")),
                                  "average " + video + " --type bmp --out " + Quoted(dir.File("a.jpg")),
                                  "average " + video + " --auto-number --out " + Quoted(dir.File("a.jpg"))}) {
    std::string out;
    EXPECT_EQ(Cli(args, &out), 2) << args << ": " << out;
  }
  ASSERT_EQ(Cli("average " + video + " --end 3 --quiet --out " + Quoted(dir.File("r/a.bmp"))), 0);
  ASSERT_EQ(Cli("average " + video + " --end 3 --quiet --out " + Quoted(dir.File("r/a.png"))), 0);
  const std::vector<uint8_t> bmp = ReadFileBytes(dir.File("r/a.bmp"));
  const std::vector<uint8_t> png = ReadFileBytes(dir.File("r/a.png"));
  ASSERT_GT(bmp.size(), 8u);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::string(bmp.begin(), bmp.begin() + 2), "BM");
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  // Nothing but the two results: no temporary file stays behind.
  EXPECT_EQ(Names(dir.File("r")), (std::set<std::string>{"a.bmp", "a.png"}));
  // Square pixels resample the result as extract resamples each frame.
  ASSERT_EQ(Cli("average " + Quoted(FixturePath("sd_bt709_4x3.m2v")) + " --quiet --square-pixels --out " +
                Quoted(dir.File("sq.bmp"))),
            0);
  CDibImage square;
  ASSERT_TRUE(square.LoadBmp(dir.File("sq.bmp")));
  EXPECT_EQ(square.Width(), 768);
  EXPECT_EQ(square.Height(), 576);
}

TEST(StillOptions, HelpListsThem) {
  std::string out;
  ASSERT_EQ(Cli("extract --help", &out), 0);
  for (const char* option : {"--square-pixels", "--deinterlace", "--colours", "--png", "--range", "--report"}) {
    EXPECT_NE(out.find(option), std::string::npos) << option;
  }
  std::string average;
  ASSERT_EQ(Cli("average --help", &average), 0);
  for (const char* option : {"--median", "--start", "--end", "--colours", "--square-pixels"}) {
    EXPECT_NE(average.find(option), std::string::npos) << option;
  }
  std::string info, decode;
  ASSERT_EQ(Cli("info --help", &info), 0);
  EXPECT_NE(info.find("--damage"), std::string::npos);
  ASSERT_EQ(Cli("decode --help", &decode), 0);
  EXPECT_NE(decode.find("--report"), std::string::npos);
}

}  // namespace
