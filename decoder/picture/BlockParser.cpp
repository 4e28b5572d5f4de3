// The four block decoders: ISO/IEC 11172-2 and ISO/IEC 13818-2, intra and
// non-intra, sharing one coefficient loop.
#include "decoder/picture/BlockParser.h"

#include <algorithm>
#include <bit>

#include "decoder/picture/VlcReaders.h"
#include "decoder/input/ByteOrder.h"
#include "decoder/picture/VlcTables.h"

namespace {

int16_t Saturate16(int32_t v) {
  return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767));
}

// Component of block index b: 0 luminance, 1 Cb (even b >= 4), 2 Cr (odd).
int32_t Component(int32_t b) { return b < 4 ? 0 : 1 + (b & 1); }

// ISO/IEC 11172-2 2.4.4.1 / 2.4.4.2: make an even magnitude odd (towards
// zero) and clamp to [-2048, 2047].
int16_t Mpeg1Value(int32_t magnitude, bool negative) {
  if (magnitude != 0) magnitude = (magnitude - 1) | 1;
  if (negative) return static_cast<int16_t>(-std::min(magnitude, 2048));
  return static_cast<int16_t>(std::min(magnitude, 2047));
}

// dct_dc_size of Tables B.12 and B.13 by the next 9 (luminance) or 10
// (chrominance) bits: every value is a code of at most that many bits.
struct DcSizeCode {
  uint8_t size;
  uint8_t length;
};
struct DcSizeCodes {
  DcSizeCode luma[512];
  DcSizeCode chroma[1024];
  DcSizeCodes() {
    for (uint32_t v = 0; v < 512; ++v) {
      const VlcEntry e = v < 496 ? kDcSizeLuma5[v >> 4] : kDcSizeLuma9[v - 496];
      luma[v] = {static_cast<uint8_t>(e.value), static_cast<uint8_t>(e.length)};
    }
    for (uint32_t v = 0; v < 1024; ++v) {
      const VlcEntry e = v < 992 ? kDcSizeChroma5[v >> 5] : kDcSizeChroma10[v - 992];
      chroma[v] = {static_cast<uint8_t>(e.value), static_cast<uint8_t>(e.length)};
    }
  }
};
const DcSizeCodes kDcSizeCodes;

// dct_dc_size (at most 10 bits) and the differential (at most 11, ISO/IEC
// 13818-2 7.2.1) from the top bits of win; *used: the bits both take. The
// differential of size bits is d, or d - (2^size - 1) when its first bit is
// 0, taken without a branch: size 0 gives d = 0 and nothing to subtract.
inline int32_t DcDeltaFromBits(uint64_t win, int32_t cc, int32_t* used) {
  const DcSizeCode c = cc == 0 ? kDcSizeCodes.luma[win >> 55] : kDcSizeCodes.chroma[win >> 54];
  const uint64_t t = win << c.length;
  const int32_t size = c.size;
  const int32_t d = static_cast<int32_t>((t >> 1) >> (63 - size));
  const int32_t positive = static_cast<int32_t>(static_cast<int64_t>(t) >> 63);  // -1 when the first bit is 1
  *used = c.length + size;
  return d - (((1 << size) - 1) & ~positive);
}

// The intra DC of ISO/IEC 13818-2 7.2.1 (ISO/IEC 11172-2 2.4.4.1): updates
// the predictor and returns the de-quantised DC. The predictor starts at 0;
// the store step adds the offset of 128.
int16_t IntraDc(MpegBlockContext& ctx, CMpegBitReader& r, int32_t shift) {
  const int32_t cc = Component(ctx.blockIndex);
  int32_t delta;
  if (!ctx.plainPaths && r.pos >= 0 && r.pos <= r.end - 8) {
    // Eight held bytes: the size code and the differential from one 64-bit
    // load.
    const uint64_t win = LoadBigEndian64(r.buffer + r.pos);
    int32_t used = 0;
    delta = DcDeltaFromBits(win << r.bitPos, cc, &used);
    const int32_t bits = r.bitPos + used;
    r.pos += bits >> 3;
    r.bitPos = static_cast<uint8_t>(bits & 7);
  } else {
    delta = cc == 0 ? ReadLumaDcDelta(r, ctx.error) : ReadChromaDcDelta(r, ctx.error);
  }
  int16_t& pred = ctx.dcDctPred[cc];
  pred = static_cast<int16_t>(pred + delta);
  return Saturate16(static_cast<int32_t>(pred) * (1 << shift));
}

enum class FastResult { kEnd, kError, kNearEnd };

// ISO/IEC 13818-2 Table B.16: the escape's 12-bit two's complement level as
// magnitude and sign; false for the forbidden codes of 0 and -2048.
inline bool Mpeg2EscapeLevel(int32_t code, int32_t& level, bool& negative) {
  if ((code & 0x7FF) == 0) return false;
  negative = code >= 2048;
  level = negative ? 4096 - code : code;
  return true;
}

// ISO/IEC 11172-2 2.4.3.7: the escape's level is an 8-bit code, or 0 / 128
// followed by the low 8 bits of a positive / negative level.
inline bool Mpeg1EscapeIsLong(int32_t code) { return (code & 0x7F) == 0; }
// The level as magnitude and sign from the code and, for a long form, the
// 8 bits after it.
inline void Mpeg1EscapeLevel(int32_t code, int32_t low, int32_t& level, bool& negative) {
  const int32_t signedLevel = code == 0 ? low : code == 128 ? low - 256 : code >= 128 ? code - 256 : code;
  negative = signedLevel < 0;
  level = negative ? -signedLevel : signedLevel;
}

