// The average of a few noisy pictures held against ImageMagick's
// `-evaluate-sequence mean` (at 16 bits) of the same files, an average nobody here wrote.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/MergeImage.h"
#include "tests/support/TestPaths.h"
#include "ToolTestUtil.h"

namespace {

// A binary 16-bit PPM (P6, maxval 65535) as values 0..1 of R, G, B, rows
// from the top.
bool ReadPpm16(const std::string& path, int* w, int* h, std::vector<double>* rgb) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  f >> magic >> *w >> *h >> maxval;
  f.get();
  if (magic != "P6" || maxval != 65535 || *w <= 0 || *h <= 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(*w) * static_cast<size_t>(*h) * 6);
  f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<size_t>(f.gcount()) != bytes.size()) return false;
  rgb->resize(bytes.size() / 2);
  for (size_t i = 0; i < rgb->size(); ++i) (*rgb)[i] = (bytes[2 * i] << 8 | bytes[2 * i + 1]) / 65535.0;
  return true;
}

TEST(MergeImagesReference, AgreesWithImageMagicksMean) {
  if (::access("/usr/bin/convert", X_OK) != 0) GTEST_SKIP() << "ImageMagick is not installed";
  ScratchDir src;
  ScratchDir out;
  for (uint32_t i = 0; i < 7; ++i) {
    CDibImage picture = tooltest::Patterned(64, 48, i + 1);
    ASSERT_TRUE(picture.SaveBmp(src.File("p" + std::to_string(i) + ".bmp")));
  }
  MergeParameters p;
  p.sourceDir = src.Path().string();
  p.sourceType = 1;
  p.targetFile = out.File("avg.bmp");
  p.resize800 = p.resize1024 = p.deleteSources = p.autoNumber = false;
  tooltest::RecordingHost host;
  ASSERT_EQ(MergeImages(p, host).outcome, MergeOutcome::Done);

  const std::string ppm = out.File("ref.ppm");
  ASSERT_EQ(RunCommand("/usr/bin/convert '" + src.Path().string() + "'/p*.bmp -evaluate-sequence mean -depth 16 '" +
                       ppm + "'"),
            0);
  int w = 0;
  int h = 0;
  std::vector<double> rgb;
  ASSERT_TRUE(ReadPpm16(ppm, &w, &h, &rgb));
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 48);
  CDibImage ours;
  ASSERT_TRUE(ours.LoadBmp(out.File("avg.bmp")));
  double worst = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = ours.RowFromTop(y);
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Ours is B, G, R; the PPM R, G, B.
        const double mean = 255.0 * rgb[(static_cast<size_t>(y) * w + x) * 3 + c];
        worst = std::max(worst, std::abs(row[x * 3 + (2 - c)] - mean));
      }
    }
  }
  // Ours is the mean rounded to a byte; ImageMagick's is kept to 16 bits,
  // whose own rounding is below 1/257 of a byte step.
  EXPECT_LE(worst, 0.5 + 1.0 / 257);
}

}  // namespace
