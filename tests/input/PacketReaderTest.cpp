// Packet reader: packet headers of ISO/IEC 11172-1 and 13818-1, payloads read
// forwards and backwards as one run of bytes, positions that can be named and
// re-entered, and the descriptor table under runs of tiny packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

#include "tests/support/CaseNames.h"
#include "decoder/input/MpegPacketReader.h"
#include "StreamBuilder.h"
#include "tests/support/TestPaths.h"

namespace {

using streams::Append;

struct OpenFile {
  explicit OpenFile(const std::string& path) : f(fopen(path.c_str(), "rb")) {}
  ~OpenFile() {
    if (f) fclose(f);
  }
  FILE* f;
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  // Payload bytes that never form 00 00 01 and differ from packet to packet.
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(1 + (seed * 31 + i * 7) % 250);
  return v;
}

// Reads every payload byte forwards from the current position.
std::vector<uint8_t> ReadAllForward(CMpegPacketReader& r) {
  std::vector<uint8_t> out;
  r.status = MPEG_OK;
  for (;;) {
    int32_t ok;
    const uint32_t b = r.PeekByte(&ok);
    if (ok != 1) break;
    out.push_back(static_cast<uint8_t>(b));
    if (r.SkipBytes(1) != 1) break;
  }
  return out;
}

// Reads every payload byte backwards from the current position (returned in
// file order).
std::vector<uint8_t> ReadAllBackward(CMpegPacketReader& r) {
  std::vector<uint8_t> out;
  r.status = MPEG_OK;
  while (r.BackBytes(1) == 1) {
    int32_t ok;
    const uint32_t b = r.PeekByte(&ok);
    if (ok != 1) break;
    out.push_back(static_cast<uint8_t>(b));
  }
  std::reverse(out.begin(), out.end());
  return out;
}

struct HeaderCase {
  const char* name;
  std::vector<uint8_t> packet;
  int32_t headerLength;
};
using testsupport::PrintTo;

class PacketHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(PacketHeaders, GiveHeaderLengthAndPayload) {
  const HeaderCase& c = GetParam();
  ScratchDir dir;
  std::vector<uint8_t> file = streams::Mpeg1PackHeader();
  Append(file, c.packet);
  WriteFileBytes(dir.File("p.mpg"), file);
  OpenFile f(dir.File("p.mpg"));
  CMpegPacketReader r;
  ASSERT_EQ(r.Open(f.f, 0xE0, 64), MPEG_OK);
  MpegPacket p;
  ASSERT_EQ(r.FindPacketForward(0, &p), MPEG_OK);
  EXPECT_EQ(p.headerLength, c.headerLength);
  EXPECT_EQ(p.payloadOffset, 12 + c.headerLength);
  EXPECT_EQ(p.payloadLength, static_cast<int64_t>(c.packet.size()) - c.headerLength);
  EXPECT_EQ(r.FindPacketBackward(static_cast<int64_t>(file.size()), &p), MPEG_OK);
  EXPECT_EQ(p.headerLength, c.headerLength);
}

const std::vector<uint8_t> kPayload = Pattern(20, 3);

INSTANTIATE_TEST_SUITE_P(
    Kinds, PacketHeaders,
    ::testing::Values(
        HeaderCase{"mpeg1_plain", streams::Mpeg1Packet(0xE0, kPayload), 7},
        HeaderCase{"mpeg1_pts", streams::Mpeg1Packet(0xE0, kPayload, 0, false, streams::Stamps::Pts), 11},
        HeaderCase{"mpeg1_stuffing_std_pts_dts",
                   streams::Mpeg1Packet(0xE0, kPayload, 3, true, streams::Stamps::PtsDts), 7 + 3 + 2 + 9},
        HeaderCase{"mpeg1_std_only", streams::Mpeg1Packet(0xE0, kPayload, 0, true), 9},
        HeaderCase{"pes_header_data_length_5", streams::PesPacket(0xE0, kPayload, 5), 14},
        HeaderCase{"pes_header_data_length_0", streams::PesPacket(0xE0, kPayload, 0), 9}),
    [](const auto& i) { return std::string(i.param.name); });

// The search reports the damaged packet; the data passes over it to the
// next good packet, as decoding goes on past a damaged slice.
TEST(PacketReader, MalformedHeaderIsAStreamErrorAndIsPassedOver) {
  ScratchDir dir;
  // After the stuffing, 0x90 is neither STD, time stamps nor 0x0F.
  const std::vector<uint8_t> bad = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x05, 0xFF, 0x90, 1, 2, 3};
  std::vector<uint8_t> file = streams::Mpeg1Packet(0xE0, Pattern(30, 1));
  Append(file, bad);
  Append(file, streams::Mpeg1Packet(0xE0, Pattern(30, 2)));
  WriteFileBytes(dir.File("bad.mpg"), file);
  OpenFile f(dir.File("bad.mpg"));
  CMpegPacketReader r;
  ASSERT_EQ(r.Open(f.f, 0xE0, 64), MPEG_OK);
  MpegPacket p;
  EXPECT_EQ(r.FindPacketForward(1, &p), MPEG_E_STREAM);
  EXPECT_EQ(p.headerLength, MPEG_E_STREAM);
  EXPECT_EQ(p.payloadLength, 0);
  std::vector<uint8_t> both = Pattern(30, 1);
  Append(both, Pattern(30, 2));
  EXPECT_EQ(ReadAllForward(r), both);
  EXPECT_EQ(ReadAllBackward(r), both);

