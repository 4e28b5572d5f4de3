// A filesystem that fills up, for tests of what a full disk does: a tmpfs of
// a few hundred KiB mounted in a mount namespace of a child process of its
// own (`unshare -rm`: a user namespace too, so that no root is needed where
// the kernel allows it). Only that child and what it runs see the mount;
// it goes when the child ends.
#pragma once

#include <string>

#include "tests/support/TestPaths.h"

namespace testsupport {

// The text of s as one shell word.
inline std::string ShellWord(const std::string& s) {
  std::string w = "'";
  for (const char c : s) w += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return w + "'";
}

// Mounts a tmpfs of kib KiB on the existing folder mountPoint in a child of
// its own and runs the shell command there, its standard error joined to
// its output. Returns the command's exit status; -1 when the child or the
// mount cannot be had, with *why saying so (the test then skips).
inline int RunOnSmallDisk(const std::string& mountPoint, int kib, const std::string& command, std::string* out,
                          std::string* why) {
  const std::string mount = "mount -t tmpfs -o size=" + std::to_string(kib) + "k tmpfs " + ShellWord(mountPoint);
  std::string probe;
  if (RunCommand("unshare -rm sh -c " + ShellWord(mount) + " 2>&1", &probe) != 0) {
    *why = "cannot mount a small tmpfs in a private mount namespace (unshare -rm): " + probe;
    return -1;
  }
  return RunCommand("timeout 120 unshare -rm sh -c " + ShellWord(mount + " && " + command) + " 2>&1", out);
}

}  // namespace testsupport
