// Bit reader over a ring much smaller than the file: refills at both ends,
// long jumps, bit peeks across five bytes, start-code searches and the rules
// for running out of data.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "tests/support/CaseNames.h"
#include "tests/support/BitWriter.h"
#include "decoder/input/MpegFileReader.h"
#include "tests/support/TestPaths.h"

namespace {

// Opens a CMpegFileReader on a scratch file holding the given bytes.
class FileReaderFixture {
 public:
  // The result of Open() is stored instead of asserted, so a test can also build a fixture whose
  // ring is refused and look at the code through OpenResult().
  FileReaderFixture(const std::vector<uint8_t>& bytes, int32_t ringSize) : bytes_(bytes) {
    const std::string path = dir_.File("data.bin");
    WriteFileBytes(path, bytes);
    file_ = fopen(path.c_str(), "rb");
    openResult_ = reader_.Open(file_, ringSize);
  }
  // The reader is closed first, while its FILE is still open. dir_ is declared before the other
  // members and so destroyed last, after the file in it has been closed.
  ~FileReaderFixture() {
    reader_.Close();
    if (file_ != nullptr) fclose(file_);
  }
  CMpegFileReader& Reader() { return reader_; }
  int32_t OpenResult() const { return openResult_; }
  // File offset of the read byte.
  int64_t Offset() const {
    // windowStart is the file offset of the oldest byte in the ring, and BytesBehind() is the
    // distance from that byte to the read position. The sum does not depend on where the ring has
    // wrapped.
    return reader_.windowStart + reader_.BytesBehind();
  }

 private:
  ScratchDir dir_;
  std::vector<uint8_t> bytes_;
  FILE* file_ = nullptr;
  CMpegFileReader reader_;
  int32_t openResult_ = MPEG_CLOSED;
};

// The seed is fixed and mt19937 is fully specified by the standard, so a given n and seed yield
// the same bytes on each run.
std::vector<uint8_t> PatternBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng() & 0xFF);
  return v;
}

// Bits [bit, bit + n) of the byte sequence, most significant first.
uint32_t ReferenceBits(const std::vector<uint8_t>& bytes, size_t bit, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    const size_t b = bit + static_cast<size_t>(i);
    // Bit 0 is the top bit of byte 0. For b = 9 this takes byte 1 and shifts it right by 6, which
    // picks its second-highest bit. It goes one bit at a time to stay independent of the reader's
    // own arithmetic.
    v = (v << 1) | ((bytes[b / 8] >> (7 - b % 8)) & 1u);
  }
  return v;
}

// A reader over memory whose refills can be told to fail, for the failure
// paths a file cannot produce on demand.
class MemoryReader : public CMpegBitReader {
 public:
  explicit MemoryReader(std::vector<uint8_t> data) : data_(std::move(data)) {}
  // Releases the ring made by Alloc(). The constructor makes none, so a test has to call Alloc()
  // before it reads.
  ~MemoryReader() override { Free(); }
  // When set, the refill returns MPEG_E_FILE before it touches the ring or the window.
  bool failBackward = false;
  bool failForward = false;
  // The ring holds the bytes [windowStart, windowEnd) of data_, at most size - 1 of them. The fill
  // methods and Reposition() must keep both ends in step with what they write.
  int64_t windowStart = 0;
  int64_t windowEnd = 0;

