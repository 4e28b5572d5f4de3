// The private-profile layer: what survives a write, how values are read, and
// how a failed write leaves the file.
#include "platform/PrivateProfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/image/ImageTestUtil.h"
#include "SettingsTestUtil.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// Everything in the folder but the named files: temporary files left behind.
std::vector<std::string> Leftovers(const fs::path& folder, std::initializer_list<std::string> expected) {
  // A name in expected is allowed, not required. One that is absent from the folder is not
  // reported, so a single list can serve cases that create different files.
  std::vector<std::string> extra;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) extra.push_back(name);
  }
  return extra;
}

// Follows two writes through a file with comments, a foreign section and an unknown key, and
// compares the whole text, so anything lost, moved or reordered shows up.
TEST(PrivateProfile, HandEditedFileKeepsCommentsAndForeignSectionsAndAppendsNewKeys) {
  ScratchDir dir;
  const std::string ini = dir.File("framvesta.ini");
  Spit(ini,
       "; my own notes\n"
       "[Other]\n"
       "Colour=blue\n"
       "; why Lum is low\n"
       "[config]\n"
       "lum=40\n"
       "Unknown=kept\n"
       "[Last]\n"
       "x=1\n"
       "; closing remark\n");

  // Keys and sections match without regard to case; a new key goes to the
  // end of its own section, not of the file.
  ASSERT_TRUE(WriteIniInt("Config", "Lum", 150, ini));
  // This write works on the file the first one has already rewritten. The expected text still has
  // just two empty lines between sections, so the spacing must not grow with each write.
  ASSERT_TRUE(WriteProfileString("CONFIG", "Prefix", "shot", ini));

  // The old key keeps its place and its spelling lum, and only its value changes from 40 to 150,
  // while the new key takes the caller's spelling. Two empty lines now stand before each section.
  // The comment right above [config] moves along with its section, but the one that opens the file
  // stays at the top, apart from [Other].
  EXPECT_EQ(Slurp(ini),
            "; my own notes\n"
            "\n"
            "\n"
            "[Other]\n"
            "Colour=blue\n"
            "\n"
            "\n"
            "; why Lum is low\n"
            "[config]\n"
            "lum=150\n"
            "Unknown=kept\n"
            "Prefix=shot\n"
            "\n"
            "\n"
            "[Last]\n"
            "x=1\n"
            "; closing remark\n");
  EXPECT_EQ(ReadProfileString("OTHER", "colour", "", ini), "blue");
  EXPECT_EQ(ReadProfileInt("config", "LUM", 0, ini), 150);
}