  WriteFileBytes(dir.File("only_bad.mpg"), bad);
  OpenFile g(dir.File("only_bad.mpg"));
  CMpegPacketReader s;
  EXPECT_EQ(s.Open(g.f, 0xE0, 64), MPEG_END);
}

TEST(PacketReader, RefusesNonVideoIdsAndPacketSearchesOnElementaryStreams) {
  ScratchDir dir;
  WriteFileBytes(dir.File("es.m2v"), Pattern(100, 1));
  OpenFile f(dir.File("es.m2v"));
  CMpegPacketReader r;
  EXPECT_EQ(r.Open(f.f, 0xBB, 64), MPEG_E_STATE);
  ASSERT_EQ(r.Open(f.f, 0, 64), MPEG_OK);
  MpegPacket p;
  EXPECT_EQ(r.FindPacketForward(0, &p), MPEG_E_STATE);
  EXPECT_EQ(p.headerLength, MPEG_E_STATE);
  EXPECT_EQ(r.FindPacketBackward(100, &p), MPEG_E_STATE);
  EXPECT_EQ(r.GetPosition(&p), 0);
  EXPECT_EQ(p, (MpegPacket{0, 0, 100}));
  ASSERT_EQ(r.SkipBytes(57), 1);
  EXPECT_EQ(r.GetPosition(&p), 57);
}

// A system stream whose video packets come in many sizes, with zero-length
// packets, audio packets and padding between them: the payload reads as the
// concatenation of the video payloads in both directions, at every ring size.
class PayloadRun : public ::testing::TestWithParam<int> {};

TEST_P(PayloadRun, ReadsTheSameBytesForwardsAndBackwards) {
  ScratchDir dir;
  std::vector<uint8_t> file;
  std::vector<uint8_t> expected;
  const size_t sizes[] = {1, 300, 0, 5, 2000, 0, 0, 17, 1, 1, 900, 64};
  uint8_t seed = 0;
  for (size_t n : sizes) {
    Append(file, streams::Mpeg1PackHeader());
    const std::vector<uint8_t> payload = Pattern(n, ++seed);
    Append(file, seed % 2 ? streams::Mpeg1Packet(0xE0, payload, 2, true, streams::Stamps::PtsDts)
                          : streams::PesPacket(0xE0, payload, 5));
    Append(expected, payload);
    Append(file, streams::Mpeg1Packet(0xC0, Pattern(50, 99)));
    Append(file, streams::Mpeg1Packet(0xE1, Pattern(30, 77)));  // another video stream
  }
  Append(file, {0x00, 0x00, 0x01, 0xB9});
  WriteFileBytes(dir.File("s.mpg"), file);
  OpenFile f(dir.File("s.mpg"));
  CMpegPacketReader r;
  ASSERT_EQ(r.Open(f.f, 0xE0, GetParam()), MPEG_OK);
  EXPECT_EQ(ReadAllForward(r), expected);
  EXPECT_EQ(ReadAllBackward(r), expected);
  // Long moves go through Reposition.
  r.status = MPEG_OK;
  ASSERT_EQ(r.SkipBytes(2500), 1);
  EXPECT_EQ(r.PeekByte(), expected[2500]);
  ASSERT_EQ(r.BackBytes(2400), 1);
  EXPECT_EQ(r.PeekByte(), expected[100]);
}

INSTANTIATE_TEST_SUITE_P(RingSizes, PayloadRun, ::testing::Values(11, 64, 2048));

