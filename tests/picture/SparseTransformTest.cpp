// The extent of a block (the rows and columns its coefficients reach) from
// the block parser to the inverse DCT: the parser records exactly the rows
// and columns it wrote, for the short codes, escapes and intra DCs of both
// standards, and the fast reconstruction of every processor level gives the
// plain samples for each shape of block the extent lets it shorten (DC
// only, DC and the mismatch-control coefficient 63, row 0, column 0, rows
// 0 to 3, any), at the limits of the coefficient range. The
// window's ISO/IEC 11172-2 values, which skip the clamp where no value can
// need it, against the plain paths' at every quantiser scale, each 4:2:2
// block with its own matrix, and the window's intra DCs of every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "BlockTestReader.h"
#include "decoder/picture/BlockParser.h"
#include "FastTables.h"
#include "decoder/picture/DecoderRoutines.h"
#include "decoder/picture/Idct.h"
#include "decoder/picture/VlcTables.h"

namespace {

using Block = std::array<int16_t, 64>;

uint16_t ExtentOf(const int16_t* b) {
  uint16_t e = 0;
  for (size_t j = 0; j < 64; ++j)
    if (b[j] != 0) e = static_cast<uint16_t>(e | kRasterExtent[j]);
  return e;
}

// Block shapes by the rows and columns that may hold coefficients.
struct Shape {
  const char* name;
  uint8_t rows;
  uint8_t cols;
};
constexpr Shape kShapes[] = {
    {"DC only", 0x01, 0x01},        {"row 0", 0x01, 0xFF},         {"column 0", 0xFF, 0x01},
    {"rows 0 to 3", 0x0F, 0xFF},   {"rows 0 1 2 5", 0x27, 0xFF},  {"rows 0 1, columns 0 1", 0x03, 0x03},
    {"corners", 0x81, 0x81},       {"row 7", 0x80, 0xFF},         {"column 7", 0xFF, 0x80},
    {"any", 0xFF, 0xFF},
};

TEST(FastReconstructBlock, SparseExtentsGiveThePlainSamples) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> usual(-400, 400), any(-32768, 32767), sample(0, 255), pos(0, 63), count(1, 12);
  const int16_t extremes[] = {2047, -2048, 2047, -2048, 1, -1};
  constexpr int kStep = 20;
  for (const Shape& shape : kShapes) {
    for (int n = 0; n < 3000; ++n) {
      const bool toggle = n % 3 != 0;  // MPEG-1 blocks go without
      const bool add = n % 2 == 0;
      Block in{};
      for (int k = count(rng); k > 0; --k) {
        const int j = pos(rng);
        if (!((shape.rows >> (j / 8)) & 1) || !((shape.cols >> (j % 8)) & 1)) continue;
        int v = n % 5 == 0 ? extremes[k % 6] : n % 7 == 0 && toggle ? any(rng) : usual(rng);
        if (!toggle) v = std::clamp(v, -2048, 2047);
        in[static_cast<size_t>(j)] = static_cast<int16_t>(v);
      }
      if (n % 11 == 0) in[0] = static_cast<int16_t>(n % 22 == 0 ? 2047 : -2048);
      std::array<uint8_t, 8 * kStep> frame;
      for (auto& x : frame) x = static_cast<uint8_t>(sample(rng));
      std::array<uint8_t, 8 * kStep> want = frame;
      Block a = in;
      RoutinesFor(CpuLevel::Plain).reconstructBlock(a.data(), want.data() + 3, kStep, toggle, add, kWholeBlockExtent);
      // The exact extent, and the shape's own (a superset, as the parser's
      // is when a coefficient de-quantises to zero).
      const uint16_t extents[] = {ExtentOf(in.data()),
                                  static_cast<uint16_t>((shape.rows << 8) | shape.cols)};
      for (uint16_t extent : extents) {
        for (const DecoderRoutines* table : FastRoutineTables()) {
          const DecoderRoutines& r = *table;
          Block b = in;
          std::array<uint8_t, 8 * kStep> got = frame;
          r.reconstructBlock(b.data(), got.data() + 3, kStep, toggle, add, extent);
          ASSERT_EQ(want, got) << r.target << ": " << shape.name << " block " << n << " extent " << extent;
        }
      }
    }
  }
}

