// The decoder's reduced mode as the shot scan reads it: every committed
// stream walked twice, once decoded in full and once reduced (all rows
// parsed, and every other row), gives the same
// frames, and each reduced frame is the 1/8-scale picture of the full
// frame's luma within a few levels (an estimate, but one that follows the
// pictures: a wrong vector scale, reference or block placement is off by
// tens of levels).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stills/FrameMeasures.h"
#include "stills/FrameScan.h"
#include "tests/support/TestPaths.h"

namespace {

struct Walked {
  std::vector<int32_t> indices;
  std::vector<LumaThumb> thumbs;
};

class ThumbSink : public IScanSink {
 public:
  explicit ThumbSink(Walked& into) : into_(into) {}
  void Frame(const ScanFrame& f) override {
    LumaThumb t;
    if (f.reduced) {
      t.width = f.width;
      t.height = f.height;
      t.samples.assign(f.luma, f.luma + static_cast<size_t>(f.width) * f.height);
    } else {
      MakeLumaThumb(f.luma, f.width, f.height, &t);
    }
    into_.indices.push_back(f.index);
    into_.thumbs.push_back(std::move(t));
  }

 private:
  Walked& into_;
};

// rowStep 0: the full decode.
Walked Walk(const std::string& path, ScanPictures pictures, int32_t rowStep) {
  Walked w;
  ThumbSink sink(w);
  IJobHost host;
  ScanFrames(path, 0, 1 << 20, sink, host, pictures, rowStep);
  return w;
}

class ReducedStream : public ::testing::TestWithParam<std::string> {};

TEST_P(ReducedStream, FollowsTheFullDecode) {
  const std::string path = FixturePath(GetParam());
  const Walked full = Walk(path, ScanPictures::All, 0);
  const Walked reduced = Walk(path, ScanPictures::All, 1);
  ASSERT_FALSE(full.indices.empty());
  ASSERT_EQ(reduced.indices, full.indices);
  double sum = 0;
  for (size_t i = 0; i < full.thumbs.size(); ++i) {
    const LumaThumb& a = full.thumbs[i];
    const LumaThumb& b = reduced.thumbs[i];
    ASSERT_EQ(b.width, a.width) << "frame " << full.indices[i];
    ASSERT_EQ(b.height, a.height) << "frame " << full.indices[i];
    const double d = ThumbDifference(a, b);
    EXPECT_LE(d, 8.0) << "frame " << full.indices[i];
    sum += d;
  }
  EXPECT_LE(sum / static_cast<double>(full.thumbs.size()), 3.5);
}

// The intra and predicted frames only, B pictures parsed past: the same
// frames as a full decode of those, as close.
TEST_P(ReducedStream, AnchorsFollowTheFullDecode) {
  const std::string path = FixturePath(GetParam());
  const Walked full = Walk(path, ScanPictures::Anchors, 0);
  const Walked reduced = Walk(path, ScanPictures::Anchors, 1);
  ASSERT_EQ(reduced.indices, full.indices);
  for (size_t i = 0; i < full.thumbs.size(); ++i)
    EXPECT_LE(ThumbDifference(full.thumbs[i], reduced.thumbs[i]), 8.0) << "frame " << full.indices[i];
}

// Every other macroblock row parsed (pictures of 288 lines and more; the
// smaller ones are parsed whole): the same frames, the rows between
// interpolated, so coarser but still close.
TEST_P(ReducedStream, EveryOtherRowStaysClose) {
  const std::string path = FixturePath(GetParam());
  const Walked full = Walk(path, ScanPictures::All, 0);
  const Walked reduced = Walk(path, ScanPictures::All, 2);
  ASSERT_EQ(reduced.indices, full.indices);
  double sum = 0;
  for (size_t i = 0; i < full.thumbs.size(); ++i) {
    const double d = ThumbDifference(full.thumbs[i], reduced.thumbs[i]);
    EXPECT_LE(d, 12.0) << "frame " << full.indices[i];
    sum += d;
  }
  EXPECT_LE(sum / static_cast<double>(full.thumbs.size()), 6.0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReducedStream, ::testing::ValuesIn(StreamFixtures()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// A picture of 288 lines gives a coarser small picture with every other
// row than with all: the rows were left out of the parse.
TEST(ReducedRows, AreLeftOutOfALargePicture) {
  const std::string path = FixturePath("vcd_track_cdxa.dat");
  const Walked all = Walk(path, ScanPictures::All, 1);
  const Walked half = Walk(path, ScanPictures::All, 2);
  ASSERT_EQ(half.indices, all.indices);
  ASSERT_FALSE(all.thumbs.empty());
  EXPECT_NE(half.thumbs[0].samples, all.thumbs[0].samples);
  EXPECT_EQ(half.thumbs[0].width, all.thumbs[0].width);
  EXPECT_EQ(half.thumbs[0].height, all.thumbs[0].height);
}

}  // namespace
