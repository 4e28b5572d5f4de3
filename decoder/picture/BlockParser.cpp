// The four block decoders: ISO/IEC 11172-2 and ISO/IEC 13818-2, intra and
// non-intra, sharing one coefficient loop.
#include "BlockParser.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "VlcReaders.h"
#include "VlcTables.h"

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

// The intra DC of ISO/IEC 13818-2 7.2.1 (ISO/IEC 11172-2 2.4.4.1): updates
// the predictor and returns the de-quantised DC. The predictor starts at 0;
// the store step adds the offset of 128.
int16_t IntraDc(MpegBlockContext& ctx, CMpegBitReader& r, int32_t shift) {
  const int32_t cc = Component(ctx.blockIndex);
  const int32_t delta = cc == 0 ? ReadLumaDcDelta(r, ctx.error) : ReadChromaDcDelta(r, ctx.error);
  int16_t& pred = ctx.dcDctPred[cc];
  pred = static_cast<int16_t>(pred + delta);
  return Saturate16(static_cast<int32_t>(pred) * (1 << shift));
}

enum class FastResult { kEnd, kError, kNearEnd };

// One coefficient from the top bits of win (at least 28 valid): false at
// end_of_block (length in used) or on an error (error set).
template <bool kMpeg2, bool kIntra>
inline bool DecodeFromWindow(uint64_t win, const DctEntry* shortCodes, const DctEntry* longCodes, uint32_t& used,
                             int32_t& i, int16_t* block, const uint8_t* w, const uint8_t* scan, int32_t q,
                             bool& error) {
  const uint32_t v = static_cast<uint32_t>(win >> 48);
  const DctEntry e = v >= 1024 ? shortCodes[v >> 8] : longCodes[v];
  if (e.length == 0) {
    used = 0;
    error = true;
    return false;
  }
  if (e.run == kDctEndOfBlock) {
    used = e.length;
    return false;
  }
  int32_t run;
  int32_t level;
  bool negative;
  if (e.run == kDctEscape) {
    run = static_cast<int32_t>((win >> 52) & 63);
    if constexpr (kMpeg2) {
      const int32_t code = static_cast<int32_t>((win >> 40) & 0xFFF);
      used = 24;
      if ((code & 0x7FF) == 0) {
        error = true;
        return false;
      }
      negative = code >= 2048;
      level = negative ? 4096 - code : code;
    } else {
      const int32_t code = static_cast<int32_t>((win >> 44) & 0xFF);
      int32_t signedLevel;
      used = 20;
      if (code == 0) {
        signedLevel = static_cast<int32_t>((win >> 36) & 0xFF);
        used = 28;
      } else if (code == 128) {
        signedLevel = static_cast<int32_t>((win >> 36) & 0xFF) - 256;
        used = 28;
      } else {
        signedLevel = code >= 128 ? code - 256 : code;
      }
      negative = signedLevel < 0;
      level = negative ? -signedLevel : signedLevel;
    }
  } else {
    run = e.run;
    level = e.level;
    negative = ((win >> (63 - e.length)) & 1) != 0;
    used = e.length + 1u;
  }
  i += run;
  if (i > 63) {
    error = true;
    return false;
  }
  const int32_t j = scan[i];
  const int32_t weight = w[j];
  if constexpr (kMpeg2) {
    const int32_t m = kIntra ? (level * weight * q) >> 4 : ((2 * level + 1) * weight * q) >> 5;
    block[j] = Saturate16(negative ? -m : m);
  } else {
    const int32_t m = kIntra ? (level * weight * q) >> 3 : ((2 * level + 1) * weight * q) >> 4;
    block[j] = Mpeg1Value(m, negative);
  }
  ++i;
  return true;
}

