// Conversion tables, YCbCr to BGR conversion per chroma format, the
// application's frame rates and frame numbers typed as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "extract/FrameNumberText.h"
#include "extract/PicturePrefix.h"
#include "extract/FrameSource.h"

namespace {

struct Bgr {
  int b, g, r;
  friend bool operator==(const Bgr&, const Bgr&) = default;
};

// Converts a picture of one colour (y, cb, cr) of the given plane sizes and
// returns the pixel at picture row `row`, column `col`.
class Converter {
 public:
  Converter(int w, int h, int cw, int ch) : w_(w), h_(h), cw_(cw), ch_(ch) {
    y_.assign(static_cast<size_t>(w * h), 0);
    cb_.assign(static_cast<size_t>(cw * ch), 128);
    cr_.assign(static_cast<size_t>(cw * ch), 128);
    stride_ = ((w * 24 + 31) / 32) * 4;
    pixels_.assign(static_cast<size_t>(stride_ * h), 0xAB);
  }
  std::vector<uint8_t>& Y() { return y_; }
  std::vector<uint8_t>& Cb() { return cb_; }
  std::vector<uint8_t>& Cr() { return cr_; }
  void Run(const CBrightness& brightness = CBrightness(100)) {
    const uint8_t* planes[3] = {y_.data(), cb_.data(), cr_.data()};
    const uint16_t widths[3] = {static_cast<uint16_t>(w_), static_cast<uint16_t>(cw_),
                                static_cast<uint16_t>(cw_)};
    const uint16_t heights[3] = {static_cast<uint16_t>(h_), static_cast<uint16_t>(ch_),
                                 static_cast<uint16_t>(ch_)};
    ConvertFrameRows(pixels_.data(), w_, h_, stride_, planes, widths, heights, brightness);
  }
  Bgr At(int row, int col) const {
    const uint8_t* p = pixels_.data() + static_cast<ptrdiff_t>(h_ - 1 - row) * stride_ + 3 * col;
    return {p[0], p[1], p[2]};
  }
  uint8_t PaddingByte(int row) const {
    return pixels_[static_cast<size_t>((h_ - 1 - row) * stride_ + 3 * w_)];
  }

 private:
  int w_, h_, cw_, ch_, stride_;
  std::vector<uint8_t> y_, cb_, cr_, pixels_;
};

Bgr ConvertOne(int brightness, int y, int cb, int cr) {
  Converter c(2, 2, 1, 1);
  c.Y().assign(4, static_cast<uint8_t>(y));
  c.Cb()[0] = static_cast<uint8_t>(cb);
  c.Cr()[0] = static_cast<uint8_t>(cr);
  c.Run(CBrightness(brightness));
  return c.At(0, 0);
}

TEST(FrameSource, BrightnessTables) {
  const CBrightness normal(100);
  EXPECT_EQ(normal.Luma()[255], 255);
  EXPECT_EQ(normal.Cr()[0], -179);   // -128 * 359 / 256 = -179.5, toward zero
  EXPECT_EQ(normal.Cb()[255], 225);  // 127 * 454 / 256 = 225.2
  EXPECT_EQ(normal.Cb()[0], -227);
  EXPECT_EQ(normal.Cr()[128], 0);
  EXPECT_EQ(CBrightness(200).Luma()[255], 510);
  EXPECT_EQ(CBrightness(37).Luma()[99], 36);  // 3663 / 100
}

TEST(FrameSource, ConversionValues) {
  struct Case { int brightness, y, cb, cr; Bgr expected; };
  const Case cases[] = {
      {100, 90, 128, 128, {90, 90, 90}},     // neutral chroma: grey
      {100, 255, 128, 128, {255, 255, 255}}, // white
      {200, 255, 128, 128, {255, 255, 255}}, // 510 clamped
      {0, 200, 128, 128, {0, 0, 0}},         // no luma left
      {100, 128, 255, 128, {255, 83, 128}},  // blue 128 + 225 clamped; green 128 - 225/5
      {100, 128, 128, 0, {128, 217, 0}},     // red 128 - 179 clamped; green 128 + 89
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertOne(c.brightness, c.y, c.cb, c.cr), c.expected)
        << c.brightness << " " << c.y << " " << c.cb << " " << c.cr;
  }
}

