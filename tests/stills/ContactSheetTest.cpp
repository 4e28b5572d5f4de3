// The contact sheet: its frames evenly spaced and its times exact, each
// thumbnail the picture `extract` writes of its frame resampled onto the
// tile (and not its neighbour's), the header and labels drawn, Chinese text
// drawn with a font that has it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "extract/FrameSource.h"
#include "image/DibImage.h"
#include "image/Resample.h"
#include "stills/ContactSheet.h"
#include "stills/SheetText.h"
#include "tests/stills/ShotFixtures.h"
#include "tests/support/Reference.h"
#include "tests/support/TestPaths.h"
#include "tests/support/JsonText.h"

namespace {

TEST(ContactSheet, EvenFramesAreTheMiddlesOfEqualParts) {
  EXPECT_EQ(EvenSheetFrames(0, 99, 4), (std::vector<int32_t>{12, 37, 62, 87}));
  EXPECT_EQ(EvenSheetFrames(10, 12, 5), (std::vector<int32_t>{10, 11, 12}));
  EXPECT_EQ(EvenSheetFrames(0, 0, 20), (std::vector<int32_t>{0}));
  EXPECT_TRUE(EvenSheetFrames(5, 4, 3).empty());
  const std::vector<int32_t> film = EvenSheetFrames(0, 179999, 20);
  EXPECT_EQ(film.front(), 4500);
  EXPECT_EQ(film.back(), 175500);
}

TEST(ContactSheet, TimesAreTheFramesOwn) {
  const struct {
    int32_t index;
    double fps;
    const char* text;
  } cases[] = {
      {0, 25, "0:00:00.000"},       {1, 25, "0:00:00.040"},         {1562, 25, "0:01:02.480"},
      {1, 29.97, "0:00:00.033"},    {1798, 29.97, "0:00:59.993"},   {107892, 29.97, "1:00:00.000"},
      {3, 23.976, "0:00:00.125"},   {179999, 25, "1:59:59.960"},    {7, 0, "#7"},
  };
  for (const auto& c : cases) EXPECT_EQ(FrameTimeText(c.index, c.fps), c.text) << c.index << " at " << c.fps;
}

// The tile's pixels, top row first.
std::vector<uint8_t> TilePixels(const CDibImage& sheet, const SheetTile& t) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < t.height; ++y) {
    const uint8_t* row = sheet.PixelData() + static_cast<ptrdiff_t>(sheet.Height() - 1 - (t.y + y)) * sheet.Stride();
    out.insert(out.end(), row + 3 * t.x, row + 3 * (t.x + t.width));
  }
  return out;
}

// Frame f as `extract --bmp` writes it, resampled to w x h, top row first.
std::vector<uint8_t> ExtractedAt(const std::string& film, int f, int32_t w, int32_t h, const std::string& options) {
  ScratchDir dir;
  const CommandResult r = RunCli("extract '" + film + "' --out '" + dir.File("e") + "' --bmp --quiet --start " +
                                 std::to_string(f) + " --end " + std::to_string(f) + " " + options);
  EXPECT_EQ(r.status, 0) << r.out;
  char name[16];
  std::snprintf(name, sizeof name, "%06d.bmp", f);
  CDibImage picture;
  EXPECT_TRUE(picture.LoadBmp((dir.Path() / "e" / name).string()));
  CDibImage scaled;
  EXPECT_TRUE(scaled.Create(w, h, 24));
  EXPECT_TRUE(ResampleCubic(picture.PixelData(), picture.Width(), picture.Height(), picture.Stride(),
                            scaled.PixelData(), w, h, scaled.Stride()));
  return TopDownBgr(scaled);
}

class SheetTiles : public ::testing::TestWithParam<std::string> {};