// The coefficient loop below while eight held bytes follow: one 64-bit
// window holds every bit a coefficient can take (at most 28), kept in a
// register and loaded again only when fewer bits remain, so the load stays
// off the chain from one code to the next. (pos, bit) advance with the
// codes (bit may exceed 7 at the end). kNearEnd: the loop below goes on
// from (pos, bit) and i.
template <bool kMpeg2, bool kIntra>
FastResult FastCoefficients(const uint8_t* buf, int32_t limit, int32_t& pos, uint32_t& bit, int32_t& i,
                            int16_t* block, const uint8_t* w, const uint8_t* scan, int32_t q,
                            const DctEntry* shortFirst, const DctEntry* longFirst, const DctEntry* shortNext,
                            const DctEntry* longNext) {
  uint64_t win = 0;
  int32_t avail = 0;
  bool error = false;
  uint32_t used = 0;
  bool first = true;
  for (;;) {
    if (avail < 28) {
      if (pos < 0 || pos > limit) return FastResult::kNearEnd;
      std::memcpy(&win, buf + pos, sizeof win);
      if constexpr (std::endian::native == std::endian::little) win = __builtin_bswap64(win);
      win <<= bit;
      avail = 64 - static_cast<int32_t>(bit);
    }
    const bool more = first ? DecodeFromWindow<kMpeg2, kIntra>(win, shortFirst, longFirst, used, i, block, w, scan,
                                                                q, error)
                            : DecodeFromWindow<kMpeg2, kIntra>(win, shortNext, longNext, used, i, block, w, scan,
                                                                q, error);
    first = false;
    if (!more) {
      bit += used;  // the bits taken before the end or the error
      return error ? FastResult::kError : FastResult::kEnd;
    }
    win <<= used;
    avail -= static_cast<int32_t>(used);
    bit += used;
    pos += static_cast<int32_t>(bit >> 3);
    bit &= 7;
  }
}

// The coefficient loop of ISO/IEC 13818-2 7.2.2 (ISO/IEC 11172-2 2.4.3.7),
// with the inverse quantisation of 7.4.2 (2.4.4.1, 2.4.4.2) applied to each
// coefficient as it is decoded.
template <bool kMpeg2, bool kIntra>
void CoefficientLoop(MpegBlockContext& ctx, int16_t* block) {
  const bool chromaMatrix = kMpeg2 && ctx.chromaFormat != 1 && ctx.blockIndex >= 4;
  const uint8_t* w = kIntra ? (chromaMatrix ? ctx.chromaIntraMatrix : ctx.intraMatrix)
                            : (chromaMatrix ? ctx.chromaNonIntraMatrix : ctx.nonIntraMatrix);
  const uint8_t* scan = kMpeg2 && ctx.alternateScan ? kAlternateScan.data() : kZigZagScan.data();
  const int32_t q = ctx.quantiserScale;
  const DctTable next = kMpeg2 && kIntra && ctx.intraVlcFormat ? DctTable::kOne : DctTable::kZeroNext;
  DctTable table = kIntra ? next : DctTable::kZeroFirst;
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
  int32_t i = kIntra ? 1 : 0;
  if (!ctx.plainPaths && switchAfter < 0 && ctx.readers[ctx.layer] != nullptr) {
    CMpegBitReader& r = *ctx.readers[ctx.layer];
    int32_t pos = r.pos;
    uint32_t bit = r.bitPos;
    const FastResult f = FastCoefficients<kMpeg2, kIntra>(r.buffer, r.end - 8, pos, bit, i, block, w, scan, q,
                                                          shortFirst, longFirst, shortNext, longNext);
    r.pos = pos + static_cast<int32_t>(bit >> 3);
    r.bitPos = static_cast<uint8_t>(bit & 7);
    if (f == FastResult::kError) ctx.error = true;
    if (f != FastResult::kNearEnd) return;
    if (i != (kIntra ? 1 : 0)) table = next;  // a coefficient was read
  }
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
        // ISO/IEC 13818-2 Table B.16: 12-bit two's complement level; 0 and
        // -2048 are forbidden.
        const int32_t code = static_cast<int32_t>(GetBitsLong(r, 12));
        if ((code & 0x7FF) == 0) {
          ctx.error = true;
          return;
        }
        negative = code >= 2048;
        level = negative ? 4096 - code : code;
      } else {
        // ISO/IEC 11172-2 2.4.3.7: an 8-bit level, or 0 / 128 followed by
        // the low 8 bits of a positive / negative level.
        const int32_t code = static_cast<int32_t>(GetBitsLong(r, 8));
        int32_t signedLevel;
        if (code == 0) {
          signedLevel = static_cast<int32_t>(GetBitsLong(r, 8));
        } else if (code == 128) {
          signedLevel = static_cast<int32_t>(GetBitsLong(r, 8)) - 256;
        } else {
          signedLevel = code >= 128 ? code - 256 : code;
        }
        negative = signedLevel < 0;
        level = negative ? -signedLevel : signedLevel;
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
