// Picture names from templates: every field, the refusals, and the time
// codes they carry (drop-frame counting at 29.97 frames per second).
#include <gtest/gtest.h>

#include "extract/ExtractionJob.h"
#include "extract/FrameNumberText.h"
#include "extract/PictureNaming.h"

namespace {

NamingSource Clip(double fps = 25, int32_t firstFrame = 0, bool drop = false) {
  NamingSource s;
  s.file = "/videos/holiday.mpg";
  s.prefix = "shot_";
  s.framesPerSecond = fps;
  s.firstFrame = firstFrame;
  s.dropFrame = drop;
  return s;
}

TEST(PictureNaming, FieldsGiveTheirValues) {
  struct Case { const char* templ; int32_t index; uint8_t type; const char* name; };
  const Case cases[] = {
      {"{prefix}{frame}", 12, 1, "shot_000012"},
      {"{frame:03}", 7, 2, "007"},
      {"{frame:3}", 1234, 2, "1234"},  // a width is the least number of digits
      {"{frame:1}", 0, 3, "0"},
      {"{source}-{frame}", 5, 3, "holiday-000005"},
      {"{time}", 1562, 1, "00-01-02.480"},
      {"{timecode}", 1562, 1, "00-01-02-12"},
      {"{type}{frame:02}", 4, 3, "B04"},
      {"{type}{frame:02}", 4, 4, "D04"},
      {"{type}{frame:02}", 4, 0, "?04"},
      {"{{{frame}}}", 1, 1, "{000001}"},
      {"a.b {frame} c", 1, 1, "a.b 000001 c"},
  };
  for (const Case& c : cases) {
    std::string problem;
    const auto naming = CPictureNaming::Make(c.templ, Clip(), &problem);
    ASSERT_NE(naming, nullptr) << c.templ << ": " << problem;
    EXPECT_EQ(naming->Name(c.index, c.type), c.name) << c.templ;
  }
}

TEST(PictureNaming, RefusesTemplatesThatCannotNameEveryPictureApart) {
  for (const std::string bad : {"", "{prefix}", "{type}", "{source}-{type}", "x/{frame}", "../{frame}",
                                "{frame", "{frame}}x", "{nope}{frame}", "{frame:}", "{frame:0}", "{frame:13}",
                                "{frame:x}", "{time:3}"}) {
    std::string problem;
    EXPECT_EQ(CPictureNaming::Make(bad, Clip(), &problem), nullptr) << bad;
    EXPECT_FALSE(problem.empty()) << bad;
  }
  std::string problem;
  EXPECT_EQ(CPictureNaming::Make(std::string("{frame}\0x", 9), Clip(), &problem), nullptr);
  // A time needs the frame rate; a frame index does not.
  EXPECT_EQ(CPictureNaming::Make("{time}", Clip(0), &problem), nullptr);
  EXPECT_NE(CPictureNaming::Make("{frame}", Clip(0), &problem), nullptr);
}

// The default template and no naming at all give the same file names.
TEST(PictureNaming, DefaultNamesAreTheJobsOwn) {
  JobParameters plain;
  plain.outputFolder = "/out";
  plain.prefix = "shot_";
  JobParameters named = plain;
  std::string problem;
  named.naming = CPictureNaming::Make(CPictureNaming::kDefaultTemplate, Clip(), &problem);
  ASSERT_TRUE(named.naming && named.naming->IsDefault());
  for (const int32_t i : {0, 7, 999999, 1000000}) EXPECT_EQ(FrameFileName(plain, i), FrameFileName(named, i, 1));
  EXPECT_EQ(FrameFileName(plain, 42), "/out/shot_000042.jpg");
}

// Frame numbers and time codes, both ways, across the minutes whose first
// two picture numbers drop-frame counting leaves out.
TEST(PictureNaming, TimeCodesRoundTripInDropFrameCounting) {
  struct Case { int64_t n; int32_t whole; bool drop; const char* code; };
  const Case cases[] = {
      {1798, 30, true, "00:00:59;28"}, {1799, 30, true, "00:00:59;29"}, {1800, 30, true, "00:01:00;02"},
      {17981, 30, true, "00:09:59;29"}, {17982, 30, true, "00:10:00;00"}, {17984, 30, true, "00:10:00;02"},
      {107892, 30, true, "01:00:00;00"}, {3596, 60, true, "00:00:59;56"}, {3600, 60, true, "00:01:00;04"},
      {1800, 30, false, "00:01:00:00"}, {90010, 25, false, "01:00:00:10"},
  };
  for (const Case& c : cases) {
    NamingSource s = Clip(c.whole == 25 ? 25.0 : c.whole * 1000.0 / 1001.0, 0, c.drop);
    std::string problem;
    const auto naming = CPictureNaming::Make("{frame}", s, &problem);
    ASSERT_NE(naming, nullptr);
    EXPECT_EQ(naming->TimeCodeText(static_cast<int32_t>(c.n)), c.code) << c.n;
    int64_t back = -1;
    EXPECT_EQ(ParseFrameArgument(c.code, FrameClock{s.framesPerSecond, 0}, &back), FrameText::TimeCode);
    EXPECT_EQ(back, c.n) << c.code;
  }
  // The flag counts only at the NTSC rates: at 30 frames per second exactly
  // every picture number exists.
  std::string problem;
  const auto exact = CPictureNaming::Make("{frame}", Clip(30, 0, true), &problem);
  EXPECT_EQ(exact->TimeCodeText(1800), "00:01:00:00");
}

TEST(PictureNaming, TagNamesSourceFrameTimeAndTimeCode) {
  std::string problem;
  const auto naming = CPictureNaming::Make("{frame}", Clip(25, 90000), &problem);
  ASSERT_NE(naming, nullptr);
  EXPECT_EQ(naming->TagComment(25),
            "Source: /videos/holiday.mpg\nFrame: 25\nTime: 00:00:01.000\nTimecode: 01:00:01:00\n");
}

}  // namespace
