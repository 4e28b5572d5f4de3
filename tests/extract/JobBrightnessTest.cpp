// A job converts every frame with the brightness in force when it started:
// moving the brightness while it runs (as the window's slider can) changes
// neither the pictures it writes, on its writer threads or its own, nor
// those it shows, even across a new sequence that sets the conversion up
// again; the next job takes the new brightness.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "extract/ExtractionJob.h"
#include "extract/FrameConversion.h"
#include "image/DibImage.h"
#include "tests/support/BitWriter.h"
#include "tests/support/TestPaths.h"

namespace {

// Calls SetBrightness(later) once frame `at` is decoded (never for -1), and
// keeps the images it is shown.
class BrightnessHost : public IJobHost {
 public:
  BrightnessHost(bool images, int32_t at, int32_t later) : images_(images), at_(at), later_(later) {}
  bool WantsImages() const override { return images_; }
  void FrameShown(const ShownFrame& frame) override {
    if (frame.index == at_) SetBrightness(later_);
  }
  void DrawFrame(const CDibImage& image, int32_t) override {
    const auto* p = image.PixelData();
    shown.emplace_back(p, p + static_cast<size_t>(image.Stride()) * static_cast<size_t>(image.Height()));
  }
  std::vector<std::vector<uint8_t>> shown;

 private:
  bool images_;
  int32_t at_, later_;
};

struct Output {
  std::map<std::string, std::string> files;
  std::vector<std::vector<uint8_t>> shown;
};

Output RunJob(const std::string& path, ColourMode colours, bool images, int32_t at, int32_t later) {
  ScratchDir dir;
  JobParameters params;
  params.writeFiles = true;
  params.format = PictureFormat::Bmp;
  params.outputFolder = dir.Path().string();
  params.threads = 4;  // writer threads even on one CPU
  params.still.colours = colours;
  BrightnessHost host(images, at, later);
  JobSummary summary;
  ExtractFrames(path, 0, 9999, 0, host, params, &summary);
  EXPECT_GT(summary.filesWritten, 10);
  EXPECT_EQ(summary.filesFailed, 0);
  return {FilesIn(dir.Path()), std::move(host.shown)};
}

TEST(JobBrightness, MovingTheBrightnessDuringAJobChangesOnlyTheNextJob) {
  ScratchDir dir;
  // Two sequences of different picture sizes, one after the other.
  std::vector<uint8_t> joined = ReadFileBytes(FixturePath("size_change_a.m2v"));
  const std::vector<uint8_t> second = ReadFileBytes(FixturePath("size_change_b.m2v"));
  joined.insert(joined.end(), second.begin(), second.end());
  WriteFileBytes(dir.File("size_change.m2v"), joined);

  constexpr int32_t kFirst = 60, kLater = 170;
  struct Case {
    std::string path;
    ColourMode colours;
    bool images;  // the job converts the frames itself; else its writers do
  };
  const Case cases[] = {
      {FixturePath("mpeg2_es.m2v"), ColourMode::Classic, false},
      {FixturePath("mpeg2_es.m2v"), ColourMode::Classic, true},
      {FixturePath("mpeg2_es.m2v"), ColourMode::Bt601, false},
      {dir.File("size_change.m2v"), ColourMode::Classic, false},
      {dir.File("size_change.m2v"), ColourMode::Bt601, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.colours == ColourMode::Classic ? ", classic" : ", BT.601") +
                 (c.images ? ", shown" : ", written only"));
    SetBrightness(kFirst);
    const Output moved = RunJob(c.path, c.colours, c.images, 2, kLater);
    EXPECT_EQ(CurrentBrightness().Percent(), kLater);
    const Output next = RunJob(c.path, c.colours, c.images, -1, 0);
    SetBrightness(kFirst);
    const Output steady = RunJob(c.path, c.colours, c.images, -1, 0);
    EXPECT_TRUE(moved.files == steady.files) << "the pictures written changed with the brightness";
    EXPECT_TRUE(moved.shown == steady.shown) << "the pictures shown changed with the brightness";
    EXPECT_EQ(moved.shown.size(), c.images ? moved.files.size() : 0u);
    EXPECT_FALSE(next.files == steady.files) << "the next job kept the old brightness";
  }
  SetBrightness(100);
}

}  // namespace