// The de-quantised value of one coefficient from its level factor (level for
// intra blocks, 2 * level + 1 otherwise), sign and weight times
// quantiser_scale (at most 255 * 112, so the product stays far inside 32
// bits): ISO/IEC 13818-2 7.4.2.3 saturated to 16 bits, or ISO/IEC 11172-2
// 2.4.4.1 / 2.4.4.2.
template <bool kMpeg2, bool kIntra>
inline int16_t Dequantise(int32_t factor, bool negative, int32_t weightTimesQ) {
  if constexpr (kMpeg2) {
    const int32_t m = (factor * weightTimesQ) >> (kIntra ? 4 : 5);
    return negative ? static_cast<int16_t>(-std::min(m, 32768)) : static_cast<int16_t>(std::min(m, 32767));
  } else {
    return Mpeg1Value((factor * weightTimesQ) >> (kIntra ? 3 : 4), negative);
  }
}

// A weighting matrix times quantiser_scale, in raster order: made once for
// the blocks of a macroblock, it takes one multiply and the matrix's load
// off each coefficient.
struct ScaledMatrix {
  alignas(32) uint16_t wq[64];
  void Fill(const uint8_t* w, int32_t q) {
    for (int32_t i = 0; i < 64; ++i) wq[i] = static_cast<uint16_t>(w[i] * q);
  }
};

// What SpecialFromWindow read.
enum class SpecialCode { kCoefficient, kEndOfBlock, kError };

// The escape (ISO/IEC 13818-2 7.2.2.3, ISO/IEC 11172-2 2.4.3.7) at the top
// of win (at least 28 valid bits): run, level factor and sign, and the
// bits it takes; false for a forbidden level.
template <bool kMpeg2, bool kIntra>
inline bool EscapeFromWindow(uint64_t win, uint32_t& used, int32_t& run, int32_t& factor, bool& negative) {
  run = static_cast<int32_t>((win >> 52) & 63);
  int32_t level;
  if constexpr (kMpeg2) {
    if (!Mpeg2EscapeLevel(static_cast<int32_t>((win >> 40) & 0xFFF), level, negative)) return false;
    used = 24;
  } else {
    const int32_t code = static_cast<int32_t>((win >> 44) & 0xFF);
    used = Mpeg1EscapeIsLong(code) ? 28 : 20;
    Mpeg1EscapeLevel(code, static_cast<int32_t>((win >> 36) & 0xFF), level, negative);
  }
  factor = kIntra ? level : 2 * level + 1;
  return true;
}

// One coefficient that the coefficient tables leave to the full lookup,
// from the top bits of win (at least 28 valid): kCoefficient with the run,
// level factor and sign, kEndOfBlock or kError; used is the number of bits
// taken.
template <bool kMpeg2, bool kIntra>
inline SpecialCode SpecialFromWindow(uint64_t win, const DctEntry* shortCodes, const DctEntry* longCodes,
                                     uint32_t& used, int32_t& run, int32_t& factor, bool& negative) {
  const uint32_t v = static_cast<uint32_t>(win >> 48);
  const DctEntry e = v >= 1024 ? shortCodes[v >> 8] : longCodes[v];
  used = 0;
  if (e.length == 0) return SpecialCode::kError;
  if (e.run == kDctEndOfBlock) {
    used = e.length;
    return SpecialCode::kEndOfBlock;
  }
  if (e.run == kDctEscape) {
    if (!EscapeFromWindow<kMpeg2, kIntra>(win, used, run, factor, negative)) {
      used = 0;
      return SpecialCode::kError;
    }
    return SpecialCode::kCoefficient;
  }
  run = e.run;
  negative = ((win >> (63 - e.length)) & 1) != 0;
  used = e.length + 1u;
  factor = kIntra ? e.level : 2 * e.level + 1;
  return SpecialCode::kCoefficient;
}

// A 64-bit window on the bits from bp on, kept in a register: loaded at a
// macroblock's first block, and after each code shifted out of the bytes
// loaded at that code (see WindowCoefficients), so that at the end of a
// block it still shows at least 53 bits, enough for the next block's DC
// (21 bits at most) and first code (28).
struct BitWindow {
  uint64_t win = 0;
  int64_t bp = 0;  // bits from the start of the buffer
};

// The eight bytes from bit bp (a multiple of 8 or not) on, big-endian.
inline uint64_t LoadWindow(const uint8_t* buf, int64_t bp) { return LoadBigEndian64(buf + (bp >> 3)); }

// Loads the window at bp; false (nothing changed) unless eight bytes are
// held there without a wrap of the ring (byte limit and before).
inline bool Refill(BitWindow& s, const uint8_t* buf, int64_t limit) {
  const int64_t byte = s.bp >> 3;
  if (byte < 0 || byte > limit) return false;
  s.win = LoadBigEndian64(buf + byte) << (s.bp & 7);
  return true;
}

