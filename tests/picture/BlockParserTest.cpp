// The four block decoders on hand-written bits: de-quantisation values worked
// out from ISO/IEC 11172-2 2.4.4 and ISO/IEC 13818-2 7.4, both escape forms,
// the table variants, scans and matrices, intra DC prediction, D pictures,
// data partitioning, and the errors that must stop a block without writing
// outside it.
#include <gtest/gtest.h>

#include <array>

#include "decoder/picture/BlockParser.h"
#include "BlockTestReader.h"
#include "decoder/picture/Idct.h"
#include "decoder/picture/VlcTables.h"

namespace {

using Matrix = std::array<uint8_t, 64>;

Matrix Flat(uint8_t v) {
  Matrix m;
  m.fill(v);
  return m;
}

// A block with guard entries on both sides that must stay untouched.
struct GuardedBlock {
  std::array<int16_t, 64 + 32> raw{};
  GuardedBlock() { raw.fill(0x5A5A); std::fill(raw.begin() + 16, raw.begin() + 80, int16_t{0}); }
  int16_t* data() { return raw.data() + 16; }
  int16_t operator[](int i) const { return raw[static_cast<size_t>(i + 16)]; }
  bool GuardsIntact() const {
    for (int i = 0; i < 16; ++i)
      if (raw[static_cast<size_t>(i)] != 0x5A5A || raw[static_cast<size_t>(80 + i)] != 0x5A5A) return false;
    return true;
  }
  int NonZero() const {
    int n = 0;
    for (int i = 0; i < 64; ++i) n += (*this)[i] != 0;
    return n;
  }
};

struct Fixture {
  Matrix intra = Flat(16), nonIntra = Flat(16), chromaIntra = Flat(16), chromaNonIntra = Flat(16);
  int16_t pred[3] = {0, 0, 0};
  MpegBlockContext ctx;
  Fixture() {
    ctx.intraMatrix = intra.data();
    ctx.nonIntraMatrix = nonIntra.data();
    ctx.chromaIntraMatrix = chromaIntra.data();
    ctx.chromaNonIntraMatrix = chromaNonIntra.data();
    ctx.dcDctPred = pred;
    ctx.quantiserScale = 1;
  }
};

enum class Kind { kIntra1, kIntra2, kInter1, kInter2 };

bool Parse(Kind k, MpegBlockContext& ctx, int16_t* block) {
  switch (k) {
    case Kind::kIntra1: return ParseIntraBlockV1(ctx, block);
    case Kind::kIntra2: return ParseIntraBlockV2(ctx, block);
    case Kind::kInter1: return ParseInterBlockV1(ctx, block);
    case Kind::kInter2: return ParseInterBlockV2(ctx, block);
  }
  return false;
}

// Intra blocks start with luminance DC size 0 ('100': DC 0).
const char* kDc0 = "100";
const char* kEob = "10";

}  // namespace

TEST(BlockParser, Mpeg1IntraDequantisationExamples) {
  struct Case {
    const char* code;  // one coefficient at scan index 1, with its sign
    int16_t expected;
  };
  // q = 1, W = 16: level 1 -> 16 >> 3 = 2, made odd: 1; level 3 -> 6 -> 5.
  const Case cases[] = {{"11 0", 1}, {"0010 1 0", 5}, {"0010 1 1", -5}, {"0100 0", 3}};
  for (const Case& c : cases) {
    Fixture f;
    BitWriter w;
    w.PutBits(kDc0);
    w.PutBits(c.code);
    w.PutBits(kEob);
    BlockTestReader r(w);
    f.ctx.readers[0] = &r;
    GuardedBlock b;
    ASSERT_TRUE(ParseIntraBlockV1(f.ctx, b.data())) << c.code;
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], c.expected) << c.code;
    EXPECT_EQ(b.NonZero(), 1);
    EXPECT_EQ(r.BitsRead(), w.BitCount());
  }
}

