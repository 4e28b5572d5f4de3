// Renumbering: name order without case, each extension on its own, two
// passes when a new name still belongs to a file of the run, and no file
// ever replaced.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tools/RenumberFiles.h"
#include "tests/support/TestPaths.h"
#include "ToolTestUtil.h"

namespace {

using tooltest::Names;
using tooltest::WriteText;

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct RenumberCase {
  const char* name;
  const char* prefix;
  std::vector<std::string> before;
  // New name <- old name (the file's content is its old name).
  std::vector<std::pair<std::string, std::string>> after;
  int32_t failed;
};

class Renumbering : public ::testing::TestWithParam<RenumberCase> {};

TEST_P(Renumbering, GivesEveryFileItsNumber) {
  const RenumberCase& c = GetParam();
  ScratchDir dir;
  for (const std::string& name : c.before) WriteText(dir.File(name), name);
  const RenumberReport r = RenumberFiles(dir.Path().string(), c.prefix);
  EXPECT_EQ(r.failed, c.failed) << r.firstFailure;
  std::vector<std::string> expectedNames;
  for (const auto& [now, was] : c.after) {
    expectedNames.push_back(now);
    EXPECT_EQ(Read(dir.File(now)), was) << now;
  }
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(Names(dir.Path()), expectedNames);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Renumbering,
    ::testing::Values(
        RenumberCase{"gaps_closed", "frame", {"frame000003.jpg", "frame000007.jpg", "frame000010.jpg"},
                     {{"frame000000.jpg", "frame000003.jpg"}, {"frame000001.jpg", "frame000007.jpg"},
                      {"frame000002.jpg", "frame000010.jpg"}}, 0},
        RenumberCase{"case_ignored_in_match_and_order", "frame", {"FRAME000002.JPG", "frame000001.jpg"},
                     {{"frame000000.jpg", "frame000001.jpg"}, {"frame000001.jpg", "FRAME000002.JPG"}}, 0},
        RenumberCase{"letters_after_digits", "frame", {"framex.jpg", "frame000004.jpg"},
                     {{"frame000000.jpg", "frame000004.jpg"}, {"frame000001.jpg", "framex.jpg"}}, 0},
        RenumberCase{"empty_prefix", "", {"b.jpg", "A.jpg", "notes.txt"},
                     {{"000000.jpg", "A.jpg"}, {"000001.jpg", "b.jpg"}, {"notes.txt", "notes.txt"}}, 0},
        // The extraction writes BMP files too: each extension on its own.
        RenumberCase{"bmp_numbered_on_its_own", "f", {"f000004.bmp", "f000009.bmp", "f000005.jpg"},
                     {{"f000000.bmp", "f000004.bmp"}, {"f000001.bmp", "f000009.bmp"}, {"f000000.jpg", "f000005.jpg"}}, 0},
        // frame-1.jpg sorts first and is given frame000000.jpg, which still
        // belongs to the second file: both keep their content.
        RenumberCase{"new_name_of_a_later_file", "frame", {"frame000000.jpg", "frame-1.jpg"},
                     {{"frame000000.jpg", "frame-1.jpg"}, {"frame000001.jpg", "frame000000.jpg"}}, 0},
        // A blank splits the pattern into "my" and "frame*.jpg"; the file
        // already called "my frame000000.jpg" matches neither and is kept.
        RenumberCase{"existing_name_outside_the_run_kept", "my frame", {"my frame000000.jpg", "frame7.jpg"},
                     {{"my frame000000.jpg", "my frame000000.jpg"}, {"frame7.jpg", "frame7.jpg"}}, 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(RenumberFiles, CountsWhatItFound) {
  ScratchDir dir;
  EXPECT_EQ(RenumberFiles(dir.Path().string(), "x").found, 0);
  WriteText(dir.File("x000000.jpg"), "a");
  WriteText(dir.File("x000005.bmp"), "b");
  const RenumberReport r = RenumberFiles(dir.Path().string(), "x");
  EXPECT_EQ(r.found, 2);
  EXPECT_EQ(r.unchanged, 1);
  EXPECT_EQ(r.renamed, 1);
}

}  // namespace
