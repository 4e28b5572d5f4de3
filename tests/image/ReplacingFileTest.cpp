// Picture files appear whole or not at all: whatever stands at the name
// (nothing, an old picture, a link, a hard link, a folder) is replaced by the
// complete new file or, when writing fails, kept as it was; a link is never
// written through; no temporary file is left behind; concurrent writers of
// one name leave one whole picture. BMP, JPEG and PNG, both ways of writing
// (an unnamed O_TMPFILE file, a temporary name).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "tests/support/CaseNames.h"
#include "image/DibImage.h"
#include "ImageTestUtil.h"
#include "image/JpegFile.h"
#include "image/PngFile.h"
#include "image/ReplacingFile.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;
using namespace imgtest;

namespace {

enum class Writer { Bmp, Jpeg, Png };
enum class Before { Nothing, OldPicture, LinkToVictim, DanglingLink, HardLink, Folder };

struct Case {
  const char* name;
  Writer writer;
  Before before;
  bool namedTemporary;
};
using testsupport::PrintTo;

// Writes the picture with the writer of that kind.
PictureWriteResult WritePicture(Writer writer, const std::string& path, CDibImage& image, int quality = 90,
                  UnnamedFile* unnamed = nullptr) {
  switch (writer) {
    case Writer::Bmp: return image.SaveBmp(path, unnamed);
    case Writer::Png: return WritePngFile(path, image, nullptr, unnamed);
    default: return WriteJpegFile(path, image, quality, JpegEncoding::Standard, nullptr, unnamed);
  }
}

std::string ExtensionOf(Writer writer) {
  return writer == Writer::Bmp ? ".bmp" : writer == Writer::Png ? ".png" : ".jpg";
}

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class ReplacingFileCases : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { CReplacingFile::UseNamedTemporaries(GetParam().namedTemporary); }
  void TearDown() override { CReplacingFile::UseNamedTemporaries(false); }
};

TEST_P(ReplacingFileCases, NameHoldsTheWholeNewPictureOrWhatItHeld) {
  const Case& c = GetParam();
  ScratchDir dir;
  const fs::path out = dir.Path() / "out";
  fs::create_directory(out);
  const std::string ext = ExtensionOf(c.writer);
  const std::string name = (out / ("000003" + ext)).string();
  const std::string victim = dir.File("victim");
  const std::vector<uint8_t> victimBytes = {'k', 'e', 'e', 'p'};
  WriteBytes(victim, victimBytes);
  switch (c.before) {
    case Before::Nothing: break;
    case Before::OldPicture: WriteBytes(name, {'o', 'l', 'd'}); break;
    case Before::LinkToVictim: fs::create_symlink("../victim", name); break;
    case Before::DanglingLink: fs::create_symlink("../created-through-link", name); break;
    case Before::HardLink: fs::create_hard_link(victim, name); break;
    case Before::Folder: fs::create_directory(name); break;
  }
  const std::set<std::string> before = Entries(out);

  CDibImage image = MakePattern(33, 17);
  const PictureWriteResult written = WritePicture(c.writer, name, image);
  const bool ok = written.Ok();
  const int error = written.systemError;

  // Never through a link, nor into the other name of a hard link.
  EXPECT_EQ(ReadBytes(victim), victimBytes);
  EXPECT_FALSE(fs::exists(dir.File("created-through-link")));
  if (c.before == Before::Folder) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, EISDIR);
    EXPECT_TRUE(fs::is_directory(name));
  } else {
    ASSERT_TRUE(ok) << strerror(error);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
    // The same bytes as a plain write into a fresh folder.
    ScratchDir fresh;
    const std::string reference = fresh.File("r" + ext);
    ASSERT_TRUE(WritePicture(c.writer, reference, image));
    EXPECT_EQ(ReadBytes(name), ReadBytes(reference));
  }
  std::set<std::string> expected = before;
  expected.insert("000003" + ext);
  EXPECT_EQ(Entries(out), expected) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(
    States, ReplacingFileCases,
    ::testing::Values(Case{"bmp_fresh", Writer::Bmp, Before::Nothing, false},
                      Case{"bmp_old_picture", Writer::Bmp, Before::OldPicture, false},
                      Case{"bmp_link", Writer::Bmp, Before::LinkToVictim, false},
                      Case{"bmp_dangling_link", Writer::Bmp, Before::DanglingLink, false},
                      Case{"bmp_hard_link", Writer::Bmp, Before::HardLink, false},
                      Case{"bmp_folder", Writer::Bmp, Before::Folder, false},
                      Case{"jpeg_fresh", Writer::Jpeg, Before::Nothing, false},
                      Case{"jpeg_old_picture", Writer::Jpeg, Before::OldPicture, false},
                      Case{"jpeg_link", Writer::Jpeg, Before::LinkToVictim, false},
                      Case{"jpeg_dangling_link", Writer::Jpeg, Before::DanglingLink, false},
                      Case{"jpeg_folder", Writer::Jpeg, Before::Folder, false},
                      Case{"png_old_picture", Writer::Png, Before::OldPicture, false},
                      Case{"png_link", Writer::Png, Before::LinkToVictim, false},
                      Case{"png_folder", Writer::Png, Before::Folder, false},
                      Case{"named_bmp_fresh", Writer::Bmp, Before::Nothing, true},
                      Case{"named_bmp_link", Writer::Bmp, Before::LinkToVictim, true},
                      Case{"named_jpeg_old_picture", Writer::Jpeg, Before::OldPicture, true},
                      Case{"named_jpeg_folder", Writer::Jpeg, Before::Folder, true}),
    [](const auto& p) { return std::string(p.param.name); });

