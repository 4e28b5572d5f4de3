// Hand-built streams through the whole decoder: field pictures in both field
// orders, a P second field predicting from its first field, D pictures, a
// data-partitioned pair and an SNR pair, and damaged streams that must resume
// at the next slice. Expected samples are worked out from ISO/IEC 13818-2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/BitWriter.h"
#include "decoder/picture/CMpegPictureDecoder.h"
#include "decoder/input/MpegDecoder.h"
#include "StreamBuilder.h"
#include "tests/support/TestPaths.h"

namespace {

struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> y, cb, cr;
  int Y(int x, int row) const { return y[row * width + x]; }
  int Cb(int x, int row) const { return cb[row * ((width + 1) / 2) + x]; }
};

// Decodes every picture and copies out every completed frame, in coded order.
std::vector<Frame> DecodeAll(const std::string& base, const std::string* second = nullptr) {
  std::vector<Frame> frames;
  CMpegDecoder d;
  const int32_t r = d.Open(base.c_str(), second ? second->c_str() : nullptr, 0, 0, 2048, 2048);
  EXPECT_EQ(r, MPEG_OK);
  if (r != MPEG_OK) return frames;
  for (int guard = 0; guard < 100; ++guard) {
    MpegPictureInfo info;
    d.GetPicturePos(0, &info);
    EXPECT_EQ(d.ReconstructPicture(), 1);
    const MpegHeaders& h = *d.GetHeaders();
    if (h.picture_structure == FRAME_PICTURE || info.position.secondField) {
      Frame f;
      uint16_t w[3], ht[3];
      d.FramePlaneSizes(w, ht);
      f.y.resize(size_t(w[0]) * ht[0]);
      f.cb.resize(size_t(w[1]) * ht[1]);
      f.cr.resize(size_t(w[2]) * ht[2]);
      uint8_t* planes[3] = {f.y.data(), f.cb.data(), f.cr.data()};
      EXPECT_EQ(d.CopyPicture(planes, w, ht), 1);
      f.width = w[0];
      f.height = ht[0];
      frames.push_back(std::move(f));
    }
    if (d.NextPicture() != MPEG_OK) break;
  }
  return frames;
}

std::string WriteStream(const ScratchDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = dir.File(name);
  WriteFileBytes(path, bytes);
  return path;
}

// Every sample of plane rows [y0, y1) step dy and columns [x0, x1) equals v.
void ExpectLuma(const Frame& f, int x0, int x1, int y0, int y1, int dy, int v, const std::string& what) {
  for (int y = y0; y < y1; y += dy)
    for (int x = x0; x < x1; ++x) ASSERT_EQ(f.Y(x, y), v) << what << " at (" << x << ", " << y << ")";
}

// A 32x32 interlaced frame coded as two I fields; each field has one row of
// two macroblocks. The top field's macroblocks are 138 and 148, the bottom
// field's 98 and 88; chroma 128.
std::vector<uint8_t> IntraFieldPair(bool topFirst) {
  StreamBuilder s;
  s.Sequence(32, 32, false);
  s.Gop();
  for (int field = 0; field < 2; ++field) {
    const bool top = (field == 0) == topFirst;
    s.Picture(0, 1, top ? 1 : 2, false, false);
    s.Slice(0);
    if (top) {
      s.IntraMacroblock(10);
      s.IntraMacroblock(10);
    } else {
      s.IntraMacroblock(-30);
      s.IntraMacroblock(-10);
    }
  }
  return s.Finish();
}

TEST(HandBuiltStreams, IntraFieldPairsInBothOrders) {
  for (bool topFirst : {true, false}) {
    ScratchDir dir;
    const std::vector<Frame> frames = DecodeAll(WriteStream(dir, "fields.m2v", IntraFieldPair(topFirst)));
    ASSERT_EQ(frames.size(), 1u) << "top first " << topFirst;
    const Frame& f = frames[0];
    ASSERT_EQ(f.height, 32);
    const std::string what = topFirst ? "top first" : "bottom first";
    ExpectLuma(f, 0, 16, 0, 32, 2, 138, what + " top field, macroblock 0");
    ExpectLuma(f, 16, 32, 0, 32, 2, 148, what + " top field, macroblock 1");
    ExpectLuma(f, 0, 16, 1, 32, 2, 98, what + " bottom field, macroblock 0");
    ExpectLuma(f, 16, 32, 1, 32, 2, 88, what + " bottom field, macroblock 1");
    EXPECT_EQ(f.Cb(3, 15), 128);
  }
}

