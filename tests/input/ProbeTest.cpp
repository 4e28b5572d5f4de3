// Stream probe on crafted bytes: what the first sequence header, pack header
// or video packet makes of a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>
#include <ostream>

#include "tests/support/CaseNames.h"
#include "tests/support/BitWriter.h"
#include "decoder/input/MpegLayer.h"
#include "tests/support/TestPaths.h"

namespace {

// Checks how CMpegLayer::Probe classifies a file as elementary or system stream, or rejects it.
// Crafted byte strings are written to a scratch file, opened straight into layer.file and probed
// without going through Open; the expected result decides whether the reported kind or the layer's
// state is checked next. A second suite runs the same call on fixture files, which must all
// succeed. Between the two, one test pins the values a layer holds before anything is opened.
struct ProbeCase {
  // Becomes the test's name suffix, so it must be unique in the list and hold only letters, digits
  // and underscores.
  const char* name;
  std::vector<uint8_t> bytes;
  int32_t result;
  // Compared only when result is MPEG_OK; failing cases leave it as {}.
  MpegStreamKind kind;
};
using testsupport::PrintTo;

// Takes the first list by value and extends that copy, so kSequenceHeader can be passed without
// being changed.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Start code B3, then 12 bits each of width and height: 16 00 F0 gives 0x160 = 352 by 0x0F0 = 240.
// The bytes stop before the bit rate, so a case that succeeds with it needs no complete header.
const std::vector<uint8_t> kSequenceHeader = {0x00, 0x00, 0x01, 0xB3, 0x16, 0x00, 0xF0, 0x15};

class ProbeCases : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeCases, Classifies) {
  const ProbeCase& c = GetParam();
  ScratchDir dir;
  const std::string path = dir.File("probe.bin");
  WriteFileBytes(path, c.bytes);
  CMpegLayer layer;
  layer.file = fopen(path.c_str(), "rb");
  ASSERT_NE(layer.file, nullptr);
  // Starts as the opposite of the expected kind, so a Probe that returns MPEG_OK without writing
  // its output fails the comparison below.
  MpegStreamKind kind = c.kind == MpegStreamKind::Elementary ? MpegStreamKind::System
                                                            : MpegStreamKind::Elementary;
  EXPECT_EQ(layer.Probe(&kind), c.result);
  if (c.result == MPEG_OK) {
    EXPECT_EQ(kind, c.kind);
  } else {
    // A failed probe must also leave its error code in the layer's state, not just return it.
    EXPECT_EQ(layer.state, c.result);
  }
}