 protected:
  // Appends bytes from windowEnd on, wrapping at the end of the ring. A count below maxBytes means
  // the data ran out, and 0 means nothing was left.
  int32_t FillForward(int32_t writeIndex, int32_t maxBytes) override {
    if (failForward) return MPEG_E_FILE;
    int32_t k = 0;
    while (k < maxBytes && windowEnd < static_cast<int64_t>(data_.size())) {
      buffer[(writeIndex + k) % size] = data_[static_cast<size_t>(windowEnd++)];
      ++k;
    }
    // New bytes overwrite the oldest ones once the ring is full. With size 11 and window [26, 36),
    // one more byte moves the end to 37 and the start to 27, so byte 26 is gone.
    if (windowEnd - windowStart > size - 1) windowStart = windowEnd - (size - 1);
    return k;
  }
  // Mirror of FillForward(): puts the bytes before windowStart into the slots before beginIndex,
  // nearest first. It returns 0 when the window already starts at offset 0.
  int32_t FillBackward(int32_t beginIndex, int32_t maxBytes) override {
    if (failBackward) return MPEG_E_FILE;
    const int32_t k = static_cast<int32_t>(std::min<int64_t>(maxBytes, windowStart));
    for (int32_t i = 1; i <= k; ++i) {
      // beginIndex - i can be negative, and % keeps the sign in C++, so size is added before the
      // second %. With size 11, beginIndex 2 and i = 5, -3 becomes slot 8.
      buffer[((beginIndex - i) % size + size) % size] =
          data_[static_cast<size_t>(windowStart - i)];
    }
    windowStart -= k;
    // Going backward, the bytes given up are those at the far end of the window.
    if (windowEnd - windowStart > size - 1) windowEnd = windowStart + size - 1;
    return k;
  }
  int32_t Reposition(int64_t delta, MpegReaderPosition& s) override {
    // delta counts from the read position, not from the window start. Adding size before % keeps
    // the distance right when pos has wrapped below begin.
    const int64_t target = windowStart + (s.pos - s.begin + size) % size + delta;
    // A target equal to the data size is accepted and gives an empty window, k = 0. A refused
    // target leaves the ring, the window and s as they were.
    if (target < 0 || target > static_cast<int64_t>(data_.size())) return MPEG_E_STATE;
    const int32_t k = static_cast<int32_t>(
        std::min<int64_t>(size - 1, static_cast<int64_t>(data_.size()) - target));
    for (int32_t i = 0; i < k; ++i) buffer[i] = data_[static_cast<size_t>(target + i)];
    windowStart = target;
    windowEnd = target + k;
    // The ring was reloaded from slot 0, so the old indices mean nothing any more and the position
    // starts over there with k bytes ahead.
    s = MpegReaderPosition{0, 0, 0, k, k};
    return k;
  }

 private:
  std::vector<uint8_t> data_;
};

TEST(BitReader, AllocNeedsAtLeastElevenBytes) {
  const std::vector<uint8_t> bytes = PatternBytes(100, 1);
  FileReaderFixture tooSmall(bytes, 10);
  EXPECT_EQ(tooSmall.OpenResult(), MPEG_E_STATE);
  FileReaderFixture smallest(bytes, 11);
  ASSERT_EQ(smallest.OpenResult(), MPEG_OK);
  // One slot of the ring stays empty, so 11 bytes of ring hold 10 bytes of data.
  EXPECT_EQ(smallest.Reader().capacity, 10);
  EXPECT_EQ(smallest.Reader().forwardChunk, 5);
  EXPECT_EQ(smallest.Reader().PeekByte(), bytes[0]);
}

// Random walks of byte moves over a file many times the ring: every move
// lands where the file says, across refills at both ends and long jumps.
class BitReaderWalk : public ::testing::TestWithParam<int32_t> {};

TEST_P(BitReaderWalk, MovesLandOnTheRightBytes) {
  const int32_t ring = GetParam();
  const std::vector<uint8_t> bytes = PatternBytes(20000, 7);
  FileReaderFixture fx(bytes, ring);
  ASSERT_EQ(fx.OpenResult(), MPEG_OK);
  CMpegFileReader& r = fx.Reader();
  std::mt19937 rng(42);
  int64_t offset = 0;
  for (int step = 0; step < 5000; ++step) {
    // Kinds 0 and 1 move by 0 to 7 bytes, kinds 2 and 3 by up to 3 * ring - 1, for example 32 in a
    // ring of 11.
    const int kind = static_cast<int>(rng() % 4);
    // Short moves stay inside a refill, long ones jump by repositioning.
    const int32_t n = kind < 2 ? static_cast<int32_t>(rng() % 8)
                               : static_cast<int32_t>(rng() % (3 * static_cast<uint32_t>(ring)));
    const bool forward = (rng() & 1) != 0;
    // A refused move leaves MPEG_END behind, so it is cleared to let the checks below see this
    // step's result alone.
    r.status = MPEG_OK;
    const int32_t res = forward ? r.SkipBytes(n) : r.BackBytes(n);
    const int64_t target = forward ? offset + n : offset - n;
    if (target >= 0 && target < static_cast<int64_t>(bytes.size())) {
      ASSERT_EQ(res, 1) << "step " << step;
      offset = target;
    } else if (res == 1) {
      // Landing exactly on the end of the file is allowed.
      ASSERT_EQ(target, static_cast<int64_t>(bytes.size()));
      offset = target;
    } else {
      // A refused move must not shift the reader: offset keeps its old value here and is compared
      // with the reader's just below.
      ASSERT_EQ(res, 0) << "step " << step;
      ASSERT_EQ(r.status, MPEG_END);
    }
    ASSERT_EQ(fx.Offset(), offset) << "step " << step;
    // At the very end of the file there is no byte to compare.
    if (offset < static_cast<int64_t>(bytes.size())) {
      r.status = MPEG_OK;
      ASSERT_EQ(r.PeekByte(), bytes[static_cast<size_t>(offset)]) << "step " << step;
    }
  }
}

