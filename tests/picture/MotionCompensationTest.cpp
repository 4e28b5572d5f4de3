// Exact predictions: half-sample interpolation, averaging, chrominance vector
// truncation, field and dual-prime prediction, and references outside the
// plane (ISO/IEC 13818-2 7.6); the fast loops against the plain ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "PictureTestSupport.h"

namespace {

const uint8_t kNoSelect[2][2] = {{0, 0}, {0, 0}};
const int8_t kNoDmv[2] = {0, 0};

struct McFixture : PictureFixture {
  explicit McFixture(int w = 64, int h = 64, int chroma = 1, bool progressive = true) {
    EXPECT_EQ(SetUp(Mpeg2Headers(w, h, chroma, progressive)), MPEG_OK);
  }
  void Picture(uint8_t type, uint8_t structure = FRAME_PICTURE) {
    headers.picture_coding_type = type;
    headers.picture_structure = structure;
    decoder->RotateFrameStores(MpegStoreMove::Open);
  }
  void Vector(int r, int s, int x, int y) {
    View().PMV[r][s][0] = static_cast<int16_t>(x);
    View().PMV[r][s][1] = static_cast<int16_t>(y);
  }
};

TEST(MotionCompensation, HalfSampleInBothDirections) {
  McFixture f;
  f.Picture(PICTURE_P);
  PictureDecoderTestView d = f.View();
  // Around (16, 16): 10 11 / 12 14.
  f.FillAll(d.olderRef, [](int, int x, int y) { return 10 + (x & 1) + 2 * (y & 1) + (((x & 1) && (y & 1)) ? 1 : 0); });
  d.macroblock_type[0] = MB_MOTION_FORWARD;
  f.Vector(0, 0, 1, 1);
  d.PredictMacroblock(16, 16, PRED_FRAME, kNoSelect, kNoDmv, 0);
  EXPECT_EQ(f.At(d.current, 0, 16, 16), 12);  // (10 + 11 + 12 + 14 + 2) >> 2
  EXPECT_EQ(f.At(d.current, 0, 17, 17), 12);  // (14 + 12 + 11 + 10 + 2) >> 2
  // Horizontal only, vertical only.
  f.Vector(0, 0, 1, 0);
  d.PredictMacroblock(16, 16, PRED_FRAME, kNoSelect, kNoDmv, 0);
  EXPECT_EQ(f.At(d.current, 0, 16, 16), 11);  // (10 + 11 + 1) >> 1
  EXPECT_EQ(f.At(d.current, 0, 16, 17), 13);  // (12 + 14 + 1) >> 1
  f.Vector(0, 0, 0, 1);
  d.PredictMacroblock(16, 16, PRED_FRAME, kNoSelect, kNoDmv, 0);
  EXPECT_EQ(f.At(d.current, 0, 16, 16), 11);  // (10 + 12 + 1) >> 1
  EXPECT_EQ(f.At(d.current, 0, 17, 16), 13);  // (11 + 14 + 1) >> 1
  // Whole-sample vector (-4, +6) half samples = (-2, +3) samples.
  f.FillAll(d.olderRef, [](int p, int x, int y) { return p * 100 + x + 2 * y; });
  f.Vector(0, 0, -4, 6);
  d.PredictMacroblock(16, 16, PRED_FRAME, kNoSelect, kNoDmv, 0);
  for (int y = 16; y < 32; ++y)
    for (int x = 16; x < 32; ++x) ASSERT_EQ(f.At(d.current, 0, x, y), (x - 2) + 2 * (y + 3));
  // Chroma (4:2:0): vector (-4, 6) -> (-2, 3) half samples: (-1, 1) whole
  // and a vertical half sample.
  EXPECT_EQ(f.At(d.current, 1, 8, 8), (100 + 7 + 2 * 9 + 100 + 7 + 2 * 10 + 1) >> 1);
}

TEST(MotionCompensation, ForwardAndBackwardAreAveraged) {
  McFixture f;
  f.Picture(PICTURE_B);
  PictureDecoderTestView d = f.View();
  f.FillAll(d.olderRef, [](int, int, int) { return 100; });
  f.FillAll(d.newerRef, [](int, int, int) { return 103; });
  d.macroblock_type[0] = MB_MOTION_FORWARD | MB_MOTION_BACKWARD;
  f.Vector(0, 0, 0, 0);
  f.Vector(0, 1, 3, -5);
  d.PredictMacroblock(32, 16, PRED_FRAME, kNoSelect, kNoDmv, 0);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(f.At(d.current, p, p ? 16 : 32, p ? 8 : 16), 102) << p;  // (100 + 103 + 1) >> 1
    EXPECT_EQ(f.At(d.current, p, p ? 23 : 47, p ? 15 : 31), 102) << p;
  }
  // Backward only: no averaging with what the store held.
  d.macroblock_type[0] = MB_MOTION_BACKWARD;
  d.PredictMacroblock(0, 0, PRED_FRAME, kNoSelect, kNoDmv, 0);
  EXPECT_EQ(f.At(d.current, 0, 0, 0), 103);
}

