// Loads of the stream's big-endian words (ISO/IEC 11172-1 and 13818-1 send
// the most significant bit first) from memory of any alignment.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// The eight bytes at p as one big-endian 64-bit word.
inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}
