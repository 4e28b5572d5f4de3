// The conversion's picture writer: a picture's file holds the bytes of the
// program's own conversion, smoothing and format writer, under the name it
// was given (or under none until its caller names it); the input's own file
// is never written over, a kept picture stays as it stands, and a failure
// comes back with the system's error.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "image/DibImage.h"
#include "extract/FrameSource.h"
#include "image/JpegFile.h"
#include "image/PngFile.h"
#include "image/ReplacingFile.h"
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

// The file the format's own writer makes of the planes converted and
// smoothed.
std::vector<uint8_t> DirectFile(const ScratchDir& dir, const Planes& planes, const JobParameters& params) {
  CDibImage image;
  EXPECT_TRUE(image.Create(kW, kH, 24));
  ConvertFrame(image, planes.p, planes.widths, planes.heights, CBrightness(100));
  EXPECT_TRUE(image.Smooth(params.smoothing));
  const std::string file = dir.File(params.format == PictureFormat::Bmp ? "direct.bmp" : "direct");
  const PictureWriteResult written = params.format == PictureFormat::Png ? WritePngFile(file, image)
                                     : params.format == PictureFormat::Bmp
                                         ? image.SaveBmp(file)
                                         : WriteJpegFile(file, image, params.jpegQuality);
  EXPECT_TRUE(written);
  return ReadFileBytes(file);
}

struct BytesCase {
  const char* name;
  PictureFormat format;
  Smoothing smoothing;
  bool leaveUnnamed;
};
void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

class WrittenFile : public ::testing::TestWithParam<BytesCase> {};

TEST_P(WrittenFile, HoldsTheConvertedSmoothedPictureUnderItsName) {
  const BytesCase& c = GetParam();
  SetBrightness(100);
  ScratchDir dir;
  JobParameters params;
  params.format = c.format;
  params.smoothing = c.smoothing;
  const CPictureWriter writer(params, kW, kH, nullptr, {}, c.leaveUnnamed);
  // One writer, several pictures: none takes anything of the one before.
  for (int k = 0; k < 3; ++k) {
    const Planes planes(k);
    const std::string file = dir.File("picture" + std::to_string(k) + (c.format == PictureFormat::Bmp ? ".bmp" : ""));
    CPictureWriter::Result r = writer.Write(k, file, planes.p, planes.widths, planes.heights);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.index, k);
    EXPECT_EQ(r.file, file);
    EXPECT_FALSE(r.kept);
    if (c.leaveUnnamed) {
      // Complete, and under no name until its caller names it.
      ASSERT_NE(r.unnamed, nullptr);
      EXPECT_FALSE(fs::exists(file));
      ASSERT_TRUE(r.unnamed->Commit());
    } else {
      EXPECT_EQ(r.unnamed, nullptr);
    }
    EXPECT_EQ(ReadFileBytes(file), DirectFile(dir, planes, params)) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(PictureWriter, WrittenFile,
                         ::testing::Values(BytesCase{"bmp_normal", PictureFormat::Bmp, Smoothing::Normal, false},
                                           BytesCase{"jpeg_plain", PictureFormat::Jpeg, Smoothing::None, false},
                                           BytesCase{"png_strong", PictureFormat::Png, Smoothing::Strong, false},
                                           BytesCase{"jpeg_weak_unnamed", PictureFormat::Jpeg, Smoothing::Weak,
                                                     true},
                                           BytesCase{"bmp_unnamed", PictureFormat::Bmp, Smoothing::None, true}),
                         [](const auto& i) { return std::string(i.param.name); });

// What stands under the picture's name before it is written.
enum class Standing { Nothing, OtherFile, Input, InputLink, NoFolder };

struct NameCase {
  const char* name;
  Standing standing;
  bool keepExisting;
  bool ok;
  bool kept;
  int error;         // the system's error number in the result
  const char* why;   // the failure's text (empty: the system's text for error)
  bool written;      // the picture's bytes stand under the name afterwards
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kInputRefused = "this is the video file being read; it is not written over";

class PictureName : public ::testing::TestWithParam<NameCase> {};

TEST_P(PictureName, IsWrittenKeptOrRefusedWithItsReason) {
  const NameCase& c = GetParam();
  SetBrightness(100);
  ScratchDir dir;
  const std::vector<uint8_t> before = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
  const std::string input = dir.File("video.mpg");
  {
    std::ofstream out(input, std::ios::binary);
    out.write(reinterpret_cast<const char*>(before.data()), static_cast<std::streamsize>(before.size()));
  }
  struct stat st {};
  ASSERT_EQ(stat(input.c_str(), &st), 0);
  ProtectedFile protect;
  protect.valid = true;
  protect.device = static_cast<uint64_t>(st.st_dev);
  protect.inode = static_cast<uint64_t>(st.st_ino);

  std::string file = dir.File("picture.jpg");
  switch (c.standing) {
    case Standing::Nothing: break;
    case Standing::OtherFile: fs::copy_file(input, file); break;
    case Standing::Input: file = input; break;
    case Standing::InputLink: ASSERT_EQ(link(input.c_str(), file.c_str()), 0); break;
    case Standing::NoFolder: file = dir.File("missing/picture.jpg"); break;
  }
  JobParameters params;
  params.keepExisting = c.keepExisting;
  const CPictureWriter writer(params, kW, kH, nullptr, protect);
  const Planes planes(5);
  const CPictureWriter::Result r = writer.Write(7, file, planes.p, planes.widths, planes.heights);
  EXPECT_EQ(r.index, 7);
  EXPECT_EQ(r.file, file);
  EXPECT_EQ(r.ok, c.ok) << r.why;
  EXPECT_EQ(r.kept, c.kept);
  EXPECT_EQ(r.error, c.error);
  if (!c.ok) {
    EXPECT_EQ(r.why, *c.why != '\0' ? std::string(c.why) : SystemErrorText(c.error));
  }
  EXPECT_EQ(r.unnamed, nullptr);
  // The input is never touched, whatever happens to the picture.
  EXPECT_EQ(ReadFileBytes(input), before);
  if (c.standing == Standing::NoFolder) {
    EXPECT_FALSE(fs::exists(dir.File("missing")));
  } else if (c.written) {
    EXPECT_EQ(ReadFileBytes(file), DirectFile(dir, planes, params));
  } else {
    EXPECT_EQ(ReadFileBytes(file), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    PictureWriter, PictureName,
    ::testing::Values(NameCase{"new_name", Standing::Nothing, false, true, false, 0, "", true},
                      NameCase{"new_name_kept_job", Standing::Nothing, true, true, false, 0, "", true},
                      NameCase{"other_file_replaced", Standing::OtherFile, false, true, false, 0, "", true},
                      NameCase{"other_file_kept", Standing::OtherFile, true, true, true, 0, "", false},
                      NameCase{"input_refused", Standing::Input, false, false, false, 0, kInputRefused, false},
                      // Refused, not reported as kept: the user hears why.
                      NameCase{"input_refused_kept_job", Standing::Input, true, false, false, 0, kInputRefused,
                               false},
                      // Another name of the same file is the same file.
                      NameCase{"input_link_refused", Standing::InputLink, false, false, false, 0, kInputRefused,
                               false},
                      NameCase{"no_folder", Standing::NoFolder, false, false, false, ENOENT, "", false}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