// In junk_then_sequence_header, 00 00 02 is a near miss, and the last junk zero makes the header
// begin 00 00 00 01, so the search has to cope with an extra leading zero. The transport case
// fails on its first byte, 0x47, although a valid sequence header follows.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ProbeCases,
    ::testing::Values(
        ProbeCase{"empty", {}, MPEG_E_STREAM, {}},
        ProbeCase{"transport_sync_byte", Concat({0x47}, kSequenceHeader), MPEG_E_UNSUPPORTED, {}},
        ProbeCase{"sequence_header", kSequenceHeader, MPEG_OK, MpegStreamKind::Elementary},
        ProbeCase{"junk_then_sequence_header",
                  Concat({0x12, 0x00, 0x00, 0x02, 0xFF, 0x00}, kSequenceHeader), MPEG_OK,
                  MpegStreamKind::Elementary},
        ProbeCase{"pack_header", {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00}, MPEG_OK,
                  MpegStreamKind::System},
        ProbeCase{"video_packet_first", {0x00, 0x00, 0x01, 0xE0, 0x00, 0x08}, MPEG_OK,
                  MpegStreamKind::System},
        ProbeCase{"system_header_first", {0x00, 0x00, 0x01, 0xBB, 0x00, 0x0C}, MPEG_E_STREAM, {}},
        ProbeCase{"audio_packet_first", {0x00, 0x00, 0x01, 0xC0, 0x00, 0x08}, MPEG_E_STREAM, {}},
        // The first video stream of a file may be any of 0xE0..0xEF.
        ProbeCase{"second_video_stream_first", {0x00, 0x00, 0x01, 0xE1, 0x00, 0x08}, MPEG_OK,
                  MpegStreamKind::System},
        // A file that lost its start: slices, extensions, user data and
        // packets of other streams before the first sequence or pack header.
        ProbeCase{"slice_then_sequence_header",
                  Concat({0x00, 0x00, 0x01, 0x05, 0x12, 0x00, 0x00, 0x01, 0xB5, 0x88, 0x00, 0x00, 0x01, 0xB2, 0x41},
                         kSequenceHeader),
                  MPEG_OK, MpegStreamKind::Elementary},
        ProbeCase{"slice_then_pack_header",
                  {0x00, 0x00, 0x01, 0x2A, 0x12, 0x00, 0x00, 0x01, 0xC0, 0x00, 0x02, 0x77, 0x00, 0x00, 0x01, 0xBA,
                   0x44, 0x00},
                  MPEG_OK, MpegStreamKind::System},
        ProbeCase{"slices_only", {0x00, 0x00, 0x01, 0x05, 0x12, 0x00, 0x00, 0x01, 0x06, 0x34}, MPEG_E_STREAM, {}},
        ProbeCase{"no_start_code", std::vector<uint8_t>(5000, 0x5A), MPEG_E_STREAM, {}},
        ProbeCase{"prefix_cut_short", {0x33, 0x00, 0x00, 0x01}, MPEG_E_STREAM, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// Only the constructor has run here. Picture structure 3 is a frame picture, while -1 and -2 lie
// outside the values real counters and lengths take.
TEST(Layer, FreshLayerHasResetValues) {
  CMpegLayer layer;
  EXPECT_EQ(layer.firstFrame, -1);
  EXPECT_EQ(layer.lastFrame, -1);
  EXPECT_EQ(layer.state, MPEG_CLOSED);
  EXPECT_EQ(layer.position.pictureCounter, -1);
  EXPECT_EQ(layer.position.packet.headerLength, -2);
  EXPECT_EQ(layer.headers.temporal_reference, -1);
  EXPECT_EQ(layer.headers.f_code[1][1], 1);
  EXPECT_EQ(layer.headers.picture_structure, 3);
  EXPECT_EQ(layer.headers.frame_pred_frame_dct, 1);
  EXPECT_EQ(layer.headers.progressive_frame, 1);
  EXPECT_EQ(layer.headers.chroma_format, 0);
}

}  // namespace

namespace {

// The committed fixtures: every kind of file the program opens.
struct FixtureKind {
  const char* file;
  MpegStreamKind kind;
};
// GoogleTest finds this overload through the type's namespace; without it a failure would show the
// struct as raw bytes.
void PrintTo(const FixtureKind& c, std::ostream* os) { *os << c.file << ", kind " << static_cast<int>(c.kind); }

class ProbeFixtures : public ::testing::TestWithParam<FixtureKind> {};

TEST_P(ProbeFixtures, ClassifiesRealFiles) {
  CMpegLayer layer;
  layer.file = fopen(FixturePath(GetParam().file).c_str(), "rb");
  ASSERT_NE(layer.file, nullptr) << GetParam().file;
  MpegStreamKind kind{};
  // Stops the test on failure, so kind is compared only after a successful probe.
  ASSERT_EQ(layer.Probe(&kind), MPEG_OK);
  EXPECT_EQ(kind, GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ProbeFixtures,
    ::testing::Values(FixtureKind{"mpeg1_es.m1v", MpegStreamKind::Elementary},
                      FixtureKind{"mpeg2_es.m2v", MpegStreamKind::Elementary},
                      FixtureKind{"yuv422.m2v", MpegStreamKind::Elementary},
                      FixtureKind{"mpeg1_system.mpg", MpegStreamKind::System},
                      FixtureKind{"mpeg2_program.mpg", MpegStreamKind::System},
                      FixtureKind{"vcd_track_cdxa.dat", MpegStreamKind::System}),
    [](const auto& p) {
      std::string name = p.param.file;
      // Test names may not contain dots: mpeg1_es.m1v becomes mpeg1_es_m1v.
      for (char& c : name) if (c == '.') c = '_';
      return name;
    });

}  // namespace
