// framvesta-cli average, enlarge and renumber end to end: what they write,
// that they never delete or replace a source, and their exit statuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/CaseNames.h"
#include "image/DibImage.h"
#include "image/JpegFile.h"
#include "tests/support/TestPaths.h"

namespace {

using CliRun = CommandResult;

CliRun Cli(const std::string& args) { return RunCli(args); }

// Fills row by row through RowFromTop, w * 3 bytes being the pixels of one 24-bit row, so nothing
// is assumed about how rows follow each other in memory. It returns void because the ASSERT macros
// need that; a failed one leaves this helper and the calling test runs on.
void SaveUniformBmp(const std::string& path, int32_t w, int32_t h, uint8_t value) {
  CDibImage image;
  ASSERT_TRUE(image.Create(w, h, 24));
  for (int32_t y = 0; y < h; ++y) std::fill_n(image.RowFromTop(y), w * 3, value);
  ASSERT_TRUE(image.SaveBmp(path));
}

// A default-constructed directory_iterator is the end, so the distance is the number of entries
// directly in dir, subfolders counted as one each. A folder that does not exist makes the iterator
// throw.
size_t CountEntries(const std::filesystem::path& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(CliTools, AverageWritesTheResultAndKeepsTheSources) {
  ScratchDir src;
  ScratchDir out;
  SaveUniformBmp(src.File("a.bmp"), 4, 2, 10);
  SaveUniformBmp(src.File("b.bmp"), 4, 2, 20);
  SaveUniformBmp(src.File("c.bmp"), 4, 2, 32);
  // The result goes to a folder of its own, so the later count of 3 in src shows both that no
  // source was deleted and that nothing was added beside them.
  const CliRun r = Cli("average '" + src.Path().string() + "' --type bmp --out '" + out.File("sub/avg.bmp") +
                       "' --also-800x600 --quiet");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Averaged 3 pictures"), std::string::npos) << r.out;
  CDibImage avg;
  ASSERT_TRUE(avg.LoadBmp(out.File("sub/avg.bmp")));
  // Byte 3 is the first channel of the second pixel in the lower row. The mean is (10 + 20 + 32) /
  // 3 = 20.67, so 21 is expected; a mean that cuts off the fraction would give 20.
  EXPECT_EQ(avg.RowFromTop(1)[3], 21);
  CDibImage copy;
  ASSERT_TRUE(copy.LoadBmp(out.File("sub/avg_800x600.bmp")));
  EXPECT_EQ(copy.Width(), 800);
  EXPECT_EQ(CountEntries(src.Path()), 3u);
}

TEST(CliTools, EnlargeWritesEveryPictureAndKeepsTheSources) {
  ScratchDir src;
  ScratchDir out;
  CDibImage picture;
  ASSERT_TRUE(picture.Create(352, 288, 24));
  // The upper-case extension checks that sources are matched whatever their case; the result is
  // looked for as one.jpg, which on a case-sensitive file system also fixes the case of the
  // written name.
  ASSERT_TRUE(WriteJpegFile(src.File("one.JPG"), picture, 80));
  ASSERT_TRUE(WriteJpegFile(src.File("two.jpg"), picture, 80));
  const CliRun r = Cli("enlarge '" + src.Path().string() + "' --out '" + out.File("big") + "' --scale x2 --quiet");
  ASSERT_EQ(r.status, 0) << r.out;
  CDibImage big;
  ASSERT_TRUE(ReadJpegFile(out.File("big/one.jpg"), big));
  EXPECT_EQ(big.Width(), 704);
  EXPECT_EQ(big.Height(), 576);
  EXPECT_TRUE(std::filesystem::exists(out.File("big/two.jpg")));
  EXPECT_EQ(CountEntries(src.Path()), 2u);
}

// Numbers 4 and 9 become 0 and 1: numbering starts at 0, and the prefix and the six digits stay.
TEST(CliTools, RenumberClosesTheGaps) {
  ScratchDir dir;
  SaveUniformBmp(dir.File("f000004.bmp"), 1, 1, 1);
  SaveUniformBmp(dir.File("f000009.bmp"), 1, 1, 2);
  const CliRun r = Cli("renumber '" + dir.Path().string() + "' --prefix f");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir.File("f000000.bmp")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("f000001.bmp")));
}

struct StatusCase {
  const char* name;
  std::string args;  // SRC and OUT stand for the two scratch folders
  // In the table below, 2 goes with arguments that are refused, 3 with input that is absent or
  // does not match, 4 with a result that cannot be written.
  int status;
  const char* says;
};
using testsupport::PrintTo;

class CliToolStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(CliToolStatus, ExitsWithTheDocumentedStatus) {
  ScratchDir src;
  ScratchDir out;
  SaveUniformBmp(src.File("p.bmp"), 2, 2, 5);
  std::string args = GetParam().args;
  for (const auto& [token, value] : {std::pair<std::string, std::string>{"SRC", src.Path().string()},
                                     std::pair<std::string, std::string>{"OUT", out.Path().string()}}) {
    // Replaces until no token is left, since a case may name SRC twice. The search starts again
    // from the front each time, so it ends only if the folder's path does not itself contain the
    // token.
    for (size_t at; (at = args.find(token)) != std::string::npos;) args.replace(at, token.size(), value);
  }
  const CliRun r = Cli(args);
  EXPECT_EQ(r.status, GetParam().status) << r.out;
  EXPECT_NE(r.out.find(GetParam().says), std::string::npos) << r.out;
  // Checked for every case, the refused ones too: average_over_a_source names this very picture as
  // its output.
  EXPECT_TRUE(std::filesystem::exists(src.File("p.bmp")));
}

// The source folder holds just p.bmp. That is why average without --type finds no *.jpg there and
// why the prefix zz matches nothing. The /proc case relies on Linux, where no ordinary file can be
// created in that folder, whoever runs the test.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliToolStatus,
    ::testing::Values(
        StatusCase{"unknown_scale", "enlarge SRC --out OUT --scale x4", 2, "x4"},
        StatusCase{"unknown_type", "average SRC --out OUT/a.jpg --type png", 2, "png"},
        StatusCase{"enlarge_onto_its_sources", "enlarge SRC --out SRC/ --scale x2 --type bmp", 2, "source folder"},
        StatusCase{"average_over_a_source", "average SRC --type bmp --out SRC/p.bmp", 2, "one of the pictures"},
        StatusCase{"prefix_with_separator", "renumber SRC --prefix a/b", 2, "path separator"},
        StatusCase{"missing_folder", "average SRC/none --out OUT/a.jpg", 3, "no such folder"},
        StatusCase{"no_matching_files", "average SRC --out OUT/a.jpg", 3, "no *.jpg files"},
        StatusCase{"nothing_to_renumber", "renumber SRC --prefix zz", 3, "to renumber"},
        StatusCase{"result_not_written", "average SRC --type bmp --out /proc/avg.bmp", 4, "cannot"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
