// Macroblock-layer code readers over the lookup tables of VlcTables.cpp.
#include "decoder/picture/VlcReaders.h"

#include <array>

namespace {

// Shows n bits; 0 when the reader cannot supply them.
uint32_t Show(CMpegBitReader& r, int32_t n) {
  int32_t ok;
  const uint32_t v = r.PeekBits(n, &ok);
  return ok == 1 ? v : 0;
}

// Skips the length of a decoded entry and returns its value.
int32_t Take(CMpegBitReader& r, VlcEntry e) {
  r.AdvanceBits(e.length);
  return e.value;
}

}  // namespace

// ISO/IEC 13818-2 6.2.5 (macroblock_escape) and ISO/IEC 11172-2 2.4.2.7
// (macroblock_stuffing), Table B.1.
int32_t ReadAddressIncrementCode(CMpegBitReader& r, bool& error) {
  // Sum of the escapes read so far, 33 for each; the code that ends the loop adds its own 1 to 33
  // on top.
  int32_t increment = 0;
  for (;;) {
    const uint32_t v = Show(r, 11);
    // The top bit of the 11 shown is set, which is the whole one-bit code for increment 1. After
    // two escapes this returns 66 + 1 = 67.
    if (v >= 1024) {
      r.AdvanceBits(1);
      return increment + 1;
    }
    if (v >= 128) return increment + Take(r, kAddressIncrement5[v >> 6]);
    if (v >= 24) return increment + Take(r, kAddressIncrement11[v - 24]);
    // Stuffing is skipped without touching the sum, so it may stand before or between escapes.
    if (v == 15) {
      r.AdvanceBits(11);
      continue;
    }
    if (v == 8) {
      r.AdvanceBits(11);
      // A damaged stream could escape without end; beyond any picture width
      // (at most 0x3FFF samples, 1024 macroblocks) the code is broken.
      if (increment > 33 * 1024) {
        error = true;
        return 1;
      }
      increment += 33;
      continue;
    }
    // The offending bits are not skipped, but stuffing and escapes taken in earlier rounds stay
    // consumed. Data that runs out also ends here, since Show then gives 0.
    error = true;
    return 1;
  }
}

// ISO/IEC 13818-2 6.3.17.1, Tables B.2 to B.8; ISO/IEC 11172-2 Table B.2d.
uint8_t ReadMbTypeCode(CMpegBitReader& r, int32_t pictureCodingType, int32_t scalableMode,
                       bool spatialScalableExtension, bool& error) {
  // Tested before the picture type, so with mode 3 the type is not looked at, not even to reject
  // an unknown one.
  if (scalableMode == 3) {
    const uint32_t v = Show(r, 3);
    if (v == 0) {
      error = true;
      return 0;
    }
    return static_cast<uint8_t>(Take(r, kMbTypeSnr3[v]));
  }
  switch (pictureCodingType) {
    case 1: {
      if (spatialScalableExtension) {
        const uint32_t v = Show(r, 4);
        if (v == 0) {
          error = true;
          return 0;
        }
        return static_cast<uint8_t>(Take(r, kMbTypeSpatialI4[v]));
      }
      const uint32_t v = Show(r, 2);
      if (v >= 2) {
        r.AdvanceBits(1);
        return MB_INTRA;
      }
      if (v == 1) {
        r.AdvanceBits(2);
        return MB_QUANT | MB_INTRA;
      }
      // The flags accompany the error, and row 0 of kMbTypeCodes holds the same flags with 0 bits
      // for this case. Keep the two in step.
      error = true;
      return MB_QUANT | MB_INTRA;
    }
    case 2: {
      if (spatialScalableExtension) {
        const uint32_t v = Show(r, 7);
        // The top 4 of the 7 shown bits pick the entry: 16..127 becomes index 2..15. Smaller
        // values need all 7 bits and index the second table directly.
        if (v >= 16) return static_cast<uint8_t>(Take(r, kMbTypeSpatialP4[v >> 3]));
        if (v >= 2) return static_cast<uint8_t>(Take(r, kMbTypeSpatialP7[v]));
        error = true;
        return 0;
      }
      const uint32_t v = Show(r, 6);
      if (v >= 8) return static_cast<uint8_t>(Take(r, kMbTypeP3[v >> 3]));
      if (v >= 1) return static_cast<uint8_t>(Take(r, kMbTypeP6[v]));
      error = true;
      return 0;
    }
    case 3: {
      if (spatialScalableExtension) {
        const uint32_t v = Show(r, 9);
        if (v >= 64) return static_cast<uint8_t>(Take(r, kMbTypeSpatialB4[v >> 5]));
        if (v >= 16) return static_cast<uint8_t>(Take(r, kMbTypeSpatialB7[v >> 2]));
        if (v >= 8) return static_cast<uint8_t>(Take(r, kMbTypeSpatialB9[v]));
        error = true;
        return 0;
      }
      const uint32_t v = Show(r, 6);
      if (v >= 8) return static_cast<uint8_t>(Take(r, kMbTypeB4[v >> 2]));
      if (v >= 1) return static_cast<uint8_t>(Take(r, kMbTypeB6[v]));
      error = true;
      return 0;
    }
    case 4: {
      if (Show(r, 1) == 1) {
        r.AdvanceBits(1);
        return MB_INTRA;
      }
      error = true;
      return MB_INTRA;
    }
    default:
      error = true;
      return 0;
  }
}