TEST_P(SheetTiles, EqualTheFramesAtTheirTimes) {
  const std::string film = ShotFixtureDir() + "/shots_mpeg2enc.m2v";
  StreamDetails details;
  ASSERT_EQ(ReadStreamDetails(film, &details), MPEG_OK);
  SheetSource source;
  source.path = film;
  source.displayName = "shots_mpeg2enc.m2v";
  source.framesPerSecond = details.framesPerSecond;
  source.frames = details.lastIndex + 1;
  source.width = details.headers.horizontal_size;
  source.height = details.headers.vertical_size;
  source.fileBytes = std::filesystem::file_size(film);
  SheetLayout layout;
  layout.columns = 3;
  layout.rows = 2;
  layout.width = 640;
  StillOptions still;
  still.squarePixels = GetParam() == "square";
  // Frames 0-39 are a moving pattern: neighbours differ.
  const std::vector<int32_t> frames = EvenSheetFrames(0, 39, 6);
  IJobHost host;
  const SheetResult sheet = MakeContactSheet(source, frames, layout, still, host);
  ASSERT_FALSE(sheet.image.IsEmpty()) << sheet.error;
  EXPECT_EQ(sheet.image.Width(), 640);
  ASSERT_EQ(sheet.tiles.size(), frames.size());
  const std::string options = still.squarePixels ? "--square-pixels" : "";
  for (const SheetTile& t : sheet.tiles) {
    ASSERT_TRUE(t.drawn) << t.frame;
    EXPECT_GE(t.y, sheet.headerHeight);
    const std::vector<uint8_t> tile = TilePixels(sheet.image, t);
    const std::vector<uint8_t> same = ExtractedAt(film, t.frame, t.width, t.height, options);
    const std::vector<uint8_t> next = ExtractedAt(film, t.frame + 1, t.width, t.height, options);
    ASSERT_EQ(tile.size(), same.size());
    const double own = Psnr(tile.data(), same.data(), tile.size());
    EXPECT_GE(own, 60.0) << "frame " << t.frame;
    EXPECT_LT(Psnr(tile.data(), next.data(), tile.size()), own - 10) << "frame " << t.frame;
  }
  // The proportions follow the pictures: 320x240 at 4:3 has square pixels.
  EXPECT_NEAR(static_cast<double>(sheet.tiles[0].width) / sheet.tiles[0].height, 4.0 / 3.0, 0.02);
  // The header and the labels hold text: light pixels on the dark ground.
  auto lightPixels = [&](int32_t y0, int32_t y1) {
    int n = 0;
    for (int32_t y = y0; y < y1; ++y) {
      const uint8_t* row = sheet.image.PixelData() + static_cast<ptrdiff_t>(sheet.image.Height() - 1 - y) * sheet.image.Stride();
      for (int32_t x = 0; x < sheet.image.Width(); ++x) n += row[3 * x + 1] > 128;
    }
    return n;
  };
  EXPECT_GT(lightPixels(0, sheet.headerHeight), 200);
  const SheetTile& first = sheet.tiles[0];
  EXPECT_GT(lightPixels(first.y + first.height, sheet.tiles[3].y), 100);
}

INSTANTIATE_TEST_SUITE_P(Pixels, SheetTiles, ::testing::Values("stream", "square"));

TEST(SheetText, DrawsChineseWithAFontThatHasIt) {
  CSheetText text;
  ASSERT_TRUE(text.Open(24)) << text.Error();
  CDibImage image;
  ASSERT_TRUE(image.Create(200, 40, 24));
  std::fill(image.PixelData(), image.PixelData() + static_cast<size_t>(image.Stride()) * 40, 0);
  const std::string chinese = "\xE9\x95\x9C\xE5\xA4\xB4";  // 镜头
  const int32_t width = text.Draw(image, 2, 2, chinese, 255, 255, 255);
  EXPECT_GE(width, 40);
  EXPECT_EQ(width, text.Measure(chinese));
  int lit = 0;
  for (size_t i = 0; i < static_cast<size_t>(image.Stride()) * 40; ++i) lit += image.PixelData()[i] > 128;
  // Two CJK glyphs at 24 pixels cover far more than the replacement boxes
  // of a font without them (and tofu would be the same for both).
  EXPECT_GT(lit, 300);
  CDibImage other;
  ASSERT_TRUE(other.Create(200, 40, 24));
  std::fill(other.PixelData(), other.PixelData() + static_cast<size_t>(other.Stride()) * 40, 0);
  text.Draw(other, 2, 2, "\xE5\xA4\xB4\xE9\x95\x9C", 255, 255, 255);  // 头镜
  EXPECT_NE(0, std::memcmp(image.PixelData(), other.PixelData(), static_cast<size_t>(image.Stride()) * 40));
}

