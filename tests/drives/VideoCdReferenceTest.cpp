// A Video CD track read from a disc image decodes to what ffmpeg decodes
// from the stream that went onto the disc: every frame, and the frames after
// a seek into the middle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Reference.h"
#include "VideoCdImage.h"

namespace {

// Our decode of frames start..end (all when empty) through framvesta-cli.
std::string DecodeWithCli(const std::string& source, const std::string& options) {
  std::string yuv;
  const int status = RunCommand(CliPath() + " decode '" + source + "' --yuv - --quiet " + options, &yuv);
  EXPECT_EQ(status, 0) << source << " " << options;
  return yuv;
}

// Per-plane PSNR of every frame, frame k of ours against frame first + k
// of the reference.
void ExpectFramesMatch(const ReferenceVideo& ref, const std::string& ours, size_t first, size_t count,
                       const std::string& what) {
  const size_t n = ref.FrameBytes();
  ASSERT_EQ(ours.size(), count * n) << what;
  ASSERT_LE(first + count, ref.frames.size()) << what;
  const size_t luma = static_cast<size_t>(ref.width * ref.height);
  const size_t chroma = static_cast<size_t>(ref.chromaWidth * ref.chromaHeight);
  const size_t starts[3] = {0, luma, luma + chroma};
  const size_t sizes[3] = {luma, chroma, chroma};
  for (size_t k = 0; k < count; ++k) {
    const auto* mine = reinterpret_cast<const uint8_t*>(ours.data()) + k * n;
    const uint8_t* theirs = ref.frames[first + k].data();
    for (int p = 0; p < 3; ++p) {
      EXPECT_GE(Psnr(mine + starts[p], theirs + starts[p], sizes[p]), 55.0)
          << what << ": frame " << first + k << ", plane " << p;
    }
  }
}

struct TrackCase {
  std::string track;   // "" for the disc alone (its largest track)
  std::string stream;  // what went onto the disc as that track
};

TEST(VideoCdReference, EveryFrameOfATrackMatchesTheStreamThatWentIn) {
  ScratchDir dir;
  const std::vector<TrackCase> cases = {
      {"", "long"},
      {"--track 2", "short"},
  };
  for (const std::string kind : {"cue", "nrg"}) {
    const std::string image = MakeVideoCdImage(dir, {"long", "short"}, "disc", kind);
    ASSERT_FALSE(image.empty());
    for (const TrackCase& c : cases) {
      ReferenceVideo ref;
      ASSERT_TRUE(DecodeWithFfmpeg(VcdStream(c.stream), &ref));
      ASSERT_FALSE(ref.frames.empty());
      ExpectFramesMatch(ref, DecodeWithCli(image, c.track), 0, ref.frames.size(), image + " " + c.track);
    }
  }
}

TEST(VideoCdReference, SeekIntoTheMiddleOfATrackLandsOnTheRightFrame) {
  ScratchDir dir;
  const std::string cue = MakeVideoCdImage(dir, {"long"});
  ASSERT_FALSE(cue.empty());
  ReferenceVideo ref;
  ASSERT_TRUE(DecodeWithFfmpeg(VcdStream("long"), &ref));
  ASSERT_EQ(ref.frames.size(), 50u);
  // 27 lies inside a GOP (ffmpeg's VCD GOPs are 15 or 18 frames), 0:01 is
  // frame 25, and the range reaching the last frame checks the track's end.
  struct Seek {
    std::string options;
    size_t first, count;
  };
  for (const Seek& s : std::vector<Seek>{{"--start 27 --end 31", 27, 5},
                                         {"--start 0:01 --end 0:01", 25, 1},
                                         {"--start 44", 44, 6}}) {
    ExpectFramesMatch(ref, DecodeWithCli(cue, s.options), s.first, s.count, s.options);
  }
}

// A Super Video CD (vcdimager -t svcd) keeps MPEG-2 tracks in MPEG2/*.MPG:
// the disc alone opens the largest, --track the n-th, and every frame is
// the frame of the stream that went in.
TEST(VideoCdReference, SuperVideoCdTracksAreFoundAndReadAsVideoCdTracksAre) {
  ScratchDir dir;
  const std::string streams[2] = {dir.File("long.mpg"), dir.File("short.mpg")};
  const std::string sources[2] = {"testsrc2=size=480x576:rate=25 -t 1.6", "mandelbrot=size=480x576:rate=25 -t 0.8"};
  for (int i = 0; i < 2; ++i) {
    const CommandResult r = RunShell("ffmpeg -v error -y -f lavfi -i " + sources[i] + " -target pal-svcd -b:v 1500k -an '" +
                                     streams[i] + "'");
    ASSERT_EQ(r.status, 0) << r.out;
  }
  const std::string cue = dir.File("svcd.cue");
  const CommandResult made = RunShell("sh -c \"cd '" + dir.Path().string() +
                                      "' && vcdimager -t svcd -c svcd.cue -b svcd.bin short.mpg long.mpg\"");
  ASSERT_EQ(made.status, 0) << made.out;
  struct Case {
    std::string track;
    int stream;
  };
  for (const Case& c : std::vector<Case>{{"", 0}, {"--track 1", 1}, {"--track 2", 0}}) {
    ReferenceVideo ref;
    ASSERT_TRUE(DecodeWithFfmpeg(streams[c.stream], &ref));
    ASSERT_FALSE(ref.frames.empty());
    ExpectFramesMatch(ref, DecodeWithCli(cue, c.track), 0, ref.frames.size(), "svcd " + c.track);
  }
  const CommandResult info = RunCli("info '" + cue + "'");
  EXPECT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("svcd.cue/MPEG2/AVSEQ02.MPG"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("480 x 576"), std::string::npos) << info.out;
}

}  // namespace