TEST(BlockParser, InterDequantisationExamples) {
  // MPEG-1 non-intra: level 1, W = 16, q = 2: (3 * 32) >> 4 = 6 -> 5.
  // MPEG-2 non-intra: level -1, W = 16, q = 2: -((3 * 32) >> 5) = -3.
  struct Case {
    Kind kind;
    const char* code;
    int16_t expected;
  };
  const Case cases[] = {{Kind::kInter1, "1 0", 5}, {Kind::kInter1, "1 1", -5},
                        {Kind::kInter2, "1 1", -3}, {Kind::kInter2, "1 0", 3}};
  for (const Case& c : cases) {
    Fixture f;
    f.ctx.quantiserScale = 2;
    BitWriter w;
    w.PutBits(c.code);  // first coefficient: '1s' is run 0, level 1
    w.PutBits(kEob);
    BlockTestReader r(w);
    f.ctx.readers[0] = &r;
    GuardedBlock b;
    ASSERT_TRUE(Parse(c.kind, f.ctx, b.data()));
    EXPECT_EQ(b[0], c.expected);
    EXPECT_EQ(b.NonZero(), 1);
    EXPECT_EQ(r.BitsRead(), w.BitCount());
  }
}

TEST(BlockParser, FirstAndNextVariantsOfTableZero) {
  // '1s' first is run 0 level 1; later '11s' is run 0 level 1 and '10' ends.
  Fixture f;
  f.ctx.quantiserScale = 16;  // MPEG-2 non-intra, level 1: (3 * 16 * 16) >> 5 = 24
  BitWriter w;
  w.PutBits("1 0");    // position 0: +1
  w.PutBits("11 1");   // scan 1 (raster 1): -1
  w.PutBits("011 0");  // run 1: scan 3 (raster 16): +1
  w.PutBits(kEob);
  w.PutBits("1111");   // not part of the block
  BlockTestReader r(w);
  f.ctx.readers[0] = &r;
  GuardedBlock b;
  ASSERT_TRUE(ParseInterBlockV2(f.ctx, b.data()));
  EXPECT_EQ(b[0], 24);
  EXPECT_EQ(b[1], -24);
  EXPECT_EQ(b[16], 24);
  EXPECT_EQ(b.NonZero(), 3);
  EXPECT_EQ(r.BitsRead(), w.BitCount() - 4);
}

TEST(BlockParser, Mpeg2EscapeLevels) {
  struct Case {
    uint32_t level;
    bool ok;
    int16_t expected;
  };
  // Intra, W = 16, q = 1: the stored value is the level itself.
  const Case cases[] = {{0x801, true, -2047}, {0x7FF, true, 2047}, {0x001, true, 1},
                        {0xFFF, true, -1},    {0x800, false, 0},   {0x000, false, 0}};
  for (const Case& c : cases) {
    Fixture f;
    BitWriter w;
    w.PutBits(kDc0);
    w.PutBits("0000 01");
    w.Put(2, 6);  // run 2: scan 3 (raster 16)
    w.Put(c.level, 12);
    w.PutBits(kEob);
    BlockTestReader r(w);
    f.ctx.readers[0] = &r;
    GuardedBlock b;
    EXPECT_EQ(ParseIntraBlockV2(f.ctx, b.data()), c.ok) << std::hex << c.level;
    EXPECT_EQ(f.ctx.error, !c.ok);
    EXPECT_EQ(b[16], c.expected) << std::hex << c.level;
    EXPECT_TRUE(b.GuardsIntact());
  }
}

TEST(BlockParser, Mpeg1EscapeLevels) {
  struct Case {
    std::vector<uint32_t> bytes;
    int16_t expected;  // intra, W = 8, q = 1: the level made odd
  };
  const Case cases[] = {
      {{0x80, 0x01}, -255},  // 0x80 then 0x01: -255
      {{0x00, 0x80}, 127},   // 0x00 then 0x80: +128, made odd
      {{0x05}, 5},
      {{0xFB}, -5},
      {{0x7F}, 127},
      {{0x81}, -127},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.intra = Flat(8);
    BitWriter w;
    w.PutBits(kDc0);
    w.PutBits("0000 01");
    w.Put(0, 6);
    for (uint32_t byte : c.bytes) w.Put(byte, 8);
    w.PutBits(kEob);
    BlockTestReader r(w);
    f.ctx.readers[0] = &r;
    GuardedBlock b;
    ASSERT_TRUE(ParseIntraBlockV1(f.ctx, b.data()));
    EXPECT_EQ(b[1], c.expected);
    EXPECT_EQ(r.BitsRead(), w.BitCount());
  }
}

