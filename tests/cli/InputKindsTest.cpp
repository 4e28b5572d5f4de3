// Inputs the decoder cannot read as a video file: a device without end, a
// FIFO without a writer, a folder. Each is refused at once with one sentence
// that names it, and exit status 3; nothing waits or runs without end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/CaseNames.h"
#include "tests/support/TestPaths.h"

namespace {

struct KindCase {
  const char* name;
  const char* command;  // framvesta-cli command before the path
  bool wantsOut;        // the command needs --out
};
using testsupport::PrintTo;

class NotARegularFile : public ::testing::TestWithParam<KindCase> {};

TEST_P(NotARegularFile, IsRefusedAtOnceWithStatus3) {
  ScratchDir dir;
  const std::string fifo = dir.File("pipe.mpg");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Input {
    std::string path;
    const char* says;
  };
  const Input inputs[] = {{"/dev/zero", "is a character device, not a regular file"},
                          {fifo, "is a FIFO (named pipe), not a regular file"},
                          {dir.Path().string(), "is a folder"}};
  for (const Input& in : inputs) {
    std::string out;
    // The time limit turns a hang into a failure instead of a stuck suite.
    const std::string outArg = GetParam().wantsOut ? " --out '" + dir.File("o") + "'" : "";
    const int status =
        RunCommand("timeout -s KILL 10 " + CliPath() + " " + GetParam().command + " '" + in.path + "'" + outArg + " 2>&1",
                   &out);
    EXPECT_EQ(status, 3) << in.path << ": " << out;
    EXPECT_NE(out.find(in.path + ": " + in.says), std::string::npos) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, NotARegularFile,
                         ::testing::Values(KindCase{"info", "info", false}, KindCase{"decode", "decode --null", false},
                                           KindCase{"extract", "extract", true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
