// JPEG files: round trips, colour order and orientation, grayscale and CMYK
// input, damaged input, and fatal errors while writing. Qt's JPEG reader and
// writer serve as the independent judge where available.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <random>

#include <jpeglib.h>
#include <jerror.h>

#include "image/DibImage.h"
#include "ImageTestUtil.h"
#include "image/JpegFile.h"
#include "tests/support/Reference.h"
#include "tests/support/TestPaths.h"

#ifdef FRAMVESTA_HAVE_QT_GUI
#include <QImage>
#endif

using namespace imgtest;

namespace {

// Largest and mean absolute byte difference of two 24-bit images.
struct Difference {
  int worst = 0;
  double mean = 0;
};

Difference Compare(const CDibImage& a, const CDibImage& b) {
  Difference d;
  int64_t total = 0;
  for (int32_t y = 0; y < a.Height(); ++y) {
    for (int32_t i = 0; i < a.Width() * 3; ++i) {
      const int diff = std::abs(a.RowFromTop(y)[i] - b.RowFromTop(y)[i]);
      d.worst = std::max(d.worst, diff);
      total += diff;
    }
  }
  d.mean = static_cast<double>(total) / (3.0 * a.Width() * a.Height());
  return d;
}

// Writes a four-component file with libjpeg directly: CMYK stored as Adobe's
// inverted inks (255 = no ink), written as CMYK or converted to YCCK.
void WriteFourComponentJpeg(const std::string& path, J_COLOR_SPACE stored,
                            const std::vector<uint8_t>& cmyk, int width, int height) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, stored);
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  for (int y = 0; y < height; ++y) {
    JSAMPROW row = const_cast<uint8_t*>(cmyk.data()) + static_cast<size_t>(y) * width * 4;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::fclose(f);
  jpeg_destroy_compress(&cinfo);
}

// Random pixels: a JPEG file of several hundred kilobytes at quality 100.
CDibImage MakeNoise(int32_t w, int32_t h) {
  std::mt19937 rng(static_cast<uint32_t>(w * 7919 + h));
  CDibImage image;
  image.Create(w, h, 24);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t i = 0; i < w * 3; ++i) image.RowFromTop(y)[i] = static_cast<uint8_t>(rng());
  return image;
}

// The file decoded by libjpeg on its own (not through the program's reader)
// into R, G, B rows from the top; empty when libjpeg refuses it.
struct Decoded {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

Decoded DecodeWithLibjpeg(const std::vector<uint8_t>& file) {
  Decoded out;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK) {
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.width = static_cast<int32_t>(cinfo.output_width);
    out.height = static_cast<int32_t>(cinfo.output_height);
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = out.rgb.data() + static_cast<size_t>(cinfo.output_scanline) * out.width * 3;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  return out;
}

// PSNR of the luma (ISO/IEC 10918-1 JFIF weights) of two R, G, B runs: the
// writer subsamples the chroma, so only the luma is kept near the image.
double LumaPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<uint8_t> ya(a.size() / 3), yb(b.size() / 3);
  const auto luma = [](const uint8_t* p) {
    return static_cast<uint8_t>(std::lround(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]));
  };
  for (size_t i = 0; i < ya.size(); ++i) {
    ya[i] = luma(a.data() + 3 * i);
    yb[i] = luma(b.data() + 3 * i);
  }
  return Psnr(ya.data(), yb.data(), ya.size());
}

// The image's pixels as R, G, B rows from the top, shifted down by `shift`
// rows (the top row repeated).
std::vector<uint8_t> RgbRows(const CDibImage& image, int32_t shift = 0) {
  std::vector<uint8_t> rgb(static_cast<size_t>(image.Width()) * image.Height() * 3);
  for (int32_t y = 0; y < image.Height(); ++y) {
    const uint8_t* in = image.RowFromTop(std::max(0, y - shift));
    uint8_t* to = rgb.data() + static_cast<size_t>(y) * image.Width() * 3;
    for (int32_t x = 0; x < image.Width(); ++x) {
      to[3 * x + 0] = in[3 * x + 2];
      to[3 * x + 1] = in[3 * x + 1];
      to[3 * x + 2] = in[3 * x + 0];
    }
  }
  return rgb;
}

}  // namespace

