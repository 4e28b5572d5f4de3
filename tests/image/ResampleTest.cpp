// ResizeToFill's intermediate sizes and crops, and Resize's three regimes:
// span tables, area averaging, the filtered enlargement and changes that
// shrink one axis while enlarging the other.
#include <gtest/gtest.h>

#include "image/DibImage.h"
#include "ImageTestUtil.h"
#include "image/Resample.h"

using namespace imgtest;

namespace {

CDibImage Uniform(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
  CDibImage img;
  img.Create(w, h, 24);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = img.RowFromTop(y) + x * 3;
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
  return img;
}

}  // namespace

TEST(SpanTable, ShrinkAndEnlargeWeights) {
  // 4 cells onto 2: two whole cells of weight 2048 each per output cell.
  const std::vector<SpanEntry> s = MakeSpanTable(4, 2, true);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].w0, 2048);
  EXPECT_EQ(s[0].w1, 0);
  EXPECT_EQ(s[1].w1, -1);
  EXPECT_EQ(s[3].w1, -1);
  // 3 cells onto 2: the middle cell straddles, half in each output cell.
  const std::vector<SpanEntry> t = MakeSpanTable(3, 2, true);
  EXPECT_EQ(t[0].w0, 2730);  // 2 x 4096 / 3
  EXPECT_EQ(t[1].w0, 1365);
  EXPECT_EQ(t[1].w1, 1365);
  EXPECT_EQ(t[2].w1, -1);
  // 3 output cells over 2 source cells: the middle one is half of each.
  const std::vector<SpanEntry> e = MakeSpanTable(3, 2, false);
  EXPECT_EQ(e[0].w0, 4096);
  EXPECT_EQ(e[0].w1, 0);
  EXPECT_EQ(e[1].w0, 2048);
  EXPECT_EQ(e[1].w1, 2048);
  EXPECT_EQ(e[2].w0, 4096);
  EXPECT_EQ(e[2].w1, -1);
}

TEST(FillSize, KeepsTheProportionsAndCoversTheTarget) {
  struct Case {
    int32_t sw, sh, w, h, iw, ih;
  };
  const Case cases[] = {
      {352, 288, 800, 600, 800, 655},  // sx 2.2727 > sy 2.0833
      {320, 240, 640, 480, 640, 480},  // x2, equal factors take the second form
      {352, 240, 1056, 720, 1056, 720}, // x3
      {400, 100, 800, 600, 2400, 600},
      {3, 2, 2, 2, 3, 2},              // 3 x 0.999.. = 3 after rounding halves up
  };
  for (const Case& c : cases) {
    int32_t iw = 0, ih = 0;
    FillSize(c.sw, c.sh, c.w, c.h, &iw, &ih);
    EXPECT_EQ(iw, c.iw) << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h;
    EXPECT_EQ(ih, c.ih) << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h;
  }
}

TEST(ResizeToFill, CropsTwentySevenRowsFromTheTopAndTwentyEightFromTheBottom) {
  // Rows of the source carry their row number in green; after scaling to
  // 800 x 655 the crop keeps rows 27..626 of the intermediate picture.
  CDibImage src;
  src.Create(352, 288, 24);
  for (int32_t y = 0; y < 288; ++y) {
    uint8_t* row = src.RowFromTop(y);
    for (int32_t x = 0; x < 352; ++x) row[x * 3 + 1] = static_cast<uint8_t>(y < 144 ? 0 : 255);
  }
  CDibImage whole;
  whole.Create(800, 655, 24);
  ASSERT_TRUE(ResampleCubic(src.PixelData(), 352, 288, src.Stride(), whole.PixelData(), 800, 655, whole.Stride()));
  CDibImage dst;
  ResizeToFill(src, dst, 800, 600);
  ASSERT_EQ(dst.Width(), 800);
  ASSERT_EQ(dst.Height(), 600);
  for (int32_t y = 0; y < 600; ++y) {
    ASSERT_EQ(Bgr(dst, 400, y), Bgr(whole, 400, y + 27)) << "row " << y;
  }
}

TEST(ResizeToFill, DoublingScalesWithoutCropAndKeepsTheTopOnTop) {
  CDibImage src = MakeGradient(320, 240);
  CDibImage dst;
  ResizeToFill(src, dst, 640, 480);
  ASSERT_EQ(dst.Width(), 640);
  ASSERT_EQ(dst.Height(), 480);
  // Green grows downwards and blue rightwards, as in the source.
  EXPECT_LT(Bgr(dst, 320, 2)[1], 5);
  EXPECT_GT(Bgr(dst, 320, 477)[1], 250);
  EXPECT_LT(Bgr(dst, 2, 240)[0], 5);
  EXPECT_GT(Bgr(dst, 637, 240)[0], 250);
  // An interpolating cubic keeps a flat picture flat.
  CDibImage flat = Uniform(10, 7, 30, 60, 90);
  ResizeToFill(flat, dst, 20, 14);
  for (int32_t y = 0; y < 14; ++y) {
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(Bgr(dst, x, y), (std::vector<int>{30, 60, 90}));
  }
}

TEST(ResizeToFill, EmptySourceLeavesTheDestinationEmpty) {
  CDibImage src;
  CDibImage dst = MakePattern(4, 4);
  ResizeToFill(src, dst, 8, 8);
  EXPECT_TRUE(dst.IsEmpty());
}

