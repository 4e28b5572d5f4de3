// extract --every N and --intra-only decode only the pictures a saved frame
// needs (B pictures of unsaved frames, and the P pictures after the last
// saved frame before the next intra picture, are parsed past): the files
// written are those of a walk that decodes every picture, byte for byte,
// under the same names, on one thread and across decoders, for streams of
// several encoders and structures (open GOPs, field DCT, field pictures'
// pulldown flags, system streams, Video CD sectors, a stream joined after
// its end code whose frames are counted, not numbered by time codes).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/BitWriter.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// The files of a folder by name.
std::map<std::string, std::vector<uint8_t>> Files(const std::string& dir) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = ReadFileBytes(e.path());
  return files;
}

int Extract(const std::string& path, const std::string& out, const std::string& options) {
  return RunCommand(CliPath() + " extract '" + path + "' --bmp --quiet --out '" + out + "' " + options);
}

}  // namespace

TEST(SkippedFrames, NeverChangeASavedFrame) {
  ScratchDir joined;
  const std::string counted = joined.File("joined.mpg");
  {
    const std::vector<uint8_t> once = ReadFileBytes(FixturePath("mplex_dvd.mpg"));
    std::vector<uint8_t> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    WriteFileBytes(counted, twice);
  }
  std::vector<std::string> fixtures;
  for (const char* name : {"mpeg2_es.m2v", "open_gop_start.m2v", "open_gop_start.m1v", "interlaced_fielddct.m2v",
                           "pulldown_rff.m2v", "mpeg1_system.mpg", "vcd_track_cdxa.dat", "static_object_mpeg2.m2v",
                           "dual_prime.m2v"}) {
    fixtures.push_back(FixturePath(name));
  }
  fixtures.push_back(counted);
  for (const std::string& fixture : fixtures) {
    SCOPED_TRACE(fixture);
    ScratchDir dir;
    // Every frame, every picture decoded.
    ASSERT_EQ(Extract(fixture, dir.File("all"), "--threads 1"), 0);
    const auto all = Files(dir.File("all"));
    ASSERT_GT(all.size(), 10u);
    for (const char* threads : {"1", "4"}) {
      for (const char* mode : {"--every 3", "--every 7", "--every 11", "--intra-only"}) {
        const std::string what = std::string(mode) + " threads " + threads;
        SCOPED_TRACE(what);
        const std::string skipped = dir.File(std::string("skip") + threads + mode);
        const std::string full = dir.File(std::string("full") + threads + mode);
        ASSERT_EQ(Extract(fixture, skipped, std::string(mode) + " --threads " + threads), 0);
        // A damage report keeps every picture decoded: the names to expect.
        ASSERT_EQ(Extract(fixture, full, std::string(mode) + " --threads " + threads + " --report '" +
                                             dir.File("report.json") + "'"),
                  0);
        const auto got = Files(skipped);
        const auto expected = Files(full);
        ASSERT_FALSE(got.empty());
        ASSERT_EQ(got.size(), expected.size());
        for (const auto& [name, bytes] : got) {
          ASSERT_EQ(expected.count(name), 1u) << name;
          ASSERT_EQ(all.count(name), 1u) << name;
          EXPECT_TRUE(bytes == all.at(name)) << name << " differs from the full walk's frame";
        }
      }
    }
  }
}

namespace {

// Offsets of the start codes with the given value (0xB8: group, 0x00:
// picture) and of every slice start code, in stream order.
std::vector<size_t> StartCodes(const std::vector<uint8_t>& s, uint8_t value) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 3 < s.size(); ++i) {
    if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
    if (s[i + 3] == value || (value == 0x01 && s[i + 3] >= 0x01 && s[i + 3] <= 0xAF)) at.push_back(i);
  }
  return at;
}

uint8_t CodingType(const std::vector<uint8_t>& s, size_t picture) { return (s[picture + 5] >> 3) & 7; }