// A macroblock of six blocks written with short codes and escapes at random
// runs; coefficients of level 1 to 3 are never de-quantised to zero with a
// flat matrix of 16, so the recorded extent equals the one of the result.
struct Coded {
  BitWriter bits;
  std::vector<Block> expectedShape;  // 1 where a coefficient is written
};

Coded WriteMacroblock(std::mt19937& rng, bool mpeg2, bool intra, int blocks, const std::vector<uint8_t>& scan) {
  Coded c;
  std::uniform_int_distribution<int> count(0, 9), run(0, 20), kind(0, 3);
  for (int b = 0; b < blocks; ++b) {
    Block shape{};
    int i = 0;
    if (intra) {
      // dct_dc_size 1 (luminance '00', chrominance '01') and a differential
      // of +1, so that the DC is never zero.
      c.bits.PutBits(b < 4 ? "00 1" : "01 1");
      shape[0] = 1;
      i = 1;
    }
    const int n = intra ? count(rng) : 1 + count(rng);
    for (int k = 0; k < n; ++k) {
      const int kd = kind(rng);
      int r = kd == 0 ? 0 : kd == 1 ? 1 : run(rng);
      if (i + r > 63) break;
      const bool first = !intra && k == 0;
      if (kd == 0) {
        c.bits.PutBits(first ? "1" : "11");  // run 0, level 1
        c.bits.Put(static_cast<uint32_t>(rng() & 1), 1);
      } else if (kd == 1 && !first) {
        c.bits.PutBits("011");  // run 1, level 1
        c.bits.Put(static_cast<uint32_t>(rng() & 1), 1);
      } else {
        c.bits.PutBits("000001");  // escape
        c.bits.Put(static_cast<uint32_t>(r), 6);
        const int level = (rng() & 1) ? 3 : -2;
        if (mpeg2)
          c.bits.Put(static_cast<uint32_t>(level) & 0xFFF, 12);
        else
          c.bits.Put(static_cast<uint32_t>(level) & 0xFF, 8);
      }
      i += r;
      shape[scan[static_cast<size_t>(i)]] = 1;
      ++i;
    }
    c.bits.PutBits("10");  // end_of_block
    c.expectedShape.push_back(shape);
  }
  // Bytes after the macroblock, so that the blocks are read on the window.
  for (int k = 0; k < 4; ++k) c.bits.Put(0xFFFFFFFFu, 32);
  return c;
}

TEST(BlockParser, RecordsTheRowsAndColumnsOfEveryCoefficient) {
  std::mt19937 rng(99);
  std::array<uint8_t, 64> flat;
  flat.fill(16);
  for (const bool mpeg2 : {false, true}) {
    for (const bool intra : {false, true}) {
      for (const bool alternate : {false, true}) {
        if (alternate && !mpeg2) continue;
        for (int n = 0; n < 200; ++n) {
          const std::vector<uint8_t> scan(alternate ? kAlternateScan.begin() : kZigZagScan.begin(),
                                          alternate ? kAlternateScan.end() : kZigZagScan.end());
          Coded c = WriteMacroblock(rng, mpeg2, intra, 6, scan);
          BlockTestReader r(c.bits);
          int16_t pred[3] = {0, 0, 0};
          MpegBlockContext ctx;
          ctx.readers[0] = &r;
          ctx.intraMatrix = ctx.nonIntraMatrix = ctx.chromaIntraMatrix = ctx.chromaNonIntraMatrix = flat.data();
          ctx.dcDctPred = pred;
          ctx.quantiserScale = 1;
          ctx.alternateScan = alternate;
          alignas(16) int16_t blocks[6][64];
          uint16_t mask = 0;
          uint16_t extents[6];
          std::fill(std::begin(extents), std::end(extents), uint16_t{0x1234});
          ASSERT_TRUE(ParseMacroblockBlocks(ctx, mpeg2, intra, 0x3F, 6, blocks, mask, extents));
          ASSERT_EQ(mask, 0x3F);
          for (int b = 0; b < 6; ++b) {
            const Block& shape = c.expectedShape[static_cast<size_t>(b)];
            ASSERT_EQ(ExtentOf(blocks[b]), ExtentOf(shape.data()))
                << "mpeg2 " << mpeg2 << " intra " << intra << " case " << n << " block " << b;
            EXPECT_EQ(extents[b], ExtentOf(shape.data()))
                << "mpeg2 " << mpeg2 << " intra " << intra << " case " << n << " block " << b;
          }
        }
      }
    }
  }
}

