// The directory search: pattern splitting, case-insensitive matching one
// folder deep, the order of the matches, the stop request, and the variants.
#include <gtest/gtest.h>

#include <filesystem>

#include "drives/SrchDir.h"
#include "tests/support/TestPaths.h"
#include "ToolTestUtil.h"

namespace {

using tooltest::WriteText;

// Exercises the folder search through each way of receiving its matches: a subclass that overrides
// OnFile, a callback, a collector with a limit, and the functions that count or return the first
// match. For the classes the pattern comes first, through SetSpec, and Search then walks the
// folder. Most checks compare whole lists of names, so a wrong order fails just as a missing file
// does.
struct SplitCase {
  const char* patterns;
  std::vector<std::string> pieces;
};

// Runs of separators, also at either end, give no empty pieces: " ;;a  b; " yields just a and b.
TEST(SplitPatterns, AtBlanksAndSemicolons) {
  const SplitCase cases[] = {
      {"*.jpg", {"*.jpg"}},
      {"*.jpg;*.bmp", {"*.jpg", "*.bmp"}},
      {"my frame*.jpg", {"my", "frame*.jpg"}},
      {" ;;a  b; ", {"a", "b"}},
      {"", {}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(SplitPatterns(c.patterns), c.pieces) << c.patterns;
}

// Keeps the matches in the order they are reported and raises the base class's stop flag from
// inside the callback once stopAt files were seen; 0 never stops.
class Recorder : public CSrchDir {
 public:
  void OnFile(const std::string& fullPath, const FindData& data) override {
    paths.push_back(fullPath);
    if (stopAt > 0 && static_cast<int>(paths.size()) == stopAt) stopRequested = true;
  }
  std::vector<std::string> paths;
  int stopAt = 0;
};

std::vector<std::string> Walk(const std::string& folder, const std::string& patterns, int stopAt = 0) {
  Recorder r;
  r.SetSpec(patterns);
  r.stopAt = stopAt;
  r.Search(folder);
  // Cuts each path down to its file name. Without a slash, rfind gives npos, and adding 1 wraps to
  // 0, which keeps the whole text.
  for (std::string& p : r.paths) p = p.substr(p.rfind('/') + 1);
  return r.paths;
}

TEST(CSrchDir, MatchesWithoutCaseOneFolderDeepInNameOrder) {
  ScratchDir dir;
  for (const char* name : {"c.jpg", "b.JPG", "A.jpg", "x.bmp", "a.BMP", "notes.txt", ".hidden.jpg"})
    WriteText(dir.File(name), "x");
  // A folder whose own name matches the pattern: neither it nor the file inside may be reported.
  std::filesystem::create_directory(dir.Path() / "sub.jpg");
  WriteText(dir.File("sub.jpg/inner.jpg"), "x");

  EXPECT_EQ(Walk(dir.Path().string(), "*.jpg"), (std::vector<std::string>{"A.jpg", "b.JPG", "c.jpg"}));
  // Each pattern in turn: all JPEG files, then all BMP files.
  EXPECT_EQ(Walk(dir.Path().string(), "*.jpg;*.bmp"),
            (std::vector<std::string>{"A.jpg", "b.JPG", "c.jpg", "a.BMP", "x.bmp"}));
  // A file matching two patterns is reported twice.
  EXPECT_EQ(Walk(dir.Path().string(), "a* *.bmp"), (std::vector<std::string>{"a.BMP", "A.jpg", "a.BMP", "x.bmp"}));
  // A trailing separator gives the same walk.
  EXPECT_EQ(Walk(dir.Path().string() + "/", "*.jpg"), Walk(dir.Path().string(), "*.jpg"));
  // Dot files only for a pattern that asks for them.
  EXPECT_EQ(Walk(dir.Path().string(), ".*"), (std::vector<std::string>{".hidden.jpg"}));
  // An empty or missing folder is an ordinary search without matches, not an error.
  EXPECT_TRUE(Walk("", "*.jpg").empty());
  EXPECT_TRUE(Walk(dir.File("missing"), "*.jpg").empty());
}

// The stop also has to end the remaining patterns: 4.jpg is skipped, and so is 5.bmp, which
// belongs to the second pattern.
TEST(CSrchDir, StopEndsTheWalkAfterTheFileThatSetIt) {
  ScratchDir dir;
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.bmp"}) WriteText(dir.File(name), "x");
  EXPECT_EQ(Walk(dir.Path().string(), "*.jpg;*.bmp", 3), (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg"}));
}

TEST(CSrchDir, CallbackThatReturnsFalseEndsTheWalk) {
  ScratchDir dir;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) WriteText(dir.File(name), "x");
  std::vector<std::string> seen;
  CFileCallback walk([&seen](const std::string& path, const FindData& data) {
    seen.push_back(data.name);
    // True for the first file (1 < 2) and false for the second, so b.jpg is still recorded and
    // c.jpg is not.
    return seen.size() < 2;
  });
  walk.SetSpec("*.jpg");
  walk.Search(dir.Path().string());
  EXPECT_EQ(seen, (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST(CSrchDir, Variants) {
  ScratchDir dir;
  for (const char* name : {"frame000001.jpg", "b.bmp", "longer-name.jpg"}) WriteText(dir.File(name), "x");
  int32_t longest = 0;
  EXPECT_EQ(CountFiles(dir.Path().string(), "*.jpg", &longest), 2);
  // Both JPEG names have 15 characters, extension included.
  EXPECT_EQ(longest, 15);
  // Pattern order goes before name order: b.bmp sorts first, but *.jpg is searched first.
  EXPECT_EQ(FindFirstMatch(dir.Path().string(), "*.jpg;*.bmp"), dir.File("frame000001.jpg"));
  EXPECT_EQ(FindFirstMatch(dir.Path().string(), "*.png"), "");
  // A limit of one name: the second JPEG match is left out.
  CNameCollector collector(1);
  collector.SetSpec("*.jpg");
  collector.Search(dir.Path().string());
  EXPECT_EQ(collector.names, (std::vector<std::string>{"frame000001.jpg"}));
}

}  // namespace
