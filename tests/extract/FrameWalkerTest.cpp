// The display-order walker as its consumers use it: the frames a walk of a
// sub-range hands out are those of the whole walk, frames nobody needs come
// without planes while the needed ones keep theirs, a stop ends the walk and
// says so, and a walk that is over stays over.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "extract/FrameWalker.h"
#include "tests/support/BitWriter.h"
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

// Walks one after another with one kit, forwards, backwards, past the end
// of the stream and with frames nobody needs (the read-ahead reader is
// lent too): each hands out what the same walk on a decoder of its own
// does, and the kit holds the file again after each. A walk across a new
// picture size gives the kit back empty.
TEST(FrameWalker, WalksSharingAKitHandOutTheFramesOfWalksOnTheirOwn) {
  ScratchDir dir;
  const std::string sizes = dir.File("sizes.m2v");
  std::vector<uint8_t> joined;
  for (const char* part : {"size_change_a.m2v", "size_change_b.m2v"}) {
    const std::vector<uint8_t> bytes = ReadFileBytes(FixturePath(part));
    joined.insert(joined.end(), bytes.begin(), bytes.end());
  }
  WriteFileBytes(sizes, joined);
  std::vector<std::string> files;
  for (const char* name : kFixtures) files.push_back(FixturePath(name));
  files.push_back(sizes);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const int32_t frames = static_cast<int32_t>(Walk(file, 0, 9999, Options(0, 9999)).size());
    ASSERT_GT(frames, 20);
    struct Step {
      int32_t first, last;
      bool thin;
    } const steps[] = {{frames / 2, frames / 2 + 9, false}, {3, 15, true},        {frames - 6, 9999, false},
                       {frames / 3, frames / 3 + 20, true}, {0, frames / 2, false}, {7, 7, false}};
    CWalkerKit kit;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.first);
      FrameWalkOptions o = Options(step.first, step.last);
      if (step.thin) {
        o.needed = [](int32_t index, bool) { return index % 4 == 1; };
        o.skipUnneededPFrames = true;
      }
      const std::map<int32_t, Walked> alone = Walk(file, step.first, step.last, o);
      ASSERT_FALSE(alone.empty());
      std::map<int32_t, Walked> shared;
      JobSummary summary;
      {
        CFrameWalker walker(std::move(o), summary, &kit);
        ASSERT_TRUE(walker.Open(file));
        WalkEnd result;
        ASSERT_TRUE(walker.Start(step.first, &result));
        WalkedFrame f;
        while (walker.Next(&f)) {
          Walked& w = shared[f.index];
          w.intra = f.intra;
          w.decoded = f.planes != nullptr;
          if (f.planes == nullptr) continue;
          for (int i = 0; i < 3; ++i)
            w.planes.append(reinterpret_cast<const char*>(f.planes[i]), size_t{f.widths[i]} * f.heights[i]);
          if (f.index >= step.last) break;
        }
      }
      ASSERT_EQ(shared.size(), alone.size());
      for (const auto& [index, w] : alone) {
        ASSERT_TRUE(shared.count(index)) << index;
        EXPECT_EQ(shared.at(index).intra, w.intra) << index;
        EXPECT_EQ(shared.at(index).decoded, w.decoded) << index;
        EXPECT_EQ(shared.at(index).planes, w.planes) << index;
      }
      // Every walk of the joined file but the ones within its first sequence
      // crosses into the second.
      const bool crosses = file == sizes && step.last >= 25;
      EXPECT_EQ(kit.Holds(file), !crosses);
    }
  }
}

// A walk that ends just before an intra picture whose first slice is
// damaged: the walk meets that picture for the leading B pictures of its
// GOP, which are the walk's last frames. Where none of them is needed, a
// walk with skipPastEnd parses the picture past (its damage is not met);
// where one is, it decodes it as every walk does. The frames handed out
// are those of the walk without skipPastEnd either way.
TEST(FrameWalker, AnIntraPicturePastTheEndIsDecodedOnlyForFramesNeeded) {
  const std::string source = FixturePath("mpeg2_gops.m2v");
  std::vector<int32_t> intra;
  for (const auto& [index, w] : Walk(source, 0, 9999, Options(0, 9999))) {
    if (w.intra) intra.push_back(index);
  }
  ASSERT_GE(intra.size(), 5u);
  // The fourth GOP's intra picture (its first in coded order), its first
  // slice broken off a few bytes in.
  std::vector<uint8_t> bytes = ReadFileBytes(source);
  auto next = [&](size_t from, auto match) {
    for (size_t i = from; i + 4 <= bytes.size(); ++i) {
      if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && match(bytes[i + 3])) return i;
    }
    return bytes.size();
  };
  size_t at = 0;
  for (int gop = 0; gop < 4; ++gop) at = next(at, [](uint8_t c) { return c == 0xB8; }) + 4;
  at = next(at, [](uint8_t c) { return c >= 0x01 && c <= 0xAF; });
  ASSERT_LT(at + 40, bytes.size());
  for (size_t i = at + 8; i < at + 40; ++i) bytes[i] = 0xFF;
  ScratchDir dir;
  const std::string file = dir.File("damaged_intra.m2v");
  WriteFileBytes(file, bytes);

  const int32_t cut = intra[3];
  const int32_t first = cut - 10, last = cut - 1;
  for (const bool leadingNeeded : {false, true}) {
    SCOPED_TRACE(leadingNeeded);
    const auto needed = [=](int32_t index, bool) { return index % 3 == 0 || (leadingNeeded && index == last); };
    JobSummary plain, skipping;
    FrameWalkOptions o = Options(first, last);
    o.needed = needed;
    o.skipUnneededPFrames = true;
    const std::map<int32_t, Walked> expected = Walk(file, first, last, o, &plain);
    o.skipPastEnd = true;
    const std::map<int32_t, Walked> walked = Walk(file, first, last, o, &skipping);
    ASSERT_EQ(walked.size(), expected.size());
    for (const auto& [index, w] : expected) {
      ASSERT_TRUE(walked.count(index)) << index;
      EXPECT_EQ(walked.at(index).decoded, w.decoded) << index;
      EXPECT_EQ(walked.at(index).planes, w.planes) << index;
    }
    auto damagedAt = [](const JobSummary& s, int32_t index) {
      for (const PictureDamage& d : s.damage) {
        if (d.index == index) return true;
      }
      return false;
    };
    ASSERT_TRUE(damagedAt(plain, cut)) << "the damage is not where the test puts it";
    EXPECT_EQ(damagedAt(skipping, cut), leadingNeeded);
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
