// Fast routines of every processor level (DecoderRoutines.h) against their
// plain twins on many inputs: the vectorising inverse DCT on random, sparse
// and extreme blocks (the extremes reach the
// sums whose 181 x product needs more than 32 bits) and on blocks of only a
// DC and a last coefficient, saturation and mismatch control on blocks of
// any 16-bit values (the 16-bit parity sum wraps), the block store on
// transform outputs of the whole range, the short-code DCT coefficient
// lookup on every 16-bit window of every table, and the block decoders'
// packed lookups against codes of Tables B.14 and B.15 and against the
// plain path on every 16-bit window.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BlockTestReader.h"
#include "decoder/picture/BlockParser.h"
#include "FastTables.h"
#include "decoder/picture/DecoderRoutines.h"
#include "decoder/picture/Idct.h"
#include "decoder/input/MpegDecoder.h"
#include "decoder/picture/VlcReaders.h"

namespace {

using Block = std::array<int16_t, 64>;

void ExpectSameTransform(const Block& in, const char* what, int n) {
  Block a = in;
  IntegerIdct(a.data());
  for (const DecoderRoutines* table : FastRoutineTables()) {
    const DecoderRoutines& r = *table;
    Block b = in;
    r.idct(b.data());
    for (int i = 0; i < 64; ++i)
      ASSERT_EQ(a[i], b[i]) << r.target << ": " << what << " block " << n << " index " << i;
  }
}

TEST(FastIdct, MatchesThePlainTransformOnRandomBlocks) {
  std::mt19937 rng(1180);
  for (int n = 0; n < 20000; ++n) {
    Block in{};
    const int kind = n % 5;
    if (kind == 0) {  // dense, full range
      std::uniform_int_distribution<int> v(-2048, 2047);
      for (auto& x : in) x = static_cast<int16_t>(v(rng));
    } else if (kind == 1) {  // a few coefficients, as inter blocks carry
      std::uniform_int_distribution<int> pos(0, 63), v(-300, 300), count(1, 6);
      for (int k = count(rng); k > 0; --k) in[pos(rng)] = static_cast<int16_t>(v(rng));
    } else if (kind == 2) {  // first row only: the column shortcut
      std::uniform_int_distribution<int> v(-2048, 2047);
      for (int i = 0; i < 8; ++i) in[i] = static_cast<int16_t>(v(rng));
    } else if (kind == 3) {  // DC and position 63 only: the shortcut most blocks take
      std::uniform_int_distribution<int> v(-2048, 2047), small(-2, 2);
      in[0] = static_cast<int16_t>(n % 3 ? v(rng) : small(rng));
      std::uniform_int_distribution<int> any(-32768, 32767);
      in[63] = static_cast<int16_t>(n % 7 == 0 ? any(rng) : n % 2 ? v(rng) : small(rng));
    } else {  // extremes of the range with random signs
      std::bernoulli_distribution sign(0.5), zero(0.2);
      for (auto& x : in) x = zero(rng) ? 0 : (sign(rng) ? 2047 : -2048);
    }
    ExpectSameTransform(in, "random", n);
  }
}

// Blocks whose coefficients lie in the first rows and columns, with and
// without the position 63 that mismatch control sets: the sparse passes of
// the fast transform, and the shapes just past their limits.
TEST(FastIdct, MatchesThePlainTransformOnSparseBlocks) {
  const struct {
    int rows, columns;
    bool last;
  } shapes[] = {{4, 4, true}, {4, 4, false}, {1, 4, true}, {2, 3, true}, {4, 8, true},
                {8, 4, true}, {5, 4, true},  {4, 5, true}, {7, 7, false}, {3, 3, false}};
  std::mt19937 rng(4444);
  std::uniform_int_distribution<int> full(-2048, 2047), small(-40, 40), any(-32768, 32767);
  std::bernoulli_distribution zero(0.4);
  int n = 0;
  for (const auto& shape : shapes) {
    for (int k = 0; k < 3000; ++k, ++n) {
      Block in{};
      for (int r = 0; r < shape.rows; ++r)
        for (int c = 0; c < shape.columns; ++c)
          if (!zero(rng)) in[8 * r + c] = static_cast<int16_t>(k % 2 ? full(rng) : small(rng));
      if (shape.last) in[63] = static_cast<int16_t>(k % 5 == 0 ? any(rng) : k % 2 ? 1 : -1);
      ExpectSameTransform(in, "sparse", n);
    }
  }
}

TEST(FastIdct, MatchesThePlainTransformOnWorstCaseSigns) {
  // Odd inputs whose signs follow the rotation constants drive a4 + a5 to
  // its largest magnitude in the row and the column pass.
  const int pattern[8] = {0, 1, 0, -1, 0, -1, 0, -1};
  for (int flip = 0; flip < 4; ++flip) {
    Block in{};
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        const int s = pattern[c] * ((flip & 1) ? -1 : 1) * (pattern[r] != 0 || (flip & 2) ? 1 : -1);
        in[8 * r + c] = static_cast<int16_t>(s > 0 ? 2047 : s < 0 ? -2048 : 1000);
      }
    ExpectSameTransform(in, "worst case", flip);
  }
}

