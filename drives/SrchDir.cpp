// The directory walk of CSrchDir and its variants. Wildcards are matched by
// fnmatch with FNM_CASEFOLD (GNU), so "*.jpg" finds "A.JPG" as the desktop
// file systems do; FNM_PERIOD keeps dot files to patterns that ask for them.
#include "drives/SrchDir.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>

namespace {

struct Entry {
  std::string name;
  uint64_t size;
};

// The folder's files (not its subfolders), read once per walk.
std::vector<Entry> ReadFiles(const std::string& folder) {
  // A folder that can't be opened gives the same empty list as one without files, so a walk over
  // it ends without an OnFile call and without an error.
  std::vector<Entry> files;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return files;
  for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code typeError;
    // The check follows symbolic links: a link to a folder is skipped, while a dangling link
    // counts as a file and gets size 0 below.
    if (it->is_directory(typeError)) continue;
    std::error_code sizeError;
    const uintmax_t size = it->file_size(sizeError);
    files.push_back({it->path().filename().string(), sizeError ? 0 : static_cast<uint64_t>(size)});
  }
  return files;
}

}  // namespace

std::vector<std::string> SplitPatterns(const std::string& patterns) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : patterns) {
    if (c == ' ' || c == ';' || c == '\t') {
      // Only a piece with text is stored, so in "*.jpg; *.bmp" the semicolon stores "*.jpg" and
      // the blank after it stores nothing. The last piece has no separator behind it and is stored
      // after the loop.
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

bool MatchesPattern(const std::string& pattern, const std::string& name) {
  // A result of 0 is a match; a malformed pattern that fnmatch reports as an error counts as no
  // match.
  return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
}

int CompareNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned so that UTF-8 bytes above 127 sort after ASCII whether or not plain
    // char is signed.
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return x < y ? -1 : 1;
  }
  // One name is a prefix of the other here, and the shorter goes first: "a" before "AB".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Needed before a walk object is used again after a stop, since Search returns at once while
// stopRequested is set. Results gathered by a subclass, such as a count, are not reset and add up
// over several searches.
void CSrchDir::SetSpec(const std::string& patterns) {
  patterns_ = patterns;
  stopRequested = false;
}

void CSrchDir::Search(const std::string& folder) {
  if (folder.empty() || stopRequested) return;
  const std::vector<std::string> patterns = SplitPatterns(patterns_);
  if (patterns.empty()) return;
  const std::vector<Entry> files = ReadFiles(folder);
  for (const std::string& pattern : patterns) {
    // These point into files, which must stay unchanged until the pattern's matches have been
    // reported.
    std::vector<const Entry*> matches;
    for (const Entry& e : files)
      if (MatchesPattern(pattern, e.name)) matches.push_back(&e);
    std::sort(matches.begin(), matches.end(), [](const Entry* a, const Entry* b) {
      const int c = CompareNoCase(a->name, b->name);
      // Names equal but for case, such as "A.jpg" and "a.jpg", are ordered by bytes, since
      // std::sort does not keep the order of equal elements.
      return c != 0 ? c < 0 : a->name < b->name;
    });
    for (const Entry* e : matches) {
      OnFile(JoinPath(folder, e->name), FindData{e->name, e->size});
      if (stopRequested) return;
    }
  }
}

void CFileCounter::OnFile(const std::string&, const FindData& data) {
  ++count;
  // The length is in bytes, so a UTF-8 name can count more than its visible characters.
  maxNameLength = std::max(maxNameLength, static_cast<int32_t>(data.name.size()));
}

int32_t CountFiles(const std::string& folder, const std::string& patterns, int32_t* maxNameLength) {
  CFileCounter counter;
  counter.SetSpec(patterns);
  counter.Search(folder);
  if (maxNameLength) *maxNameLength = counter.maxNameLength;
  return counter.count;
}

void CFirstFileFinder::OnFile(const std::string& fullPath, const FindData&) {
  found = fullPath;
  stopRequested = true;
}

std::string FindFirstMatch(const std::string& folder, const std::string& patterns) {
  CFirstFileFinder finder;
  finder.SetSpec(patterns);
  finder.Search(folder);
  return finder.found;
}

void CNameCollector::OnFile(const std::string&, const FindData& data) {
  // Matches beyond the limit are dropped without ending the walk.
  if (names.size() < limit_) names.push_back(data.name);
}

std::vector<std::string> ListMatches(const std::string& folder, const std::string& patterns) {
  std::vector<std::string> paths;
  CFileCallback collector([&paths](const std::string& fullPath, const FindData&) {
    paths.push_back(fullPath);
    // True keeps the walk going, so no match is left out.
    return true;
  });
  collector.SetSpec(patterns);
  collector.Search(folder);
  return paths;
}