// 4:2:0 chrominance vectors are the luminance vector halved toward zero:
// -3 half samples becomes -1 (a half-sample step left), not -2.
TEST(MotionCompensation, ChromaVectorTruncatesTowardZero) {
  struct Case {
    int chroma, dx, dy;
    int expected;  // prediction of Cb at chroma (8, 8)
  } cases[] = {
      {1, -3, 0, (7 * 4 + 8 * 4 + 1) >> 1},  // -1: half way between columns 7 and 8
      {1, 3, 0, (8 * 4 + 9 * 4 + 1) >> 1},   // +1
      {2, -3, 0, (7 * 4 + 8 * 4 + 1) >> 1},  // 4:2:2 halves horizontally too
      {3, -3, 0, (6 * 4 + 7 * 4 + 1) >> 1},  // 4:4:4 keeps the vector: -1.5 samples
  };
  for (const Case& c : cases) {
    McFixture f(64, 64, c.chroma);
    f.Picture(PICTURE_P);
    PictureDecoderTestView d = f.View();
    f.FillAll(d.olderRef, [](int p, int x, int) { return p == 1 ? 4 * x : 0; });
    d.macroblock_type[0] = MB_MOTION_FORWARD;
    f.Vector(0, 0, c.dx, c.dy);
    const int bx = c.chroma == 3 ? 8 : 16;
    d.PredictMacroblock(bx, 16, PRED_FRAME, kNoSelect, kNoDmv, 0);
    EXPECT_EQ(f.At(d.current, 1, 8, c.chroma == 1 ? 8 : 16), c.expected) << "chroma " << c.chroma << " dx " << c.dx;
  }
  // Vertical: Cb rows 4 * y; -3 half samples -> -1: rows 7 and 8 averaged.
  McFixture f;
  f.Picture(PICTURE_P);
  PictureDecoderTestView d = f.View();
  f.FillAll(d.olderRef, [](int p, int, int y) { return p == 1 ? 4 * y : 0; });
  d.macroblock_type[0] = MB_MOTION_FORWARD;
  f.Vector(0, 0, 0, -3);
  d.PredictMacroblock(16, 16, PRED_FRAME, kNoSelect, kNoDmv, 0);
  EXPECT_EQ(f.At(d.current, 1, 8, 8), (28 + 32 + 1) >> 1);
}

