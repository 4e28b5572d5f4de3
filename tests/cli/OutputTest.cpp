// What framvesta-cli writes outside pictures: decode's raw frames, counted
// only when every byte of them was written, with the system's reason when
// writing fails and never over the input; info's JSON for a file name that
// is not UTF-8.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/CaseNames.h"
#include "tests/support/BitWriter.h"
#include "tests/support/TestPaths.h"
#include "tests/support/JsonText.h"

namespace fs = std::filesystem;

namespace {


const std::string kFixture = FixturePath("mpeg2_es.m2v");  // 50 frames of 176 x 144, 4:2:0
constexpr uintmax_t kFrameBytes = 176 * 144 * 3 / 2;

struct YuvCase {
  const char* name;
  const char* target;  // OUT: a file in the scratch folder
  const char* limit;   // a bash file size limit (1024-byte blocks), or none
  int status;
  const char* summary;
  const char* reason;
  long fileFrames;     // whole frames the file holds afterwards; -1: no file check
};
using testsupport::PrintTo;

class DecodeYuv : public ::testing::TestWithParam<YuvCase> {};

TEST_P(DecodeYuv, CountsTheFramesReallyWritten) {
  const YuvCase& c = GetParam();
  if (std::string(c.target) == "/dev/full" && !fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ScratchDir dir;
  const std::string target = std::string(c.target) == "OUT" ? dir.File("out.yuv") : c.target;
  std::string command = CliPath() + " decode '" + kFixture + "' --yuv '" + target + "'";
  // SIGXFSZ ignored: writes past the limit fail with EFBIG, as on a full disk.
  if (c.limit != nullptr) command = "bash -c \"trap '' XFSZ; ulimit -f " + std::string(c.limit) + "; " + command + "\"";
  const CommandResult r = RunShell(command);
  EXPECT_EQ(r.status, c.status) << r.out;
  EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
  if (c.fileFrames >= 0) {
    EXPECT_EQ(fs::file_size(target), c.fileFrames * kFrameBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, DecodeYuv,
    ::testing::Values(
        YuvCase{"whole_file", "OUT", nullptr, 0, "Wrote 50 frames", "(frames 0 to 49)", 50},
        YuvCase{"full_device", "/dev/full", nullptr, 4, "Wrote 0 frames", "No space left on device", -1},
        // 200 KB take five frames and part of the sixth, which is cut off.
        YuvCase{"limit_in_frame_6", "OUT", "200", 4, "Wrote 5 frames", "cannot write frame 5: File too large", 5}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DecodeYuvTarget, TheInputIsNeverEmptied) {
  ScratchDir dir;
  const std::string input = dir.File("in.m2v");
  fs::copy_file(kFixture, input);
  fs::create_symlink("in.m2v", dir.File("link.yuv"));
  for (const std::string& target : {input, dir.File("link.yuv")}) {
    const CommandResult r = RunShell(CliPath() + " decode '" + input + "' --yuv '" + target + "'");
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_NE(r.out.find("this is the video file being read"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFileBytes(input), ReadFileBytes(kFixture)) << target;
  }
}

TEST(InfoJson, FileNameThatIsNotUtf8) {
  ScratchDir dir;
  const std::string name = dir.File("bad\xff\xfe name.m2v");
  fs::copy_file(kFixture, name);
  const CommandResult r = RunShell(CliPath() + " info --json '" + name + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  const nlohmann::json j = ParseJson(r.out);
  EXPECT_EQ(j["frames"], 50);
  EXPECT_EQ(j["file"], dir.File("bad\xef\xbf\xbd\xef\xbf\xbd name.m2v"));  // U+FFFD for each bad byte
  EXPECT_EQ(j["file_not_utf8"], true);
  // The hexadecimal bytes give the name back exactly.
  const std::string hex = j["file_hex"];
  std::string back;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) back += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  EXPECT_EQ(back, name);

  // A UTF-8 name is given as it is, with no extra keys.
  const std::string good = dir.File("gut_ü.m2v");
  fs::copy_file(kFixture, good);
  const nlohmann::json g = ParseJson(RunShell(CliPath() + " info --json '" + good + "'").out);
  EXPECT_EQ(g["file"], good);
  EXPECT_FALSE(g.contains("file_hex"));
}

}  // namespace