// The coefficient tables of the block decoders: one 32-bit entry per value
// of the next 9 bits (code first, then the sign bit), read with one load,
// for the codes of Table B.14 in non-intra and in intra blocks and of Table
// B.15. An entry of a coefficient holds in bits 0..4 the bits it takes
// (code and sign), in bits 8..15 run + 1, and in bits 16..31 the level
// factor with the code's sign: +-level in intra blocks, +-(2 level + 1)
// otherwise (the factor of ISO/IEC 13818-2 7.4.2.3 and ISO/IEC 11172-2
// 2.4.4.2). Bits 5..7 mark the other entries: end_of_block (with its length
// in bits 0..4), a code of 10 bits and more (the first 6 bits zero), the
// escape, and what the full lookup decides (no code). The long codes come
// from a second table indexed by the number z of leading zeros (6..11) and
// the 5 bits after the first one: longEntry[kind][(z - 6) * 32 + those bits].
constexpr uint32_t kCodeOther = 0xE0;
constexpr uint32_t kCodeEnd = 0x80;
constexpr uint32_t kCodeLong = 0x40;
constexpr uint32_t kCodeEscape = 0x20;
constexpr uint32_t kCodeUnresolved = kCodeLong | kCodeEscape;

enum class CodeKind { kNonIntra, kIntraZero, kIntraOne };

// The tables of one kind, with run + 1 of each entry also in a byte of its
// own at a fixed distance from the entries: the loop takes it with one load
// from the address it already has, not from the entry.
struct KindCodes {
  uint32_t entry[512];
  uint8_t runPlusOne[512];
  uint32_t longEntry[192];
};

struct CoefficientCodes {
  alignas(64) KindCodes kinds[3];
  // The first coefficient of a non-intra block that begins with 1 ('1s',
  // run 0 and level 1, ISO/IEC 13818-2 Table B.14 note), by its sign.
  uint32_t firstOne[2];

  static uint32_t Entry(CodeKind kind, const DctEntry& e, bool negative) {
    if (e.length == 0 || e.run > kDctEscape) return kCodeUnresolved;
    if (e.run == kDctEndOfBlock) return kCodeEnd | e.length;
    if (e.run == kDctEscape) return kCodeEscape;
    const int32_t factor = kind == CodeKind::kNonIntra ? 2 * e.level + 1 : e.level;
    return (e.length + 1u) | (e.run + 1u) << 8 | static_cast<uint32_t>(negative ? -factor : factor) << 16;
  }

  CoefficientCodes() {
    for (int k = 0; k < 3; ++k) {
      const auto kind = static_cast<CodeKind>(k);
      const DctTable table = kind == CodeKind::kIntraOne ? DctTable::kOne : DctTable::kZeroNext;
      for (uint32_t top = 0; top < 512; ++top) {
        const DctEntry e = LookupDctCoefficient(top << 7, table);
        const uint32_t v = top < 8 ? kCodeLong
                           : e.length > 8 ? kCodeUnresolved
                                          : Entry(kind, e, ((top >> (8 - e.length)) & 1) != 0);
        kinds[k].entry[top] = v;
        kinds[k].runPlusOne[top] = static_cast<uint8_t>(v >> 8);
      }
      for (uint32_t z = 6; z < 12; ++z) {
        for (uint32_t bits = 0; bits < 32; ++bits) {
          const uint32_t window = (1u << (31 - z)) | (bits << (26 - z));
          const DctEntry e = LookupDctCoefficient(window >> 16, table);
          const uint32_t v = Entry(kind, e, ((window << e.length) >> 31) != 0);
          kinds[k].longEntry[(z - 6) * 32 + bits] = (v & kCodeOther) != 0 ? kCodeUnresolved : v;
        }
      }
    }
    firstOne[0] = 2u | 1u << 8 | 3u << 16;
    firstOne[1] = 2u | 1u << 8 | static_cast<uint32_t>(-3) << 16;
  }
};

const CoefficientCodes kCoefficientCodes;

// The largest level factor of the tables, non-intra ([0]) and intra ([1]):
// level 40 at most (Tables B.14 and B.15).
constexpr int32_t kMaxTableFactor[2] = {81, 40};

// A scan as one table: entry p holds the raster position of scan index p in
// bits 0..7 and its kRasterExtent in bits 8..23, so that one load gives
// both, and or-ing whole entries collects the extent above bit 8.
struct ScanTable {
  uint32_t info[64];
  explicit ScanTable(const std::array<uint8_t, 64>& scan) {
    for (size_t p = 0; p < 64; ++p) info[p] = scan[p] | uint32_t{kRasterExtent[scan[p]]} << 8;
  }
};
const ScanTable kZigZagInfo(kZigZagScan);
const ScanTable kAlternateInfo(kAlternateScan);

// The tables of one block kind.
struct CodeTables {
  const KindCodes* codes;
  DctTable nextTable;  // the full lookup of the escape and the unresolved codes
};

template <bool kIntra>
CodeTables ChooseCodeTables(DctTable next) {
  const int k = static_cast<int>(!kIntra ? CodeKind::kNonIntra
                                 : next == DctTable::kOne ? CodeKind::kIntraOne
                                                          : CodeKind::kIntraZero);
  return {&kCoefficientCodes.kinds[k], next};
}

// Below this quantiser_scale no level of the tables times a weight (at most
// 255) leaves the 16-bit range, so the loop need not saturate.
template <bool kMpeg2, bool kIntra>
bool NeedsSaturation(int32_t q) {
  return !kMpeg2 || ((kMaxTableFactor[kIntra] * 255 * q) >> (kIntra ? 4 : 5)) > 32767;
}

