// Batch enlarge: target sizes, output names, the crop of the fixed sizes,
// results written before their sources are trashed, and a picture that is
// its own target replaced rather than lost.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "image/JpegFile.h"
#include "image/Resample.h"
#include "tools/ScaleImage.h"
#include "tests/support/TestPaths.h"
#include "ToolTestUtil.h"

namespace {

using tooltest::RecordingHost;

// Runs ScaleImages on scratch folders and checks the sizes and names of the results, the counts in
// the report and which sources the host was told to trash. EnlargeRun sets up a run with two
// workers that keeps its sources; tests change the thread count or the trashing where they depend
// on it. Passing the source folder as target as well gives the in-place runs, where a result may
// land on its own source or on another one.
ScaleParameters EnlargeRun(const ScratchDir& src, const std::string& target, int32_t type, int32_t choice) {
  ScaleParameters p;
  p.sourceDir = src.Path().string();
  p.targetDir = target;
  p.sourceType = type;
  p.scaleChoice = choice;
  p.deleteSources = false;
  p.threads = 2;
  return p;
}

// A source of w by h, scaled by the given choice, must come out as tw by th.
struct SizeCase {
  int32_t choice;
  int32_t w, h;
  int32_t tw, th;
};

TEST(ScaleImages, WritesEachPictureAtTheChosenSize) {
  // Choices 0 and 1 multiply both sides by two and three; 2 to 4 give a fixed size whatever the
  // source, so 1600x1200 shrinks to 640x480.
  const SizeCase cases[] = {{0, 352, 288, 704, 576}, {1, 352, 240, 1056, 720}, {2, 1600, 1200, 640, 480},
                            {3, 352, 288, 800, 600}, {4, 320, 240, 1024, 768}};
  for (const SizeCase& c : cases) {
    ScratchDir src;
    ScratchDir out;
    CDibImage picture = tooltest::Patterned(c.w, c.h, 5);
    ASSERT_TRUE(picture.SaveBmp(src.File("b.bmp")));
    RecordingHost host;
    const ScaleReport r = ScaleImages(EnlargeRun(src, out.Path().string(), 1, c.choice), host);
    ASSERT_EQ(r.outcome, ScaleOutcome::Done);
    ASSERT_EQ(r.written, 1) << r.firstFailure;
    CDibImage result;
    ASSERT_TRUE(result.LoadBmp(out.File("b.bmp")));
    EXPECT_EQ(result.Width(), c.tw) << kScaleChoiceNames[c.choice];
    EXPECT_EQ(result.Height(), c.th) << kScaleChoiceNames[c.choice];
  }
}

TEST(ScaleImages, FixedSizeCropsTheOverflowFromBothEdges) {
  // 352x288 to 800x600 scales to 800x655; 27 rows go from the top, 28 from
  // the bottom.
  int32_t sw = 0;
  int32_t sh = 0;
  // The larger of the two factors wins, so that the frame is filled: 800/352 = 2.273 against
  // 600/288 = 2.083. The height becomes 288 * 2.273 = 654.5, rounded to 655.
  FillSize(352, 288, 800, 600, &sw, &sh);
  ASSERT_EQ(sw, 800);
  ASSERT_EQ(sh, 655);
  ScratchDir src;
  ScratchDir out;
  CDibImage picture = tooltest::Patterned(352, 288, 9);
  ASSERT_TRUE(picture.SaveBmp(src.File("p.bmp")));
  RecordingHost host;
  ASSERT_EQ(ScaleImages(EnlargeRun(src, out.Path().string(), 1, 3), host).written, 1);
  CDibImage result;
  ASSERT_TRUE(result.LoadBmp(out.File("p.bmp")));
  CDibImage whole;
  ASSERT_TRUE(whole.Create(800, 655, 24));
  // The uncropped picture, made directly with the same resampler, so the rows can be compared byte
  // for byte.
  ASSERT_TRUE(ResampleCubic(picture.PixelData(), 352, 288, picture.Stride(), whole.PixelData(), 800, 655, whole.Stride()));
  // The first and last rows show both edges: row 599 matches row 626 of the whole, which leaves 28
  // rows below it.
  for (int32_t y : {0, 1, 300, 599})
    EXPECT_EQ(0, std::memcmp(result.RowFromTop(y), whole.RowFromTop(y + 27), 800 * 3)) << "row " << y;
}

TEST(ScaleImages, NamesResultsAfterTheirSourcesInTheTargetType) {
  ScratchDir src;
  ScratchDir out;
  CDibImage picture = tooltest::Patterned(16, 8, 1);
  ASSERT_TRUE(WriteJpegFile(src.File("a.JPG"), picture, 90));
  // Only the last extension is replaced, so the dot inside the name stays.
  ASSERT_TRUE(WriteJpegFile(src.File("c.d.jpg"), picture, 90));
  RecordingHost host;
  // A target folder with or without its trailing separator.
  const ScaleReport r = ScaleImages(EnlargeRun(src, out.Path().string() + "/", 0, 0), host);
  EXPECT_EQ(r.written, 2);
  EXPECT_EQ(tooltest::Names(out.Path()), (std::vector<std::string>{"a.jpg", "c.d.jpg"}));
  EXPECT_EQ(ScaleOutputPath("/t", "/s/a.JPG", 0), "/t/a.jpg");
  EXPECT_EQ(ScaleOutputPath("/t/", "/s/b.bmp", 1), "/t/b.bmp");
}

TEST(ScaleImages, TrashesASourceOnlyAfterItsResultWasWritten) {
  ScratchDir src;
  ScratchDir out;
  ASSERT_TRUE(tooltest::Uniform(8, 8, 1).SaveBmp(src.File("good.bmp")));
  tooltest::WriteText(src.File("bad.bmp"), "not a picture");
  // A result that can't be placed: its name is taken by a folder.
  ASSERT_TRUE(tooltest::Uniform(8, 8, 2).SaveBmp(src.File("blocked.bmp")));
  std::filesystem::create_directory(out.Path() / "blocked.bmp");
  RecordingHost host;
  ScaleParameters p = EnlargeRun(src, out.Path().string(), 1, 0);
  p.deleteSources = true;
  const ScaleReport r = ScaleImages(p, host);
  // Each source meets a different end: good.bmp is written, bad.bmp can't be read, and blocked.bmp
  // is read but can't be placed. Only the first may be trashed.
  EXPECT_EQ(r.written, 1);
  EXPECT_EQ(r.unreadable, 1);
  EXPECT_EQ(r.failed, 1);
  EXPECT_NE(r.firstFailure.find("blocked.bmp"), std::string::npos) << r.firstFailure;
  EXPECT_EQ(host.trashed, (std::vector<std::string>{"good.bmp"}));
  // No temporary file is left behind.
  EXPECT_EQ(tooltest::Names(out.Path()), (std::vector<std::string>{"blocked.bmp", "good.bmp"}));
}

TEST(ScaleImages, InPlaceWithTheSourcesTrashedTheOriginalGoesToTheTrashAndTheResultTakesItsName) {
  ScratchDir src;
  ASSERT_TRUE(tooltest::Uniform(10, 6, 60).SaveBmp(src.File("p.bmp")));
  RecordingHost host;
  ScaleParameters p = EnlargeRun(src, src.Path().string(), 1, 0);
  p.deleteSources = true;
  const ScaleReport r = ScaleImages(p, host);
  EXPECT_EQ(r.written, 1);
  EXPECT_EQ(r.replacedInPlace, 1);
  EXPECT_EQ(r.trashed, 1);
  ASSERT_EQ(host.trashed, (std::vector<std::string>{"p.bmp"}));
  const std::string bytes = host.TrashedBytes(0);
  // A row of 10 pixels takes 30 bytes and is padded to 32, after 54 bytes of headers: 246 in all.
  // The doubled picture would be larger, so this proves that the original was trashed and not the
  // result.
  EXPECT_EQ(bytes.size(), 54u + 32u * 6u);  // the 10x6 original, rows of 32 bytes
  CDibImage result;
  ASSERT_TRUE(result.LoadBmp(src.File("p.bmp")));
  EXPECT_EQ(result.Width(), 20);
  EXPECT_EQ(tooltest::Names(src.Path()), (std::vector<std::string>{"p.bmp"}));
}

TEST(ScaleImages, InPlaceWithoutTheSourcesTrashedReplacesThePicture) {
  ScratchDir src;
  ASSERT_TRUE(tooltest::Uniform(10, 6, 60).SaveBmp(src.File("p.bmp")));
  RecordingHost host;
  ScaleParameters p = EnlargeRun(src, src.Path().string(), 1, 0);
  p.deleteSources = false;
  const ScaleReport r = ScaleImages(p, host);
  EXPECT_EQ(r.replacedInPlace, 1);
  EXPECT_TRUE(host.trashed.empty());
  CDibImage result;
  ASSERT_TRUE(result.LoadBmp(src.File("p.bmp")));
  // Twice the original 10, so the file under the old name is the result.
  EXPECT_EQ(result.Width(), 20);
}

TEST(ScaleImages, ResultThatWouldReplaceAnotherSourceIsRefused) {
  ScratchDir src;
  // Both sources lead to the same result name, a.jpg. The test needs a file system that tells the
  // two names apart.
  ASSERT_TRUE(WriteJpegFile(src.File("a.JPG"), tooltest::Uniform(8, 8, 10), 90));
  ASSERT_TRUE(WriteJpegFile(src.File("a.jpg"), tooltest::Uniform(8, 8, 200), 90));
  RecordingHost host;
  ScaleParameters p = EnlargeRun(src, src.Path().string(), 0, 0);
  p.deleteSources = true;
  const ScaleReport r = ScaleImages(p, host);
  EXPECT_EQ(r.written, 1);
  EXPECT_EQ(r.failed, 1);
  // Only a.jpg, whose result took its place, went to the trash.
  EXPECT_EQ(host.trashed, (std::vector<std::string>{"a.jpg"}));
  CDibImage kept;
  ASSERT_TRUE(ReadJpegFile(src.File("a.JPG"), kept));
  // Still 8 wide and not 16: the refused source was neither scaled nor replaced.
  EXPECT_EQ(kept.Width(), 8);
}

TEST(ScaleImages, StopLeavesTheFinishedResults) {
  ScratchDir src;
  ScratchDir out;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(tooltest::Uniform(4, 4, 9).SaveBmp(src.File("p" + std::to_string(i) + ".bmp")));
  RecordingHost host;
  host.stopAfter = 2;
  ScaleParameters p = EnlargeRun(src, out.Path().string(), 1, 0);
  // One worker makes the count exact; with more, files already under way at the stop would be
  // finished too.
  p.threads = 1;
  const ScaleReport r = ScaleImages(p, host);
  EXPECT_EQ(r.outcome, ScaleOutcome::Stopped);
  EXPECT_EQ(r.written, 2);
  EXPECT_EQ(tooltest::Names(out.Path()).size(), 2u);
}

TEST(ScaleImages, AStopFinishesOnlyTheFilesBeingWorkedOnAndEachIsReportedWhenDone) {
  ScratchDir src;
  ScratchDir out;
  for (int i = 0; i < 40; ++i)
    ASSERT_TRUE(tooltest::Uniform(32, 32, 9).SaveBmp(src.File("p" + std::to_string(i) + ".bmp")));
  RecordingHost host;
  host.stopAfter = 3;
  ScaleParameters p = EnlargeRun(src, out.Path().string(), 1, 0);
  p.threads = 4;
  p.deleteSources = true;
  const ScaleReport r = ScaleImages(p, host);
  EXPECT_EQ(r.outcome, ScaleOutcome::Stopped);
  // At the stop three were done and at most one per worker was being
  // worked on.
  EXPECT_LE(r.written, 3 + 4);
  // A file reported to the host must also have been finished, so reports, results and trashed
  // sources all agree in number.
  EXPECT_EQ(static_cast<int32_t>(host.started.size()), r.written);
  EXPECT_EQ(r.trashed, r.written);
  EXPECT_EQ(static_cast<int32_t>(tooltest::Names(out.Path()).size()), r.written);
}

// The budget is positive and at most 2 GiB. The worker count is the number wanted, cut to how many
// needs fit into the budget, but never below one: a third of the budget each allows 3 of 8, a need
// of one byte allows all 8, and a wish for 0 still gives 1.
TEST(ToolMemory, WorkersFitTheBudget) {
  const uint64_t budget = ToolMemoryBudget();
  EXPECT_GT(budget, 0u);
  EXPECT_LE(budget, uint64_t{2} << 30);
  EXPECT_EQ(ThreadsWithinMemory(8, budget / 3), 3);
  EXPECT_EQ(ThreadsWithinMemory(8, budget * 2), 1);  // one worker whatever its need
  EXPECT_EQ(ThreadsWithinMemory(8, 1), 8);
  EXPECT_EQ(ThreadsWithinMemory(0, 1), 1);
}

}  // namespace