// The writer hands libjpeg the image's B, G, R rows as they are, many lines
// per call: every row arrives once, in its place and with its colours, also
// past the writer's 128 KB buffer. Decoded by libjpeg alone, each file is
// the image within what its quality loses, and nearer to the image than to
// the image one row off or with red and blue exchanged.
TEST(JpegFile, DecodesToTheImageAtItsQuality) {
  ScratchDir dir;
  struct Case {
    const char* name;
    const CDibImage* image;
    int quality;
    double minPsnr;  // against the image, in dB
  };
  const CDibImage noise = MakeNoise(37, 23);
  // More than the writer's 128 KB buffer holds.
  const CDibImage bigNoise = MakeNoise(800, 600);
  CDibImage one;
  ASSERT_TRUE(one.Create(1, 1, 24));
  one.RowFromTop(0)[0] = 10;
  one.RowFromTop(0)[1] = 200;
  one.RowFromTop(0)[2] = 90;
  const CDibImage pattern = MakePattern(720, 576), gradient = MakeGradient(65, 33);
  const Case cases[] = {
      {"pattern", &pattern, 90, 33.0},  {"gradient", &gradient, 100, 55.0},
      {"noise", &noise, 50, 20.0},      {"noise", &noise, 1, 11.0},
      {"one pixel", &one, 90, 45.0},    {"big noise", &bigNoise, 100, 50.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at quality " + std::to_string(c.quality));
    const std::string path = dir.File("decoded.jpg");
    ASSERT_TRUE(WriteJpegFile(path, *c.image, c.quality));
    const Decoded d = DecodeWithLibjpeg(ReadBytes(path));
    ASSERT_EQ(d.width, c.image->Width());
    ASSERT_EQ(d.height, c.image->Height());
    const std::vector<uint8_t> expected = RgbRows(*c.image);
    const double psnr = LumaPsnr(d.rgb, expected);
    EXPECT_GE(psnr, c.minPsnr);
    // At quality 1 little more than the mean of each block is left.
    if (c.quality < 10) continue;
    if (c.image->Height() > 1) {
      const std::vector<uint8_t> shifted = RgbRows(*c.image, 1);
      EXPECT_GT(psnr, LumaPsnr(d.rgb, shifted) + 1.0) << "a row out of place";
    }
    std::vector<uint8_t> swapped = expected;
    for (size_t i = 0; i < swapped.size(); i += 3) std::swap(swapped[i], swapped[i + 2]);
    EXPECT_GT(psnr, LumaPsnr(d.rgb, swapped) + 1.0) << "red and blue exchanged";
  }
}

// The fast encoding: the standard's example Huffman tables (ISO/IEC 10918-1
// Annex K.3) instead of tables made for the picture, and pictures that the
// integer DCT leaves as near to the image as the standard encoding does and
// within rounding of it.
TEST(JpegFile, FastEncodingTakesTheExampleTablesAndKeepsThePicture) {
  ScratchDir dir;
  const CDibImage pattern = MakePattern(720, 576), gradient = MakeGradient(65, 33), noise = MakeNoise(160, 96);
  struct Case {
    const char* name;
    const CDibImage* image;
    int quality;
  };
  for (const Case& c : {Case{"pattern", &pattern, 90}, Case{"gradient", &gradient, 100}, Case{"noise", &noise, 75}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteJpegFile(dir.File("standard.jpg"), *c.image, c.quality));
    ASSERT_TRUE(WriteJpegFile(dir.File("fast.jpg"), *c.image, c.quality, JpegEncoding::Fast));
    const std::vector<uint8_t> standardFile = ReadBytes(dir.File("standard.jpg"));
    const std::vector<uint8_t> fastFile = ReadBytes(dir.File("fast.jpg"));
    // The luminance DC table of Annex K.3: code counts per length 1..16.
    const auto luminanceDcCounts = [](const std::vector<uint8_t>& file) {
      jpeg_decompress_struct cinfo;
      jpeg_error_mgr err;
      cinfo.err = jpeg_std_error(&err);
      jpeg_create_decompress(&cinfo);
      jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
      std::vector<int> counts;
      if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK && cinfo.dc_huff_tbl_ptrs[0] != nullptr) {
        for (int k = 1; k <= 16; ++k) counts.push_back(cinfo.dc_huff_tbl_ptrs[0]->bits[k]);
      }
      jpeg_destroy_decompress(&cinfo);
      return counts;
    };
    const std::vector<int> annexK = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(luminanceDcCounts(fastFile), annexK);
    EXPECT_NE(luminanceDcCounts(standardFile), annexK) << "the standard encoding optimises its tables";
    EXPECT_NE(standardFile, fastFile);
    const Decoded standard = DecodeWithLibjpeg(standardFile), fast = DecodeWithLibjpeg(fastFile);
    ASSERT_EQ(fast.width, c.image->Width());
    ASSERT_EQ(fast.height, c.image->Height());
    const std::vector<uint8_t> source = RgbRows(*c.image);
    EXPECT_NEAR(LumaPsnr(fast.rgb, source), LumaPsnr(standard.rgb, source), 0.5);
    EXPECT_GE(LumaPsnr(fast.rgb, standard.rgb), 40.0);
  }
}