// Each chroma format samples its planes at its own resolution; the top row
// of the picture is the last row in memory.
TEST(FrameSource, ChromaFormatsAndOddSizes) {
  struct Case { const char* name; int w, h, cw, ch; };
  const Case cases[] = {
      {"420_odd", 5, 3, 3, 2}, {"422", 4, 4, 2, 4}, {"444", 3, 2, 3, 2}};
  for (const Case& c : cases) {
    Converter conv(c.w, c.h, c.cw, c.ch);
    conv.Y().assign(static_cast<size_t>(c.w * c.h), 128);
    // A distinct Cb value for every chroma sample.
    for (int i = 0; i < c.cw * c.ch; ++i) conv.Cb()[static_cast<size_t>(i)] = static_cast<uint8_t>(140 + 10 * i);
    conv.Run();
    const int sx = c.cw < c.w ? 2 : 1;
    const int sy = c.ch < c.h ? 2 : 1;
    for (int row = 0; row < c.h; ++row) {
      for (int col = 0; col < c.w; ++col) {
        const int cb = 140 + 10 * ((row / sy) * c.cw + col / sx);
        const int b = std::min(255, 128 + ((cb - 128) * 454) / 256);
        EXPECT_EQ(conv.At(row, col).b, b) << c.name << " row " << row << " col " << col;
      }
      if ((c.w * 3) % 4 != 0) {
        EXPECT_EQ(conv.PaddingByte(row), 0xAB) << c.name;
      }
    }
  }
}

TEST(FrameSource, ApplicationFrameRates) {
  const double expected[] = {0, 23.976, 24, 25, 29.97, 30, 50, 59.94, 60, 0, 0, 0, 0, 0, 0, 0};
  for (int code = 0; code < 16; ++code) EXPECT_EQ(ApplicationFrameRate(code), expected[code]);
}

TEST(FrameNumberText, IndicesAndTimes) {
  struct Case { const char* text; double fps; int32_t last; int32_t expected; };
  const Case cases[] = {
      {"90", 25, 100000, 90},           {"1:00", 25, 100000, 1500},
      {"1:0:0", 25, 1000, 1000},        {"1:0:0", 25, 100000, 90000},
      {"abc", 25, 1000, 0},             {"-5", 25, 1000, 0},
      {"1:2:3:4", 1, 100000, 3784},     {"  42xyz", 25, 1000, 42},
      {"0:1", 29.97, 1000, 30},         {"0:10", 0, 1000, 0},
      {"99999999999999", 25, 500, 500}, {"", 25, 500, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameNumberFromText(c.text, c.fps, c.last), c.expected) << c.text;
  }
}

// The command line's reading refuses what the window's fields would quietly
// turn into some frame, and leaves values past the file for its caller.
TEST(FrameNumberText, StrictArgumentsRefuseWhatIsNeitherIndexNorTime) {
  struct Case { const char* text; double fps; FrameText kind; int64_t frame; };
  const Case cases[] = {
      {"250", 25, FrameText::Index, 250},        {" 7 ", 25, FrameText::Index, 7},
      {"1:00", 25, FrameText::Time, 1500},       {"1:0:0", 25, FrameText::Time, 90000},
      {"0:1", 29.97, FrameText::Time, 30},       {"00:00:02", 23.976, FrameText::Time, 48},
      {"5000", 25, FrameText::Index, 5000},      // past any short file: the caller decides
      {"99999999999999999999999", 25, FrameText::Index, INT64_MAX},
      {"999999999999:0:0", 60, FrameText::Time, 215999999999784000},
      {"abc", 25, FrameText::Invalid, -1},       {"1e3", 25, FrameText::Invalid, -1},
      {"0x10", 25, FrameText::Invalid, -1},      {"-5", 25, FrameText::Invalid, -1},
      {"+5", 25, FrameText::Invalid, -1},        {"", 25, FrameText::Invalid, -1},
      {"  ", 25, FrameText::Invalid, -1},        {"12abc", 25, FrameText::Invalid, -1},
      {"1:2:3:4:5", 25, FrameText::Invalid, -1}, {"1:", 25, FrameText::Invalid, -1},
      {":30", 25, FrameText::Invalid, -1},       {"1:02.", 25, FrameText::Invalid, -1},
      {"4 2", 25, FrameText::Invalid, -1},
  };
  for (const Case& c : cases) {
    int64_t frame = -1;
    EXPECT_EQ(ParseFrameArgument(c.text, c.fps, &frame), c.kind) << '"' << c.text << '"';
    EXPECT_EQ(frame, c.frame) << '"' << c.text << '"';
  }
}