// For an ISO/IEC 11172-2 block: whether a coefficient of the tables can
// de-quantise to 0 or to a magnitude past 2047 with the matrix w and
// quantiser_scale q. When neither can happen, making the value odd is
// (m - 1) | 1 and no clamp is left to do.
template <bool kIntra>
bool Mpeg1NeedsClamp(const uint8_t* w, int32_t q) {
  uint8_t low = 255, high = 0;
  for (int32_t i = 0; i < 64; ++i) {
    low = std::min(low, w[i]);
    high = std::max(high, w[i]);
  }
  constexpr int32_t kShift = kIntra ? 3 : 4;
  constexpr int32_t kMinFactor = kIntra ? 1 : 3;
  return ((kMinFactor * low * q) >> kShift) < 1 || ((kMaxTableFactor[kIntra] * high * q) >> kShift) > 2047;
}

// The de-quantised value of a coefficient entry e of the tables with the
// weight times quantiser_scale w. Without saturation the sign is applied to
// the product: x = +-factor * w, and the division of ISO/IEC 13818-2
// 7.4.2.3, which truncates towards zero, is (x + 2^s - 1) >> s for a
// negative x; the top bits of e are the factor's sign bits, so e >> (32 -
// s) is that 2^s - 1 or 0. ISO/IEC 11172-2 2.4.4.1 / 2.4.4.2 make an even
// magnitude odd towards zero: (x - 2^s) >> s | 1 for a positive x and
// (x + 2^s - 1) >> s | 1 for a negative one (Mpeg1NeedsClamp rules out 0
// and the clamp).
template <bool kMpeg2, bool kIntra, bool kSaturate>
inline int16_t EntryValue(uint32_t e, int32_t w) {
  const int32_t factor = static_cast<int32_t>(e) >> 16;
  constexpr int32_t kShift = kMpeg2 ? (kIntra ? 4 : 5) : (kIntra ? 3 : 4);
  if constexpr (kSaturate) {
    return Dequantise<kMpeg2, kIntra>(factor < 0 ? -factor : factor, factor < 0, w);
  } else if constexpr (kMpeg2) {
    return static_cast<int16_t>((factor * w + static_cast<int32_t>(e >> (32 - kShift))) >> kShift);
  } else {
    const int32_t bias = (static_cast<int32_t>(e) >> 31) ^ -(1 << kShift);
    return static_cast<int16_t>(((factor * w + bias) >> kShift) | 1);
  }
}

// The coefficient loop below while eight held bytes follow, on the window s
// (at least 28 valid bits at s.bp). Most codes take one load of the table,
// the codes of 10 bits and more a second one from the long table; the
// escape is read from the window; what is left goes through the full
// lookup of nextTable. last is the scan index of the last coefficient
// written (one before the first free one). kNearEnd: the loop below goes on
// from s.bp and last + 1. extent collects ScanTable entries.
template <bool kMpeg2, bool kIntra, bool kSaturate>
[[gnu::always_inline]] inline FastResult WindowCoefficients(const uint8_t* buf, int64_t limit, BitWindow& s,
                                                            int32_t& last, int16_t* block, const uint16_t* wq,
                                                            const uint32_t* scan, const CodeTables& t,
                                                            uint32_t& extent) {
  int64_t bp = s.bp;
  uint64_t win = s.win;
  const KindCodes* codes = t.codes;
#if defined(__GNUC__)
  // One register for the tables, not a constant base plus the kind's
  // offset in two (which costs the loop a register and an add).
  asm("" : "+r"(codes));
#endif
  // One past the scan index of the last coefficient written: the next
  // coefficient's index is next + run, and scan[next - 1] is the entry of
  // the one just placed.
  uint64_t next = static_cast<uint64_t>(last + 1);
  FastResult result = FastResult::kNearEnd;
  if constexpr (!kIntra) {
    // The first coefficient of a non-intra block differs from the others
    // only in the codes that begin with 1 ('1s' is run 0, level 1).
    if (last < 0 && (win >> 63) != 0) {
      const uint32_t e = kCoefficientCodes.firstOne[(win >> 62) & 1];
      const uint32_t info = scan[0];
      extent |= info;
      block[info & 0xFF] = EntryValue<kMpeg2, kIntra, kSaturate>(e, wq[info & 0xFF]);
      next = 1;
      win <<= 2;
      bp += 2;
    }
  }
  for (;;) {
    // The bytes from bp on, loaded and shifted by bp & 7 while the code at
    // bp is decoded: shifted by the code's length they are the window of the
    // next code (at least 29 valid bits, as a code takes at most 28), so no
    // test of the bits left sits in the loop, and the chain from code to
    // code is a table load and a shift.
    const int64_t byte = bp >> 3;
    if (byte > limit) break;
    const uint64_t ahead = LoadWindow(buf, byte * 8) << (bp & 7);
    const size_t index = win >> 55;
    uint32_t e = codes->entry[index];
    uint64_t runPlusOne = codes->runPlusOne[index];
    if (e & kCodeOther) [[unlikely]] {
      if (e & kCodeEnd) {
        // ahead holds 64 bits from the byte of bp, of which the window of
        // the next block keeps at least 64 - 7 - 4.
        win = ahead << (e & 31);
        bp += e & 31;
        result = FastResult::kEnd;
        break;
      }
      if (e == kCodeLong) {
        const int32_t z = std::countl_zero(win);
        e = z < 12 ? codes->longEntry[(z - 6) * 32 + static_cast<int32_t>((win << (z + 1)) >> 59)] : kCodeUnresolved;
        runPlusOne = (e >> 8) & 0xFF;
      }
      if (e & kCodeOther) {
        uint32_t used;
        int32_t run;
        int32_t factor;
        bool negative;
        if (e == kCodeEscape) {
          if (!EscapeFromWindow<kMpeg2, kIntra>(win, used, run, factor, negative)) {
            result = FastResult::kError;
            break;
          }
        } else {
          const SpecialCode k = SpecialFromWindow<kMpeg2, kIntra>(win, ShortDctCodes(t.nextTable),
                                                                  LongDctCodes(t.nextTable), used, run, factor, negative);
          if (k != SpecialCode::kCoefficient) {
            win = ahead << used;
            bp += used;  // the bits taken before the end or the error
            result = k == SpecialCode::kEndOfBlock ? FastResult::kEnd : FastResult::kError;
            break;
          }
        }
        next += static_cast<uint32_t>(run) + 1;
        if (next > 64) {
          result = FastResult::kError;
          break;
        }
        const uint32_t info = scan[next - 1];
        extent |= info;
        const uint32_t j = info & 0xFF;
        block[j] = Dequantise<kMpeg2, kIntra>(factor, negative, wq[j]);
        win = ahead << used;
        bp += used;
        continue;
      }
    }
    next += runPlusOne;
    if (next > 64) {
      result = FastResult::kError;
      break;
    }
    const uint32_t info = scan[next - 1];
    extent |= info;
    const uint32_t j = info & 0xFF;
    block[j] = EntryValue<kMpeg2, kIntra, kSaturate>(e, wq[j]);
    const uint32_t used = e & 31;
    win = ahead << used;
    bp += used;
  }
  // After end_of_block the window goes on with the next block's bits.
  s.win = win;
  s.bp = bp;
  last = static_cast<int32_t>(next) - 1;
  return result;
}

