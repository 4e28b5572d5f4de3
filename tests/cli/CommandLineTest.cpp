// framvesta-cli's argument checks: frame arguments that are neither an index
// nor a time, a start past the file, a prefix that would leave the target
// folder, a negative --every and unknown commands are refused with exit
// status 2 and one plain message, before anything is written; an end past
// the file is clamped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/CaseNames.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// The arguments are appended as one piece of shell text, so callers must quote their paths
// themselves.
CommandResult Cli(const std::string& args) { return RunShell(CliPath() + " " + args); }

// With the error_code overload a folder that does not exist gives an empty set instead of an
// exception. The refusal tests rely on this, because a refused command should not have created its
// target folder.
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

// wholeLine comes last with a default, so cases that only add arguments to the extract command can
// leave it out.
struct RefusedCase {
  const char* name;
  const char* args;     // after "extract FILE --out DIR" (or the whole line when command is set)
  const char* message;  // a part of the one message
  bool wholeLine = false;
};
using testsupport::PrintTo;

class CommandLineRefuses : public ::testing::TestWithParam<RefusedCase> {};

// mpeg2_es.m2v: 50 frames (0 to 49) at 25 frames per second.
TEST_P(CommandLineRefuses, WithStatus2AndAPlainMessage) {
  const RefusedCase& c = GetParam();
  ScratchDir dir;
  // Only the path is made here. The folder is left for the command to create, which lets the last
  // check below notice even an empty one.
  const fs::path out = dir.Path() / "out";
  const std::string fixture = "'" + FixturePath("mpeg2_es.m2v") + "'";
  // The arguments under test come last, after a command that would otherwise be valid. Whole-line
  // cases name files that this test never creates, so their status 2 has to come from the
  // arguments.
  const std::string args = c.wholeLine ? std::string(c.args)
                                       : "extract " + fixture + " --quiet --out '" + out.string() + "' " + c.args;
  const CommandResult r = Cli(args);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  // Plain: no number dumps, no pages of text.
  EXPECT_LT(r.out.size(), 300u) << r.out;
  // A huge value printed as a floating-point number would show up as something like 1e+20.
  EXPECT_EQ(r.out.find("e+"), std::string::npos) << r.out;
  EXPECT_TRUE(Names(out).empty());
  // Must be empty of the target folder too. A file written through the prefix ../x would leave the
  // target folder and land here.
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{}) << "written beside the target folder";
}

// With 50 frames at 25 per second, index 50 is the first one outside, and 0:02 is the same frame:
// 2 x 25 = 50. In range_past_last the first range is valid, yet the bad second one must refuse the
// whole command.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineRefuses,
    ::testing::Values(
        RefusedCase{"end_word", "--end abc", "neither a frame index nor a time"},
        RefusedCase{"end_exponent", "--end 1e3", "neither a frame index nor a time"},
        RefusedCase{"start_hex", "--start 0x10", "neither a frame index nor a time"},
        RefusedCase{"start_negative", "--start=-3", "neither a frame index nor a time"},
        RefusedCase{"start_past_last", "--start 50", "frames 0 to 49"},
        RefusedCase{"start_time_past_last", "--start 0:02", "frames 0 to 49"},
        RefusedCase{"range_end_word", "--range 0-x", "neither a frame index nor a time"},
        RefusedCase{"range_past_last", "--range 0-1 --range 60-100", "frames 0 to 49"},
        RefusedCase{"every_negative", "--every -1", "not 0 or a positive whole number"},
        RefusedCase{"every_fraction", "--every 2.5", "not 0 or a positive whole number"},
        RefusedCase{"threads_zero", "--threads 0", "not a number of threads from 1 to 1024"},
        RefusedCase{"threads_word", "--threads many", "not a number of threads from 1 to 1024"},
        RefusedCase{"average_threads_zero", "average x.m2v --out x.jpg --threads 0",
                    "not a number of threads from 1 to 1024", true},
        RefusedCase{"enlarge_threads_too_many", "enlarge folder --out big --scale x2 --threads 2000",
                    "not a number of threads from 1 to 1024", true},
        RefusedCase{"jpeg_fast_bmp", "--bmp --jpeg-fast", "excludes"},
        RefusedCase{"jpeg_fast_png", "--jpeg-fast --png", "excludes"},
        RefusedCase{"prefix_parent", "--prefix ../x", "path separator"},
        RefusedCase{"prefix_absolute", "--prefix /tmp/x", "path separator"},
        RefusedCase{"decode_end_word", "decode x.m2v --null --end 12abc", "neither a frame index nor a time", true},
        RefusedCase{"unknown_command", "extracts x.m2v", "unknown command \"extracts\"", true},
        RefusedCase{"no_command", "", "a command is needed", true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CommandLine, EndPastTheFileIsClamped) {
  struct Case { const char* end; };
  // Index 1000 and 0:10, which is frame 10 x 25 = 250, both lie past frame 49. Starting at 48
  // therefore leaves two pictures either way. Each case has its own folder, so the second cannot
  // pass on files left by the first.
  for (const Case c : {Case{"1000"}, Case{"0:10"}}) {
    ScratchDir dir;
    const CommandResult r = Cli("extract '" + FixturePath("mpeg2_es.m2v") + "' --quiet --bmp --start 48 --end " + c.end +
                         " --out '" + dir.Path().string() + "'");
    ASSERT_EQ(r.status, 0) << c.end << ": " << r.out;
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"000048.bmp", "000049.bmp"})) << c.end;
  }
}

TEST(CommandLine, HelpListsTheExitStatuses) {
  const CommandResult r = Cli("--help");
  ASSERT_EQ(r.status, 0);
  // Each status has to open a help line indented by two spaces. The blank after the single digits
  // keeps "2 " from matching a longer number that begins with 2.
  for (const char* code : {"0 ", "2 ", "3 ", "4 ", "130", "143", "129"}) {
    EXPECT_NE(r.out.find(std::string("\n  ") + code), std::string::npos) << code << "\n" << r.out;
  }
}

}  // namespace
