// The integer inverse DCT (exact shortcut values; accuracy against a
// double-precision transform by the procedure of IEEE 1180-1990), saturation
// and mismatch control, SNR addition and the clip tables.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "decoder/picture/Idct.h"

namespace {

using Block = std::array<int16_t, 64>;

Block Transform(Block b) {
  IntegerIdct(b.data());
  return b;
}

// cos((2x + 1) u pi / 16) scaled by C(u) / 2, the orthonormal 8-point basis.
struct Basis {
  double c[8][8];  // [u][x]
  Basis() {
    for (int u = 0; u < 8; ++u)
      for (int x = 0; x < 8; ++x)
        c[u][x] = (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * M_PI / 16);
  }
};
const Basis kBasis;

// Separable double-precision IDCT: in[v][u] -> out[y][x].
void ReferenceIdct(const double in[64], double out[64]) {
  double tmp[64];
  for (int v = 0; v < 8; ++v)
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      for (int u = 0; u < 8; ++u) s += kBasis.c[u][x] * in[v * 8 + u];
      tmp[v * 8 + x] = s;
    }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      for (int v = 0; v < 8; ++v) s += kBasis.c[v][y] * tmp[v * 8 + x];
      out[y * 8 + x] = s;
    }
}

void ReferenceFdct(const double in[64], double out[64]) {
  double tmp[64];
  for (int y = 0; y < 8; ++y)
    for (int u = 0; u < 8; ++u) {
      double s = 0;
      for (int x = 0; x < 8; ++x) s += kBasis.c[u][x] * in[y * 8 + x];
      tmp[y * 8 + u] = s;
    }
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      double s = 0;
      for (int y = 0; y < 8; ++y) s += kBasis.c[v][y] * tmp[y * 8 + u];
      out[v * 8 + u] = s;
    }
}

}  // namespace

TEST(Idct, DcOnlyBlocksTakeBothShortcutsExactly) {
  struct Case {
    int16_t dc;
    int16_t expected;
  };
  // Row shortcut dc * 8; column shortcut clip((dc * 8 + 32) >> 6).
  const Case cases[] = {
      {64, 8},       // 512 -> (512 + 32) >> 6 = 8
      {0, 0},
      {1, 0},        // (8 + 32) >> 6 = 0
      {4, 1},        // (32 + 32) >> 6 = 1
      {-64, -8},     // (-512 + 32) >> 6 = -7.5, rounded down
      {-1, 0},       // (-8 + 32) >> 6 = 0
      {-5, -1},      // (-40 + 32) >> 6 = -1
      {2047, 255},   // 256 clipped
      {-2048, -256},
  };
  for (const Case& c : cases) {
    Block b{};
    b[0] = c.dc;
    const Block out = Transform(b);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], c.expected) << "dc " << c.dc;
  }
}

TEST(Idct, BlocksThatMixShortcutAndFullPassesMatchTheReference) {
  // A first-column coefficient: every row takes the row shortcut, no column
  // takes the column shortcut; a first-row coefficient: the reverse.
  for (int pos : {8, 16, 56, 1, 2, 7, 9, 63}) {
    for (int16_t level : {int16_t{100}, int16_t{-100}, int16_t{1000}, int16_t{-7}}) {
      Block b{};
      b[static_cast<size_t>(pos)] = level;
      const Block out = Transform(b);
      double in[64] = {}, ref[64];
      in[pos] = level;
      ReferenceIdct(in, ref);
      for (int i = 0; i < 64; ++i) {
        const double r = std::clamp(std::round(ref[i]), -256.0, 255.0);
        ASSERT_LE(std::abs(out[static_cast<size_t>(i)] - r), 1) << "pos " << pos << " level " << level;
      }
    }
  }
}

TEST(Idct, MeetsIeee1180Accuracy) {
  // IEEE 1180-1990: random 8x8 blocks of integers in [-L, H], transformed
  // forward in double precision, rounded and clamped to [-2048, 2047], then
  // transformed back by the reference (rounded, clamped to [-256, 255]) and
  // by ours; 10000 blocks per range and sign.
  struct Range {
    int low, high;
  };
  for (const Range range : {Range{256, 255}, Range{5, 5}, Range{300, 300}}) {
    for (int sign : {1, -1}) {
      std::mt19937 rng(static_cast<uint32_t>(range.low * 7 + sign + 10));
      std::uniform_int_distribution<int> dist(-range.low, range.high);
      double errSum[64] = {}, errSq[64] = {};
      int peak = 0;
      const int blocks = 10000;
      for (int n = 0; n < blocks; ++n) {
        double pixels[64], coef[64], ref[64];
        for (double& p : pixels) p = sign * dist(rng);
        ReferenceFdct(pixels, coef);
        Block b;
        double rounded[64];
        for (int i = 0; i < 64; ++i) {
          rounded[i] = std::clamp(std::round(coef[i]), -2048.0, 2047.0);
          b[static_cast<size_t>(i)] = static_cast<int16_t>(rounded[i]);
        }
        ReferenceIdct(rounded, ref);
        const Block out = Transform(b);
        for (int i = 0; i < 64; ++i) {
          const int r = static_cast<int>(std::clamp(std::round(ref[i]), -256.0, 255.0));
          const int e = out[static_cast<size_t>(i)] - r;
          peak = std::max(peak, std::abs(e));
          errSum[i] += e;
          errSq[i] += e * e;
        }
      }
      double totalSq = 0, total = 0, worstSq = 0, worstMean = 0;
      for (int i = 0; i < 64; ++i) {
        worstSq = std::max(worstSq, errSq[i] / blocks);
        worstMean = std::max(worstMean, std::abs(errSum[i]) / blocks);
        totalSq += errSq[i];
        total += errSum[i];
      }
      const std::string what = "range -" + std::to_string(range.low) + ".." +
                               std::to_string(range.high) + " sign " + std::to_string(sign);
      EXPECT_LE(peak, 1) << what;
      EXPECT_LE(worstSq, 0.06) << what;
      EXPECT_LE(totalSq / (64.0 * blocks), 0.02) << what;
      EXPECT_LE(worstMean, 0.015) << what;
      EXPECT_LE(std::abs(total) / (64.0 * blocks), 0.0015) << what;
      RecordProperty(what, "peak " + std::to_string(peak) + " pmse " + std::to_string(worstSq) +
                               " omse " + std::to_string(totalSq / (64.0 * blocks)));
    }
  }
  // All-zero input gives all-zero output.
  EXPECT_EQ(Transform(Block{}), Block{});
}

