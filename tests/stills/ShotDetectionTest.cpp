// The shot detection: small synthetic pictures with changes known by
// construction (cuts, flashes, dissolves, fades through black, pans, noise),
// and the film of known shots in three encodings, decoded by our decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "extract/FrameSource.h"
#include "stills/SceneStills.h"
#include "stills/ShotDetector.h"
#include "tests/stills/ShotFixtures.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kW = 40, kH = 30;

// A textured picture of its own for each seed: sums of waves with seeded
// frequencies and phases, smooth enough that a shift of a fraction of a
// block changes it a little, as a pan does.
double Texture(int seed, double x, double y) {
  const double a = 0.11 + 0.05 * (seed % 5), b = 0.07 + 0.04 * (seed % 3), p = seed * 1.7;
  return 128 + 60 * std::sin(a * x + p) * std::cos(b * y - p) + 40 * std::sin(0.05 * (x + 2 * y) + seed);
}

LumaThumb Picture(int seed, double shift = 0) {
  LumaThumb t;
  t.width = kW;
  t.height = kH;
  t.samples.resize(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      t.samples[y * kW + x] = static_cast<uint8_t>(std::clamp(Texture(seed, x + shift, y), 0.0, 255.0));
  return t;
}

LumaThumb Mix(const LumaThumb& a, const LumaThumb& b, double w) {
  LumaThumb t = a;
  for (size_t i = 0; i < t.samples.size(); ++i)
    t.samples[i] = static_cast<uint8_t>(std::lround(a.samples[i] * (1 - w) + b.samples[i] * w));
  return t;
}

LumaThumb Brighter(const LumaThumb& a, int by) {
  LumaThumb t = a;
  for (uint8_t& v : t.samples) v = static_cast<uint8_t>(std::min(255, v + by));
  return t;
}

// Temporal noise of about amp levels on every sample (a fixed sequence).
LumaThumb Noisy(const LumaThumb& a, int amp, uint32_t* state) {
  LumaThumb t = a;
  for (uint8_t& v : t.samples) {
    *state = *state * 1664525u + 1013904223u;
    const int n = static_cast<int>((*state >> 16) % (2 * amp + 1)) - amp;
    v = static_cast<uint8_t>(std::clamp(v + n, 0, 255));
  }
  return t;
}

struct DetectionCase {
  std::string name;
  std::function<std::vector<LumaThumb>()> frames;
  // The changes expected, each as the frames it may be found on.
  std::vector<std::pair<int, int>> changes;
};

void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.name; }

std::vector<LumaThumb> Repeat(const LumaThumb& t, int n) { return std::vector<LumaThumb>(n, t); }

void Append(std::vector<LumaThumb>& v, const std::vector<LumaThumb>& more) { v.insert(v.end(), more.begin(), more.end()); }

const std::vector<DetectionCase>& DetectionCases() {
  static const std::vector<DetectionCase> cases = {
      {"cut", [] {
         auto v = Repeat(Picture(1), 30);
         Append(v, Repeat(Picture(2), 30));
         return v;
       }, {{30, 30}}},
      {"flash_of_one_frame", [] {
         auto v = Repeat(Picture(1), 40);
         v[20] = Brighter(v[20], 110);
         return v;
       }, {}},
      {"flash_of_two_frames", [] {
         auto v = Repeat(Picture(1), 40);
         v[20] = Brighter(v[20], 110);
         v[21] = Brighter(v[21], 100);
         return v;
       }, {}},
      {"dissolve_of_20_frames", [] {
         auto v = Repeat(Picture(1), 30);
         for (int i = 1; i <= 20; ++i) v.push_back(Mix(Picture(1), Picture(3), i / 20.0));
         Append(v, Repeat(Picture(3), 30));
         return v;
       }, {{29, 50}}},
      {"fade_through_black", [] {
         auto v = Repeat(Picture(1), 30);
         LumaThumb black = Picture(1);
         std::fill(black.samples.begin(), black.samples.end(), 0);
         for (int i = 1; i <= 8; ++i) v.push_back(Mix(Picture(1), black, i / 8.0));
         Append(v, Repeat(black, 4));
         for (int i = 1; i <= 10; ++i) v.push_back(Mix(black, Picture(4), i / 10.0));
         Append(v, Repeat(Picture(4), 30));
         return v;
       }, {{29, 53}}},
      {"slow_pan", [] {
         std::vector<LumaThumb> v;
         for (int i = 0; i < 90; ++i) v.push_back(Picture(5, i * 0.4));
         return v;
       }, {}},
      {"fast_pan_then_cut", [] {
         std::vector<LumaThumb> v;
         for (int i = 0; i < 50; ++i) v.push_back(Picture(5, i * 1.5));
         Append(v, Repeat(Picture(2), 30));
         return v;
       }, {{50, 50}}},
      {"noisy_still_shot", [] {
         uint32_t s = 7;
         std::vector<LumaThumb> v;
         for (int i = 0; i < 80; ++i) v.push_back(Noisy(Picture(6), 10, &s));
         return v;
       }, {}},
      {"cut_between_noisy_shots", [] {
         uint32_t s = 9;
         std::vector<LumaThumb> v;
         for (int i = 0; i < 40; ++i) v.push_back(Noisy(Picture(6), 10, &s));
         for (int i = 0; i < 40; ++i) v.push_back(Noisy(Picture(7), 10, &s));
         return v;
       }, {{40, 40}}},
      {"cuts_at_the_edges", [] {
         auto v = Repeat(Picture(1), 2);
         Append(v, Repeat(Picture(2), 30));
         v.push_back(Picture(3));
         return v;
       }, {{2, 2}, {32, 32}}},
  };
  return cases;
}

