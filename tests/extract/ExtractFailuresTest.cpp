// The extraction command when pictures cannot be written, with long paths,
// and with ranges given as times.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

struct CliRun {
  int status;
  std::string out;
};

CliRun Extract(const std::string& args) {
  CliRun r;
  r.status = RunCommand(CliPath() + " extract '" + FixturePath("mpeg2_es.m2v") + "' --quiet " +
                            args + " 2>&1",
                        &r.out);
  return r;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(ExtractFailures, UnwritablePicturesAreCountedNamedAndExit4) {
  ScratchDir dir;
  // A folder where a picture should go makes that one picture unwritable.
  fs::create_directory(dir.Path() / "000003.bmp");
  const CliRun r = Extract("--bmp --start 0 --end 5 --out '" + dir.Path().string() + "'");
  EXPECT_EQ(r.status, 4) << r.out;
  EXPECT_NE(r.out.find("000003.bmp"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 could not be written"), std::string::npos) << r.out;
  // The job went on with the other pictures.
  for (const char* name : {"000000.bmp", "000002.bmp", "000004.bmp", "000005.bmp"}) {
    EXPECT_TRUE(fs::is_regular_file(dir.Path() / name)) << name;
  }
}

TEST(ExtractFailures, LongPathsWorkOrFailClearly) {
  ScratchDir dir;
  // A folder path far beyond 260 bytes works.
  fs::path deep = dir.Path();
  for (int i = 0; i < 6; ++i) deep /= std::string(60, static_cast<char>('a' + i));
  const CliRun ok = Extract("--start 1 --end 2 --prefix shot_ --out '" + deep.string() + "'");
  ASSERT_EQ(ok.status, 0) << ok.out;
  EXPECT_EQ(Names(deep), (std::set<std::string>{"shot_000001.jpg", "shot_000002.jpg"}));
  // A file name beyond what the file system takes is a clear failure.
  const std::string prefix(300, 'p');
  const CliRun bad = Extract("--start 1 --end 1 --prefix " + prefix + " --out '" +
                             dir.Path().string() + "'");
  EXPECT_EQ(bad.status, 4) << bad.out;
  EXPECT_NE(bad.out.find("cannot write"), std::string::npos) << bad.out;
}

TEST(ExtractFailures, FolderThatCannotBeMade) {
  ScratchDir dir;
  const std::string file = dir.File("plain-file");
  { FILE* f = fopen(file.c_str(), "w"); ASSERT_NE(f, nullptr); fclose(f); }
  const CliRun r = Extract("--out '" + file + "/sub'");
  EXPECT_EQ(r.status, 4) << r.out;
  EXPECT_NE(r.out.find("cannot create folder"), std::string::npos) << r.out;
}

TEST(ExtractFailures, TimesAndArguments) {
  ScratchDir dir;
  // 0:1 is one second at 25 frames per second: frame 25.
  const CliRun r = Extract("--bmp --start 0:1 --end 0:1 --out '" + dir.Path().string() + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"000025.bmp"});
  EXPECT_EQ(Extract("--start 10 --end 5 --out '" + dir.Path().string() + "'").status, 2);
  EXPECT_EQ(Extract("--every 2 --intra-only --out '" + dir.Path().string() + "'").status, 2);
  EXPECT_EQ(Extract("--bmp --jpeg-quality 50 --out '" + dir.Path().string() + "'").status, 2);
  EXPECT_EQ(Extract("--smooth blurry --out '" + dir.Path().string() + "'").status, 2);
}

}  // namespace
