// Test bitstream writer.
#include "tests/support/BitWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

void BitWriter::Put(uint32_t value, int n) {
  for (int i = n - 1; i >= 0; --i) {
    // bitsFree_ of 8 means that no byte is open, so the first bit pushes one. Put(5, 3) on an
    // empty writer leaves the byte 0xA0 and bitsFree_ at 5.
    if (bitsFree_ == 8) bytes_.push_back(0);
    --bitsFree_;
    if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(1u << bitsFree_);
    if (bitsFree_ == 0) bitsFree_ = 8;
  }
}

void BitWriter::PutBits(const std::string& bits) {
  for (char c : bits) {
    if (c == '0' || c == '1') Put(c == '1' ? 1u : 0u, 1);
  }
}

void BitWriter::AlignZero() {
  // Put opens each byte as zero, so the unused low bits are zero already and closing the byte is
  // enough.
  if (bitsFree_ != 8) bitsFree_ = 8;
}

void BitWriter::StartCode(uint8_t code) {
  AlignZero();
  bytes_.insert(bytes_.end(), {0x00, 0x00, 0x01, code});
}

void BitWriter::PutBytes(const std::vector<uint8_t>& bytes) {
  AlignZero();
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // A failed ASSERT returns from this function only; the calling test runs on unless it checks for
  // the failure.
  ASSERT_TRUE(out) << "cannot write " << path;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  // In blocks: a byte-wise stream iterator, at the sanitizer builds' -Og,
  // made reading the pictures of a run most of a suite's time.
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes;
  // The last, short block fails the read but still has a gcount above zero, so it is kept; the
  // next read gives zero and ends the loop.
  char block[1 << 16];
  while (in.read(block, sizeof block) || in.gcount() > 0) bytes.insert(bytes.end(), block, block + in.gcount());
  return bytes;
}