TEST(FastClampAndToggle, MatchesThePlainSaturationAndMismatchControl) {
  std::mt19937 rng(7443);
  std::uniform_int_distribution<int> any(-32768, 32767), small(-3, 3);
  for (int n = 0; n < 20000; ++n) {
    Block a{};
    for (auto& x : a) x = static_cast<int16_t>(n % 2 ? any(rng) : small(rng));
    const Block in = a;
    ClampAndToggle(a.data());
    for (const DecoderRoutines* table : FastRoutineTables()) {
      const DecoderRoutines& r = *table;
      Block b = in;
      r.clampAndToggle(b.data());
      ASSERT_EQ(a, b) << r.target << ": block " << n;
    }
  }
}

// The store of transform outputs (-256..255) onto predictions, and of intra
// outputs with their offset, rows apart as in a frame store, clipped to the
// sample range at both ends.
TEST(FastStoreBlock, MatchesThePlainStore) {
  std::mt19937 rng(1318);
  std::uniform_int_distribution<int> residual(-256, 255), sample(0, 255), edge(0, 3);
  constexpr int kStep = 40;
  for (int n = 0; n < 4000; ++n) {
    Block blk;
    for (auto& x : blk) {
      const int e = edge(rng);
      x = static_cast<int16_t>(e == 0 ? -256 : e == 1 ? 255 : residual(rng));
    }
    std::array<uint8_t, 8 * kStep> frame;
    for (auto& x : frame) x = static_cast<uint8_t>(sample(rng));
    const bool add = n % 2 == 0;
    std::array<uint8_t, 8 * kStep> want = frame;
    RoutinesFor(CpuLevel::Plain).storeBlock(want.data() + 3, kStep, blk.data(), add);
    for (const DecoderRoutines* table : FastRoutineTables()) {
      const DecoderRoutines& r = *table;
      std::array<uint8_t, 8 * kStep> got = frame;
      r.storeBlock(got.data() + 3, kStep, blk.data(), add);
      ASSERT_EQ(want, got) << r.target << ": block " << n << (add ? " added" : " intra");
    }
  }
}

// The three steps of a coded block in one call, against the plain steps
// one after another: coefficients of the whole 16-bit range (saturated when
// toggle is asked for), onto predictions and as intra blocks.
TEST(FastReconstructBlock, MatchesThePlainSteps) {
  std::mt19937 rng(7681);
  std::uniform_int_distribution<int> any(-32768, 32767), usual(-300, 300), pos(0, 63), count(1, 10), sample(0, 255);
  constexpr int kStep = 24;
  std::vector<const DecoderRoutines*> tables = FastRoutineTables();
  tables.insert(tables.begin(), &RoutinesFor(CpuLevel::Plain));
  for (int n = 0; n < 6000; ++n) {
    const bool toggle = n % 4 != 3;  // MPEG-1 blocks go without
    const bool add = n % 2 == 0;
    Block in{};
    for (int k = count(rng); k > 0; --k) in[pos(rng)] = static_cast<int16_t>(n % 8 == 0 ? any(rng) : usual(rng));
    if (!toggle)
      for (auto& x : in) x = static_cast<int16_t>(std::clamp<int>(x, -2048, 2047));
    std::array<uint8_t, 8 * kStep> frame;
    for (auto& x : frame) x = static_cast<uint8_t>(sample(rng));
    Block a = in;
    std::array<uint8_t, 8 * kStep> want = frame;
    if (toggle) ClampAndToggle(a.data());
    IntegerIdct(a.data());
    RoutinesFor(CpuLevel::Plain).storeBlock(want.data() + 5, kStep, a.data(), add);
    for (const DecoderRoutines* table : tables) {
      const DecoderRoutines& r = *table;
      Block b = in;
      std::array<uint8_t, 8 * kStep> got = frame;
      r.reconstructBlock(b.data(), got.data() + 5, kStep, toggle, add, kWholeBlockExtent);
      ASSERT_EQ(want, got) << r.target << ": block " << n;
    }
  }
}

