// Frame store geometry, allocation failures, role rotation and the picture
// copy, including a frame completed from two field pictures.
#include <gtest/gtest.h>

#include <vector>

#include "PictureTestSupport.h"

namespace {

// The macroblock row comes from a multiplication by the reciprocal of the
// width; it must equal the quotient for every address of the largest
// pictures, at every width.
TEST(FrameStores, MacroblockRowWithoutDivisionIsExact) {
  // Width 16 gives one macroblock per row, so the row must equal the address itself. The
  // reciprocal then has to reach 2^32, and the product needs more than 32 bits before the shift.
  for (int width : {16, 48, 720, 1920, 2000, 4080, 4096}) {
    PictureFixture f;
    ASSERT_EQ(f.SetUp(PictureFixture::Mpeg2Headers(width, 4096, 1, true)), MPEG_OK) << width;
    PictureDecoderTestView d = f.View();
    // At 4096x4096 this walks 256 * 256 = 65536 addresses, so a rounding error in the reciprocal
    // that only shows at high addresses is still caught.
    for (uint32_t a = 0; a < d.macroblockCount; ++a)
      ASSERT_EQ((a * d.mbWidthReciprocal) >> 32, a / d.mb_width) << width << " " << a;
  }
}

// The first five fields are the input header; the rest are the geometry expected from it.
struct GeometryCase {
  int width, height, chromaFormat;
  bool mpeg2, progressive;
  int mbWidth, mbHeight, chromaWidth, chromaHeight, blockCount;
};

TEST(FrameStores, GeometryFollowsTheSequenceHeader) {
  // Sizes round up to whole macroblocks, and chroma is derived from the rounded size. For 100x50
  // that is 7x4 macroblocks, or 112x64 samples, so 4:2:0 chroma is 56x32 and not 50x25. The block
  // count is 4 luminance blocks plus 2, 4 or 8 chrominance blocks for formats 1, 2 and 3.
  const GeometryCase cases[] = {
      {720, 576, 1, true, false, 45, 36, 360, 288, 6},
      {720, 480, 1, false, true, 45, 30, 360, 240, 6},
      {352, 240, 1, false, true, 22, 15, 176, 120, 6},
      {1920, 1080, 1, true, false, 120, 68, 960, 544, 6},
      {1920, 1080, 1, true, true, 120, 68, 960, 544, 6},
      {720, 576, 2, true, false, 45, 36, 360, 576, 8},
      {176, 144, 3, true, true, 11, 9, 176, 144, 12},
      {100, 50, 1, true, false, 7, 4, 56, 32, 6},
  };
  for (const GeometryCase& c : cases) {
    PictureFixture f;
    MpegHeaders h = PictureFixture::Mpeg2Headers(c.width, c.height, c.chromaFormat, c.progressive);
    ASSERT_EQ(f.SetUp(h, c.mpeg2), MPEG_OK) << c.width << "x" << c.height;
    EXPECT_EQ(f.View().mb_width, c.mbWidth) << c.width << "x" << c.height;
    EXPECT_EQ(f.View().mb_height, c.mbHeight) << c.width << "x" << c.height;
    EXPECT_EQ(f.View().coded_width, 16 * c.mbWidth);
    EXPECT_EQ(f.View().coded_height, 16 * c.mbHeight);
    EXPECT_EQ(f.View().chroma_width, c.chromaWidth);
    EXPECT_EQ(f.View().chroma_height, c.chromaHeight);
    EXPECT_EQ(f.View().blockCount, c.blockCount);
    EXPECT_EQ(f.View().macroblockCount, static_cast<uint32_t>(c.mbWidth * c.mbHeight));
    EXPECT_EQ(f.View().lastError, MPEG_OK);
  }
}

// Formats 1 to 3 are the valid ones. A refusal must leave the decoder as if never set up: closed,
// with no store and no block count.
TEST(FrameStores, UnknownChromaFormatIsRefused) {
  for (int chroma : {0, 4, 255}) {
    PictureFixture f;
    EXPECT_EQ(f.SetUp(PictureFixture::Mpeg2Headers(64, 64, chroma, true)), MPEG_E_UNSUPPORTED) << chroma;
    EXPECT_EQ(f.View().lastError, MPEG_CLOSED);
    EXPECT_EQ(f.View().newerRef[0], nullptr);
    EXPECT_EQ(f.View().blockCount, 0);
  }
}

TEST(FrameStores, SecondSetUpIsRefusedAndReleaseAllowsAnother) {
  PictureFixture f;
  ASSERT_EQ(f.SetUp(PictureFixture::Mpeg2Headers(64, 64, 1, true)), MPEG_OK);
  EXPECT_EQ(f.SetUp(PictureFixture::Mpeg2Headers(64, 64, 1, true)), MPEG_E_STATE);
  // Set-up is accepted only in the closed state, so the stores have to be released before the size
  // can change. The width of 2 macroblocks below shows that the new header took effect.
  f.View().ReleaseFrameStores();
  EXPECT_EQ(f.View().lastError, MPEG_CLOSED);
  EXPECT_EQ(f.SetUp(PictureFixture::Mpeg2Headers(32, 32, 1, true)), MPEG_OK);
  EXPECT_EQ(f.View().mb_width, 2);
}

// A pair is accepted when the base layer announces data partitioning or the second layer announces
// SNR scalability. Even then both layers must agree in size and chroma format, which the last two
// cases break one at a time.
TEST(FrameStores, TwoLayersMustPairUp) {
  struct Case {
    uint8_t baseMode, secondMode;
    int secondWidth, secondChroma;
    int32_t expected;
  } cases[] = {
      {SCALABLE_DATA_PARTITIONING, SCALABLE_NONE, 64, 1, MPEG_OK},
      {SCALABLE_NONE, SCALABLE_SNR, 64, 1, MPEG_OK},
      {SCALABLE_NONE, SCALABLE_NONE, 64, 1, MPEG_E_UNSUPPORTED},
      {SCALABLE_NONE, SCALABLE_SPATIAL, 64, 1, MPEG_E_UNSUPPORTED},
      {SCALABLE_NONE, SCALABLE_SNR, 80, 1, MPEG_E_UNSUPPORTED},
      {SCALABLE_NONE, SCALABLE_SNR, 64, 2, MPEG_E_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    MpegHeaders h0 = PictureFixture::Mpeg2Headers(64, 48, 1, true);
    MpegHeaders h1 = PictureFixture::Mpeg2Headers(c.secondWidth, 48, c.secondChroma, true);
    h0.scalableMode = c.baseMode;
    h1.scalableMode = c.secondMode;
    // The bindings hold pointers to these headers and bytes, so they are declared before the
    // decoder and outlive it.
    uint8_t sf0 = 0, sf1 = 0;
    CMpegPictureDecoder decoder;
    PictureDecoderTestView d(decoder);
    MpegLayerBinding b0{nullptr, &h0, &sf0, true}, b1{nullptr, &h1, &sf1, true};
    EXPECT_EQ(d.SetUpFrameStores(b0, &b1), c.expected);
    // The specific error is only in the return value; after a refusal the decoder itself reports
    // that it is closed.
    EXPECT_EQ(d.lastError, c.expected == MPEG_OK ? MPEG_OK : MPEG_CLOSED);
  }
}

// I P B B P in coded order, then a step back.
TEST(FrameStores, RotationGivesEachPictureItsStore) {
  PictureFixture f;
  ASSERT_EQ(f.SetUp(PictureFixture::Mpeg2Headers(64, 64, 1, true)), MPEG_OK);
  PictureDecoderTestView d = f.View();
  // The starting addresses identify the stores from here on. Rotation exchanges pointers and moves
  // no samples, so each later check is a plain address comparison.
  uint8_t* const a = d.newerRef[0];
  uint8_t* const b = d.olderRef[0];
  uint8_t* const bs = d.bStore[0];
  // The coding type must be in the header before the call, because the rotation depends on it. The
  // type of the picture being left is passed only when stepping back.
  auto step = [&](uint8_t type, MpegStoreMove move, uint8_t left = 0) {
    f.headers.picture_coding_type = type;
    d.RotateFrameStores(move, left);
  };
  step(PICTURE_I, MpegStoreMove::Open);
  EXPECT_EQ(d.current[0], a);
  step(PICTURE_P, MpegStoreMove::Advance);
  EXPECT_EQ(d.current[0], b);
  EXPECT_EQ(d.olderRef[0], a);
  EXPECT_EQ(d.newerRef[0], b);
  step(PICTURE_B, MpegStoreMove::Advance);
  // A B picture gets the separate store and leaves both reference roles alone, so any number of
  // them can follow.
  EXPECT_EQ(d.current[0], bs);
  EXPECT_EQ(d.olderRef[0], a);
  EXPECT_EQ(d.newerRef[0], b);
  step(PICTURE_B, MpegStoreMove::Advance);
  EXPECT_EQ(d.current[0], bs);
  step(PICTURE_P, MpegStoreMove::Advance);
  EXPECT_EQ(d.current[0], a);
  EXPECT_EQ(d.olderRef[0], b);
  // Back from that P to the B before it: no exchange after leaving a B, but
  // leaving the P restores the roles.
  step(PICTURE_B, MpegStoreMove::StepBack, PICTURE_P);
  EXPECT_EQ(d.newerRef[0], b);
  EXPECT_EQ(d.olderRef[0], a);
  EXPECT_EQ(d.current[0], bs);
  step(PICTURE_B, MpegStoreMove::StepBack, PICTURE_B);
  EXPECT_EQ(d.newerRef[0], b);
  // Seeking never exchanges.
  step(PICTURE_P, MpegStoreMove::Open);
  // An Advance to this P would have exchanged the roles and chosen a; Open keeps them and writes
  // to the newer store, b.
  EXPECT_EQ(d.current[0], b);
}

TEST(FrameStores, FieldPairWritesBothFieldsOfOneStore) {
  PictureFixture f;
  ASSERT_EQ(f.SetUp(PictureFixture::Mpeg2Headers(64, 64, 1, false)), MPEG_OK);
  PictureDecoderTestView d = f.View();
  f.headers.picture_coding_type = PICTURE_I;
  f.headers.picture_structure = TOP_FIELD;
  d.RotateFrameStores(MpegStoreMove::Advance);
  uint8_t* const store = d.newerRef[0];
  EXPECT_EQ(d.current[0], store);
  f.headers.picture_structure = BOTTOM_FIELD;
  // This marks the picture as the other half of the same frame, so the next Advance must not
  // exchange the stores again.
  f.secondField = 1;
  d.RotateFrameStores(MpegStoreMove::Advance);
  EXPECT_EQ(d.newerRef[0], store);
  // The bottom field starts one row down: 64 bytes in luminance and 32 in 4:2:0 chrominance.
  EXPECT_EQ(d.current[0], store + 64);
  EXPECT_EQ(d.current[1], d.newerRef[1] + 32);
  EXPECT_EQ(d.current[2], d.newerRef[2] + 32);
}

// Output buffers for the picture copy. The pointers refer to this object's own vectors, so a
// copied Planes would still point into the source.
struct Planes {
  std::vector<uint8_t> data[3];
  uint8_t* ptr[3];
  uint16_t w[3] = {}, h[3] = {};
  explicit Planes(size_t n) {
    for (int p = 0; p < 3; ++p) {
      // The filler makes samples that the copy did not write recognizable. Each plane gets n
      // bytes, so n must cover the luminance plane, the largest.
      data[p].assign(n, 0xEE);
      ptr[p] = data[p].data();
    }
  }
};

TEST(FrameStores, CopyOfAFramePicture) {
  PictureFixture f;
  ASSERT_EQ(f.SetUp(PictureFixture::Mpeg2Headers(352, 288, 1, true)), MPEG_OK);
  PictureDecoderTestView d = f.View();
  f.headers.picture_coding_type = PICTURE_I;
  d.RotateFrameStores(MpegStoreMove::Open);
  // Plane, column and row carry different weights, so a swapped plane or a wrong row step changes
  // the value.
  f.FillAll(d.current, [](int p, int x, int y) { return (p * 50 + x + 3 * y) & 255; });
  Planes out(352 * 288);
  ASSERT_EQ(d.CopyPicture(out.ptr, out.w, out.h, false), 1);
  EXPECT_EQ(out.w[0], 352);
  EXPECT_EQ(out.w[1], 176);
  EXPECT_EQ(out.w[2], 176);
  EXPECT_EQ(out.h[0], 288);
  EXPECT_EQ(out.h[1], 144);
  EXPECT_EQ(out.h[2], 144);
  // Output rows are packed at the picture width. The last sample is 351 + 861 = 1212, which is 188
  // after masking.
  EXPECT_EQ(out.data[0][287 * 352 + 351], (351 + 3 * 287) & 255);
  EXPECT_EQ(out.data[2][143 * 176 + 175], (100 + 175 + 3 * 143) & 255);
  EXPECT_EQ(out.data[0][352 * 288 - 1 + 0], (351 + 3 * 287) & 255);
}

// Odd sizes: the packed planes keep the last luminance column and row, and
// chroma rounds up so it covers them.
TEST(FrameStores, CopyOfAnOddSizedFrame) {
  PictureFixture f;
  ASSERT_EQ(f.SetUp(PictureFixture::Mpeg2Headers(35, 19, 1, true)), MPEG_OK);
  PictureDecoderTestView d = f.View();
  d.RotateFrameStores(MpegStoreMove::Open);
  // The coded area is 48x32, and even there the largest value is 160 + 23 + 30 = 213, so no mask
  // is needed.
  f.FillAll(d.current, [](int p, int x, int y) { return p * 80 + x + 2 * y; });
  Planes out(48 * 32);
  ASSERT_EQ(d.CopyPicture(out.ptr, out.w, out.h, false), 1);
  EXPECT_EQ(out.w[0], 35);
  EXPECT_EQ(out.h[0], 19);
  EXPECT_EQ(out.w[1], 18);
  EXPECT_EQ(out.h[1], 10);
  EXPECT_EQ(out.data[0][18 * 35 + 34], 34 + 36);
  EXPECT_EQ(out.data[1][9 * 18 + 17], 80 + 17 + 18);
  EXPECT_EQ(out.data[0][19 * 35], 0xEE);  // nothing written past the plane
}

// A first field asked for on its own comes out as the rows of that field; the
// second field completes the frame, which comes out whole with every row in
// place, whichever field came first.
TEST(FrameStores, CopyAfterFieldPictures) {
  for (bool topFirst : {true, false}) {
    PictureFixture f;
    ASSERT_EQ(f.SetUp(PictureFixture::Mpeg2Headers(720, 576, 1, false)), MPEG_OK);
    PictureDecoderTestView d = f.View();
    f.headers.picture_coding_type = PICTURE_I;
    f.headers.picture_structure = topFirst ? TOP_FIELD : BOTTOM_FIELD;
    f.secondField = 0;
    d.RotateFrameStores(MpegStoreMove::Advance);
    // The fill goes through the newer reference, which starts at frame row 0, so it covers the
    // rows of both fields whichever one is current.
    f.FillAll(d.newerRef, [](int p, int x, int y) { return (p * 40 + x + y) & 255; });

    Planes out(720 * 576);
    ASSERT_EQ(d.CopyPicture(out.ptr, out.w, out.h, false), 1);
    EXPECT_EQ(out.w[0], 720);
    EXPECT_EQ(out.h[0], 288);
    EXPECT_EQ(out.h[1], 144);
    EXPECT_EQ(out.h[2], 144);
    const int parity = topFirst ? 0 : 1;
    // Row 5 of a field is frame row 10 for the top field and 11 for the bottom one, so the
    // expected luminance is 17 or 18.
    EXPECT_EQ(out.data[0][5 * 720 + 7], (7 + 2 * 5 + parity) & 255);
    EXPECT_EQ(out.data[1][5 * 360 + 7], (40 + 7 + 2 * 5 + parity) & 255);

    f.headers.picture_structure = topFirst ? BOTTOM_FIELD : TOP_FIELD;
    f.secondField = 1;
    d.RotateFrameStores(MpegStoreMove::Advance);
    Planes whole(720 * 576);
    ASSERT_EQ(d.CopyPicture(whole.ptr, whole.w, whole.h, false), 1);
    EXPECT_EQ(whole.h[0], 576);
    EXPECT_EQ(whole.h[1], 288);
    // Rows of both parities at the top and bottom edges show whether the fields were interleaved
    // in the right order.
    for (int y : {0, 1, 2, 3, 574, 575}) {
      EXPECT_EQ(whole.data[0][y * 720 + 9], (9 + y) & 255) << "row " << y << " top first " << topFirst;
    }
    for (int y : {0, 1, 286, 287}) EXPECT_EQ(whole.data[2][y * 360 + 3], (80 + 3 + y) & 255) << y;
  }
}

}  // namespace