// Away from the bit window (the plain paths) nothing is recorded: every
// coded block is taken whole.
TEST(BlockParser, PlainPathsTakeEveryBlockWhole) {
  std::mt19937 rng(5);
  std::array<uint8_t, 64> flat;
  flat.fill(16);
  const std::vector<uint8_t> scan(kZigZagScan.begin(), kZigZagScan.end());
  Coded c = WriteMacroblock(rng, false, false, 6, scan);
  BlockTestReader r(c.bits);
  int16_t pred[3] = {0, 0, 0};
  MpegBlockContext ctx;
  ctx.readers[0] = &r;
  ctx.intraMatrix = ctx.nonIntraMatrix = ctx.chromaIntraMatrix = ctx.chromaNonIntraMatrix = flat.data();
  ctx.dcDctPred = pred;
  ctx.plainPaths = true;
  alignas(16) int16_t blocks[6][64];
  uint16_t mask = 0;
  uint16_t extents[6] = {};
  ASSERT_TRUE(ParseMacroblockBlocks(ctx, false, false, 0x3F, 6, blocks, mask, extents));
  for (uint16_t e : extents) EXPECT_EQ(e, kWholeBlockExtent);
}

// A non-intra macroblock with blocks 1 and 4 not coded, over a block set
// that holds garbage: each coded block is cleared before its coefficients
// go in, on the window and on the plain paths; the blocks not coded read
// as zero wherever a second layer adds its blocks to them (readers[1]) and
// on the plain paths, and nothing is written to them otherwise.
TEST(BlockParser, CodedBlocksAreClearedAndTheOthersWhereASecondLayerAddsToThem) {
  std::array<uint8_t, 64> flat;
  flat.fill(16);
  const uint32_t pattern = 0x3F & ~(1u << (6 - 1 - 1)) & ~(1u << (6 - 1 - 4));
  BitWriter bits;
  for (int b = 0; b < 4; ++b) bits.PutBits("1 0  10");  // '1s' (run 0, level 1), end_of_block
  for (int k = 0; k < 4; ++k) bits.Put(0, 32);
  for (const bool plain : {false, true}) {
    for (const bool secondLayer : {false, true}) {
      BlockTestReader r(bits);
      BlockTestReader second(bits);
      int16_t pred[3] = {0, 0, 0};
      MpegBlockContext ctx;
      ctx.readers[0] = &r;
      ctx.readers[1] = secondLayer ? &second : nullptr;
      ctx.intraMatrix = ctx.nonIntraMatrix = ctx.chromaIntraMatrix = ctx.chromaNonIntraMatrix = flat.data();
      ctx.dcDctPred = pred;
      ctx.quantiserScale = 2;
      ctx.plainPaths = plain;
      alignas(16) int16_t blocks[6][64];
      for (auto& blk : blocks) std::fill(std::begin(blk), std::end(blk), int16_t{77});
      uint16_t mask = 0;
      uint16_t extents[6];
      ASSERT_TRUE(ParseMacroblockBlocks(ctx, true, false, pattern, 6, blocks, mask, extents));
      EXPECT_EQ(mask, 0b101101);
      const std::string what = std::string(plain ? "plain" : "window") + (secondLayer ? ", second layer" : "");
      for (int b = 0; b < 6; ++b) {
        const bool coded = (mask >> b) & 1;
        for (int j = 0; j < 64; ++j) {
          // (2 * 1 + 1) * 16 * 2 >> 5 = 3 at position 0 of a coded block.
          const int16_t want = coded ? (j == 0 ? 3 : 0) : (secondLayer || plain ? 0 : 77);
          ASSERT_EQ(blocks[b][j], want) << what << " block " << b << " index " << j;
        }
      }
    }
  }
}

