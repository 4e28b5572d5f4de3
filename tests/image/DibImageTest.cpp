// The packed DIB: Create's block, the block check of Attach, and the
// conversions of every readable depth into 24 bits.
#include <gtest/gtest.h>

#include "image/DibImage.h"
#include "ImageTestUtil.h"

using namespace imgtest;

// Checks the packed DIB class on blocks built byte by byte, so each expected offset, stride and
// colour can be worked out by hand. Blocks come from Create, or from MakeInfoDib and hand-filled
// core headers passed to Attach; the readable depths then go through ConvertTo24Bit. Results are
// read back through Bgr, which counts rows from the top although the block stores the bottom row
// first. Failure cases also look at IsEmpty, because a refused Create, Attach or conversion must
// leave no image behind.
TEST(DibImage, CreateMakesZeroedBottomUpBlockWithInfoHeader) {
  CDibImage img;
  ASSERT_TRUE(img.Create(5, 3, 24));
  EXPECT_EQ(img.Width(), 5);
  EXPECT_EQ(img.Height(), 3);
  EXPECT_EQ(img.Stride(), 16);  // 15 bytes padded to 4
  EXPECT_EQ(img.GetBitsPerPixel(), 24);
  ASSERT_EQ(img.BlockSize(), 40u + 3 * 16);
  const uint8_t* h = img.Block();
  EXPECT_EQ(dib::Get32(h), 40u);
  EXPECT_EQ(dib::Get16(h + 12), 1u);   // planes
  EXPECT_EQ(dib::Get32(h + 16), 0u);   // BI_RGB
  EXPECT_EQ(dib::Get32(h + 32), 0u);   // no colour table at 24 bits
  EXPECT_EQ(img.PixelData(), img.Block() + 40);
  EXPECT_EQ(img.RowFromTop(0), img.PixelData() + 2 * 16);  // top row is last in memory
  for (size_t i = 40; i < img.BlockSize(); ++i) ASSERT_EQ(img.Block()[i], 0);
}

TEST(DibImage, CreateZeroByZeroHoldsOnlyTheHeader) {
  CDibImage img;
  ASSERT_TRUE(img.Create(0, 0, 24));
  // Emptiness means having no block, not having no pixels: a 0 x 0 image still owns its 40-byte
  // header.
  EXPECT_FALSE(img.IsEmpty());
  EXPECT_EQ(img.BlockSize(), 40u);
  EXPECT_EQ(img.Width(), 0);
}

TEST(DibImage, CreateRefusesNegativeAbsurdAndUnknownSizes) {
  CDibImage img;
  // A good image comes first, so that the IsEmpty check after the refused Create shows the old
  // block was dropped rather than kept.
  ASSERT_TRUE(img.Create(2, 2, 24));
  EXPECT_FALSE(img.Create(-1, 2, 24));
  EXPECT_TRUE(img.IsEmpty());
  EXPECT_FALSE(img.Create(65536, 1, 24));
  // Each side is below the 65536 refused above, so here the total size decides: 40000 rows of
  // 120000 bytes are 4,800,000,000 bytes, more than 32 bits can count.
  EXPECT_FALSE(img.Create(40000, 40000, 24));
  EXPECT_FALSE(img.Create(2, 2, 2));
  EXPECT_TRUE(img.IsEmpty());
}

TEST(DibImage, SharedFunctionsFollowTheHeader) {
  // biClrUsed 20 on an 8-bit DIB: a 20-entry table, rows 80 bytes after the header.
  std::vector<uint8_t> b = MakeInfoDib({.width = 4, .height = 1, .bits = 8, .clrUsed = 20, .tableEntries = 20, .rowBytes = 4});
  EXPECT_EQ(ColourCountOf(b.data()), 20);
  EXPECT_EQ(ColourTableBytesOf(b.data()), 80u);
  EXPECT_EQ(PixelDataOf(b.data()), b.data() + 40 + 80);
  // biClrUsed is truncated to 16 bits; 0 means "by depth".
  Put32(b, 32, 0x10005);
  EXPECT_EQ(ColourCountOf(b.data()), 5);
  Put32(b, 32, 0);
  EXPECT_EQ(ColourCountOf(b.data()), 256);
  // Any size field other than 40 is a core header: 16-bit sizes, 3-byte entries.
  std::vector<uint8_t> core(12 + 2 * 3 + 4, 0);
  // Core header layout: size at 0, then 16-bit width at 4, height at 6, planes at 8 and bits at
  // 10. One bit per pixel gives two colours, hence a table of 2 x 3 = 6 bytes.
  Put32(core, 0, 12);
  Put16(core, 4, 9);
  Put16(core, 6, 2);
  Put16(core, 8, 1);
  Put16(core, 10, 1);
  EXPECT_EQ(WidthOf(core.data()), 9);
  EXPECT_EQ(HeightOf(core.data()), 2);
  EXPECT_EQ(ColourTableBytesOf(core.data()), 6u);
  // Strides round the row's bits up to whole 4-byte units: 9 bits become 4 bytes, 72 bits (9
  // bytes) become 12, and 24 bits (3 bytes) become 4.
  EXPECT_EQ(StrideOf(9, 1), 4);
  EXPECT_EQ(StrideOf(3, 24), 12);
  EXPECT_EQ(StrideOf(1, 24), 4);
}

