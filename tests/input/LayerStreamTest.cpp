// The layer on hand-built streams: header fields and defaults, field
// pictures, drop-frame time codes, temporal_reference beyond 1023, sequence
// end codes, streams without GOP headers, open and close.
#include <gtest/gtest.h>

#include <set>
#include <ostream>

#include "LayerWalk.h"
#include "decoder/input/MpegLayer.h"
#include "StreamBuilder.h"
#include "tests/support/TestPaths.h"

namespace {

using streams::PutGop;
using streams::PutPicture;
using streams::PutSequenceHeader;
using streams::Sequence;
using streams::TimeCode;

// Writes the stream into a scratch file and opens a layer on it.
struct OpenLayer {
  // The outcome of Open is kept in result instead of being asserted here: GoogleTest's ASSERT
  // macros return from the function, which a constructor does not allow, and some tests expect
  // Open to fail.
  explicit OpenLayer(const std::vector<uint8_t>& bytes, const char* name = "s.m2v") {
    path = dir.File(name);
    WriteFileBytes(path, bytes);
    result = layer.Open(path.c_str(), 0, 2048);
  }
  // Declared before layer because members are destroyed in reverse order: the scratch directory
  // goes away only after the layer that has a file open in it.
  ScratchDir dir;
  std::string path;
  CMpegLayer layer;
  int32_t result;
};

// One GOP in coded order I0 P3 B1 B2 P6 B4 B5 (frames) with 60-byte slices.
void PutFrameGop(BitWriter& w, bool mpeg2, const TimeCode& tc) {
  PutGop(w, tc);
  // The two arrays run in parallel: trs holds the temporal_reference (display place within the
  // GOP), types the coding type with 1 = I, 2 = P, 3 = B. P3 is written before B1 and B2 because
  // they are predicted from it. A GOP covers 7 display places, so callers advance the next time
  // code by 7 pictures.
  const int trs[] = {0, 3, 1, 2, 6, 4, 5};
  const int types[] = {1, 2, 3, 3, 2, 3, 3};
  for (int i = 0; i < 7; ++i) PutPicture(w, mpeg2, trs[i], types[i], 3, 60);
}

// With no sequence extension in the stream, the layer must fill in the MPEG-2 fields itself:
// progressive, 4:2:0 and matrix_coefficients 5. No matrix is loaded either, so the default ones
// must appear, already in raster order.
TEST(LayerHeaders, Mpeg1DefaultsMatricesAndRate) {
  BitWriter w;
  Sequence s;
  s.mpeg2 = false;
  PutSequenceHeader(w, s);
  PutFrameGop(w, false, {});
  OpenLayer o(w.Take());
  ASSERT_EQ(o.result, MPEG_OK);
  const MpegHeaders& h = o.layer.headers;
  EXPECT_FALSE(o.layer.isMpeg2);
  EXPECT_EQ(h.progressive_sequence, 1);
  EXPECT_EQ(h.chroma_format, 1);
  EXPECT_EQ(h.matrix_coefficients, 5);
  EXPECT_DOUBLE_EQ(o.layer.frameRate, 25.0);
  EXPECT_EQ(h.intra_quantiser_matrix[0], 8);
  EXPECT_EQ(h.intra_quantiser_matrix[1], 16);   // raster (0,1)
  EXPECT_EQ(h.intra_quantiser_matrix[8], 16);   // raster (1,0)
  EXPECT_EQ(h.intra_quantiser_matrix[63], 83);
  EXPECT_EQ(h.intra_quantiser_matrix[7], 34);
  EXPECT_EQ(h.intra_quantiser_matrix[56], 27);
  // The chroma matrices must be filled too, as copies of the luma ones, although an MPEG-1 stream
  // has no means to send them.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(h.non_intra_quantiser_matrix[i], 16);
    EXPECT_EQ(h.chroma_intra_quantiser_matrix[i], h.intra_quantiser_matrix[i]);
    EXPECT_EQ(h.chroma_non_intra_quantiser_matrix[i], 16);
  }
  EXPECT_EQ(h.bit_rate, 5000u);
  EXPECT_EQ(h.vbv_buffer_size, 20u);
  // 176 x 144 is 11 x 9 = 99 macroblocks; a third of a byte for each plus a fixed 12 gives 45.
  EXPECT_EQ(o.layer.minPictureBytes, 12 + 99 / 3);
}

