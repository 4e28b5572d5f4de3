// A file read through a hook, for tests that hold up or fail a source's
// reads (a drive spinning up, a disc taken out): the source opener serves the
// file whose name ends in a given suffix as a stdio stream whose every read
// first asks the hook.
#pragma once

#include <cstdio>
#include <string>

// Before each read of size bytes at the file's current position: false
// fails the read (with errno set by the hook); the hook may also wait, or
// make size smaller.
using ReadHook = bool (*)(FILE* file, size_t* size);

namespace hooked_file_detail {

template <ReadHook kHook>
ssize_t Read(void* cookie, char* to, size_t size) {
  FILE* f = static_cast<FILE*>(cookie);
  if (!kHook(f, &size)) return -1;
  return static_cast<ssize_t>(std::fread(to, 1, size, f));
}

inline int Seek(void* cookie, off64_t* offset, int whence) {
  FILE* f = static_cast<FILE*>(cookie);
  if (fseeko(f, *offset, whence) != 0) return -1;
  *offset = ftello(f);
  return 0;
}

inline int Close(void* cookie) { return std::fclose(static_cast<FILE*>(cookie)); }

}  // namespace hooked_file_detail

// An MpegSource opener's body: claims name when it ends in suffix (such as
// "/held.mpg") and opens it for reading through kHook; null and unclaimed
// otherwise.
template <ReadHook kHook>
FILE* OpenHookedFile(const char* name, const std::string& suffix, bool* claimed) {
  const std::string n = name;
  *claimed = n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0;
  if (!*claimed) return nullptr;
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return nullptr;
  cookie_io_functions_t io{};
  io.read = &hooked_file_detail::Read<kHook>;
  io.seek = &hooked_file_detail::Seek;
  io.close = &hooked_file_detail::Close;
  FILE* hooked = fopencookie(f, "rb", io);
  if (hooked == nullptr) std::fclose(f);
  return hooked;
}
