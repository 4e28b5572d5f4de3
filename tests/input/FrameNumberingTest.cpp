// The time-code check and the picture-counting index on hand-built streams
// whose GOPs are coded I0 P3 B1 B2 P6 B4 B5 (temporal references): time
// codes that run on pass the check; time codes that start again, a damaged
// last GOP header and a file cut inside its last GOP fail it, and the index
// then numbers every frame in display order.
#include <gtest/gtest.h>

#include <map>

#include "decoder/input/MpegFrameIndex.h"
#include "decoder/input/MpegLayer.h"
#include "StreamBuilder.h"
#include "tests/support/TestPaths.h"

namespace {

using namespace streams;

constexpr int kTrs[] = {0, 3, 1, 2, 6, 4, 5};
constexpr int kTypes[] = {1, 2, 3, 3, 2, 3, 3};

// GOPs of seven frames; gopFrames gives each GOP's time code in frames,
// written at timeCodeRate frames per second (25 unless given); a new
// sequence header starts each GOP.
std::vector<uint8_t> Stream(const std::vector<int>& gopFrames, size_t cutLastGopAfter = 7,
                            const Sequence& sequence = Sequence{}, int timeCodeRate = 25) {
  BitWriter w;
  const int r = timeCodeRate;
  for (size_t g = 0; g < gopFrames.size(); ++g) {
    PutSequenceHeader(w, sequence);
    const int f = gopFrames[g];
    PutGop(w, {0, f / (3600 * r), (f / (60 * r)) % 60, (f / r) % 60, f % r, g == 0 ? 1 : 0});
    const size_t pictures = g + 1 == gopFrames.size() ? cutLastGopAfter : 7;
    for (size_t i = 0; i < pictures; ++i) PutPicture(w, true, kTrs[i], kTypes[i], 3, 200);
  }
  return w.Take();
}

std::vector<int> Running(int gops) {
  std::vector<int> v;
  for (int g = 0; g < gops; ++g) v.push_back(7 * g);
  return v;
}

struct NumberingCase {
  const char* name;
  std::vector<uint8_t> bytes;
  bool consistent;
  int32_t frames;  // as the index counts them
};

void PrintTo(const NumberingCase& c, std::ostream* os) { *os << c.name; }

class FrameNumbering : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(FrameNumbering, CheckAndIndex) {
  const NumberingCase& c = GetParam();
  ScratchDir dir;
  const std::string path = dir.File("s.m2v");
  WriteFileBytes(path, c.bytes);
  CMpegLayer layer;
  ASSERT_EQ(layer.Open(path.c_str(), 0, 2048), MPEG_OK);
  const MpegPicturePos start = layer.position;
  const bool counted = layer.CountFrames() == MPEG_OK;
  EXPECT_EQ(counted && MpegTimeCodesConsistent(layer), c.consistent);
  EXPECT_EQ(layer.position, start);  // the check returns to the picture

  CMpegFrameIndex index;
  ASSERT_EQ(index.Build(layer), MPEG_OK);
  EXPECT_EQ(index.Frames(), c.frames);
  EXPECT_EQ(layer.position, start);
  // Every GOP shows its frames in temporal_reference order, after the
  // frames of the GOPs before it: frame = 7 * GOP + temporal_reference,
  // except where the cut GOP lost the B frames before its last P frame.
  std::map<int32_t, int> seen;
  const auto& pictures = index.Pictures();
  for (size_t i = 0; i < pictures.size(); ++i) {
    const int32_t f = pictures[i].frame;
    ASSERT_GE(f, 0) << i;
    ++seen[f];
    if (i + 3 < pictures.size() || c.frames % 7 == 0) {
      EXPECT_EQ(f, static_cast<int32_t>(7 * (i / 7) + kTrs[i % 7])) << "picture " << i;
    }
  }
  // Each frame index once, and no gaps.
  EXPECT_EQ(static_cast<int32_t>(seen.size()), c.frames);
  for (const auto& [f, n] : seen) EXPECT_EQ(n, 1) << f;
  if (!seen.empty()) EXPECT_EQ(seen.rbegin()->first, c.frames - 1);

