// Renumbering (see RenumberFiles.h). The patterns are built from the prefix
// as the directory search splits them, so a prefix with a blank or a
// semicolon makes several patterns; the new names always carry the whole
// prefix.
#include "tools/RenumberFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <set>

#include "drives/SrchDir.h"
#include "tools/ToolFiles.h"

std::vector<RenumberStep> PlanRenumbering(const std::string& folder, const std::string& prefix,
                                          const std::string& extension) {
  CNameCollector collector;
  collector.SetSpec(prefix + "*" + extension);
  collector.Search(folder);
  std::vector<std::string> names = std::move(collector.names);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int c = CompareNoCase(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  // A file matched by two of the patterns is renumbered once.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<RenumberStep> steps;
  steps.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%06zu", i);
    steps.push_back({names[i], prefix + number + extension});
  }
  return steps;
}

namespace {

void Fail(RenumberReport* report, const std::string& name, int error) {
  if (report->failed++ == 0) report->firstFailure = name + ": " + (error == EEXIST ? "the new name is taken" : ErrorText(error));
}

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
  // which frees all the old names, then each takes its new one.
  const std::string tag = "." + std::to_string(::getpid()) + ".renumber-";
  std::vector<std::string> temps(steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    const RenumberStep& s = steps[i];
    if (s.oldName == s.newName) {
      ++report->unchanged;
      continue;
    }
    const std::string temp = tag + std::to_string(i) + ".part";
    const int error = RenameNoReplace(JoinPath(folder, s.oldName), JoinPath(folder, temp));
    if (error == 0)
      temps[i] = temp;
    else
      Fail(report, s.oldName, error);
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    if (temps[i].empty()) continue;
    const RenumberStep& s = steps[i];
    const int error = RenameNoReplace(JoinPath(folder, temps[i]), JoinPath(folder, s.newName));
    if (error == 0) {
      ++report->renamed;
      continue;
    }
    Fail(report, s.oldName, error);
    // The file goes back to its old name, or keeps the temporary one (which
    // the report names) when even that is taken now.
    if (RenameNoReplace(JoinPath(folder, temps[i]), JoinPath(folder, s.oldName)) != 0 && report->failed == 1)
      report->firstFailure += " (left as " + temps[i] + ")";
  }
}

}  // namespace

RenumberReport RenumberFiles(const std::string& folder, const std::string& prefix) {
  RenumberReport report;
  for (const char* extension : {".jpg", ".bmp"}) {
    const std::vector<RenumberStep> steps = PlanRenumbering(folder, prefix, extension);
    report.found += static_cast<int32_t>(steps.size());
    RunSteps(folder, steps, &report);
  }
  return report;
}