class Detection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, FindsTheChangesByConstruction) {
  const DetectionCase& c = GetParam();
  CShotDetector detector(ShotDetectorSettings{});
  const std::vector<LumaThumb> frames = c.frames();
  for (size_t i = 0; i < frames.size(); ++i) detector.Push(static_cast<int32_t>(i), frames[i]);
  detector.Finish();
  const auto& found = detector.Changes();
  ASSERT_EQ(found.size(), c.changes.size()) << [&] {
    std::string s;
    for (const ShotChange& f : found) s += std::to_string(f.frame) + " ";
    return "found: " + s;
  }();
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_GE(found[i].frame, c.changes[i].first) << "change " << i;
    EXPECT_LE(found[i].frame, c.changes[i].second) << "change " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Detection, ::testing::ValuesIn(DetectionCases()),
                         [](const ::testing::TestParamInfo<DetectionCase>& p) { return p.param.name; });

TEST(Detection, SensitivityMovesTheThresholds) {
  ShotDetectorSettings low, high;
  low.sensitivity = 10;
  high.sensitivity = 90;
  const CShotDetector a(low), b(high);
  for (double level : {0.0, 2.0, 10.0}) {
    EXPECT_GT(a.HighThreshold(level), b.HighThreshold(level));
    EXPECT_GT(a.HighThreshold(level), a.LowThreshold(level));
    EXPECT_GT(b.HighThreshold(level), b.LowThreshold(level));
  }
}

// The film of known shots through the whole scan: every change found
// within a frame of the truth (a gradual one within its transition), no
// other change (none in the pan, the noise or at the flash).
class ShotFilm : public ::testing::TestWithParam<std::string> {};

TEST_P(ShotFilm, ChangesMatchTheTruth) {
  const std::string dir = ShotFixtureDir();
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/" + GetParam();
  StreamDetails details;
  ASSERT_EQ(ReadStreamDetails(path, &details), MPEG_OK);
  ASSERT_EQ(details.lastIndex, 401);
  IJobHost host;
  SceneOptions options;
  const SceneScan scan = FindSceneStills(path, 0, details.lastIndex, details.framesPerSecond, options, host);
  EXPECT_EQ(scan.framesScanned, 402);
  const ShotTruth truth = ReadShotTruth();
  ASSERT_EQ(truth.changes.size(), 7u);
  std::vector<int32_t> starts;
  for (size_t i = 1; i < scan.shots.size(); ++i) starts.push_back(scan.shots[i].start);
  ASSERT_EQ(starts.size(), truth.changes.size()) << ::testing::PrintToString(starts);
  for (size_t i = 0; i < starts.size(); ++i) {
    EXPECT_GE(starts[i], truth.changes[i].first - 1) << "change " << i;
    EXPECT_LE(starts[i], truth.changes[i].last + 1) << "change " << i;
    EXPECT_EQ(scan.shots[i + 1].gradual, truth.changes[i].gradual) << "change " << i;
  }
  // Every shot has a still, its first frame that is not black.
  for (const SceneShot& s : scan.shots) {
    EXPECT_GE(s.still, s.start);
    EXPECT_LE(s.still, s.end);
    EXPECT_LT(s.duplicateOf, 0) << "shot at " << s.start;
  }
}

// The scan cut into runs on several threads finds what one walk finds, with
// runs that end inside shots, next to a cut and inside the dissolve.
TEST_P(ShotFilm, ScanRunsOnThreadsFindWhatOneWalkFinds) {
  const std::string path = ShotFixtureDir() + "/" + GetParam();
  StreamDetails details;
  ASSERT_EQ(ReadStreamDetails(path, &details), MPEG_OK);
  IJobHost host;
  SceneOptions one;
  one.threads = 1;
  const SceneScan walk = FindSceneStills(path, 0, details.lastIndex, details.framesPerSecond, one, host);
  for (int32_t runFrames : {50, 81, 126}) {
    SceneOptions runs;
    runs.threads = 4;
    runs.runFrames = runFrames;
    const SceneScan cut = FindSceneStills(path, 0, details.lastIndex, details.framesPerSecond, runs, host);
    EXPECT_EQ(cut.framesScanned, walk.framesScanned) << runFrames;
    EXPECT_EQ(cut.summary.lastIndex, walk.summary.lastIndex) << runFrames;
    ASSERT_EQ(cut.shots.size(), walk.shots.size()) << runFrames;
    for (size_t i = 0; i < cut.shots.size(); ++i) {
      EXPECT_EQ(cut.shots[i].start, walk.shots[i].start) << runFrames << " shot " << i;
      EXPECT_EQ(cut.shots[i].still, walk.shots[i].still) << runFrames << " shot " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, ShotFilm, ::testing::ValuesIn(ShotFixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return TestNameOf(p.param); });

}  // namespace
