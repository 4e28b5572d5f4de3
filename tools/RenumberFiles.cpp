// Renumbering (see RenumberFiles.h). The prefix is matched literally: a
// file belongs to the run when its name is the prefix (in any case), one or
// more digits, and the extension (in any case); blanks, semicolons and
// wildcard characters in the prefix are characters like any other.
//
// When a new name still belongs to a file of the run, the files move in two
// passes through hidden temporary names, and a journal in the folder records
// each move before the first one: killed half way, the next run in the
// folder (of any tool) reads it and rolls the first pass back or the second
// forward, so that no picture is left under a name nobody looks at and the
// order stays the one planned.
#include "tools/RenumberFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "drives/SrchDir.h"
#include "image/RegularFile.h"
#include "tools/ToolFiles.h"

namespace {

constexpr const char* kJournalName = ".framvesta-renumber.journal";
constexpr const char* kJournalHead = "framvesta renumber journal 1";
constexpr const char* kSecondPass = "second pass";

bool EqualNoCase(const std::string& a, size_t at, const std::string& b) {
  if (a.size() < at + b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[at + i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// prefix + digits + extension, the prefix and the extension in any case.
bool BelongsToRun(const std::string& name, const std::string& prefix, const std::string& extension) {
  if (name.size() <= prefix.size() + extension.size()) return false;
  if (!EqualNoCase(name, 0, prefix) || !EqualNoCase(name, name.size() - extension.size(), extension)) return false;
  for (size_t i = prefix.size(); i < name.size() - extension.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// Names in the journal: '%', tab and newline escaped, so that any file name
// fits on its line.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%') out += "%25";
    else if (c == '\t') out += "%09";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const std::string hex = s.substr(i + 1, 2);
      out += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

struct JournalEntry {
  std::string temp;
  std::string oldName;
  std::string newName;
};

// Writes the journal whole (a temporary file synced and renamed into
// place) before any file moves.
bool WriteJournal(const std::string& folder, const std::vector<JournalEntry>& entries, int* error) {
  std::string text = std::string(kJournalHead) + "\n";
  for (const JournalEntry& e : entries) text += Escape(e.temp) + "\t" + Escape(e.oldName) + "\t" + Escape(e.newName) + "\n";
  const std::string path = JoinPath(folder, kJournalName);
  const std::string temp = path + "." + std::to_string(::getpid()) + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  const bool ok = WriteAllBytes(fd, text.data(), text.size()) && ::fsync(fd) == 0;
  const int writeError = errno;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    *error = ok ? errno : writeError;
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
}

// Marks the first pass done: from here on an interrupted run goes forward.
void MarkSecondPass(const std::string& folder) {
  const std::string path = JoinPath(folder, kJournalName);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  const std::string mark = std::string(kSecondPass) + "\n";
  WriteAllBytes(fd, mark.data(), mark.size());
  ::fsync(fd);
  ::close(fd);
}

void Fail(RenumberReport* report, const std::string& name, int error) {
  if (report->failed++ == 0) report->firstFailure = name + ": " + (error == EEXIST ? "the new name is taken" : ErrorText(error));
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Puts a file that waits under a temporary name at the first free one of
// names; when all are taken, at a free "NAME-restored-N" beside the first.
std::string PlaceSomewhere(const std::string& folder, const std::string& temp, const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    if (RenameNoReplace(JoinPath(folder, temp), JoinPath(folder, n)) == 0) return n;
  }
  const std::string& base = names.front();
  const size_t dot = base.rfind('.');
  const std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : base.substr(dot);
  for (int i = 1; i < 1000; ++i) {
    const std::string n = stem + "-restored-" + std::to_string(i) + ext;
    if (RenameNoReplace(JoinPath(folder, temp), JoinPath(folder, n)) == 0) return n;
  }
  return {};
}

}  // namespace

std::vector<RenumberStep> PlanRenumbering(const std::string& folder, const std::string& prefix,
                                          const std::string& extension) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (!BelongsToRun(name, prefix, extension)) continue;
      struct stat st;
      if (::stat(JoinPath(folder, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int c = CompareNoCase(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  std::vector<RenumberStep> steps;
  steps.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%06zu", i);
    steps.push_back({names[i], prefix + number + extension});
  }
  return steps;
}

RenumberRecovery CompleteInterruptedRenumbering(const std::string& folder) {
  RenumberRecovery recovery;
  // A journal killed while being written never named a move: it goes.
  if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
    const std::string stale = std::string(kJournalName) + ".";
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name.size() > stale.size() + 4 && name.compare(0, stale.size(), stale) == 0 &&
          name.compare(name.size() - 4, 4, ".new") == 0)
        names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) ::unlink(JoinPath(folder, name).c_str());
  }
  const std::string path = JoinPath(folder, kJournalName);
  FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) return recovery;
  recovery.found = true;
  std::vector<JournalEntry> entries;
  bool forward = false;
  bool sound = false;
  char* line = nullptr;
  size_t capacity = 0;
  ssize_t n;
  bool first = true;
  while ((n = ::getline(&line, &capacity, f)) > 0) {
    std::string text(line, static_cast<size_t>(n));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (first) {
      sound = text == kJournalHead;
      first = false;
      if (!sound) break;
      continue;
    }
    if (text == kSecondPass) {
      forward = true;
      continue;
    }
    const size_t a = text.find('\t');
    const size_t b = a == std::string::npos ? a : text.find('\t', a + 1);
    if (b == std::string::npos) continue;
    JournalEntry e{Unescape(text.substr(0, a)), Unescape(text.substr(a + 1, b - a - 1)), Unescape(text.substr(b + 1))};
    // Only names of this folder: a journal never moves a file elsewhere.
    if (e.temp.find('/') != std::string::npos || e.oldName.find('/') != std::string::npos ||
        e.newName.find('/') != std::string::npos || e.temp.empty() || e.oldName.empty() || e.newName.empty())
      continue;
    entries.push_back(std::move(e));
  }
  std::free(line);
  std::fclose(f);
  if (!sound) return recovery;  // not ours: left alone
  // The first pass not finished: every file goes back to its old name (the
  // order the next plan sees is the one before). Finished: forward to the
  // new names.
  for (const JournalEntry& e : entries) {
    if (!Exists(JoinPath(folder, e.temp))) continue;
    const std::vector<std::string> names =
        forward ? std::vector<std::string>{e.newName, e.oldName} : std::vector<std::string>{e.oldName, e.newName};
    const std::string placed = PlaceSomewhere(folder, e.temp, names);
    if (placed.empty()) {
      if (recovery.failed++ == 0) recovery.firstFailure = e.temp + ": no name is free for it";
      continue;
    }
    ++recovery.restored;
    if (placed != names.front() && recovery.misplaced++ == 0)
      recovery.firstMisplaced = e.oldName + " is now " + placed;
  }
  if (recovery.failed == 0) ::unlink(path.c_str());
  recovery.rolledForward = forward;
  return recovery;
}

namespace {

void RunSteps(const std::string& folder, const std::vector<RenumberStep>& steps, RenumberReport* report) {
  std::set<std::string> oldNames;
  bool clash = false;
  for (const RenumberStep& s : steps) oldNames.insert(s.oldName);
  for (const RenumberStep& s : steps)
    if (s.oldName != s.newName && oldNames.count(s.newName)) clash = true;

  if (!clash) {
    for (const RenumberStep& s : steps) {
      if (s.oldName == s.newName) {
        ++report->unchanged;
        continue;
      }
      const int error = RenameNoReplace(JoinPath(folder, s.oldName), JoinPath(folder, s.newName));
      if (error == 0)
        ++report->renamed;
      else
        Fail(report, s.oldName, error);
    }
    return;
  }

  // Two passes: every file that moves first takes a hidden temporary name,
  // which frees all the old names, then each takes its new one. The journal
  // comes first.
  const std::string tag = ".renumber-" + std::to_string(::getpid()) + "-";
  std::vector<JournalEntry> entries;
  std::vector<size_t> moving;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].oldName == steps[i].newName) {
      ++report->unchanged;
      continue;
    }
    entries.push_back({tag + std::to_string(i) + ".part", steps[i].oldName, steps[i].newName});
    moving.push_back(i);
  }
  int error = 0;
  if (!WriteJournal(folder, entries, &error)) {
    for (size_t i : moving) Fail(report, steps[i].oldName, error);
    if (report->failed > 0) report->firstFailure += " (the journal of the renames cannot be written, so nothing moved)";
    return;
  }
  std::vector<bool> parked(entries.size(), false);
  for (size_t k = 0; k < entries.size(); ++k) {
    error = RenameNoReplace(JoinPath(folder, entries[k].oldName), JoinPath(folder, entries[k].temp));
    if (error == 0)
      parked[k] = true;
    else
      Fail(report, entries[k].oldName, error);
  }
  MarkSecondPass(folder);
  bool allPlaced = true;
  for (size_t k = 0; k < entries.size(); ++k) {
    if (!parked[k]) continue;
    error = RenameNoReplace(JoinPath(folder, entries[k].temp), JoinPath(folder, entries[k].newName));
    if (error == 0) {
      ++report->renamed;
      continue;
    }
    Fail(report, entries[k].oldName, error);
    // The file goes back to its old name, or to a free name beside it.
    const std::string placed = PlaceSomewhere(folder, entries[k].temp, {entries[k].oldName});
    if (placed.empty()) allPlaced = false;
    else if (placed != entries[k].oldName && report->failed == 1) report->firstFailure += " (now " + placed + ")";
  }
  if (allPlaced) ::unlink(JoinPath(folder, kJournalName).c_str());
}

}  // namespace

RenumberReport RenumberFiles(const std::string& folder, const std::string& prefix) {
  RenumberReport report;
  report.recovery = CompleteInterruptedRenumbering(folder);
  for (const char* extension : {".jpg", ".bmp"}) {
    const std::vector<RenumberStep> steps = PlanRenumbering(folder, prefix, extension);
    report.found += static_cast<int32_t>(steps.size());
    RunSteps(folder, steps, &report);
  }
  return report;
}