// Frame A: I fields (top 138/148, bottom 98/88). Frame B: an I top field of
// 168/178, then a P bottom field whose first macroblock predicts from the top
// field of its own frame and whose second from the bottom field of frame A
// (field prediction, zero vectors, not coded).
TEST(HandBuiltStreams, SecondPFieldPredictsFromTheFirstField) {
  StreamBuilder s;
  s.Sequence(32, 32, false);
  s.Gop();
  s.Picture(0, 1, 1, false, false);
  s.Slice(0);
  s.IntraMacroblock(10);
  s.IntraMacroblock(10);
  s.Picture(0, 1, 2, false, false);
  s.Slice(0);
  s.IntraMacroblock(-30);
  s.IntraMacroblock(-10);
  s.Picture(1, 1, 1, false, false);
  s.Slice(0);
  s.IntraMacroblock(40);
  s.IntraMacroblock(10);
  s.Picture(1, 2, 2, false, false);
  s.Slice(0);
  for (int select : {0, 1}) {
    s.w.PutBits("1");    // macroblock_address_increment 1
    s.w.PutBits("001");  // macroblock_type: forward motion, not coded (Table B.3)
    s.w.PutBits("01");   // field_motion_type: field
    s.w.Put(select, 1);  // motion_vertical_field_select
    s.w.PutBits("1 1");  // motion_code 0, 0
  }
  ScratchDir dir;
  const std::vector<Frame> frames = DecodeAll(WriteStream(dir, "pfield.m2v", s.Finish()));
  ASSERT_EQ(frames.size(), 2u);
  const Frame& b = frames[1];
  ExpectLuma(b, 0, 16, 0, 32, 2, 168, "I top field");
  ExpectLuma(b, 16, 32, 0, 32, 2, 178, "I top field");
  ExpectLuma(b, 0, 16, 1, 32, 2, 168, "bottom field from its own top field");
  ExpectLuma(b, 16, 32, 1, 32, 2, 88, "bottom field from the previous bottom field");
}

// ISO/IEC 11172-2 D pictures: DC coefficients only, one end_of_macroblock bit.
TEST(HandBuiltStreams, DPictures) {
  StreamBuilder s;
  s.mpeg2 = false;
  s.Sequence(32, 16, true);
  s.Gop();
  s.Picture(0, 4);
  s.Slice(0);
  s.IntraMacroblock(-28, 5, -6, true);  // 100, Cb 133, Cr 122
  s.IntraMacroblock(50, 0, 0, true);    // 150
  s.Picture(1, 4);
  s.Slice(0);
  s.IntraMacroblock(7, 0, 0, true);
  s.IntraMacroblock(7, 0, 0, true);
  ScratchDir dir;
  const std::vector<Frame> frames = DecodeAll(WriteStream(dir, "d.m1v", s.Finish()));
  ASSERT_EQ(frames.size(), 2u);
  ExpectLuma(frames[0], 0, 16, 0, 16, 1, 100, "first D picture");
  ExpectLuma(frames[0], 16, 32, 0, 16, 1, 150, "first D picture");
  EXPECT_EQ(frames[0].Cb(0, 0), 133);
  EXPECT_EQ(frames[0].cr[0], 122);
  ExpectLuma(frames[1], 0, 16, 0, 16, 1, 135, "second D picture");
  ExpectLuma(frames[1], 16, 32, 0, 16, 1, 142, "second D picture");
}

// Data partitioning: partition 0 carries the slice headers with the priority
// breakpoint; what lies beyond the breakpoint is in partition 1 (7.10).
TEST(HandBuiltStreams, DataPartitionedPair) {
  for (int breakpoint : {1, 2}) {
    StreamBuilder p0, p1;
    p0.Sequence(32, 16, true, 1, 0);
    p1.Sequence(32, 16, true);
    for (StreamBuilder* s : {&p0, &p1}) {
      s->Gop();
      s->Picture(0, 1);
    }
    p0.Slice(0, 1, breakpoint);
    p1.Slice(0, 1);
    const int deltas[2] = {-28, 50};
    for (int mb = 0; mb < 2; ++mb) {
      // breakpoint 1: everything from the address increment on is in
      // partition 1; breakpoint 2: the increment stays in partition 0.
      (breakpoint == 1 ? p1 : p0).w.PutBits("1");
      p1.w.PutBits("1");  // macroblock_type intra
      p1.IntraBlocks(deltas[mb]);
    }
    ScratchDir dir;
    const std::string a = WriteStream(dir, "p0.m2v", p0.Finish());
    const std::string b = WriteStream(dir, "p1.m2v", p1.Finish());
    const std::vector<Frame> frames = DecodeAll(a, &b);
    ASSERT_EQ(frames.size(), 1u) << "breakpoint " << breakpoint;
    ExpectLuma(frames[0], 0, 16, 0, 16, 1, 100, "breakpoint " + std::to_string(breakpoint));
    ExpectLuma(frames[0], 16, 32, 0, 16, 1, 150, "breakpoint " + std::to_string(breakpoint));
  }
}

