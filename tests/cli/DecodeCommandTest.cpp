// `framvesta-cli decode`: every frame's planes on standard output, a plain
// decode without output, the exit codes of bad input and arguments, and the
// build of the fast routines --verbose names.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "decoder/picture/DecoderRoutines.h"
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

// --verbose names the build that decodes, as FRAMVESTA_CPU chooses it:
// the default, plain, and each build this processor runs.
TEST(DecodeCommand, VerboseNamesTheRoutines) {
  std::vector<std::pair<std::string, std::string>> cases = {
      {"", std::string(RoutinesFor(CpuLevel::Best).target) + " routines (FRAMVESTA_CPU=best)"},
      {"plain", "plain routines (FRAMVESTA_CPU=plain)"},
      {"baseline", "baseline routines (FRAMVESTA_CPU=baseline)"},
  };
  for (const FastTarget& t : FastTargets()) {
    if (const DecoderRoutines* r = RoutinesForTarget(t.name))
      cases.push_back({t.name, std::string(r->target) + " routines (FRAMVESTA_CPU=" + t.name + ")"});
  }
  const std::string decode = "'" + CliPath() + "' decode '" + FixturePath("mpeg1_es.m1v") + "' --null --quiet";
  for (const auto& [cpu, line] : cases) {
    const CommandResult r = RunShell("env FRAMVESTA_CPU=" + cpu + " " + decode + " --verbose");
    EXPECT_EQ(r.status, 0) << cpu;
    EXPECT_EQ(r.out, "framvesta-cli: decoding with the " + line + "\n") << cpu;
  }
  EXPECT_EQ(RunShell(decode).out, "");
}

}  // namespace
