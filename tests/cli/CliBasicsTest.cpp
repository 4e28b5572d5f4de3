// framvesta-cli end to end: help, wrong arguments, and input it must refuse
// with one sentence and exit status 3.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "tests/support/CaseNames.h"
#include "tests/support/BitWriter.h"
#include "tests/support/TestPaths.h"

namespace {

using CliRun = CommandResult;

CliRun Cli(const std::string& args) { return RunCli(args); }

// Status 2 is kept for wrong usage: no command at all, a command without its file, and an unknown
// command.
TEST(Cli, HelpAndWrongArguments) {
  const CliRun help = Cli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("info"), std::string::npos);
  EXPECT_EQ(Cli("").status, 2);
  EXPECT_EQ(Cli("info").status, 2);
  EXPECT_EQ(Cli("nonsense-command x").status, 2);
}

TEST(Cli, VersionNeedsNoCommand) {
  const CliRun r = Cli("--version");
  EXPECT_EQ(r.status, 0);
  // regex_match has to cover the whole output, so a missing newline or a second line fails as
  // surely as a malformed number.
  EXPECT_TRUE(std::regex_match(r.out, std::regex("Framvesta [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << r.out;
}

// The bytes become the input file as they stand; the sentence need only occur somewhere in the
// message.
struct RefusedCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* sentence;
};
using testsupport::PrintTo;

class CliRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CliRefuses, WithOneSentenceAndStatus3) {
  ScratchDir dir;
  // Every case gets the same extension, so the differing answers come from the bytes.
  const std::string path = dir.File(std::string(GetParam().name) + ".mpg");
  WriteFileBytes(path, GetParam().bytes);
  const CliRun r = Cli("info '" + path + "'");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find(path), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(GetParam().sentence), std::string::npos) << r.out;
  // Exactly one line break: a usage text or a second message after the sentence would raise the
  // count.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CliRefuses,
    ::testing::Values(
        RefusedCase{"empty", {}, "not an MPEG video stream"},
        RefusedCase{"transport", {0x47, 0x40, 0x00, 0x10, 0x00, 0x00, 0x01, 0xB3},
                    "transport streams are not supported"},
        RefusedCase{"junk", std::vector<uint8_t>(3000, 0x61), "not an MPEG video stream"}),
    [](const auto& p) { return std::string(p.param.name); });

// Paths that cannot be read share status 3 with unusable content. The missing file is never
// created, and the folder is the scratch directory itself.
TEST(Cli, MissingFileAndFolder) {
  ScratchDir dir;
  const CliRun missing = Cli("info '" + dir.File("nothing.mpg") + "'");
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.out.find("nothing.mpg"), std::string::npos);
  const CliRun folder = Cli("info '" + dir.Path().string() + "'");
  EXPECT_EQ(folder.status, 3);
  EXPECT_NE(folder.out.find("folder"), std::string::npos);
}

}  // namespace
