// What an extraction must never do to the files around it, end to end
// through framvesta-cli: write over the video it reads, write through a link
// at a picture's name, leave partial pictures or temporary files, mix the
// bytes of concurrent extractions into one folder, or go on failing picture
// after picture when no picture can be written at all.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/CaseNames.h"
#include "tests/support/BitWriter.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {


std::string Extract(const std::string& file, const fs::path& out, const std::string& more) {
  return CliPath() + " extract '" + file + "' --quiet --out '" + out.string() + "' " + more;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

std::set<std::string> FrameNames(int first, int last, const std::string& ext) {
  std::set<std::string> names;
  for (int i = first; i <= last; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%06d%s", i, ext.c_str());
    names.insert(name);
  }
  return names;
}

size_t Lines(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

const std::string kFixture = FixturePath("mpeg2_es.m2v");  // 50 frames, 176 x 144

TEST(PictureSafety, TheInputIsNeverWrittenOver) {
  ScratchDir dir;
  const fs::path input = dir.Path() / "000020.jpg";
  fs::copy_file(kFixture, input);
  const CommandResult r = RunShell(Extract(input.string(), dir.Path(), "--end 30"));
  EXPECT_EQ(r.status, 4) << r.out;
  EXPECT_NE(r.out.find("000020.jpg: this is the video file being read"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFileBytes(input), ReadFileBytes(kFixture));
  // Every other picture of the range is there.
  EXPECT_EQ(Names(dir.Path()), FrameNames(0, 30, ".jpg"));
}

TEST(PictureSafety, ALinkAtAPictureNameIsReplacedNotFollowed) {
  ScratchDir dir;
  const fs::path out = dir.Path() / "o";
  fs::create_directory(out);
  const fs::path victim = dir.Path() / "victim";
  { std::ofstream(victim) << "keep me"; }
  fs::create_symlink("../victim", out / "000003.bmp");
  fs::create_symlink("../not-there", out / "000004.bmp");
  const CommandResult r = RunShell(Extract(kFixture, out, "--bmp --end 5"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadFileBytes(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  EXPECT_FALSE(fs::exists(dir.Path() / "not-there"));
  EXPECT_EQ(Names(out), FrameNames(0, 5, ".bmp"));
  for (const char* name : {"000003.bmp", "000004.bmp"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / name))) << name;
    EXPECT_EQ(fs::file_size(out / name), fs::file_size(out / "000000.bmp")) << name;
  }
}

// Failures that every picture would meet: one line with the system's reason,
// the job stops, exit status 4, and nothing partial is left.
struct RepeatingCase {
  const char* name;
  std::string command;
  const char* reason;
};
using testsupport::PrintTo;

class PictureSafetyRepeating : public ::testing::TestWithParam<RepeatingCase> {};

TEST_P(PictureSafetyRepeating, StopTheJobWithOneLine) {
  ScratchDir dir;
  std::string command = GetParam().command;
  command.replace(command.find("OUT"), 3, dir.Path().string());
  const CommandResult r = RunShell(command);
  EXPECT_EQ(r.status, 4) << r.out;
  EXPECT_EQ(Lines(r.out, "cannot write"), 1u) << r.out;
  EXPECT_NE(r.out.find(GetParam().reason), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stopped"), std::string::npos) << r.out;
  EXPECT_TRUE(Names(dir.Path()).empty()) << *Names(dir.Path()).begin();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PictureSafetyRepeating,
    ::testing::Values(
        RepeatingCase{"name_too_long", Extract(kFixture, "OUT", "--prefix " + std::string(250, 'p')),
                      "File name too long"},
        RepeatingCase{"name_too_long_two_ranges",
                      Extract(kFixture, "OUT", "--range 0-10 --range 20-30 --prefix " + std::string(250, 'p')),
                      "File name too long"},
        // A file size limit below one picture stands for a full disk: every
        // write fails (EFBIG; SIGXFSZ ignored), the way a full disk fails
        // with ENOSPC.
        RepeatingCase{"full_disk", "bash -c \"trap '' XFSZ; ulimit -f 8; " + Extract(kFixture, "OUT", "--bmp") + "\"",
                      "File too large"}),
    [](const auto& p) { return std::string(p.param.name); });

// A folder the user may not write into: one line with the system's reason,
// not one per picture. (Root may write anywhere, so as root the command runs
// as the user nobody.)
TEST(PictureSafety, AFolderWithoutWritePermissionStopsTheJobWithOneLine) {
  ScratchDir dir;
  const fs::path out = dir.Path() / "read_only";
  fs::create_directory(out);
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  std::string command = Extract(kFixture, out, "");
  if (geteuid() == 0) {
    if (RunCommand("su nobody -s /bin/sh -c true >/dev/null 2>&1") != 0) GTEST_SKIP() << "cannot run as nobody";
    command = "su nobody -s /bin/sh -c \"" + command + "\"";
  }
  const CommandResult r = RunShell(command);
  EXPECT_EQ(r.status, 4) << r.out;
  EXPECT_EQ(Lines(r.out, "cannot write"), 1u) << r.out;
  EXPECT_NE(r.out.find("Permission denied"), std::string::npos) << r.out;
  EXPECT_TRUE(Names(out).empty());
}

// Eight extractions into one folder at once, at two qualities: every
// picture is the whole picture of one of them, and no temporary is left.
TEST(PictureSafety, ConcurrentExtractionsLeaveWholePictures) {
  ScratchDir dir;
  const fs::path high = dir.Path() / "high", low = dir.Path() / "low", shared = dir.Path() / "shared";
  ASSERT_EQ(RunShell(Extract(kFixture, high, "--end 24 --jpeg-quality 100")).status, 0);
  ASSERT_EQ(RunShell(Extract(kFixture, low, "--end 24 --jpeg-quality 10")).status, 0);
  fs::create_directory(shared);
  std::string all;
  for (int i = 0; i < 8; ++i) {
    all += Extract(kFixture, shared, std::string("--end 24 --jpeg-quality ") + (i % 2 ? "10" : "100")) + " & ";
  }
  const CommandResult r = RunShell("sh -c '" + [&] {
    std::string quoted;
    for (const char c : all + "wait") quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted;
  }() + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(Names(shared), FrameNames(0, 24, ".jpg"));
  for (const std::string& name : Names(shared)) {
    const std::vector<uint8_t> bytes = ReadFileBytes(shared / name);
    EXPECT_TRUE(bytes == ReadFileBytes(high / name) || bytes == ReadFileBytes(low / name)) << name;
  }
}

// Whether process pid has the file at path open.
bool HoldsOpen(pid_t pid, const std::string& path) {
  std::error_code ec;
  const fs::path wanted = fs::canonical(path, ec);
  for (fs::directory_iterator it(fs::path("/proc") / std::to_string(pid) / "fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code linkError;
    if (fs::read_symlink(it->path(), linkError) == wanted) return true;
  }
  return false;
}

// A stop signal while the file is still being opened and its frames
// counted (here a long run of zero bytes before the stream to search
// through) ends the command with its exit status and a line, not by the
// signal's default action, and nothing is written.
TEST(PictureSafety, AStopWhileTheFramesAreCountedEndsCleanly) {
  ScratchDir dir;
  const std::string input = dir.File("late_start.m2v");
  {
    std::ofstream f(input, std::ios::binary);
    f.seekp(200 << 20);  // a hole of 200 MB of zeros
    const std::vector<uint8_t> stream = ReadFileBytes(kFixture);
    f.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  }
  const fs::path out = dir.Path() / "out";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(CliPath().c_str(), "framvesta-cli", "extract", input.c_str(), "--out", out.c_str(), "--quiet",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The command sets up its stop handling before it opens the file: the
  // signal goes once the file is open, however slowly a loaded machine
  // started the program.
  int status = 0;
  if (!WaitUntilReadyOrEnded(child, [&] { return HoldsOpen(child, input); })) {
    waitpid(child, &status, 0);
    GTEST_SKIP() << "the file was read before the signal could be sent";
  }
  kill(child, SIGTERM);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 0) GTEST_SKIP() << "the file was read before the signal arrived";
  EXPECT_EQ(WEXITSTATUS(status), 143);
  EXPECT_TRUE(Names(out).empty());
}

}  // namespace