// The weighting matrix of block ctx.blockIndex and the scan.
template <bool kMpeg2, bool kIntra>
const uint8_t* BlockMatrix(const MpegBlockContext& ctx) {
  const bool chromaMatrix = kMpeg2 && ctx.chromaFormat != 1 && ctx.blockIndex >= 4;
  return kIntra ? (chromaMatrix ? ctx.chromaIntraMatrix : ctx.intraMatrix)
                : (chromaMatrix ? ctx.chromaNonIntraMatrix : ctx.nonIntraMatrix);
}
template <bool kMpeg2>
const uint8_t* BlockScan(const MpegBlockContext& ctx) {
  return kMpeg2 && ctx.alternateScan ? kAlternateScan.data() : kZigZagScan.data();
}
template <bool kMpeg2>
const uint32_t* BlockScanTable(const MpegBlockContext& ctx) {
  return kMpeg2 && ctx.alternateScan ? kAlternateInfo.info : kZigZagInfo.info;
}
template <bool kMpeg2, bool kIntra>
DctTable NextTable(const MpegBlockContext& ctx) {
  return kMpeg2 && kIntra && ctx.intraVlcFormat ? DctTable::kOne : DctTable::kZeroNext;
}

template <bool kMpeg2, bool kIntra>
void SlowCoefficients(MpegBlockContext& ctx, int16_t* block, int32_t i, bool firstRead);

// The coefficient loop of ISO/IEC 13818-2 7.2.2 (ISO/IEC 11172-2 2.4.3.7),
// with the inverse quantisation of 7.4.2 (2.4.4.1, 2.4.4.2) applied to each
// coefficient as it is decoded.
template <bool kMpeg2, bool kIntra>
void CoefficientLoop(MpegBlockContext& ctx, int16_t* block) {
  const int32_t start = kIntra ? 1 : 0;
  // Data partitioning switches partitions inside the block: the loop below.
  const bool partitioned = kMpeg2 && ctx.dataPartitioning && ctx.layer == 0;
  if (ctx.plainPaths || partitioned || ctx.readers[ctx.layer] == nullptr) {
    SlowCoefficients<kMpeg2, kIntra>(ctx, block, start, false);
    return;
  }
  CMpegBitReader& r = *ctx.readers[ctx.layer];
  const int32_t q = ctx.quantiserScale;
  const CodeTables t = ChooseCodeTables<kIntra>(NextTable<kMpeg2, kIntra>(ctx));
  BitWindow s;
  s.bp = static_cast<int64_t>(r.pos) * 8 + r.bitPos;
  int32_t last = start - 1;
  const int64_t limit = static_cast<int64_t>(r.end) - 8;
  FastResult f = FastResult::kNearEnd;
  if (r.pos >= 0 && Refill(s, r.buffer, limit)) {
    ScaledMatrix m;
    m.Fill(BlockMatrix<kMpeg2, kIntra>(ctx), q);
    const uint32_t* const scan = BlockScanTable<kMpeg2>(ctx);
    uint32_t extent = 0;  // a single block's callers take the whole block
    f = NeedsSaturation<kMpeg2, kIntra>(q)
            ? WindowCoefficients<kMpeg2, kIntra, true>(r.buffer, limit, s, last, block, m.wq, scan, t, extent)
            : WindowCoefficients<kMpeg2, kIntra, false>(r.buffer, limit, s, last, block, m.wq, scan, t, extent);
  }
  r.pos = static_cast<int32_t>(s.bp >> 3);
  r.bitPos = static_cast<uint8_t>(s.bp & 7);
  if (f == FastResult::kError) ctx.error = true;
  if (f == FastResult::kNearEnd) SlowCoefficients<kMpeg2, kIntra>(ctx, block, last + 1, last + 1 != start);
}