// The suites run again with FRAMVESTA_CPU set (tests/CMakeLists.txt): they
// test the level asked for only if the decoder takes it.
TEST(FastLevel, FollowsTheEnvironment) {
  const char* v = std::getenv("FRAMVESTA_CPU");
  const std::string asked = v != nullptr && *v != '\0' ? v : "best";
  EXPECT_EQ(asked, ActiveCpuName());
  EXPECT_EQ(ActiveRoutines().level, ActiveCpuLevel());
  EXPECT_EQ(CMpegDecoder().plainPaths, ActiveCpuLevel() == CpuLevel::Plain);
  if (ActiveCpuLevel() == CpuLevel::Target) {
    ASSERT_NE(RoutinesForTarget(asked), nullptr);
    EXPECT_EQ(ActiveRoutines().target, RoutinesForTarget(asked)->target);
  }
}

// The builds of the program are the builds the suites run at, one test run
// each (FRAMVESTA_FAST_TARGETS of tests/CMakeLists.txt).
TEST(FastLevel, EveryBuildHasItsRun) {
  std::string built;
  for (const FastTarget& t : FastTargets()) built += (built.empty() ? "" : ",") + std::string(t.name);
  EXPECT_EQ(built, FRAMVESTA_FAST_TARGETS);
}

// The build each processor takes as best, by the instruction sets each
// Highway target is compiled for (SSE4 and AVX2 also need PCLMUL and AES).
TEST(FastLevel, BestBuildOfEachProcessor) {
  if (FastTargets().size() != 3) GTEST_SKIP() << "the x86-64 builds are not all there";
  struct Case {
    const char* processor;
    CpuFeatures features;
    const char* best;
  } const cases[] = {
      {"SSE2 only", {false, false, false, false}, "baseline"},
      {"SSSE3", {true, false, false, false}, "ssse3"},
      {"SSE4.2 without AES", {true, true, false, false}, "ssse3"},
      {"SSE4.2, PCLMUL, AES", {true, true, true, false}, "sse4"},
      {"x86-64-v3 without AES", {true, true, false, true}, "ssse3"},
      {"x86-64-v3, PCLMUL, AES", {true, true, true, true}, "avx2"},
  };
  for (const Case& c : cases) EXPECT_STREQ(BestTargetFor(c.features), c.best) << c.processor;
  // This processor's best is the build of that name.
  const std::string best = BestTargetFor(ProcessorFeatures());
  if (best != "baseline") {
    ASSERT_NE(RoutinesForTarget(best), nullptr);
    EXPECT_STREQ(RoutinesFor(CpuLevel::Best).target, RoutinesForTarget(best)->target);
  }
}

TEST(FastDctLookup, MatchesThePlainLookupForEveryWindow) {
  for (DctTable t : {DctTable::kZeroFirst, DctTable::kZeroNext, DctTable::kOne}) {
    for (uint32_t v = 0; v < 65536; ++v) {
      const DctEntry a = LookupDctCoefficient(v, t), b = LookupDctCoefficientFast(v, t);
      ASSERT_EQ(a.run, b.run) << v;
      ASSERT_EQ(a.level, b.level) << v;
      ASSERT_EQ(a.length, b.length) << v;
    }
  }
}

// The raster position of each scan position of the zigzag scan (ISO/IEC
// 13818-2 Figure 7-2).
constexpr uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The block kinds of the fast block decoders: the coefficient codes of an
// MPEG-2 block (ISO/IEC 13818-2 7.2.2), each read with the table the kind
// uses.
enum class CodeKind {
  kNonIntraFirst,  // Table B.14, the first coefficient of a non-intra block
  kNonIntraNext,   // Table B.14 after a first coefficient '1s' (run 0, level 1)
  kIntraZero,      // Table B.14 after an intra DC of size 0 (intra_vlc_format 0)
  kIntraOne,       // Table B.15 after an intra DC of size 0 (intra_vlc_format 1)
};