// ISO/IEC 13818-2 6.2.5.3, Table B.9.
int32_t ReadPatternCode(CMpegBitReader& r, bool& error) {
  const uint32_t v = Show(r, 9);
  // The longest code has 9 bits, so shorter ones are found by dropping the low bits that belong to
  // what follows: 128..511 gives index 8..31, and 8..127 below gives 4..63.
  if (v >= 128) return Take(r, kPattern5[v >> 4]);
  if (v >= 8) return Take(r, kPattern8[v >> 1]);
  if (v >= 1) return Take(r, kPattern9[v]);
  error = true;
  return 0;
}

// Filled at program start from the same small tables and with the same range bounds as
// ReadMbTypeCode, so a changed bound there must be changed here too.
const std::array<std::array<MbTypeEntry, 64>, 3> kMbTypeCodes = [] {
  std::array<std::array<MbTypeEntry, 64>, 3> t{};
  auto entry = [](VlcEntry e) { return MbTypeEntry{static_cast<uint8_t>(e.value), static_cast<uint8_t>(e.length)}; };
  for (uint32_t v = 0; v < 64; ++v) {
    t[0][v] = v >= 32 ? MbTypeEntry{MB_INTRA, 1}
              : v >= 16 ? MbTypeEntry{MB_QUANT | MB_INTRA, 2}
                        : MbTypeEntry{MB_QUANT | MB_INTRA, 0};
    t[1][v] = v >= 8 ? entry(kMbTypeP3[v >> 3]) : v >= 1 ? entry(kMbTypeP6[v]) : MbTypeEntry{0, 0};
    t[2][v] = v >= 8 ? entry(kMbTypeB4[v >> 2]) : v >= 1 ? entry(kMbTypeB6[v]) : MbTypeEntry{0, 0};
  }
  return t;
}();

const std::array<PatternEntry, 512> kPatternCodes = [] {
  std::array<PatternEntry, 512> t{};
  // Starts at 1 so that entry 0 keeps its zero initialisation, whose 0 bits mean no code.
  for (uint32_t v = 1; v < 512; ++v) {
    const VlcEntry e = v >= 128 ? kPattern5[v >> 4] : v >= 8 ? kPattern8[v >> 1] : kPattern9[v];
    t[v] = {static_cast<uint8_t>(e.value), static_cast<uint8_t>(e.length)};
  }
  return t;
}();

