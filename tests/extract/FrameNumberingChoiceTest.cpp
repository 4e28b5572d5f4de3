// Which numbering a file gets when it opens: every committed fixture, whose
// time codes run on, keeps the frame numbers of its time codes (no index, no
// scan); streams written one after another get the index of counted pictures.
#include <gtest/gtest.h>

#include "BitWriter.h"
#include "FrameSource.h"
#include "TestPaths.h"

namespace {

class TimeCodeNumbering : public ::testing::TestWithParam<std::string> {};

TEST_P(TimeCodeNumbering, IsKeptForConsistentTimeCodes) {
  StreamDetails d;
  ASSERT_EQ(ReadStreamDetails(FixturePath(GetParam()), &d), MPEG_OK);
  EXPECT_EQ(d.frameIndex, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TimeCodeNumbering, ::testing::ValuesIn(StreamFixtures()),
                         [](const auto& p) { return TestNameOf(p.param); });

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