TEST(PacketReader, PositionsCanBeNamedAndReentered) {
  ScratchDir dir;
  std::vector<uint8_t> file, expected;
  for (int i = 0; i < 40; ++i) {
    const std::vector<uint8_t> payload = Pattern(37 + i * 11, static_cast<uint8_t>(i));
    Append(file, streams::PesPacket(0xE0, payload, 3));
    Append(expected, payload);
  }
  WriteFileBytes(dir.File("s.mpg"), file);
  OpenFile f(dir.File("s.mpg"));
  CMpegPacketReader r;
  ASSERT_EQ(r.Open(f.f, 0xE0, 128), MPEG_OK);
  struct Named {
    MpegPacket packet;
    int64_t offset;
    size_t index;
  };
  std::vector<Named> names;
  for (size_t i = 0; i < expected.size(); i += 97) {
    r.status = MPEG_OK;
    ASSERT_EQ(r.SkipBytes(i == 0 ? 0 : 97), 1);
    MpegPacket p;
    const int64_t off = r.GetPosition(&p);
    ASSERT_GE(p.headerLength, 0);
    names.push_back({p, off, i});
  }
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    ASSERT_GE(r.SetPosition(it->packet, it->offset), 0);
    MpegPacket p;
    EXPECT_EQ(r.GetPosition(&p), it->offset);
    EXPECT_EQ(p, it->packet);
    EXPECT_EQ(r.PeekByte(), expected[it->index]);
  }
  MpegPacket bad = names[0].packet;
  EXPECT_EQ(r.SetPosition(bad, bad.payloadLength + 1), MPEG_E_STATE);
  bad.headerLength = -2;
  EXPECT_EQ(r.SetPosition(bad, 0), MPEG_E_STATE);
}

// A stream many times longer than the reader's file window, in packets of a
// Video CD sector's payload with audio packets between them: the bytes read
// forwards, backwards and after jumps to named places in no order are the
// payload's, whether the window grows with the reads or starts again after
// a jump.
TEST(PacketReader, LongStreamReadsTheSameAfterJumpsAndInBothDirections) {
  ScratchDir dir;
  std::vector<uint8_t> file, expected;
  for (int i = 0; i < 160; ++i) {
    Append(file, streams::Mpeg1PackHeader());
    const std::vector<uint8_t> payload = Pattern(2279 + i % 5, static_cast<uint8_t>(i));
    Append(file, streams::Mpeg1Packet(0xE0, payload, 0, false, streams::Stamps::Pts));
    Append(expected, payload);
    if (i % 3 == 0) Append(file, streams::Mpeg1Packet(0xC0, Pattern(2000, 9)));
  }
  ASSERT_GT(file.size(), 5u * MpegTrackedFile::kMaxWindow);
  WriteFileBytes(dir.File("long.mpg"), file);
  OpenFile f(dir.File("long.mpg"));
  CMpegPacketReader r;
  ASSERT_EQ(r.Open(f.f, 0xE0, 2048), MPEG_OK);
  struct Named {
    MpegPacket packet;
    int64_t offset;
    size_t index;
  };
  std::vector<Named> names;
  r.status = MPEG_OK;
  for (size_t i = 0; i + 6000 < expected.size(); i += 6000) {
    MpegPacket p;
    const int64_t off = r.GetPosition(&p);
    names.push_back({p, off, i});
    ASSERT_EQ(r.SkipBytes(6000), 1);
  }
  ASSERT_GE(r.SetPosition(names[0].packet, names[0].offset), 0);
  EXPECT_EQ(ReadAllForward(r), expected);
  EXPECT_EQ(ReadAllBackward(r), expected);
  // Far apart, then close by, going both ways.
  const size_t order[] = {50, 3, 27, 28, 26, 0, 49, 12, 13, 40, 1};
  for (size_t k : order) {
    const Named& n = names[k % names.size()];
    ASSERT_GE(r.SetPosition(n.packet, n.offset), 0);
    r.status = MPEG_OK;
    std::vector<uint8_t> got;
    for (int j = 0; j < 3000; ++j) {
      got.push_back(static_cast<uint8_t>(r.PeekByte()));
      ASSERT_EQ(r.SkipBytes(1), 1);
    }
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + static_cast<ptrdiff_t>(n.index))) << k;
    if (n.index < 2000) continue;
    ASSERT_EQ(r.BackBytes(5000), 1);
    EXPECT_EQ(r.PeekByte(), expected[n.index - 2000]) << k;
  }
}