TEST(SheetText, LongTextEndsWithAnEllipsisInsideItsWidth) {
  CSheetText text;
  ASSERT_TRUE(text.Open(16)) << text.Error();
  CDibImage image;
  ASSERT_TRUE(image.Create(400, 30, 24));
  const std::string longName(200, 'W');
  EXPECT_LE(text.Draw(image, 0, 0, longName, 255, 255, 255, 150), 150);
}

TEST(SheetText, MalformedUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(DecodeUtf8("a\xE9\x95\x9C"), U"a\u955C");
  EXPECT_EQ(DecodeUtf8("\xFF" "b"), U"\uFFFDb");
  EXPECT_EQ(DecodeUtf8("\xE9\x95"), U"\uFFFD\uFFFD");      // cut short
  EXPECT_EQ(DecodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD");      // overlong '/'
  EXPECT_EQ(DecodeUtf8("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");  // a surrogate
}

// --manifest lists the sheet's frames (evenly spaced, with their times and
// picture types), and --name labels them as extract would name them.
TEST(SheetCommand, ListsItsFramesAndLabelsThemByName) {
  const std::string film = ShotFixtureDir() + "/shots_repeat.m2v";
  StreamDetails details;
  ASSERT_EQ(ReadStreamDetails(film, &details), MPEG_OK);
  ScratchDir out;
  const std::string sheet = out.File("a.png");
  CommandResult r = RunCli("sheet '" + film + "' --quiet --grid 3x2 --width 600 --name '{frame:4}_{type}' --out '" +
                           sheet + "' --manifest '" + out.File("m.json") + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  std::ifstream in(out.File("m.json"));
  const nlohmann::json manifest = ParseJson(in);
  EXPECT_TRUE(manifest["complete"].get<bool>());
  const std::vector<int32_t> frames = EvenSheetFrames(0, details.lastIndex, 6);
  ASSERT_EQ(manifest["pictures"].size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    const nlohmann::json& p = manifest["pictures"][i];
    EXPECT_EQ(p["file"], sheet);
    EXPECT_EQ(p["frame"], frames[i]);
    EXPECT_NEAR(p["time"].get<double>(), frames[i] / details.framesPerSecond, 1e-3);
    const std::string type = p["type"];
    EXPECT_TRUE(type == "I" || type == "P" || type == "B") << type;
    EXPECT_EQ(p["bytes"].get<uint64_t>(), std::filesystem::file_size(sheet));
  }
  // The labels are drawn from the template: the same sheet without it is
  // another picture.
  r = RunCli("sheet '" + film + "' --quiet --grid 3x2 --width 600 --out '" + out.File("b.png") + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::map<std::string, std::string> files = FilesIn(out.Path());
  ASSERT_EQ(files.count("a.png"), 1u);
  ASSERT_EQ(files.count("b.png"), 1u);
  EXPECT_NE(files.at("a.png"), files.at("b.png"));
}

TEST(SheetCommand, WritesAPngAndAJpegSheet) {
  const std::string dir = ShotFixtureDir();
  ScratchDir out;
  // A Chinese file name, as the header shows it.
  const std::string film = out.File("\xE9\x95\x9C\xE5\xA4\xB4.m2v");
  std::filesystem::copy_file(dir + "/shots_repeat.m2v", film);
  for (const std::string& args : {"--out '" + out.File("a.png") + "' --grid 3x2 --width 600",
                                 "--out '" + out.File("sub/b.jpg") + "' --scenes --grid 2x1"}) {
    const CommandResult r = RunCli("sheet '" + film + "' --quiet " + args);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  std::string probe;
  ASSERT_EQ(RunCommand("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + out.File("a.png") + "'",
                       &probe), 0);
  EXPECT_EQ(probe.substr(0, 4), "600,");
  // One frame per shot: three stills (the repeated shot left out), two
  // columns, so two rows.
  const CommandResult r = RunCli("sheet '" + film + "' --quiet --scenes --grid 2x1 --out '" + out.File("c.png") + "'");
  EXPECT_NE(r.out.find("3 frames"), std::string::npos) << r.out;
}

}  // namespace
