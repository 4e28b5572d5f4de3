// extract --every N and --intra-only decode only the pictures a saved frame
// needs (B pictures of unsaved frames, and the P pictures after the last
// saved frame before the next intra picture, are parsed past): the files
// written are those of a walk that decodes every picture, byte for byte,
// under the same names, on one thread and across decoders, for streams of
// several encoders and structures (open GOPs, field DCT, field pictures'
// pulldown flags, system streams, Video CD sectors, a stream joined after
// its end code whose frames are counted, not numbered by time codes).
#include <gtest/gtest.h>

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
