// `info --json` on every fixture against ffprobe, which nobody here wrote:
// frame count (ffprobe -count_frames), size, chroma format, rate, MPEG
// version and kind.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "tests/support/TestPaths.h"
#include "tests/support/JsonText.h"

namespace {

// A command that exits with an error gives a null value, which is not an object, so the caller's
// is_object() check reports it before a key is read.
nlohmann::json JsonOf(const std::string& command) {
  std::string out;
  if (RunCommand(command, &out) != 0) return {};
  return ParseJsonOrDiscarded(out);
}

class InfoAgainstFfprobe : public ::testing::TestWithParam<std::string> {};

TEST_P(InfoAgainstFfprobe, AgreesOnFramesSizeFormatAndRate) {
  const std::string path = FixturePath(GetParam());
  const nlohmann::json ours = JsonOf(CliPath() + " info --json '" + path + "'");
  ASSERT_TRUE(ours.is_object()) << "info failed on " << path;
  const nlohmann::json probe =
      JsonOf("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
             "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames:format=format_name "
             "-of json '" + path + "'");
  // is_object() comes first because looking up a key in a null value throws, and the list must
  // hold an entry before [0] is taken.
  ASSERT_TRUE(probe.is_object() && !probe["streams"].empty()) << "ffprobe failed on " << path;
  const nlohmann::json& s = probe["streams"][0];

  // ffprobe writes nb_read_frames as a string, hence the conversion.
  EXPECT_EQ(ours["frames"].get<int>(), std::stoi(s["nb_read_frames"].get<std::string>()));
  // Indexes start at 0, so 50 frames end at last_index 49.
  EXPECT_EQ(ours["last_index"].get<int>() + 1, ours["frames"].get<int>());
  EXPECT_EQ(ours["width"].get<int>(), s["width"].get<int>());
  EXPECT_EQ(ours["height"].get<int>(), s["height"].get<int>());
  EXPECT_EQ(ours["mpeg"].get<int>(), s["codec_name"] == "mpeg1video" ? 1 : 2);
  const std::string pix = s["pix_fmt"];
  const std::string chroma = pix.find("422") != std::string::npos   ? "4:2:2"
                             : pix.find("444") != std::string::npos ? "4:4:4"
                                                                    : "4:2:0";
  EXPECT_EQ(ours["chroma_format"], chroma);
  const std::string rate = s["r_frame_rate"];
  // r_frame_rate is a fraction in text: "30000/1001" splits at the slash into 30000 and 1001,
  // which is 29.97.
  const double num = std::stod(rate.substr(0, rate.find('/')));
  const double den = std::stod(rate.substr(rate.find('/') + 1));
  // With repeat_first_field ffprobe gives the field rate; 3:2 pulldown film
  // shows two frames in five fields, and each frame is one still.
  const double ourRate = ours["frame_rate"].get<double>();
  const bool film = ours["pulldown"] == "3:2";
  // Film: 60000/1001 is 59.94 fields a second, times 0.4 gives 23.976 frames. Otherwise a rate of
  // exactly twice ours is taken as the field rate and halved (50 against our 25), and any other
  // rate is compared as it stands.
  const double theirs = film ? num / den * 0.4 : std::fabs(ourRate * 2 - num / den) < 0.01 ? num / den / 2 : num / den;
  EXPECT_NEAR(ourRate, theirs, 0.01);
  const std::string format = probe["format"]["format_name"];
  EXPECT_EQ(ours["kind"], format == "mpegvideo" ? "elementary" : "system") << format;
}

// gtest takes only letters, digits and underscores in a case name, so the file names with their
// dots go through TestNameOf.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, InfoAgainstFfprobe,
    ::testing::ValuesIn(StreamFixtures()),
    [](const auto& p) { return TestNameOf(p.param); });

}  // namespace