// 11 is the smallest ring that Alloc() accepts, and all four are far smaller than the 20000 bytes
// walked over.
INSTANTIATE_TEST_SUITE_P(RingSizes, BitReaderWalk, ::testing::Values(11, 12, 64, 2048));

TEST(BitReader, PeekBitsMatchesTheBitSequenceAtEveryBitPosition) {
  const std::vector<uint8_t> bytes = PatternBytes(3000, 3);
  for (int32_t ring : {11, 2048}) {
    FileReaderFixture fx(bytes, ring);
    ASSERT_EQ(fx.OpenResult(), MPEG_OK);
    CMpegFileReader& r = fx.Reader();
    std::mt19937 rng(5);
    size_t bit = 0;
    // Stopping 40 bits before the end leaves five whole bytes for each peek, so running out of
    // data plays no part here.
    while (bit + 40 < bytes.size() * 8) {
      const int n = 1 + static_cast<int>(rng() % 32);
      int32_t ok = 0;
      const uint32_t v = r.PeekBits(n, &ok);
      if (n + r.bitPos > 40) {
        EXPECT_EQ(ok, MPEG_E_STATE);
        r.status = MPEG_OK;
      } else {
        ASSERT_EQ(ok, 1);
        ASSERT_EQ(v, ReferenceBits(bytes, bit, n)) << "bit " << bit << " n " << n << " ring " << ring;
      }
      const int advance = 1 + static_cast<int>(rng() % 13);
      // This second peek from the same place also shows that the first one moved nothing.
      ASSERT_EQ(r.PeekBits(advance, &ok), ReferenceBits(bytes, bit, advance));
      r.AdvanceBits(advance);
      bit += static_cast<size_t>(advance);
      ASSERT_EQ(r.bitPos, bit % 8);
    }
  }
}

TEST(BitReader, PeekBits32AtBitPos7ReadsFiveBytes) {
  const std::vector<uint8_t> bytes = {0x81, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD};
  FileReaderFixture fx(bytes, 11);
  ASSERT_EQ(fx.OpenResult(), MPEG_OK);
  CMpegFileReader& r = fx.Reader();
  // 0x81 is 1000 0001: its top seven bits are 0x40, and the final 1 is the next bit to be read.
  EXPECT_EQ(r.GetBits(7), 0x40u);
  EXPECT_EQ(r.bitPos, 7);
  int32_t ok = 0;
  EXPECT_EQ(r.PeekBits(32, &ok), ReferenceBits(bytes, 7, 32));
  EXPECT_EQ(ok, 1);
  // The literal is worked out by hand, so it checks ReferenceBits() as well: the last 1 of 81,
  // then 23 45 67, then the top seven bits of 89.
  EXPECT_EQ(r.PeekBits(32, &ok), 0x91A2B3C4u);  // bits 7..38 of 81 23 45 67 89
  EXPECT_EQ(r.pos, 0);  // peeks do not move
  EXPECT_EQ(r.PeekBitsShort(10, &ok), 0u);  // 10 + 7 > 16
  EXPECT_EQ(ok, MPEG_E_STATE);
}

TEST(BitReader, PeekBitsBeyondFortyBitsIsAStateError) {
  const std::vector<uint8_t> bytes = PatternBytes(16, 9);
  FileReaderFixture fx(bytes, 2048);
  CMpegFileReader& r = fx.Reader();
  r.AdvanceBits(7);
  int32_t ok = 0;
  // 7 + 34 = 41 bits, one more than five bytes hold.
  EXPECT_EQ(r.PeekBits(34, &ok), 0u);
  EXPECT_EQ(ok, MPEG_E_STATE);
  EXPECT_EQ(r.status, MPEG_E_STATE);
}