// More one-byte packets than the descriptor table holds fit into one ring:
// reading must give the right bytes in both directions and never use more
// descriptors than there are.
TEST(PacketReader, RunsOfTinyPacketsNeverOverrunTheDescriptorTable) {
  ScratchDir dir;
  std::vector<uint8_t> file, expected;
  for (int i = 0; i < 600; ++i) {
    const std::vector<uint8_t> payload = Pattern(i % 7 == 0 ? 2 : 1, static_cast<uint8_t>(i));
    Append(file, streams::Mpeg1Packet(0xE0, payload));
    Append(expected, payload);
  }
  WriteFileBytes(dir.File("tiny.mpg"), file);
  OpenFile f(dir.File("tiny.mpg"));
  CMpegPacketReader r;
  ASSERT_EQ(r.Open(f.f, 0xE0, 2048), MPEG_OK);
  std::vector<uint8_t> forward;
  r.status = MPEG_OK;
  for (;;) {
    int32_t ok;
    const uint32_t b = r.PeekByte(&ok);
    if (ok != 1) break;
    forward.push_back(static_cast<uint8_t>(b));
    ASSERT_LE(r.DescriptorsInUse(), CMpegPacketReader::kDescriptors);
    MpegPacket p;
    const int64_t off = r.GetPosition(&p);
    ASSERT_GE(p.headerLength, 0);
    ASSERT_LT(off, p.payloadLength);
    if (r.SkipBytes(1) != 1) break;
  }
  EXPECT_EQ(forward, expected);
  EXPECT_EQ(ReadAllBackward(r), expected);
  EXPECT_LE(r.DescriptorsInUse(), CMpegPacketReader::kDescriptors);
}

TEST(PacketReader, IsoEndCodeEndsTheStream) {
  ScratchDir dir;
  std::vector<uint8_t> file;
  Append(file, streams::Mpeg1Packet(0xE0, Pattern(10, 1)));
  Append(file, {0x00, 0x00, 0x01, 0xB9});
  Append(file, streams::Mpeg1Packet(0xE0, Pattern(10, 2)));
  WriteFileBytes(dir.File("end.mpg"), file);
  OpenFile f(dir.File("end.mpg"));
  CMpegPacketReader r;
  ASSERT_EQ(r.Open(f.f, 0xE0, 64), MPEG_OK);
  EXPECT_EQ(ReadAllForward(r), Pattern(10, 1));
}

// Streams joined one after another: the end code of the first lies between
// two packs, and the payload goes on in the pack after it.
TEST(PacketReader, IsoEndCodeBeforeAPackIsPassed) {
  ScratchDir dir;
  std::vector<uint8_t> file = streams::Mpeg1PackHeader();
  Append(file, streams::Mpeg1Packet(0xE0, Pattern(10, 1)));
  Append(file, {0x00, 0x00, 0x01, 0xB9});
  Append(file, streams::Mpeg1PackHeader());
  Append(file, streams::Mpeg1Packet(0xE0, Pattern(10, 2)));
  Append(file, {0x00, 0x00, 0x01, 0xB9});
  WriteFileBytes(dir.File("joined.mpg"), file);
  OpenFile f(dir.File("joined.mpg"));
  CMpegPacketReader r;
  ASSERT_EQ(r.Open(f.f, 0xE0, 64), MPEG_OK);
  std::vector<uint8_t> expected = Pattern(10, 1);
  Append(expected, Pattern(10, 2));
  EXPECT_EQ(ReadAllForward(r), expected);
  EXPECT_EQ(ReadAllBackward(r), expected);
}

TEST(PacketReader, NoPacketOfTheStreamFailsOpen) {
  ScratchDir dir;
  std::vector<uint8_t> file = streams::Mpeg1PackHeader();
  Append(file, streams::Mpeg1Packet(0xC0, Pattern(10, 1)));
  WriteFileBytes(dir.File("audio.mpg"), file);
  OpenFile f(dir.File("audio.mpg"));
  CMpegPacketReader r;
  EXPECT_EQ(r.Open(f.f, 0xE0, 64), MPEG_END);
  EXPECT_EQ(r.Open(f.f, 0xE1, 64), MPEG_END);
}

// Reads all video payload bytes of a system stream file.
std::vector<uint8_t> Payload(const std::string& path) {
  OpenFile f(path);
  CMpegPacketReader r;
  if (r.Open(f.f, 0xE0, 2048) != MPEG_OK) return {};
  return ReadAllForward(r);
}

TEST(PacketReader, VideoCdTrackGivesTheSystemStreamsPayload) {
  const std::vector<uint8_t> vcd = Payload(FixturePath("vcd_track_cdxa.dat"));
  const std::vector<uint8_t> sys = Payload(FixturePath("mpeg1_system.mpg"));
  ASSERT_GT(sys.size(), 100000u);
  EXPECT_EQ(vcd, sys);
  // The payload is a video elementary stream: it starts with a sequence header.
  EXPECT_EQ(std::vector<uint8_t>(sys.begin(), sys.begin() + 4),
            (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xB3}));
}

TEST(PacketReader, BackwardReadOfAFixtureMatchesTheForwardRead) {
  OpenFile f(FixturePath("mpeg2_program.mpg"));
  CMpegPacketReader r;
  ASSERT_EQ(r.Open(f.f, 0xE0, 2048), MPEG_OK);
  const std::vector<uint8_t> forward = ReadAllForward(r);
  ASSERT_GT(forward.size(), 10000u);
  EXPECT_EQ(ReadAllBackward(r), forward);
}

}  // namespace