TEST(BlockParser, Mpeg2LargeProductsSaturateBeforeTheClamp) {
  // Level 2047 with W = 255 and q = 112: (2047 * 255 * 112) >> 4 = 3653895,
  // far beyond 16 bits. Kept as the saturated 16-bit value, so that the
  // clamp of ISO/IEC 13818-2 7.4.3 gives 2047 (-2048), not a wrapped value.
  for (uint32_t level : {0x7FFu, 0x801u}) {
    Fixture f;
    f.intra = Flat(255);
    f.ctx.quantiserScale = 112;
    BitWriter w;
    w.PutBits(kDc0);
    w.PutBits("0000 01");
    w.Put(0, 6);
    w.Put(level, 12);
    w.PutBits(kEob);
    BlockTestReader r(w);
    f.ctx.readers[0] = &r;
    GuardedBlock b;
    ASSERT_TRUE(ParseIntraBlockV2(f.ctx, b.data()));
    EXPECT_EQ(b[1], level == 0x7FF ? 32767 : -32768);
    ClampAndToggle(b.data());
    EXPECT_EQ(b[1], level == 0x7FF ? 2047 : -2048);
  }
  // The MPEG-1 rule clamps itself.
  Fixture f;
  f.intra = Flat(255);
  f.ctx.quantiserScale = 31;
  BitWriter w;
  w.PutBits(kDc0);
  w.PutBits("0000 01");
  w.Put(0, 6);
  w.Put(0x80, 8);
  w.Put(0x01, 8);
  w.PutBits(kEob);
  BlockTestReader r(w);
  f.ctx.readers[0] = &r;
  GuardedBlock b;
  ASSERT_TRUE(ParseIntraBlockV1(f.ctx, b.data()));
  EXPECT_EQ(b[1], -2048);
}

TEST(BlockParser, BrokenBlocksRaiseTheErrorFlagAndStayInside) {
  struct Case {
    const char* name;
    Kind kind;
    std::string bits;
  };
  const Case cases[] = {
      // run 63 after position 0 reaches 64
      {"runs past 63", Kind::kInter2, "1 0 0000 01 111111 000000000001 10"},
      {"runs past 63, MPEG-1", Kind::kInter1, "1 0 0000 01 111111 00000001 10"},
      // every position filled, then one more coefficient instead of end_of_block
      {"65th coefficient", Kind::kInter1, std::string("1 0") + [] {
         std::string s;
         for (int i = 0; i < 64; ++i) s += "11 0";
         return s;
       }() + "10"},
      {"12 leading zeros", Kind::kInter2, "0000 0000 0000 1111 1111"},
      {"12 leading zeros later", Kind::kIntra2, "100 11 0 0000 0000 0000 0111"},
      {"12 leading zeros, MPEG-1", Kind::kIntra1, "100 0000 0000 0000 1"},
      {"forbidden escape level", Kind::kInter2, "0000 01 000000 100000000000 10"},
  };
  for (const Case& c : cases) {
    Fixture f;
    BitWriter w;
    w.PutBits(c.bits);
    BlockTestReader r(w);
    f.ctx.readers[0] = &r;
    GuardedBlock b;
    EXPECT_FALSE(Parse(c.kind, f.ctx, b.data())) << c.name;
    EXPECT_TRUE(f.ctx.error) << c.name;
    EXPECT_TRUE(b.GuardsIntact()) << c.name;
  }
}

TEST(BlockParser, AFullBlockEndsAtPosition63) {
  // 64 coefficients fill the block exactly; the end_of_block then follows.
  Fixture f;
  BitWriter w;
  w.PutBits("1 0");
  for (int i = 1; i < 64; ++i) w.PutBits("11 0");
  w.PutBits(kEob);
  BlockTestReader r(w);
  f.ctx.readers[0] = &r;
  GuardedBlock b;
  ASSERT_TRUE(ParseInterBlockV1(f.ctx, b.data()));
  EXPECT_EQ(b.NonZero(), 64);
  EXPECT_TRUE(b.GuardsIntact());
}

