// Complete files or none under a name: an O_TMPFILE file linked in with
// linkat(2) once written, or a temporary name renamed over the target with
// renameat(2). rename(2) replaces the directory entry itself, so a symbolic
// link at the name is replaced, not followed, and it is atomic, so the name
// holds the old file or the new one at every moment.
//
// The data are not synced to the disk before the rename: the guarantee is
// about processes (a kill, a second writer), not power loss, and a sync per
// picture would cost a job far more than it writes.
#include "image/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>

namespace {

// Temporary names: hidden, recognisable, short enough for any folder entry,
// and not matching the pictures' own names (*.jpg, *.bmp).
std::string TemporaryName() {
  static thread_local std::mt19937_64 random(std::random_device{}() ^
                                             (static_cast<uint64_t>(getpid()) << 32));
  char name[40];
  std::snprintf(name, sizeof name, ".framvesta-%016llx.part",
                static_cast<unsigned long long>(random()));
  return name;
}

std::atomic<bool> g_namedTemporaries{false};

}  // namespace

CReplacingFile::CReplacingFile(CReplacingFile&& other) noexcept
    : path_(std::move(other.path_)), name_(std::move(other.name_)), temp_(std::move(other.temp_)),
      fd_(other.fd_), dirFd_(other.dirFd_), anonymous_(other.anonymous_), direct_(other.direct_),
      error_(other.error_) {
  other.temp_.clear();
  other.fd_ = -1;
  other.dirFd_ = -1;
  other.anonymous_ = false;
  other.direct_ = false;
}

void CReplacingFile::UseNamedTemporaries(bool named) { g_namedTemporaries.store(named); }

CReplacingFile::~CReplacingFile() { Discard(); }

bool CReplacingFile::Fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  errno = error_;
  return false;
}

bool CReplacingFile::Open(const std::string& path) {
  Discard();
  error_ = 0;
  path_ = path;
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name_.empty() || name_ == "." || name_ == "..") return Fail(EISDIR);

  dirFd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) return Fail(errno);

  struct stat st;
  if (fstatat(dirFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode))) {
    // Nothing to replace: the bytes go to the device. O_NOFOLLOW: the entry
    // must still be what was looked at, not a link put there since.
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of
    // waiting for one; the writes then block as usual.
    fd_ = openat(dirFd_, name_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) return Fail(errno);
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    direct_ = true;
    return true;
  }

  // An unnamed file needs /proc to be given a name by an unprivileged
  // process (linkat of /proc/self/fd/N, see open(2)).
  if (!g_namedTemporaries.load() && access("/proc/self/fd", X_OK) == 0) {
    fd_ = openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      anonymous_ = true;
      return true;
    }
    // File systems without O_TMPFILE say so in one of these ways; the other
    // errors (no permission, read-only, full) would stop a named file too.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return Fail(errno);
  }
  return OpenNamedTemporary();
}

bool CReplacingFile::OpenNamedTemporary() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = TemporaryName();
    fd_ = openat(dirFd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temp_ = temp;
      return true;
    }
    if (errno != EEXIST) return Fail(errno);
  }
  return Fail(EEXIST);
}

bool CReplacingFile::Write(const void* data, size_t size) {
  if (fd_ < 0 || error_ != 0) return Fail(error_ != 0 ? error_ : EBADF);
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (n == 0) return Fail(EIO);  // no progress: never loop on it
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CReplacingFile::LinkTemporary() {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = TemporaryName();
    if (linkat(AT_FDCWD, proc.c_str(), dirFd_, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp_ = temp;
      return true;
    }
    if (errno != EEXIST) return Fail(errno);
  }
  return Fail(EEXIST);
}

bool CReplacingFile::Commit() {
  if (fd_ < 0 || error_ != 0) {
    const int error = error_ != 0 ? error_ : EBADF;
    Discard();
    return Fail(error);
  }
  bool linked = false;
  if (anonymous_) {
    // The usual case, a fresh name: the file is linked in directly and never
    // has a temporary name. linkat never replaces, so a name that exists
    // takes the way of a temporary name and a rename.
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    if (linkat(AT_FDCWD, proc.c_str(), dirFd_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      linked = true;
    } else if (errno != EEXIST || !LinkTemporary()) {
      const int error = error_ != 0 ? error_ : errno;
      Discard();
      return Fail(error);
    }
  }
  // close() reports the write errors some file systems hold back (NFS).
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    const int error = errno;
    if (linked) unlinkat(dirFd_, name_.c_str(), 0);
    Discard();
    return Fail(error);
  }
  if (!direct_ && !linked) {
    if (renameat(dirFd_, temp_.c_str(), dirFd_, name_.c_str()) != 0) {
      const int error = errno;
      Discard();  // removes the temporary name
      return Fail(error);
    }
    temp_.clear();
  }
  Discard();
  return true;
}

void CReplacingFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty() && dirFd_ >= 0) unlinkat(dirFd_, temp_.c_str(), 0);
  temp_.clear();
  if (dirFd_ >= 0) ::close(dirFd_);
  dirFd_ = -1;
  anonymous_ = false;
  direct_ = false;
}

bool CReplacingFile::Finish() {
  if (direct_) return Commit();
  if (fd_ < 0 || error_ != 0) {
    const int error = error_ != 0 ? error_ : EBADF;
    Discard();
    return Fail(error);
  }
  return true;
}

bool CommitOrHandOver(CReplacingFile& file, UnnamedFile* unnamed) {
  if (unnamed == nullptr) return file.Commit();
  if (!file.Finish()) return false;
  // A device's file is written already: nothing to hand over.
  if (!file.IsOpen()) return true;
  try {
    *unnamed = std::make_unique<CReplacingFile>(std::move(file));
  } catch (const std::bad_alloc&) {
    file.Discard();
    errno = ENOMEM;
    return false;
  }
  return true;
}

std::string SystemErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r, which returns the text (in buffer or a static one).
  return strerror_r(error, buffer, sizeof buffer);
}
