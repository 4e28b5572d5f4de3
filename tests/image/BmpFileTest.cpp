// Bitmap files: the extension test, the exact bytes we write, what we read,
// and files that lie about themselves. Qt's reader and writer serve as the
// independent judge where available.
#include <gtest/gtest.h>


#include <cerrno>
#include <random>

#include "image/DibImage.h"
#include "ImageTestUtil.h"
#include "tests/support/TestPaths.h"

#ifdef FRAMVESTA_HAVE_QT_GUI
#include <QImage>
#endif

using namespace imgtest;

// Drives CDibImage's bitmap reading and writing through real files in a scratch directory that
// each file test makes for itself. Input files are mostly built as a packed DIB, patched at byte
// offsets counted from the info header, and then given a 14-byte file header, so an offset in the
// finished file is 14 higher. Results are checked on the stored block or through Bgr, which steps
// three bytes per pixel; images with other depths must therefore pass ConvertTo24Bit first. A load
// refused for its name or a missing file is expected to keep the old picture, while one refused
// for its content must leave the image empty.
TEST(BmpFile, ExtensionTest) {
  struct Case {
    const char* path;
    bool ok;
  };
  // Only the end of the last path component counts, in upper or lower case: "dir.bmp/file" has the
  // letters in a directory name and "a.bmp.jpg" has them before the real extension.
  const Case cases[] = {
      {"a.bmp", true},          {"/x/y/PIC.BMP", true}, {"c.Dib", true},
      {"a.bmp.jpg", false},     {"a.jpg", false},       {"noextension", false},
      {"dir.bmp/file", false},  {"a.bmpx", false},      {"a.", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasBitmapExtension(c.path), c.ok) << c.path;
}

TEST(BmpFile, WrongExtensionFailsBeforeAnyByteIsReadOrWritten) {
  ScratchDir dir;
  CDibImage img = MakePattern(3, 2);
  EXPECT_FALSE(img.SaveBmp(dir.File("out.jpg")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.jpg")));
  ASSERT_TRUE(img.SaveBmp(dir.File("good.bmp")));
  // The copy holds a valid bitmap, so its refusal below can come only from the name.
  std::filesystem::copy_file(dir.File("good.bmp"), dir.File("good.bmp.jpg"));
  CDibImage other = MakePattern(5, 5);
  EXPECT_FALSE(other.LoadBmp(dir.File("good.bmp.jpg")));
  EXPECT_EQ(other.Width(), 5);  // unchanged
  EXPECT_FALSE(other.LoadBmp(dir.File("missing.bmp")));
  EXPECT_EQ(other.Width(), 5);
}

TEST(BmpFile, ThreeByTwoIsSeventyEightBytes) {
  ScratchDir dir;
  CDibImage img = MakePattern(3, 2);
  ASSERT_TRUE(img.SaveBmp(dir.File("p.bmp")));
  const std::vector<uint8_t> f = ReadBytes(dir.File("p.bmp"));
  // Three pixels take 9 bytes, padded to 12 per row; two rows make 24, and 14 + 40 header bytes
  // bring the file to 78.
  ASSERT_EQ(f.size(), 78u);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(dib::Get32(&f[2]), 78u);      // bfSize
  EXPECT_EQ(dib::Get32(&f[6]), 0u);       // reserved words
  EXPECT_EQ(dib::Get32(&f[10]), 54u);     // bfOffBits
  EXPECT_EQ(dib::Get32(&f[14]), 40u);     // biSize
  EXPECT_EQ(dib::Get32(&f[14 + 20]), 24u); // biSizeImage: 2 rows of 12 bytes
  // The rows are the block's rows, bottom row first.
  EXPECT_TRUE(std::equal(f.begin() + 54, f.end(), img.PixelData()));
}

TEST(BmpFile, SaveThenLoadGivesTheSameBlock) {
  ScratchDir dir;
  CDibImage img = MakePattern(7, 5);
  ASSERT_TRUE(img.SaveBmp(dir.File("p.BMP")));
  CDibImage back;
  ASSERT_TRUE(back.LoadBmp(dir.File("p.BMP")));
  // Must stop the test on a mismatch, because the comparison below walks both blocks by the length
  // of one.
  ASSERT_EQ(back.BlockSize(), img.BlockSize());
  EXPECT_TRUE(std::equal(back.Block(), back.Block() + back.BlockSize(), img.Block()));
}

TEST(BmpFile, FailedWriteReturnsFalseAndRemovesThePartialFile) {
  ScratchDir dir;
  // 720 x 576 at 24 bits is 1,244,160 bytes of rows, far past the 16,384-byte limit set below.
  CDibImage img = MakePattern(720, 576);
  PictureWriteResult r;
  {
    // The limit applies to the whole process, so the inner scope lifts it before anything else is
    // checked.
    const FileSizeLimit fullDisk(16384);
    r = img.SaveBmp(dir.File("big.bmp"));
  }
  EXPECT_EQ(r.status, PictureWriteResult::Status::SystemError);
  EXPECT_EQ(r.systemError, EFBIG);
  EXPECT_FALSE(std::filesystem::exists(dir.File("big.bmp")));
}

TEST(BmpFile, EightBitFileKeepsItsColourTable) {
  ScratchDir dir;
  // Table entries are 0x00RRGGBB: index 0 is blue, 1 green, 2 red. Three one-byte pixels are
  // padded to a row of 4.
  std::vector<uint8_t> b = MakeInfoDib({.width = 3, .height = 1, .bits = 8, .clrUsed = 3, .tableEntries = 3,
                                        .table = {0x0000FF, 0x00FF00, 0xFF0000}, .rowBytes = 4});
  // The indices start at 40 + 3 * 4 = 52. Stored as 2, 0, 1, they must come out red, blue, green,
  // which a reader that ignored the table or its order would miss.
  b[52] = 2;
  b[53] = 0;
  b[54] = 1;
  WriteBytes(dir.File("pal.bmp"), WithFileHeader(b, 14 + 52));
  CDibImage img;
  ASSERT_TRUE(img.LoadBmp(dir.File("pal.bmp")));
  EXPECT_EQ(img.GetBitsPerPixel(), 8);
  // The count stays at the 3 the file declares, not the 256 that 8 bits could address.
  EXPECT_EQ(ColourCountOf(img.Block()), 3);
  ASSERT_TRUE(img.ConvertTo24Bit());
  EXPECT_EQ(Bgr(img, 0, 0), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(Bgr(img, 1, 0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(Bgr(img, 2, 0), (std::vector<int>{0, 255, 0}));
}

TEST(BmpFile, TopDownRowsAreStoredBottomUp) {
  ScratchDir dir;
  // Two rows, the top one first in the file: top pixel blue 10, bottom 20.
  std::vector<uint8_t> b = MakeInfoDib({.width = 1, .height = 2, .rowBytes = 8});
  // Offset 8 is the height; a negative value marks rows stored top first. Each one-pixel row takes
  // 4 bytes, so the rows begin at 40 and 44.
  Put32(b, 8, static_cast<uint32_t>(-2));
  b[40] = 10;
  b[44] = 20;
  WriteBytes(dir.File("td.bmp"), WithFileHeader(b, 54));
  CDibImage img;
  ASSERT_TRUE(img.LoadBmp(dir.File("td.bmp")));
  EXPECT_EQ(img.Height(), 2);
  // The height inside the block must have turned positive too, to agree with the reordered rows.
  EXPECT_EQ(HeightOf(img.Block()), 2);
  EXPECT_EQ(Bgr(img, 0, 0)[0], 10);
  EXPECT_EQ(Bgr(img, 0, 1)[0], 20);
}

TEST(BmpFile, RowsAreFoundThroughAnOffsetThatLeavesAGap) {
  ScratchDir dir;
  // No row bytes yet, so that the gap can go straight after the header.
  std::vector<uint8_t> b = MakeInfoDib({.width = 1, .height = 1, .rowBytes = 0});
  b.insert(b.end(), {0xEE, 0xEE, 0xEE, 0xEE});  // gap
  b.insert(b.end(), {1, 2, 3, 0});
  // 14 + 40 + 4 gap bytes = 58. A reader that assumed the rows follow the header would return 0xEE
  // for the pixel.
  WriteBytes(dir.File("gap.bmp"), WithFileHeader(b, 14 + 44));
  CDibImage img;
  ASSERT_TRUE(img.LoadBmp(dir.File("gap.bmp")));
  EXPECT_EQ(Bgr(img, 0, 0), (std::vector<int>{1, 2, 3}));
}

TEST(BmpFile, VersionFourHeaderIsReadAsItsInfoHeader) {
  ScratchDir dir;
  // A 108-byte header and one padded row. The fields set here sit at the same offsets as in the
  // 40-byte header.
  std::vector<uint8_t> b(108 + 4, 0);
  Put32(b, 0, 108);
  Put32(b, 4, 1);
  Put32(b, 8, 1);
  Put16(b, 12, 1);
  Put16(b, 14, 24);
  b[108] = 7;
  b[109] = 8;
  b[110] = 9;
  WriteBytes(dir.File("v4.bmp"), WithFileHeader(b, 14 + 108));
  CDibImage img;
  ASSERT_TRUE(img.LoadBmp(dir.File("v4.bmp")));
  // The loaded block carries the short header, so later code finds the rows where a 40-byte header
  // puts them.
  EXPECT_EQ(dib::Get32(img.Block()), 40u);
  EXPECT_EQ(Bgr(img, 0, 0), (std::vector<int>{7, 8, 9}));
}

TEST(BmpFile, LyingAndUnreadableFilesLeaveTheImageEmpty) {
  ScratchDir dir;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  auto dibFile = [](DibFields s) { return WithFileHeader(MakeInfoDib(s), 0); };
  std::vector<uint8_t> ba = dibFile({.width = 1, .height = 1, .rowBytes = 4});
  ba[1] = 'A';
  std::vector<uint8_t> os2v2 = dibFile({.width = 1, .height = 1, .rowBytes = 4});
  // Overwrites biSize, the first field after the file header.
  Put32(os2v2, 14, 64);
  std::vector<uint8_t> hugeHeader = dibFile({.width = 1, .height = 1, .rowBytes = 4});
  Put32(hugeHeader, 14, 0xFFFFFFFF);
  std::vector<uint8_t> minHeight = dibFile({.width = 1, .height = 1, .rowBytes = 4});
  // As a signed height this is -2^31, whose positive counterpart does not fit in 32 bits.
  Put32(minHeight, 14 + 8, 0x80000000u);
  // Most entries break one thing. 3 x 2 at 24 bits needs 24 row bytes but gets 23; 8 bits with
  // biClrUsed 0 means 256 table entries where 100 exist; 60000 x 60000 at 1 bit would need
  // 450,000,000 bytes of rows.
  const std::vector<Case> cases = {
      {"one byte", {'B'}},
      {"file header only", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"OS/2 bitmap array", ba},
      {"rows one byte short", dibFile({.width = 3, .height = 2, .rowBytes = 23})},
      {"colour table cut off", dibFile({.width = 2, .height = 1, .bits = 8, .tableEntries = 100, .rowBytes = 0})},
      {"biClrUsed far beyond the file", dibFile({.width = 1, .height = 1, .bits = 24, .clrUsed = 0xFFFF, .rowBytes = 4})},
      {"header size 64", os2v2},
      {"header size 0xFFFFFFFF", hugeHeader},
      {"height -2^31", minHeight},
      {"RLE8", dibFile({.width = 2, .height = 2, .bits = 8, .compression = 1, .tableEntries = 256, .rowBytes = 8})},
      {"RLE4", dibFile({.width = 2, .height = 2, .bits = 4, .compression = 2, .tableEntries = 16, .rowBytes = 8})},
      {"bit fields", dibFile({.width = 2, .height = 2, .bits = 16, .compression = 3, .rowBytes = 20})},
      {"2 bits", dibFile({.width = 2, .height = 2, .bits = 2, .clrUsed = 4, .tableEntries = 4, .rowBytes = 8})},
      {"0 bits", dibFile({.width = 2, .height = 2, .bits = 0, .rowBytes = 8})},
      {"negative width", dibFile({.width = -4, .height = 1, .rowBytes = 16})},
      {"absurd width", dibFile({.width = 0x7FFFFFFF, .height = 1, .rowBytes = 16})},
      {"absurd area", dibFile({.width = 60000, .height = 60000, .bits = 1, .rowBytes = 64})},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("bad.bmp");
    WriteBytes(path, c.bytes);
    // Starts with a picture, so that an empty image afterwards shows the failed load cleared it.
    CDibImage img = MakePattern(2, 2);
    EXPECT_FALSE(img.LoadBmp(path)) << c.what;
    EXPECT_TRUE(img.IsEmpty()) << c.what;
  }
}

TEST(BmpFile, RandomAndMutatedFilesNeverReadOutsideTheirBlock) {
  // Every accepted file must convert and smooth within its block; the
  // sanitizer build checks that nothing strays.
  ScratchDir dir;
  // A fixed seed gives the same files on every run, so a failing round can be repeated.
  std::mt19937 rng(1234);
  const std::string path = dir.File("r.bmp");
  // One sound file per depth. The offset is 54 plus 4 per table entry, as in 54 + 7 * 4 = 82, and
  // five pixels are padded to a multiple of 4 bytes per row.
  std::vector<std::vector<uint8_t>> seeds = {
      WithFileHeader(MakeInfoDib({.width = 5, .height = 3, .bits = 1, .tableEntries = 2, .rowBytes = 12}), 62),
      WithFileHeader(MakeInfoDib({.width = 5, .height = 3, .bits = 4, .tableEntries = 16, .rowBytes = 12}), 118),
      WithFileHeader(MakeInfoDib({.width = 5, .height = 3, .bits = 8, .clrUsed = 7, .tableEntries = 7, .rowBytes = 24}), 82),
      WithFileHeader(MakeInfoDib({.width = 5, .height = 3, .bits = 16, .rowBytes = 36}), 54),
      WithFileHeader(MakeInfoDib({.width = 5, .height = 3, .bits = 24, .rowBytes = 48}), 54),
      WithFileHeader(MakeInfoDib({.width = 5, .height = 3, .bits = 32, .rowBytes = 60}), 54),
  };
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = seeds[round % seeds.size()];
    const int flips = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < flips; ++i) {
      // Mostly the headers, where a lie does harm.
      const size_t at = rng() % 4 ? rng() % std::min<size_t>(bytes.size(), 60) : rng() % bytes.size();
      bytes[at] = static_cast<uint8_t>(rng());
    }
    // About one file in five is also cut short, possibly to nothing.
    if (rng() % 5 == 0) bytes.resize(rng() % bytes.size());
    // Six of the rounds use 200 random bytes instead; the signature is put back so that they are
    // not refused at the first two bytes.
    if (round % 500 == 0) {
      bytes.resize(200);
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
      bytes[0] = 'B';
      bytes[1] = 'M';
    }
    WriteBytes(path, bytes);
    CDibImage img;
    if (!img.LoadBmp(path)) {
      ASSERT_TRUE(img.IsEmpty());
      continue;
    }
    ++accepted;
    // Rows must end inside the block. The cast comes before the multiplication so that the product
    // is formed in size_t.
    ASSERT_LE(PixelOffsetOf(img.Block()) + static_cast<size_t>(img.Stride()) * img.Height(), img.BlockSize());
    // A refused conversion is tolerated; smoothing and resizing run only on a 24-bit result.
    if (img.ConvertTo24Bit()) {
      img.SmoothStrong();
      img.Resize(3, 7);
    }
  }
  // Keeps the test from passing emptily: if nearly every file were refused, the checks above would
  // hardly run.
  EXPECT_GT(accepted, 100);
}

#ifdef FRAMVESTA_HAVE_QT_GUI

TEST(BmpFile, QtReadsOurFilesWithTheSamePixels) {
  ScratchDir dir;
  CDibImage img = MakePattern(13, 7);  // odd width: padded rows
  ASSERT_TRUE(img.SaveBmp(dir.File("q.bmp")));
  QImage q(QString::fromStdString(dir.File("q.bmp")));
  ASSERT_FALSE(q.isNull());
  ASSERT_EQ(q.width(), 13);
  ASSERT_EQ(q.height(), 7);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 13; ++x) {
      const QRgb p = q.pixel(x, y);
      // Qt's channels are picked in blue, green, red order to match Bgr.
      ASSERT_EQ(Bgr(img, x, y), (std::vector<int>{qBlue(p), qGreen(p), qRed(p)})) << x << "," << y;
    }
  }
}

TEST(BmpFile, WeReadQtFilesWithTheSamePixels) {
  ScratchDir dir;
  struct Case {
    QImage::Format format;
    const char* what;
  };
  const Case cases[] = {{QImage::Format_RGB32, "24/32-bit"}, {QImage::Format_Indexed8, "8-bit"},
                        {QImage::Format_Mono, "1-bit"}};
  for (const Case& c : cases) {
    QImage q(11, 6, QImage::Format_RGB32);
    for (int y = 0; y < 6; ++y) {
      // The largest values are 200, 200 and 50, so no channel wraps.
      for (int x = 0; x < 11; ++x) q.setPixel(x, y, qRgb(20 * x, 40 * y, (x * y) % 256));
    }
    if (c.format == QImage::Format_Mono) {
      q = q.convertToFormat(c.format, Qt::ThresholdDither);
    } else if (c.format != QImage::Format_RGB32) {
      q = q.convertToFormat(c.format);
    }
    const std::string path = dir.File("qt.bmp");
    ASSERT_TRUE(q.save(QString::fromStdString(path), "BMP")) << c.what;
    // The judge is the saved file read back by Qt, not q, so both readers are compared on the same
    // bytes.
    const QImage judge(QString::fromStdString(path));
    CDibImage img;
    ASSERT_TRUE(img.LoadBmp(path)) << c.what;
    // Expands the indexed and 1-bit files, whose rows Bgr could not address by three bytes per
    // pixel.
    ASSERT_TRUE(img.ConvertTo24Bit()) << c.what;
    ASSERT_EQ(img.Width(), 11);
    ASSERT_EQ(img.Height(), 6);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 11; ++x) {
        const QRgb p = judge.pixel(x, y);
        ASSERT_EQ(Bgr(img, x, y), (std::vector<int>{qBlue(p), qGreen(p), qRed(p)})) << c.what << " " << x << "," << y;
      }
    }
  }
}

#endif