TEST(PrivateProfile, IntegersAreReadAsTheLeadingDecimalNumber) {
  struct Case {
    const char* line;  // nullptr: the key is missing
    int expected;
  };
  // An empty value counts as a missing key and gives the default 75, but abc gives 0: text without
  // a leading number is not a reason for the default. Numbers beyond the range of int stop at
  // INT_MAX or INT_MIN instead of wrapping. The 300 comes back as it stands, so limiting a value
  // to a sensible range is left to the caller.
  const Case cases[] = {
      {nullptr, 75},         {"300", 300},           {"-5", -5},  {"  +7", 7},
      {"", 75},              {"abc", 0},             {"12abc", 12}, {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  ScratchDir dir;
  const std::string ini = dir.File("a.ini");
  for (const Case& c : cases) {
    // The missing-key case still writes a [Config] section with another key, so its default comes
    // from the absent key. The absent file is tried separately after the loop.
    Spit(ini, c.line ? std::string("[Config]\nJpgQuality=") + c.line + "\n" : std::string("[Config]\nLum=1\n"));
    EXPECT_EQ(ReadProfileInt("Config", "JpgQuality", 75, ini), c.expected) << (c.line ? c.line : "(missing)");
  }
  EXPECT_EQ(ReadProfileInt("Config", "JpgQuality", 75, dir.File("missing.ini")), 75);
}

TEST(PrivateProfile, LongValuesAreReadWhole) {
  ScratchDir dir;
  const std::string ini = dir.File("a.ini");
  // The size counts bytes, not characters. In UTF-8 each round adds 40 bytes, so the 13 bytes here
  // grow to 4013 after 100 rounds, and to 4022 with the file name. A fixed read buffer of a few
  // hundred bytes would cut the value, perhaps in the middle of a character.
  std::string path = "/media/videos";
  while (path.size() < 4000) path += "/一个很长的文件夹名 with spaces";
  path += "/clip.mpg";
  ASSERT_TRUE(WriteProfileString("Config", "SrcFile", path, ini));
  EXPECT_EQ(ReadProfileString("Config", "SrcFile", "", ini), path);
}

TEST(PrivateProfile, ValueWithLineBreakIsRefusedAndFileUnchanged) {
  ScratchDir dir;
  const std::string ini = dir.File("a.ini");
  const std::string before = "[Config]\nLum=100\n";
  Spit(ini, before);
  std::string reason;
  // Written as it is, this value would become three lines, the last two being a second [Config]
  // section and a Lum=0 that the caller never asked for. The refusal has to come before the file
  // is touched.
  EXPECT_FALSE(WriteProfileString("Config", "SrcFile", "/tmp/x.mpg\n[Config]\nLum=0", ini, &reason));
  EXPECT_NE(reason.find("line break"), std::string::npos) << reason;
  EXPECT_EQ(Slurp(ini), before);
}

TEST(PrivateProfile, WriteCreatesTheMissingFolder) {
  ScratchDir dir;
  // Neither of the two folders exists in the scratch folder yet, so creating just the last one
  // would fail.
  const std::string ini = (dir.Path() / "config" / "framvesta" / "framvesta.ini").string();
  ASSERT_TRUE(WriteIniInt("Config", "Lum", -3, ini));
  EXPECT_EQ(Slurp(ini), "[Config]\nLum=-3\n");
}

// A write that cannot happen leaves the old file byte for byte and no
// temporary file behind, and says why.
TEST(PrivateProfile, FailedWriteLeavesTheOldFileAndNoTemporary) {
  const std::string before = "; keep me\n[Config]\nLum=100\n";
  struct Case {
    const char* name;
    // Runs inside the loop, once that case's own scratch folder exists, so no case sees the files
    // of another.
    std::function<std::string(const ScratchDir&)> arrange;  // gives the path to write
    std::string reasonPart;
  };
  const Case cases[] = {
      {"read-only file",
       [&](const ScratchDir& d) {
         Spit(d.File("a.ini"), before);
         // Only the file loses its write permission and the folder stays writable. Renaming a
         // finished temporary file over it would therefore succeed, so the refusal has to come
         // from looking at the file's own mode.
         fs::permissions(d.File("a.ini"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return d.File("a.ini");
       },
       "Permission denied"},
      {"folder that cannot be created",
       [&](const ScratchDir& d) {
         Spit(d.File("a.ini"), before);
         Spit(d.File("plain"), "a file, not a folder");
         // The path runs through a regular file, so no folder can be made below it. The reason has
         // to name that obstacle.
         return d.File("plain") + "/framvesta/framvesta.ini";
       },
       "plain"},
      {"folder in the file's place",
       [&](const ScratchDir& d) {
         Spit(d.File("a.ini"), before);
         fs::create_directory(d.File("dir.ini"));
         return d.File("dir.ini");
       },
       "dir.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string target = c.arrange(dir);
    std::string reason;
    EXPECT_FALSE(WriteIniInt("Config", "Lum", 5, target, &reason));
    EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    // In the first case a.ini is the target itself. In the other two it is a bystander in the same
    // folder, which must stay as it was too.
    EXPECT_EQ(Slurp(dir.File("a.ini")), before);
    EXPECT_EQ(Leftovers(dir.Path(), {"a.ini", "plain", "dir.ini"}), std::vector<std::string>{});
  }
}

TEST(PrivateProfile, FullDiskLeavesTheOldFileAndNoTemporary) {
  ScratchDir dir;
  const std::string ini = dir.File("a.ini");
  const std::string before = "[Config]\nLum=100\n";
  Spit(ini, before);
  std::string reason;
  {
    // The old text is 17 bytes, so the limit is 21, while a file with the 200-byte value added
    // needs well over 217. The block ends the limit's life before the checks below read the
    // results.
    imgtest::FileSizeLimit full(before.size() + 4);
    EXPECT_FALSE(WriteProfileString("Config", "SrcFile", std::string(200, 'x'), ini, &reason));
  }
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(Slurp(ini), before);
  EXPECT_EQ(Leftovers(dir.Path(), {"a.ini"}), std::vector<std::string>{});
}

TEST(PrivateProfile, WriteThroughALinkKeepsTheLinkAndItsMode) {
  ScratchDir dir;
  fs::create_directory(dir.Path() / "dotfiles");
  const std::string real = (dir.Path() / "dotfiles" / "framvesta.ini").string();
  Spit(real, "[Config]\nLum=1\n");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  const std::string link = dir.File("framvesta.ini");
  fs::create_symlink(real, link);

  // Renaming a temporary file onto the link's path would replace the link with a regular file and
  // leave the real one at Lum=1. The write has to resolve the link first, and the result has to
  // keep the owner-only mode instead of the wider default of a new file.
  ASSERT_TRUE(WriteIniInt("Config", "Lum", 2, link));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Slurp(real), "[Config]\nLum=2\n");
  EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(PrivateProfile, BatchWritesOnlyOnCommit) {
  ScratchDir dir;
  const std::string ini = dir.File("a.ini");
  Spit(ini, "[Config]\nLum=1\n");
  {
    // The writes below are not handed the batch. They name the same file by its path, and that
    // alone makes them wait in the batch while it is alive.
    CProfileBatch batch(ini);
    WriteIniInt("Config", "Lum", 2, ini);
    WriteIniInt("MergeImage", "DelSrc", 1, ini);
    EXPECT_EQ(ReadProfileInt("Config", "Lum", 0, ini), 2);  // reads see the batch
    // Slurp reads the disk directly and so still sees the old text, unlike ReadProfileInt above.
    EXPECT_EQ(Slurp(ini), "[Config]\nLum=1\n");
  }
  EXPECT_EQ(Slurp(ini), "[Config]\nLum=1\n");  // dropped without a commit
  {
    CProfileBatch batch(ini);
    WriteIniInt("Config", "Lum", 3, ini);
    WriteIniInt("MergeImage", "DelSrc", 1, ini);
    ASSERT_TRUE(batch.Commit());
  }
  // One commit carries both changes: the existing key is altered in place and the section that did
  // not exist is added at the end.
  EXPECT_EQ(Slurp(ini), "[Config]\nLum=3\n\n\n[MergeImage]\nDelSrc=1\n");
}

TEST(PrivateProfile, BackupCopiesTheFileAndAMissingFileIsNoError) {
  ScratchDir dir;
  const std::string ini = dir.File("framvesta.ini");
  // The extension is replaced, not added to, so the backup is framvesta.bak and not
  // framvesta.ini.bak.
  EXPECT_EQ(BackupPathOf(ini), dir.File("framvesta.bak"));
  ASSERT_TRUE(BackUpProfile(ini));
  // Success for a missing file must not leave an empty backup, which could later be taken for real
  // settings.
  EXPECT_FALSE(fs::exists(dir.File("framvesta.bak")));
  Spit(ini, "[Config]\nLum=7\n");
  ASSERT_TRUE(BackUpProfile(ini));
  EXPECT_EQ(Slurp(dir.File("framvesta.bak")), "[Config]\nLum=7\n");
}

// A FIFO, a link to a device and an oversized file in the settings file's
// place: every read and write ends at once with a reason, and the thing in
// its place stays.
TEST(PrivateProfile, OnlyARegularFileOfAtMostOneMegabyteIsRead) {
  ScratchDir dir;
  // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero has no end. A
  // plain open and read would hang on the first and never finish the second, so the kind of file
  // has to be checked beforehand.
  ASSERT_EQ(mkfifo(dir.File("fifo.ini").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.File("zero.ini"));
  // This is 15 bytes over the limit and starts with a valid Lum=7. Getting the default back shows
  // that the file is refused as a whole and not read up to the limit.
  Spit(dir.File("large.ini"), "[Config]\nLum=7\n" + std::string(kMaxProfileBytes, ';'));
  for (const char* name : {"fifo.ini", "zero.ini", "large.ini"}) {
    const std::string ini = dir.File(name);
    EXPECT_EQ(ReadProfileString("Config", "Lum", "def", ini), "def") << name;
    std::string why;
    EXPECT_FALSE(WriteProfileString("Config", "Lum", "8", ini, &why)) << name;
    EXPECT_NE(why.find(name), std::string::npos) << why;
    // Something unreadable in the file's place is a failure here, whereas a missing file counts as
    // success.
    EXPECT_FALSE(BackUpProfile(ini)) << name;
  }
  EXPECT_TRUE(fs::is_fifo(dir.File("fifo.ini")));
  EXPECT_TRUE(fs::is_symlink(dir.File("zero.ini")));
  EXPECT_GT(fs::file_size(dir.File("large.ini")), kMaxProfileBytes);
}

}  // namespace