  // The run-in for a frame starts at an intra picture at or before it.
  for (int32_t f = 0; f < c.frames; ++f) {
    const MpegIndexedPicture* runIn = index.RunInFor(f);
    ASSERT_NE(runIn, nullptr) << f;
    EXPECT_EQ(runIn->codingType, 1) << f;
  }
  EXPECT_EQ(index.RunInFor(c.frames), nullptr);
}

std::vector<int> Restarting() {
  std::vector<int> v;
  for (int s = 0; s < 3; ++s) {
    for (int g = 0; g < 4; ++g) v.push_back(7 * g);
  }
  return v;
}

std::vector<int> DamagedLast() {
  std::vector<int> v = Running(9);
  v.back() = 20 * 90000;  // 20:00:00:00
  return v;
}

// Time codes that do not count the pictures: the same code on every GOP,
// a jump forward after the sixth GOP, another rate.
std::vector<int> TimeCodes(int gops, int (*code)(int g)) {
  std::vector<int> v;
  for (int g = 0; g < gops; ++g) v.push_back(code(g));
  return v;
}

// 12 frames per second: frame_rate_code 2 (24) times (0 + 1) / (1 + 1).
constexpr Sequence kTwelveFps{176, 144, 2, true, 1, 0, 0, 1};

INSTANTIATE_TEST_SUITE_P(
    TimeCodeFaults, FrameNumbering,
    ::testing::Values(
        NumberingCase{"all_zero", Stream(TimeCodes(12, [](int) { return 0; })), false, 84},
        NumberingCase{"constant", Stream(TimeCodes(12, [](int) { return 125; })), false, 84},
        NumberingCase{"jump_5_s", Stream(TimeCodes(12, [](int g) { return 7 * g + (g >= 6 ? 125 : 0); })), false, 84},
        NumberingCase{"jump_60_s", Stream(TimeCodes(12, [](int g) { return 7 * g + (g >= 6 ? 1500 : 0); })), false, 84},
        NumberingCase{"twice_the_rate", Stream(TimeCodes(12, [](int g) { return 14 * g; })), false, 84},
        NumberingCase{"half_the_rate", Stream(TimeCodes(12, [](int g) { return 7 * g / 2; })), false, 84},
        NumberingCase{"one_frame_per_gop", Stream(TimeCodes(12, [](int g) { return g; })), false, 84},
        // ffmpeg writes the time codes of a 12 fps stream at the table rate.
        NumberingCase{"rate_extension_table_rate_codes", Stream(Running(12), 7, kTwelveFps, 24), false, 84},
        NumberingCase{"rate_extension_true_rate_codes", Stream(Running(12), 7, kTwelveFps, 12), true, 84}),
    [](const auto& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Streams, FrameNumbering,
    ::testing::Values(NumberingCase{"running_time_codes", Stream(Running(9)), true, 63},
                      NumberingCase{"time_codes_start_again", Stream(Restarting()), false, 84},
                      NumberingCase{"damaged_last_gop_header", Stream(DamagedLast()), false, 63},
                      // I0 P3 B1 B2 P6 kept: the B frames 4 and 5 are lost.
                      NumberingCase{"cut_in_last_gop", Stream(Running(9), 5), false, 61}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

using namespace streams;

// Frames that predict from pictures the file does not hold get no number:
// a file that starts on P and B frames (cut inside the data) is numbered from
// its first intra frame; a stream without any intra frame (refreshed slice
// by slice) from its first reference frame.
TEST(FrameNumbering, StartsAtTheFirstFrameThatCanBeShown) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> pictures;  // temporal_reference, picture_coding_type
    int32_t frames;
  };
  const std::vector<Case> cases = {
      // P1 B0 then a GOP I2 B0 B1 P5 B3 B4: P1 and B0 before the I frame,
      // and the two leading B frames of the open GOP, are not shown.
      {"cut_before_the_intra_frame", {{1, 2}, {0, 3}, {2, 1}, {0, 3}, {1, 3}, {5, 2}, {3, 3}, {4, 3}}, 4},
      {"no_intra_frame", {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}, 5},
  };
  for (const Case& c : cases) {
    BitWriter w;
    PutSequenceHeader(w, Sequence{});
    PutGop(w, {0, 0, 0, 0, 0, 0});
    for (const auto& [tr, type] : c.pictures) PutPicture(w, true, tr, type, 3, 200);
    ScratchDir dir;
    const std::string path = dir.File("s.m2v");
    WriteFileBytes(path, w.Take());
    CMpegLayer layer;
    ASSERT_EQ(layer.Open(path.c_str(), 0, 2048), MPEG_OK) << c.name;
    ASSERT_EQ(layer.CountFrames(), MPEG_OK) << c.name;
    EXPECT_FALSE(MpegTimeCodesConsistent(layer)) << c.name;
    CMpegFrameIndex index;
    ASSERT_EQ(index.Build(layer), MPEG_OK) << c.name;
    EXPECT_EQ(index.Frames(), c.frames) << c.name;
  }
}

}  // namespace

namespace {

using namespace streams;

// An ISO/IEC 11172-1 packet of stream 0xE0 with a presentation time stamp.
std::vector<uint8_t> StampedPacket(const std::vector<uint8_t>& payload, int64_t pts) {
  const std::vector<uint8_t> stamp = {static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)),
                                      static_cast<uint8_t>(pts >> 22), static_cast<uint8_t>(0x01 | ((pts >> 14) & 0xFE)),
                                      static_cast<uint8_t>(pts >> 7), static_cast<uint8_t>(0x01 | ((pts << 1) & 0xFE))};
  const size_t length = stamp.size() + payload.size();
  std::vector<uint8_t> p = {0x00, 0x00, 0x01, 0xE0, static_cast<uint8_t>(length >> 8),
                            static_cast<uint8_t>(length & 0xFF)};
  Append(p, stamp);
  Append(p, payload);
  return p;
}