// The coefficient loop on the reader, from scan index i on (firstRead: the
// first coefficient of the block was read already).
template <bool kMpeg2, bool kIntra>
void SlowCoefficients(MpegBlockContext& ctx, int16_t* block, int32_t i, bool firstRead) {
  const uint8_t* w = BlockMatrix<kMpeg2, kIntra>(ctx);
  const uint8_t* scan = BlockScan<kMpeg2>(ctx);
  const int32_t q = ctx.quantiserScale;
  const DctTable next = NextTable<kMpeg2, kIntra>(ctx);
  DctTable table = kIntra || firstRead ? next : DctTable::kZeroFirst;
  // Data partitioning: after this many coefficients the rest of the block
  // comes from the second partition (ISO/IEC 13818-2 7.10.1).
  const int32_t switchAfter = kMpeg2 && ctx.dataPartitioning && ctx.layer == 0
                                  ? static_cast<int32_t>(ctx.priorityBreakpoint) - 63
                                  : -1;
  const DctEntry* const shortFirst = ShortDctCodes(table);
  const DctEntry* const shortNext = ShortDctCodes(next);
  const DctEntry* const longFirst = LongDctCodes(table);
  const DctEntry* const longNext = LongDctCodes(next);
  int32_t count = 0;
  for (;;) {
    if (ctx.readers[ctx.layer] == nullptr) {
      ctx.error = true;  // a second partition was asked for but not given
      return;
    }
    CMpegBitReader& r = *ctx.readers[ctx.layer];
    int32_t ok;
    const uint32_t v = r.PeekBits(16, &ok);
    DctEntry e;
    if (ctx.plainPaths)
      e = LookupDctCoefficient(ok == 1 ? v : 0, table);
    else if (ok != 1)
      e = DctEntry{0, 0, 0};
    else if (v >= 1024)
      e = (table == next ? shortNext : shortFirst)[v >> 8];
    else
      e = (table == next ? longNext : longFirst)[v];
    table = next;
    if (e.length == 0) {
      ctx.error = true;  // 12 or more leading zeros, or data ended
      return;
    }
    int32_t run;
    int32_t level;
    bool negative;
    if (e.run == kDctEndOfBlock) {
      r.AdvanceBits(e.length);
      return;
    }
    if (e.run == kDctEscape) {
      r.AdvanceBits(6);
      run = static_cast<int32_t>(GetBitsLong(r, 6));
      if constexpr (kMpeg2) {
        if (!Mpeg2EscapeLevel(static_cast<int32_t>(GetBitsLong(r, 12)), level, negative)) {
          ctx.error = true;
          return;
        }
      } else {
        const int32_t code = static_cast<int32_t>(GetBitsLong(r, 8));
        const int32_t low = Mpeg1EscapeIsLong(code) ? static_cast<int32_t>(GetBitsLong(r, 8)) : 0;
        Mpeg1EscapeLevel(code, low, level, negative);
      }
    } else {
      run = e.run;
      level = e.level;
      if (e.length < 16) {
        negative = ((v >> (15 - e.length)) & 1) != 0;
        r.AdvanceBits(e.length + 1);
      } else {
        r.AdvanceBits(e.length);
        negative = GetBitsLong(r, 1) != 0;
      }
    }
    i += run;
    if (i > 63) {
      ctx.error = true;
      return;
    }
    const int32_t j = scan[i];
    const int32_t weight = w[j];
    if constexpr (kMpeg2) {
      // ISO/IEC 13818-2 7.4.2.3 on the magnitude (the division truncates
      // towards zero). The full-precision value is saturated to 16 bits;
      // ClampAndToggle saturates to [-2048, 2047] later, which gives the
      // result of 7.4.3 for every level and weight.
      const int32_t m = kIntra ? (level * weight * q) >> 4 : ((2 * level + 1) * weight * q) >> 5;
      block[j] = Saturate16(negative ? -m : m);
    } else {
      const int32_t m = kIntra ? (level * weight * q) >> 3 : ((2 * level + 1) * weight * q) >> 4;
      block[j] = Mpeg1Value(m, negative);
    }
    ++i;
    if (++count == switchAfter) ctx.layer = 1;
  }
}

template <bool kMpeg2, bool kIntra>
bool ParseBlock(MpegBlockContext& ctx, int16_t* block);

// Zeroes n blocks of 64 coefficients in 32-byte stores (two 16-byte ones
// where the build has no 256-bit registers).
inline void ZeroWholeBlocks(int16_t (*blocks)[64], int32_t n) {
  typedef int16_t Half __attribute__((vector_size(32), aligned(16)));
  for (int32_t b = 0; b < n; ++b) {
    Half* const halves = reinterpret_cast<Half*>(blocks[b]);
    for (int k = 0; k < 4; ++k) halves[k] = Half{};
  }
}

// The coded blocks of todo (block b at bit 31 - b) on the reader, each
// through its block decoder, with the whole block as its extent.
template <bool kMpeg2, bool kIntra>
[[gnu::noinline]] bool BlocksOnReader(MpegBlockContext& ctx, uint32_t todo, int16_t (*blocks)[64], uint32_t& mask,
                                      uint16_t* extents) {
  for (; todo != 0; todo &= 0x7FFFFFFFu >> std::countl_zero(todo)) {
    const int32_t b = std::countl_zero(todo);
    mask |= 1u << b;
    ctx.blockIndex = static_cast<uint8_t>(b);
    extents[b] = kWholeBlockExtent;
    ZeroWholeBlocks(blocks + b, 1);
    if (!ParseBlock<kMpeg2, kIntra>(ctx, blocks[b])) return false;
  }
  return true;
}

