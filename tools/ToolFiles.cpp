// Rename without replacing and the writing of the tools' pictures.
// POSIX rename silently replaces its target; RENAME_NOREPLACE (Linux 3.15)
// makes the check and the rename one step. Where a file system refuses it
// (EINVAL), link(2) gives the same guarantee because it fails with EEXIST.
#include "tools/ToolFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>

#include "image/DibImage.h"
#include "image/JpegFile.h"
#include "image/PngFile.h"
#include "image/RegularFile.h"
#include "tools/ToolHost.h"

std::string ErrorText(int error) { return std::strerror(error); }

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) != 0) {
      const int unlinkError = errno;
      ::unlink(to.c_str());
      return unlinkError;
    }
    return 0;
  }
  const int linkError = errno;
  if (linkError != EPERM && linkError != ENOTSUP && linkError != EOPNOTSUPP) return linkError;
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

namespace {

// A fresh temporary name in the folder of path: ".name.<pid>-<n>" and the
// extension of the format (the writers check it), hidden from the tools'
// walks by its leading dot. Created with
// O_EXCL and the usual 0666 less umask, so the renamed picture gets the
// permissions any other new file would.
std::string MakeTemporary(const std::string& path, const char* extension, int* error) {
  static std::atomic<uint32_t> counter{0};
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A long name keeps only its start in the temporary one, so that only a
  // final name too long for the folder fails (NAME_MAX is 255 bytes).
  if (name.size() > 200) name.resize(200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = folder + "." + name + "." + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1)) + extension;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return temp;
    }
    if (errno != EEXIST) break;
  }
  *error = errno;
  return {};
}

}  // namespace

bool WritePictureFile(const CDibImage& image, const std::string& path, bool asBmp, int quality,
                      PlaceMode mode, std::string* why, int* errorCode) {
  return WritePictureFile(image, path, asBmp ? PictureType::Bmp : PictureType::Jpeg, quality, mode, why, errorCode);
}

bool WritePictureFile(const CDibImage& image, const std::string& path, PictureType type, int quality,
                      PlaceMode mode, std::string* why, int* errorCode) {
  int error = 0;
  // The picture writers put only a complete file under its name, replacing
  // what stood there, so a result that may replace is written straight to
  // its name. One that must not replace goes to a temporary name of its own
  // first, from which it is renamed only where nothing stands yet.
  const bool direct = mode == PlaceMode::Replace;
  const char* extension = ExtensionOf(type);
  const std::string temp = direct ? path : MakeTemporary(path, extension, &error);
  auto fail = [&](const std::string& text, int code) {
    if (!direct && !temp.empty()) ::unlink(temp.c_str());
    if (why) *why = text;
    if (errorCode) *errorCode = code;
    return false;
  };
  if (temp.empty()) return fail(ErrorText(error), error);
  PictureWriteResult written;
  try {
    written = type == PictureType::Png   ? WritePngFile(temp, image)
              : type == PictureType::Bmp ? const_cast<CDibImage&>(image).SaveBmp(temp)
                                         : WriteJpegFile(temp, image, quality);
  } catch (const std::bad_alloc&) {
    return fail("not enough memory", ENOMEM);
  }
  if (!written) {
    // libjpeg's own message names a failure it stopped on (a full disk
    // included); otherwise the system's reason.
    if (!written.message.empty()) return fail(written.message, EIO);
    error = written.systemError;
    return fail(error != 0 ? ErrorText(error) : std::string("the picture cannot be written"), error ? error : EIO);
  }
  if (!direct) {
    error = RenameNoReplace(temp, path);
    if (error != 0) return fail(error == EEXIST ? std::string("the file exists already") : ErrorText(error), error);
  }
  if (errorCode) *errorCode = 0;
  return true;
}

bool ReplaceThroughTrash(const CDibImage& image, const std::string& path, PictureType type, int quality,
                         IToolHost& host, std::string* why) {
  int error = 0;
  const char* extension = ExtensionOf(type);
  const std::string temp = MakeTemporary(path, extension, &error);
  if (temp.empty()) {
    if (why) *why = ErrorText(error);
    return false;
  }
  if (!WritePictureFile(image, temp, type, quality, PlaceMode::Replace, why)) {
    ::unlink(temp.c_str());
    return false;
  }
  std::string trashWhy;
  if (!host.CanTrash() || !host.MoveToTrash(path, &trashWhy)) {
    ::unlink(temp.c_str());
    if (why) *why = "the original could not go to the trash (" + (trashWhy.empty() ? std::string("no trash") : trashWhy) +
                    "), so it stays and nothing replaced it";
    return false;
  }
  error = RenameNoReplace(temp, path);
  if (error != 0) {
    if (why) *why = "the original is in the trash, but the result stays as " + temp + ": " + ErrorText(error);
    return false;
  }
  return true;
}

bool ReadToolPictureSize(const std::string& path, int32_t sourceType, int32_t* width, int32_t* height) {
  if (sourceType != 1) return ReadJpegSize(path, width, height);
  FILE* f = OpenRegularStream(path);
  if (f == nullptr) return false;
  uint8_t h[26] = {};
  const bool read = std::fread(h, 1, sizeof h, f) == sizeof h;
  std::fclose(f);
  if (!read || h[0] != 'B' || h[1] != 'M') return false;
  auto le = [&](int at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | h[at + i];
    return v;
  };
  if (le(14, 4) == 12) {  // BITMAPCOREHEADER
    *width = static_cast<int32_t>(le(18, 2));
    *height = static_cast<int32_t>(le(20, 2));
  } else {
    const int64_t w = static_cast<int32_t>(le(18, 4));
    const int64_t ht = static_cast<int32_t>(le(22, 4));
    *width = static_cast<int32_t>(std::min<int64_t>(w < 0 ? -w : w, 1 << 30));
    *height = static_cast<int32_t>(std::min<int64_t>(ht < 0 ? -ht : ht, 1 << 30));
  }
  return true;
}

bool ReadToolPicture(const std::string& path, int32_t sourceType, CDibImage& image) {
  bool ok = false;
  try {
    ok = sourceType == 1 ? image.LoadBmp(path) && image.ConvertTo24Bit() : ReadJpegFile(path, image);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok || image.IsEmpty() || image.Width() <= 0 || image.Height() <= 0 || image.GetBitsPerPixel() != 24) {
    image.Clear();
    return false;
  }
  return true;
}
