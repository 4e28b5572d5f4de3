// The IFO helper: its answer read back as the parse wrote it, an answer cut
// or padded refused, and a helper that faults, answers garbage, hangs or is
// missing taken as a damaged disc (or said to be missing), never as a
// result.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "DvdFixture.h"
#include "discs/DvdIfoHelper.h"
#include "discs/DvdIfoParse.h"

namespace {

// A shell script in dir, executable.
std::string Script(const ScratchDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir.File(name);
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
  return path;
}

// The environment variable set for a scope, then put back.
class HelperNamed {
 public:
  explicit HelperNamed(const std::string& path) : old_(std::getenv("FRAMVESTA_DVDIFO_HELPER")) {
    if (old_ != nullptr) saved_ = old_;
    setenv("FRAMVESTA_DVDIFO_HELPER", path.c_str(), 1);
  }
  ~HelperNamed() {
    if (old_ != nullptr) {
      setenv("FRAMVESTA_DVDIFO_HELPER", saved_.c_str(), 1);
    } else {
      unsetenv("FRAMVESTA_DVDIFO_HELPER");
    }
  }

 private:
  const char* old_;
  std::string saved_;
};

TEST(DvdIfoHelper, TheHelpersAnswerIsWhatTheParseFound) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  for (const DvdIfoAsk ask : {DvdIfoAsk::Probe, DvdIfoAsk::Titles, DvdIfoAsk::Runs, DvdIfoAsk::Title}) {
    DvdIfoQuestion q;
    q.ask = ask;
    q.disc = fixture + "/dvd.iso";
    q.title = 1;
    q.angle = 2;
    std::string bytes;
    ASSERT_EQ(RunDvdIfoProgram(DvdIfoHelperPath(), DvdIfoArguments(q), kDvdIfoTimeoutMs, &bytes), DvdIfoRun::Answered);
    EXPECT_EQ(bytes, AnswerDvdIfoQuestion(q));
    DvdIfoAnswer a;
    ASSERT_TRUE(DecodeDvdIfoAnswer(ask, bytes, &a));
    EXPECT_EQ(a.code, 0);
    if (ask == DvdIfoAsk::Titles) {
      ASSERT_EQ(a.titles.size(), 2u);
      EXPECT_EQ(a.titles[0].frames, 120);
      EXPECT_EQ(a.titles[0].chapterFirstFrame, (std::vector<int64_t>{0, 24, 50, 80}));
    }
    if (ask == DvdIfoAsk::Runs) {
      EXPECT_FALSE(a.runs.empty());
    }
    if (ask == DvdIfoAsk::Title) {
      ASSERT_EQ(a.titles.size(), 1u);
      EXPECT_EQ(a.titles[0].number, 1);
      EXPECT_FALSE(a.titles[0].cells.front().vobuSectors.empty());
    }
  }
}

// Every cut of a real answer, the answer with a byte more, another
// version and the answer to another question are refused.
TEST(DvdIfoHelper, AnAnswerCutPaddedOrOfAnotherKindIsRefused) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  DvdIfoQuestion q;
  q.ask = DvdIfoAsk::Titles;
  q.disc = fixture + "/DVD";
  const std::string bytes = AnswerDvdIfoQuestion(q);
  DvdIfoAnswer a;
  ASSERT_TRUE(DecodeDvdIfoAnswer(DvdIfoAsk::Titles, bytes, &a));
  for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(DecodeDvdIfoAnswer(DvdIfoAsk::Titles, bytes.substr(0, n), &a)) << n;
  EXPECT_FALSE(DecodeDvdIfoAnswer(DvdIfoAsk::Titles, bytes + '\0', &a));
  EXPECT_FALSE(DecodeDvdIfoAnswer(DvdIfoAsk::Runs, bytes, &a));
  std::string otherVersion = bytes;
  otherVersion[4] = static_cast<char>(otherVersion[4] + 1);
  EXPECT_FALSE(DecodeDvdIfoAnswer(DvdIfoAsk::Titles, otherVersion, &a));
  EXPECT_TRUE(a.titles.empty());
}

TEST(DvdIfoHelper, AHelperThatFaultsHangsOrAnswersGarbageGivesNoAnswer) {
  ScratchDir dir;
  // The helpers that end are given the program's own time limit, so that a
  // shell slow to start on a loaded machine is not taken for a hang; those
  // that hang a short one.
  struct Case {
    const char* body;
    DvdIfoRun expected;
    int timeoutMs;
  };
  const Case cases[] = {
      {"kill -SEGV $$", DvdIfoRun::Failed, kDvdIfoTimeoutMs},
      {"printf 'FVDI'; exit 1", DvdIfoRun::Failed, kDvdIfoTimeoutMs},
      {"exec sleep 30", DvdIfoRun::TimedOut, 300},
      // The answer's end comes, but the helper does not end.
      {"exec 1>&-; exec sleep 30", DvdIfoRun::TimedOut, 300},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string helper = Script(dir, "helper" + std::to_string(n++), c.body);
    std::string out = "left over";
    EXPECT_EQ(RunDvdIfoProgram(helper, {"titles", "/nowhere"}, c.timeoutMs, &out), c.expected) << c.body;
    EXPECT_TRUE(out.empty()) << c.body;
  }
  std::string out;
  EXPECT_EQ(RunDvdIfoProgram(dir.File("none"), {}, 300, &out), DvdIfoRun::NoHelper);
}

// The command line with a helper that faults, answers garbage or a cut
// answer, or is missing: status 3 and the sentence for it.
TEST(DvdIfoHelper, TheCommandLineTakesABadHelperAsADamagedDisc) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  ScratchDir dir;
  const std::string real = DvdIfoHelperPath();
  ASSERT_FALSE(real.empty());
  const std::string damaged = "the DVD's IFO files are damaged and cannot be read";
  const std::pair<std::string, std::string> cases[] = {
      {Script(dir, "faults", "kill -SEGV $$"), damaged},
      {Script(dir, "garbage", "head -c 200 /dev/urandom"), damaged},
      {Script(dir, "cut", "'" + real + "' \"$@\" | head -c 60"), damaged},
      {dir.File("missing"), kDvdIfoHelperMissingMessage},
  };
  for (const auto& [helper, message] : cases) {
    HelperNamed named(helper);
    const CommandResult r = RunCli("info '" + fixture + "/DVD'");
    EXPECT_EQ(r.status, 3) << helper << ": " << r.out;
    EXPECT_NE(r.out.find(message), std::string::npos) << helper << ": " << r.out;
  }
}

}  // namespace