// ISO/IEC 13818-2 6.2.5.2.1, Table B.10.
const std::array<MotionCodeEntry, 1024> kMotionCodes = [] {
  std::array<MotionCodeEntry, 1024> t{};
  for (uint32_t w = 0; w < 1024; ++w) {
    if (w >= 512) {
      t[w] = {0, 1};
      continue;
    }
    VlcEntry e{0, 0};
    // Below 512 the first of the ten bits is 0, so w equals the nine bits after it and can be
    // compared with the bounds of the kMotionCode tables unchanged.
    if (w >= 64)
      e = kMotionCode3[w >> 6];
    else if (w >= 24)
      e = kMotionCode6[w >> 3];
    else if (w >= 12)
      e = kMotionCode9[w - 12];
    else
      continue;
    // The table length leaves out the leading 0 and the sign bit; the 2 adds both.
    t[w] = {e.value, static_cast<uint8_t>(e.length + 2)};
  }
  return t;
}();

int32_t ReadMotionCodeVlc(CMpegBitReader& r, bool& error) {
  // With eight bytes held between pos and end the 32-bit peek cannot run short, so it goes without
  // the ok flag. Near the end of the data, or with plainBits set, the checked path below does the
  // work.
  if (!r.plainBits && r.pos + 8 <= r.end) {
    // Code and sign from one look at the next 32 bits (at most 12 taken).
    const uint32_t v = r.PeekBits(32);
    const MotionCodeEntry e = kMotionCodes[v >> 22];
    if (e.bits == 0) {
      error = true;
      return 0;
    }
    r.AdvanceBits(e.bits);
    // The sign is the last of the e.bits bits. For '011' e.bits is 3, v >> 29 is 3 and its low bit
    // 1 makes the result -1; '010' gives 1.
    return ((v >> (32 - e.bits)) & 1) != 0 ? -e.value : e.value;
  }
  const uint32_t w = Show(r, 10);
  if (w >= 512) {
    r.AdvanceBits(1);
    return 0;
  }
  VlcEntry e;
  if (w >= 64) {
    e = kMotionCode3[w >> 6];
  } else if (w >= 24) {
    e = kMotionCode6[w >> 3];
  } else if (w >= 12) {
    e = kMotionCode9[w - 12];
  } else {
    error = true;
    return 0;
  }
  // Skips the leading 0 and the magnitude, leaving the reader on the sign bit. If that bit cannot
  // be supplied, GetBitsLong gives 0 and the value stays positive.
  r.AdvanceBits(1 + e.length);
  const uint32_t sign = GetBitsLong(r, 1);
  return sign ? -e.value : e.value;
}

// ISO/IEC 13818-2 6.2.5.2.1, Table B.11.
int32_t ReadDualPrimeDelta(CMpegBitReader& r, bool& error) {
  const uint32_t v = Show(r, 2);
  // One bit '0' is the code for 0; '10' gives 1 and '11' gives -1. Every pattern is a code, so
  // error is left untouched.
  if (v < 2) {
    r.AdvanceBits(1);
    return 0;
  }
  r.AdvanceBits(2);
  return v == 3 ? -1 : 1;
}

namespace {

// ISO/IEC 13818-2 7.2.1: dct_dc_differential of `size` bits.
int32_t DcDifferential(CMpegBitReader& r, int32_t size) {
  // Must come first: the shift by size - 1 below would be undefined for size 0.
  if (size == 0) return 0;
  const int32_t d = static_cast<int32_t>(GetBitsLong(r, size));
  // For size 3, bits 010 give 2 - 8 + 1 = -5, while 101 has its top bit set and stays 5. Bits that
  // cannot be supplied count as 0, giving -7.
  if ((d >> (size - 1)) == 0) return d - (1 << size) + 1;
  return d;
}

}  // namespace