TEST(JpegFile, RoundTripKeepsTheTopRowOnTopAndTheColours) {
  ScratchDir dir;
  CDibImage img = MakeGradient(64, 48);
  ASSERT_TRUE(WriteJpegFile(dir.File("g.jpg"), img, 95));
  CDibImage back;
  ASSERT_TRUE(ReadJpegFile(dir.File("g.jpg"), back));
  ASSERT_EQ(back.Width(), 64);
  ASSERT_EQ(back.Height(), 48);
  ASSERT_EQ(back.GetBitsPerPixel(), 24);
  const Difference d = Compare(img, back);
  EXPECT_LT(d.worst, 16);
  EXPECT_LT(d.mean, 2.0);
  // Green (the row) is dark at the top, blue (the column) dark at the left.
  EXPECT_LT(Bgr(back, 32, 0)[1], 10);
  EXPECT_GT(Bgr(back, 32, 47)[1], 245);
}

TEST(JpegFile, PureRedStaysRed) {
  ScratchDir dir;
  CDibImage img;
  ASSERT_TRUE(img.Create(16, 16, 24));
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) img.RowFromTop(y)[x * 3 + 2] = 255;
  }
  ASSERT_TRUE(WriteJpegFile(dir.File("red.jpg"), img, 90));
  CDibImage back;
  ASSERT_TRUE(ReadJpegFile(dir.File("red.jpg"), back));
  const std::vector<int> p = Bgr(back, 8, 8);
  EXPECT_LE(p[0], 8);
  EXPECT_LE(p[1], 8);
  EXPECT_GE(p[2], 247);
}

TEST(JpegFile, OneByOneReadsWithAFourByteRow) {
  ScratchDir dir;
  CDibImage img = MakePattern(1, 1);
  ASSERT_TRUE(WriteJpegFile(dir.File("one.jpg"), img, 75));
  CDibImage back;
  ASSERT_TRUE(ReadJpegFile(dir.File("one.jpg"), back));
  EXPECT_EQ(back.Width(), 1);
  EXPECT_EQ(back.Height(), 1);
  EXPECT_EQ(back.Stride(), 4);
}