TEST(BitReader, RunningOutKeepsPositionAndBitPos) {
  const std::vector<uint8_t> bytes = PatternBytes(40, 11);
  FileReaderFixture fx(bytes, 11);
  CMpegFileReader& r = fx.Reader();
  ASSERT_EQ(r.SkipBytes(35), 1);
  r.AdvanceBits(3);
  EXPECT_EQ(r.SkipBytes(10), 0);  // short refill, then back to the start point
  EXPECT_EQ(r.status, MPEG_END);
  EXPECT_EQ(fx.Offset(), 35);
  EXPECT_EQ(r.bitPos, 3);
  r.status = MPEG_OK;
  EXPECT_EQ(r.PeekByte(), bytes[35]);

  ASSERT_EQ(r.BackBytes(30), 1);
  // The values expected below rely on the completed BackBytes() having dropped the earlier bitPos
  // of 3. Otherwise 3 + 5 would roll over into the next byte.
  r.AdvanceBits(5);
  // Offset 5 minus 6 lies before the file, so the move is refused as a whole and not cut down to
  // 5.
  EXPECT_EQ(r.BackBytes(6), 0);
  EXPECT_EQ(r.status, MPEG_END);
  EXPECT_EQ(fx.Offset(), 5);
  EXPECT_EQ(r.bitPos, 5);
}

TEST(BitReader, LastByteOfFile) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE};
  FileReaderFixture fx(bytes, 11);
  CMpegFileReader& r = fx.Reader();
  ASSERT_EQ(r.SkipBytes(9), 1);
  // 7 is neither success nor failure, so the check for 0 proves that Peek16() wrote to ok.
  int32_t ok = 7;
  EXPECT_EQ(r.Peek16(&ok), 0u);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(r.status, MPEG_END);
  r.status = MPEG_OK;
  // The failed two-byte peek must leave the one remaining byte readable.
  EXPECT_EQ(r.PeekByte(&ok), 0xEEu);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(r.ReadByte(), 0xEEu);
  EXPECT_EQ(r.ReadByte(), 0u);  // at the end: no move
  EXPECT_EQ(r.status, MPEG_END);
}

TEST(BitReader, AShortRefillReturnsToTheStartOrSetsMinusTwo) {
  // 37 bytes, ring 11. From offset 26 a skip of 13 finds only one more byte;
  // that refill overwrote the start byte, so the way back needs a backward
  // refill.
  for (bool failBack : {false, true}) {
    MemoryReader r(PatternBytes(37, 13));
    ASSERT_EQ(r.Alloc(11), MPEG_OK);
    ASSERT_EQ(r.SkipBytes(26), 1);  // a jump: window 26..35
    r.AdvanceBits(2);
    // Set only after the jump, so that the failure can hit nothing but the way back.
    r.failBackward = failBack;
    if (failBack) {
      EXPECT_EQ(r.SkipBytes(13), MPEG_E_NO_PICTURE);
      EXPECT_EQ(r.status, MPEG_E_NO_PICTURE);
    } else {
      EXPECT_EQ(r.SkipBytes(13), 0);
      EXPECT_EQ(r.status, MPEG_END);
      EXPECT_EQ(r.windowStart + r.BytesBehind(), 26);
      EXPECT_EQ(r.bitPos, 2);
    }
  }
}

TEST(BitReader, RefillErrorsGoIntoStatus) {
  MemoryReader r(PatternBytes(30, 17));
  ASSERT_EQ(r.Alloc(11), MPEG_OK);
  // Set after Alloc(), so the first load of the ring succeeds. The skip then uses up all 10 bytes,
  // and the peek is the first call to need a refill.
  r.failForward = true;
  ASSERT_EQ(r.SkipBytes(10), 1);  // ring holds 10 bytes, no refill needed
  int32_t ok = 0;
  EXPECT_EQ(r.PeekByte(&ok), 0u);
  EXPECT_EQ(ok, MPEG_E_FILE);
  EXPECT_EQ(r.status, MPEG_E_FILE);
}

