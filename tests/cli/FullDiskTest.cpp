// An extraction that runs into a full filesystem: a tmpfs of 1 MiB takes
// no more than thirteen of the 76 KB BMP pictures of mpeg2_es.m2v (176 x 144,
// frames 0 to 49). The run stops at the first picture that does not fit,
// says so and why, says how many pictures it wrote (as many as the folder
// holds), and exits with the write failure's status.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include "cli/CliCommands.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TestPaths.h"

namespace {

using testsupport::RunOnSmallDisk;
using testsupport::ShellWord;

// The text as a regular expression that matches it alone.
std::string Literal(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

TEST(CliFullDisk, ExtractStopsAtTheFullDiskAndSaysWhatItWrote) {
  ScratchDir scratch;
  const std::string disk = scratch.File("disk");
  std::filesystem::create_directory(disk);
  const std::string out = disk + "/pictures";
  std::string text, why;
  const int status =
      RunOnSmallDisk(disk, 1024,
                     CliPath() + " extract " + ShellWord(FixturePath("mpeg2_es.m2v")) + " --out " + ShellWord(out) +
                         " --bmp; echo \"exit $?\"; echo \"files $(ls " + ShellWord(out) + " | wc -l)\"",
                     &text, &why);
  if (status < 0) GTEST_SKIP() << why;
  ASSERT_EQ(status, 0) << text;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex("exit (\\d+)"))) << text;
  EXPECT_EQ(std::stoi(m[1]), kExitWriteFailed) << text;
  ASSERT_TRUE(std::regex_search(text, m, std::regex("files (\\d+)"))) << text;
  const int files = std::stoi(m[1]);
  EXPECT_GE(files, 0);
  EXPECT_LE(files, 13);
  const std::string full = std::strerror(ENOSPC);
  EXPECT_TRUE(std::regex_search(text, std::regex("framvesta-cli: cannot write " + Literal(out) + "/0000\\d\\d\\.bmp: " +
                                                 Literal(full) + "; no picture can be written into " +
                                                 Literal(out) + ", so the extraction stops")))
      << text;
  // What it wrote is what the folder holds, and it says it stopped.
  const std::string wrote = "Wrote " + std::to_string(files) + (files == 1 ? " picture" : " pictures") +
                            " of frames 0 to ";
  EXPECT_NE(text.find(wrote), std::string::npos) << text;
  EXPECT_NE(text.find("; stopped: " + full), std::string::npos) << text;
}

}  // namespace
