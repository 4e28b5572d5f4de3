// The decoder object: opening and its failures, closing and reopening, and
// the store roles as the stream moves (seeking: SeekStressTest.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/BitWriter.h"
#include "decoder/input/MpegDecoder.h"
#include "StreamBuilder.h"
#include "tests/picture/PictureTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

// Each input fails for its own reason and has its own result code. The decoder is built anew for
// every case, so nothing left by one failure can affect the next.
TEST(MpegDecoder, OpenFailuresLeaveAClosedDecoder) {
  ScratchDir dir;
  const std::string empty = dir.File("empty.m2v");
  WriteFileBytes(empty, {});
  const std::string ts = dir.File("ts.ts");
  WriteFileBytes(ts, {0x47, 0x00, 0x00, 0x01, 0xB3});
  StreamBuilder noPicture;
  noPicture.Sequence(32, 32, true);
  const std::string seqOnly = dir.File("seq.m2v");
  WriteFileBytes(seqOnly, noPicture.Finish());
  struct Case {
    std::string path;
    int32_t expected;
  } cases[] = {
      {dir.File("missing.m2v"), MPEG_E_FILE},
      {empty, MPEG_E_STREAM},
      {ts, MPEG_E_UNSUPPORTED},
      {seqOnly, MPEG_E_NO_PICTURE},
  };
  for (const Case& c : cases) {
    CMpegDecoder d;
    EXPECT_EQ(d.Open(c.path.c_str(), nullptr, 0, 0, 2048, 2048), c.expected) << c.path;
    EXPECT_EQ(d.state, MPEG_CLOSED);
    // The getters return null after a failed open, and the damage record reads MPEG_CLOSED, not
    // the code of the failure: only Open's return value tells the cause.
    EXPECT_EQ(d.GetLayer(0), nullptr);
    EXPECT_EQ(d.GetHeaders(), nullptr);
    EXPECT_EQ(d.GetDamage().lastError, MPEG_CLOSED);
    // A failed open leaves a decoder that opens again.
    EXPECT_EQ(d.Open(FixturePath("mpeg2_es.m2v").c_str(), nullptr, 0, 0, 2048, 2048), MPEG_OK);
  }
}

TEST(MpegDecoder, SecondLayerNeedsAScalableExtension) {
  CMpegDecoder d;
  const std::string f = FixturePath("mpeg2_es.m2v");
  // The same file opens by itself in the tests around this one, so the refusal comes from passing
  // it as the second layer too.
  EXPECT_EQ(d.Open(f.c_str(), f.c_str(), 0, 0, 2048, 2048), MPEG_E_STATE);
  EXPECT_EQ(d.state, MPEG_CLOSED);
}

TEST(MpegDecoder, OpenTwiceIsRefusedAndCloseReopens) {
  CMpegDecoder d;
  const std::string f = FixturePath("mpeg2_es.m2v");
  ASSERT_EQ(d.Open(f.c_str(), nullptr, 0, 0, 2048, 2048), MPEG_OK);
  // The refused call must leave the open stream as it was: the header, layer and reconstruction
  // checks below still run on the first Open.
  EXPECT_EQ(d.Open(f.c_str(), nullptr, 0, 0, 2048, 2048), MPEG_E_STATE);
  EXPECT_EQ(d.GetHeaders()->horizontal_size, 176);
  EXPECT_EQ(d.GetLayer(1), nullptr);
  EXPECT_EQ(d.ReconstructPicture(), 1);
  d.Close();
  EXPECT_EQ(d.state, MPEG_CLOSED);
  ASSERT_EQ(d.Open(f.c_str(), nullptr, 0, 0, 2048, 2048), MPEG_OK);
  EXPECT_EQ(d.state, MPEG_OK);
}