TEST(JpegFile, QualitiesProduceFilesAndOutOfRangeValuesAreClamped) {
  ScratchDir dir;
  CDibImage img = MakePattern(64, 64);
  std::vector<uintmax_t> sizes;
  for (int q : {100, 75, 1, 0, 250}) {
    char name[32];
    std::snprintf(name, sizeof name, "q%d.jpg", q);
    const std::string path = dir.File(name);
    ASSERT_TRUE(WriteJpegFile(path, img, q)) << q;
    sizes.push_back(std::filesystem::file_size(path));
  }
  EXPECT_GT(sizes[0], sizes[1]);
  EXPECT_GT(sizes[1], sizes[2]);
  EXPECT_EQ(sizes[3], sizes[2]);  // 0 is taken as 1
  EXPECT_EQ(sizes[4], sizes[0]);  // 250 is taken as 100
}

TEST(JpegFile, WriteRefusesImagesItCannotWrite) {
  ScratchDir dir;
  CDibImage empty;
  using Status = PictureWriteResult::Status;
  EXPECT_EQ(WriteJpegFile(dir.File("e.jpg"), empty, 90).status, Status::Refused);
  CDibImage paletted;
  paletted.Create(4, 4, 8);
  EXPECT_EQ(WriteJpegFile(dir.File("p.jpg"), paletted, 90).status, Status::Refused);
  CDibImage zero;
  zero.Create(0, 0, 24);
  EXPECT_EQ(WriteJpegFile(dir.File("z.jpg"), zero, 90).status, Status::Refused);
  CDibImage img = MakePattern(4, 4);
  const PictureWriteResult missing = WriteJpegFile(dir.File("missing/dir/x.jpg"), img, 90);
  EXPECT_EQ(missing.status, Status::SystemError);
  EXPECT_EQ(missing.systemError, ENOENT);
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(JpegFile, FatalErrorWhileWritingIsReportedAndRemovesThePartialFile) {
  ScratchDir dir;
  // Wider than JPEG allows (65500): libjpeg stops in jpeg_start_compress,
  // after the file was created.
  CDibImage wide;
  ASSERT_TRUE(wide.Create(65535, 1, 24));
  const std::string path = dir.File("wide.jpg");
  const PictureWriteResult r = WriteJpegFile(path, wide, 90);
  EXPECT_EQ(r.status, PictureWriteResult::Status::EncoderError);
  EXPECT_EQ(r.encoderCode, JERR_IMAGE_TOO_BIG);
  EXPECT_EQ(r.systemError, 0);
  EXPECT_NE(r.message.find("65500"), std::string::npos) << r.message;
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(JpegFile, FullDiskWhileWritingIsReportedAndRemovesThePartialFile) {
  ScratchDir dir;
  const std::string path = dir.File("big.jpg");
  CDibImage img = MakePattern(720, 576);
  // A file size limit stands for the full disk: writes past it fail with
  // EFBIG instead of raising SIGXFSZ. The pattern fails in the last write
  // of the file, the noise (a file larger than the writer's buffer) in one
  // before it.
  const CDibImage noise = MakeNoise(800, 600);
  for (const CDibImage* picture : {static_cast<const CDibImage*>(&img), &noise}) {
    PictureWriteResult r;
    {
      const FileSizeLimit fullDisk(16384);
      r = WriteJpegFile(path, *picture, 100);
    }
    EXPECT_EQ(r.status, PictureWriteResult::Status::EncoderError) << picture->Width();
    EXPECT_EQ(r.encoderCode, JERR_FILE_WRITE) << picture->Width();
    EXPECT_EQ(r.systemError, EFBIG) << picture->Width();
    EXPECT_FALSE(std::filesystem::exists(path));
  }

  // On a device the error still reaches the caller, and the device stays.
  if (std::filesystem::exists("/dev/full")) {
    const PictureWriteResult r = WriteJpegFile("/dev/full", img, 90);
    EXPECT_EQ(r.status, PictureWriteResult::Status::EncoderError);
    EXPECT_EQ(r.systemError, ENOSPC);
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

TEST(JpegFile, FourComponentFilesAreConvertedToRgb) {
  ScratchDir dir;
  // Red, green, blue, white, black and a 50 % gray as inverted CMYK.
  const uint8_t inks[6][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                              {255, 255, 255, 255}, {255, 255, 255, 0}, {255, 255, 255, 128}};
  const int expected[6][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}, {0, 0, 0}, {128, 128, 128}};
  const int w = 48, h = 16;  // 8-pixel-wide bars, no chroma subsampling across them at quality 100
  std::vector<uint8_t> cmyk(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) std::copy(inks[x / 8], inks[x / 8] + 4, &cmyk[(static_cast<size_t>(y) * w + x) * 4]);
  }
  for (J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
    const std::string path = dir.File(stored == JCS_CMYK ? "cmyk.jpg" : "ycck.jpg");
    WriteFourComponentJpeg(path, stored, cmyk, w, h);
    CDibImage img;
    ASSERT_TRUE(ReadJpegFile(path, img)) << path;
    ASSERT_EQ(img.Width(), w);
    for (int bar = 0; bar < 6; ++bar) {
      const std::vector<int> p = Bgr(img, bar * 8 + 4, 8);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], expected[bar][c], 6) << path << " bar " << bar;
    }
#ifdef FRAMVESTA_HAVE_QT_GUI
    const QImage judge(QString::fromStdString(path));
    ASSERT_FALSE(judge.isNull());
    for (int bar = 0; bar < 6; ++bar) {
      const QRgb q = judge.pixel(bar * 8 + 4, 8);
      const std::vector<int> p = Bgr(img, bar * 8 + 4, 8);
      EXPECT_NEAR(p[0], qBlue(q), 3) << path << " bar " << bar;
      EXPECT_NEAR(p[1], qGreen(q), 3) << path << " bar " << bar;
      EXPECT_NEAR(p[2], qRed(q), 3) << path << " bar " << bar;
    }
#endif
  }
}