// The header is written field by field: 12-bit width and height, aspect ratio code, frame rate
// code 3 (25 Hz), 18-bit bit rate, marker bit, 10-bit VBV size and the constrained flag. The order
// and widths must stay exact, or the load flag below is read from the wrong bit.
TEST(LayerHeaders, LoadedMatrixGoesThroughTheZigzagScan) {
  BitWriter w;
  w.StartCode(0xB3);
  w.Put(176, 12);
  w.Put(144, 12);
  w.Put(1, 4);
  w.Put(3, 4);
  w.Put(5000, 18);
  w.Put(1, 1);
  w.Put(20, 10);
  w.Put(0, 1);
  w.Put(1, 1);  // load_intra_quantiser_matrix
  // Each entry is its scan position plus one, so a value found in the matrix tells where it came
  // from: m[16] == 4 means that scan position 3 went to raster 16.
  for (int i = 0; i < 64; ++i) w.Put(static_cast<uint32_t>(i + 1), 8);
  // load_non_intra_quantiser_matrix is 0, so no further 64 bytes follow.
  w.Put(0, 1);
  PutFrameGop(w, false, {});
  OpenLayer o(w.Take());
  ASSERT_EQ(o.result, MPEG_OK);
  const uint8_t* m = o.layer.headers.intra_quantiser_matrix;
  // Scan positions 0, 1, 2, 3 are raster 0, 1, 8, 16; position 63 is 63.
  EXPECT_EQ(m[0], 1);
  EXPECT_EQ(m[1], 2);
  EXPECT_EQ(m[8], 3);
  EXPECT_EQ(m[16], 4);
  EXPECT_EQ(m[9], 5);
  EXPECT_EQ(m[63], 64);
  // A loaded intra matrix also replaces the chroma one, through the same scan.
  EXPECT_EQ(o.layer.headers.chroma_intra_quantiser_matrix[8], 3);
}

// The expected rate is the table entry for code times (n + 1) / (d + 1): code 3 is 25 Hz, so n = 1
// gives 50 and d = 1 gives 12.5.
struct RateCase {
  int code, n, d;
  double rate;
};
// GoogleTest finds PrintTo by argument-dependent lookup and prints the case with it; without it a
// failure shows the raw bytes of the struct.
void PrintTo(const RateCase& c, std::ostream* os) {
  *os << "frame_rate_code " << c.code << ", n " << c.n << ", d " << c.d << ", " << c.rate << " Hz";
}

class FrameRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(FrameRates, FollowTheTableAndTheExtension) {
  BitWriter w;
  Sequence s;
  s.frameRateCode = GetParam().code;
  s.frameRateN = GetParam().n;
  s.frameRateD = GetParam().d;
  PutSequenceHeader(w, s);
  PutFrameGop(w, true, {});
  OpenLayer o(w.Take());
  ASSERT_EQ(o.result, MPEG_OK);
  EXPECT_NEAR(o.layer.frameRate, GetParam().rate, 1e-9);
  EXPECT_TRUE(o.layer.isMpeg2);
}

// Codes 0 and 9 stand for no rate in the table. They must give a frameRate of 0 while Open still
// succeeds, so code that divides by frameRate has to allow for 0.
INSTANTIATE_TEST_SUITE_P(Codes, FrameRates,
                         ::testing::Values(RateCase{1, 0, 0, 24000.0 / 1001}, RateCase{3, 0, 0, 25},
                                           RateCase{4, 0, 0, 30000.0 / 1001},
                                           RateCase{7, 0, 0, 60000.0 / 1001}, RateCase{8, 0, 0, 60},
                                           RateCase{3, 1, 0, 50}, RateCase{3, 0, 1, 12.5},
                                           RateCase{9, 0, 0, 0}, RateCase{0, 0, 0, 0}));

// The sequence header holds only the low 12 bits of each size; the extension adds two more on top.
// 4096 is low part 0 with extension 1, and 0x2010 is low part 0x010 with extension 2, so losing
// the extension would give 0 and 16.
TEST(LayerHeaders, SizeExtensionSetsBitsTwelveAndThirteen) {
  BitWriter w;
  Sequence s;
  s.width = 4096;
  s.height = 0x2010;
  PutSequenceHeader(w, s);
  PutFrameGop(w, true, {});
  OpenLayer o(w.Take());
  ASSERT_EQ(o.result, MPEG_OK);
  EXPECT_EQ(o.layer.headers.horizontal_size, 4096);
  EXPECT_EQ(o.layer.headers.vertical_size, 0x2010);
}