// Start-code searches: (bytes, start offset, expected offset, expected status).
struct StartCodeCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int32_t start;
  // Offset of the first 00 of the prefix. It is compared only when status is MPEG_OK, so the -1 in
  // the other cases is never looked at.
  int64_t expected;
  int32_t status;
};
using testsupport::PrintTo;

class NextStartCodeCases : public ::testing::TestWithParam<StartCodeCase> {};

TEST_P(NextStartCodeCases, StopsOnThePrefix) {
  const StartCodeCase& c = GetParam();
  // The small ring forces refills in the middle of a search and the large one mostly avoids them.
  // The result must be the same.
  for (int32_t ring : {11, 2048}) {
    FileReaderFixture fx(c.bytes, ring);
    CMpegFileReader& r = fx.Reader();
    ASSERT_EQ(r.SkipBytes(c.start), 1);
    r.NextStartCode();
    EXPECT_EQ(r.status, c.status) << c.name << " ring " << ring;
    if (c.status == MPEG_OK) {
      EXPECT_EQ(fx.Offset(), c.expected) << c.name << " ring " << ring;
      // Peek32() returns the prefix and the byte after it, for example 000001B3, and the shift
      // leaves 1. A case that expects MPEG_OK therefore needs a byte after its prefix.
      EXPECT_EQ(r.Peek32() >> 8, 1u);
    }
  }
}

// In "three_zeros" the prefix is made of the last two zeros and the 01, hence offset 1 and not 0.
// "prefix_at_end" has the two zeros but no 01 after them, which counts as not found.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextStartCodeCases,
    ::testing::Values(
        StartCodeCase{"three_zeros", {0x00, 0x00, 0x00, 0x01, 0xB3, 0x11}, 0, 1, MPEG_OK},
        StartCodeCase{"not_a_prefix", {0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0xB8}, 0, 3, MPEG_OK},
        StartCodeCase{"at_position", {0x00, 0x00, 0x01, 0x00, 0x12}, 0, 0, MPEG_OK},
        StartCodeCase{"far",
                      [] {
                        std::vector<uint8_t> v(5000, 0x55);
                        // Offset 4000 is beyond both rings, so the search has to refill before it
                        // gets there.
                        v[4000] = 0; v[4001] = 0; v[4002] = 1; v[4003] = 0xB5;
                        return v;
                      }(),
                      3, 4000, MPEG_OK},
        StartCodeCase{"none", {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03}, 0, -1, MPEG_END},
        StartCodeCase{"prefix_at_end", {0x12, 0x00, 0x00}, 0, -1, MPEG_END}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitReader, NextStartCodeDropsTheRestOfAByte) {
  // Reading from bit 1 of a 00 byte: that byte is dropped, so the prefix that
  // begins on it is not found; the next one is.
  const std::vector<uint8_t> bytes = {0x00, 0x00, 0x01, 0xB3, 0x00, 0x00, 0x01, 0xB8};
  FileReaderFixture fx(bytes, 11);
  CMpegFileReader& r = fx.Reader();
  r.AdvanceBits(1);
  r.NextStartCode();
  EXPECT_EQ(r.status, MPEG_OK);
  EXPECT_EQ(fx.Offset(), 4);
}

TEST(BitReader, PrevStartCodeFindsThePrefixAtLeastFourBytesBack) {
  std::vector<uint8_t> bytes(6000, 0x77);
  for (int64_t at : {100, 3000, 5000}) {
    bytes[at] = 0; bytes[at + 1] = 0; bytes[at + 2] = 1; bytes[at + 3] = 0x00;
  }
  for (int32_t ring : {11, 2048}) {
    FileReaderFixture fx(bytes, ring);
    CMpegFileReader& r = fx.Reader();
    // The reader stands exactly on the prefix at 5000. The search must pass over it and stop at
    // 3000.
    ASSERT_EQ(r.SkipBytes(5000), 1);
    r.PrevStartCode();
    EXPECT_EQ(r.status, MPEG_OK);
    EXPECT_EQ(fx.Offset(), 3000) << "ring " << ring;
    r.PrevStartCode();
    EXPECT_EQ(fx.Offset(), 100) << "ring " << ring;
    // Nothing lies before the prefix at 100, so the search runs into the start of the file.
    r.PrevStartCode();
    EXPECT_EQ(r.status, MPEG_END);
  }
}

}  // namespace
