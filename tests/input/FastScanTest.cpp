// The fast start-code scans and bit peeks of the ring reader against its
// byte-wise path: two file readers over the same bytes, one with plainBits,
// walked through the same random mix of start-code searches in both
// directions, byte moves and peeks, in rings small enough to wrap and
// refill all the time. Position, status and every value read must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/BitWriter.h"
#include "decoder/input/MpegFileReader.h"
#include "tests/support/TestPaths.h"

namespace {

// Bytes rich in 00 and 01, so that prefixes, near misses (00 00 00 01, 00 01
// without a second zero) and runs of zeros are frequent.
std::vector<uint8_t> StartCodeRichBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    const uint32_t r = rng() % 8;
    b = r < 3 ? 0 : r < 5 ? 1 : static_cast<uint8_t>(rng());
  }
  return v;
}

struct Reader {
  FILE* file = nullptr;
  CMpegFileReader r;
  Reader(const std::string& path, int32_t ring, bool plain) {
    file = std::fopen(path.c_str(), "rb");
    r.plainBits = plain;
    EXPECT_EQ(r.Open(file, ring), MPEG_OK);
  }
  ~Reader() {
    r.Close();
    if (file) std::fclose(file);
  }
  int64_t Offset() const { return r.windowStart + r.BytesBehind(); }
};

class FastScan : public ::testing::TestWithParam<int32_t> {};

TEST_P(FastScan, AgreesWithTheByteWiseReader) {
  const int32_t ring = GetParam();
  ScratchDir dir;
  const std::string path = dir.File("data.bin");
  WriteFileBytes(path, StartCodeRichBytes(20000, static_cast<uint32_t>(ring)));
  Reader fast(path, ring, false), plain(path, ring, true);
  std::mt19937 rng(static_cast<uint32_t>(ring) * 31u);
  for (int step = 0; step < 4000; ++step) {
    const uint32_t op = rng() % 6;
    const int32_t n = static_cast<int32_t>(rng() % 40) + 1;
    uint32_t a = 0, b = 0;
    switch (op) {
      case 0: fast.r.NextStartCode(); plain.r.NextStartCode(); break;
      case 1: fast.r.PrevStartCode(); plain.r.PrevStartCode(); break;
      case 2: a = fast.r.SkipBytes(n); b = plain.r.SkipBytes(n); break;
      case 3: a = fast.r.BackBytes(n); b = plain.r.BackBytes(n); break;
      case 4: {
        const int32_t bits = std::min<int32_t>(n, 32 - 7);
        int32_t okA = 0, okB = 0;
        a = fast.r.PeekBits(bits, &okA);
        b = plain.r.PeekBits(bits, &okB);
        ASSERT_EQ(okA, okB) << "step " << step;
        if (okA == 1) {
          fast.r.AdvanceBits(bits % 8);
          plain.r.AdvanceBits(bits % 8);
        }
        break;
      }
      default:
        // An end or a start of the data: carry on from a good state.
        if (fast.r.status != MPEG_OK) fast.r.status = plain.r.status = MPEG_OK;
        break;
    }
    ASSERT_EQ(a, b) << "step " << step << " op " << op;
    ASSERT_EQ(fast.r.status, plain.r.status) << "step " << step << " op " << op;
    ASSERT_EQ(fast.Offset(), plain.Offset()) << "step " << step << " op " << op;
    ASSERT_EQ(fast.r.bitPos, plain.r.bitPos) << "step " << step;
    ASSERT_EQ(fast.r.Peek32(), plain.r.Peek32()) << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Rings, FastScan, ::testing::Values(11, 17, 64, 257, 2048));

}  // namespace