struct MinBytesCase {
  int width, height;
  bool mpeg2;
  int progressive;
  int expected;
};
void PrintTo(const MinBytesCase& c, std::ostream* os) {
  *os << c.width << " x " << c.height << (c.mpeg2 ? " MPEG-2" : " MPEG-1") << ", progressive " << c.progressive
      << ", expected " << c.expected;
}

class MinPictureBytes : public ::testing::TestWithParam<MinBytesCase> {};

// The bound is a fixed part plus a share of the macroblock count. The fixed part is 12 bytes for
// MPEG-1 and 20 for MPEG-2; the share is a third of a byte per macroblock, halved for an
// interlaced MPEG-2 sequence, where a picture may be a single field.
TEST_P(MinPictureBytes, FromTheMacroblockCount) {
  BitWriter w;
  Sequence s;
  s.width = GetParam().width;
  s.height = GetParam().height;
  s.mpeg2 = GetParam().mpeg2;
  s.progressiveSequence = GetParam().progressive;
  PutSequenceHeader(w, s);
  PutFrameGop(w, s.mpeg2, {});
  OpenLayer o(w.Take());
  ASSERT_EQ(o.result, MPEG_OK);
  EXPECT_EQ(o.layer.minPictureBytes, GetParam().expected);
}

// 720 x 576 has 45 x 36 = 1620 macroblocks: 12 + 540 = 552 for MPEG-1, 20 + 270 = 290 interlaced
// and 20 + 540 = 560 progressive. 352 x 288 has 396, giving 12 + 132 = 144.
INSTANTIATE_TEST_SUITE_P(Sizes, MinPictureBytes,
                         ::testing::Values(MinBytesCase{720, 576, false, 1, 552},
                                           MinBytesCase{720, 576, true, 0, 290},
                                           MinBytesCase{720, 576, true, 1, 560},
                                           MinBytesCase{352, 288, false, 1, 144}));

TEST(LayerHeaders, GopUserDataAndPictureFieldsKeepTheirValues) {
  BitWriter w;
  Sequence s;
  s.mpeg2 = false;
  PutSequenceHeader(w, s);
  PutGop(w, {0, 1, 2, 3, 4, 1});
  w.StartCode(0xB2);  // user data after the GOP header
  w.PutBytes({'h', 'e', 'l', 'l', 'o'});
  PutPicture(w, false, 0, 1);
  w.StartCode(0x00);  // a P picture with forward_f_code 5
  // In order: temporal_reference 1, coding type 2 (P), vbv_delay, full_pel_forward_vector,
  // forward_f_code and a closing extra_bit_picture of 0.
  w.Put(1, 10);
  w.Put(2, 3);
  w.Put(0xFFFF, 16);
  w.Put(0, 1);
  w.Put(5, 3);
  w.Put(0, 1);
  w.StartCode(0x01);
  // Slice filler of 0x5A holds no zero bytes, so it can never look like a start code.
  w.PutBytes(std::vector<uint8_t>(40, 0x5A));
  PutPicture(w, false, 2, 1);
  OpenLayer o(w.Take());
  ASSERT_EQ(o.result, MPEG_OK);
  CMpegLayer& l = o.layer;
  EXPECT_EQ(l.headers.timeCode, (MpegTimeCode{0, 1, 2, 3, 4, 1, 0}));
  // 01:02:03 and 4 pictures at 25 fps: 3723 * 25 + 4 = 93079. The user data after the GOP header
  // must not disturb this.
  EXPECT_EQ(l.firstFrame, (3600 + 120 + 3) * 25 + 4);
  ASSERT_EQ(l.NextPicture(), MPEG_OK);
  EXPECT_EQ(l.headers.forward_f_code, 5);
  ASSERT_EQ(l.NextPicture(), MPEG_OK);
  EXPECT_EQ(l.headers.picture_coding_type, 1);
  EXPECT_EQ(l.headers.forward_f_code, 5);  // an I picture does not touch it
  EXPECT_EQ(l.headers.timeCode, (MpegTimeCode{0, 1, 2, 3, 4, 1, 0}));
}

