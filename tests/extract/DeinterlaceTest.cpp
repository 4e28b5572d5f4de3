// The deinterlacers on planes whose fields are told apart by value: the
// field kept is the one that comes first in display order, whichever parity
// it has; a still picture passes the adaptive one unchanged; a comb is what
// it removes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>
#include <ostream>

#include "extract/Deinterlace.h"

namespace {

constexpr int32_t kW = 9, kH = 8;

// Top field (even rows) at value top, bottom field (odd rows) at bottom.
std::vector<uint8_t> Comb(uint8_t top, uint8_t bottom) {
  std::vector<uint8_t> p(kW * kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) p[y * kW + x] = (y & 1) ? bottom : top;
  return p;
}

std::vector<uint8_t> Deinterlaced(const std::vector<uint8_t>& in, DeinterlaceMode mode, bool firstIsTop) {
  std::vector<uint8_t> out(in.size(), 0);
  DeinterlacePlane(in.data(), out.data(), kW, kH, mode, firstIsTop);
  return out;
}

struct CombCase {
  DeinterlaceMode mode;
  bool firstIsTop;
  int expected;  // every sample of the result
};
void PrintTo(const CombCase& c, std::ostream* os) {
  *os << "mode " << static_cast<int>(c.mode) << (c.firstIsTop ? ", top first" : ", bottom first") << ", expected "
      << c.expected;
}

class OnAComb : public ::testing::TestWithParam<CombCase> {};

TEST_P(OnAComb, KeepsTheFirstFieldOrMixes) {
  const CombCase& c = GetParam();
  const std::vector<uint8_t> out = Deinterlaced(Comb(40, 200), c.mode, c.firstIsTop);
  for (int32_t y = 0; y < kH; ++y) {
    // Blend's edge rows mix with themselves, and adaptive keeps a second-field
    // row at an edge (it has a first-field row on one side only): only the
    // inner rows are even.
    if (c.mode != DeinterlaceMode::Field && (y == 0 || y == kH - 1)) continue;
    for (int32_t x = 0; x < kW; ++x) EXPECT_EQ(out[y * kW + x], c.expected) << "row " << y << " column " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OnAComb,
    ::testing::Values(CombCase{DeinterlaceMode::Field, true, 40}, CombCase{DeinterlaceMode::Field, false, 200},
                      CombCase{DeinterlaceMode::Adaptive, true, 40},
                      CombCase{DeinterlaceMode::Adaptive, false, 200},
                      // (40 + 2 x 200 + 40 + 2) / 4 and (200 + 2 x 40 + 200 + 2) / 4
                      CombCase{DeinterlaceMode::Blend, true, 120}, CombCase{DeinterlaceMode::Blend, false, 120}));

TEST(Deinterlace, StillDetailAndOffPassUnchanged) {
  // A vertical ramp with fine texture: the second field agrees with the
  // first field around it, so adaptive weaves it as it is.
  std::vector<uint8_t> still(kW * kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) still[y * kW + x] = static_cast<uint8_t>(30 + 20 * y + (x & 1) * 3);
  EXPECT_EQ(Deinterlaced(still, DeinterlaceMode::Adaptive, true), still);
  EXPECT_EQ(Deinterlaced(still, DeinterlaceMode::Adaptive, false), still);
  EXPECT_EQ(Deinterlaced(Comb(40, 200), DeinterlaceMode::Off, true), Comb(40, 200));
}

TEST(Deinterlace, OneRowPlanesAreCopied) {
  const std::vector<uint8_t> row = {1, 2, 3, 250};
  for (const DeinterlaceMode mode : {DeinterlaceMode::Blend, DeinterlaceMode::Field, DeinterlaceMode::Adaptive}) {
    std::vector<uint8_t> out(row.size());
    DeinterlacePlane(row.data(), out.data(), 4, 1, mode, false);
    EXPECT_EQ(out, row);
  }
}

}  // namespace
