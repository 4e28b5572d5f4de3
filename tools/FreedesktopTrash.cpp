// The freedesktop.org trash (see FreedesktopTrash.h), following its Trash
// standard 1.0: the info file is created with O_EXCL, which reserves
// the name in files/ as well, before the file is moved; a volume trash
// $topdir/.Trash is used only when it is a real folder with the sticky bit.
#include "tools/FreedesktopTrash.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "image/RegularFile.h"
#include "tools/ToolFiles.h"

namespace {

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates the folder and any missing parents, each new one with the mode
// given; an existing one must be a folder (not a link to one).
bool MakeFolders(const std::string& path, mode_t mode, std::string* why) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    *why = path + " is not a folder";
    return false;
  }
  const std::string parent = Parent(path);
  if (parent != path && !MakeFolders(parent, 0700, why)) return false;
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
    *why = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *why = path + " is not a folder";
    return false;
  }
  return true;
}

// The device of the nearest existing folder at or above path.
bool DeviceOf(std::string path, dev_t* device) {
  for (int i = 0; i < 256; ++i) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      *device = st.st_dev;
      return true;
    }
    const std::string parent = Parent(path);
    if (parent == path) return false;
    path = parent;
  }
  return false;
}

// The top folder of the file system that holds folder.
std::string TopFolder(const std::string& folder, dev_t device) {
  std::string top = folder;
  for (int i = 0; i < 4096 && top != "/"; ++i) {
    const std::string parent = Parent(top);
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device) break;
    top = parent;
  }
  return top;
}

// The trash of the volume whose top folder is top, made where missing.
bool VolumeTrash(const std::string& top, std::string* trash, std::string* why) {
  const std::string uid = std::to_string(::getuid());
  const std::string shared = (top == "/" ? std::string() : top) + "/.Trash";
  struct stat st {};
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
    std::string ignored;
    if (MakeFolders(shared + "/" + uid, 0700, &ignored)) {
      *trash = shared + "/" + uid;
      return true;
    }
  }
  const std::string own = (top == "/" ? std::string() : top) + "/.Trash-" + uid;
  if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = "the file's volume has no trash, and " + own + " cannot be created: " + std::strerror(errno);
    return false;
  }
  if (::lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    *why = own + " is not a trash folder of this user";
    return false;
  }
  *trash = own;
  return true;
}

// Percent-encoding of a path for the info file's Path key (RFC 2396, as
// the Trash standard asks): every byte but the unreserved ones and '/'.
std::string EncodePath(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

std::string HomeTrashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && home[0] == '/' ? home : "") + "/.local/share/Trash";
}

bool MoveToFreedesktopTrash(const std::string& path, std::string* why, std::string* trashedAs) {
  std::string reason;
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(std::string("cannot be found: ") + std::strerror(errno));
  // The file's absolute path: its folder resolved, its own name as it is
  // (a link is trashed itself, not what it points to).
  char resolved[PATH_MAX];
  if (::realpath(Parent(path).c_str(), resolved) == nullptr)
    return fail(std::string("its folder cannot be resolved: ") + std::strerror(errno));
  const std::string folder = resolved;
  const std::string name = BaseName(path);
  const std::string absolute = (folder == "/" ? std::string() : folder) + "/" + name;

  const std::string home = HomeTrashFolder();
  dev_t homeDevice = 0;
  std::string trash;
  std::string infoPathBase;  // what the Path key is relative to; empty: absolute
  if (DeviceOf(home, &homeDevice) && homeDevice == st.st_dev) {
    if (!MakeFolders(home, 0700, &reason)) return fail("the trash cannot be set up: " + reason);
    trash = home;
  } else {
    const std::string top = TopFolder(folder, st.st_dev);
    if (!VolumeTrash(top, &trash, &reason)) return fail(reason);
    infoPathBase = top;
  }
  if (!MakeFolders(trash + "/files", 0700, &reason) || !MakeFolders(trash + "/info", 0700, &reason))
    return fail("the trash cannot be set up: " + reason);

  std::string recorded = absolute;
  if (!infoPathBase.empty() && infoPathBase != "/" && absolute.compare(0, infoPathBase.size() + 1, infoPathBase + "/") == 0)
    recorded = absolute.substr(infoPathBase.size() + 1);
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const std::string info = "[Trash Info]\nPath=" + EncodePath(recorded) + "\nDeletionDate=" + date + "\n";

  for (int attempt = 1; attempt < 10000; ++attempt) {
    std::string entry = name;
    if (attempt > 1) {
      const size_t dot = name.find_last_of('.');
      entry = dot == std::string::npos || dot == 0 ? name + "." + std::to_string(attempt)
                                                    : name.substr(0, dot) + "." + std::to_string(attempt) + name.substr(dot);
    }
    const std::string infoFile = trash + "/info/" + entry + ".trashinfo";
    const std::string target = trash + "/files/" + entry;
    const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail("the trash cannot take it: " + std::string(std::strerror(errno)));
    }
    const bool written = WriteAllBytes(fd, info.data(), info.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
      ::unlink(infoFile.c_str());
      return fail("the trash cannot take it: its record cannot be written");
    }
    const int error = RenameNoReplace(path, target);
    if (error == EEXIST) {
      ::unlink(infoFile.c_str());
      continue;
    }
    if (error != 0) {
      ::unlink(infoFile.c_str());
      return fail(std::string("it cannot be moved into the trash: ") + std::strerror(error));
    }
    struct stat arrived {};
    if (::lstat(target.c_str(), &arrived) != 0 || arrived.st_ino != st.st_ino) {
      ::unlink(infoFile.c_str());
      return fail("it did not arrive in the trash");
    }
    if (trashedAs) *trashedAs = target;
    return true;
  }
  return fail("the trash holds too many files of this name");
}