TEST(BlockParser, IntraDcPredictionSizesAndPrecision) {
  // Luminance size 3 '101': bits '011' -> 3 - 8 + 1 = -4, bits '101' -> +5.
  // Sizes of 11: nine 1 bits (luminance), ten 1 bits (chrominance).
  struct Case {
    uint8_t blockIndex;
    const char* bits;
    uint8_t precision;
    int16_t pred;      // dc_dct_pred after the block
    int16_t expected;  // MPEG-2 coefficient 0: pred << (3 - precision)
  };
  const Case cases[] = {
      {0, "101 011", 0, -4, -32},
      {0, "101 101", 0, 5, 40},
      {0, "1111 1111 1 111 1111 1111", 3, 2047, 2047},
      {0, "1111 1111 1 000 0000 0000", 3, -2047, -2047},
      {4, "1111 1111 11 100 0000 0000", 2, 1024, 2048},
      {5, "01 1", 1, 1, 4},
      {0, "100", 0, 0, 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.ctx.blockIndex = c.blockIndex;
    f.ctx.intraDcPrecision = c.precision;
    BitWriter w;
    w.PutBits(c.bits);
    w.PutBits(kEob);
    BlockTestReader r(w);
    f.ctx.readers[0] = &r;
    GuardedBlock b;
    ASSERT_TRUE(ParseIntraBlockV2(f.ctx, b.data())) << c.bits;
    const int cc = c.blockIndex < 4 ? 0 : 1 + (c.blockIndex & 1);
    EXPECT_EQ(f.pred[cc], c.pred) << c.bits;
    EXPECT_EQ(b[0], c.expected) << c.bits;
    EXPECT_EQ(r.BitsRead(), w.BitCount()) << c.bits;
  }
  // The predictor carries from block to block of a component; MPEG-1 scales by 8.
  Fixture f;
  BitWriter w;
  w.PutBits("101 101 10");  // +5
  w.PutBits("101 011 10");  // -4
  BlockTestReader r(w);
  f.ctx.readers[0] = &r;
  GuardedBlock b1, b2;
  ASSERT_TRUE(ParseIntraBlockV1(f.ctx, b1.data()));
  f.ctx.blockIndex = 1;
  ASSERT_TRUE(ParseIntraBlockV1(f.ctx, b2.data()));
  EXPECT_EQ(b1[0], 40);
  EXPECT_EQ(b2[0], 8);
  EXPECT_EQ(f.pred[0], 1);
}

TEST(BlockParser, DPictureBlocksEndAfterTheDc) {
  Fixture f;
  f.ctx.dPicture = true;
  BitWriter w;
  w.PutBits("101 101");
  w.PutBits("1");  // end_of_macroblock, left to the caller
  BlockTestReader r(w);
  f.ctx.readers[0] = &r;
  GuardedBlock b;
  ASSERT_TRUE(ParseIntraBlockV1(f.ctx, b.data()));
  EXPECT_EQ(b[0], 40);
  EXPECT_EQ(r.BitsRead(), 6);
}

TEST(BlockParser, TableOneScansAndMatrices) {
  // Table one: '10s' is run 0 level 1, '0110' end_of_block, '110s' level 2.
  {
    Fixture f;
    f.ctx.intraVlcFormat = true;
    BitWriter w;
    w.PutBits(kDc0);
    w.PutBits("10 0 110 1 0110");
    BlockTestReader r(w);
    f.ctx.readers[0] = &r;
    GuardedBlock b;
    ASSERT_TRUE(ParseIntraBlockV2(f.ctx, b.data()));
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(b[8], -2);
    EXPECT_EQ(r.BitsRead(), w.BitCount());
  }
  // MPEG-1 intra blocks always use table zero: the same bits mean
  // end_of_block at once.
  {
    Fixture f;
    f.ctx.intraVlcFormat = true;
    BitWriter w;
    w.PutBits(kDc0);
    w.PutBits("10");
    BlockTestReader r(w);
    f.ctx.readers[0] = &r;
    GuardedBlock b;
    ASSERT_TRUE(ParseIntraBlockV1(f.ctx, b.data()));
    EXPECT_EQ(b.NonZero(), 0);
  }
  // Alternate scan: scan index 1 is raster 8 (zig-zag: raster 1); MPEG-1
  // ignores alternate_scan.
  for (Kind k : {Kind::kInter2, Kind::kInter1}) {
    Fixture f;
    f.ctx.alternateScan = true;
    BitWriter w;
    w.PutBits("011 0 10");  // run 1 level 1 as the first coefficient
    BlockTestReader r(w);
    f.ctx.readers[0] = &r;
    GuardedBlock b;
    ASSERT_TRUE(Parse(k, f.ctx, b.data()));
    // Level 1, W = 16, q = 1: MPEG-2 (3 * 16) >> 5 = 1; MPEG-1 48 >> 4 = 3.
    EXPECT_EQ(b[k == Kind::kInter2 ? 8 : 1], k == Kind::kInter2 ? 1 : 3);
    EXPECT_EQ(b.NonZero(), 1);
  }
  // Weighting matrices: chroma matrices for chrominance blocks of 4:2:2 and
  // 4:4:4 in MPEG-2 only. Non-intra level 1 at q = 1: (3 * W) >> 5.
  struct Case {
    Kind kind;
    uint8_t chromaFormat;
    uint8_t blockIndex;
    int16_t expected;
  };
  const Case cases[] = {
      {Kind::kInter2, 1, 4, 3},   // W 32 (non-intra)
      {Kind::kInter2, 2, 4, 6},   // W 64 (chroma non-intra)
      {Kind::kInter2, 3, 11, 6},
      {Kind::kInter2, 2, 3, 3},   // luminance
      {Kind::kInter1, 2, 4, 5},   // MPEG-1: (3 * 32) >> 4 = 6 -> 5
  };
  for (const Case& c : cases) {
    Fixture f;
    f.nonIntra = Flat(32);
    f.chromaNonIntra = Flat(64);
    f.ctx.chromaFormat = c.chromaFormat;
    f.ctx.blockIndex = c.blockIndex;
    BitWriter w;
    w.PutBits("1 0 10");
    BlockTestReader r(w);
    f.ctx.readers[0] = &r;
    GuardedBlock b;
    ASSERT_TRUE(Parse(c.kind, f.ctx, b.data()));
    EXPECT_EQ(b[0], c.expected) << int(c.chromaFormat) << " " << int(c.blockIndex);
  }
}

TEST(BlockParser, DataPartitioningSwitchesReaders) {
  // priority_breakpoint 64: an intra block reads its DC and first AC
  // coefficient from the base partition, the rest (and end_of_block) from the
  // second; a non-intra block its first coefficient. Below 64 everything
  // comes from the second partition.
  struct Case {
    Kind kind;
    uint8_t breakpoint;
    const char* base;
    const char* second;
  };
  const Case cases[] = {
      {Kind::kIntra2, 64, "101 101 11 0", "11 0 10"},
      {Kind::kIntra2, 65, "101 101 11 0 11 0", "10"},
      {Kind::kIntra2, 10, "", "101 101 11 0 11 0 10"},
      {Kind::kInter2, 64, "1 0", "11 0 10"},  // the first '1s' is run 0 level 1
  };
  for (const Case& c : cases) {
    Fixture f;
    f.ctx.dataPartitioning = true;
    f.ctx.priorityBreakpoint = c.breakpoint;
    BitWriter w0, w1;
    w0.PutBits(c.base);
    w1.PutBits(c.second);
    BlockTestReader r0(w0), r1(w1);
    f.ctx.readers[0] = &r0;
    f.ctx.readers[1] = &r1;
    GuardedBlock b;
    ASSERT_TRUE(Parse(c.kind, f.ctx, b.data())) << int(c.breakpoint);
    EXPECT_EQ(r0.BitsRead(), w0.BitCount()) << int(c.breakpoint);
    EXPECT_EQ(r1.BitsRead(), w1.BitCount()) << int(c.breakpoint);
    EXPECT_EQ(f.ctx.layer, 1);
  }
  // Without data partitioning a breakpoint means nothing and the second
  // reader is never touched.
  Fixture f;
  f.ctx.priorityBreakpoint = 64;
  BitWriter w;
  w.PutBits("1 0 11 0 10");
  BlockTestReader r(w);
  f.ctx.readers[0] = &r;
  GuardedBlock b;
  ASSERT_TRUE(ParseInterBlockV2(f.ctx, b.data()));
  EXPECT_EQ(f.ctx.layer, 0);
  EXPECT_EQ(r.BitsRead(), w.BitCount());
}

TEST(BlockParser, DamagedPredictorsAndMissingPartitionStaySafe) {
  // A predictor driven far out of range by a damaged stream: the DC is
  // saturated to 16 bits instead of wrapping.
  Fixture f;
  f.pred[0] = 30000;
  BitWriter w;
  w.PutBits("1111 1111 1 111 1111 1111 10");  // +2047
  BlockTestReader r(w);
  f.ctx.readers[0] = &r;
  GuardedBlock b;
  ASSERT_TRUE(ParseIntraBlockV1(f.ctx, b.data()));
  EXPECT_EQ(f.pred[0], 32047);  // 32047 * 8 is beyond 16 bits
  EXPECT_EQ(b[0], 32767);

  // Data partitioning without a second reader: an error, not a crash.
  Fixture g;
  g.ctx.dataPartitioning = true;
  g.ctx.priorityBreakpoint = 10;
  g.ctx.readers[0] = &r;
  GuardedBlock c;
  EXPECT_FALSE(ParseInterBlockV2(g.ctx, c.data()));
  EXPECT_TRUE(g.ctx.error);
}