TEST(JpegFile, DamagedFilesFailCleanly) {
  ScratchDir dir;
  CDibImage img = MakePattern(40, 30);
  ASSERT_TRUE(WriteJpegFile(dir.File("good.jpg"), img, 90));
  const std::vector<uint8_t> good = ReadBytes(dir.File("good.jpg"));
  // The frame header's height and width follow the SOF0/SOF2 marker.
  size_t sof = 0;
  for (size_t i = 0; i + 1 < good.size(); ++i) {
    if (good[i] == 0xFF && (good[i + 1] == 0xC0 || good[i + 1] == 0xC1 || good[i + 1] == 0xC2)) {
      sof = i;
      break;
    }
  }
  ASSERT_GT(sof, 0u);
  std::vector<uint8_t> huge = good;
  huge[sof + 5] = 0xFF;  // height 65500-ish
  huge[sof + 6] = 0xDC;
  huge[sof + 7] = 0xFF;  // width
  huge[sof + 8] = 0xDC;
  std::vector<uint8_t> noSize = good;
  noSize[sof + 5] = noSize[sof + 6] = 0;
  std::vector<uint8_t> fiveComponents = good;
  fiveComponents[sof + 9] = 5;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"SOI only", {0xFF, 0xD8}},
      {"cut in the headers", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(sof) + 4)},
      {"a bitmap", {'B', 'M', 1, 2, 3, 4, 5, 6}},
      {"absurd size", huge},
      {"zero height", noSize},
      {"five components", fiveComponents},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("bad.jpg");
    WriteBytes(path, c.bytes);
    CDibImage out = MakePattern(3, 3);
    EXPECT_FALSE(ReadJpegFile(path, out)) << c.what;
    EXPECT_TRUE(out.IsEmpty() || out.Width() == 3) << c.what;  // empty, or unchanged when refused early
  }
  EXPECT_FALSE(ReadJpegFile(dir.File("missing.jpg"), img));
  EXPECT_EQ(img.Width(), 40);

  // A scan that names an undefined Huffman table stops libjpeg after the
  // picture's size was known: the half-made picture must not pass for one.
  std::vector<uint8_t> badScan = good;
  size_t sos = 0;
  for (size_t i = sof; i + 1 < badScan.size(); ++i) {
    if (badScan[i] == 0xFF && badScan[i + 1] == 0xDA) {
      sos = i;
      break;
    }
  }
  ASSERT_GT(sos, 0u);
  badScan[sos + 6] = 0x33;  // first component: DC and AC table 3
  WriteBytes(dir.File("scan.jpg"), badScan);
  CDibImage out = MakePattern(3, 3);
  EXPECT_FALSE(ReadJpegFile(dir.File("scan.jpg"), out));
  EXPECT_TRUE(out.IsEmpty());

  // Cut inside the picture data: libjpeg would fill the rest grey, which
  // must not pass for the picture either.
  for (size_t cut : {sos + 20, (sos + good.size()) / 2, good.size() - 3}) {
    WriteBytes(dir.File("cut.jpg"), std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut)));
    CDibImage part = MakePattern(3, 3);
    EXPECT_FALSE(ReadJpegFile(dir.File("cut.jpg"), part)) << "cut at " << cut << " of " << good.size();
    EXPECT_TRUE(part.IsEmpty());
  }
}

