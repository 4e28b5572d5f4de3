// Readers for the variable-length codes of the macroblock layer (ISO/IEC
// 13818-2 6.2.5 and Annex B; ISO/IEC 11172-2 2.4.2.7 and Annex B). Each reader
// shows a fixed number of bits, decodes them through the lookup tables of
// VlcTables.h and skips the code. An invalid code sets `error` (never clears
// it) and returns at once with the value named at each reader; nothing is
// consumed then. A read past the end of the data shows zero bits, which are
// invalid for every table that has an invalid range, so a truncated slice
// ends in an error rather than a loop.
#pragma once

#include <array>
#include <cstdint>

#include "decoder/input/ByteOrder.h"
#include "decoder/input/MpegBitReader.h"
#include "decoder/picture/VlcTables.h"

// Gets n bits (1..32) from the reader; 0 and nothing consumed when the reader
// cannot supply them (the reader's status records why).
inline uint32_t GetBitsLong(CMpegBitReader& r, int32_t n) {
  int32_t ok;
  const uint32_t v = r.PeekBits(n, &ok);
  if (ok != 1) return 0;
  r.AdvanceBits(n);
  return v;
}

// The bits of a reader's buffer from bit offset `bit` on, at the top of a
// 64-bit word: at least 57 of them are valid. The caller makes sure that the
// eight bytes from bit / 8 on are held and lie before the end of the data.
inline uint64_t BitWindowAt(const uint8_t* buffer, uint32_t bit) {
  return LoadBigEndian64(buffer + (bit >> 3)) << (bit & 7);
}

// macroblock_address_increment with any macroblock_stuffing and
// macroblock_escape codes before it (Table B.1): 1 and more (33 is added per
// escape). Invalid code: error, returns 1. The caller passes the reader of
// the partition the increment is read from.
int32_t ReadAddressIncrementCode(CMpegBitReader& r, bool& error);

// macroblock_type flag set (kMb* flags). The caller passes the base layer's
// picture_coding_type (1 I, 2 P, 3 B, 4 D), the current layer's scalable_mode
// as stored in the headers (coded value + 1; 3 = SNR selects Table B.8 for
// every picture type) and whether the current layer's headers carry a picture
// spatial scalable extension (Tables B.5 to B.7 for I, P, B). Invalid code or
// picture_coding_type: error; the I table returns quant + intra, the D table
// intra, every other case 0.
uint8_t ReadMbTypeCode(CMpegBitReader& r, int32_t pictureCodingType, int32_t scalableMode,
                       bool spatialScalableExtension, bool& error);

// coded_block_pattern (Table B.9), 0..63, before the chroma extension bits of
// 4:2:2 and 4:4:4 that the caller appends. Invalid code: error, returns 0.
int32_t ReadPatternCode(CMpegBitReader& r, bool& error);

// macroblock_type of I, P and B pictures without scalability (Tables B.2 to
// B.4) by the next 6 bits: the flags and the bits taken. 0 bits: no code,
// with the flags ReadMbTypeCode returns for it. [0] I, [1] P, [2] B.
struct MbTypeEntry {
  uint8_t flags;
  uint8_t bits;
};
extern const std::array<std::array<MbTypeEntry, 64>, 3> kMbTypeCodes;

// coded_block_pattern (Table B.9) by the next 9 bits: the value and the bits
// taken; 0 bits: no code.
struct PatternEntry {
  uint8_t value;
  uint8_t bits;
};
extern const std::array<PatternEntry, 512> kPatternCodes;

// motion_code (Table B.10) with its sign, -16..16. Invalid code: error,
// returns 0.
int32_t ReadMotionCodeVlc(CMpegBitReader& r, bool& error);

// Table B.10 by the next 10 bits: the motion_code with the bits it takes
// including its sign bit (0: no code). motion_code 0 is the one-bit code
// '1' and has no sign bit; its entry takes 1 bit, so that the bit read as
// its sign is that '1' and negates 0.
struct MotionCodeEntry {
  int8_t value;
  uint8_t bits;
};
extern const std::array<MotionCodeEntry, 1024> kMotionCodes;

// dmvector (Table B.11), -1..1. Never invalid.
int32_t ReadDualPrimeDelta(CMpegBitReader& r, bool& error);

// dct_dc_size_luminance / dct_dc_size_chrominance (Tables B.12, B.13) and the
// dct_dc_differential that follows (ISO/IEC 13818-2 7.2.1): the differential
// itself. Size 0 gives 0; for size s with bits d whose top bit is 0 the
// value is d - 2^s + 1, else d. Never invalid (short data reads as zeros).
int32_t ReadLumaDcDelta(CMpegBitReader& r, bool& error);
int32_t ReadChromaDcDelta(CMpegBitReader& r, bool& error);

// DCT coefficient table choice for LookupDctCoefficient.
enum class DctTable : uint8_t {
  kZeroFirst,  // Table B.14, first coefficient of a non-intra block
  kZeroNext,   // Table B.14, every other coefficient
  kOne,        // Table B.15 (MPEG-2 intra blocks with intra_vlc_format = 1)
};

// The entry for 16 shown bits v (the next 16 bits of the stream, code first).
// length 0 means no code starts with these bits (v < 16, or a hole of table
// one); run kDctEndOfBlock / kDctEscape mark end_of_block and escape.
DctEntry LookupDctCoefficient(uint32_t v, DctTable table);

// The same entry through one lookup by the top 8 bits for the short codes
// (v >= 1024: at most 8 bits before the sign) or by v itself for the long
// ones, from tables built with LookupDctCoefficient.
DctEntry LookupDctCoefficientFast(uint32_t v, DctTable table);
// The 256 entries behind LookupDctCoefficientFast for each table, indexed
// by v >> 8 and valid for v >= 1024, and the 1024 entries for v < 1024,
// indexed by v.
extern const DctEntry (&kShortDctEntries)[3][256];
extern const DctEntry (&kLongDctEntries)[3][1024];
inline const DctEntry* ShortDctCodes(DctTable table) { return kShortDctEntries[static_cast<int>(table)]; }
inline const DctEntry* LongDctCodes(DctTable table) { return kLongDctEntries[static_cast<int>(table)]; }

