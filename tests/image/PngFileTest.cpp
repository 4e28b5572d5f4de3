// PNG files: what WritePngFile writes is read back by Qt's PNG reader, a
// reader nobody here wrote, sample for sample; failures leave nothing behind;
// framvesta-cli's --png writes the very pixels its --bmp writes.
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

#include <cstdio>
#include <random>

#include "image/DibImage.h"
#include "image/PngFile.h"
#include "tests/support/TestPaths.h"

#ifdef FRAMVESTA_HAVE_QT_GUI
#include <QImage>
#endif

namespace {

#ifdef FRAMVESTA_HAVE_QT_GUI
// Every pixel of the image equals the PNG file's pixel as Qt reads it.
void ExpectSamePixels(const CDibImage& image, const std::string& png) {
  const QImage q(QString::fromStdString(png));
  ASSERT_FALSE(q.isNull()) << png;
  ASSERT_EQ(q.width(), image.Width());
  ASSERT_EQ(q.height(), image.Height());
  int mismatches = 0;
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* row = image.RowFromTop(y);
    for (int x = 0; x < image.Width(); ++x) {
      const QRgb p = q.pixel(x, y);
      if (qBlue(p) != row[3 * x] || qGreen(p) != row[3 * x + 1] || qRed(p) != row[3 * x + 2]) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0) << png;
}
#endif

TEST(PngFile, QtReadsEverySampleBack) {
#ifndef FRAMVESTA_HAVE_QT_GUI
  GTEST_SKIP() << "Qt's image reader is not available";
#else
  ScratchDir dir;
  // Odd widths pad their DIB rows; a one-pixel image has a single row.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{37, 23}, std::pair{64, 3}}) {
    CDibImage image;
    ASSERT_TRUE(image.Create(w, h, 24));
    std::mt19937 random(static_cast<unsigned>(w * 1000 + h));
    for (int y = 0; y < h; ++y) {
      uint8_t* row = image.RowFromTop(y);
      for (int i = 0; i < 3 * w; ++i) row[i] = static_cast<uint8_t>(random());
    }
    const std::string file = dir.File(std::to_string(w) + "x" + std::to_string(h) + ".png");
    ASSERT_TRUE(WritePngFile(file, image));
    ExpectSamePixels(image, file);
  }
#endif
}

TEST(PngFile, FailuresWriteNothingAndSpareDevices) {
  ScratchDir dir;
  CDibImage image;
  EXPECT_EQ(WritePngFile(dir.File("empty.png"), image).status, PictureWriteResult::Status::Refused);
  EXPECT_FALSE(std::filesystem::exists(dir.File("empty.png")));
  ASSERT_TRUE(image.Create(8, 8, 8));
  EXPECT_FALSE(WritePngFile(dir.File("paletted.png"), image));
  ASSERT_TRUE(image.Create(64, 64, 24));
  const PictureWriteResult noFolder = WritePngFile(dir.File("no/such/folder.png"), image);
  EXPECT_EQ(noFolder.status, PictureWriteResult::Status::SystemError);
  EXPECT_EQ(noFolder.systemError, ENOENT);
  struct stat st;
  if (stat("/dev/full", &st) == 0) {
    // The failure is the caller's to report, in one line with the system's
    // reason: libpng itself prints nothing.
    ::testing::internal::CaptureStderr();
    const PictureWriteResult r = WritePngFile("/dev/full", image);
    EXPECT_EQ(r.status, PictureWriteResult::Status::SystemError);
    EXPECT_EQ(r.systemError, ENOSPC);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

TEST(PngFile, ExtractWritesTheBmpPixels) {
#ifndef FRAMVESTA_HAVE_QT_GUI
  GTEST_SKIP() << "Qt's image reader is not available";
#else
  ScratchDir dir;
  // An odd size, with square pixels and deinterlacing on the way.
  for (const std::string fixture : {"odd_size.m2v", "interlaced_fielddct.m2v"}) {
    const std::string args = " extract '" + FixturePath(fixture) + "' --end 4 --quiet --deinterlace adaptive --out '";
    ASSERT_EQ(RunCommand(CliPath() + args + dir.File("png") + "' --png"), 0);
    ASSERT_EQ(RunCommand(CliPath() + args + dir.File("bmp") + "' --bmp"), 0);
    for (int k = 0; k <= 4; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "%06d", k);
      CDibImage bmp;
      ASSERT_TRUE(bmp.LoadBmp(dir.File("bmp/") + name + ".bmp"));
      ExpectSamePixels(bmp, dir.File("png/") + name + ".png");
    }
  }
#endif
}

}  // namespace