// A system stream larger than the files whose every GOP is checked: 150 GOPs
// of six frames (I P P P P P, 10 kB each), one packet per picture stamped at
// 25 frames per second. A forward jump of the time codes between two GOPs
// that no sample looks at shows in the time stamps of every later sample.
TEST(FrameNumbering, JumpBetweenSampledGopsOfALargeSystemStream) {
  for (const int jump : {0, 125}) {
    std::vector<uint8_t> file;
    int frame = 0;
    for (int g = 0; g < 150; ++g) {
      for (int i = 0; i < 6; ++i, ++frame) {
        BitWriter w;
        if (i == 0) {
          PutSequenceHeader(w, Sequence{});
          const int f = 6 * g + (g >= 77 ? jump : 0);
          PutGop(w, {0, f / 90000, (f / 1500) % 60, (f / 25) % 60, f % 25, g == 0 ? 1 : 0});
        }
        PutPicture(w, true, i, i == 0 ? 1 : 2, 3, 10000);
        Append(file, Mpeg1PackHeader());
        Append(file, StampedPacket(w.Take(), 90000 + frame * 3600));
      }
    }
    Append(file, {0x00, 0x00, 0x01, 0xB9});
    ASSERT_GT(file.size(), size_t{8} << 20);
    ScratchDir dir;
    const std::string path = dir.File("s.mpg");
    WriteFileBytes(path, file);
    CMpegLayer layer;
    ASSERT_EQ(layer.Open(path.c_str(), 0, 2048), MPEG_OK);
    ASSERT_EQ(layer.CountFrames(), MPEG_OK);
    EXPECT_EQ(MpegTimeCodesConsistent(layer), jump == 0) << jump;
  }
}

}  // namespace

namespace {

using namespace streams;

// Field pictures: each frame is a top and a bottom field with one
// temporal_reference, and the time-code step between two GOPs counts frames.
TEST(FrameNumbering, FieldPicturesCountByFrame) {
  for (const bool zero : {false, true}) {
    BitWriter w;
    for (int g = 0; g < 12; ++g) {
      PutSequenceHeader(w, Sequence{176, 144, 3, true, 0});
      const int f = zero ? 0 : 7 * g;
      PutGop(w, {0, 0, 0, (f / 25) % 60, f % 25, g == 0 ? 1 : 0});
      for (size_t i = 0; i < 7; ++i) {
        const int secondType = kTypes[i] == 1 ? 2 : kTypes[i];  // an I frame's second field may be P
        PutPicture(w, true, kTrs[i], kTypes[i], 1, 100);
        PutPicture(w, true, kTrs[i], secondType, 2, 100);
      }
    }
    ScratchDir dir;
    const std::string path = dir.File("fields.m2v");
    WriteFileBytes(path, w.Take());
    CMpegLayer layer;
    ASSERT_EQ(layer.Open(path.c_str(), 0, 2048), MPEG_OK);
    ASSERT_EQ(layer.CountFrames(), MPEG_OK);
    EXPECT_EQ(MpegTimeCodesConsistent(layer), !zero) << zero;
    if (!zero) EXPECT_EQ(layer.lastFrame - layer.firstFrame + 1, 84);
    CMpegFrameIndex index;
    ASSERT_EQ(index.Build(layer), MPEG_OK);
    EXPECT_EQ(index.Frames(), 84) << zero;
  }
}

}  // namespace