TEST(Resize, AreaShrinkAveragesBlocksWithTruncation) {
  // 4 x 4 to 2 x 2: each output byte is the truncated mean of a 2 x 2 block.
  CDibImage img;
  img.Create(4, 4, 24);
  const int values[4][4] = {{255, 255, 0, 1}, {255, 255, 2, 4}, {10, 20, 100, 101}, {30, 41, 102, 102}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = img.RowFromTop(y) + x * 3;
      p[0] = p[1] = p[2] = static_cast<uint8_t>(values[y][x]);
    }
  }
  ASSERT_TRUE(img.Resize(2, 2));
  ASSERT_EQ(img.Width(), 2);
  EXPECT_EQ(Bgr(img, 0, 0)[0], 255);
  EXPECT_EQ(Bgr(img, 1, 0)[0], 1);    // 7 / 4
  EXPECT_EQ(Bgr(img, 0, 1)[0], 25);   // 101 / 4
  EXPECT_EQ(Bgr(img, 1, 1)[0], 101);  // 405 / 4
}

TEST(Resize, SameSizeReturnsTrueUntouched) {
  CDibImage img = MakePattern(6, 5);
  const std::vector<uint8_t> before(img.Block(), img.Block() + img.BlockSize());
  EXPECT_TRUE(img.Resize(6, 5));
  EXPECT_EQ(std::vector<uint8_t>(img.Block(), img.Block() + img.BlockSize()), before);
}

TEST(Resize, EveryRegimeAndMixOfAxesKeepsAFlatPictureFlat) {
  // A flat picture must come out flat at the new size whatever the regime;
  // changes that shrink one axis and enlarge the other used to break this.
  struct Case {
    int32_t w, h, W, H;
  };
  const Case cases[] = {
      {352, 240, 176, 120},  // area shrink
      {352, 240, 500, 300},  // area enlarge
      {100, 80, 320, 200},   // filtered enlarge
      {100, 80, 50, 120},    // width shrinks, height grows
      {100, 80, 150, 40},    // width grows, height shrinks
      {100, 80, 90, 300},    // width shrinks, height more than doubles
      {100, 80, 100, 40},    // only the height shrinks
      {100, 80, 100, 120},   // only the height grows
      {10, 10, 23, 23},      // filtered, not a whole factor
      {7, 5, 3, 2},
  };
  for (const Case& c : cases) {
    CDibImage img = Uniform(c.w, c.h, 200, 100, 50);
    ASSERT_TRUE(img.Resize(c.W, c.H));
    ASSERT_EQ(img.Width(), c.W);
    ASSERT_EQ(img.Height(), c.H);
    int worst = 0;
    for (int32_t y = 0; y < c.H; ++y) {
      for (int32_t x = 0; x < c.W; ++x) {
        const std::vector<int> p = Bgr(img, x, y);
        worst = std::max({worst, std::abs(p[0] - 200), std::abs(p[1] - 100), std::abs(p[2] - 50)});
      }
    }
    // Truncated 12-bit weights may lose one level per pass.
    EXPECT_LE(worst, 2) << c.w << "x" << c.h << " to " << c.W << "x" << c.H;
  }
}

TEST(Resize, MixedAxesScaleEachAxisTheRightWay) {
  // Left half black, right half white; top half black, bottom half white in
  // the blue byte. Width 8 -> 4 (shrink), height 4 -> 8 (area enlarge).
  CDibImage img;
  img.Create(8, 4, 24);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      uint8_t* p = img.RowFromTop(y) + x * 3;
      p[0] = y < 2 ? 0 : 255;
      p[2] = x < 4 ? 0 : 255;
    }
  }
  ASSERT_TRUE(img.Resize(4, 8));
  ASSERT_EQ(img.Width(), 4);
  ASSERT_EQ(img.Height(), 8);
  for (int32_t y = 0; y < 8; ++y) {
    EXPECT_EQ(Bgr(img, 0, y)[2], 0);
    EXPECT_GE(Bgr(img, 3, y)[2], 254);
  }
  for (int32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(Bgr(img, x, 0)[0], 0);
    EXPECT_GE(Bgr(img, x, 7)[0], 254);
  }
}

TEST(Resize, FilteredEnlargeByANonWholeFactorHasNoBlackEdge) {
  // 4 -> 9 columns: the last output centre lies more than half a cell beyond
  // the last source column, which once weighted nothing and came out black.
  CDibImage img = Uniform(4, 4, 90, 90, 90);
  ASSERT_TRUE(img.Resize(9, 9));
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(Bgr(img, 8, i)[0], 90);
    EXPECT_EQ(Bgr(img, i, 8)[0], 90);
  }
}

TEST(Resize, FilteredEnlargeRepeatsPixelsAtAWholeFactor) {
  // x3: output position i takes the source position nearest to i / 3, so
  // outputs 3x - 1 .. 3x + 1 repeat source x; at 3x all eight neighbours are
  // equal and the smoothing pass keeps the value.
  CDibImage img = MakePattern(4, 3);
  const CDibImage original = MakePattern(4, 3);
  ASSERT_TRUE(img.Resize(12, 9));
  for (int32_t y = 1; y < 3; ++y) {
    for (int32_t x = 1; x < 4; ++x) EXPECT_EQ(Bgr(img, 3 * x, 3 * y), Bgr(original, x, y));
  }
}
