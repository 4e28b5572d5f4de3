// CSrchDir: walks the files of one folder (never its subfolders) that match
// one or more wildcard patterns and hands each to a per-file operation, with
// the variants the tools use (count, first match, name collector).
//
// Patterns are separated by blanks and semicolons ("*.jpg;*.bmp") and match
// without regard to ASCII case, as the desktop file systems the pictures come
// from do. Directory order on Linux depends on the file system, so the
// matches of each pattern are reported in case-insensitive name order (ties
// by bytes): a walk gives the same order everywhere. Names starting with a
// dot are matched only by a pattern that itself starts with a dot, which
// keeps hidden and half-written temporary files out of the tools.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What a listing knows of one file.
struct FindData {
  std::string name;  // the file name alone
  uint64_t size = 0;
};

class CSrchDir {
 public:
  virtual ~CSrchDir() = default;

  // Takes the patterns and clears the stop request.
  virtual void SetSpec(const std::string& patterns);
  // Called once per matching file with folder + "/" + name.
  virtual void OnFile(const std::string& fullPath, const FindData& data) {}

  // Walks the folder once per pattern, in the order of the patterns; a file
  // that matches two patterns is reported twice. An empty folder path does
  // nothing. Stops after the OnFile call that set stopRequested.
  void Search(const std::string& folder);

  bool stopRequested = false;

 protected:
  std::string patterns_;
};

// The pieces of a pattern list: split at blanks and semicolons, runs of
// separators count as one, empty pieces dropped.
std::vector<std::string> SplitPatterns(const std::string& patterns);
// Wildcard match (*, ?, [...]) without regard to ASCII case.
bool MatchesPattern(const std::string& pattern, const std::string& name);
// Byte order after folding ASCII letters to lower case.
int CompareNoCase(const std::string& a, const std::string& b);
// folder + "/" unless it already ends with one.
std::string JoinPath(const std::string& folder, const std::string& name);

// The counter: number of matches and the length of the longest name.
class CFileCounter : public CSrchDir {
 public:
  void OnFile(const std::string& fullPath, const FindData& data) override;
  int32_t count = 0;
  int32_t maxNameLength = 0;
};
int32_t CountFiles(const std::string& folder, const std::string& patterns, int32_t* maxNameLength = nullptr);

// The first-file finder: the full path of the first match, empty when none.
class CFirstFileFinder : public CSrchDir {
 public:
  void OnFile(const std::string& fullPath, const FindData& data) override;
  std::string found;
};
std::string FindFirstMatch(const std::string& folder, const std::string& patterns);

// The name collector: the names (without folder) of the matches, at most
// `limit` of them.
class CNameCollector : public CSrchDir {
 public:
  explicit CNameCollector(size_t limit = SIZE_MAX) : limit_(limit) {}
  void OnFile(const std::string& fullPath, const FindData& data) override;
  std::vector<std::string> names;

 private:
  size_t limit_;
};

// The per-file callback: hands each match to a function, which ends the walk
// by returning false (the tools' per-file steps).
class CFileCallback : public CSrchDir {
 public:
  using Step = std::function<bool(const std::string& fullPath, const FindData& data)>;
  explicit CFileCallback(Step step) : step_(std::move(step)) {}
  void OnFile(const std::string& fullPath, const FindData& data) override {
    if (!step_(fullPath, data)) stopRequested = true;
  }

 private:
  Step step_;
};

// Every matching full path, in walk order.
std::vector<std::string> ListMatches(const std::string& folder, const std::string& patterns);
