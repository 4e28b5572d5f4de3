// Which numbering a file gets when it opens: every committed fixture, whose
// time codes run on, keeps the frame numbers of its time codes (no index, no
// scan); streams written one after another get the index of counted pictures.
// And what a job tells its front end when it ends before its range.
#include <gtest/gtest.h>

#include <map>

#include "tests/support/BitWriter.h"
#include "extract/ExtractionJob.h"
#include "extract/FrameSource.h"
#include "tests/support/TestPaths.h"

namespace {

// The fixtures made so that their time codes do not count their pictures,
// with their frame counts (ffprobe -count_frames).
const std::map<std::string, int32_t> kUnsoundTimeCodes = {
    {"pulldown_film.m2v", 48},          // film frames counted at 24 in a 29.97 time code
    {"rate_extension_12fps.m2v", 36},  // 12 fps, time codes at the table rate 24
};

class TimeCodeNumbering : public ::testing::TestWithParam<std::string> {};

TEST_P(TimeCodeNumbering, IsKeptForConsistentTimeCodes) {
  StreamDetails d;
  ASSERT_EQ(ReadStreamDetails(FixturePath(GetParam()), &d), MPEG_OK);
  const auto unsound = kUnsoundTimeCodes.find(GetParam());
  if (unsound == kUnsoundTimeCodes.end()) {
    EXPECT_EQ(d.frameIndex, nullptr);
  } else {
    EXPECT_NE(d.frameIndex, nullptr);
    EXPECT_EQ(d.lastIndex + 1, unsound->second);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TimeCodeNumbering, ::testing::ValuesIn(StreamFixtures()),
                         [](const auto& p) { return TestNameOf(p.param); });

// mplex ends every stream with the ISO end code: two files joined with cat
// hold it between two packs, and every frame of both counts.
TEST(CountedNumbering, ForMultiplexedStreamsJoinedAfterTheirEndCode) {
  for (const char* name : {"mplex_mpeg1.mpg", "mplex_dvd.mpg"}) {
    ScratchDir dir;
    std::vector<uint8_t> joined = ReadFileBytes(FixturePath(name));
    const std::vector<uint8_t> one = joined;
    joined.insert(joined.end(), one.begin(), one.end());
    const std::string path = dir.File(name);
    WriteFileBytes(path, joined);
    StreamDetails d;
    ASSERT_EQ(ReadStreamDetails(path, &d), MPEG_OK) << name;
    EXPECT_EQ(d.lastIndex, 59) << name;
  }
}

TEST(CountedNumbering, ForStreamsWrittenOneAfterAnother) {
  ScratchDir dir;
  std::vector<uint8_t> joined;
  for (int i = 0; i < 2; ++i) {
    const std::vector<uint8_t> one = ReadFileBytes(FixturePath("mpeg1_es.m1v"));
    joined.insert(joined.end(), one.begin(), one.end());
  }
  const std::string path = dir.File("twice.m1v");
  WriteFileBytes(path, joined);
  StreamDetails d;
  ASSERT_EQ(ReadStreamDetails(path, &d), MPEG_OK);
  ASSERT_NE(d.frameIndex, nullptr);
  EXPECT_EQ(d.lastIndex, 99);
  // A job on the file just read finds the same numbering without a scan.
  EXPECT_EQ(FrameNumberingFor(path), d.frameIndex);
}

}  // namespace

namespace {

class QuietHost : public IJobHost {
 public:
  bool WantsImages() const override { return false; }
};

// What a job tells its front end about where it ended: a range done says
// nothing more; a range past the frames of the file ends early, and says
// after which frame and why.
TEST(JobEnd, EarlyEndIsReportedWithItsFrameAndCause) {
  struct Case {
    int32_t end;
    bool early;
  };
  for (const Case c : {Case{49, false}, Case{60, true}}) {
    QuietHost host;
    JobSummary summary;
    JobState.store(JOB_PLAYING);
    ExtractFrames(FixturePath("mpeg1_es.m1v"), 40, c.end, 40, host, JobParameters{}, &summary);
    JobState.store(JOB_IDLE);
    EXPECT_EQ(summary.endedEarly, c.early) << c.end;
    EXPECT_EQ(summary.lastIndex, 49) << c.end;
    if (c.early) {
      EXPECT_EQ(EarlyEndText(summary, 40, c.end), "ended after frame 49 of 40\u201360: the stream ends there");
    }
  }
}

}  // namespace