// One coded block of kind holding `code` with its sign: the kind's lead-in,
// the code, end_of_block, and bytes the block does not reach (so that the
// fast decoders' window loop reads it, not their tail near the end of the
// data). Returns the bits of the block.
int WriteBlock(BitWriter& w, CodeKind kind, const std::string& code, bool negative) {
  if (kind == CodeKind::kNonIntraNext) w.PutBits("1 0");
  if (kind == CodeKind::kIntraZero || kind == CodeKind::kIntraOne) w.PutBits("100");  // dct_dc_size_luminance 0
  w.PutBits(code);
  w.Put(negative ? 1 : 0, 1);
  w.PutBits(kind == CodeKind::kIntraOne ? "0110" : "10");
  const int bits = w.BitCount();
  for (int k = 0; k < 32; ++k) w.Put(0xFF, 8);
  return bits;
}

// The block a decoder of the routines makes of one coded block, with the
// flat weight 16: quantiser_scale 2 for non-intra blocks, where a level L
// becomes ((2L + 1) * 16 * 2) >> 5 = 2L + 1, and 1 for intra blocks, where
// it becomes (L * 16) >> 4 = L (ISO/IEC 13818-2 7.4.2.3).
struct DecodedBlock {
  bool ok = false;
  int64_t bits = 0;
  std::array<int16_t, 64> coefficients{};
};

DecodedBlock DecodeBlock(const DecoderRoutines& routines, bool plainPaths, CodeKind kind, const BitWriter& w) {
  static const std::array<uint8_t, 64> kFlat = [] {
    std::array<uint8_t, 64> m;
    m.fill(16);
    return m;
  }();
  const bool intra = kind == CodeKind::kIntraZero || kind == CodeKind::kIntraOne;
  BlockTestReader r(w);
  int16_t pred[3] = {0, 0, 0};
  MpegBlockContext ctx;
  ctx.readers[0] = &r;
  ctx.intraMatrix = ctx.nonIntraMatrix = ctx.chromaIntraMatrix = ctx.chromaNonIntraMatrix = kFlat.data();
  ctx.dcDctPred = pred;
  ctx.quantiserScale = intra ? 1 : 2;
  ctx.intraVlcFormat = kind == CodeKind::kIntraOne;
  ctx.plainPaths = plainPaths;
  alignas(16) int16_t blocks[1][64];
  uint16_t mask = 0;
  uint16_t extents[1];
  DecodedBlock d;
  d.ok = routines.parseBlocks(ctx, true, intra, 1, 1, blocks, mask, extents);
  d.bits = r.BitsRead();
  std::copy_n(blocks[0], 64, d.coefficients.begin());
  return d;
}

// Codes of Tables B.14 and B.15 (without their sign bit) with the run and
// level they stand for, as the standard prints them: the short codes each
// length of up to 8 bits, and the long ones (10 to 16 bits, after 6 to 11
// zeros), beside the codes that sit next to them in the table.
struct TableCode {
  bool tableOne;
  const char* bits;
  int run, level;
};
constexpr TableCode kTableCodes[] = {
    {false, "11", 0, 1},
    {false, "011", 1, 1},
    {false, "0100", 0, 2},
    {false, "0101", 2, 1},
    {false, "0010 1", 0, 3},
    {false, "0011 0", 4, 1},
    {false, "0001 10", 1, 2},
    {false, "0001 00", 7, 1},
    {false, "0000 110", 0, 4},
    {false, "0000 101", 9, 1},
    {false, "0010 0110", 0, 5},
    {false, "0010 0000", 13, 1},
    {false, "0000 0010 10", 0, 7},
    {false, "0000 0011 01", 15, 1},
    {false, "0000 0010 00", 16, 1},
    {false, "0000 0001 1101", 0, 8},
    {false, "0000 0001 0110", 21, 1},
    {false, "0000 0000 1101 0", 0, 12},
    {false, "0000 0000 1000 0", 10, 2},
    {false, "0000 0000 1101 1", 26, 1},
    {false, "0000 0000 0111 11", 0, 16},
    {false, "0000 0000 0100 00", 0, 31},
    {false, "0000 0000 0011 000", 0, 32},
    {false, "0000 0000 0010 000", 0, 40},
    {false, "0000 0000 0011 001", 1, 14},
    {false, "0000 0000 0001 0011", 1, 15},
    {false, "0000 0000 0001 0100", 6, 3},
    {false, "0000 0000 0001 1011", 31, 1},
    {true, "10", 0, 1},
    {true, "010", 1, 1},
    {true, "110", 0, 2},
    {true, "0111", 0, 3},
    {true, "1110 0", 0, 4},
    {true, "0010 1", 2, 1},
    {true, "0001 01", 0, 6},
    {true, "0001 10", 4, 1},
    {true, "1111 000", 9, 1},
    {true, "1111 011", 0, 8},
    {true, "1111 1100", 2, 3},
    {true, "1111 1111", 0, 15},
    {true, "0010 0011", 0, 10},
    {true, "0000 0010 0", 5, 2},
    {true, "0000 0011 01", 16, 1},
    {true, "0000 0001 1100", 3, 3},
    {true, "0000 0000 0111 11", 0, 16},
    {true, "0000 0000 0011 001", 1, 14},
    {true, "0000 0000 0001 1011", 31, 1},
};

