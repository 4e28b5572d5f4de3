// Every fixture stream decoded by framvesta-cli and by ffmpeg (the black-box
// reference): the same number of frames in display order, and every plane
// of every frame within 55 dB PSNR of ffmpeg's.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/BitWriter.h"
#include "decoder/input/MpegDecoder.h"
#include "decoder/picture/VlcTables.h"
#include "StreamBuilder.h"
#include "tests/support/TestPaths.h"

namespace {

bool HaveFfmpeg() { return RunCommand("ffmpeg -version > /dev/null 2>&1") == 0; }

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - double(b[i]);
    se += d * d;
  }
  if (se == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
}

}  // namespace

// Compares our display-order decode of a stream file with ffmpeg's.
void CompareWithFfmpeg(const std::string& path) {
  CMpegDecoder decoder;
  ASSERT_EQ(decoder.Open(path.c_str(), nullptr, 0, 0, 2048, 2048), MPEG_OK) << path;
  uint16_t w[3], h[3];
  decoder.FramePlaneSizes(w, h);
  const int chroma = decoder.GetHeaders()->chroma_format;
  decoder.Close();
  const char* pixFmt = chroma == 1 ? "yuv420p" : chroma == 2 ? "yuv422p" : "yuv444p";

  ScratchDir dir;
  const std::string ours = dir.File("ours.yuv"), ref = dir.File("ref.yuv");
  ASSERT_EQ(RunCommand("'" + CliPath() + "' decode '" + path + "' --quiet --yuv '" + ours + "'"), 0) << path;
  ASSERT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -fps_mode passthrough -f rawvideo -pix_fmt " + pixFmt +
                       " -y '" + ref + "'"),
            0)
      << path;
  const std::vector<uint8_t> a = ReadFileBytes(ours), b = ReadFileBytes(ref);
  const size_t planes[3] = {size_t(w[0]) * h[0], size_t(w[1]) * h[1], size_t(w[2]) * h[2]};
  const size_t frame = planes[0] + planes[1] + planes[2];
  ASSERT_GT(frame, 0u);
  ASSERT_EQ(b.size() % frame, 0u) << "ffmpeg's output is not whole frames of " << w[0] << "x" << h[0];
  ASSERT_EQ(a.size() / frame, b.size() / frame) << path << ": frame count";
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size() / frame; ++k) {
    size_t off = k * frame;
    for (int p = 0; p < 3; ++p) {
      const double psnr = Psnr(a.data() + off, b.data() + off, planes[p]);
      EXPECT_GE(psnr, 55.0) << path << " frame " << k << " plane " << p;
      off += planes[p];
    }
  }
}

class FixtureDecode : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureDecode, MatchesFfmpeg) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  CompareWithFfmpeg(FixturePath(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureDecode, ::testing::ValuesIn(StreamFixtures()),
                         [](const auto& p) { return TestNameOf(p.param); });

// Field pictures, which no encoder at hand writes: an I field pair in each
// field order, then an I first field with a P second field whose macroblocks
// predict from either field (zero vectors, not coded). ffmpeg is the judge.
TEST(HandBuiltReference, FieldPicturesMatchFfmpeg) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  for (bool topFirst : {true, false}) {
    StreamBuilder s;
    s.Sequence(32, 32, false);
    s.Gop();
    for (int frame = 0; frame < 2; ++frame) {
      for (int field = 0; field < 2; ++field) {
        const bool top = (field == 0) == topFirst;
        const bool pField = frame == 1 && field == 1;
        s.Picture(frame, pField ? 2 : 1, top ? 1 : 2, false, false);
        s.Slice(0);
        if (pField) {
          for (int select : {0, 1}) {
            s.w.PutBits("1 001 01");  // increment, forward not coded, field motion
            s.w.Put(select, 1);
            s.w.PutBits("1 1");
          }
        } else {
          s.IntraMacroblock(top ? 10 + 20 * frame : -30, 3, -2);
          s.IntraMacroblock(top ? 10 : -10 - 5 * frame, 0, 4);
        }
      }
    }
    ScratchDir dir;
    const std::string path = dir.File(topFirst ? "fields_tff.m2v" : "fields_bff.m2v");
    WriteFileBytes(path, s.Finish());
    CompareWithFfmpeg(path);
  }
}