// Table B.12.
int32_t ReadLumaDcDelta(CMpegBitReader& r, bool& error) {
  const uint32_t v = Show(r, 5);
  VlcEntry e;
  if (v <= 30) {
    e = kDcSizeLuma5[v];
  } else {
    // Five ones have been seen, so nine bits lie in 496..511 and the index in 0..15. The fallback
    // entry has length 0 and size 0: nothing is skipped and the differential is 0.
    const uint32_t w = Show(r, 9);  // below 496 only when the data ends
    e = w >= 496 ? kDcSizeLuma9[w - 496] : VlcEntry{0, 0};
  }
  r.AdvanceBits(e.length);
  return DcDifferential(r, e.value);
}

// Table B.13.
int32_t ReadChromaDcDelta(CMpegBitReader& r, bool& error) {
  const uint32_t v = Show(r, 5);
  VlcEntry e;
  if (v <= 30) {
    e = kDcSizeChroma5[v];
  } else {
    const uint32_t w = Show(r, 10);  // below 992 only when the data ends
    e = w >= 992 ? kDcSizeChroma10[w - 992] : VlcEntry{0, 0};
  }
  r.AdvanceBits(e.length);
  return DcDifferential(r, e.value);
}

// Tables B.14 and B.15 in the layout of VlcTables.h.
DctEntry LookupDctCoefficient(uint32_t v, DctTable table) {
  // Bounds every index below: the largest v, 65535, gives 255 - 4 = 251, the last entry of
  // kDctOne8.
  v &= 0xFFFF;
  if (table == DctTable::kOne) {
    if (v >= 1024) return kDctOne8[(v >> 8) - 4];
    if (v >= 512) return kDctOne10[(v >> 6) - 8];
  } else {
    if (v >= 16384) {
      return table == DctTable::kZeroFirst ? kDctFirst4[(v >> 12) - 4] : kDctNext4[(v >> 12) - 4];
    }
    if (v >= 1024) return kDctZero8[(v >> 8) - 4];
    if (v >= 512) return kDctZero10[(v >> 6) - 8];
  }
  // From here each range is half the one above and shifts one bit less, so the index stays in
  // 0..15. For example, v = 300 gives 18 - 16 = 2.
  if (v >= 256) return kDct12[(v >> 4) - 16];
  if (v >= 128) return kDct13[(v >> 3) - 16];
  if (v >= 64) return kDct14[(v >> 2) - 16];
  if (v >= 32) return kDct15[(v >> 1) - 16];
  if (v >= 16) return kDct16[v - 16];
  return DctEntry{0, 0, 0};
}

namespace {

struct ShortDctTables {
  DctEntry entry[3][256];
  DctEntry longEntry[3][1024];  // v < 1024: the long codes, by v itself
  ShortDctTables() {
    for (int t = 0; t < 3; ++t) {
      // The low byte can be left zero because LookupDctCoefficient ignores it for v >= 1024. Tops
      // 0 to 3 mean v < 1024, which longEntry serves, so they get an empty entry.
      for (uint32_t top = 0; top < 256; ++top)
        entry[t][top] = top >= 4 ? LookupDctCoefficient(top << 8, static_cast<DctTable>(t)) : DctEntry{0, 0, 0};
      for (uint32_t v = 0; v < 1024; ++v) longEntry[t][v] = LookupDctCoefficient(v, static_cast<DctTable>(t));
    }
  }
};

const ShortDctTables kShortDctCodes;

}  // namespace

// These references let the inline accessors in the header reach the tables while the object itself
// stays local to this file.
const DctEntry (&kShortDctEntries)[3][256] = kShortDctCodes.entry;
const DctEntry (&kLongDctEntries)[3][1024] = kShortDctCodes.longEntry;

DctEntry LookupDctCoefficientFast(uint32_t v, DctTable table) {
  v &= 0xFFFF;
  // The split must match the constructor's: 1024 >> 8 is 4, the first top byte it fills.
  if (v >= 1024) return kShortDctCodes.entry[static_cast<int>(table)][v >> 8];
  return kShortDctCodes.longEntry[static_cast<int>(table)][v];
}