// The extension is refused where it is met: in the sequence headers it makes Open fail and leaves
// the layer closed, but at a later picture Open succeeds and the step that reaches the picture
// fails.
TEST(LayerHeaders, TemporalScalabilityIsUnsupported) {
  {
    BitWriter w;
    PutSequenceHeader(w, Sequence{});
    w.StartCode(0xB5);
    w.Put(5, 4);  // sequence scalable extension
    w.Put(3, 2);  // temporal scalability
    w.Put(0, 4);
    w.Put(0, 8);
    PutFrameGop(w, true, {});
    OpenLayer o(w.Take());
    EXPECT_EQ(o.result, MPEG_E_UNSUPPORTED);
    EXPECT_EQ(o.layer.state, MPEG_CLOSED);
  }
  {
    BitWriter w;
    PutSequenceHeader(w, Sequence{});
    PutFrameGop(w, true, {});
    w.StartCode(0x00);
    w.Put(7, 10);
    w.Put(1, 3);
    w.Put(0xFFFF, 16);
    w.Put(0, 1);
    w.StartCode(0xB5);
    w.Put(10, 4);  // picture temporal scalable extension
    w.Put(0, 12);
    w.StartCode(0x01);
    w.PutBytes(std::vector<uint8_t>(40, 0x5A));
    OpenLayer o(w.Take());
    ASSERT_EQ(o.result, MPEG_OK);
    // Open already stands on the first of the GOP's 7 pictures, so six steps reach the last one.
    // The next step meets the picture with the extension, and the error stays in state.
    for (int i = 0; i < 6; ++i) ASSERT_EQ(o.layer.NextPicture(), MPEG_OK);
    EXPECT_EQ(o.layer.NextPicture(), MPEG_E_UNSUPPORTED);
    EXPECT_EQ(o.layer.state, MPEG_E_UNSUPPORTED);
  }
}

// A field-coded stream: every frame is a pair of field pictures, top first;
// GOPs I0 P3 B1 B2 P6 B4 B5 in frames.
std::vector<uint8_t> FieldStream(int gops) {
  BitWriter w;
  Sequence s;
  s.progressiveSequence = 0;
  PutSequenceHeader(w, s);
  const int trs[] = {0, 3, 1, 2, 6, 4, 5};
  const int types[] = {1, 2, 3, 3, 2, 3, 3};
  for (int g = 0; g < gops; ++g) {
    TimeCode tc;
    // The clock runs at 25 fps with 7 frames per GOP, fields not counted: GOP 2 starts at picture
    // 14, and GOP 4 would start at second 1, picture 3.
    tc.seconds = g * 7 / 25;
    tc.pictures = g * 7 % 25;
    tc.closed = g == 0;
    PutGop(w, tc);
    for (int i = 0; i < 7; ++i) {
      // The second field of an I frame is a P field predicted from the first.
      PutPicture(w, true, trs[i], types[i], 1, 50);
      // Both fields of a frame carry the same temporal_reference; structure 1 is the top field and
      // 2 the bottom field.
      PutPicture(w, true, trs[i], types[i] == 1 ? 2 : types[i], 2, 50);
    }
  }
  streams::PutSequenceEnd(w);
  return w.Take();
}

TEST(FieldPictures, SecondFieldAlternatesAndFramesCountOnce) {
  OpenLayer o(FieldStream(2));
  ASSERT_EQ(o.result, MPEG_OK);
  CMpegLayer& l = o.layer;
  EXPECT_EQ(l.position.secondField, 0);
  EXPECT_EQ(l.position.pictureCounter, 1);
  // k counts pictures from the one Open stands on. pictureCounter counts frames of the GOP from 1,
  // so both fields share a value: k = 2 and k = 3 give 2, and k = 13 gives 7.
  for (int k = 1; k < 14; ++k) {
    ASSERT_EQ(l.NextPicture(), MPEG_OK);
    EXPECT_EQ(l.position.secondField, k % 2) << k;
    EXPECT_EQ(l.position.pictureCounter, k / 2 + 1) << k;
    EXPECT_EQ(l.headers.picture_structure, k % 2 ? 2 : 1);
  }
  // The 14 fields of the first GOP are used up, so this step enters the second GOP, where the
  // counter starts again at 1.
  ASSERT_EQ(l.NextPicture(), MPEG_OK);  // crosses the second GOP header
  EXPECT_EQ(l.position.secondField, 0);
  EXPECT_EQ(l.position.pictureCounter, 1);
  EXPECT_EQ(l.headers.timeCodeValid, 1);
}

