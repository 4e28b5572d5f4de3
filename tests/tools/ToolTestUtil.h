// Helpers of the picture-tool tests: uniform and patterned pictures written
// as BMP or JPEG files, and a host that records what a run asked of it.
#pragma once

#include <filesystem>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "image/DibImage.h"
#include "image/JpegFile.h"
#include "tools/ToolHost.h"

namespace tooltest {

// A w x h picture whose every byte is `value`.
inline CDibImage Uniform(int32_t w, int32_t h, uint8_t value) {
  CDibImage image;
  image.Create(w, h, 24);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = image.RowFromTop(y);
    for (int32_t x = 0; x < w * 3; ++x) row[x] = value;
  }
  return image;
}

// A picture with a different value per pixel and channel (a fixed hash).
inline CDibImage Patterned(int32_t w, int32_t h, uint32_t seed) {
  CDibImage image;
  image.Create(w, h, 24);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = image.RowFromTop(y);
    for (int32_t x = 0; x < w * 3; ++x) {
      uint32_t v = seed * 2654435761u + static_cast<uint32_t>(y * 7919 + x) * 40503u;
      v ^= v >> 13;
      row[x] = static_cast<uint8_t>(v * 0x9E3779B1u >> 24);
    }
  }
  return image;
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Records the files it was asked to trash (and moves them aside, so that a
// second walk would not see them) and stops when told to.
class RecordingHost : public IToolHost {
 public:
  RecordingHost() = default;
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;
  ~RecordingHost() override {
    std::error_code ec;
    if (!trashFolder_.empty()) std::filesystem::remove_all(trashFolder_, ec);
  }
  bool CanTrash() const override { return true; }
  bool MoveToTrash(const std::string& path, std::string* why) override {
    if (trashFolder_.empty()) {
      std::string folder = (std::filesystem::temp_directory_path() / "framvesta-trash-XXXXXX").string();
      if (::mkdtemp(folder.data()) == nullptr) return false;
      trashFolder_ = folder;
    }
    const std::string name = std::filesystem::path(path).filename().string();
    std::error_code ec;
    std::filesystem::rename(path, trashFolder_ / (std::to_string(trashed.size()) + "-" + name), ec);
    if (ec) {
      if (why) *why = ec.message();
      return false;
    }
    trashed.push_back(name);
    return true;
  }
  // The bytes of the n-th file trashed.
  std::string TrashedBytes(size_t n) const {
    std::ifstream in(trashFolder_ / (std::to_string(n) + "-" + trashed.at(n)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void FileStarted(const std::string& path, int32_t index, int32_t total) override {
    started.push_back(path);
    lastTotal = total;
  }
  bool StopRequested() override { return stopAfter >= 0 && static_cast<int32_t>(started.size()) >= stopAfter; }

  int32_t stopAfter = -1;
  int32_t lastTotal = 0;
  std::vector<std::string> started;
  std::vector<std::string> trashed;

 private:
  std::filesystem::path trashFolder_;
};

}  // namespace tooltest
