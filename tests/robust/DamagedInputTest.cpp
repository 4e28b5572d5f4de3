// Damaged copies of every stream fixture (cut short, bytes flipped, runs
// overwritten) given to framvesta-cli info, decode --null and extract --bmp.
// Each run must end by itself within its time limit with status 0 (what
// could be decoded), 3 (the input cannot be used, said in one sentence) or
// 4, never by a signal. The damage is drawn from a fixed seed, a few kinds
// per fixture, so the runs are the same every time and stay few.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "tests/support/TestPaths.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Damaged {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Cut at a few points (one near the start, where the headers are), some
// bytes flipped, and runs overwritten with zeros, 0xFF or noise.
std::vector<Damaged> Damage(const std::vector<uint8_t>& original, uint32_t seed) {
  std::mt19937 rng(seed);
  auto below = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
  std::vector<Damaged> out;
  const size_t n = original.size();
  for (size_t cut : {below(std::min<size_t>(n, 300)), n / 3 + below(n / 3), n - 1 - below(n / 8)}) {
    out.push_back({"cut" + std::to_string(cut),
                   std::vector<uint8_t>(original.begin(), original.begin() + static_cast<ptrdiff_t>(cut))});
  }
  for (int flips : {8, 64}) {
    Damaged d{"flip" + std::to_string(flips), original};
    for (int i = 0; i < flips; ++i) d.bytes[below(n)] ^= static_cast<uint8_t>(1u << (rng() % 8));
    out.push_back(std::move(d));
  }
  for (int kind = 0; kind < 3; ++kind) {
    Damaged d{"run" + std::to_string(kind), original};
    const size_t length = 16 + below(2048);
    const size_t at = below(n);
    for (size_t i = at; i < std::min(n, at + length); ++i)
      d.bytes[i] = kind == 0 ? 0 : kind == 1 ? 0xFF : static_cast<uint8_t>(rng());
    out.push_back(std::move(d));
  }
  return out;
}

struct Outcome {
  int status;
  std::string output;
};

Outcome RunCli(const std::string& args) {
  Outcome o;
  o.status = RunCommand("timeout -s KILL 20 " + CliPath() + " " + args + " 2>&1", &o.output);
  return o;
}

class DamagedInput : public ::testing::TestWithParam<std::string> {};

TEST_P(DamagedInput, EveryCommandEndsCleanly) {
  const std::string fixture = GetParam();
  const std::vector<uint8_t> original = ReadAll(FixturePath(fixture));
  ASSERT_GT(original.size(), 1000u);
  ScratchDir dir;
  const uint32_t seed = static_cast<uint32_t>(std::hash<std::string>{}(fixture) & 0xFFFFFFFF);
  for (const Damaged& d : Damage(original, seed)) {
    const std::string file = dir.File(d.name + "_" + fixture);
    WriteAll(file, d.bytes);
    const std::string frames = dir.File("frames_" + d.name);
    const std::string commands[] = {
        "info '" + file + "'",
        "decode --null '" + file + "'",
        "extract --bmp --quiet --out '" + frames + "' '" + file + "'",
    };
    for (const std::string& c : commands) {
      const Outcome o = RunCli(c);
      SCOPED_TRACE(fixture + " " + d.name + ": framvesta-cli " + c + "\n" + o.output);
      EXPECT_TRUE(o.status == 0 || o.status == 3 || o.status == 4) << "status " << o.status;
      if (o.status == 3) {
        // One sentence naming the file.
        EXPECT_EQ(std::count(o.output.begin(), o.output.end(), '\n'), 1);
        EXPECT_NE(o.output.find(file), std::string::npos);
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(frames, ec);
  }
}

// The summary tells a picture cut short from a whole stream.
TEST(DamagedInputSummary, NamesThePicturesDecodedInPart) {
  ScratchDir dir;
  const std::vector<uint8_t> original = ReadAll(FixturePath("mpeg2_es.m2v"));
  const std::string cut = dir.File("cut.m2v");
  // Inside a picture a little after the middle of the file.
  WriteAll(cut, std::vector<uint8_t>(original.begin(), original.begin() + 60000));
  const Outcome whole = RunCli("decode --null '" + FixturePath("mpeg2_es.m2v") + "'");
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(whole.output.find("damaged"), std::string::npos) << whole.output;
  const Outcome part = RunCli("decode --null '" + cut + "'");
  EXPECT_EQ(part.status, 0);
  EXPECT_NE(part.output.find("; 1 damaged picture decoded as far as they could be"), std::string::npos)
      << part.output;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedInput, ::testing::ValuesIn(StreamFixtures()),
                         [](const auto& p) { return TestNameOf(p.param); });

}  // namespace