TEST(FieldPictures, StepsFramesAndSeeksToFirstFields) {
  OpenLayer o(FieldStream(3));
  ASSERT_EQ(o.result, MPEG_OK);
  walk::CheckNavigation(o.layer, "field pictures");
}

TEST(FieldPictures, PrevFrameOnTheSecondFieldOfTheFirstFrameStaysThere) {
  OpenLayer o(FieldStream(1));
  ASSERT_EQ(o.result, MPEG_OK);
  ASSERT_EQ(o.layer.NextPicture(), MPEG_OK);
  const MpegPicturePos before = o.layer.position;
  // No frame lies before this one, so the step must report MPEG_END and leave the position alone,
  // rather than fall back to the first field of the same frame.
  EXPECT_EQ(o.layer.PrevFrame(), MPEG_END);
  EXPECT_EQ(o.layer.position, before);
  EXPECT_EQ(o.layer.position.secondField, 1);
}

// GOP time codes as a drop-frame clock counts them (SMPTE 12M): pictures
// 0..29 per second, and the pictures 0 and 1 are left out at the start of
// each minute except every tenth minute.
TimeCode DropFrameClock(int frames, TimeCode start) {
  // Counts one frame at a time instead of using a formula, so it checks the layer's arithmetic
  // independently. From 00:00:59;25, five frames lead to 00:01:00;02. Hours do not wrap at 24, so
  // the run must end within the day.
  TimeCode t = start;
  for (int i = 0; i < frames; ++i) {
    if (++t.pictures == 30) {
      t.pictures = 0;
      if (++t.seconds == 60) {
        t.seconds = 0;
        if (++t.minutes == 60) {
          t.minutes = 0;
          ++t.hours;
        }
        // Runs only when a new minute has just begun, and after the hour carry, so minute 0 of a
        // new hour counts as a tenth minute and keeps ;00.
        if (t.minutes % 10 != 0) t.pictures = 2;
      }
    }
  }
  return t;
}

std::vector<uint8_t> DropFrameStream(TimeCode start, int gops, int dropFlag = 1) {
  BitWriter w;
  Sequence s;
  s.frameRateCode = 4;  // 30000/1001
  PutSequenceHeader(w, s);
  start.drop = dropFlag;
  for (int g = 0; g < gops; ++g) {
    // Each GOP's time code is counted from start, not from the GOP before, with 7 frames per GOP
    // to match PutFrameGop.
    TimeCode tc = DropFrameClock(g * 7, start);
    tc.drop = dropFlag;
    tc.closed = g == 0;
    PutFrameGop(w, true, tc);
  }
  return w.Take();
}

TEST(DropFrameTimeCodes, FirstFrameAndFrameNumbersAgree) {
  // 00:01:00;02 is the first picture number of minute 1.
  OpenLayer o(DropFrameStream({1, 0, 1, 0, 2, 1}, 1));
  ASSERT_EQ(o.result, MPEG_OK);
  // 60 * 30 + 2 = 1802 counted plainly, less the two numbers left out at the start of minute 1,
  // gives 1800.
  EXPECT_EQ(o.layer.firstFrame, 1800);
  int32_t n = -1;
  ASSERT_EQ(o.layer.GetFrameNumber(&n), MPEG_OK);
  EXPECT_EQ(n, 1800);  // the I picture, temporal_reference 0: index 0
  ASSERT_EQ(o.layer.CountFrames(), MPEG_OK);
  EXPECT_EQ(o.layer.lastFrame - o.layer.firstFrame, 6);
}

class DropFrameRuns : public ::testing::TestWithParam<TimeCode> {};

