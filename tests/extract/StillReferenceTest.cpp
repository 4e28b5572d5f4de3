// The still options end to end through framvesta-cli, judged from outside:
// the colour conversions against ffmpeg's own conversion to bgr24 of the same
// frames, the deinterlacers against the progressive source an interlaced
// fixture was woven from.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/CaseNames.h"
#include "image/DibImage.h"
#include "extract/FrameSource.h"
#include "tests/support/Reference.h"
#include "tests/support/TestPaths.h"

namespace {

std::string Extracted(const ScratchDir& dir, const std::string& folder, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "/%06d.bmp", index);
  return dir.File(folder) + name;
}

struct ColourCase {
  const char* name;
  const char* mode;        // --colours
  const char* ffmpegScale; // the matrix ffmpeg converts with
  bool matches;            // at least 40 dB, else clearly below
};
using testsupport::PrintTo;

class ColoursAgainstFfmpeg : public ::testing::TestWithParam<ColourCase> {};

// sd_bt709_4x3.m2v names BT.709 in its colour description, which ffmpeg
// follows by default: bt601 must match ffmpeg's BT.601 conversion and not
// its BT.709 one, auto the BT.709 one, and the program's own conversion
// neither.
TEST_P(ColoursAgainstFfmpeg, OnAnSdFixture) {
  const ColourCase& c = GetParam();
  ScratchDir dir;
  const std::string fixture = FixturePath("sd_bt709_4x3.m2v");
  ASSERT_EQ(RunCommand(CliPath() + " extract '" + fixture + "' --out '" + dir.File("ours") +
                       "' --bmp --quiet --colours " + c.mode),
            0);
  std::string raw;
  ASSERT_EQ(RunCommand("ffmpeg -v error -i '" + fixture + "' -vf scale=in_color_matrix=" + c.ffmpegScale +
                           " -f rawvideo -pix_fmt bgr24 -",
                       &raw),
            0);
  const size_t frameBytes = size_t{720} * 576 * 3;
  ASSERT_EQ(raw.size(), 3 * frameBytes);
  for (int k = 0; k < 3; ++k) {
    CDibImage ours;
    ASSERT_TRUE(ours.LoadBmp(Extracted(dir, "ours", k))) << k;
    ASSERT_EQ(ours.Width(), 720);
    ASSERT_EQ(ours.Height(), 576);
    const std::vector<uint8_t> bgr = TopDownBgr(ours);
    const double psnr =
        Psnr(bgr.data(), reinterpret_cast<const uint8_t*>(raw.data()) + k * frameBytes, frameBytes);
    if (c.matches) {
      EXPECT_GE(psnr, 40.0) << "frame " << k;
    } else {
      EXPECT_LT(psnr, 35.0) << "frame " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ColoursAgainstFfmpeg,
    ::testing::Values(ColourCase{"bt601_is_ffmpegs_bt601", "bt601", "bt601", true},
                      ColourCase{"bt601_is_not_bt709", "bt601", "bt709", false},
                      ColourCase{"auto_follows_the_description", "auto", "bt709", true},
                      ColourCase{"own_conversion_is_neither", "part", "bt601", false}),
    [](const auto& p) { return std::string(p.param.name); });

// Square pixels of the 4:3 DVD frame: 768 x 576, the cubic resampling of
// the converted picture, as ffmpeg's bicubic scaler makes it of its own.
TEST(SquarePixelsAgainstFfmpeg, ScaleToTheDisplayAspect) {
  ScratchDir dir;
  const std::string fixture = FixturePath("sd_bt709_4x3.m2v");
  ASSERT_EQ(RunCommand(CliPath() + " extract '" + fixture + "' --out '" + dir.File("ours") +
                       "' --end 0 --bmp --quiet --colours bt601 --square-pixels"),
            0);
  std::string raw;
  ASSERT_EQ(RunCommand("ffmpeg -v error -i '" + fixture +
                           "' -frames:v 1 -vf scale=in_color_matrix=bt601,format=bgr24,scale=768:576:flags=bicubic -f rawvideo "
                           "-pix_fmt bgr24 -",
                       &raw),
            0);
  CDibImage ours;
  ASSERT_TRUE(ours.LoadBmp(Extracted(dir, "ours", 0)));
  ASSERT_EQ(ours.Width(), 768);
  ASSERT_EQ(ours.Height(), 576);
  const std::vector<uint8_t> bgr = TopDownBgr(ours);
  ASSERT_EQ(raw.size(), bgr.size());
  const double psnr = Psnr(bgr.data(), reinterpret_cast<const uint8_t*>(raw.data()), bgr.size());
  std::printf("square pixels against ffmpeg: %.2f dB\n", psnr);
  EXPECT_GE(psnr, 40.0);
}

// The interlaced fixtures are testsrc2 at 50 frames a second, woven top
// field first into 25 frames (by ffmpeg's encoder with field DCT and field
// motion, and by mpeg2enc with dual prime): frame k holds source frame 2k in
// its top field and 2k + 1 in its bottom field; interlaced_bff.m2v holds them
// the other way round, bottom field first. The best still of frame k is
// source frame 2k, so a deinterlacer that keeps the wrong field loses.
class DeinterlaceAgainstSource : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    std::string raw;
    ASSERT_EQ(RunCommand("ffmpeg -v error -f lavfi -i testsrc2=size=352x288:rate=50 -frames:v 50 "
                         "-f rawvideo -pix_fmt yuv420p -",
                         &raw),
              0);
    source_ = new std::string(std::move(raw));
  }
  static void TearDownTestSuite() {
    delete source_;
    source_ = nullptr;
  }

  // Our conversion of source frame n.
  static CDibImage SourceImage(int n) {
    const size_t frameBytes = 352 * 288 * 3 / 2;
    const uint8_t* y = reinterpret_cast<const uint8_t*>(source_->data()) + n * frameBytes;
    const uint8_t* planes[3] = {y, y + 352 * 288, y + 352 * 288 + 176 * 144};
    const uint16_t widths[3] = {352, 176, 176};
    const uint16_t heights[3] = {288, 144, 144};
    CDibImage image;
    image.Create(352, 288, 24);
    ConvertFrame(image, planes, widths, heights, CBrightness(100));
    return image;
  }

  // Mean PSNR of frames 0..count-1 extracted with the mode against the
  // source frames they were woven from.
  static double MeanPsnr(const std::string& fixture, const std::string& mode, int count) {
    ScratchDir dir;
    EXPECT_EQ(RunCommand(CliPath() + " extract '" + FixturePath(fixture) + "' --out '" +
                         dir.File(mode) + "' --bmp --quiet --end " + std::to_string(count - 1) +
                         " --deinterlace " + mode),
              0);
    double sum = 0;
    for (int k = 0; k < count; ++k) {
      CDibImage ours;
      EXPECT_TRUE(ours.LoadBmp(Extracted(dir, mode, k))) << mode << " " << k;
      const std::vector<uint8_t> a = TopDownBgr(ours), b = TopDownBgr(SourceImage(2 * k));
      if (a.size() != b.size()) return 0;
      sum += Psnr(a.data(), b.data(), a.size());
    }
    return sum / count;
  }

  static std::string* source_;
};

std::string* DeinterlaceAgainstSource::source_ = nullptr;

TEST_P(DeinterlaceAgainstSource, AdaptiveBeatsBlendAndField) {
  constexpr int kFrames = 8;
  const double off = MeanPsnr(GetParam(), "off", kFrames);
  const double blend = MeanPsnr(GetParam(), "blend", kFrames);
  const double field = MeanPsnr(GetParam(), "field", kFrames);
  const double adaptive = MeanPsnr(GetParam(), "adaptive", kFrames);
  std::printf("off %.2f blend %.2f field %.2f adaptive %.2f dB\n", off, blend, field, adaptive);
  EXPECT_GT(field, off);
  EXPECT_GT(adaptive, blend);
  EXPECT_GT(adaptive, field);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DeinterlaceAgainstSource,
                         ::testing::Values("interlaced_fielddct.m2v", "dual_prime.m2v", "interlaced_bff.m2v"),
                         [](const auto& p) { return TestNameOf(p.param); });

}  // namespace
