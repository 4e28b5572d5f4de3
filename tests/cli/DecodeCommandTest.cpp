// `framvesta-cli decode`: every frame's planes on standard output, a plain
// decode without output, and the exit codes of bad input and arguments.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestPaths.h"

namespace {

TEST(DecodeCommand, WritesEveryFrameAndReportsBadInput) {
  ScratchDir dir;
  std::string out;
  EXPECT_EQ(RunCommand("'" + CliPath() + "' decode '" + FixturePath("yuv422.m2v") + "' --quiet --yuv -", &out), 0);
  EXPECT_EQ(out.size(), 25u * (176 * 144 * 2));
  EXPECT_EQ(RunCommand("'" + CliPath() + "' decode '" + FixturePath("odd_size.m2v") + "' --null --quiet"), 0);
  EXPECT_EQ(RunCommand("'" + CliPath() + "' decode '" + dir.File("missing.m2v") + "' --null 2>/dev/null"),
            3);
  EXPECT_EQ(RunCommand("'" + CliPath() + "' decode '" + FixturePath("mpeg2_es.m2v") + "' 2>/dev/null"), 2);
}

}  // namespace
