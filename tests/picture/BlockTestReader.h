// A bit reader over a byte vector held whole in its ring, for the code reader
// and block decoder tests, and helpers that build its bytes bit by bit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/BitWriter.h"
#include "decoder/input/MpegBitReader.h"

class BlockTestReader : public CMpegBitReader {
 public:
  // Holds bytes plus 8 zero bytes, so that look-aheads near the end succeed
  // as they do before a start code.
  explicit BlockTestReader(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {
    data_.resize(data_.size() + 8, 0);
    Alloc(static_cast<int32_t>(data_.size()) + 16);
  }
  explicit BlockTestReader(const BitWriter& w) : BlockTestReader(w.Bytes()) {}
  ~BlockTestReader() override { Free(); }

  // Bits consumed since the start of the data.
  int64_t BitsRead() const { return int64_t{pos} * 8 + bitPos; }

 protected:
  int32_t FillForward(int32_t, int32_t) override { return 0; }
  int32_t FillBackward(int32_t, int32_t) override { return 0; }
  int32_t Reposition(int64_t delta, MpegReaderPosition& s) override {
    if (delta != 0) return MPEG_E_STATE;
    const int32_t k = static_cast<int32_t>(std::min<size_t>(data_.size(), static_cast<size_t>(size - 1)));
    std::copy_n(data_.begin(), k, buffer);
    s = MpegReaderPosition{0, 0, 0, k, k};
    return k;
  }

 private:
  std::vector<uint8_t> data_;
};