TEST(MotionCompensation, DualPrimeVectors) {
  struct Case {
    uint8_t structure, topFieldFirst;
    int mx, my;
    int8_t ex, ey;
    int d0x, d0y, d1x, d1y;
  } cases[] = {
      {FRAME_PICTURE, 1, 5, 3, 0, 1, 3, 2, 8, 7},
      {FRAME_PICTURE, 0, 5, 3, 0, 1, 8, 5, 3, 4},
      {FRAME_PICTURE, 1, -5, -3, -1, 0, -4, -3, -9, -4},  // halves round away from zero
      {FRAME_PICTURE, 1, 0, 0, 1, -1, 1, -2, 1, 0},
      {TOP_FIELD, 1, 5, -3, 1, 0, 4, -3, 0, 0},
      {BOTTOM_FIELD, 1, 5, -3, 1, 0, 4, -1, 0, 0},
  };
  for (const Case& c : cases) {
    McFixture f(64, 64, 1, false);
    f.headers.picture_structure = c.structure;
    f.headers.top_field_first = c.topFieldFirst;
    const int8_t dm[2] = {c.ex, c.ey};
    int out[2][2];
    f.View().DeriveDualPrimeVectors(dm, c.mx, c.my, out);
    EXPECT_EQ(out[0][0], c.d0x) << c.mx << "," << c.my;
    EXPECT_EQ(out[0][1], c.d0y) << c.mx << "," << c.my;
    if (c.structure == FRAME_PICTURE) {
      EXPECT_EQ(out[1][0], c.d1x) << c.mx << "," << c.my;
      EXPECT_EQ(out[1][1], c.d1y) << c.mx << "," << c.my;
    }
  }
}

// Dual prime in a frame picture: each field is the average of the same-parity
// prediction and the opposite-parity one with the derived vector.
TEST(MotionCompensation, DualPrimeFramePrediction) {
  McFixture f(64, 64, 1, false);
  f.headers.top_field_first = 1;
  f.Picture(PICTURE_P);
  PictureDecoderTestView d = f.View();
  // Even (top) rows 40, odd (bottom) rows 80.
  f.FillAll(d.olderRef, [](int, int, int y) { return (y & 1) ? 80 : 40; });
  d.macroblock_type[0] = MB_MOTION_FORWARD;
  f.Vector(0, 0, 0, 0);
  const int8_t dm[2] = {0, 0};
  d.PredictMacroblock(16, 16, PRED_DUAL_PRIME, kNoSelect, dm, 0);
  // Same parity (no averaging) then opposite parity averaged: (40 + 80 + 1) >> 1.
  EXPECT_EQ(f.At(d.current, 0, 16, 16), 60);
  EXPECT_EQ(f.At(d.current, 0, 16, 17), 60);
  EXPECT_EQ(f.At(d.current, 1, 8, 8), 60);
}

// Field prediction in a frame picture: each field of the macroblock takes the
// selected reference field with the vertical vector in field lines.
TEST(MotionCompensation, FieldPredictionInAFramePicture) {
  McFixture f(64, 64, 1, false);
  f.Picture(PICTURE_P);
  PictureDecoderTestView d = f.View();
  f.FillAll(d.olderRef, [](int, int x, int y) { return y * 2 + (x & 1); });
  d.macroblock_type[0] = MB_MOTION_FORWARD;
  // Top field from the bottom reference field, one field line down (stored
  // doubled as a frame vector: 2 * 2 half samples); bottom field from the top
  // field with no motion.
  f.Vector(0, 0, 0, 4);
  f.Vector(1, 0, 0, 0);
  const uint8_t select[2][2] = {{1, 0}, {0, 0}};
  d.PredictMacroblock(16, 16, PRED_FIELD, select, kNoDmv, 0);
  // Row 16 (top field line 8) <- bottom field line 9 = frame row 19.
  EXPECT_EQ(f.At(d.current, 0, 16, 16), 19 * 2);
  EXPECT_EQ(f.At(d.current, 0, 16, 18), 21 * 2);
  // Row 17 (bottom field line 8) <- top field line 8 = frame row 16.
  EXPECT_EQ(f.At(d.current, 0, 16, 17), 16 * 2);
}