TEST(JpegFile, RandomAndMutatedFilesNeverEscapeOrOverrun) {
  // libjpeg recovers from some damage with a warning and returns a picture;
  // everything else must end in false, never an exception or a stray access.
  ScratchDir dir;
  CDibImage src = MakePattern(48, 32);
  ASSERT_TRUE(WriteJpegFile(dir.File("seed.jpg"), src, 80));
  const std::vector<uint8_t> seed = ReadBytes(dir.File("seed.jpg"));
  std::mt19937 rng(99);
  const std::string path = dir.File("m.jpg");
  int failed = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes = seed;
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
    if (rng() % 4 == 0) bytes.resize(rng() % bytes.size());
    if (round % 50 == 0) {
      for (size_t i = 2; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(rng());
    }
    WriteBytes(path, bytes);
    CDibImage img;
    bool ok = false;
    ASSERT_NO_THROW(ok = ReadJpegFile(path, img));
    if (ok) {
      ASSERT_EQ(img.GetBitsPerPixel(), 24);
      ASSERT_GE(img.BlockSize(), 40u + static_cast<size_t>(img.Stride()) * img.Height());
    } else {
      ++failed;
      ASSERT_TRUE(img.IsEmpty());
    }
  }
  EXPECT_GT(failed, 20);
}

#ifdef FRAMVESTA_HAVE_QT_GUI

TEST(JpegFile, QtReadsOurFilesWithinWhatTheQualityAllows) {
  ScratchDir dir;
  CDibImage img = MakeGradient(97, 61);
  ASSERT_TRUE(WriteJpegFile(dir.File("q.jpg"), img, 95));
  const QImage q(QString::fromStdString(dir.File("q.jpg")));
  ASSERT_FALSE(q.isNull());
  ASSERT_EQ(q.width(), 97);
  ASSERT_EQ(q.height(), 61);
  int worst = 0;
  for (int y = 0; y < 61; ++y) {
    for (int x = 0; x < 97; ++x) {
      const QRgb p = q.pixel(x, y);
      const std::vector<int> ours = Bgr(img, x, y);
      worst = std::max({worst, std::abs(ours[0] - qBlue(p)), std::abs(ours[1] - qGreen(p)),
                        std::abs(ours[2] - qRed(p))});
    }
  }
  EXPECT_LT(worst, 16);
}

