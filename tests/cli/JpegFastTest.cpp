// framvesta-cli extract --jpeg-fast: the same pictures under the same names
// as the standard encoding, each file written in the fast encoding (other
// bytes, the same picture within rounding), on one thread and on several.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "image/DibImage.h"
#include "image/JpegFile.h"
#include "tests/support/BitWriter.h"
#include "tests/support/Reference.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The image's pixels row by row, without the row padding.
std::vector<uint8_t> Pixels(const CDibImage& image) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < image.Height(); ++y)
    out.insert(out.end(), image.RowFromTop(y), image.RowFromTop(y) + 3 * image.Width());
  return out;
}

}  // namespace

TEST(JpegFast, SameFramesInTheFastEncoding) {
  ScratchDir dir;
  const std::string input = "'" + FixturePath("mpeg2_es.m2v") + "'";
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    const std::string standard = dir.File(std::string("standard") + threads);
    const std::string fast = dir.File(std::string("fast") + threads);
    const std::string common = " --end 7 --quiet --threads " + std::string(threads) + " --out ";
    ASSERT_EQ(RunCommand(CliPath() + " extract " + input + common + "'" + standard + "'"), 0);
    ASSERT_EQ(RunCommand(CliPath() + " extract " + input + common + "'" + fast + "' --jpeg-fast"), 0);
    const std::set<std::string> names = Names(standard);
    ASSERT_EQ(names.size(), 8u);
    ASSERT_EQ(Names(fast), names);
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      EXPECT_NE(ReadFileBytes(fast + "/" + name), ReadFileBytes(standard + "/" + name));
      CDibImage a, b;
      ASSERT_TRUE(ReadJpegFile(standard + "/" + name, a));
      ASSERT_TRUE(ReadJpegFile(fast + "/" + name, b));
      ASSERT_EQ(a.Width(), b.Width());
      ASSERT_EQ(a.Height(), b.Height());
      const std::vector<uint8_t> pa = Pixels(a), pb = Pixels(b);
      EXPECT_GE(Psnr(pa.data(), pb.data(), pa.size()), 40.0);
    }
  }
}