// The second field of a P frame predicts from the first field of the same
// frame (the newer reference) when it selects the opposite parity.
TEST(MotionCompensation, SecondFieldPredictsFromTheFirst) {
  McFixture f(64, 64, 1, false);
  PictureDecoderTestView d = f.View();
  f.headers.picture_coding_type = PICTURE_P;
  f.headers.picture_structure = TOP_FIELD;
  d.RotateFrameStores(MpegStoreMove::Advance);
  f.FillAll(d.olderRef, [](int, int, int) { return 10; });
  f.FillAll(d.newerRef, [](int, int, int y) { return (y & 1) ? 0 : 200; });  // first field: top rows 200
  f.headers.picture_structure = BOTTOM_FIELD;
  f.secondField = 1;
  d.RotateFrameStores(MpegStoreMove::Advance);
  d.macroblock_type[0] = MB_MOTION_FORWARD;
  f.Vector(0, 0, 0, 0);
  const uint8_t fromTop[2][2] = {{0, 0}, {0, 0}};
  d.PredictMacroblock(0, 0, PRED_FIELD, fromTop, kNoDmv, 0);
  EXPECT_EQ(f.At(d.newerRef, 0, 0, 1), 200);   // bottom field line 0
  EXPECT_EQ(f.At(d.newerRef, 0, 0, 31), 200);  // bottom field line 15
  EXPECT_EQ(f.At(d.newerRef, 0, 0, 0), 200);   // top field untouched
  const uint8_t fromBottom[2][2] = {{1, 0}, {1, 0}};
  d.PredictMacroblock(16, 0, PRED_FIELD, fromBottom, kNoDmv, 0);
  EXPECT_EQ(f.At(d.newerRef, 0, 16, 1), 10);  // same parity: the previous frame
}

// Vectors far outside the picture read the nearest sample of the same field
// inside the plane; nothing outside the plane buffers is read.
TEST(MotionCompensation, ReferencesOutsideThePlaneAreClamped) {
  McFixture f(32, 32, 1, false);
  f.Picture(PICTURE_P);
  PictureDecoderTestView d = f.View();
  f.FillAll(d.olderRef, [](int, int x, int y) { return 4 * x + y; });
  d.macroblock_type[0] = MB_MOTION_FORWARD;
  f.Vector(0, 0, -2001, -3001);
  d.PredictMacroblock(16, 16, PRED_FRAME, kNoSelect, kNoDmv, 0);
  // Frame prediction extends the frame's edges: both fields read (0, 0).
  EXPECT_EQ(f.At(d.current, 0, 16, 16), 0);
  EXPECT_EQ(f.At(d.current, 0, 16, 17), 0);
  f.Vector(0, 0, 2001, 3001);
  d.PredictMacroblock(16, 16, PRED_FRAME, kNoSelect, kNoDmv, 0);
  EXPECT_EQ(f.At(d.current, 0, 31, 31), 4 * 31 + 31);
  EXPECT_EQ(f.At(d.current, 0, 31, 30), 4 * 31 + 31);
  // Field prediction from the bottom field, far down: the last bottom line.
  const uint8_t select[2][2] = {{1, 1}, {1, 1}};
  f.Vector(0, 0, 1, 999);
  f.Vector(1, 0, 1, 999);
  d.PredictMacroblock(0, 16, PRED_FIELD, select, kNoDmv, 0);
  EXPECT_EQ(f.At(d.current, 0, 0, 16), (4 * 0 + 31 + 4 * 1 + 31 + 1) >> 1);
  // A vector that only just leaves the plane on the right (half sample).
  f.Vector(0, 0, 1, 0);
  d.PredictMacroblock(16, 0, PRED_FRAME, kNoSelect, kNoDmv, 0);
  EXPECT_EQ(f.At(d.current, 0, 31, 0), 4 * 31);
  EXPECT_EQ(f.At(d.current, 0, 30, 0), (4 * 30 + 4 * 31 + 1) >> 1);
}

