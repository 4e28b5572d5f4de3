// The decoder and the image readers open paths, so every fuzz input is
// written to a file of its own in a per-process folder under /dev/shm (a
// memory file system; /tmp when it is missing) before it is handed over.
// The folder is removed when the process ends normally.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class FuzzInputFile {
 public:
  explicit FuzzInputFile(const char* name) {
    const char* root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    dir_ = std::string(root) + "/framvesta-fuzz-" + std::to_string(getpid());
    mkdir(dir_.c_str(), 0700);
    path_ = dir_ + "/" + name;
  }
  ~FuzzInputFile() {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  FuzzInputFile(const FuzzInputFile&) = delete;
  FuzzInputFile& operator=(const FuzzInputFile&) = delete;

  // Replaces the file's contents; false when it cannot be written.
  bool Write(const uint8_t* data, size_t size) const {
    FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};
