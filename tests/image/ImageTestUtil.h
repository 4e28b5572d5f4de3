// Small helpers of the image tests: building DIB blocks and bitmap files
// byte by byte, patterned pictures, whole-file reads and writes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "image/DibImage.h"

// Tests name only the fields of DibFields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace imgtest {

inline void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) { dib::Put16(v.data() + at, x); }
inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { dib::Put32(v.data() + at, x); }

// A 40-byte info header, `colours` RGBQUADs (entry i = table[i], zero when the
// list runs short) and rows of the given total size (zero-filled).
struct DibFields {
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t clrUsed = 0;
  uint32_t tableEntries = 0;
  std::vector<uint32_t> table;  // 0x00RRGGBB
  size_t rowBytes = 0;          // bytes of pixel data to append
};

inline std::vector<uint8_t> MakeInfoDib(const DibFields& s) {
  std::vector<uint8_t> v(40 + s.tableEntries * 4 + s.rowBytes, 0);
  Put32(v, 0, 40);
  Put32(v, 4, static_cast<uint32_t>(s.width));
  Put32(v, 8, static_cast<uint32_t>(s.height));
  Put16(v, 12, 1);
  Put16(v, 14, s.bits);
  Put32(v, 16, s.compression);
  Put32(v, 32, s.clrUsed);
  for (uint32_t i = 0; i < s.tableEntries && i < s.table.size(); ++i) {
    v[40 + i * 4 + 0] = static_cast<uint8_t>(s.table[i]);
    v[40 + i * 4 + 1] = static_cast<uint8_t>(s.table[i] >> 8);
    v[40 + i * 4 + 2] = static_cast<uint8_t>(s.table[i] >> 16);
  }
  return v;
}

// A bitmap file: the 14-byte file header in front of a packed DIB.
inline std::vector<uint8_t> WithFileHeader(const std::vector<uint8_t>& dibBlock, uint32_t offBits) {
  std::vector<uint8_t> f(14 + dibBlock.size(), 0);
  std::copy(dibBlock.begin(), dibBlock.end(), f.begin() + 14);
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, static_cast<uint32_t>(14 + dibBlock.size()));
  Put32(f, 10, offBits);
  return f;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 24-bit picture whose every pixel differs from its neighbours and whose
// rows can be told apart: B = 7x + 3y, G = 5y + 11, R = 13x + 17y.
inline CDibImage MakePattern(int32_t w, int32_t h) {
  CDibImage img;
  img.Create(w, h, 24);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = img.RowFromTop(y);
    for (int32_t x = 0; x < w; ++x) {
      row[x * 3 + 0] = static_cast<uint8_t>(7 * x + 3 * y);
      row[x * 3 + 1] = static_cast<uint8_t>(5 * y + 11);
      row[x * 3 + 2] = static_cast<uint8_t>(13 * x + 17 * y);
    }
  }
  return img;
}

// A smooth picture (gentle gradients) that survives JPEG compression well.
inline CDibImage MakeGradient(int32_t w, int32_t h) {
  CDibImage img;
  img.Create(w, h, 24);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = img.RowFromTop(y);
    for (int32_t x = 0; x < w; ++x) {
      row[x * 3 + 0] = static_cast<uint8_t>(255 * x / (w > 1 ? w - 1 : 1));
      row[x * 3 + 1] = static_cast<uint8_t>(255 * y / (h > 1 ? h - 1 : 1));
      row[x * 3 + 2] = static_cast<uint8_t>(128);
    }
  }
  return img;
}

// Pixel (x, y from the top) of a 24-bit image as B, G, R.
inline std::vector<int> Bgr(const CDibImage& img, int32_t x, int32_t y) {
  const uint8_t* p = img.RowFromTop(y) + x * 3;
  return {p[0], p[1], p[2]};
}

// A full disk for the life of the object: a file size limit of `bytes`, with
// writes past it failing with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &oldAction_);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    sigaction(SIGXFSZ, &oldAction_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct sigaction oldAction_ = {};
  rlimit saved_ = {};
};

}  // namespace imgtest
