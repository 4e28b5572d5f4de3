// Where the tests find their fixtures and the command-line program, and a
// scratch folder per test.
#pragma once

#include <filesystem>
#include <string>

// Path of a committed fixture in tests/data.
inline std::string FixturePath(const std::string& name) {
  return std::string(FRAMVESTA_TEST_DATA) + "/" + name;
}

inline std::string CliPath() { return FRAMVESTA_CLI; }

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

// Runs a shell command; returns its exit status and, when out is given, its
// standard output.
int RunCommand(const std::string& command, std::string* out = nullptr);
