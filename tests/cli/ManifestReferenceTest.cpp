// extract --manifest held against ffprobe: the picture type and the display
// time of every frame written, on fixtures of both MPEG versions from ffmpeg
// and from mpeg2enc with mplex, system streams and a drop-frame stream, in
// JSON and in CSV.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"
#include "tests/support/JsonText.h"

namespace fs = std::filesystem;

namespace {

struct ProbedFrame {
  std::string type;
  double time = 0;
};

// Display order, as ffprobe decodes the file. The times of a system stream
// are its presentation time stamps; an elementary stream has none (ffprobe
// guesses them from the packets), so there frame k is shown k periods of
// ffprobe's frame rate after frame 0.
std::vector<ProbedFrame> Probe(const std::string& path) {
  std::string out;
  EXPECT_EQ(RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type,pts_time:stream=r_frame_rate "
                       "-of json '" + path + "'", &out),
            0);
  const nlohmann::json probed = ParseJson(out);
  const std::string rate = probed["streams"][0]["r_frame_rate"].get<std::string>();
  const double fps = std::stod(rate.substr(0, rate.find('/'))) / std::stod(rate.substr(rate.find('/') + 1));
  const bool stamped = path.size() > 4 && path.compare(path.size() - 4, 4, ".mpg") == 0;
  std::vector<ProbedFrame> frames;
  for (const nlohmann::json& f : probed["frames"]) {
    ProbedFrame frame;
    frame.type = f.value("pict_type", "?");
    frame.time = static_cast<double>(frames.size()) / fps;
    if (stamped) {
      // mplex stamps only some pictures: the others follow one period on.
      const std::string pts = f.value("pts_time", "N/A");
      frame.time = pts != "N/A" ? std::stod(pts) : frames.empty() ? 0.0 : frames.back().time + 1 / fps;
    }
    frames.push_back(frame);
  }
  return frames;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ManifestMatchesFfprobe : public ::testing::TestWithParam<const char*> {};

TEST_P(ManifestMatchesFfprobe, TypesAndTimesOfEveryPicture) {
  const std::string fixture = FixturePath(GetParam());
  const std::vector<ProbedFrame> probed = Probe(fixture);
  ASSERT_GE(probed.size(), 12u);
  ScratchDir dir;
  // Every fifth frame: with the first one an I picture, and B pictures
  // among them wherever the stream has any (GOPs of 6, 12 and 15 frames).
  const CommandResult r = RunCli("extract '" + fixture + "' --out '" + dir.File("out") + "' --every 5 "
                                 "--manifest '" + dir.File("m.json") + "' --quiet");
  ASSERT_EQ(r.status, 0) << r.out;
  const nlohmann::json m = ParseJson(ReadText(dir.File("m.json")));
  EXPECT_EQ(m["manifest"], "framvesta-pictures");
  EXPECT_EQ(m["complete"], true);
  const nlohmann::json& pictures = m["pictures"];
  ASSERT_EQ(pictures.size(), (probed.size() + 4) / 5);
  std::string types;
  for (const nlohmann::json& p : pictures) {
    const int frame = p["frame"].get<int>();
    ASSERT_LT(static_cast<size_t>(frame), probed.size());
    EXPECT_EQ(p["type"], probed[frame].type) << "frame " << frame;
    EXPECT_NEAR(p["time"].get<double>(), probed[frame].time - probed[0].time, 0.0015) << "frame " << frame;
    EXPECT_EQ(p["source"], fixture);
    EXPECT_EQ(p["damaged"], false);
    EXPECT_TRUE(p["damage"].is_null());
    const std::string file = p["file"].get<std::string>();
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(p["bytes"].get<uintmax_t>(), fs::file_size(file));
    types += p["type"].get<std::string>();
  }
  EXPECT_NE(types.find('I'), std::string::npos) << types;
  bool anyB = false;
  for (const ProbedFrame& f : probed) anyB = anyB || f.type == "B";
  if (anyB) EXPECT_NE(types.find('B'), std::string::npos) << types;
  EXPECT_EQ(FilesIn(dir.Path() / "out").size(), pictures.size());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ManifestMatchesFfprobe,
                         ::testing::Values("mpeg1_es.m1v", "mpeg2_es.m2v", "mpeg1_system.mpg",
                                           "dropframe_timecode.m2v", "timecode_late.m2v",
                                           // mpeg2enc's streams multiplexed by mplex
                                           "mplex_mpeg1.mpg", "mplex_dvd.mpg"),
                         [](const auto& p) { return TestNameOf(p.param); });

// The CSV form carries the same facts, one line per picture, and the GOP
// time codes as the stream's GOP headers give them (drop-frame counting: the
// picture numbers 0 and 1 of minute 1 do not exist).
TEST(ManifestCsv, TimeCodesOfADropFrameStream) {
  const std::string fixture = FixturePath("dropframe_timecode.m2v");
  const std::vector<ProbedFrame> probed = Probe(fixture);
  ScratchDir dir;
  const CommandResult r = RunCli("extract '" + fixture + "' --out '" + dir.File("out") + "' --end 34 --manifest '" +
                                 dir.File("m.csv") + "' --quiet");
  ASSERT_EQ(r.status, 0) << r.out;
  std::istringstream lines(ReadText(dir.File("m.csv")));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "file,source,frame,time,timecode,type,damaged,damage,bytes,kept\r");
  std::vector<std::vector<std::string>> rows;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, ',');) fields.push_back(f);
    ASSERT_EQ(fields.size(), 10u) << line;
    rows.push_back(fields);
  }
  ASSERT_EQ(rows.size(), 35u);
  EXPECT_EQ(rows[0][4], "00:00:59;28");  // the first GOP header's time code
  EXPECT_EQ(rows[1][4], "00:00:59;29");
  EXPECT_EQ(rows[2][4], "00:01:00;02");
  EXPECT_EQ(rows[34][4], "00:01:01;04");  // the last GOP header's
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][2], std::to_string(i));
    EXPECT_EQ(rows[i][5], probed[i].type) << i;
    EXPECT_NEAR(std::stod(rows[i][3]), probed[i].time - probed[0].time, 0.0015) << i;
    EXPECT_EQ(rows[i][6], "false");
    EXPECT_EQ(std::stoull(rows[i][8]), fs::file_size(rows[i][0]));
  }
}

}  // namespace