TEST(Idct, ExtremeCoefficientsStayInRange) {
  // Alternating extreme coefficients (no valid stream makes them) must still
  // give clipped samples, without overflow (checked in the sanitizer build).
  std::mt19937 rng(99);
  for (int n = 0; n < 2000; ++n) {
    Block b;
    for (int16_t& v : b) v = static_cast<int16_t>((rng() & 1) ? 2047 : -2048);
    if (n % 2) for (int16_t& v : b) v = static_cast<int16_t>(rng());
    const Block out = Transform(b);
    for (int16_t v : out) ASSERT_TRUE(v >= -256 && v <= 255);
  }
}

TEST(Idct, SaturationAndMismatchControl) {
  // An all-zero block has an even sum: coefficient 63 becomes 1, and the
  // transform of that block is still all zeros.
  Block b{};
  ClampAndToggle(b.data());
  EXPECT_EQ(b[63], 1);
  for (int i = 0; i < 63; ++i) EXPECT_EQ(b[static_cast<size_t>(i)], 0);
  EXPECT_EQ(Transform(b), Block{});

  // 3000 and -3000 saturate to 2047 and -2048 before the parity sum:
  // 2047 - 2048 = -1 is odd, so nothing toggles.
  b = Block{};
  b[0] = 3000;
  b[5] = -3000;
  ClampAndToggle(b.data());
  EXPECT_EQ(b[0], 2047);
  EXPECT_EQ(b[5], -2048);
  EXPECT_EQ(b[63], 0);

  // Even sum with a non-zero last coefficient: bit 0 of it flips.
  b = Block{};
  b[0] = 3;
  b[63] = 5;
  ClampAndToggle(b.data());
  EXPECT_EQ(b[63], 4);
  b = Block{};
  b[63] = -2048;  // even sum -2048: becomes -2047
  ClampAndToggle(b.data());
  EXPECT_EQ(b[63], -2047);
  // Odd sum: untouched.
  b = Block{};
  b[10] = 7;
  ClampAndToggle(b.data());
  EXPECT_EQ(b[63], 0);
  EXPECT_EQ(b[10], 7);
}

TEST(Idct, SnrAdditionSumsAndSaturates) {
  Block base{}, enh{};
  base[0] = 100;
  enh[0] = -30;
  base[7] = 32000;
  enh[7] = 32000;  // beyond 16 bits: saturates instead of wrapping negative
  base[9] = -32000;
  enh[9] = -32000;
  enh[63] = 5;
  AddSnrCoefficients(base.data(), enh.data());
  EXPECT_EQ(base[0], 70);
  EXPECT_EQ(base[7], 32767);
  EXPECT_EQ(base[9], -32768);
  EXPECT_EQ(base[63], 5);
  ClampAndToggle(base.data());
  EXPECT_EQ(base[7], 2047);
  EXPECT_EQ(base[9], -2048);
}

TEST(Idct, ClipTables) {
  const uint8_t* s = SampleClipTable();
  EXPECT_EQ(s[kSampleClipLow], 0);
  EXPECT_EQ(s[-1], 0);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[136], 136);
  EXPECT_EQ(s[255], 255);
  EXPECT_EQ(s[256], 255);
  EXPECT_EQ(s[kSampleClipHigh], 255);
  const int16_t* t = TransformClipTable();
  EXPECT_EQ(t[kTransformClipLow], -256);
  EXPECT_EQ(t[-257], -256);
  EXPECT_EQ(t[-256], -256);
  EXPECT_EQ(t[-5], -5);
  EXPECT_EQ(t[255], 255);
  EXPECT_EQ(t[kTransformClipHigh], 255);
  EXPECT_EQ(TransformClip(100000), 255);
  EXPECT_EQ(TransformClip(-100000), -256);
  EXPECT_EQ(TransformClip(-513), -256);
  EXPECT_EQ(TransformClip(512), 255);
}
