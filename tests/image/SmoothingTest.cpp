// The three smoothing kernels, their untouched borders, and the centred crop.
#include <gtest/gtest.h>

#include "image/DibImage.h"
#include "ImageTestUtil.h"

using namespace imgtest;

namespace {

// Writes the dot alone, so the black around it relies on Create handing out zeroed pixels. Size
// should be odd for a true centre: 5 puts the dot at (2, 2), 3 at (1, 1).
CDibImage WhiteDotOnBlack(int32_t size) {
  CDibImage img;
  img.Create(size, size, 24);
  uint8_t* p = img.RowFromTop(size / 2) + (size / 2) * 3;
  p[0] = p[1] = p[2] = 255;
  return img;
}

// Filters the image in place and passes on the kernel's result; any level other than 1 or 2 runs
// the strong kernel.
bool Apply(CDibImage& img, int level) {
  switch (level) {
    case 1: return img.SmoothWeak();
    case 2: return img.SmoothNormal();
    default: return img.SmoothStrong();
  }
}

}  // namespace

TEST(Smoothing, WhiteDotSpreadsByTheKernelWeights) {
  struct Case {
    int level;
    int centre, side, corner;
  };
  // Weak 2/1/0 over 6, normal 15/10/0 over 55, strong 4/2/1 over 16, truncated.
  const Case cases[] = {{1, 85, 42, 0}, {2, 69, 46, 0}, {3, 63, 31, 15}};
  // Weak gives 2 x 255 / 6 = 85 at the centre and 255 / 6 = 42.5, cut to 42, at the sides; the
  // strong corner is 255 / 16 = 15.9, cut to 15.
  for (const Case& c : cases) {
    CDibImage img = WhiteDotOnBlack(5);
    ASSERT_TRUE(Apply(img, c.level));
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 5; ++x) {
        // Distances from the dot at (2, 2): a sum of 1 picks the four side neighbours, 1 and 1 the
        // four diagonals, and everything further out must stay black.
        const int dx = std::abs(x - 2), dy = std::abs(y - 2);
        int want = 0;
        if (dx == 0 && dy == 0) want = c.centre;
        else if (dx + dy == 1) want = c.side;
        else if (dx == 1 && dy == 1) want = c.corner;
        EXPECT_EQ(Bgr(img, x, y), (std::vector<int>{want, want, want}))
            << "level " << c.level << " at " << x << "," << y;
      }
    }
  }
}

TEST(Smoothing, ChannelsAreFilteredSeparatelyAndFlatAreasKeepTheirValue) {
  CDibImage img;
  img.Create(4, 4, 24);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = img.RowFromTop(y) + x * 3;
      p[0] = 10;
      p[1] = 200;
      p[2] = 255;
    }
  }
  // The image is not rebuilt between levels, so each kernel filters the previous one's output.
  // That works because the weights add up to the divisor, as in 200 x 6 / 6 = 200.
  for (int level = 1; level <= 3; ++level) {
    ASSERT_TRUE(Apply(img, level));
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(Bgr(img, x, y), (std::vector<int>{10, 200, 255}));
    }
  }
}

TEST(Smoothing, OnlyPixelsWithAllEightNeighboursChange) {
  for (int level = 1; level <= 3; ++level) {
    // No pixel of a 2 x 2 image has eight neighbours, so the call must succeed and leave the block
    // byte for byte as it was.
    CDibImage small = MakePattern(2, 2);
    const std::vector<uint8_t> before(small.Block(), small.Block() + small.BlockSize());
    ASSERT_TRUE(Apply(small, level));
    EXPECT_EQ(std::vector<uint8_t>(small.Block(), small.Block() + small.BlockSize()), before);

    // A white centre in a black 3 x 3: the border would pick up some white
    // if it were filtered.
    CDibImage three = WhiteDotOnBlack(3);
    ASSERT_TRUE(Apply(three, level));
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 3; ++x) {
        if (x == 1 && y == 1) {
          EXPECT_LT(Bgr(three, x, y)[0], 255) << "level " << level;
        } else {
          EXPECT_EQ(Bgr(three, x, y), (std::vector<int>{0, 0, 0})) << "level " << level;
        }
      }
    }
  }
}

TEST(Smoothing, RefusesEmptyAndNon24BitImages) {
  CDibImage empty;
  EXPECT_FALSE(empty.SmoothWeak());
  CDibImage gray;
  ASSERT_TRUE(gray.Create(8, 8, 8));
  EXPECT_FALSE(gray.SmoothNormal());
  EXPECT_FALSE(gray.SmoothStrong());
}

TEST(CropCentre, OddSurplusLeavesTheExtraRowAtBottomAndColumnAtRight) {
  CDibImage img = MakePattern(5, 5);
  ASSERT_TRUE(img.CropCentre(4, 4));
  ASSERT_EQ(img.Width(), 4);
  ASSERT_EQ(img.Height(), 4);
  // CropCentre changes its image in place, so the comparison needs a second, identical pattern.
  // The surplus of 1 halves to 0, hence equal coordinates on both sides.
  const CDibImage original = MakePattern(5, 5);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Bgr(img, x, y), Bgr(original, x, y));
  }
  CDibImage wide = MakePattern(9, 4);
  ASSERT_TRUE(wide.CropCentre(4, 2));  // 2 columns from the left, 1 row from the top
  const CDibImage wideOriginal = MakePattern(9, 4);
  EXPECT_EQ(Bgr(wide, 0, 0), Bgr(wideOriginal, 2, 1));
  // The last kept pixel, (3, 1), comes from (3 + 2, 1 + 1); of the 5 surplus columns, 3 go from
  // the right.
  EXPECT_EQ(Bgr(wide, 3, 1), Bgr(wideOriginal, 5, 2));
}

TEST(CropCentre, LargerThanTheImageChangesNothing) {
  CDibImage img = MakePattern(5, 5);
  // One oversized side is enough: height 4 would fit, but width 6 exceeds 5, so neither axis is
  // cropped and the call still returns true.
  EXPECT_TRUE(img.CropCentre(6, 4));
  EXPECT_EQ(img.Width(), 5);
  EXPECT_EQ(img.Height(), 5);
  CDibImage empty;
  EXPECT_FALSE(empty.CropCentre(1, 1));
}