// Seconds with fractions take the frame shown at that time; time codes the
// frame whose GOP time code they are, in drop-frame counting after ';'.
TEST(FrameNumberText, FractionsAndTimeCodes) {
  struct Case { const char* text; double fps; int32_t firstFrame; FrameText kind; int64_t frame; };
  const double ntsc = 30000.0 / 1001.0;
  const Case cases[] = {
      {"62.5", 25, 0, FrameText::Time, 1562},            // 1562.5: frame 1562 is shown then
      {"1:02.5", 25, 0, FrameText::Time, 1562},
      {"1:02:03.250", 25, 0, FrameText::Time, 93081},    // 3723.25 s
      {"0.1", 30, 0, FrameText::Time, 3},                // exactly frame 3's start
      {"0.0999", 30, 0, FrameText::Time, 2},
      {"0.05", ntsc, 0, FrameText::Time, 1},             // 1.4985: not rounded up
      {"3.0", ntsc, 0, FrameText::Time, 89},             // 89.91, where "0:3" rounds to 90
      {"0:3", ntsc, 0, FrameText::Time, 90},
      {"62", 25, 0, FrameText::Index, 62},               // today's forms keep their meaning
      {"00:01:02:12", 25, 0, FrameText::TimeCode, 1562},
      {"1:2:3:4", 25, 0, FrameText::TimeCode, 93079},
      {"01:00:00:10", 25, 90000, FrameText::TimeCode, 10},  // time codes that start late
      {"00:59:59:24", 25, 90000, FrameText::TimeCode, -1},  // before the first frame: the caller says so
      {"00:00:59;28", ntsc, 1798, FrameText::TimeCode, 0},
      {"00:00:59;29", ntsc, 1798, FrameText::TimeCode, 1},
      {"00:01:00;02", ntsc, 1798, FrameText::TimeCode, 2},  // ;00 and ;01 do not exist in minute 1
      {"00:10:00;00", ntsc, 0, FrameText::TimeCode, 17982},  // each tenth minute keeps them
      {"01:00:00;00", ntsc, 0, FrameText::TimeCode, 107892},
      {"00:01:00:02", ntsc, 1798, FrameText::TimeCode, 4},  // ':' counts without drops
      {"00:01:00;04", 60000.0 / 1001.0, 0, FrameText::TimeCode, 3600},
      {"00:01:00;00", ntsc, 0, FrameText::Invalid, -1},
      {"00:01:00;01", ntsc, 0, FrameText::Invalid, -1},
      {"00:00:01;00", 25, 0, FrameText::Invalid, -1},    // no drop frames at 25
      {"00:00:00:25", 25, 0, FrameText::Invalid, -1},    // pictures below the rate
      {"00:60:00:00", 25, 0, FrameText::Invalid, -1},
      {"00;00:00:00", ntsc, 0, FrameText::Invalid, -1},
      {"1.2.3", 25, 0, FrameText::Invalid, -1},          {".5", 25, 0, FrameText::Invalid, -1},
      {"1:2.5:3", 25, 0, FrameText::Invalid, -1},        {"5.", 25, 0, FrameText::Invalid, -1},
  };
  for (const Case& c : cases) {
    int64_t frame = -1;
    EXPECT_EQ(ParseFrameArgument(c.text, FrameClock{c.fps, c.firstFrame}, &frame), c.kind) << '"' << c.text << '"';
    EXPECT_EQ(frame, c.frame) << '"' << c.text << '"';
  }
  // The form alone, before the file's rate is known.
  int64_t frame = -1;
  EXPECT_EQ(ParseFrameArgument("00:01:00;00", 0.0, &frame), FrameText::TimeCode);
}

TEST(PicturePrefix, ASeparatorOrNulIsRefused) {
  for (const std::string ok : {"", "shot_", "..", "a.b", "a\\b", "名前"}) EXPECT_TRUE(PrefixIsValid(ok)) << ok;
  for (const std::string& bad : std::vector<std::string>{"../x", "/abs/x", "sub/", "/", std::string("a\0b", 3)}) {
    EXPECT_FALSE(PrefixIsValid(bad)) << bad;
    EXPECT_FALSE(PrefixProblem(bad).empty()) << bad;
  }
}

}  // namespace