// A write that fails half way (the file size limit standing for a full disk)
// leaves the old picture whole under its name, and no temporary file.
TEST(ReplacingFile, AFailedWriteKeepsTheOldPicture) {
  for (const bool named : {false, true}) {
    CReplacingFile::UseNamedTemporaries(named);
    for (const Writer writer : {Writer::Bmp, Writer::Jpeg, Writer::Png}) {
      ScratchDir dir;
      const std::string ext = ExtensionOf(writer);
      const std::string name = dir.File("000001" + ext);
      CDibImage small = MakePattern(8, 8);
      ASSERT_TRUE(WritePicture(writer, name, small));
      const std::vector<uint8_t> old = ReadBytes(name);
      CDibImage big = MakePattern(720, 576);
      int error = 0;
      {
        const FileSizeLimit fullDisk(16384);
        error = WritePicture(writer, name, big, 100).systemError;
      }
      EXPECT_EQ(error, EFBIG) << ext << (named ? " named" : "");
      EXPECT_EQ(ReadBytes(name), old) << ext;
      EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"000001" + ext}) << ext;
    }
  }
  CReplacingFile::UseNamedTemporaries(false);
}

// Writers of one name at once, as concurrent extractions into one folder
// are: while they run, the name always holds one of the two pictures whole.
TEST(ReplacingFile, ConcurrentWritersLeaveOneWholePicture) {
  ScratchDir dir;
  CDibImage image = MakePattern(160, 120);
  const std::string a = dir.File("a.jpg"), b = dir.File("b.jpg");
  ASSERT_TRUE(WriteJpegFile(a, image, 100));
  ASSERT_TRUE(WriteJpegFile(b, image, 10));
  const std::vector<uint8_t> bytesA = ReadBytes(a), bytesB = ReadBytes(b);
  ASSERT_NE(bytesA, bytesB);
  const std::string name = dir.File("000007.jpg");
  ASSERT_TRUE(WriteJpegFile(name, image, 100));

  std::atomic<bool> failed{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&, t] {
      CReplacingFile::UseNamedTemporaries(t % 2 == 1);
      for (int i = 0; i < 25; ++i) {
        if (!WriteJpegFile(name, image, t % 2 == 0 ? 100 : 10)) failed = true;
      }
    });
  }
  int mixed = 0;
  for (int i = 0; i < 200; ++i) {
    const std::vector<uint8_t> now = ReadBytes(name);
    if (now != bytesA && now != bytesB) ++mixed;
  }
  for (std::thread& t : writers) t.join();
  CReplacingFile::UseNamedTemporaries(false);
  EXPECT_FALSE(failed);
  EXPECT_EQ(mixed, 0);
  const std::vector<uint8_t> last = ReadBytes(name);
  EXPECT_TRUE(last == bytesA || last == bytesB);
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"a.jpg", "b.jpg", "000007.jpg"}));
}

}  // namespace

// Files a writer hands back unnamed are whole but nameless until their owner
// names them, in the owner's order and on another thread if it likes; those
// never named go when they are dropped. Both ways of writing.
TEST(ReplacingFile, UnnamedFilesWaitUntilTheirOwnerNamesThem) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "temporary names" : "unnamed files");
    CReplacingFile::UseNamedTemporaries(named);
    ScratchDir dir;
    CDibImage image = MakePattern(33, 17);
    std::vector<std::unique_ptr<CReplacingFile>> held;
    {
      for (const Writer writer : {Writer::Bmp, Writer::Jpeg, Writer::Png}) {
        UnnamedFile unnamed;
        ASSERT_TRUE(WritePicture(writer, dir.File("held" + ExtensionOf(writer)), image, 90, &unnamed));
        ASSERT_NE(unnamed, nullptr);
        held.push_back(std::move(unnamed));
      }
      // Never named: these go when dropped.
      UnnamedFile dropped[2];
      ASSERT_TRUE(WritePicture(Writer::Bmp, dir.File("dropped.bmp"), image, 90, &dropped[0]));
      ASSERT_TRUE(WritePicture(Writer::Jpeg, dir.File("dropped.jpg"), image, 90, &dropped[1]));
      for (const auto& name : Entries(dir.Path())) {
        EXPECT_TRUE(name.rfind("held", 0) == std::string::npos && name.rfind("dropped", 0) == std::string::npos)
            << name << " has its name before its turn";
      }
    }
    // Named on another thread, last first.
    std::thread([&] {
      for (auto it = held.rbegin(); it != held.rend(); ++it) EXPECT_TRUE((*it)->Commit());
    }).join();
    ScratchDir fresh;
    for (const Writer writer : {Writer::Bmp, Writer::Jpeg, Writer::Png}) {
      const std::string reference = fresh.File("r" + ExtensionOf(writer));
      ASSERT_TRUE(WritePicture(writer, reference, image));
      EXPECT_EQ(ReadBytes(dir.File("held" + ExtensionOf(writer))), ReadBytes(reference));
    }
    EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"held.bmp", "held.jpg", "held.png"}))
        << "a temporary file was left";
  }
  CReplacingFile::UseNamedTemporaries(false);
}