// Blocks of codes from the whole of Table B.14 (levels up to 40) and
// escapes of any level, then 16 bytes so that the window reads them all.
BitWriter WriteTableBlocks(std::mt19937& rng, bool mpeg2, bool intra, int blocks) {
  std::vector<DctCode> codes;
  for (const DctCode& c : kTableB14Codes)
    if (c.run < kDctEndOfBlock) codes.push_back(c);
  std::uniform_int_distribution<size_t> pick(0, codes.size() - 1);
  std::uniform_int_distribution<int> count(1, 6), escapeLevel(mpeg2 ? -2047 : -255, mpeg2 ? 2047 : 255);
  BitWriter bits;
  for (int b = 0; b < blocks; ++b) {
    int i = 0;
    if (intra) {
      bits.PutBits(b < 4 ? "100" : "00");  // dct_dc_size 0
      i = 1;
    }
    for (int k = count(rng); k > 0; --k) {
      const bool escape = rng() % 8 == 0;
      const DctCode& c = codes[pick(rng)];
      const int run = escape ? static_cast<int>(rng() % 4) : c.run;
      if (i + run > 63) break;
      if (escape) {
        bits.PutBits("000001");
        bits.Put(static_cast<uint32_t>(run), 6);
        int level = escapeLevel(rng);
        if (level == 0 || level == -128 || level == 128) level = 1;
        if (mpeg2) {
          bits.Put(static_cast<uint32_t>(level) & 0xFFF, 12);
        } else if (level > -128 && level < 128) {
          bits.Put(static_cast<uint32_t>(level) & 0xFF, 8);
        } else {
          bits.Put(level > 0 ? 0 : 128, 8);
          bits.Put(static_cast<uint32_t>(level) & 0xFF, 8);
        }
      } else if (!intra && i == 0 && c.run == 0 && c.level == 1) {
        bits.PutBits("1");  // the first coefficient's form of '11'
        bits.Put(static_cast<uint32_t>(rng() & 1), 1);
      } else {
        bits.PutBits(c.bits);
        bits.Put(static_cast<uint32_t>(rng() & 1), 1);
      }
      i += run + 1;
    }
    if (!intra && i == 0) bits.PutBits("1 0");  // a non-intra block holds a coefficient
    bits.PutBits("10");
  }
  for (int k = 0; k < 4; ++k) bits.Put(0, 32);
  return bits;
}

// The blocks of bits on the plain paths and on the bit window: the same
// coefficients.
void ExpectWindowMatchesPlain(const BitWriter& bits, MpegBlockContext base, bool mpeg2, bool intra, int blocks,
                              const std::string& what) {
  alignas(16) int16_t got[2][12][64];
  for (const bool plain : {true, false}) {
    BlockTestReader r(bits);
    int16_t pred[3] = {0, 0, 0};
    MpegBlockContext ctx = base;
    ctx.readers[0] = &r;
    ctx.dcDctPred = pred;
    ctx.plainPaths = plain;
    uint16_t mask = 0;
    uint16_t extents[12];
    const uint32_t pattern = (1u << blocks) - 1;
    ASSERT_TRUE(ParseMacroblockBlocks(ctx, mpeg2, intra, pattern, blocks, got[plain ? 0 : 1], mask, extents)) << what;
  }
  for (int b = 0; b < blocks; ++b)
    for (int j = 0; j < 64; ++j)
      ASSERT_EQ(got[0][b][j], got[1][b][j]) << what << " block " << b << " index " << j;
}

// ISO/IEC 11172-2 blocks on the bit window against the plain paths, with
// matrices and quantiser scales on both sides of the limits where a value
// de-quantises to 0 or past 2047: the window takes its shortcut for the
// values only where none can.
TEST(BlockParser, Mpeg1WindowValuesMatchThePlainPathsAtEveryScale) {
  struct MatrixCase {
    const char* name;
    uint8_t low, high;
  };
  const MatrixCase matrices[] = {{"flat 16", 16, 16}, {"8 to 83", 8, 83}, {"1 to 16", 1, 16}, {"255", 255, 255}};
  std::mt19937 rng(11172);
  for (const MatrixCase& m : matrices) {
    std::array<uint8_t, 64> w;
    for (size_t i = 0; i < 64; ++i) w[i] = static_cast<uint8_t>(m.low + (m.high - m.low) * ((i * 37) % 64) / 63);
    for (int q = 1; q <= 31; ++q) {
      for (const bool intra : {false, true}) {
        for (int n = 0; n < 20; ++n) {
          MpegBlockContext ctx;
          ctx.intraMatrix = ctx.nonIntraMatrix = ctx.chromaIntraMatrix = ctx.chromaNonIntraMatrix = w.data();
          ctx.quantiserScale = static_cast<uint8_t>(q);
          ExpectWindowMatchesPlain(WriteTableBlocks(rng, false, intra, 6), ctx, false, intra, 6,
                                   std::string(m.name) + " q " + std::to_string(q) + " intra " +
                                       std::to_string(intra) + " case " + std::to_string(n));
        }
      }
    }
  }
}