namespace {

// The fast conversion against the plain one on random planes: every chroma
// format, chroma planes of their own sizes, odd sizes, rows long enough for
// the vector loops and their tails, images larger and smaller than the
// picture. Whole pixel blocks are compared, so row padding and rows the
// picture does not cover must stay as they were.
struct Geometry { int w, h, cbw, cbh, crw, crh; };

void ExpectFastEqualsPlain(const Geometry& g, const CBrightness& brightness, std::mt19937& rng,
                           const std::string& what) {
  for (int imageDelta : {0, -1, 2}) {
    std::vector<uint8_t> y(size_t(g.w) * g.h), cb(size_t(g.cbw) * g.cbh), cr(size_t(g.crw) * g.crh);
    for (auto* p : {&y, &cb, &cr})
      for (auto& v : *p) v = static_cast<uint8_t>(rng());
    const uint8_t* planes[3] = {y.data(), cb.data(), cr.data()};
    const uint16_t widths[3] = {uint16_t(g.w), uint16_t(g.cbw), uint16_t(g.crw)};
    const uint16_t heights[3] = {uint16_t(g.h), uint16_t(g.cbh), uint16_t(g.crh)};
    const int iw = std::max(1, g.w + imageDelta), ih = std::max(1, g.h + imageDelta);
    const int stride = ((iw * 24 + 31) / 32) * 4;
    std::vector<uint8_t> a(size_t(stride) * ih, 7), b(size_t(stride) * ih, 7);
    ConvertFrameRows(a.data(), iw, ih, stride, planes, widths, heights, brightness);
    ConvertFrameRowsFast(b.data(), iw, ih, stride, planes, widths, heights, brightness);
    ASSERT_EQ(a, b) << what << ": " << g.w << "x" << g.h << " image " << iw << "x" << ih;
  }
}

const Geometry kGeometries[] = {
    {16, 16, 8, 8, 8, 8},        {17, 9, 9, 5, 9, 5},          // 4:2:0, odd
    {33, 20, 17, 20, 17, 20},    {15, 7, 15, 7, 15, 7},        // 4:2:2, 4:4:4
    {1, 1, 1, 1, 1, 1},          {75, 5, 38, 3, 38, 3},        // vector bodies and tails
    {70, 6, 70, 6, 70, 6},       {71, 4, 36, 4, 36, 4},
    {24, 6, 12, 3, 24, 6},       {24, 6, 24, 6, 12, 6},        // chroma planes differing
};

TEST(ConvertFrameRowsFast, GivesThePlainConversionsPixels) {
  std::mt19937 rng(601);
  for (int percent : {100, 40, 175}) {
    const CBrightness brightness(percent);
    for (const Geometry& g : kGeometries)
      ExpectFastEqualsPlain(g, brightness, rng, "brightness " + std::to_string(percent));
  }
}

TEST(ConvertFrameRowsFast, EveryBrightness) {
  std::mt19937 rng(602);
  std::vector<int> percents;
  for (int p = 0; p <= 260; ++p) percents.push_back(p);
  for (int p : {-1, -100, 300, 999, 5000, 100000}) percents.push_back(p);
  for (int percent : percents) {
    const CBrightness brightness(percent);
    ExpectFastEqualsPlain({67, 3, 34, 2, 34, 2}, brightness, rng, "brightness " + std::to_string(percent));
    ExpectFastEqualsPlain({35, 2, 35, 2, 35, 2}, brightness, rng, "brightness " + std::to_string(percent));
  }
}

// Tables of one's own: whatever they hold, the fast conversion gives what
// the plain one gives.
TEST(ConvertFrameRowsFast, TablesOfOnesOwn) {
  std::mt19937 rng(603);
  const CBrightness normal(100);
  struct Change { const char* name; int table; int32_t low, high; };
  const Change changes[] = {
      {"luma", 0, -300, 600},          {"cb", 1, -400, 400},
      {"cr", 2, -400, 400},            {"luma huge", 0, -2000000, 2000000},
      {"cb huge", 1, -2000000, 2000000}, {"cr huge", 2, -2000000, 2000000},
  };
  for (const Change& c : changes) {
    int32_t tables[3][256];
    std::copy_n(normal.Luma(), 256, tables[0]);
    std::copy_n(normal.Cb(), 256, tables[1]);
    std::copy_n(normal.Cr(), 256, tables[2]);
    std::uniform_int_distribution<int32_t> value(c.low, c.high);
    for (int k = 0; k < 256; ++k) tables[c.table][k] = value(rng);
    const CBrightness random(tables[0], tables[1], tables[2]);
    for (const Geometry& g : kGeometries) ExpectFastEqualsPlain(g, random, rng, c.name);
    // One entry off the formula is enough to leave the worked-out terms.
    std::copy_n(c.table == 0 ? normal.Luma() : c.table == 1 ? normal.Cb() : normal.Cr(), 256, tables[c.table]);
    tables[c.table][200] += 1;
    const CBrightness oneEntry(tables[0], tables[1], tables[2]);
    for (const Geometry& g : kGeometries) ExpectFastEqualsPlain(g, oneEntry, rng, std::string(c.name) + " one entry");
  }
}

}  // namespace
