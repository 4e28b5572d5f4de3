// The display-order walker as its consumers use it: the frames a walk of a
// sub-range hands out are those of the whole walk, frames nobody needs come
// without planes while the needed ones keep theirs, a stop ends the walk and
// says so, and a walk that is over stays over.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "extract/FrameWalker.h"
#include "tests/support/TestPaths.h"

namespace {

struct Walked {
  bool intra = false;
  bool decoded = false;
  std::string planes;  // Y, Cb, Cr one after the other
};

FrameWalkOptions Options(int32_t start, int32_t end) {
  FrameWalkOptions o;
  o.ranges = {FrameRange{start, end}};
  o.brightness = CurrentBrightness();
  return o;
}

std::map<int32_t, Walked> Walk(const std::string& file, int32_t start, int32_t end, FrameWalkOptions o,
                               JobSummary* summary = nullptr) {
  std::map<int32_t, Walked> frames;
  JobSummary local;
  WalkFrames(file, start, std::move(o),
             [&](const WalkedFrame& f) {
               Walked& w = frames[f.index];
               w.intra = f.intra;
               w.decoded = f.planes != nullptr;
               if (f.planes == nullptr) return;
               for (int i = 0; i < 3; ++i)
                 w.planes.append(reinterpret_cast<const char*>(f.planes[i]), size_t{f.widths[i]} * f.heights[i]);
             },
             summary != nullptr ? *summary : local);
  return frames;
}

constexpr const char* kFixtures[] = {"mpeg2_gops.m2v", "open_gop_start.m2v", "interlaced_fielddct.m2v",
                                     "mpeg1_system.mpg", "ten_seconds_small.m1v"};

TEST(FrameWalker, ASubRangeHandsOutTheFramesOfTheWholeWalk) {
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    JobSummary all;
    const std::map<int32_t, Walked> whole = Walk(FixturePath(name), 0, 9999, Options(0, 9999), &all);
    ASSERT_GT(whole.size(), 20u);
    EXPECT_TRUE(all.endedEarly);  // the range runs past the stream
    const int32_t first = whole.begin()->first + 7;
    const int32_t last = first + 13;
    JobSummary part;
    const std::map<int32_t, Walked> sub = Walk(FixturePath(name), first, last, Options(first, last), &part);
    ASSERT_EQ(sub.size(), 14u);
    EXPECT_FALSE(part.endedEarly);
    EXPECT_EQ(part.framesShown, 14);
    EXPECT_EQ(part.lastIndex, last);
    for (const auto& [index, w] : sub) {
      ASSERT_TRUE(whole.count(index)) << index;
      EXPECT_EQ(w.intra, whole.at(index).intra) << index;
      EXPECT_TRUE(w.decoded) << index;
      EXPECT_EQ(w.planes, whole.at(index).planes) << index;
    }
  }
}

// Only every third frame is needed: every frame is still handed out, in
// order; the needed ones with the planes of the full walk, B frames nobody
// needs without planes.
TEST(FrameWalker, FramesNobodyNeedsComeWithoutPlanes) {
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    const std::map<int32_t, Walked> whole = Walk(FixturePath(name), 0, 9999, Options(0, 9999));
    FrameWalkOptions o = Options(0, 9999);
    o.needed = [](int32_t index, bool) { return index % 3 == 0; };
    const std::map<int32_t, Walked> thin = Walk(FixturePath(name), 0, 9999, std::move(o));
    ASSERT_EQ(thin.size(), whole.size());
    int32_t passed = 0;
    for (const auto& [index, w] : thin) {
      ASSERT_TRUE(whole.count(index)) << index;
      if (index % 3 == 0) {
        EXPECT_TRUE(w.decoded) << index;
        EXPECT_EQ(w.planes, whole.at(index).planes) << index;
      }
      if (!w.decoded) ++passed;
    }
    EXPECT_GT(passed, 0) << "no picture was passed over";
  }
}

TEST(FrameWalker, AStopEndsTheWalkAndAnEndedWalkStaysEnded) {
  JobSummary summary;
  int32_t asked = 0;
  FrameWalkOptions o = Options(0, 9999);
  o.stopWanted = [&] { return ++asked > 12; };
  CFrameWalker walker(std::move(o), summary);
  ASSERT_TRUE(walker.Open(FixturePath("mpeg2_gops.m2v")));
  WalkEnd result;
  ASSERT_TRUE(walker.Start(0, &result));
  WalkedFrame frame;
  int32_t handed = 0;
  while (walker.Next(&frame)) ++handed;
  EXPECT_TRUE(summary.stopped);
  EXPECT_GT(handed, 0);
  EXPECT_LT(handed, 12);
  EXPECT_FALSE(walker.Next(&frame));
  EXPECT_EQ(walker.NextIndex(), frame.index + 1);
}

}  // namespace