// Eight bytes of `fill` in the middle of the fourth slice of every picture of
// the coding type: 0xFF breaks the slice off at a code no table holds, zeros
// end it early (a start code prefix follows).
std::vector<uint8_t> DamageSlices(std::vector<uint8_t> s, uint8_t codingType, uint8_t fill) {
  const std::vector<size_t> pictures = StartCodes(s, 0x00);
  const std::vector<size_t> slices = StartCodes(s, 0x01);
  for (size_t p : pictures) {
    if (CodingType(s, p) != codingType) continue;
    const auto first = std::upper_bound(slices.begin(), slices.end(), p);
    if (slices.end() - first < 5) continue;
    const size_t middle = (first[3] + first[4]) / 2;
    std::fill(s.begin() + static_cast<std::ptrdiff_t>(middle), s.begin() + static_cast<std::ptrdiff_t>(middle) + 8,
              fill);
  }
  return s;
}

// The stream cut halfway through picture `picture` (stream order) of group `group`.
std::vector<uint8_t> CutInside(std::vector<uint8_t> s, size_t group, size_t picture) {
  const std::vector<size_t> gops = StartCodes(s, 0xB8);
  const std::vector<size_t> pictures = StartCodes(s, 0x00);
  const size_t first = static_cast<size_t>(std::upper_bound(pictures.begin(), pictures.end(), gops.at(group)) -
                                           pictures.begin());
  const size_t end = first + picture + 1 < pictures.size() ? pictures[first + picture + 1] : s.size();
  s.resize((pictures.at(first + picture) + end) / 2);
  return s;
}

}  // namespace

// A damaged picture (a stream cut inside its last group, a slice that breaks
// off or ends early in a B, P or I picture) that is saved is the same file
// whether the walk skipped the pictures nobody asked for or decoded them
// all: what no slice covered is concealed from the stream's own pictures,
// never left as the store's earlier contents.
TEST(SkippedFrames, DamagedPicturesDependOnTheStreamOnly) {
  const std::vector<uint8_t> gops = ReadFileBytes(FixturePath("mpeg2_gops.m2v"));
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"cut in group 7", CutInside(gops, 6, 1)},
      {"cut in group 5's intra picture", CutInside(gops, 4, 0)},
      {"cut in the last group", CutInside(gops, StartCodes(gops, 0xB8).size() - 1, 4)},
      {"B slices broken", DamageSlices(gops, 3, 0xFF)},
      {"B slices ended early", DamageSlices(gops, 3, 0x00)},
      {"P slices broken", DamageSlices(gops, 2, 0xFF)},
      {"I slices broken", DamageSlices(gops, 1, 0xFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string stream = dir.File("damaged.m2v");
    WriteFileBytes(stream, c.bytes);
    ASSERT_EQ(Extract(stream, dir.File("all"), "--threads 1 --report '" + dir.File("report.json") + "'"), 0);
    const std::vector<uint8_t> report = ReadFileBytes(dir.File("report.json"));
    ASSERT_NE(std::string(report.begin(), report.end()).find("\"damage\""), std::string::npos)
        << "the stream is not damaged";
    const auto all = Files(dir.File("all"));
    for (const char* threads : {"1", "4"}) {
      for (const char* mode : {"--every 3", "--every 7", "--intra-only"}) {
        SCOPED_TRACE(std::string(mode) + " threads " + threads);
        const std::string skipped = dir.File(std::string("skip") + threads + mode);
        ASSERT_EQ(Extract(stream, skipped, std::string(mode) + " --threads " + threads), 0);
        const auto got = Files(skipped);
        ASSERT_FALSE(got.empty());
        for (const auto& [name, bytes] : got) {
          ASSERT_EQ(all.count(name), 1u) << name;
          EXPECT_TRUE(bytes == all.at(name)) << name << " differs from the full walk's frame";
        }
      }
    }
  }
}
