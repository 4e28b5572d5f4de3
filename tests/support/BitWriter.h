// A most-significant-bit-first bit writer for building test streams by hand:
// start codes, headers and slice data whose expected decoding is worked out
// from ISO/IEC 13818-2 rather than taken from our decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BitWriter {
 public:
  // Appends the low n bits of value (n <= 32), most significant first.
  void Put(uint32_t value, int n);
  // Appends a bit string such as "0000 0011 01" (spaces are ignored).
  void PutBits(const std::string& bits);
  // Pads with zero bits to the next byte boundary.
  void AlignZero();
  // Byte-aligns with zeros, then writes 00 00 01 code.
  void StartCode(uint8_t code);
  void PutBytes(const std::vector<uint8_t>& bytes);

  int BitCount() const { return static_cast<int>(bytes_.size() * 8) - (bitsFree_ == 8 ? 0 : bitsFree_); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  int bitsFree_ = 8;  // free bits in the last byte
};

// Writes bytes to a file; fails the current test when it cannot.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