TEST(DibImage, AttachRefusesBlocksThatDoNotHoldWhatTheyDescribe) {
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    bool ok;
  };
  // The 16 row bytes are enough for a 2 x 2 picture, so the sign of the height is the sole reason
  // to refuse this block.
  std::vector<uint8_t> negative = MakeInfoDib({.width = 2, .height = 2, .rowBytes = 16});
  Put32(negative, 8, static_cast<uint32_t>(-2));
  std::vector<uint8_t> hugeHeader = MakeInfoDib({.width = 1, .height = 1, .rowBytes = 4});
  Put32(hugeHeader, 0, 0xFFFFFFF0u);  // read as a core header whose rows start far away
  std::vector<uint8_t> tinyHeader = MakeInfoDib({.width = 1, .height = 1, .rowBytes = 4});
  Put32(tinyHeader, 0, 4);
  // A 2 x 2 24-bit picture needs two rows of 8 bytes, so 16 row bytes pass and 15 fail. The 8-bit
  // case leaves biClrUsed at 0, which calls for 256 entries or 1024 bytes of table, while its
  // block ends after 44 bytes.
  const std::vector<Case> cases = {
      {"empty", {}, false},
      {"exact 2x2 24-bit", MakeInfoDib({.width = 2, .height = 2, .rowBytes = 16}), true},
      {"one byte short", MakeInfoDib({.width = 2, .height = 2, .rowBytes = 15}), false},
      {"colour table missing", MakeInfoDib({.width = 4, .height = 1, .bits = 8, .rowBytes = 4}), false},
      {"negative height", negative, false},
      {"absurd width", MakeInfoDib({.width = 1 << 30, .height = 1, .rowBytes = 4}), false},
      {"header size beyond block", hugeHeader, false},
      {"header size below a core header", tinyHeader, false},
      {"zero bits", MakeInfoDib({.width = 1, .height = 1, .bits = 0, .rowBytes = 4}), false},
  };
  for (const Case& c : cases) {
    CDibImage img;
    // Starting from a filled image makes the IsEmpty check below meaningful: a refused Attach must
    // also discard what was held before.
    img.Create(1, 1, 24);
    EXPECT_EQ(img.Attach(c.block), c.ok) << c.what;
    EXPECT_EQ(img.IsEmpty(), !c.ok) << c.what;
  }
}

TEST(DibImage, OneBitRowsReadMostSignificantBitFirst) {
  // 10 pixels: first byte 0b10110010 gives pixels 0-7, the second byte's two
  // high bits (0b01......) pixels 8 and 9.
  std::vector<uint8_t> b = MakeInfoDib({.width = 10, .height = 1, .bits = 1, .tableEntries = 2,
                                        .table = {0x000000, 0xFF8040}, .rowBytes = 4});
  // The rows start at 48, after the 40-byte header and two 4-byte table entries.
  b[48] = 0xB2;
  b[49] = 0x40;
  CDibImage img;
  ASSERT_TRUE(img.Attach(b));
  ASSERT_TRUE(img.ConvertTo24Bit());
  ASSERT_EQ(img.GetBitsPerPixel(), 24);
  const int expected[10] = {1, 0, 1, 1, 0, 0, 1, 0, 0, 1};
  for (int x = 0; x < 10; ++x) {
    const std::vector<int> want = expected[x] ? std::vector<int>{0x40, 0x80, 0xFF} : std::vector<int>{0, 0, 0};
    EXPECT_EQ(Bgr(img, x, 0), want) << "pixel " << x;
  }
}

TEST(DibImage, FourBitOddWidthTakesLastPixelFromHighNibble) {
  // 3 pixels per row, two rows: row bytes 0x12 0x3F, then 0x45 0x6F.
  std::vector<uint8_t> b = MakeInfoDib({.width = 3, .height = 2, .bits = 4, .tableEntries = 16, .rowBytes = 8});
  // The largest entry is 15 x 10 = 150, so each blue value fits a byte and names its index. Taking
  // the unused low nibble F by mistake would show up as 150.
  for (uint32_t i = 0; i < 16; ++i) b[40 + i * 4] = static_cast<uint8_t>(i * 10);  // blue = 10 x index
  const size_t rows = 40 + 64;
  b[rows + 0] = 0x12;  // bottom row in memory
  b[rows + 1] = 0x3F;
  b[rows + 4] = 0x45;  // top row
  b[rows + 5] = 0x6F;
  CDibImage img;
  ASSERT_TRUE(img.Attach(b));
  ASSERT_TRUE(img.ConvertTo24Bit());
  // Row 1 from the top is the first row in memory, so it yields the nibbles 1, 2 and 3.
  EXPECT_EQ(Bgr(img, 0, 1)[0], 10);
  EXPECT_EQ(Bgr(img, 1, 1)[0], 20);
  EXPECT_EQ(Bgr(img, 2, 1)[0], 30);  // high nibble of 0x3F
  EXPECT_EQ(Bgr(img, 0, 0)[0], 40);
  EXPECT_EQ(Bgr(img, 2, 0)[0], 60);
}

