// The damage report: extract --report, decode --report and info --damage
// name the frame of every picture that was decoded only in part, and why.
// The damaged pictures are made by hand from a clean fixture whose frame
// indices follow from its headers: sd_bt709_4x3.m2v is one closed GOP with
// time code 0 and pictures I P P, so a picture's frame index is its
// temporal_reference (ISO/IEC 13818-2 clause 6.3.9).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/CaseNames.h"
#include "tests/support/BitWriter.h"
#include "tests/support/TestPaths.h"
#include "tests/support/JsonText.h"

namespace {

int Cli(const std::string& args, std::string* out = nullptr) {
  return RunCommand(CliPath() + " " + args + " 2>&1", out);
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

std::vector<size_t> StartCodes(const std::vector<uint8_t>& d, uint8_t lo, uint8_t hi) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 3 < d.size(); ++i) {
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] >= lo && d[i + 3] <= hi) at.push_back(i);
  }
  return at;
}

int TemporalReference(const std::vector<uint8_t>& d, size_t picture) {
  return (d[picture + 4] << 2) | (d[picture + 5] >> 6);
}

nlohmann::json ReadJson(const std::string& path) {
  std::ifstream in(path);
  return ParseJson(in);
}

struct DamageCase {
  const char* name;
  const char* damage;  // the kind the report must give
};
using testsupport::PrintTo;

// Builds the damaged stream of a case; *frame: the frame index of the
// damaged picture.
std::vector<uint8_t> Damaged(const std::string& name, int* frame) {
  std::vector<uint8_t> d = ReadFileBytes(FixturePath("sd_bt709_4x3.m2v"));
  const std::vector<size_t> pictures = StartCodes(d, 0x00, 0x00);
  EXPECT_EQ(pictures.size(), 3u);
  if (name == "garbage_in_a_slice") {
    // Sixteen bytes of ones inside the second picture's slices.
    *frame = TemporalReference(d, pictures[1]);
    for (size_t k = 4000; k < 4016; ++k) d[pictures[1] + k] = 0xFF;
  } else {
    // The last picture's slices from the middle one on are lost: the file
    // ends there, on a slice boundary.
    *frame = TemporalReference(d, pictures[2]);
    std::vector<size_t> slices;
    for (size_t s : StartCodes(d, 0x01, 0xAF)) {
      if (s > pictures[2]) slices.push_back(s);
    }
    d.resize(slices[slices.size() / 2]);
  }
  return d;
}

class DamageReport : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamageReport, NamesTheFrameAndWhy) {
  ScratchDir dir;
  int frame = -1;
  const std::string input = dir.File("damaged.m2v");
  WriteFileBytes(input, Damaged(GetParam().name, &frame));
  ASSERT_GE(frame, 1);

  std::string out;
  ASSERT_EQ(Cli("extract " + Quoted(input) + " --quiet --bmp --out " + Quoted(dir.File("x")) + " --report " +
                    Quoted(dir.File("extract.json")),
                &out),
            0)
      << out;
  EXPECT_NE(out.find("1 damaged picture"), std::string::npos) << out;
  const nlohmann::json report = ReadJson(dir.File("extract.json"));
  EXPECT_EQ(report["damaged_pictures"], 1);
  ASSERT_EQ(report["pictures"].size(), 1u) << report.dump(2);
  const nlohmann::json& p = report["pictures"][0];
  EXPECT_EQ(p["frame"], frame);
  EXPECT_EQ(p["type"], "P");
  EXPECT_EQ(p["structure"], "frame");
  EXPECT_EQ(p["in_range"], true);
  EXPECT_EQ(p["damage"], GetParam().damage);
  EXPECT_FALSE(p["why"].get<std::string>().empty());
  EXPECT_EQ(report["ranges"], ParseJson(R"([{"start": 0, "end": 2}])"));

  // The raw planes and the plain listing report the same picture.
  ASSERT_EQ(Cli("decode " + Quoted(input) + " --quiet --null --report " + Quoted(dir.File("decode.json"))), 0);
  EXPECT_EQ(ReadJson(dir.File("decode.json"))["pictures"], report["pictures"]);
  std::string json;
  ASSERT_EQ(RunCommand(CliPath() + " info --json --damage " + Quoted(input), &json), 0);
  EXPECT_EQ(ParseJson(json)["damage"]["pictures"], report["pictures"]);
  std::string lines;
  ASSERT_EQ(Cli("info --damage " + Quoted(input), &lines), 0);
  EXPECT_NE(lines.find("Damaged pictures: 1"), std::string::npos) << lines;
  EXPECT_NE(lines.find("frame " + std::to_string(frame) + " (P frame)"), std::string::npos) << lines;
}

INSTANTIATE_TEST_SUITE_P(Streams, DamageReport,
                         ::testing::Values(DamageCase{"garbage_in_a_slice", "slice_broken"},
                                           DamageCase{"slices_lost_at_the_end", "incomplete"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DamageReport, CleanStreamsListNothing) {
  ScratchDir dir;
  for (const char* fixture : {"mpeg2_es.m2v", "interlaced_fielddct.m2v", "vcd_track_cdxa.dat"}) {
    const std::string report = dir.File(std::string(fixture) + ".json");
    ASSERT_EQ(Cli("extract " + Quoted(FixturePath(fixture)) + " --quiet --out " + Quoted(dir.File("x")) +
                  " --range 2-5 --range 9-11 --report " + Quoted(report)),
              0);
    const nlohmann::json j = ReadJson(report);
    EXPECT_EQ(j["damaged_pictures"], 0) << fixture;
    EXPECT_TRUE(j["pictures"].empty()) << fixture;
    EXPECT_TRUE(j["stream_ends_early"].is_null()) << fixture;
    EXPECT_EQ(j["frames_shown"], 7) << fixture;
    EXPECT_EQ(j["ranges"].size(), 2u) << fixture;
  }
}

TEST(DamageReport, UnwritableReportFailsTheCommand) {
  ScratchDir dir;
  std::string out;
  EXPECT_EQ(Cli("extract " + Quoted(FixturePath("mpeg2_es.m2v")) + " --quiet --end 1 --out " +
                    Quoted(dir.File("x")) + " --report " + Quoted(dir.File("no/such/folder/r.json")),
                &out),
            4)
      << out;
  EXPECT_NE(out.find("r.json"), std::string::npos) << out;
}

}  // namespace
