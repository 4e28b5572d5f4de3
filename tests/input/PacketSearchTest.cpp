// Packet searches over what lies between packets in real files: long runs of
// zeros or 0xFF (a disc read with gaps, padding before a stream), bytes that
// hold start-code prefixes of no packet, and prefixes that straddle the
// reader's block boundaries; and a file cut inside its last packet.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "decoder/input/MpegPacketReader.h"
#include "StreamBuilder.h"
#include "tests/support/TestPaths.h"

namespace {

using streams::Append;

struct Planted {
  int64_t start;    // offset of the packet's start code
  size_t payload;   // payload bytes
};

// Video packets with filler of the given kind between them; the filler's
// length varies so that packet starts fall on every offset of a block.
std::vector<uint8_t> Build(int fillerKind, uint32_t seed, std::vector<Planted>* planted) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> file = streams::Mpeg1PackHeader();
  for (int k = 0; k < 40; ++k) {
    const size_t gap = static_cast<size_t>(rng() % 3000) + (k % 5 == 0 ? 20000 : 0);
    for (size_t i = 0; i < gap; ++i) {
      uint8_t b = 0;
      switch (fillerKind) {
        case 0: b = 0; break;
        case 1: b = 0xFF; break;
        default: {
          // Zeros, ones and prefixes of codes below the packet range
          // (00 00 01 00 .. 00 00 01 B8), none of which is a packet.
          const uint32_t r = rng() % 6;
          b = r < 3 ? 0 : r == 3 ? 1 : static_cast<uint8_t>(rng() % 0xB9);
        }
      }
      file.push_back(b);
    }
    // A lone 00 00 01 before the packet must not hide its start code.
    if (fillerKind == 2) Append(file, {0x00, 0x00, 0x01, 0x05});
    std::vector<uint8_t> payload(static_cast<size_t>(rng() % 400) + 1, 0x77);
    planted->push_back({static_cast<int64_t>(file.size()), payload.size()});
    Append(file, streams::PesPacket(0xE0, payload, static_cast<int>(rng() % 6)));
  }
  return file;
}

class PacketSearch : public ::testing::TestWithParam<int> {};

TEST_P(PacketSearch, FindsEveryPacketForwardsAndBackwards) {
  ScratchDir dir;
  std::vector<Planted> planted;
  const std::vector<uint8_t> bytes = Build(GetParam(), 7u + static_cast<uint32_t>(GetParam()), &planted);
  WriteFileBytes(dir.File("p.mpg"), bytes);
  FILE* f = std::fopen(dir.File("p.mpg").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  CMpegPacketReader r;
  ASSERT_EQ(r.Open(f, 0xE0, 256), MPEG_OK);
  MpegPacket p;
  int64_t from = 0;
  for (const Planted& want : planted) {
    ASSERT_EQ(r.FindPacketForward(from, &p), MPEG_OK) << want.start;
    EXPECT_EQ(p.payloadOffset - p.headerLength, want.start);
    EXPECT_EQ(p.payloadLength, static_cast<int64_t>(want.payload));
    from = p.payloadOffset + p.payloadLength;
  }
  EXPECT_EQ(r.FindPacketForward(from, &p), MPEG_E_NO_PICTURE);
  int64_t limit = static_cast<int64_t>(bytes.size());
  for (auto it = planted.rbegin(); it != planted.rend(); ++it) {
    ASSERT_EQ(r.FindPacketBackward(limit, &p), MPEG_OK) << it->start;
    EXPECT_EQ(p.payloadOffset - p.headerLength, it->start);
    limit = it->start;
  }
  EXPECT_EQ(r.FindPacketBackward(limit, &p), MPEG_E_NO_PICTURE);
  r.Close();
  std::fclose(f);
}

INSTANTIATE_TEST_SUITE_P(Fillers, PacketSearch, ::testing::Values(0, 1, 2),
                         [](const auto& p) { return p.param == 0 ? "zeros" : p.param == 1 ? "ones_ff" : "prefixes"; });

// A file cut inside its last packet holds that packet's first bytes: they
// are its payload, found from the end as from the start.
TEST(PacketSearch, PacketCutByTheEndOfTheFileEndsThere) {
  ScratchDir dir;
  std::vector<uint8_t> file = streams::Mpeg1PackHeader();
  std::vector<uint8_t> first(300), second(300);
  for (size_t i = 0; i < 300; ++i) {
    first[i] = static_cast<uint8_t>(2 + i % 200);
    second[i] = static_cast<uint8_t>(3 + i % 190);
  }
  Append(file, streams::PesPacket(0xE0, first));
  const int64_t secondStart = static_cast<int64_t>(file.size());
  Append(file, streams::PesPacket(0xE0, second));
  file.resize(file.size() - 200);  // 100 payload bytes of the second remain
  WriteFileBytes(dir.File("cut.mpg"), file);
  FILE* f = std::fopen(dir.File("cut.mpg").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  CMpegPacketReader r;
  ASSERT_EQ(r.Open(f, 0xE0, 64), MPEG_OK);
  MpegPacket p;
  ASSERT_EQ(r.FindPacketBackward(static_cast<int64_t>(file.size()), &p), MPEG_OK);
  EXPECT_EQ(p.payloadOffset - p.headerLength, secondStart);
  EXPECT_EQ(p.payloadLength, 100);
  ASSERT_GE(r.SetPosition(p, p.payloadLength), 0);
  // Everything before the cut reads back in order.
  std::vector<uint8_t> back;
  r.status = MPEG_OK;
  while (r.BackBytes(1) == 1) back.insert(back.begin(), static_cast<uint8_t>(r.PeekByte()));
  std::vector<uint8_t> want = first;
  want.insert(want.end(), second.begin(), second.begin() + 100);
  EXPECT_EQ(back, want);
  r.Close();
  std::fclose(f);
}

}  // namespace

namespace {

// PES_packet_length 0 (length not given) in a program stream: the payload
// runs up to the next pack, and the packets after it follow as usual.
TEST(PacketSearch, PesWithoutLengthRunsToTheNextPack) {
  ScratchDir dir;
  std::vector<uint8_t> payload(500);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(2 + i % 97);
  // Video start codes (slice, sequence header) inside the payload do not end it.
  payload[100] = payload[101] = 0;
  payload[102] = 1;
  payload[103] = 0xB3;
  std::vector<uint8_t> file = streams::Mpeg1PackHeader();
  std::vector<uint8_t> open = streams::PesPacket(0xE0, payload);
  open[4] = open[5] = 0;
  Append(file, open);
  Append(file, streams::Mpeg1PackHeader());
  const std::vector<uint8_t> next(40, 0x33);
  Append(file, streams::PesPacket(0xE0, next));
  WriteFileBytes(dir.File("open.mpg"), file);
  FILE* f = std::fopen(dir.File("open.mpg").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  CMpegPacketReader r;
  ASSERT_EQ(r.Open(f, 0xE0, 128), MPEG_OK);
  std::vector<uint8_t> read;
  r.status = MPEG_OK;
  for (;;) {
    int32_t ok;
    const uint32_t b = r.PeekByte(&ok);
    if (ok != 1) break;
    read.push_back(static_cast<uint8_t>(b));
    if (r.SkipBytes(1) != 1) break;
  }
  std::vector<uint8_t> want = payload;
  Append(want, next);
  EXPECT_EQ(read, want);
  r.Close();
  std::fclose(f);
}

}  // namespace
