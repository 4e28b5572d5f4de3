// Where StoreBlock puts the 8x8 samples of each block of a macroblock: frame
// and field DCT, frame and field pictures, the three chroma formats
// (ISO/IEC 13818-2 6.1.3, Figures 6-13 and 6-14), and the sample arithmetic.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "PictureTestSupport.h"

namespace {

struct StoreCase {
  uint8_t structure;
  uint8_t dctType;
  int chroma;
  int b;
  int plane;
  int x0, y0, rowStep;  // first sample and row step in frame rows of the plane
};

TEST(StoreBlock, EveryCaseLandsWhereTheStandardPutsIt) {
  const int bx = 16, by = 16;  // second macroblock column and row
  const StoreCase cases[] = {
      // luminance, frame picture, frame DCT
      {FRAME_PICTURE, 0, 1, 0, 0, 16, 16, 1},
      {FRAME_PICTURE, 0, 1, 1, 0, 24, 16, 1},
      {FRAME_PICTURE, 0, 1, 2, 0, 16, 24, 1},
      {FRAME_PICTURE, 0, 1, 3, 0, 24, 24, 1},
      // luminance, field DCT: blocks 2 and 3 hold the bottom field
      {FRAME_PICTURE, 1, 1, 0, 0, 16, 16, 2},
      {FRAME_PICTURE, 1, 1, 2, 0, 16, 17, 2},
      {FRAME_PICTURE, 1, 1, 3, 0, 24, 17, 2},
      // luminance, field pictures (by counts field lines)
      {TOP_FIELD, 0, 1, 0, 0, 16, 32, 2},
      {TOP_FIELD, 0, 1, 3, 0, 24, 48, 2},
      {BOTTOM_FIELD, 0, 1, 2, 0, 16, 49, 2},
      // chrominance 4:2:0: frame order even with field DCT
      {FRAME_PICTURE, 0, 1, 4, 1, 8, 8, 1},
      {FRAME_PICTURE, 1, 1, 5, 2, 8, 8, 1},
      {TOP_FIELD, 0, 1, 4, 1, 8, 16, 2},
      {BOTTOM_FIELD, 0, 1, 5, 2, 8, 17, 2},
      // chrominance 4:2:2
      {FRAME_PICTURE, 0, 2, 6, 1, 8, 24, 1},
      {FRAME_PICTURE, 1, 2, 6, 1, 8, 17, 2},
      {FRAME_PICTURE, 1, 2, 7, 2, 8, 17, 2},
      {BOTTOM_FIELD, 0, 2, 7, 2, 8, 49, 2},
      // chrominance 4:4:4: blocks 8..11 are the right half
      {FRAME_PICTURE, 0, 3, 8, 1, 24, 16, 1},
      {FRAME_PICTURE, 0, 3, 11, 2, 24, 24, 1},
      {FRAME_PICTURE, 1, 3, 10, 1, 24, 17, 2},
      {TOP_FIELD, 0, 3, 9, 2, 24, 32, 2},
  };
  for (const StoreCase& c : cases) {
    PictureFixture f;
    ASSERT_EQ(f.SetUp(PictureFixture::Mpeg2Headers(64, 128, c.chroma, false)), MPEG_OK);
    PictureDecoderTestView d = f.View();
    f.headers.picture_coding_type = PICTURE_I;
    f.headers.picture_structure = c.structure;
    d.RotateFrameStores(MpegStoreMove::Open);
    f.FillAll(d.newerRef, [](int, int, int) { return 0; });
    int16_t blk[64];
    for (int i = 0; i < 64; ++i) blk[i] = static_cast<int16_t>(i);  // sample = 128 + raster index
    d.StoreBlock(blk, c.b, bx, by, c.dctType, false);

    std::set<std::pair<int, int>> written;
    for (int y = 0; y < f.PlaneHeight(c.plane); ++y)
      for (int x = 0; x < f.PlaneWidth(c.plane); ++x)
        if (f.At(d.newerRef, c.plane, x, y)) written.insert({x, y});
    for (int p = 0; p < 3; ++p) {
      if (p == c.plane) continue;
      for (int y = 0; y < f.PlaneHeight(p); ++y)
        for (int x = 0; x < f.PlaneWidth(p); ++x)
          ASSERT_EQ(f.At(d.newerRef, p, x, y), 0) << "block " << c.b << " wrote plane " << p;
    }
    EXPECT_EQ(written.size(), 64u) << "block " << c.b << " structure " << int(c.structure);
    for (int r = 0; r < 8; ++r)
      for (int i = 0; i < 8; ++i)
        ASSERT_EQ(f.At(d.newerRef, c.plane, c.x0 + i, c.y0 + r * c.rowStep), 128 + 8 * r + i)
            << "block " << c.b << " dct " << int(c.dctType) << " chroma " << c.chroma << " structure "
            << int(c.structure) << " at row " << r;
  }
}

TEST(StoreBlock, SamplesAreClipped) {
  PictureFixture f;
  ASSERT_EQ(f.SetUp(PictureFixture::Mpeg2Headers(16, 16, 1, true)), MPEG_OK);
  PictureDecoderTestView d = f.View();
  d.RotateFrameStores(MpegStoreMove::Open);
  int16_t blk[64] = {};
  blk[0] = -256;
  blk[1] = 255;
  blk[2] = 100;
  blk[3] = -100;
  d.StoreBlock(blk, 0, 0, 0, 0, false);  // intra: v + 128
  EXPECT_EQ(f.At(d.current, 0, 0, 0), 0);
  EXPECT_EQ(f.At(d.current, 0, 1, 0), 255);
  EXPECT_EQ(f.At(d.current, 0, 2, 0), 228);
  EXPECT_EQ(f.At(d.current, 0, 3, 0), 28);
  d.StoreBlock(blk, 0, 0, 0, 0, true);  // added to the prediction
  EXPECT_EQ(f.At(d.current, 0, 0, 0), 0);
  EXPECT_EQ(f.At(d.current, 0, 1, 0), 255);
  EXPECT_EQ(f.At(d.current, 0, 2, 0), 255);
  EXPECT_EQ(f.At(d.current, 0, 3, 0), 0);
  EXPECT_EQ(f.At(d.current, 0, 4, 0), 128);  // zero residual keeps the prediction
}

}  // namespace