// I P B B P in coded order (mpeg2_es.m2v): the stores take the roles the
// pictures need, and stepping back restores them.
TEST(MpegDecoder, StoreRotationFollowsTheStream) {
  CMpegDecoder d;
  ASSERT_EQ(d.Open(FixturePath("mpeg2_es.m2v").c_str(), nullptr, 0, 0, 2048, 2048), MPEG_OK);
  // The view holds references to the decoder's pointer arrays, so p follows each move, while
  // storeI and storeP are copies that keep the addresses to compare with.
  const PictureDecoderTestView p(d);
  ASSERT_EQ(d.GetHeaders()->picture_coding_type, PICTURE_I);
  uint8_t* const storeI = p.current[0];
  EXPECT_EQ(storeI, p.newerRef[0]);
  ASSERT_EQ(d.NextPicture(), MPEG_OK);
  ASSERT_EQ(d.GetHeaders()->picture_coding_type, PICTURE_P);
  EXPECT_EQ(p.olderRef[0], storeI);
  uint8_t* const storeP = p.current[0];
  EXPECT_NE(storeP, storeI);
  ASSERT_EQ(d.NextPicture(), MPEG_OK);
  ASSERT_EQ(d.GetHeaders()->picture_coding_type, PICTURE_B);
  // A B picture goes to a store of its own, which leaves the P picture in place as the newer
  // reference.
  EXPECT_EQ(p.current[0], p.bStore[0]);
  EXPECT_EQ(p.newerRef[0], storeP);
  ASSERT_EQ(d.PrevFrame(), MPEG_OK);
  EXPECT_EQ(p.newerRef[0], storeP);  // leaving a B exchanges nothing
  MpegPictureInfo info;
  d.GetPicturePos(0, &info);
  EXPECT_EQ(info.position, d.GetLayer(0)->position);
  // The info filled for layer 0 is reused, so for the layer not opened the call itself has to set
  // the counter to -1.
  d.GetPicturePos(1, &info);
  EXPECT_EQ(info.position.pictureCounter, -1);
}

// A P and a B picture decoded right after a seek, without the pictures
// they predict from: by a decoder that decoded other pictures before and
// had its stores cleared, they come out as from a decoder just opened
// (whose stores are mid-grey), not from what the stores held.
TEST(MpegDecoder, ClearedStoresDecodeAsAFreshDecoder) {
  const std::string f = FixturePath("mpeg2_gops.m2v");
  auto planesAt = [&](CMpegDecoder& d, int32_t frame, uint8_t* type) {
    EXPECT_EQ(d.SeekFrame(frame), MPEG_OK);
    *type = d.GetHeaders()->picture_coding_type;
    EXPECT_EQ(d.ReconstructPicture(), 1);
    uint16_t w[3], h[3];
    d.FramePlaneSizes(w, h);
    std::vector<uint8_t> planes[3];
    uint8_t* dst[3];
    for (int i = 0; i < 3; ++i) {
      planes[i].resize(size_t{w[i]} * h[i]);
      dst[i] = planes[i].data();
    }
    EXPECT_EQ(d.CopyPicture(dst, w, h), 1);
    return planes[0];
  };
  // The first P and the first B frame from frame 40 on.
  int32_t frames[2] = {-1, -1};
  {
    CMpegDecoder d;
    ASSERT_EQ(d.Open(f.c_str(), nullptr, 0, 0, 2048, 2048), MPEG_OK);
    for (int32_t n = 40; n < 60 && (frames[0] < 0 || frames[1] < 0); ++n) {
      ASSERT_EQ(d.SeekFrame(n), MPEG_OK);
      const uint8_t type = d.GetHeaders()->picture_coding_type;
      if (type == PICTURE_P && frames[0] < 0) frames[0] = n;
      if (type == PICTURE_B && frames[1] < 0) frames[1] = n;
    }
    ASSERT_GE(frames[0], 0);
    ASSERT_GE(frames[1], 0);
  }
  for (const int32_t frame : frames) {
    SCOPED_TRACE(frame);
    CMpegDecoder fresh;
    ASSERT_EQ(fresh.Open(f.c_str(), nullptr, 0, 0, 2048, 2048), MPEG_OK);
    uint8_t freshType = 0;
    const std::vector<uint8_t> expected = planesAt(fresh, frame, &freshType);

    CMpegDecoder used;
    ASSERT_EQ(used.Open(f.c_str(), nullptr, 0, 0, 2048, 2048), MPEG_OK);
    for (int n = 0; n < 30; ++n) {
      ASSERT_EQ(used.ReconstructPicture(), 1);
      ASSERT_EQ(used.NextPicture(), MPEG_OK);
    }
    uint8_t type = 0;
    const std::vector<uint8_t> leftOver = planesAt(used, frame, &type);
    EXPECT_EQ(type, freshType);
    EXPECT_NE(leftOver, expected) << "the picture does not read the stores it predicts from";
    ASSERT_EQ(used.ClearFrameStores(), MPEG_OK);
    EXPECT_EQ(planesAt(used, frame, &type), expected);
  }
  CMpegDecoder closed;
  EXPECT_EQ(closed.ClearFrameStores(), MPEG_E_STATE);
}

}  // namespace
