// Renumbering: name order without case, each extension on its own, two
// passes when a new name still belongs to a file of the run, and no file
// ever replaced.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/CaseNames.h"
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
using testsupport::PrintTo;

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
        // Only the prefix and digits: other names that start with the
        // prefix are not pictures of the run.
        RenumberCase{"letters_after_digits", "frame", {"framex.jpg", "frame000004.jpg", "frame-1.jpg"},
                     {{"frame000000.jpg", "frame000004.jpg"}, {"framex.jpg", "framex.jpg"},
                      {"frame-1.jpg", "frame-1.jpg"}}, 0},
        RenumberCase{"empty_prefix", "", {"7.jpg", "0003.JPG", "b.jpg", "notes.txt"},
                     {{"000000.jpg", "0003.JPG"}, {"000001.jpg", "7.jpg"}, {"b.jpg", "b.jpg"},
                      {"notes.txt", "notes.txt"}}, 0},
        // The extraction writes BMP files too: each extension on its own.
        RenumberCase{"bmp_numbered_on_its_own", "f", {"f000004.bmp", "f000009.bmp", "f000005.jpg"},
                     {{"f000000.bmp", "f000004.bmp"}, {"f000001.bmp", "f000009.bmp"}, {"f000000.jpg", "f000005.jpg"}}, 0},
        // frame00.jpg sorts first and is given frame000000.jpg, which still
        // belongs to the second file: both keep their content.
        RenumberCase{"new_name_of_a_later_file", "frame", {"frame000000.jpg", "frame00.jpg"},
                     {{"frame000000.jpg", "frame00.jpg"}, {"frame000001.jpg", "frame000000.jpg"}}, 0},
        // The prefix is taken literally: a blank, a semicolon or a wildcard
        // character matches only itself.
        RenumberCase{"prefix_with_a_blank", "take 2 ", {"take 2 000005.jpg", "holiday.jpg", "2", "take 2 x.jpg"},
                     {{"take 2 000000.jpg", "take 2 000005.jpg"}, {"holiday.jpg", "holiday.jpg"}, {"2", "2"},
                      {"take 2 x.jpg", "take 2 x.jpg"}}, 0},
        RenumberCase{"prefix_with_wildcards", "a*?", {"a*?3.jpg", "ab3.jpg", "a13.jpg"},
                     {{"a*?000000.jpg", "a*?3.jpg"}, {"ab3.jpg", "ab3.jpg"}, {"a13.jpg", "a13.jpg"}}, 0},
        RenumberCase{"prefix_with_a_semicolon", "x;y", {"x;y9.bmp", "x9.bmp", "y9.bmp"},
                     {{"x;y000000.bmp", "x;y9.bmp"}, {"x9.bmp", "x9.bmp"}, {"y9.bmp", "y9.bmp"}}, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// A renumbering killed at any moment of its two passes: the next run
// completes it from the journal, no picture is lost or left hidden, and
// the order is the one of the first run.
class InterruptedRenumbering : public ::testing::TestWithParam<const char*> {};

TEST_P(InterruptedRenumbering, TheNextRunFindsEveryPictureInOrder) {
  ScratchDir dir;
  // f00.jpg sorts first and takes f000000.jpg: every file moves up by one,
  // through temporary names.
  constexpr int kFiles = 3000;
  std::vector<std::string> order{"f00.jpg"};
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%06d.jpg", i);
    order.push_back(name);
  }
  for (const std::string& n : order) WriteText(dir.File(n), n);
  const std::string folder = "'" + dir.Path().string() + "'";
  const std::string signal = GetParam();
  for (const char* delay : {"0.005", "0.02", "0.05"}) {
    RunCommand(CliPath() + " renumber " + folder + " --prefix f > /dev/null 2>&1 & pid=$!; sleep " + delay +
               "; kill -" + signal + " $pid; wait $pid; true");
  }
  const CommandResult again = RunCli("renumber " + folder + " --prefix f");
  ASSERT_EQ(again.status, 0) << again.out;
  const std::vector<std::string> names = Names(dir.Path());
  ASSERT_EQ(names.size(), order.size()) << "first: " << names.front() << ", last: " << names.back();
  for (size_t i = 0; i < order.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%06zu.jpg", i);
    ASSERT_EQ(names[i], name);
    ASSERT_EQ(Read(dir.File(name)), order[i]) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRenumbering, ::testing::Values("KILL", "TERM", "INT"));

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
