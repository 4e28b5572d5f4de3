// The tools' file operations: a rename that never replaces, and pictures
// that reach their name whole or not at all.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/TestPaths.h"
#include "tools/ToolFiles.h"
#include "ToolTestUtil.h"

namespace {

// Checks the two operations that put files in place, RenameNoReplace and WritePictureFile, by
// reading the folder back afterwards. Failures are reported as errno values, which callers use to
// tell a taken name from other trouble. Read fetches a file's bytes, so a test can prove that a
// refused operation left the content alone.
std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(RenameNoReplace, KeepsAnExistingTarget) {
  ScratchDir dir;
  tooltest::WriteText(dir.File("a"), "first");
  tooltest::WriteText(dir.File("b"), "second");
  EXPECT_EQ(RenameNoReplace(dir.File("a"), dir.File("b")), EEXIST);
  EXPECT_EQ(Read(dir.File("a")), "first");
  EXPECT_EQ(Read(dir.File("b")), "second");
  // The same source moves once the target name is free, so the refusal before it had no lasting
  // effect.
  EXPECT_EQ(RenameNoReplace(dir.File("a"), dir.File("c")), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("a")));
  EXPECT_EQ(Read(dir.File("c")), "first");
  EXPECT_EQ(RenameNoReplace(dir.File("missing"), dir.File("d")), ENOENT);
}

TEST(WritePictureFile, LeavesNoTemporaryAndHonoursNoReplace) {
  ScratchDir dir;
  const CDibImage image = tooltest::Uniform(8, 8, 77);
  std::string why;
  ASSERT_TRUE(WritePictureFile(image, dir.File("p.bmp"), true, 90, PlaceMode::Replace, &why)) << why;
  ASSERT_TRUE(WritePictureFile(image, dir.File("p.jpg"), false, 90, PlaceMode::Replace, &why)) << why;
  tooltest::WriteText(dir.File("taken.jpg"), "keep");
  int error = 0;
  // NoReplace on a taken name must give EEXIST, the value on which MergeImages moves on to its
  // next number.
  EXPECT_FALSE(WritePictureFile(image, dir.File("taken.jpg"), false, 90, PlaceMode::NoReplace, &why, &error));
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(Read(dir.File("taken.jpg")), "keep");
  // The folder doesn't exist, so this fails even with Replace and has to give a reason.
  EXPECT_FALSE(WritePictureFile(image, dir.File("missing/p.jpg"), false, 90, PlaceMode::Replace, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(tooltest::Names(dir.Path()), (std::vector<std::string>{"p.bmp", "p.jpg", "taken.jpg"}));
  CDibImage back;
  ASSERT_TRUE(back.LoadBmp(dir.File("p.bmp")));
  // BMP keeps the exact byte, so 77 can be compared directly.
  EXPECT_EQ(back.RowFromTop(3)[5], 77);
}

}  // namespace