// Intra macroblocks whose DCs take every dct_dc_size of Tables B.12 and B.13
// with differentials at both ends of each size and around its middle (every
// one for the small sizes), at each intra_dc_precision: the window's DCs
// and predictors are the plain paths' (the predictor runs from block to
// block, so a wrong differential shows in every later block of its
// component).
TEST(BlockParser, WindowDcDifferentialsMatchThePlainPaths) {
  std::array<uint8_t, 64> flat;
  flat.fill(16);
  struct Dc {
    bool luma;
    int size;
    uint32_t bits;
  };
  std::vector<Dc> dcs;
  for (const bool luma : {true, false}) {
    for (int size = 0; size <= 11; ++size) {
      const uint32_t top = (1u << size) - 1;
      std::vector<uint32_t> values;
      if (size <= 5) {
        for (uint32_t v = 0; v <= top; ++v) values.push_back(v);
      } else {
        values = {0, 1, top / 2, top / 2 + 1, top - 1, top};
      }
      for (const uint32_t v : values) dcs.push_back({luma, size, v});
    }
  }
  const auto code = [](const Dc& d) {
    for (const VlcCode& c : d.luma ? kTableB12Codes : kTableB13Codes)
      if (c.value == d.size) return std::string(c.bits);
    return std::string();
  };
  for (const bool mpeg2 : {false, true}) {
    for (int precision = 0; precision < (mpeg2 ? 4 : 1); ++precision) {
      size_t next[2] = {0, 0};  // the next luminance and chrominance DC
      while (next[0] < dcs.size() || next[1] < dcs.size()) {
        BitWriter bits;
        for (int b = 0; b < 6; ++b) {
          const int kind = b < 4 ? 0 : 1;
          size_t& i = next[kind];
          while (i < dcs.size() && dcs[i].luma != (kind == 0)) ++i;
          const Dc d = i < dcs.size() ? dcs[i++] : Dc{kind == 0, 0, 0};
          bits.PutBits(code(d));
          if (d.size > 0) bits.Put(d.bits, d.size);
          bits.PutBits("10");  // end_of_block
        }
        for (int k = 0; k < 4; ++k) bits.Put(0, 32);
        MpegBlockContext ctx;
        ctx.intraMatrix = ctx.nonIntraMatrix = ctx.chromaIntraMatrix = ctx.chromaNonIntraMatrix = flat.data();
        ctx.intraDcPrecision = static_cast<uint8_t>(precision);
        ExpectWindowMatchesPlain(bits, ctx, mpeg2, true, 6,
                                 "mpeg2 " + std::to_string(mpeg2) + " precision " + std::to_string(precision) +
                                     " luminance DC " + std::to_string(next[0]) + " chrominance DC " +
                                     std::to_string(next[1]));
      }
    }
  }
}

// ISO/IEC 13818-2 4:2:2 macroblocks, whose chrominance blocks (4 to 7) take
// the chrominance matrices: each block its own matrix on the window too,
// at quantiser scales up to 112.
TEST(BlockParser, Mpeg2ChromaBlocksTakeTheirOwnMatrixOnTheWindow) {
  std::array<uint8_t, 64> luma, chroma, lumaInter, chromaInter;
  for (size_t i = 0; i < 64; ++i) {
    luma[i] = static_cast<uint8_t>(8 + i);
    chroma[i] = static_cast<uint8_t>(255 - 3 * i);
    lumaInter[i] = 16;
    chromaInter[i] = static_cast<uint8_t>(1 + 4 * i);
  }
  std::mt19937 rng(13818);
  for (const int q : {1, 2, 8, 31, 56, 112}) {
    for (const bool intra : {false, true}) {
      for (int n = 0; n < 40; ++n) {
        MpegBlockContext ctx;
        ctx.chromaFormat = 2;
        ctx.intraMatrix = luma.data();
        ctx.chromaIntraMatrix = chroma.data();
        ctx.nonIntraMatrix = lumaInter.data();
        ctx.chromaNonIntraMatrix = chromaInter.data();
        ctx.quantiserScale = static_cast<uint8_t>(q);
        ExpectWindowMatchesPlain(WriteTableBlocks(rng, true, intra, 8), ctx, true, intra, 8,
                                 "q " + std::to_string(q) + " intra " + std::to_string(intra) + " case " +
                                     std::to_string(n));
      }
    }
  }
}

}  // namespace