TEST_P(DropFrameRuns, IndicesRunWithoutGapsAcrossMinutes) {
  // 40 GOPs of 7 frames: 280 frames, across one or more minute boundaries.
  OpenLayer o(DropFrameStream(GetParam(), 40));
  ASSERT_EQ(o.result, MPEG_OK);
  CMpegLayer& l = o.layer;
  // Pictures arrive in coded order, so their indices do not rise steadily. A set settles it: 280
  // distinct values with smallest 0 and largest 279 leave no room for a gap or a duplicate.
  std::set<int> indices;
  ASSERT_EQ(l.GoToFirstPicture(), MPEG_OK);
  do {
    int32_t n;
    ASSERT_EQ(l.GetFrameNumber(&n), MPEG_OK);
    indices.insert(n - l.firstFrame);
  } while (l.NextPicture() == MPEG_OK);
  ASSERT_EQ(indices.size(), 280u);
  EXPECT_EQ(*indices.begin(), 0);
  EXPECT_EQ(*indices.rbegin(), 279);
  ASSERT_EQ(l.CountFrames(), MPEG_OK);
  EXPECT_EQ(l.lastFrame - l.firstFrame, 279);
  // SeekFrame takes an index counted from the first frame, while GetFrameNumber gives the absolute
  // number; hence the subtraction below.
  ASSERT_EQ(l.SeekFrame(200), MPEG_OK);
  int32_t n;
  ASSERT_EQ(l.GetFrameNumber(&n), MPEG_OK);
  EXPECT_EQ(n - l.firstFrame, 200);
}

// The first start crosses into a minute that leaves out two numbers, the other two into minutes
// that leave out none. A correction applied at every minute, or at no minute, fails at least one
// of them.
INSTANTIATE_TEST_SUITE_P(Starts, DropFrameRuns,
                         ::testing::Values(TimeCode{1, 0, 0, 59, 25, 1},   // into minute 1
                                           TimeCode{1, 0, 9, 59, 25, 1},   // minute 10 keeps ;00
                                           TimeCode{1, 1, 59, 59, 0, 1}),  // into hour 2
                         [](const auto& info) { return "start" + std::to_string(info.index); });

TEST(DropFrameTimeCodes, FlagIsIgnoredAtRatesWithoutDropFrameCounting) {
  BitWriter w;
  PutSequenceHeader(w, Sequence{});  // 25 fps
  PutFrameGop(w, true, {1, 0, 1, 0, 2, 1});
  OpenLayer o(w.Take());
  ASSERT_EQ(o.result, MPEG_OK);
  // 1502, not 1500: at 25 fps nothing is subtracted even though the drop flag is set.
  EXPECT_EQ(o.layer.firstFrame, 60 * 25 + 2);
}

TEST(TemporalReference, CountsOnPastTenBits) {
  // One GOP of 1100 intra frames: temporal_reference wraps after 1023.
  BitWriter w;
  PutSequenceHeader(w, Sequence{});
  PutGop(w, {});
  // Intra pictures alone make coded order equal display order, so the frame number must rise by
  // one per picture. Picture 1024 carries temporal_reference 0 again, and only the layer's own
  // count tells it from picture 0.
  for (int i = 0; i < 1100; ++i) PutPicture(w, true, i % 1024, 1, 3, 8);
  OpenLayer o(w.Take());
  ASSERT_EQ(o.result, MPEG_OK);
  CMpegLayer& l = o.layer;
  int expected = 0;
  do {
    int32_t n;
    ASSERT_EQ(l.GetFrameNumber(&n), MPEG_OK);
    ASSERT_EQ(n, expected++);
  } while (l.NextPicture() == MPEG_OK);
  ASSERT_EQ(l.CountFrames(), MPEG_OK);
  EXPECT_EQ(l.lastFrame, 1099);
  // The targets lie on both sides of the wrap and are reached by long and short moves in both
  // directions. Frame 1030 has the same temporal_reference as frame 6, so a seek that compares
  // only the header field could stop at the wrong one.
  for (int target : {1099, 1030, 1023, 1024, 500, 0}) {
    ASSERT_EQ(l.SeekFrame(target), MPEG_OK) << target;
    int32_t n;
    ASSERT_EQ(l.GetFrameNumber(&n), MPEG_OK);
    EXPECT_EQ(n, target);
    EXPECT_EQ(l.headers.temporal_reference, target % 1024);
  }
}

