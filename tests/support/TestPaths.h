// Where the tests find their fixtures and the command-line program, and a
// scratch folder per test.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Path of a committed fixture in tests/data.
inline std::string FixturePath(const std::string& name) {
  return std::string(FRAMVESTA_TEST_DATA) + "/" + name;
}


// The names of every committed video fixture (elementary, system and program
// streams, Video CD tracks), sorted.
inline std::vector<std::string> StreamFixtures() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(FRAMVESTA_TEST_DATA, ec)) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".m1v" || ext == ".m2v" || ext == ".mpg" || ext == ".dat" || ext == ".vob"))
      names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A file name as a test name: every character but letters and digits
// becomes '_'.
inline std::string TestNameOf(std::string name) {
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// A fresh empty folder for the running test, removed by the destructor.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> FilesIn(const std::filesystem::path& dir);

// Waits until ready() holds or the child process has ended, looking every
// two milliseconds; true when ready() held. An ended child is left for the
// caller's waitpid. No time limit: how soon a child gets going on a loaded
// machine is not the test's to judge, and a child that hangs is ended by
// the test runner's timeout.
bool WaitUntilReadyOrEnded(int child, const std::function<bool()>& ready);

// Runs a shell command; returns its exit status and, when out is given, its
// standard output.
int RunCommand(const std::string& command, std::string* out = nullptr);

// A command's exit status and what it printed.
struct CommandResult {
  int status;
  std::string out;
};

// Runs a shell command under a 120-second timeout, with its standard error
// joined to its standard output.
CommandResult RunShell(const std::string& command);

// The command-line program, for the test programs that run it (the build
// finds them by these two names and builds them after it:
// tests/CMakeLists.txt, framvesta_test_program).
#ifdef FRAMVESTA_CLI
inline std::string CliPath() { return FRAMVESTA_CLI; }

// Runs framvesta-cli with args (shell words, quoted by the caller), with its
// standard error joined to its standard output.
inline CommandResult RunCli(const std::string& args) {
  CommandResult r;
  r.status = RunCommand(CliPath() + " " + args + " 2>&1", &r.out);
  return r;
}
#endif