// The blocks of one macroblock on one window (see ParseMacroblockBlocks):
// the reader is brought up to date at the end, or before a block whose bits
// the window cannot show, which the per-block decoders then take.
template <bool kMpeg2, bool kIntra>
[[gnu::always_inline]] inline bool MacroblockBlocks(MpegBlockContext& ctx, uint32_t pattern, int32_t blockCount,
                                                    int16_t (*blocks)[64], uint16_t& maskOut, uint16_t* extents) {
  CMpegBitReader& r = *ctx.readers[ctx.layer];
  const int32_t q = ctx.quantiserScale;
  const CodeTables t = ChooseCodeTables<kIntra>(NextTable<kMpeg2, kIntra>(ctx));
  bool saturate;
  if constexpr (kMpeg2)
    saturate = NeedsSaturation<kMpeg2, kIntra>(q);
  else
    saturate = Mpeg1NeedsClamp<kIntra>(BlockMatrix<kMpeg2, kIntra>(ctx), q);
  const uint32_t* const scan = BlockScanTable<kMpeg2>(ctx);
  const uint8_t* const buf = r.buffer;
  const int64_t limit = static_cast<int64_t>(r.end) - 8;
  const int32_t shift = kMpeg2 ? 3 - (ctx.intraDcPrecision & 3) : 3;
  const bool dPicture = kIntra && ctx.dPicture;
  int16_t* const dcPred = ctx.dcDctPred;
  // The luminance matrix serves every block but the chrominance ones of
  // 4:2:2 and 4:4:4 (BlockMatrix).
  const bool chromaMatrix = kMpeg2 && ctx.chromaFormat != 1;
  ScaledMatrix luma, chroma;
  luma.Fill(kIntra ? ctx.intraMatrix : ctx.nonIntraMatrix, q);
  if (chromaMatrix) chroma.Fill(kIntra ? ctx.chromaIntraMatrix : ctx.chromaNonIntraMatrix, q);
  const uint16_t* const matrices[2] = {luma.wq, chromaMatrix ? chroma.wq : luma.wq};
  // Every coded block is zeroed before it is decoded; the others only where
  // a second layer's blocks are added to them (SNR scalability).
  if (ctx.readers[1] != nullptr) ZeroWholeBlocks(blocks, blockCount);
  // Block b's bit of the pattern to bit 31 - b.
  uint32_t todo = blockCount > 0 ? pattern << (32 - blockCount) : 0;
  uint32_t mask = 0;
  BitWindow s;
  s.bp = static_cast<int64_t>(r.pos) * 8 + r.bitPos;
  bool ok = true;
  if (todo == 0 || r.pos < 0 || !Refill(s, buf, limit)) {
    ok = BlocksOnReader<kMpeg2, kIntra>(ctx, todo, blocks, mask, extents);
    maskOut = static_cast<uint16_t>(mask);
    return ok && !ctx.error;
  }
  for (; todo != 0; todo &= 0x7FFFFFFFu >> std::countl_zero(todo)) {
    const int32_t b = std::countl_zero(todo);
    int16_t* const block = blocks[b];
    ZeroWholeBlocks(blocks + b, 1);
    mask |= 1u << b;
    int32_t last = -1;
    uint32_t extent = 0;
    if constexpr (kIntra) {
      const int32_t cc = Component(b);
      int32_t used;
      const int32_t delta = DcDeltaFromBits(s.win, cc, &used);
      s.win <<= used;
      s.bp += used;
      const int16_t pred = static_cast<int16_t>(dcPred[cc] + delta);
      dcPred[cc] = pred;
      block[0] = Saturate16(static_cast<int32_t>(pred) * (1 << shift));
      extent = kZigZagInfo.info[0];
      if (dPicture) {
        // No codes follow the DC to move the window on: it is loaded again.
        extents[b] = static_cast<uint16_t>(extent >> 8);
        if (!Refill(s, buf, limit)) {
          r.pos = static_cast<int32_t>(s.bp >> 3);
          r.bitPos = static_cast<uint8_t>(s.bp & 7);
          ok = BlocksOnReader<kMpeg2, kIntra>(ctx, todo & (0x7FFFFFFFu >> b), blocks, mask, extents);
          maskOut = static_cast<uint16_t>(mask);
          return ok && !ctx.error;
        }
        continue;
      }
      last = 0;
    }
    const uint16_t* const wq = matrices[b >= 4];
    const FastResult f =
        saturate ? WindowCoefficients<kMpeg2, kIntra, true>(buf, limit, s, last, block, wq, scan, t, extent)
                 : WindowCoefficients<kMpeg2, kIntra, false>(buf, limit, s, last, block, wq, scan, t, extent);
    if (f == FastResult::kEnd) [[likely]] {
      extents[b] = static_cast<uint16_t>(extent >> 8);
      continue;
    }
    extents[b] = kWholeBlockExtent;
    r.pos = static_cast<int32_t>(s.bp >> 3);
    r.bitPos = static_cast<uint8_t>(s.bp & 7);
    if (f == FastResult::kError) {
      ctx.error = true;
      maskOut = static_cast<uint16_t>(mask);
      return false;
    }
    // Near the end of the held bytes: this block and the rest on the reader.
    ctx.blockIndex = static_cast<uint8_t>(b);
    SlowCoefficients<kMpeg2, kIntra>(ctx, block, last + 1, last + 1 != (kIntra ? 1 : 0));
    ok = !ctx.error && BlocksOnReader<kMpeg2, kIntra>(ctx, todo & (0x7FFFFFFFu >> b), blocks, mask, extents);
    maskOut = static_cast<uint16_t>(mask);
    return ok && !ctx.error;
  }
  r.pos = static_cast<int32_t>(s.bp >> 3);
  r.bitPos = static_cast<uint8_t>(s.bp & 7);
  maskOut = static_cast<uint16_t>(mask);
  return !ctx.error;
}

}  // namespace