// A frame vector after field vectors in a frame picture (7.6.3.1): a field
// vector's vertical predictor is kept doubled, so the next frame vector
// predicts from a value outside [low, high], and the sum wraps by its value
// whatever the sign of the delta. An intra picture of flat 8x8 blocks, then
// a P frame picture (f_code 1, range -16..15) of uncoded macroblocks, so no
// residual and no inverse DCT: rows 1 and 2 hold field (+12/-12), frame
// (delta -2/+2), field (-12/+12), frame (delta +1/-1) macroblocks, whose
// frame vectors are -10 and 9, then 10 and -9, the odd ones interpolated;
// every vector stays inside the picture, wrapped or not. ffmpeg is the
// judge.
TEST(HandBuiltReference, FrameVectorAfterFieldVectorsMatchesFfmpeg) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  constexpr int kMbCols = 4, kMbRows = 4;
  // motion_code (Table B.10) with its sign; f_code 1 has no residual.
  auto motionCode = [](BitWriter& w, int code) {
    for (const VlcCode& c : kTableB10Codes) {
      if (c.value != (code < 0 ? -code : code)) continue;
      w.PutBits(c.bits);
      if (code != 0) w.Put(code < 0 ? 1 : 0, 1);
      return;
    }
    FAIL() << "no motion_code " << code;
  };
  StreamBuilder s;
  s.Sequence(16 * kMbCols, 16 * kMbRows, false);
  s.Gop();
  s.Picture(0, 1, 3, true, false);
  for (int row = 0; row < kMbRows; ++row) {
    s.Slice(row);
    int pred[3] = {0, 0, 0};  // the DC predictors, reset at the slice
    for (int col = 0; col < kMbCols; ++col) {
      s.w.PutBits("1 1 0");  // increment, intra, dct_type frame
      for (int b = 0; b < 6; ++b) {
        const int c = b < 4 ? 0 : b - 3;
        const int x = 2 * col + (b & 1), y = 2 * row + (b >> 1 & 1);
        const int value = c == 0 ? (x * 37 + y * 53) % 120 - 60 : (col * 29 + row * 41 + 50 * c) % 100 - 50;
        s.DcDifferential(value - pred[c], c == 0);
        pred[c] = value;
        s.w.PutBits("10");  // end_of_block
      }
    }
  }
  s.Picture(1, 2, 3, true, false);
  for (int row = 0; row < kMbRows; ++row) {
    s.Slice(row);
    for (int col = 0; col < kMbCols; ++col) {
      s.w.PutBits("1 001");  // increment, forward motion, not coded
      const int sign = row == 2 ? -1 : 1;
      if ((row == 1 || row == 2) && col % 2 == 0) {
        // Field motion: both field vectors, same-parity fields, vertical
        // +12 (-12) from half the predictor: 0, then -10 (10) DIV 2.
        s.w.PutBits("01");
        for (int field = 0; field < 2; ++field) {
          s.w.Put(field, 1);  // motion_vertical_field_select
          motionCode(s.w, 0);
          motionCode(s.w, col == 0 ? 12 * sign : -7 * sign);
        }
      } else {
        s.w.PutBits("10");  // frame motion
        motionCode(s.w, 0);
        motionCode(s.w, row == 1 || row == 2 ? (col == 1 ? -2 * sign : sign) : 0);
      }
    }
  }
  ScratchDir dir;
  const std::string path = dir.File("frame_after_field.m2v");
  WriteFileBytes(path, s.Finish());
  CompareWithFfmpeg(path);
}
