// The preview's conversion straight to a smaller size: the picture's own
// samples only (not the macroblock fill beyond them), the same picture as
// the full-size conversion at the full size, and a flat colour kept flat.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "extract/StillRenderer.h"
#include "image/DibImage.h"

namespace {

// 4:2:0 planes of a 20 x 18 picture stored to whole macroblocks (32 x 32):
// the picture mid grey (Y 128, no colour), the fill white with a colour.
struct PaddedPicture {
  static constexpr int kW = 20, kH = 18, kStoredW = 32, kStoredH = 32;
  std::vector<uint8_t> y = std::vector<uint8_t>(kStoredW * kStoredH, 235);
  std::vector<uint8_t> cb = std::vector<uint8_t>(kStoredW / 2 * kStoredH / 2, 40);
  std::vector<uint8_t> cr = std::vector<uint8_t>(kStoredW / 2 * kStoredH / 2, 220);
  const uint8_t* planes[3];
  uint16_t widths[3] = {kStoredW, kStoredW / 2, kStoredW / 2};
  uint16_t heights[3] = {kStoredH, kStoredH / 2, kStoredH / 2};
  PaddedPicture() {
    for (int r = 0; r < kH; ++r)
      for (int c = 0; c < kW; ++c) y[r * kStoredW + c] = 128;
    for (int r = 0; r < kH / 2; ++r)
      for (int c = 0; c < kW / 2; ++c) cb[r * kStoredW / 2 + c] = cr[r * kStoredW / 2 + c] = 128;
    planes[0] = y.data();
    planes[1] = cb.data();
    planes[2] = cr.data();
  }
};

TEST(RenderScaled, TakesThePicturesSamplesOnlyNotTheFill) {
  const PaddedPicture p;
  const CStillRenderer renderer;
  std::vector<uint8_t> scratch;
  for (const auto& [w, h] : {std::pair{10, 9}, std::pair{7, 5}, std::pair{40, 36}}) {
    CDibImage image;
    ASSERT_TRUE(image.Create(w, h, 24));
    ASSERT_TRUE(renderer.RenderScaled(image, PaddedPicture::kW, PaddedPicture::kH, p.planes, p.widths, p.heights,
                                      FrameFlags{}, scratch));
    CDibImage full;
    ASSERT_TRUE(full.Create(PaddedPicture::kW, PaddedPicture::kH, 24));
    renderer.Render(full, p.planes, p.widths, p.heights, FrameFlags{}, scratch);
    const uint8_t grey = full.RowFromTop(0)[0];
    for (int r = 0; r < h; ++r) {
      const uint8_t* row = image.RowFromTop(r);
      for (int i = 0; i < 3 * w; ++i) {
        ASSERT_LE(std::abs(row[i] - grey), 1) << w << "x" << h << " row " << r << " sample " << i;
      }
    }
  }
}

TEST(RenderScaled, AtThePicturesOwnSizeIsTheFullConversion) {
  PaddedPicture p;
  // Some detail, so that a resampling would show.
  for (int r = 0; r < PaddedPicture::kH; ++r)
    for (int c = 0; c < PaddedPicture::kW; ++c) p.y[r * PaddedPicture::kStoredW + c] = uint8_t(16 + 11 * c + 5 * r);
  p.planes[0] = p.y.data();
  const CStillRenderer renderer;
  std::vector<uint8_t> scratch;
  CDibImage scaled, full;
  ASSERT_TRUE(scaled.Create(PaddedPicture::kW, PaddedPicture::kH, 24));
  ASSERT_TRUE(full.Create(PaddedPicture::kW, PaddedPicture::kH, 24));
  ASSERT_TRUE(renderer.RenderScaled(scaled, PaddedPicture::kW, PaddedPicture::kH, p.planes, p.widths, p.heights,
                                    FrameFlags{}, scratch));
  renderer.Render(full, p.planes, p.widths, p.heights, FrameFlags{}, scratch);
  for (int r = 0; r < PaddedPicture::kH; ++r) {
    EXPECT_EQ(std::vector<uint8_t>(scaled.RowFromTop(r), scaled.RowFromTop(r) + 3 * PaddedPicture::kW),
              std::vector<uint8_t>(full.RowFromTop(r), full.RowFromTop(r) + 3 * PaddedPicture::kW))
        << "row " << r;
  }
}

}  // namespace
