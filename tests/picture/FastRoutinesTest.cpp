// Fast routines of every processor level (DecoderRoutines.h) against their
// plain twins on many inputs: the vectorising inverse DCT on random, sparse
// and extreme blocks (the extremes reach the
// sums whose 181 x product needs more than 32 bits) and on blocks of only a
// DC and a last coefficient, saturation and mismatch control on blocks of
// any 16-bit values (the 16-bit parity sum wraps), the block store on
// transform outputs of the whole range, and the short-code and
// packed DCT coefficient lookups on every 16-bit window of every table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <random>
#include <string>

#include "decoder/picture/DecoderRoutines.h"
#include "decoder/picture/Idct.h"
#include "decoder/input/MpegDecoder.h"
#include "decoder/picture/VlcReaders.h"

namespace {

using Block = std::array<int16_t, 64>;

// The levels with fast routines; best is baseline again on a processor
// without a better instruction set.
constexpr CpuLevel kFastLevels[] = {CpuLevel::Baseline, CpuLevel::Best};

void ExpectSameTransform(const Block& in, const char* what, int n) {
  Block a = in;
  IntegerIdct(a.data());
  for (CpuLevel level : kFastLevels) {
    const DecoderRoutines& r = RoutinesFor(level);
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
    for (CpuLevel level : kFastLevels) {
      const DecoderRoutines& r = RoutinesFor(level);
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
    for (CpuLevel level : kFastLevels) {
      const DecoderRoutines& r = RoutinesFor(level);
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
    for (CpuLevel level : {CpuLevel::Plain, CpuLevel::Baseline, CpuLevel::Best}) {
      const DecoderRoutines& r = RoutinesFor(level);
      Block b = in;
      std::array<uint8_t, 8 * kStep> got = frame;
      r.reconstructBlock(b.data(), got.data() + 5, kStep, toggle, add);
      ASSERT_EQ(want, got) << r.target << ": block " << n;
    }
  }
}

// The suites run again with FRAMVESTA_CPU set (tests/CMakeLists.txt): they
// test the level asked for only if the decoder takes it.
TEST(FastLevel, FollowsTheEnvironment) {
  const char* v = std::getenv("FRAMVESTA_CPU");
  const std::string asked = v != nullptr && *v != '\0' ? v : "best";
  EXPECT_EQ(asked, CpuLevelName(ActiveCpuLevel()));
  EXPECT_EQ(ActiveRoutines().level, ActiveCpuLevel());
  EXPECT_EQ(CMpegDecoder().plainPaths, ActiveCpuLevel() == CpuLevel::Plain);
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

// The packed lookup of the fast block decoders, as they use it, against the
// plain lookup for every 16-bit window and both values of the bit after it.
TEST(FastDctLookup, PackedEntriesMatchThePlainLookupForEveryWindow) {
  const struct {
    DctPackedKind kind;
    DctTable table;
    bool intra;
  } kinds[] = {{DctPackedKind::kNonIntraFirst, DctTable::kZeroFirst, false},
               {DctPackedKind::kNonIntraNext, DctTable::kZeroNext, false},
               {DctPackedKind::kIntraZero, DctTable::kZeroNext, true},
               {DctPackedKind::kIntraOne, DctTable::kOne, true}};
  for (const auto& k : kinds) {
    const uint32_t* packed = kDctPackedCodes[static_cast<int>(k.kind)];
    const uint32_t* longCodes = kDctPackedLongCodes[static_cast<int>(k.kind)];
    for (uint32_t v = 0; v < 65536; ++v) {
      for (uint32_t after = 0; after < 2; ++after) {
        const uint32_t window = v << 16 | after << 15;
        uint32_t e = packed[window >> 23];
        if (e & kDctPackedLong) {
          ASSERT_LT(v, 1024u) << v;
          const int z = std::countl_zero(window);
          e = z < 12 ? longCodes[(z - 6) * 32 + ((window << (z + 1)) >> 27)] : kDctPackedSpecial;
        }
        const DctEntry plain = LookupDctCoefficient(v, k.table);
        if ((e & kDctPackedSpecial) && (e & kDctPackedEnd)) {
          ASSERT_EQ(plain.run, kDctEndOfBlock) << v;
          ASSERT_EQ(e & 31, plain.length) << v;
          continue;
        }
        ASSERT_NE(plain.run, kDctEndOfBlock) << v;
        if (e & kDctPackedSpecial) {  // left to the full lookup
          ASSERT_TRUE(plain.length == 0 || plain.run == kDctEndOfBlock || plain.run == kDctEscape) << v;
          continue;
        }
        ASSERT_EQ(e & 31, plain.length + 1u) << v;
        ASSERT_EQ((e >> 8) & 127, plain.run + 1u) << v;
        const uint32_t factor = k.intra ? plain.level : 2u * plain.level + 1;
        ASSERT_EQ(e >> 16, factor) << v;
        ASSERT_LE(static_cast<int32_t>(factor), kDctPackedMaxFactor[k.intra ? 1 : 0]) << v;
        ASSERT_EQ((e >> 15) & 1, (window >> (31 - plain.length)) & 1) << v;
      }
    }
  }
}

}  // namespace
