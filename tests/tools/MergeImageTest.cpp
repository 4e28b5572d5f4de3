// Picture averaging: the rounding of the average, the divisor per pixel, any
// number of pictures, the result files, auto-numbering, and that no source
// is trashed unless the result it went into was written.
#include <gtest/gtest.h>

#include <filesystem>

#include "image/JpegFile.h"
#include "tools/MergeImage.h"
#include "tests/support/TestPaths.h"
#include "ToolTestUtil.h"

namespace {

using tooltest::RecordingHost;
using tooltest::Uniform;

// Runs MergeImages on small pictures written into a scratch folder and checks the report, the
// result's pixels, the files left behind and what the recording host was asked to trash. BmpRun
// gives the plain setup: BMP sources, no resized copies, sources kept, the target name taken as it
// is. Each test then changes only the switches it is about. Sources and results mostly lie in
// separate folders, so that a result is not itself a source; the tests of a result on a source
// share one folder on purpose.
MergeParameters BmpRun(const ScratchDir& dir, const std::string& target) {
  MergeParameters p;
  p.sourceDir = dir.Path().string();
  p.sourceType = 1;
  p.targetFile = target;
  p.resize800 = p.resize1024 = false;
  p.deleteSources = false;
  p.autoNumber = false;
  p.threads = 3;
  return p;
}

// The assertion leaves only this helper, not the test that called it, so a failed save is recorded
// and the test goes on.
void SaveUniform(const std::string& path, int32_t w, int32_t h, uint8_t value) {
  CDibImage image = Uniform(w, h, value);
  ASSERT_TRUE(image.SaveBmp(path));
}

// Reads the first of the pixel's three bytes, which is enough for pictures made from a single
// value. A picture that can't be loaded is a test failure and reads as 0, because a function with
// a return value can't use ASSERT_TRUE.
uint8_t PixelOf(const std::string& path, int32_t x, int32_t y) {
  CDibImage image;
  EXPECT_TRUE(image.LoadBmp(path)) << path;
  if (image.IsEmpty()) return 0;
  return image.RowFromTop(y)[x * 3];
}

// One picture is written for each value; expected is the byte their average must round to.
struct AverageCase {
  std::vector<uint8_t> values;
  uint8_t expected;
};

TEST(MergeImages, RoundsTheAverageHalvesUp) {
  // The sums behind these: 61/3 = 20.33 gives 20, 62/3 = 20.67 gives 21, 255/2 = 127.5 goes up to
  // 128, and 764/3 = 254.67 gives 255.
  const AverageCase cases[] = {{{10, 20, 31}, 20}, {{10, 20, 32}, 21}, {{7}, 7}, {{0, 255}, 128}, {{255, 255, 254}, 255}};
  for (const AverageCase& c : cases) {
    ScratchDir src;
    ScratchDir out;
    for (size_t i = 0; i < c.values.size(); ++i)
      SaveUniform(src.File("p" + std::to_string(i) + ".bmp"), 2, 2, c.values[i]);
    RecordingHost host;
    const MergeReport r = MergeImages(BmpRun(src, out.File("avg.bmp")), host);
    ASSERT_EQ(r.outcome, MergeOutcome::Done) << r.failure;
    EXPECT_EQ(r.picturesAdded, static_cast<int32_t>(c.values.size()));
    EXPECT_EQ(PixelOf(out.File("avg.bmp"), 1, 1), c.expected);
  }
}

TEST(MergeImages, UnreadableFileDoesNotDarkenTheResult) {
  ScratchDir src;
  ScratchDir out;
  for (int i = 0; i < 4; ++i) SaveUniform(src.File("good" + std::to_string(i) + ".bmp"), 4, 4, 100);
  tooltest::WriteText(src.File("broken.bmp"), "BM not really a bitmap");
  RecordingHost host;
  MergeParameters p = BmpRun(src, out.File("avg.bmp"));
  // Switched on so that the host's list shows which sources counted as used.
  p.deleteSources = true;
  const MergeReport r = MergeImages(p, host);
  ASSERT_EQ(r.outcome, MergeOutcome::Done);
  EXPECT_EQ(r.filesFound, 5);
  EXPECT_EQ(r.unreadable, 1);
  // Four pictures of 100 divided by four. Dividing by the five files found would give 80.
  EXPECT_EQ(PixelOf(out.File("avg.bmp"), 2, 2), 100);
  // The unreadable file went into no result, so it stays.
  std::sort(host.trashed.begin(), host.trashed.end());
  // Sorted first, because the order of trashing doesn't matter to this test.
  EXPECT_EQ(host.trashed, (std::vector<std::string>{"good0.bmp", "good1.bmp", "good2.bmp", "good3.bmp"}));
}

TEST(MergeImages, TruncatedJpegAmongFiveDoesNotDarkenTheResult) {
  ScratchDir src;
  ScratchDir out;
  const CDibImage grey = Uniform(32, 16, 120);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(WriteJpegFile(src.File("f" + std::to_string(i) + ".jpg"), grey, 95));
  // The third file loses the second half of its bytes.
  const std::string cut = src.File("f2.jpg");
  std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
  MergeParameters p = BmpRun(src, out.File("avg.bmp"));
  // Type 0 picks the JPEG sources; the target stays a BMP, so the result itself adds no further
  // loss.
  p.sourceType = 0;
  RecordingHost host;
  const MergeReport r = MergeImages(p, host);
  ASSERT_EQ(r.outcome, MergeOutcome::Done);
  EXPECT_EQ(r.picturesAdded, 4);
  EXPECT_EQ(r.unreadable, 1);
  // JPEG coding may move the grey by a step, hence the tolerance. A divisor of five instead of
  // four would give 96, far outside it.
  EXPECT_NEAR(PixelOf(out.File("avg.bmp"), 5, 5), 120, 1);
}

TEST(MergeImages, EveryOneOf300PicturesCounts) {
  ScratchDir src;
  ScratchDir out;
  // Black first, white after: a limit on the count would drop white ones.
  for (int i = 0; i < 300; ++i) {
    // Three digits with leading zeros make name order equal to number order, so the black half
    // sorts before the white half.
    char name[32];
    std::snprintf(name, sizeof name, "p%03d.bmp", i);
    SaveUniform(src.File(name), 2, 2, i < 150 ? 0 : 255);
  }
  RecordingHost host;
  const MergeReport r = MergeImages(BmpRun(src, out.File("avg.bmp")), host);
  ASSERT_EQ(r.outcome, MergeOutcome::Done);
  EXPECT_EQ(r.picturesAdded, 300);
  EXPECT_EQ(host.lastTotal, 300);
  EXPECT_EQ(PixelOf(out.File("avg.bmp"), 0, 0), 128);  // 127.5 rounded up
}

TEST(MergeImages, SmallerPictureCountsOnlyWhereItCovers) {
  ScratchDir src;
  ScratchDir out;
  SaveUniform(src.File("a.bmp"), 4, 4, 100);
  SaveUniform(src.File("b.bmp"), 2, 2, 200);
  SaveUniform(src.File("c.bmp"), 6, 1, 40);  // wider than the first: cut
  RecordingHost host;
  const MergeReport r = MergeImages(BmpRun(src, out.File("avg.bmp")), host);
  ASSERT_EQ(r.outcome, MergeOutcome::Done);
  CDibImage result;
  ASSERT_TRUE(result.LoadBmp(out.File("avg.bmp")));
  // The first picture sets the size: 4x4, although c.bmp is 6 wide and b.bmp only 2.
  ASSERT_EQ(result.Width(), 4);
  ASSERT_EQ(result.Height(), 4);
  EXPECT_EQ(PixelOf(out.File("avg.bmp"), 0, 0), 113);  // (100+200+40)/3
  EXPECT_EQ(PixelOf(out.File("avg.bmp"), 1, 1), 150);  // (100+200)/2
  EXPECT_EQ(PixelOf(out.File("avg.bmp"), 3, 0), 70);   // (100+40)/2
  // Only a.bmp reaches this corner, so the divisor is one and its value comes through unchanged.
  EXPECT_EQ(PixelOf(out.File("avg.bmp"), 3, 3), 100);
}

TEST(MergeImages, StopWritesNothingAndTrashesNothing) {
  ScratchDir src;
  ScratchDir out;
  for (int i = 0; i < 6; ++i) SaveUniform(src.File("p" + std::to_string(i) + ".bmp"), 2, 2, 50);
  RecordingHost host;
  host.stopAfter = 3;
  MergeParameters p = BmpRun(src, out.File("avg.bmp"));
  p.deleteSources = true;
  // With one worker, no other file can be under way when the stop comes, so at most three files
  // may have been started.
  p.threads = 1;
  const MergeReport r = MergeImages(p, host);
  EXPECT_EQ(r.outcome, MergeOutcome::Stopped);
  EXPECT_TRUE(host.trashed.empty());
  EXPECT_FALSE(std::filesystem::exists(out.File("avg.bmp")));
  EXPECT_LE(host.started.size(), 3u);
}

TEST(MergeImages, FailedWriteIsReportedAndTrashesNothing) {
  ScratchDir src;
  ScratchDir out;
  SaveUniform(src.File("p.bmp"), 2, 2, 50);
  RecordingHost host;
  // The folder "missing" is never made, so the pictures can be read and averaged but the result
  // can't be written.
  MergeParameters p = BmpRun(src, out.File("missing/avg.bmp"));
  p.deleteSources = true;
  const MergeReport r = MergeImages(p, host);
  EXPECT_EQ(r.outcome, MergeOutcome::WriteFailed);
  EXPECT_NE(r.failure.find("missing/avg.bmp"), std::string::npos) << r.failure;
  EXPECT_TRUE(host.trashed.empty());
}

TEST(MergeImages, NoFilesAndNothingReadable) {
  ScratchDir src;
  ScratchDir out;
  RecordingHost host;
  EXPECT_EQ(MergeImages(BmpRun(src, out.File("avg.bmp")), host).outcome, MergeOutcome::NoFiles);
  // Now a file is found by its extension but can't be read as a picture, which is a different
  // outcome from an empty folder.
  tooltest::WriteText(src.File("junk.bmp"), "junk");
  EXPECT_EQ(MergeImages(BmpRun(src, out.File("avg.bmp")), host).outcome, MergeOutcome::NothingRead);
  EXPECT_FALSE(std::filesystem::exists(out.File("avg.bmp")));
}

TEST(MergeImages, AResultOnASourceTakesItsPlaceOnlyOnceTheSourceIsInTheTrash) {
  ScratchDir src;
  SaveUniform(src.File("a.bmp"), 2, 2, 10);
  SaveUniform(src.File("b.bmp"), 2, 2, 30);
  RecordingHost host;
  // The target is itself one of the two sources.
  MergeParameters p = BmpRun(src, src.File("b.bmp"));
  p.deleteSources = true;
  const MergeReport r = MergeImages(p, host);
  ASSERT_EQ(r.outcome, MergeOutcome::Done);
  EXPECT_EQ(r.trashed, 2);
  // Left unsorted because the order is the point: b.bmp must be out of the way before the result
  // takes its name, while a.bmp follows afterwards.
  EXPECT_EQ(host.trashed, (std::vector<std::string>{"b.bmp", "a.bmp"}));
  // The average of 10 and 30, so the new picture stands here and not the old one.
  EXPECT_EQ(PixelOf(src.File("b.bmp"), 0, 0), 20);
}

TEST(MergeImages, AResultOrCopyOnASourceIsRefusedWhenTheSourcesStay) {
  // The first target hits a source with the main result; the second hits one only through its
  // resized copy, c_800x600.bmp.
  for (const char* target : {"b.bmp", "c.bmp"}) {
    ScratchDir src;
    SaveUniform(src.File("b.bmp"), 2, 2, 10);
    SaveUniform(src.File("c_800x600.bmp"), 2, 2, 30);
    RecordingHost host;
    MergeParameters p = BmpRun(src, src.File(target));
    p.deleteSources = false;
    p.resize800 = true;
    const MergeReport r = MergeImages(p, host);
    EXPECT_EQ(r.outcome, MergeOutcome::WriteFailed) << target;
    EXPECT_NE(r.failure.find("one of the pictures"), std::string::npos) << r.failure;
    EXPECT_EQ(PixelOf(src.File("b.bmp"), 0, 0), 10);
    EXPECT_EQ(PixelOf(src.File("c_800x600.bmp"), 0, 0), 30);
  }
}

// The expected files stand in name order, as they are compared with the folder's listing. The
// 800x600 copy must stay third, because the test opens it by that index.
struct TargetCase {
  const char* target;
  std::vector<std::string> files;
};

TEST(MergeImages, WritesTheResizedCopiesOfTheTargetsType) {
  const TargetCase cases[] = {
      {"avg.jpg", {"avg.jpg", "avg_1024x768.jpg", "avg_800x600.jpg"}},
      {"avg.bmp", {"avg.bmp", "avg_1024x768.bmp", "avg_800x600.bmp"}},
      {"avg", {"avg", "avg_1024x768.jpg", "avg_800x600.jpg"}},
  };
  for (const TargetCase& c : cases) {
    ScratchDir src;
    ScratchDir out;
    SaveUniform(src.File("a.bmp"), 352, 288, 90);
    RecordingHost host;
    MergeParameters p = BmpRun(src, out.File(c.target));
    p.resize800 = p.resize1024 = true;
    const MergeReport r = MergeImages(p, host);
    ASSERT_EQ(r.outcome, MergeOutcome::Done) << r.failure;
    EXPECT_EQ(tooltest::Names(out.Path()), c.files) << c.target;
    CDibImage copy;
    const std::string name = out.File(c.files[2]);
    // The reader is picked by extension, so a copy whose content doesn't match its name fails to
    // load here.
    ASSERT_TRUE(HasBitmapExtension(name) ? copy.LoadBmp(name) : ReadJpegFile(name, copy)) << name;
    EXPECT_EQ(copy.Width(), 800);
    EXPECT_EQ(copy.Height(), 600);
    CDibImage main;
    // A target without extension is still a JPEG file.
    ASSERT_TRUE(HasBitmapExtension(c.target) ? main.LoadBmp(out.File(c.target)) : ReadJpegFile(out.File(c.target), main));
  }
}

// The files in existing are made beforehand; expected is the name that must come back for target.
struct NumberCase {
  const char* target;
  std::vector<std::string> existing;
  const char* expected;
};

TEST(AutoNumberTarget, NamesAFreeNumberedFile) {
  // Digits at the end of the name are the starting number, padded to six places; without digits it
  // starts at 0. So a123 starts at 123, finds a000123.jpg taken and moves on to 124.
  const NumberCase cases[] = {
      {"a123.jpg", {"a000123.jpg"}, "a000124.jpg"},
      {"5.jpg", {}, "000005.jpg"},
      {"avg.jpg", {}, "avg000000.jpg"},
      {"avg1.jpg", {}, "avg000001.jpg"},
      {"avg", {"avg000000"}, "avg000001"},
      // Past 999999 the number grows a digit instead of reusing a name.
      {"x999999.bmp", {"x999999.bmp", "x1000000.bmp"}, "x1000001.bmp"},
  };
  for (const NumberCase& c : cases) {
    ScratchDir dir;
    for (const std::string& name : c.existing) tooltest::WriteText(dir.File(name), "x");
    EXPECT_EQ(AutoNumberTarget(dir.File(c.target)), dir.File(c.expected)) << c.target;
  }
}

TEST(MergeImages, AutoNumberingNeverOverwrites) {
  ScratchDir src;
  ScratchDir out;
  SaveUniform(src.File("a.bmp"), 2, 2, 10);
  tooltest::WriteText(out.File("avg000000.bmp"), "keep");
  RecordingHost host;
  MergeParameters p = BmpRun(src, out.File("avg.bmp"));
  p.autoNumber = true;
  const MergeReport r = MergeImages(p, host);
  ASSERT_EQ(r.outcome, MergeOutcome::Done);
  // The report carries the numbered name, not the one asked for.
  EXPECT_EQ(r.targetFile, out.File("avg000001.bmp"));
  EXPECT_EQ(tooltest::Names(out.Path()), (std::vector<std::string>{"avg000000.bmp", "avg000001.bmp"}));
  // Four bytes is the length of "keep", so the file that was there first has not been written
  // over.
  EXPECT_EQ(std::filesystem::file_size(out.File("avg000000.bmp")), 4u);
}

}  // namespace
