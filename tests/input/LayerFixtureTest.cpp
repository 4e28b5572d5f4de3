// Layer navigation on every committed fixture: stepping in both directions,
// frame steps, GOP context after backward moves and seeking to every frame.
#include <gtest/gtest.h>

#include "LayerWalk.h"
#include "decoder/input/MpegLayer.h"
#include "tests/support/TestPaths.h"

namespace {

class FixtureNavigation : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureNavigation, WalksStepsAndSeeksConsistently) {
  CMpegLayer layer;
  // The walk needs an open layer, so a failed open ends the test here.
  ASSERT_EQ(layer.Open(FixturePath(GetParam()).c_str(), 0, 2048), MPEG_OK);
  walk::CheckNavigation(layer, GetParam());
}

// The list mixes elementary streams with system and program streams, so the same walk runs with
// and without packets around the video.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, FixtureNavigation,
    ::testing::Values("mpeg1_es.m1v", "mpeg2_es.m2v", "mpeg2_gops.m2v", "closed_gop.m2v",
                      "yuv422.m2v", "alt_scan_intra_vlc_nonlinear.m2v", "timecode_late.m2v",
                      "dropframe_timecode.m2v", "odd_size.m2v", "odd_size.m1v",
                      "static_object_mpeg1.m1v", "static_object_mpeg2.m2v",
                      "interlaced_fielddct.m2v", "dual_prime.m2v", "mpeg1_system.mpg",
                      "vcd_track_cdxa.dat", "mpeg2_program.mpg", "noise_mpeg1.m1v",
                      "noise_mpeg2.m2v", "low_delay.m2v", "intra_dc_precision_10.m2v",
                      "custom_matrices.m1v", "custom_matrices.m2v", "pulldown_rff.m2v",
                      "mpeg2_dvd.mpg", "two_video_streams.mpg", "mpeg1_system_generic.mpg"),
    [](const auto& p) { return TestNameOf(p.param); });

TEST(FixtureNavigation, SecondVideoStreamOfAProgramStream) {
  CMpegLayer layer;
  // Video streams are chosen by an index that starts at 0, so 1 selects the second one, 0xE1.
  ASSERT_EQ(layer.Open(FixturePath("two_video_streams.mpg").c_str(), 1, 2048), MPEG_OK);
  walk::CheckNavigation(layer, "two_video_streams.mpg stream 1", 1);
  // lastFrame is the number of the last frame itself, not one past it, so 24 frames differ by 23.
  // Taking the difference keeps the check independent of the time code the stream starts with.
  EXPECT_EQ(layer.lastFrame - layer.firstFrame, 23);  // ffprobe reads 24 frames of 0xE1
}

}  // namespace
