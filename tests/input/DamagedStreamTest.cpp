// Damaged streams: fixtures with bytes overwritten, cut short or with packets
// shuffled must open or fail with a result code, and every step, count and
// seek must end; nothing may read outside its buffers (run under the
// sanitizer build).
#include <gtest/gtest.h>

#include <random>
#include <ostream>

#include "tests/support/BitWriter.h"
#include "decoder/input/MpegLayer.h"
#include "tests/support/TestPaths.h"

namespace {

struct DamageCase {
  const char* fixture;
  unsigned seed;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DamageCase.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.fixture << ", seed " << c.seed; }

class DamagedStreams : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedStreams, EveryOperationEnds) {
  std::vector<uint8_t> bytes = ReadFileBytes(FixturePath(GetParam().fixture));
  // An empty file would make damaged.size() - 1 wrap around below.
  ASSERT_FALSE(bytes.empty());
  // One generator serves all rounds, and the seeks draw from it too. The damage of a later round
  // thus depends on the rounds before it and cannot be replayed alone.
  std::mt19937 rng(GetParam().seed);
  ScratchDir dir;
  // Six rounds apply each of the three kinds of damage twice.
  for (int round = 0; round < 6; ++round) {
    std::vector<uint8_t> damaged = bytes;
    std::uniform_int_distribution<size_t> at(0, damaged.size() - 1);
    const int kind = round % 3;
    if (kind == 0) {
      for (int i = 0; i < 200; ++i) damaged[at(rng)] = static_cast<uint8_t>(rng());
    } else if (kind == 1) {
      // Start-code prefixes and runs of zeros in random places.
      for (int i = 0; i < 40; ++i) {
        const size_t p = at(rng);
        for (size_t k = 0; k < 3 && p + k < damaged.size(); ++k) damaged[p + k] = k == 2 ? 1 : 0;
      }
      // Cuts off the last fifth, so 1000 bytes become 800.
      damaged.resize(damaged.size() - damaged.size() / 5);
    } else {
      // A block of the file copied over another place.
      const size_t from = at(rng), to = at(rng);
      // The block is clipped at both places: with 10000 bytes, from 7000 and to 9000, n is 1000.
      const size_t n = std::min({size_t{5000}, damaged.size() - from, damaged.size() - to});
      // Copying from the undamaged bytes keeps overlapping ranges harmless.
      std::copy(bytes.begin() + from, bytes.begin() + from + n, damaged.begin() + to);
    }
    const std::string path = dir.File("d" + std::to_string(round) + ".mpg");
    WriteFileBytes(path, damaged);
    CMpegLayer layer;
    const int32_t r = layer.Open(path.c_str(), 0, 2048);
    if (r != MPEG_OK) {
      // Damage may make Open() fail, but then with a code no greater than MPEG_END and with the
      // layer left closed.
      EXPECT_LE(r, MPEG_END);
      EXPECT_EQ(layer.state, MPEG_CLOSED);
      continue;
    }
    // The result is ignored: the steps below must end whether or not the count succeeded.
    layer.CountFrames();
    // The limits here and below bound the number of calls, so a hang could only come from inside a
    // single call.
    for (int i = 0; i < 60 && layer.NextPicture() == MPEG_OK; ++i) {
    }
    for (int i = 0; i < 30 && layer.PrevFrame() == MPEG_OK; ++i) {
    }
    // The distribution needs a range that is not empty, and a failed count may not give one. Seeks
    // take frames relative to firstFrame: 5 to 14 gives 0 to 9.
    if (layer.lastFrame >= layer.firstFrame && layer.firstFrame >= 0) {
      std::uniform_int_distribution<int32_t> frame(0, layer.lastFrame - layer.firstFrame);
      for (int i = 0; i < 10; ++i) {
        const int32_t s = layer.SeekFrame(frame(rng));
        // MPEG_RETRYING must not come out of SeekFrame() as its final answer.
        EXPECT_NE(s, MPEG_RETRYING);
        int32_t n;
        layer.GetFrameNumber(&n);
      }
    }
    layer.GoToLastPicture();
    layer.PrevPicture();
    layer.Close();
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedStreams,
                         ::testing::Values(DamageCase{"mpeg2_gops.m2v", 1},
                                           DamageCase{"static_object_mpeg1.m1v", 2},
                                           DamageCase{"interlaced_fielddct.m2v", 3},
                                           DamageCase{"mpeg1_system.mpg", 4},
                                           DamageCase{"vcd_track_cdxa.dat", 5},
                                           DamageCase{"mpeg2_program.mpg", 6},
                                           DamageCase{"mpeg2_dvd.mpg", 7}));

}  // namespace