// ISO/IEC 11172-2 2.4.2.8 and 2.4.4.1.
bool ParseIntraBlockV1(MpegBlockContext& ctx, int16_t* block) {
  if (ctx.readers[ctx.layer] == nullptr) return !(ctx.error = true);
  block[0] = IntraDc(ctx, *ctx.readers[ctx.layer], 3);
  if (!ctx.dPicture && !ctx.error) CoefficientLoop<false, true>(ctx, block);
  return !ctx.error;
}

// ISO/IEC 13818-2 6.2.6, 7.2.1 and 7.4.1.
bool ParseIntraBlockV2(MpegBlockContext& ctx, int16_t* block) {
  // With a breakpoint below 64 the whole block, DC included, is in the
  // second partition.
  if (ctx.dataPartitioning && ctx.priorityBreakpoint < 64) ctx.layer = 1;
  if (ctx.readers[ctx.layer] == nullptr) return !(ctx.error = true);
  block[0] = IntraDc(ctx, *ctx.readers[ctx.layer], 3 - (ctx.intraDcPrecision & 3));
  if (!ctx.dPicture && !ctx.error) CoefficientLoop<true, true>(ctx, block);
  return !ctx.error;
}

// ISO/IEC 11172-2 2.4.2.8 and 2.4.4.2.
bool ParseInterBlockV1(MpegBlockContext& ctx, int16_t* block) {
  CoefficientLoop<false, false>(ctx, block);
  return !ctx.error;
}

// ISO/IEC 13818-2 6.2.6 and 7.4.2.
bool ParseInterBlockV2(MpegBlockContext& ctx, int16_t* block) {
  if (ctx.dataPartitioning && ctx.priorityBreakpoint < 64) ctx.layer = 1;
  CoefficientLoop<true, false>(ctx, block);
  return !ctx.error;
}

namespace {

template <bool kMpeg2, bool kIntra>
bool ParseBlock(MpegBlockContext& ctx, int16_t* block) {
  if constexpr (kIntra)
    return kMpeg2 ? ParseIntraBlockV2(ctx, block) : ParseIntraBlockV1(ctx, block);
  else
    return kMpeg2 ? ParseInterBlockV2(ctx, block) : ParseInterBlockV1(ctx, block);
}

}  // namespace

namespace {

[[gnu::always_inline]] inline bool ParseBlocksOfMacroblock(MpegBlockContext& ctx, bool mpeg2, bool intra,
                                                           uint32_t pattern, int32_t blockCount,
                                                           int16_t (*blocks)[64], uint16_t& mask,
                                                           uint16_t* extents) {
  mask = 0;
  if (ctx.plainPaths || ctx.dataPartitioning || ctx.readers[ctx.layer] == nullptr) {
    const uint8_t startLayer = ctx.layer;
    ZeroWholeBlocks(blocks, blockCount);
    for (int32_t b = 0; b < blockCount; ++b) {
      extents[b] = kWholeBlockExtent;
      if (!(pattern & (1u << (blockCount - 1 - b)))) continue;
      mask = static_cast<uint16_t>(mask | (1u << b));
      ctx.layer = startLayer;
      ctx.blockIndex = static_cast<uint8_t>(b);
      const bool ok = intra ? (mpeg2 ? ParseIntraBlockV2(ctx, blocks[b]) : ParseIntraBlockV1(ctx, blocks[b]))
                            : (mpeg2 ? ParseInterBlockV2(ctx, blocks[b]) : ParseInterBlockV1(ctx, blocks[b]));
      if (!ok || ctx.error) return false;
    }
    return true;
  }
  if (intra)
    return mpeg2 ? MacroblockBlocks<true, true>(ctx, pattern, blockCount, blocks, mask, extents)
                 : MacroblockBlocks<false, true>(ctx, pattern, blockCount, blocks, mask, extents);
  return mpeg2 ? MacroblockBlocks<true, false>(ctx, pattern, blockCount, blocks, mask, extents)
               : MacroblockBlocks<false, false>(ctx, pattern, blockCount, blocks, mask, extents);
}

}  // namespace

bool ParseMacroblockBlocks(MpegBlockContext& ctx, bool mpeg2, bool intra, uint32_t pattern, int32_t blockCount,
                           int16_t (*blocks)[64], uint16_t& mask, uint16_t* extents) {
  return ParseBlocksOfMacroblock(ctx, mpeg2, intra, pattern, blockCount, blocks, mask, extents);
}

#if FV_HAVE_PARSE_BLOCKS_V3
// The coefficient loop shifts by a code's length and counts leading zeros
// on every code: with the BMI2 and LZCNT instructions of x86-64-v3 each is
// one instruction. The same integer code, built for that level.
__attribute__((target("arch=x86-64-v3"))) bool ParseMacroblockBlocksV3(MpegBlockContext& ctx, bool mpeg2,
                                                                       bool intra, uint32_t pattern,
                                                                       int32_t blockCount, int16_t (*blocks)[64],
                                                                       uint16_t& mask, uint16_t* extents) {
  return ParseBlocksOfMacroblock(ctx, mpeg2, intra, pattern, blockCount, blocks, mask, extents);
}
#endif
