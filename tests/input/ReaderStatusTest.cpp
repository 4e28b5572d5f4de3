// Every layer operation that reads starts from a clean reader status: what
// the slices of a decoded picture leave in it (the end of the data, a read
// error) must change no operation's result, position or frame number, since
// no caller clears it any more.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "decoder/input/MpegLayer.h"
#include "tests/support/TestPaths.h"

namespace {

struct Operation {
  const char* name;
  std::function<int32_t(CMpegLayer&, const MpegPictureSnapshot&, int32_t*)> run;
};

// Opens the file and stands on its sixth picture.
void OpenInTheMiddle(CMpegLayer& layer, const std::string& path) {
  ASSERT_EQ(layer.Open(path.c_str(), 0, 2048), MPEG_OK) << path;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(layer.NextPicture(), MPEG_OK) << path;
}

TEST(ReaderStatus, LeftOverStatusChangesNoOperation) {
  const Operation operations[] = {
      {"NextPicture", [](CMpegLayer& l, const MpegPictureSnapshot&, int32_t*) { return l.NextPicture(); }},
      {"NextFrame", [](CMpegLayer& l, const MpegPictureSnapshot&, int32_t*) { return l.NextFrame(); }},
      {"PrevPicture", [](CMpegLayer& l, const MpegPictureSnapshot&, int32_t*) { return l.PrevPicture(); }},
      {"PrevFrame", [](CMpegLayer& l, const MpegPictureSnapshot&, int32_t*) { return l.PrevFrame(); }},
      {"GoToFirstField", [](CMpegLayer& l, const MpegPictureSnapshot&, int32_t*) { return l.GoToFirstField(); }},
      {"GoToFirstPicture",
       [](CMpegLayer& l, const MpegPictureSnapshot&, int32_t*) { return l.GoToFirstPicture(); }},
      {"GoToLastPicture", [](CMpegLayer& l, const MpegPictureSnapshot&, int32_t*) { return l.GoToLastPicture(); }},
      {"RestartPicture", [](CMpegLayer& l, const MpegPictureSnapshot&, int32_t*) { return l.RestartPicture(); }},
      {"ReadGoverningSequenceHeader",
       [](CMpegLayer& l, const MpegPictureSnapshot&, int32_t*) { return l.ReadGoverningSequenceHeader(); }},
      {"RestoreSnapshot",
       [](CMpegLayer& l, const MpegPictureSnapshot& s, int32_t*) { return l.RestoreSnapshot(s); }},
      // Without a time code the number comes from a walk back to the GOP header.
      {"GetFrameNumber",
       [](CMpegLayer& l, const MpegPictureSnapshot&, int32_t* n) {
         l.headers.timeCodeValid = 0;
         return l.GetFrameNumber(n);
       }},
      {"CountFrames", [](CMpegLayer& l, const MpegPictureSnapshot&, int32_t*) { return l.CountFrames(); }},
      {"SeekFrame", [](CMpegLayer& l, const MpegPictureSnapshot&, int32_t*) { return l.SeekFrame(11); }},
      {"FrameNumberBefore",
       [](CMpegLayer& l, const MpegPictureSnapshot&, int32_t* n) {
         return l.FrameNumberBefore(l.position.packet.payloadOffset + l.position.offset / 2, n);
       }},
  };
  for (const char* fixture : {"mpeg2_gops.m2v", "mpeg1_system.mpg", "interlaced_bff.m2v"}) {
    const std::string path = FixturePath(fixture);
    for (const MpegResult leftOver : {MPEG_END, MPEG_E_READ}) {
      for (const Operation& op : operations) {
        CMpegLayer clean, used;
        OpenInTheMiddle(clean, path);
        OpenInTheMiddle(used, path);
        // A snapshot of the first picture, for RestoreSnapshot.
        CMpegLayer first;
        ASSERT_EQ(first.Open(path.c_str(), 0, 2048), MPEG_OK);
        const MpegPictureSnapshot snap = first.TakeSnapshot();
        used.reader.status = leftOver;
        int32_t cleanNumber = -100, usedNumber = -100;
        const int32_t expected = op.run(clean, snap, &cleanNumber);
        const int32_t got = op.run(used, snap, &usedNumber);
        const std::string what = std::string(fixture) + " " + op.name + " after status " + std::to_string(leftOver);
        EXPECT_EQ(got, expected) << what;
        EXPECT_EQ(used.position, clean.position) << what;
        EXPECT_EQ(usedNumber, cleanNumber) << what;
        EXPECT_EQ(used.headers.temporal_reference, clean.headers.temporal_reference) << what;
        EXPECT_EQ(used.lastFrame, clean.lastFrame) << what;
      }
    }
  }
}

}  // namespace
