// Scratch folders and command running for the tests.
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

// Gives the tests temporary folders, a folder's contents as a map from name to bytes, and shell
// commands run to their end. RunShell goes through RunCommand, so both report in the same way: the
// exit code, or 128 plus the signal number. A folder that can't be made is a test failure and
// leaves the path empty.
ScratchDir::ScratchDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "framvesta-test-XXXXXX").string();
  char* made = mkdtemp(templ.data());
  if (made == nullptr) {
    ADD_FAILURE() << "cannot make a scratch folder";
    return;
  }
  path_ = made;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::map<std::string, std::string> FilesIn(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;  // whole, not byte by byte (slow in the sanitizer builds)
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

bool WaitUntilReadyOrEnded(int child, const std::function<bool()>& ready) {
  for (;;) {
    if (ready()) return true;
    // Zeroed because a child that is still running makes waitid succeed without a process id
    // filled in.
    siginfo_t info{};
    // WNOWAIT: the child stays waitable, for the caller's status.
    if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return ready();
    // Asked once more, since the child may have met the condition between the last look and its
    // end.
    if (info.si_pid == child) return ready();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int RunCommand(const std::string& command, std::string* out) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 65536> chunk;
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
    if (out != nullptr) out->append(chunk.data(), n);
  }
  const int status = pclose(pipe);
  if (status == -1) return -1;
  // As a shell counts: a command killed by signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

CommandResult RunShell(const std::string& command) {
  CommandResult r;
  r.status = RunCommand("timeout 120 " + command + " 2>&1", &r.out);
  return r;
}

