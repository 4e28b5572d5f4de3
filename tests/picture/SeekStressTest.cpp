// Seeking under stress, on one open decoder: random seeks, seeks a few frames
// forward or back from the last one, and seeks to the last frame and past
// the end of the stream. After each seek the frame is rebuilt as the
// extraction job rebuilds it (back over two intra pictures, then forward),
// and its planes must equal those of a straight decode from the start. A
// seek past the end must fail without spoiling the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "decoder/input/MpegDecoder.h"
#include "tests/picture/PictureTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

using Planes = std::vector<uint8_t>;  // Y, Cb, Cr one after the other

bool CurrentIndex(CMpegDecoder& d, int32_t* index) { return d.GetFrameIndex(index) == MPEG_OK; }

bool CompletesFrame(const CMpegDecoder& d) {
  MpegPictureInfo info;
  d.GetPicturePos(0, &info);
  return d.GetHeaders()->picture_structure == FRAME_PICTURE || info.position.secondField != 0;
}

Planes CurrentPlanes(CMpegDecoder& d) {
  uint16_t widths[3], heights[3];
  d.FramePlaneSizes(widths, heights);
  size_t offsets[4] = {0};
  for (int i = 0; i < 3; ++i) offsets[i + 1] = offsets[i] + static_cast<size_t>(widths[i]) * heights[i];
  Planes planes(offsets[3]);
  uint8_t* dst[3] = {planes.data() + offsets[0], planes.data() + offsets[1], planes.data() + offsets[2]};
  EXPECT_EQ(d.CopyPicture(dst, widths, heights), 1);
  return planes;
}

// Every frame of the file by its index, decoded from the start.
std::map<int32_t, Planes> StraightDecode(const std::string& path) {
  std::map<int32_t, Planes> frames;
  CMpegDecoder d;
  EXPECT_EQ(d.Open(path.c_str(), nullptr, 0, 0, 1 << 16, 1 << 16), MPEG_OK);
  if (d.state != MPEG_OK) return frames;
  do {
    EXPECT_GE(d.ReconstructPicture(), 0);
    int32_t index = 0;
    // The B pictures of an open GOP at the start lie before frame 0: they
    // are no frames of the file.
    if (CompletesFrame(d) && CurrentIndex(d, &index) && index >= 0) frames[index] = CurrentPlanes(d);
  } while (d.NextPicture() == MPEG_OK);
  return frames;
}

// Seeks to frame n and decodes up to it; the planes of frame n, or empty
// when the seek or the decoding failed.
Planes SeekAndDecode(CMpegDecoder& d, int32_t n, int32_t* seekResult) {
  *seekResult = d.SeekFrame(n);
  if (*seekResult != MPEG_OK) return {};
  // The picture sought is decoded into the store of its kind.
  const PictureDecoderTestView pd(d);
  EXPECT_EQ(pd.current[0], d.GetHeaders()->picture_coding_type == PICTURE_B ? pd.bStore[0] : pd.newerRef[0]);
  // Every reference picture of frame n is rebuilt on the way.
  int32_t intraSeen = d.GetHeaders()->picture_coding_type == PICTURE_I ? 1 : 0;
  while (intraSeen < 2) {
    const int32_t r = d.PrevFrame();
    if (r < 0) return {};
    if (r == MPEG_END) break;
    if (d.GetHeaders()->picture_coding_type == PICTURE_I) ++intraSeen;
  }
  for (;;) {
    if (d.ReconstructPicture() < 0) return {};
    int32_t index = 0;
    if (!CurrentIndex(d, &index)) return {};
    if (index == n && CompletesFrame(d)) return CurrentPlanes(d);
    if (d.NextPicture() != MPEG_OK) return {};
  }
}

class SeekStress : public ::testing::TestWithParam<const char*> {};

TEST_P(SeekStress, EveryFrameReachedEqualsTheStraightDecode) {
  const std::string path = FixturePath(GetParam());
  const std::map<int32_t, Planes> straight = StraightDecode(path);
  ASSERT_GT(straight.size(), 10u);
  const int32_t last = straight.rbegin()->first;
  ASSERT_EQ(static_cast<size_t>(last) + 1, straight.size()) << "frames 0 to " << last << " expected";

  CMpegDecoder d;
  ASSERT_EQ(d.Open(path.c_str(), nullptr, 0, 0, 1 << 16, 1 << 16), MPEG_OK);
  std::mt19937 random(20261218);
  std::vector<std::pair<const char*, int32_t>> seeks;
  // The ends first, then in turns: a random frame, a step from it (back or
  // forward, by up to a GOP and a half), and now and then the end: past
  // it, the last frame and the one before.
  seeks.push_back({"last frame", last});
  seeks.push_back({"first frame", 0});
  for (int i = 0; i < 24; ++i) {
    const int32_t to = std::uniform_int_distribution<int32_t>(0, last)(random);
    seeks.push_back({"random", to});
    const int32_t step = std::uniform_int_distribution<int32_t>(-18, 18)(random);
    seeks.push_back({"relative", std::clamp(to + step, 0, last)});
    if (i % 6 == 0) {
      seeks.push_back({"past the end", last + 1 + std::uniform_int_distribution<int32_t>(0, 100)(random)});
      seeks.push_back({"last frame", last});
      seeks.push_back({"one before the last", last - 1});
    }
  }
  for (const auto& [kind, target] : seeks) {
    SCOPED_TRACE(std::string(kind) + " seek to frame " + std::to_string(target));
    int32_t seek = 0;
    const Planes planes = SeekAndDecode(d, target, &seek);
    if (target > last) {
      EXPECT_NE(seek, MPEG_OK);
      continue;
    }
    ASSERT_EQ(seek, MPEG_OK);
    ASSERT_FALSE(planes.empty()) << "frame not decoded";
    EXPECT_TRUE(planes == straight.at(target)) << "the planes differ from the straight decode";
  }
}

// Elementary and system streams, both MPEG versions, closed and open GOPs,
// a nearly static scene (tiny P and B pictures), interlaced frames.
INSTANTIATE_TEST_SUITE_P(Fixtures, SeekStress,
                         ::testing::Values("mpeg2_gops.m2v", "mpeg1_es.m1v", "mpeg1_system.mpg",
                                           "static_object_mpeg2.m2v", "open_gop_start.m2v",
                                           "interlaced_fielddct.m2v", "mpeg2_program.mpg"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
