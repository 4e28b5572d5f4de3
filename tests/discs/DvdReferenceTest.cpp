// A DVD title, from its folder and from a disc image, with its angle block
// in one piece per angle or interleaved, decodes to what ffmpeg
// decodes from the streams that went onto the disc, joined in the title's
// cell order: every frame, each angle, each chapter range, and single
// frames reached by seeking.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "DvdFixture.h"
#include "drives/VideoCd.h"
#include "extract/FrameSource.h"
#include "tests/support/Reference.h"

namespace {

std::string DecodeWithCli(const std::string& source, const std::string& options) {
  std::string yuv;
  const int status = RunCommand(CliPath() + " decode '" + source + "' --yuv - --quiet " + options, &yuv);
  EXPECT_EQ(status, 0) << source << " " << options;
  return yuv;
}

// ffmpeg's decodes of the streams, one after another.
ReferenceVideo Joined(const std::string& fixture, const std::vector<std::string>& streams) {
  ReferenceVideo joined;
  for (const std::string& s : streams) {
    ReferenceVideo part;
    EXPECT_TRUE(DecodeWithFfmpeg(fixture + "/streams/" + s + ".mpg", &part)) << s;
    EXPECT_FALSE(part.frames.empty()) << s;
    if (joined.frames.empty()) {
      joined = part;
    } else {
      joined.frames.insert(joined.frames.end(), part.frames.begin(), part.frames.end());
    }
  }
  return joined;
}

// Frame k of ours against frame first + k of the reference, per plane.
void ExpectFramesMatch(const ReferenceVideo& ref, const std::string& ours, size_t first, size_t count,
                       const std::string& what) {
  const size_t n = ref.FrameBytes();
  ASSERT_EQ(ours.size(), count * n) << what << ": " << ours.size() / (n ? n : 1) << " frames";
  ASSERT_LE(first + count, ref.frames.size()) << what;
  const size_t luma = static_cast<size_t>(ref.width * ref.height);
  const size_t chroma = static_cast<size_t>(ref.chromaWidth * ref.chromaHeight);
  const size_t starts[3] = {0, luma, luma + chroma};
  const size_t sizes[3] = {luma, chroma, chroma};
  for (size_t k = 0; k < count; ++k) {
    const auto* mine = reinterpret_cast<const uint8_t*>(ours.data()) + k * n;
    for (int p = 0; p < 3; ++p) {
      ASSERT_GE(Psnr(mine + starts[p], ref.frames[first + k].data() + starts[p], sizes[p]), 55.0)
          << what << ": frame " << first + k << ", plane " << p;
    }
  }
}

struct TitleCase {
  std::string options;
  std::vector<std::string> streams;
};

TEST(DvdReference, EveryFrameOfEachTitleAndAngleMatchesTheStreamsThatWentIn) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  const std::vector<TitleCase> cases = {
      {"", {"a1", "a2", "ang1"}},  // the main title
      {"--title 1 --angle 2", {"a1", "a2", "ang2"}},
      {"--title 2", {"t2"}},
  };
  // IL holds the same title with its angle block interleaved.
  for (const std::string& source : {fixture + "/DVD", fixture + "/DVD/VIDEO_TS", fixture + "/dvd.iso", fixture + "/IL"}) {
    for (const TitleCase& c : cases) {
      const ReferenceVideo ref = Joined(fixture, c.streams);
      ExpectFramesMatch(ref, DecodeWithCli(source, c.options), 0, ref.frames.size(), source + " " + c.options);
    }
  }
}

TEST(DvdReference, ChaptersStartWhereTheIfoSays) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  const ReferenceVideo ref = Joined(fixture, {"a1", "a2", "ang1"});
  // Chapter 1 is a1 up to its chapter mark (the GOP at 24 frames), chapter
  // 2 the rest of a1, chapter 3 a2, chapter 4 the angle block.
  struct ChapterCase {
    std::string options;
    size_t first, count;
  } cases[] = {
      {"--chapter 1", 0, 24},
      {"--chapter 2", 24, 26},
      {"--chapter 3-4", 50, 70},
      {"--chapter 3 --start 5 --end 9", 55, 5},
      {"--chapter 4 --start 0:01", 80 + 25, 15},
  };
  for (const ChapterCase& c : cases) {
    ExpectFramesMatch(ref, DecodeWithCli(fixture + "/dvd.iso", c.options), c.first, c.count, c.options);
  }
  const ReferenceVideo angle2 = Joined(fixture, {"a1", "a2", "ang2"});
  ExpectFramesMatch(angle2, DecodeWithCli(fixture + "/DVD", "--angle 2 --chapter 4"), 80, 40, "angle 2, chapter 4");
}

// Seeking to a frame anywhere in the title gives the frame a straight walk
// gives, across the cells and the angle block, in one piece and
// interleaved. Each decode is a process of its own, so the title is
// numbered afresh each time: by its cells and their VOBU addresses, nothing
// counted.
TEST(DvdReference, RandomFramesReachedBySeekingMatchAStraightWalk) {
  const std::string fixture = DvdFixture();
  ASSERT_FALSE(fixture.empty());
  const ReferenceVideo ref = Joined(fixture, {"a1", "a2", "ang2"});
  std::mt19937 random(26);
  std::vector<size_t> frames = {0, 23, 24, 49, 50, 79, 80, 119};
  for (int k = 0; k < 8; ++k) frames.push_back(random() % ref.frames.size());
  InstallVideoCdSources();
  for (const std::string& disc : {fixture + "/dvd.iso", fixture + "/IL"}) {
    StreamDetails d;
    ASSERT_EQ(ReadStreamDetails(disc + "/TITLE01/ANGLE2", &d), MPEG_OK) << disc;
    EXPECT_NE(d.cellNumbering, nullptr) << disc;
    EXPECT_EQ(d.frameIndex, nullptr) << disc;
    for (const size_t f : frames) {
      const std::string range = "--angle 2 --start " + std::to_string(f) + " --end " + std::to_string(f);
      ExpectFramesMatch(ref, DecodeWithCli(disc, range), f, 1, disc + " " + range);
    }
  }
}

}  // namespace