TEST(JpegFile, WeReadQtFilesColourAndGrayscale) {
  ScratchDir dir;
  QImage colour(50, 30, QImage::Format_RGB32);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 50; ++x) colour.setPixel(x, y, qRgb(5 * x, 8 * y, 200 - 3 * x));
  }
  const QImage gray = colour.convertToFormat(QImage::Format_Grayscale8);
  struct Case {
    const QImage* image;
    const char* name;
    bool grayscale;
  };
  for (const Case& c : {Case{&colour, "qc.jpg", false}, Case{&gray, "qg.jpg", true}}) {
    const std::string path = dir.File(c.name);
    ASSERT_TRUE(c.image->save(QString::fromStdString(path), "JPEG", 95));
    const QImage judge(QString::fromStdString(path));
    ASSERT_EQ(judge.isGrayscale(), c.grayscale) << c.name;
    CDibImage img;
    ASSERT_TRUE(ReadJpegFile(path, img)) << c.name;
    ASSERT_EQ(img.Width(), 50);
    ASSERT_EQ(img.Height(), 30);
    int worst = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 50; ++x) {
        const QRgb p = judge.pixel(x, y);
        const std::vector<int> ours = Bgr(img, x, y);
        if (c.grayscale) {
          ASSERT_EQ(ours[0], ours[1]);
          ASSERT_EQ(ours[1], ours[2]);
        }
        // Two decoders of one file differ only by IDCT and upsampling rounding.
        worst = std::max({worst, std::abs(ours[0] - qBlue(p)), std::abs(ours[1] - qGreen(p)),
                          std::abs(ours[2] - qRed(p))});
      }
    }
    EXPECT_LE(worst, 4) << c.name;
  }
}

#endif

namespace {

// A progressive JPEG of a gray gradient (libjpeg's simple progression), in
// memory.
std::string ProgressiveJpeg(int w, int h) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < w * 3; ++x) row[static_cast<size_t>(x)] = static_cast<uint8_t>(x + cinfo.next_scanline);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return bytes;
}

}  // namespace

TEST(JpegFile, AProgressiveFileThatRepeatsItsLastScanIsRefused) {
  ScratchDir dir;
  const std::string sound = ProgressiveJpeg(64, 48);
  WriteBytes(dir.File("sound.jpg"), std::vector<uint8_t>(sound.begin(), sound.end()));
  CDibImage image;
  ASSERT_TRUE(ReadJpegFile(dir.File("sound.jpg"), image));
  EXPECT_EQ(image.Width(), 64);
  // The last scan (from its start-of-scan marker to the end of image)
  // repeated, as often as the cap allows and once more.
  const size_t lastScan = sound.rfind("\xff\xda");
  const size_t end = sound.rfind("\xff\xd9");
  ASSERT_NE(lastScan, std::string::npos);
  const std::string scan = sound.substr(lastScan, end - lastScan);
  int scans = 0;
  for (size_t at = sound.find("\xff\xda"); at != std::string::npos; at = sound.find("\xff\xda", at + 2)) ++scans;
  for (const int total : {kMaxJpegScans, kMaxJpegScans + 1, 20000}) {
    std::string bomb = sound.substr(0, end);
    for (int i = scans; i < total; ++i) bomb += scan;
    bomb += "\xff\xd9";
    WriteBytes(dir.File("bomb.jpg"), std::vector<uint8_t>(bomb.begin(), bomb.end()));
    EXPECT_EQ(ReadJpegFile(dir.File("bomb.jpg"), image), total <= kMaxJpegScans) << total << " scans";
  }
}

TEST(JpegFile, AFifoOrADeviceIsRefusedAtOnce) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.File("pipe.jpg").c_str(), 0600), 0);
  CDibImage image;
  EXPECT_FALSE(ReadJpegFile(dir.File("pipe.jpg"), image));
  EXPECT_FALSE(ReadJpegFile("/dev/zero", image));
  ASSERT_EQ(mkfifo(dir.File("pipe.bmp").c_str(), 0600), 0);
  EXPECT_FALSE(image.LoadBmp(dir.File("pipe.bmp")));
}

TEST(JpegFile, AStopBetweenTheScansOfAProgressiveFileEndsTheRead) {
  ScratchDir dir;
  const std::string bytes = ProgressiveJpeg(32, 32);
  WriteBytes(dir.File("p.jpg"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  CDibImage image;
  SetJpegReadInterrupt([] { return true; });
  EXPECT_FALSE(ReadJpegFile(dir.File("p.jpg"), image));
  SetJpegReadInterrupt(nullptr);
  EXPECT_TRUE(ReadJpegFile(dir.File("p.jpg"), image));
}