// Pictures far smaller than minPictureBytes (a skipped picture can be a few
// bytes per macroblock row): backward steps and GOP recovery must still see
// every picture.
TEST(LayerStepping, PicturesSmallerThanTheSizeBoundAreNotSkipped) {
  BitWriter w;
  Sequence s;
  s.width = 720;
  s.height = 576;  // minPictureBytes 560
  PutSequenceHeader(w, s);
  const int trs[] = {0, 3, 1, 2, 6, 4, 5};
  const int types[] = {1, 2, 3, 3, 2, 3, 3};
  for (int g = 0; g < 4; ++g) {
    // The last GOP starts at picture 21, still below 25, so the seconds can stay 0.
    PutGop(w, {0, 0, 0, 0, g * 7, g == 0});
    for (int i = 0; i < 7; ++i) PutPicture(w, true, trs[i], types[i], 3, 4);
  }
  OpenLayer o(w.Take());
  ASSERT_EQ(o.result, MPEG_OK);
  ASSERT_EQ(o.layer.minPictureBytes, 560);
  walk::CheckNavigation(o.layer, "tiny pictures");
  EXPECT_EQ(o.layer.lastFrame, 27);
}

TEST(GopContext, RecoveryCountsFramesInCodedOrderFromTheGopHeader) {
  BitWriter w;
  PutSequenceHeader(w, Sequence{});
  PutFrameGop(w, true, {0, 0, 0, 4, 0, 1});
  PutFrameGop(w, true, {0, 0, 0, 4, 7, 0});
  OpenLayer o(w.Take());
  ASSERT_EQ(o.result, MPEG_OK);
  CMpegLayer& l = o.layer;
  const int displayed[] = {0, 3, 1, 2, 6, 4, 5};
  for (int i = 0; i < 14; ++i) {
    if (i > 0) ASSERT_EQ(l.NextPicture(), MPEG_OK);
    ASSERT_EQ(l.position.pictureCounter, i % 7 + 1);
    // The GOP context is spoiled on purpose, so that the values checked below can only come from
    // RecoverGopContext. The next pass steps on with NextPicture, so recovery must also leave the
    // layer on the same picture.
    l.position.pictureCounter = 999;
    l.headers.timeCodeValid = 0;
    l.headers.timeCode = MpegTimeCode{};
    ASSERT_EQ(l.RecoverGopContext(), MPEG_OK) << i;
    EXPECT_EQ(l.position.pictureCounter, i % 7 + 1) << i;
    EXPECT_EQ(l.headers.timeCode.time_code_pictures, i < 7 ? 0 : 7);
    int32_t n;
    ASSERT_EQ(l.GetFrameNumber(&n), MPEG_OK);
    // The time code of 4 s gives 100. For i = 8, the P picture of the second GOP, the number is
    // 100 + 7 + 3 = 110 while pictureCounter is 2: one follows display order, the other coded
    // order.
    EXPECT_EQ(n, 100 + (i / 7) * 7 + displayed[i % 7]) << i;
  }
}

// Streams written one after the other: the end code of the first is passed
// when a new sequence header follows it, and so is an end code inside a
// sequence (damage). Data without any start code after an end code ends the
// stream there.
TEST(LayerStepping, SequenceEndCodeStopsForwardStepsOnlyAtTheEndOfTheData) {
  enum Follows { kSequence, kGopWithoutSequence, kNoStartCode };
  struct Case {
    const char* name;
    Follows follows;
  };
  for (const Case& c : {Case{"new sequence", kSequence}, Case{"damaged end code", kGopWithoutSequence},
                        Case{"no start code", kNoStartCode}}) {
    BitWriter w;
    PutSequenceHeader(w, Sequence{});
    PutGop(w, {});
    PutPicture(w, true, 0, 1);
    PutPicture(w, true, 1, 2);
    streams::PutSequenceEnd(w);
    if (c.follows == kNoStartCode) {
      w.PutBytes(std::vector<uint8_t>(64, 0));  // padding
    } else {
      if (c.follows == kSequence) PutSequenceHeader(w, Sequence{});
      PutGop(w, {0, 0, 0, 0, 2, 1});
      PutPicture(w, true, 0, 1);
    }
    OpenLayer o(w.Take());
    ASSERT_EQ(o.result, MPEG_OK);
    // Moves to the second picture, the last one before the end code, so that the next step has to
    // deal with that code.
    ASSERT_EQ(o.layer.NextPicture(), MPEG_OK);
    const MpegPicturePos last = o.layer.position;
    if (c.follows != kNoStartCode) {
      ASSERT_EQ(o.layer.NextPicture(), MPEG_OK) << c.name;
      EXPECT_EQ(o.layer.headers.temporal_reference, 0) << c.name;
      EXPECT_EQ(o.layer.position.pictureCounter, 1) << c.name;
      int32_t n = 0;
      ASSERT_EQ(o.layer.GetFrameNumber(&n), MPEG_OK);
      EXPECT_EQ(n, 2) << c.name;
      EXPECT_EQ(o.layer.NextPicture(), MPEG_END) << c.name;
    } else {
      EXPECT_EQ(o.layer.NextPicture(), MPEG_END) << c.name;
      // A step that finds no further picture must leave position and headers on the last one; only
      // state changes, to MPEG_END.
      EXPECT_EQ(o.layer.position, last) << c.name;
      EXPECT_EQ(o.layer.headers.temporal_reference, 1) << c.name;
      EXPECT_EQ(o.layer.state, MPEG_END) << c.name;
    }
  }
}