// The fast block decoders of every level read each code as the table says:
// the coefficient its run and level stand for, with its sign, at the scan
// position the run gives, and the code's bits taken; so every index into
// their packed tables, short and long, lands on the code's entry.
TEST(FastDctLookup, BlockDecodersReadTheCodesOfTablesB14AndB15) {
  for (const TableCode& c : kTableCodes) {
    std::vector<CodeKind> kinds;
    if (c.tableOne) {
      kinds = {CodeKind::kIntraOne};
    } else {
      kinds = {CodeKind::kNonIntraNext, CodeKind::kIntraZero};
      // '11' is no first code: '1s' is (ISO/IEC 13818-2 Table B.14 note).
      if (std::string(c.bits) != "11") kinds.push_back(CodeKind::kNonIntraFirst);
    }
    for (const CodeKind kind : kinds) {
      for (const bool negative : {false, true}) {
        BitWriter w;
        const int bits = WriteBlock(w, kind, c.bits, negative);
        const bool intra = kind == CodeKind::kIntraZero || kind == CodeKind::kIntraOne;
        const int position = (kind == CodeKind::kNonIntraFirst ? 0 : 1) + c.run;
        const int magnitude = intra ? c.level : 2 * c.level + 1;
        std::array<int16_t, 64> want{};
        if (kind == CodeKind::kNonIntraNext) want[0] = 3;  // '1 0': level 1
        want[kZigZag[position]] = static_cast<int16_t>(negative ? -magnitude : magnitude);
        for (const DecoderRoutines* table : FastRoutineTables()) {
          const DecoderRoutines& r = *table;
          const DecodedBlock d = DecodeBlock(r, false, kind, w);
          const std::string what = std::string(r.target) + " kind " + std::to_string(static_cast<int>(kind)) +
                                   " code " + c.bits + (negative ? " -" : " +");
          ASSERT_TRUE(d.ok) << what;
          EXPECT_EQ(d.coefficients, want) << what;
          EXPECT_EQ(d.bits, bits) << what;
        }
      }
    }
  }
}

// Every 16-bit window (and both values of the bit after it) as the first
// code of a block of each kind, through the fast block decoders and the
// plain path: the same coefficients, and the same outcome, whatever codes
// and errors the window holds.
TEST(FastDctLookup, BlockDecodersMatchThePlainPathForEveryWindow) {
  const DecoderRoutines& plain = RoutinesFor(CpuLevel::Plain);
  for (const CodeKind kind :
       {CodeKind::kNonIntraFirst, CodeKind::kNonIntraNext, CodeKind::kIntraZero, CodeKind::kIntraOne}) {
    for (uint32_t window = 0; window < (1u << 17); ++window) {
      BitWriter w;
      if (kind == CodeKind::kNonIntraNext) w.PutBits("1 0");
      if (kind != CodeKind::kNonIntraFirst && kind != CodeKind::kNonIntraNext) w.PutBits("100");
      w.Put(window, 17);
      // end_of_block of either table as often as it takes to end the block.
      for (int k = 0; k < 24; ++k) w.PutBits(kind == CodeKind::kIntraOne ? "0110 0110" : "1010 1010");
      const DecodedBlock want = DecodeBlock(plain, true, kind, w);
      for (const DecoderRoutines* table : FastRoutineTables()) {
        const DecoderRoutines& r = *table;
        const DecodedBlock got = DecodeBlock(r, false, kind, w);
        const std::string what = std::string(r.target) + " kind " + std::to_string(static_cast<int>(kind)) +
                                 " window " + std::to_string(window);
        ASSERT_EQ(got.ok, want.ok) << what;
        ASSERT_EQ(got.coefficients, want.coefficients) << what;
        if (want.ok) ASSERT_EQ(got.bits, want.bits) << what;
      }
    }
  }
}

}  // namespace
