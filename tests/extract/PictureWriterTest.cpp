// The job's picture writers: results come back in hand-over order whatever
// order the workers finish in, a failure is reported for its own picture,
// and every picture handed over is complete once the writer is gone. The
// files are the ones the job writes without workers: converted from the
// planes, or the converted image as handed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <ostream>

#include "image/DibImage.h"
#include "extract/FrameSource.h"
#include "image/JpegFile.h"
#include "extract/PictureWriter.h"
#include "tests/support/BitWriter.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 48, kH = 32;

struct Planes {
  std::vector<uint8_t> y, cb, cr;
  uint16_t widths[3] = {kW, kW / 2, kW / 2};
  uint16_t heights[3] = {kH, kH / 2, kH / 2};
  explicit Planes(int seed) : y(kW * kH), cb(kW * kH / 4), cr(kW * kH / 4) {
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(i * 7 + seed * 31);
    for (size_t i = 0; i < cb.size(); ++i) cb[i] = static_cast<uint8_t>(i * 3 + seed);
    for (size_t i = 0; i < cr.size(); ++i) cr[i] = static_cast<uint8_t>(255 - i - seed);
  }
  const uint8_t* p[3] = {y.data(), cb.data(), cr.data()};
};

// How the pictures are handed over: copied from the caller's planes, by
// their packed buffer (which comes back holding one the writers are done
// with, refilled by the caller for the next picture), or the two in turn.
enum class Way { Copied, Buffer, InTurn };
void PrintTo(Way w, std::ostream* os) { *os << (w == Way::Copied ? "copied" : w == Way::Buffer ? "buffer" : "in turn"); }

class HandOver : public ::testing::TestWithParam<Way> {};

TEST_P(HandOver, ResultsInHandOverOrderAndFilesAsConverted) {
  SetBrightness(100);
  ScratchDir dir;
  JobParameters params;
  params.format = PictureFormat::Bmp;
  params.smoothing = Smoothing::Normal;
  std::vector<int32_t> order;
  std::vector<std::string> failed;
  const int kPictures = 40;
  {
    CPictureWriter writer(params, kW, kH, 4, 6);
    auto record = [&](const CPictureWriter::Result& r) {
      order.push_back(r.index);
      if (!r.ok) failed.push_back(r.file);
    };
    std::vector<uint8_t> buffer;
    for (int k = 0; k < kPictures; ++k) {
      const Planes planes(k);
      // Picture 17 goes to a folder that does not exist.
      const std::string file = k == 17 ? dir.File("missing/x.bmp") : dir.File(std::to_string(k) + ".bmp");
      if (GetParam() == Way::Copied || (GetParam() == Way::InTurn && k % 2 == 0)) {
        ASSERT_TRUE(writer.Submit(k, file, planes.p, planes.widths, planes.heights, nullptr, record));
        continue;
      }
      buffer.resize(planes.y.size() + planes.cb.size() + planes.cr.size());
      std::copy(planes.y.begin(), planes.y.end(), buffer.begin());
      std::copy(planes.cb.begin(), planes.cb.end(), buffer.begin() + static_cast<ptrdiff_t>(planes.y.size()));
      std::copy(planes.cr.begin(), planes.cr.end(), buffer.end() - static_cast<ptrdiff_t>(planes.cr.size()));
      ASSERT_TRUE(writer.SubmitPlanes(k, file, buffer, planes.widths, planes.heights, record));
    }
    writer.Drain(true, record);
  }
  ASSERT_EQ(order.size(), size_t(kPictures));
  for (int k = 0; k < kPictures; ++k) EXPECT_EQ(order[k], k);
  EXPECT_EQ(failed, std::vector<std::string>{dir.File("missing/x.bmp")});

  // Every picture, as plane buffers go from worker to worker.
  for (int k = 0; k < kPictures; ++k) {
    if (k == 17) continue;
    const Planes planes(k);
    CDibImage expected;
    ASSERT_TRUE(expected.Create(kW, kH, 24));
    ConvertFrame(expected, planes.p, planes.widths, planes.heights, CBrightness(100));
    expected.SmoothNormal();
    CDibImage got;
    ASSERT_TRUE(got.LoadBmp(dir.File(std::to_string(k) + ".bmp"))) << k;
    ASSERT_EQ(got.Stride(), expected.Stride());
    EXPECT_EQ(std::memcmp(got.PixelData(), expected.PixelData(), size_t(expected.Stride()) * kH), 0) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(PictureWriter, HandOver, ::testing::Values(Way::Copied, Way::Buffer, Way::InTurn),
                         [](const auto& i) {
                           return std::string(i.param == Way::Copied   ? "copied"
                                              : i.param == Way::Buffer ? "buffer"
                                                                       : "in_turn");
                         });

TEST(PictureWriter, ConvertedImagesAreWrittenAsHandedOverAndAllFinishBeforeTheEnd) {
  ScratchDir dir;
  JobParameters params;  // JPEG, quality 90
  CDibImage image;
  ASSERT_TRUE(image.Create(kW, kH, 24));
  for (int32_t i = 0; i < image.Stride() * kH; ++i) image.PixelData()[i] = static_cast<uint8_t>(i);
  {
    CPictureWriter writer(params, kW, kH, 3, 3);
    for (int k = 0; k < 12; ++k)
      ASSERT_TRUE(writer.Submit(k, dir.File(std::to_string(k) + ".jpg"), nullptr, nullptr, nullptr,
                                image.PixelData(), nullptr));
    // No drain: the writer's end waits for the pictures.
  }
  ASSERT_TRUE(WriteJpegFile(dir.File("direct.jpg"), image, 90));
  const std::vector<uint8_t> direct = ReadFileBytes(dir.File("direct.jpg"));
  for (int k = 0; k < 12; ++k) EXPECT_EQ(ReadFileBytes(dir.File(std::to_string(k) + ".jpg")), direct) << k;
}

}  // namespace
