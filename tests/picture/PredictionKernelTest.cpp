// The prediction loops of every processor level (DecoderRoutines.h) against
// the plain ones, loop by loop: each width, each half-sample case with and
// without the averaging of B pictures, source rows one line apart and two
// (a field of a frame), and samples near 0 and 255, where the four-sample
// mean's byte arithmetic would go wrong first.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "FastTables.h"
#include "decoder/picture/DecoderRoutines.h"

namespace {

TEST(MotionCompensation, FastLoopsMatchThePlainLoopsForEveryCase) {
  std::mt19937 rng(7604);
  constexpr int kLine = 40;
  const DecoderRoutines& plain = RoutinesFor(CpuLevel::Plain);
  struct Width {
    int index, w;
  };
  const Width widths[] = {{kPredictWidth16, 16}, {kPredictWidth8, 8}, {kPredictWidthAny, 4}};
  for (int n = 0; n < 300; ++n) {
    // Any samples, samples near both ends, samples near 255 only.
    const int kind = n % 3;
    std::uniform_int_distribution<int> any(0, 255), low(0, 3), high(252, 255);
    std::vector<uint8_t> ref(kLine * 40), dst(kLine * 40);
    for (auto& x : ref)
      x = static_cast<uint8_t>(kind == 0 ? any(rng) : kind == 1 && rng() % 2 ? low(rng) : high(rng));
    for (auto& x : dst) x = static_cast<uint8_t>(any(rng));
    for (const Width& width : widths) {
      for (int hx = 0; hx < 2; ++hx) {
        for (int hy = 0; hy < 2; ++hy) {
          for (const bool average : {false, true}) {
            for (const int rowLines : {1, 2}) {
              const int h = n % 2 ? 16 : 8;
              const int srcStep = kLine * rowLines;
              const uint8_t* s = ref.data() + 3;
              std::vector<uint8_t> want = dst;
              plain.predict[width.index][PredictKernelIndex(hx, hy, average)](s, kLine, srcStep, want.data() + 1,
                                                                               srcStep, width.w, h);
              for (const DecoderRoutines* table : FastRoutineTables()) {
                const DecoderRoutines& r = *table;
                std::vector<uint8_t> got = dst;
                r.predict[width.index][PredictKernelIndex(hx, hy, average)](s, kLine, srcStep, got.data() + 1,
                                                                             srcStep, width.w, h);
                ASSERT_EQ(want, got) << r.target << " width " << width.w << " hx " << hx << " hy " << hy
                                     << " average " << average << " lines " << rowLines << " case " << n;
              }
            }
          }
        }
      }
    }
  }
}

// The two-reference loops of every level, the plain ones among them,
// against the plain forward loop onto the destination and the plain
// backward loop averaged onto it, for every pair of half-sample cases.
TEST(MotionCompensation, TwoReferenceLoopsMatchTheTwoPasses) {
  std::mt19937 rng(7605);
  constexpr int kLine = 40;
  const DecoderRoutines& plain = RoutinesFor(CpuLevel::Plain);
  std::vector<const DecoderRoutines*> tables = FastRoutineTables();
  tables.push_back(&plain);
  for (int n = 0; n < 60; ++n) {
    const int kind = n % 3;
    std::uniform_int_distribution<int> any(0, 255), low(0, 3), high(252, 255);
    std::vector<uint8_t> ref1(kLine * 40), ref2(kLine * 40), dst(kLine * 40);
    for (auto* ref : {&ref1, &ref2})
      for (auto& x : *ref)
        x = static_cast<uint8_t>(kind == 0 ? any(rng) : kind == 1 && rng() % 2 ? low(rng) : high(rng));
    for (auto& x : dst) x = static_cast<uint8_t>(any(rng));
    for (const int wi : {0, 1}) {
      const int w = wi == 0 ? 16 : 8, index = wi == 0 ? kPredictWidth16 : kPredictWidth8;
      for (int k = 0; k < 16; ++k) {
        const int hx1 = (k >> 3) & 1, hy1 = (k >> 2) & 1, hx2 = (k >> 1) & 1, hy2 = k & 1;
        ASSERT_EQ(PredictBiKernelIndex(hx1, hy1, hx2, hy2), k);
        const int h = n % 2 ? 16 : 8;
        const uint8_t* s1 = ref1.data() + 3;
        const uint8_t* s2 = ref2.data() + 5;
        std::vector<uint8_t> want = dst;
        plain.predict[index][PredictKernelIndex(hx1, hy1, false)](s1, kLine, kLine, want.data() + 1, kLine, w, h);
        plain.predict[index][PredictKernelIndex(hx2, hy2, true)](s2, kLine, kLine, want.data() + 1, kLine, w, h);
        for (const DecoderRoutines* table : tables) {
          std::vector<uint8_t> got = dst;
          table->predictBi[wi][k](s1, s2, kLine, got.data() + 1, kLine, h);
          ASSERT_EQ(want, got) << table->target << " width " << w << " case " << k << " block " << n;
        }
      }
    }
  }
}

}  // namespace
