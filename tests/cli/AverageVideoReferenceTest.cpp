// framvesta-cli average VIDEO judged from outside: numpy's mean and median
// over ffmpeg's own decode and BT.601 conversion of the same frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/CaseNames.h"
#include "tests/support/BitWriter.h"
#include "image/DibImage.h"
#include "tests/support/Reference.h"
#include "tests/support/TestPaths.h"

namespace {

// The Debian interpreter, which has numpy, whatever python3 is first on the
// path.
constexpr const char* kPython = "/usr/bin/python3";

// numpy's statistic over frames first..last of ffmpeg's bgr24 decode,
// rounded to bytes, rows top first.
std::vector<uint8_t> NumpyStatistic(const ScratchDir& dir, const std::string& fixture, int first, int last,
                                    const std::string& statistic, int width, int height) {
  const std::string raw = dir.File("frames.bgr");
  EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + FixturePath(fixture) +
                       "' -vf scale=in_color_matrix=bt601 -f rawvideo -pix_fmt bgr24 -y '" + raw + "'"),
            0);
  const std::string script = dir.File("stat.py");
  std::ofstream(script) << "import numpy, sys\n"
                        << "w, h, a, b = " << width << ", " << height << ", " << first << ", " << last << "\n"
                        << "f = numpy.fromfile(sys.argv[1], dtype=numpy.uint8).reshape(-1, h, w, 3)[a:b + 1]\n"
                        << "r = numpy." << statistic << "(f.astype(numpy.float64), axis=0)\n"
                        << "numpy.rint(r).astype(numpy.uint8).tofile(sys.argv[2])\n";
  const std::string out = dir.File("stat.bgr");
  EXPECT_EQ(RunCommand(std::string(kPython) + " '" + script + "' '" + raw + "' '" + out + "'"), 0);
  return ReadFileBytes(out);
}

struct AverageCase {
  const char* name;
  const char* fixture;
  int first, last;
  bool median;
};
using testsupport::PrintTo;

class AverageVideo : public ::testing::TestWithParam<AverageCase> {};

// The static scene with a moving box: the mean keeps a faint trail of the
// box, the median (of an odd count of frames, where numpy's median is a
// sample too) none.
TEST_P(AverageVideo, MatchesNumpyOverFfmpegsFrames) {
  const AverageCase& c = GetParam();
  ScratchDir dir;
  std::string out;
  ASSERT_EQ(RunCommand(CliPath() + " average '" + FixturePath(c.fixture) + "' --out '" + dir.File("result.bmp") +
                           "' --quiet --colours bt601 --start " + std::to_string(c.first) + " --end " +
                           std::to_string(c.last) + (c.median ? " --median" : "") + " 2>&1",
                       &out),
            0)
      << out;
  const int frames = c.last - c.first + 1;
  EXPECT_NE(out.find(std::to_string(frames) + " frames"), std::string::npos) << out;
  CDibImage ours;
  ASSERT_TRUE(ours.LoadBmp(dir.File("result.bmp")));
  const std::vector<uint8_t> expected =
      NumpyStatistic(dir, c.fixture, c.first, c.last, c.median ? "median" : "mean", ours.Width(), ours.Height());
  const std::vector<uint8_t> got = TopDownBgr(ours);
  ASSERT_EQ(got.size(), expected.size());
  const double psnr = Psnr(got.data(), expected.data(), got.size());
  std::printf("%s: %.2f dB\n", c.name, psnr);
  // Two conversions of the same frames agree to about 46 dB here; the mean
  // and the median of this scene differ at about 37 dB.
  EXPECT_GE(psnr, 43.0);
}

INSTANTIATE_TEST_SUITE_P(
    Statistics, AverageVideo,
    ::testing::Values(AverageCase{"mean_mpeg2", "static_object_mpeg2.m2v", 5, 40, false},
                      AverageCase{"median_mpeg2", "static_object_mpeg2.m2v", 0, 62, true},
                      AverageCase{"mean_mpeg1_system", "mpeg1_system.mpg", 0, 49, false},
                      AverageCase{"median_mpeg1", "static_object_mpeg1.m1v", 10, 40, true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