// SNR scalability: the enhancement stream adds a non-intra DC coefficient to
// block 0 of the first macroblock: level 4 with quantiser_scale 2 and the
// default non-intra weight 16 is (2 * 4 + 1) * 16 * 2 / 32 = 9, so that block's
// DC coefficient becomes 8 * -28 + 9 = -215 (odd sum, no mismatch toggle),
// which the inverse DCT turns into (-215 + 4) >> 3 = -27: samples 101.
TEST(HandBuiltStreams, SnrPair) {
  StreamBuilder base, snr;
  base.Sequence(32, 16, true);
  snr.Sequence(32, 16, true, 1, 2, 1);
  for (StreamBuilder* s : {&base, &snr}) {
    s->Gop();
    s->Picture(0, 1);
    s->Slice(0, 1);
  }
  base.IntraMacroblock(-28);
  base.IntraMacroblock(50);
  snr.w.PutBits("1");         // macroblock_address_increment
  snr.w.PutBits("1");         // macroblock_type: coded (Table B.8)
  snr.w.PutBits("1010");      // coded_block_pattern 32: block 0
  snr.w.PutBits("0000 110 0");  // run 0, level +4
  snr.w.PutBits("10");        // end_of_block
  snr.w.PutBits("1");         // increment
  snr.w.PutBits("001");       // not coded
  ScratchDir dir;
  const std::string a = WriteStream(dir, "base.m2v", base.Finish());
  const std::string b = WriteStream(dir, "snr.m2v", snr.Finish());
  const std::vector<Frame> frames = DecodeAll(a, &b);
  ASSERT_EQ(frames.size(), 1u);
  ExpectLuma(frames[0], 0, 8, 0, 8, 1, 101, "refined block 0");
  ExpectLuma(frames[0], 8, 16, 0, 16, 1, 100, "block 1 and 3");
  ExpectLuma(frames[0], 0, 8, 8, 16, 1, 100, "block 2");
  ExpectLuma(frames[0], 16, 32, 0, 16, 1, 150, "second macroblock");
}

// A damaged slice is abandoned and decoding resumes at the next slice start
// code; the macroblocks not reconstructed keep what the store held (nothing
// is concealed).
TEST(HandBuiltStreams, DamagedSliceResumesAtTheNextSlice) {
  StreamBuilder s;
  s.Sequence(32, 32, true);
  s.Gop();
  s.Picture(0, 1);
  s.Slice(0);
  s.IntraMacroblock(10);
  s.w.PutBits("0000 0000 001");  // not a macroblock_address_increment
  s.w.PutBits("1111 1111");
  s.Slice(1);
  s.IntraMacroblock(-30);
  s.IntraMacroblock(0);
  ScratchDir dir;
  const std::vector<Frame> frames = DecodeAll(WriteStream(dir, "damaged.m2v", s.Finish()));
  ASSERT_EQ(frames.size(), 1u);
  ExpectLuma(frames[0], 0, 16, 0, 16, 1, 138, "before the damage");
  ExpectLuma(frames[0], 16, 32, 0, 16, 1, 128, "never reconstructed: the store's grey");
  ExpectLuma(frames[0], 0, 32, 16, 32, 1, 98, "the next slice");
}

// Fixtures with bytes overwritten or cut: the decoder gets through every
// picture without reading or writing outside a buffer (run under the
// sanitizers), and the command line still writes whole frames.
TEST(HandBuiltStreams, CorruptedFixturesDecodeSafely) {
  for (const char* name : {"mpeg2_es.m2v", "interlaced_fielddct.m2v", "mpeg1_es.m1v", "dual_prime.m2v"}) {
    std::vector<uint8_t> bytes = ReadFileBytes(FixturePath(name));
    ASSERT_FALSE(bytes.empty()) << name;
    uint32_t seed = 12345;
    for (size_t i = 400; i < bytes.size(); i += 1 + (seed % 997)) {
      seed = seed * 1103515245u + 12345u;
      bytes[i] = static_cast<uint8_t>(seed >> 16);
    }
    bytes.resize(bytes.size() * 3 / 4);
    ScratchDir dir;
    const std::string path = WriteStream(dir, "corrupt.m2v", bytes);
    CMpegDecoder d;
    ASSERT_EQ(d.Open(path.c_str(), nullptr, 0, 0, 2048, 2048), MPEG_OK) << name;
    int pictures = 0;
    for (; pictures < 200; ++pictures) {
      const int32_t r = d.ReconstructPicture();
      EXPECT_TRUE(r == 1 || r == 0) << name << " picture " << pictures << ": " << r;
      if (d.NextPicture() != MPEG_OK) break;
    }
    EXPECT_GT(pictures, 5) << name;
    std::string out;
    const int status = RunCommand("'" + CliPath() + "' decode '" + path + "' --quiet --yuv -", &out);
    EXPECT_EQ(status, 0) << name;
    uint16_t w[3], h[3];
    d.FramePlaneSizes(w, h);
    const size_t frame = size_t(w[0]) * h[0] + size_t(w[1]) * h[1] * 2;
    EXPECT_EQ(out.size() % frame, 0u) << name;
  }
}

}  // namespace
