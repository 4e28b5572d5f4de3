// Motion vector reconstruction (ISO/IEC 13818-2 7.6.3.1; ISO/IEC 11172-2
// 2.4.4.2): the wrap into the f_code range, full-pel vectors and the
// residual-free case of f_code 1.
#include <gtest/gtest.h>

#include "decoder/picture/MotionWindows.h"

TEST(MotionVectors, DeltaWrapAndFullPel) {
  struct Case {
    int pred, rSize, code, residual;
    bool fullPel;
    int expected;
  } cases[] = {
      {0, 0, 1, 0, false, 1},
      {0, 0, -1, 0, false, -1},
      {10, 0, 3, 0, false, 13},
      {15, 0, 1, 0, false, -16},     // 16 wraps to -16 (range -16..15)
      {-16, 0, -1, 0, false, 15},
      {120, 3, 1, 7, false, -128},   // 128 becomes -128 with r_size 3
      {-120, 3, -1, 0, false, -121},
      {-128, 3, -1, 0, false, 127},  // -129 becomes 127
      {6, 2, 2, 3, false, 6 + 4 + 3 + 1},
      {6, 2, -2, 3, false, 6 - (4 + 3 + 1)},
      {7, 1, 0, 1, false, 7},        // motion_code 0 leaves the predictor
      {10, 0, 2, 0, true, 14},       // full pel: 5 + 2 = 7 samples, kept as 14
      {-6, 0, -1, 0, true, -8},
      {30, 0, 1, 0, true, -32},      // 15 + 1 wraps to -16 samples
      {5, 3, 16, 7, false, 5 + 128 - 256},    // the largest delta, wrapped
      {-5, 3, -16, 7, false, -5 - 128 + 256},
      // A predictor outside the range (a field vector of a frame picture
      // doubled) wraps by the vector's value, whatever the sign of the
      // delta, motion_code 0 included.
      {40, 0, -1, 0, false, 39 - 32},
      {-40, 0, 1, 0, false, -39 + 32},
      {40, 0, 0, 0, false, 40 - 32},
      {200, 2, -3, 1, false, 190 - 128},  // delta -(2 * 4 + 1 + 1)
      {-250, 3, 0, 0, false, -250 + 256},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplyMotionDelta(static_cast<int16_t>(c.pred), c.rSize, c.code, c.residual, c.fullPel), c.expected)
        << "pred " << c.pred << " r_size " << c.rSize << " code " << c.code << " residual " << c.residual;
  }
}
