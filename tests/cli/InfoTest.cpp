// `info` on what it must report and on damaged input: every key of the JSON
// object, time codes that start late or drop frames, and files that are cut
// or damaged, which end in a result or one sentence with status 3, never in
// a hang or a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tests/support/CaseNames.h"
#include "tests/support/BitWriter.h"
#include "tests/support/TestPaths.h"
#include "tests/support/JsonText.h"

namespace {

// Runs `info` as a child process and judges it by its exit status and its text. Intact fixtures
// must give exact values. Bad inputs are built in memory from literal bytes or from two fixtures
// that are cut or overwritten, written to a scratch folder and passed to one parameterized test.
// That test accepts a normal result only where the case names no sentence.
struct CliRun {
  int status;
  std::string out;
};

// Error output is merged into out, so the tests can search the error sentence, and the JSON tests
// fail to parse if anything else is printed. After 60 seconds timeout ends the command with status
// 124.
CliRun Cli(const std::string& args) {
  CliRun r;
  r.status = RunCommand("timeout 60 " + CliPath() + " " + args + " 2>&1", &r.out);
  return r;
}

TEST(Info, JsonCarriesEveryKey) {
  const CliRun r = Cli("info --json '" + FixturePath("timecode_late.m2v") + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  const nlohmann::json j = ParseJson(r.out);
  EXPECT_EQ(j["kind"], "elementary");
  EXPECT_EQ(j["mpeg"], 2);
  EXPECT_EQ(j["width"], 176);
  EXPECT_EQ(j["height"], 144);
  EXPECT_EQ(j["chroma_format"], "4:2:0");
  EXPECT_EQ(j["progressive_sequence"], 1);
  EXPECT_EQ(j["frame_rate_code"], 3);
  EXPECT_EQ(j["frame_rate"], 25.0);
  EXPECT_EQ(j["first_frame"], 90000);  // 01:00:00:00 at 25 fps
  EXPECT_EQ(j["last_index"], 49);
  EXPECT_EQ(j["frames"], 50);
  EXPECT_TRUE(j.contains("bit_rate"));
  EXPECT_EQ(j["aspect_ratio_information"], 1);
}

// Rates, aspect ratios and the bit rate as --json gives them: the bit rate
// in bit/s (null for the variable-rate marker 0x3FFFF), the display aspect
// ratio and the samples' as fractions, the rate with frame_rate_extension,
// the film rate of 3:2 pulldown, the video stream of a system stream.
TEST(Info, JsonRatesAspectsAndStream) {
  struct Case {
    const char* file;
    nlohmann::json bitRate;
    const char* display;
    const char* sample;
    double rate;
    nlohmann::json pulldown;
    nlohmann::json stream;
  };
  const nlohmann::json none = nullptr;
  for (const Case& c : {Case{"sd_bt709_4x3.m2v", none, "4:3", "16:15", 25.0, none, none},
                        Case{"mplex_mpeg1.mpg", 300000, "3:2", "1:1", 25.0, none, "0xE0"},
                        Case{"mpeg2_dvd.mpg", none, "11:9", "1:1", 25.0, none, "0xE0"},
                        Case{"rate_extension_12fps.m2v", none, "4:3", "1:1", 12.0, none, none},
                        Case{"pulldown_film.m2v", 1000000, "3:2", "1:1", 23.976, "3:2", none}}) {
    const CliRun r = Cli(std::string("info --json '") + FixturePath(c.file) + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    const nlohmann::json j = ParseJson(r.out);
    EXPECT_EQ(j["bit_rate"], c.bitRate) << c.file;
    EXPECT_EQ(j["display_aspect"], c.display) << c.file;
    EXPECT_EQ(j["sample_aspect"], c.sample) << c.file;
    EXPECT_NEAR(j["frame_rate"].get<double>(), c.rate, 0.001) << c.file;
    EXPECT_NEAR(j["duration"].get<double>(), j["frames"].get<int>() / c.rate, 0.01) << c.file;
    EXPECT_EQ(j["pulldown"], c.pulldown) << c.file;
    EXPECT_EQ(j["video_stream"], c.stream) << c.file;
  }
  const CliRun text = Cli("info '" + FixturePath("sd_bt709_4x3.m2v") + "'");
  EXPECT_NE(text.out.find("Bit rate:      variable\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Aspect ratio:  4:3 (code 2), samples 16:15\n"), std::string::npos) << text.out;
  const CliRun film = Cli("info '" + FixturePath("pulldown_film.m2v") + "'");
  EXPECT_NE(film.out.find("Frame rate:    23.976 (code 4, 3:2 pulldown)\n"), std::string::npos) << film.out;
}

TEST(Info, DropFrameTimeCodesCountWithoutGaps) {
  // 00:00:59;28 at 29.97 fps: 59 * 30 + 28 = 1798; the numbers 00:01:00;00
  // and ;01 do not exist, so 40 pictures are 40 frames.
  const CliRun r = Cli("info --json '" + FixturePath("dropframe_timecode.m2v") + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  const nlohmann::json j = ParseJson(r.out);
  EXPECT_EQ(j["first_frame"], 1798);
  EXPECT_EQ(j["frames"], 40);
}

TEST(Info, ReadableLines) {
  const CliRun r = Cli("info '" + FixturePath("mpeg1_system.mpg") + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("system stream"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("352 x 288"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Frames:        50"), std::string::npos) << r.out;
}

// A length past the end gives the whole vector, so the iterator never leaves the range.
std::vector<uint8_t> Head(const std::vector<uint8_t>& v, size_t n) {
  return std::vector<uint8_t>(v.begin(), v.begin() + std::min(n, v.size()));
}

struct BadCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* sentence;  // nullptr: the file may also be usable
};
using testsupport::PrintTo;

class InfoOnBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(InfoOnBadInput, EndsWithAResultOrOneSentence) {
  ScratchDir dir;
  const std::string path = dir.File(std::string(GetParam().name) + ".mpg");
  WriteFileBytes(path, GetParam().bytes);
  const CliRun r = Cli("info '" + path + "'");
  // Checked first, so that a hang is reported as one and not as a wrong status.
  ASSERT_NE(r.status, 124) << "info hung";
  // A case without a sentence may succeed, but if it fails it must do so with status 3; the status
  // of a crash does not pass.
  if (GetParam().sentence != nullptr || r.status != 0) {
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find(path), std::string::npos) << r.out;
    // One newline means one line of output: a second message or a partial listing before the error
    // fails here.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  }
  if (GetParam().sentence != nullptr) {
    EXPECT_NE(r.out.find(GetParam().sentence), std::string::npos) << r.out;
  }
}

// The headers before the first picture, then a sequence end code.
std::vector<uint8_t> HeadersOnly(const std::vector<uint8_t>& es) {
  // The search starts behind the first start code and stops at the first picture start code, which
  // is itself left out of the copy.
  for (size_t i = 4; i + 3 < es.size(); ++i) {
    if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == 0) {
      std::vector<uint8_t> v = Head(es, i);
      v.insert(v.end(), {0x00, 0x00, 0x01, 0xB7});
      return v;
    }
  }
  return {};
}

// The first 100 bytes stay intact. With a step of 97, bytes 100, 197, 294 and so on are
// overwritten. A step of 0 would never end.
std::vector<uint8_t> Damaged(std::vector<uint8_t> v, size_t every, uint8_t value) {
  for (size_t i = 100; i < v.size(); i += every) v[i] = value;
  return v;
}

// Both streams are read once at start-up and shared by the cases; the helpers work on copies, so
// no case changes another's input.
const std::vector<uint8_t> kEs = ReadFileBytes(FixturePath("mpeg2_gops.m2v"));
const std::vector<uint8_t> kSys = ReadFileBytes(FixturePath("mpeg1_system.mpg"));

// The hand-made packet declares 8 bytes after its length field, and exactly 8 follow, so it is
// refused for its missing sequence header and not for being cut short.
INSTANTIATE_TEST_SUITE_P(
    Inputs, InfoOnBadInput,
    ::testing::Values(
        BadCase{"start_codes_without_sequence_header",
                {0x00, 0x00, 0x01, 0xB8, 0x00, 0x00, 0x01, 0x00, 0x12, 0x34},
                "not an MPEG video stream"},
        BadCase{"system_stream_without_sequence_header",
                {0x00, 0x00, 0x01, 0xE0, 0x00, 0x08, 0x0F, 0x00, 0x00, 0x01, 0x00, 0x12, 0x34, 0x56},
                "no MPEG video sequence found"},
        BadCase{"sequence_header_without_picture", HeadersOnly(kEs), "holds no picture"},
        BadCase{"cut_inside_the_sequence_header", Head(kEs, 12), "no MPEG video sequence found"},
        BadCase{"truncated_elementary", Head(kEs, kEs.size() / 2 + 333), nullptr},
        BadCase{"truncated_in_first_picture", Head(kEs, 200), nullptr},
        BadCase{"truncated_system", Head(kSys, kSys.size() / 3 + 17), nullptr},
        BadCase{"damaged_elementary", Damaged(kEs, 97, 0x00), nullptr},
        BadCase{"damaged_with_start_code_bytes", Damaged(kEs, 61, 0x01), nullptr},
        BadCase{"damaged_system", Damaged(kSys, 89, 0x00), nullptr},
        BadCase{"damaged_system_ff", Damaged(kSys, 53, 0xFF), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
