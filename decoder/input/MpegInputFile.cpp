// Classifying and opening the decoder's input (POSIX stat, open with
// O_NONBLOCK, fstat on the descriptor).
#include "decoder/input/MpegInputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "decoder/input/MpegTypes.h"

namespace {

MpegInputKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return MpegInputKind::RegularFile;
  if (S_ISDIR(mode)) return MpegInputKind::Directory;
  if (S_ISCHR(mode)) return MpegInputKind::CharacterDevice;
  if (S_ISBLK(mode)) return MpegInputKind::BlockDevice;
  if (S_ISFIFO(mode)) return MpegInputKind::Fifo;
  if (S_ISSOCK(mode)) return MpegInputKind::Socket;
  return MpegInputKind::Other;
}

}  // namespace

MpegInputKind ClassifyInput(const char* path) {
  struct stat st {};
  if (path == nullptr || stat(path, &st) != 0) return MpegInputKind::Missing;
  return KindOf(st.st_mode);
}

bool IsReadableInput(MpegInputKind kind) { return kind == MpegInputKind::RegularFile; }

FILE* OpenInputFile(const char* path, int32_t* result) {
  *result = MPEG_E_FILE;
  if (path == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  const MpegInputKind named = ClassifyInput(path);
  if (named != MpegInputKind::Missing && !IsReadableInput(named)) {
    *result = MPEG_E_UNSUPPORTED;
    return nullptr;
  }
  // O_NONBLOCK: opening a FIFO without a writer returns at once instead of
  // waiting; it is then refused below. Regular files ignore the flag, which
  // is cleared again all the same.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int e = errno;
    close(fd);
    errno = e;
    return nullptr;
  }
  if (!IsReadableInput(KindOf(st.st_mode))) {
    close(fd);
    *result = MPEG_E_UNSUPPORTED;
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "rb");
  if (f == nullptr) {
    const int e = errno;
    close(fd);
    errno = e;
    return nullptr;
  }
  *result = MPEG_OK;
  return f;
}