TEST(LayerStepping, StreamWithoutGopHeaders) {
  BitWriter w;
  PutSequenceHeader(w, Sequence{});
  const int trs[] = {0, 3, 1, 2, 6, 4, 5};
  const int types[] = {1, 2, 3, 3, 2, 3, 3};
  for (int i = 0; i < 7; ++i) PutPicture(w, true, trs[i], types[i]);
  OpenLayer o(w.Take());
  ASSERT_EQ(o.result, MPEG_OK);
  // With no GOP header to read, the layer counts a zero time code as valid, and frame numbers rest
  // on temporal_reference alone.
  EXPECT_EQ(o.layer.headers.timeCodeValid, 1);
  EXPECT_EQ(o.layer.headers.timeCode, MpegTimeCode{});
  EXPECT_EQ(o.layer.firstFrame, 0);
  walk::CheckNavigation(o.layer, "no GOP headers");
  EXPECT_EQ(o.layer.lastFrame, 6);
}

TEST(LayerOpen, RefusesWhenOpenAndReopensAfterClose) {
  BitWriter w;
  PutSequenceHeader(w, Sequence{});
  PutFrameGop(w, true, {});
  OpenLayer o(w.Take());
  ASSERT_EQ(o.result, MPEG_OK);
  // Open on an open layer is refused without touching it, as the step after it shows.
  EXPECT_EQ(o.layer.Open(o.path.c_str(), 0, 2048), MPEG_E_STATE);
  EXPECT_EQ(o.layer.NextPicture(), MPEG_OK);  // still usable
  o.layer.Close();
  EXPECT_EQ(o.layer.state, MPEG_CLOSED);
  EXPECT_EQ(o.layer.firstFrame, -1);
  EXPECT_EQ(o.layer.file, nullptr);
  // A second Close must do no harm, and the layer must still open again afterwards.
  o.layer.Close();
  EXPECT_EQ(o.layer.Open(o.path.c_str(), 0, 2048), MPEG_OK);
  // The state is checked before the path: a missing file gives MPEG_E_STATE while the layer is
  // open, and MPEG_E_FILE only once it is closed.
  EXPECT_EQ(o.layer.Open("/nonexistent/file.m2v", 0, 2048), MPEG_E_STATE);
  o.layer.Close();
  EXPECT_EQ(o.layer.Open("/nonexistent/file.m2v", 0, 2048), MPEG_E_FILE);
}

TEST(LayerOpen, SystemStreamReadsTheChosenVideoStream) {
  BitWriter w;
  PutSequenceHeader(w, Sequence{});
  PutFrameGop(w, true, {0, 0, 0, 10, 0, 1});
  PutFrameGop(w, true, {0, 0, 0, 10, 7, 0});
  const std::vector<uint8_t> es = w.Take();
  // With 7-byte chunks even a 12-byte sequence header spans packets, so start codes and header
  // fields must be read across packet borders.
  for (size_t chunk : {size_t{7}, size_t{100}, size_t{2000}}) {
    OpenLayer o(streams::WrapMpeg1System(es, chunk), "s.mpg");
    ASSERT_EQ(o.result, MPEG_OK) << chunk;
    EXPECT_TRUE(o.layer.reader.IsSystemStream());
    // 10 s at 25 fps is 250, and the 14 frames of the two GOPs end at 263, the same numbers as for
    // the bare elementary stream.
    EXPECT_EQ(o.layer.firstFrame, 250);
    walk::CheckNavigation(o.layer, "system stream, packets of " + std::to_string(chunk));
    EXPECT_EQ(o.layer.lastFrame, 263);
  }
}

}  // namespace