// Frame prediction splits into two field halves so that a weight of 2 can
// suppress one of them (spatial scalability weights).
TEST(MotionCompensation, WeightPairSuppressesAHalf) {
  McFixture f(32, 32, 1, false);
  f.Picture(PICTURE_P);
  PictureDecoderTestView d = f.View();
  f.FillAll(d.olderRef, [](int, int, int) { return 90; });
  f.FillAll(d.current, [](int, int, int) { return 30; });
  d.macroblock_type[0] = MB_MOTION_FORWARD;
  f.Vector(0, 0, 0, 0);
  d.PredictMacroblock(0, 0, PRED_FRAME, kNoSelect, kNoDmv, 2 + 3 * 0);  // top suppressed
  EXPECT_EQ(f.At(d.current, 0, 0, 0), 30);
  EXPECT_EQ(f.At(d.current, 0, 0, 1), 90);
  d.PredictMacroblock(16, 0, PRED_FRAME, kNoSelect, kNoDmv, 1 + 3 * 1);  // both averaged
  EXPECT_EQ(f.At(d.current, 0, 16, 0), 60);
}

// The fast prediction loops against the plain ones: every half-sample case,
// with and without averaging, luminance and chrominance widths of every
// chroma format, frame and field prediction, vectors inside the plane and
// across its edges, on random samples.
TEST(MotionCompensation, FastLoopsMatchThePlainLoops) {
  std::mt19937 rng(76);
  for (int chroma = 1; chroma <= 3; ++chroma) {
    McFixture f(64, 64, chroma, false);
    PictureDecoderTestView d = f.View();
    f.Picture(PICTURE_B);
    std::uniform_int_distribution<int> sample(0, 255), vec(-40, 40), mb(0, 3), bit(0, 1);
    for (uint8_t* const* store : {d.olderRef, d.newerRef, d.current})
      f.FillAll(store, [&](int, int, int) { return sample(rng); });
    std::vector<uint8_t> before[3], fast[3];
    for (int n = 0; n < 400; ++n) {
      const bool field = n % 2 == 1;
      const uint8_t select[2][2] = {{static_cast<uint8_t>(bit(rng)), static_cast<uint8_t>(bit(rng))},
                                    {static_cast<uint8_t>(bit(rng)), static_cast<uint8_t>(bit(rng))}};
      d.macroblock_type[0] = static_cast<uint8_t>((n % 3 != 1 ? MB_MOTION_FORWARD : 0) |
                                                  (n % 3 != 0 ? MB_MOTION_BACKWARD : 0));
      for (int r = 0; r < 2; ++r)
        for (int s = 0; s < 2; ++s) f.Vector(r, s, vec(rng), field ? 2 * vec(rng) : vec(rng));
      const int bx = 16 * mb(rng), by = 16 * mb(rng);
      for (int p = 0; p < 3; ++p)
        before[p].assign(d.current[p], d.current[p] + f.PlaneWidth(p) * f.PlaneHeight(p));
      d.UsePlainPaths(false);
      d.PredictMacroblock(bx, by, field ? PRED_FIELD : PRED_FRAME, select, kNoDmv, 0);
      for (int p = 0; p < 3; ++p) {
        fast[p].assign(d.current[p], d.current[p] + f.PlaneWidth(p) * f.PlaneHeight(p));
        std::copy(before[p].begin(), before[p].end(), d.current[p]);
      }
      d.UsePlainPaths(true);
      d.PredictMacroblock(bx, by, field ? PRED_FIELD : PRED_FRAME, select, kNoDmv, 0);
      for (int p = 0; p < 3; ++p)
        ASSERT_TRUE(std::equal(fast[p].begin(), fast[p].end(), d.current[p]))
            << "chroma format " << chroma << " case " << n << " plane " << p;
    }
  }
}

}  // namespace