TEST(DibImage, EightBitIndexBeyondTheTableReadsBlack) {
  // Entry 0 is deliberately not black, so an index that fell back to it would be noticed. Entry
  // 200 would lie at byte 40 + 200 x 4 = 840, far outside this 124-byte block.
  std::vector<uint8_t> b = MakeInfoDib({.width = 2, .height = 1, .bits = 8, .clrUsed = 20, .tableEntries = 20,
                                        .table = {0x102030, 0x405060}, .rowBytes = 4});
  b[40 + 80 + 0] = 1;
  b[40 + 80 + 1] = 200;  // beyond the 20-entry table
  CDibImage img;
  ASSERT_TRUE(img.Attach(b));
  ASSERT_TRUE(img.ConvertTo24Bit());
  EXPECT_EQ(Bgr(img, 0, 0), (std::vector<int>{0x60, 0x50, 0x40}));
  EXPECT_EQ(Bgr(img, 1, 0), (std::vector<int>{0, 0, 0}));
}

TEST(DibImage, SixteenAndThirtyTwoBitPixels) {
  std::vector<uint8_t> b16 = MakeInfoDib({.width = 3, .height = 1, .bits = 16, .rowBytes = 8});
  Put16(b16, 40, 0x7FFF);
  // Only bit 15 is set; it belongs to no colour, so the pixel must come out black.
  Put16(b16, 42, 0x8000);
  Put16(b16, 44, (1 << 10) | (2 << 5) | 3);  // red 1, green 2, blue 3
  CDibImage img;
  ASSERT_TRUE(img.Attach(b16));
  ASSERT_TRUE(img.ConvertTo24Bit());
  // Each 5-bit channel is multiplied by 8 without filling the low bits: 31 gives 248, not 255, and
  // blue 3, green 2, red 1 give 24, 16, 8.
  EXPECT_EQ(Bgr(img, 0, 0), (std::vector<int>{248, 248, 248}));
  EXPECT_EQ(Bgr(img, 1, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Bgr(img, 2, 0), (std::vector<int>{24, 16, 8}));

  std::vector<uint8_t> b32 = MakeInfoDib({.width = 1, .height = 1, .bits = 32, .rowBytes = 4});
  b32[40] = 1;
  b32[41] = 2;
  b32[42] = 3;
  // The fourth byte of a 32-bit pixel is not a colour and must not reach the result.
  b32[43] = 99;
  ASSERT_TRUE(img.Attach(b32));
  ASSERT_TRUE(img.ConvertTo24Bit());
  EXPECT_EQ(Bgr(img, 0, 0), (std::vector<int>{1, 2, 3}));
}

TEST(DibImage, CoreHeaderTableHoldsThreeByteEntries) {
  std::vector<uint8_t> core(12 + 2 * 3 + 4, 0);
  Put32(core, 0, 12);
  Put16(core, 4, 2);
  Put16(core, 6, 1);
  Put16(core, 8, 1);
  Put16(core, 10, 1);
  // Entry 1 starts at byte 15. Reading the table in 4-byte steps would start it at 16 and give 8,
  // 7, 0x40 instead of 9, 8, 7.
  core[12 + 3] = 9;   // entry 1: blue 9, green 8, red 7
  core[12 + 4] = 8;
  core[12 + 5] = 7;
  core[18] = 0x40;    // pixels 0, 1
  CDibImage img;
  ASSERT_TRUE(img.Attach(core));
  ASSERT_TRUE(img.ConvertTo24Bit());
  EXPECT_EQ(Bgr(img, 0, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Bgr(img, 1, 0), (std::vector<int>{9, 8, 7}));
}

TEST(DibImage, ConvertTo24BitLeavesA24BitImageAlone) {
  CDibImage img = MakePattern(3, 3);
  // The copy spans the whole block, so a change to the header or the row padding would fail the
  // comparison as well as one to the pixels.
  const std::vector<uint8_t> before(img.Block(), img.Block() + img.BlockSize());
  ASSERT_TRUE(img.ConvertTo24Bit());
  EXPECT_EQ(std::vector<uint8_t>(img.Block(), img.Block() + img.BlockSize()), before);
}

TEST(DibImage, ConvertTo24BitOfAnUnreadableDepthEmptiesTheImage) {
  CDibImage img;
  // Attach accepts 2 bits per pixel, which Create refuses, because the block holds all the bytes
  // it describes. The depth is turned down only at conversion, and the image is emptied then.
  ASSERT_TRUE(img.Attach(MakeInfoDib({.width = 4, .height = 1, .bits = 2, .clrUsed = 4, .tableEntries = 4, .rowBytes = 4})));
  EXPECT_FALSE(img.ConvertTo24Bit());
  EXPECT_TRUE(img.IsEmpty());
  // With no block at all the conversion has nothing to read and must report failure.
  CDibImage none;
  EXPECT_FALSE(none.ConvertTo24Bit());
}
