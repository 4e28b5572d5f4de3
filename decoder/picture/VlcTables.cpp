// Codeword lists of ISO/IEC 13818-2 Annex B (and ISO/IEC 11172-2 Annex B),
// the lookup tables built from them at compile time, the scans, the default
// intra matrix and the non-linear quantiser_scale table.
#include "decoder/picture/VlcTables.h"

namespace {

// ---- compile-time table building ---------------------------------------------

constexpr int CodeLength(const char* s) {
  // Counts only the characters '0' and '1', so the spaces that group a codeword's digits add
  // nothing: "0000 101" has length 7. The length has to travel beside the value, because leading
  // zeros belong to the code: "01" and "0001" both have the value 1 and differ only here.
  int n = 0;
  for (; *s; ++s) n += (*s == '0' || *s == '1') ? 1 : 0;
  return n;
}

constexpr uint32_t CodeBits(const char* s) {
  // Takes the digits from left to right, so the bit that comes first in the stream ends up
  // highest: "0000 101" gives 5. The longest code in the lists below has 16 digits, well within
  // the 32 bits of v.
  uint32_t v = 0;
  for (; *s; ++s) {
    if (*s == '0' || *s == '1') v = (v << 1) | static_cast<uint32_t>(*s - '0');
  }
  return v;
}

// Fills the entries of an N-entry table that serves `shown` shown bits at
// index (v >> shift) - offset with every code of at most shown - shift bits,
// skipping `skip` leading bits of each code (motion_code's leading 0).
template <typename Entry, typename Code, typename Make>
constexpr void Place(Entry* table, int n, std::span<const Code> codes, int shown, int shift,
                     int offset, int skip, Make make) {
  // The order of the list does not matter as long as no code is the beginning of another, because
  // the index ranges are then disjoint. If two codes did overlap, the later one would overwrite
  // the earlier. This is why the lone "1" of kB14First is kept out of kB14, which holds "10" and
  // "11".
  for (const Code& c : codes) {
    // This length leaves out the skipped leading bits, and it is the one handed to `make`. With
    // skip = 1 the motion_code "001" is stored with length 2, so the skipped 0 has to be counted
    // separately when the code is consumed.
    const int len = CodeLength(c.bits) - skip;
    // A length of 0 arises for motion_code "1", which is nothing but the skipped bit. A code
    // longer than the index cannot be told apart there: with 5 index bits, "0000 111" and "0000
    // 110" would both claim entry 1. That entry therefore stays empty, and a table with more index
    // bits resolves these codes.
    if (len <= 0 || len > shown - shift) continue;
    // The mask removes the skipped leading bits from the value. len is 1 to 16 for the lists here,
    // so the shift stays in range.
    const uint32_t bits = CodeBits(c.bits) & ((1u << len) - 1);
    if (skip > 0 && (CodeBits(c.bits) >> len) != 0) continue;  // skipped bits must be 0
    // lo up to but not including hi are all the values of `shown` bits that begin with this code,
    // whatever follows it. For "011" with 11 shown bits, lo is 3 << 8 = 768 and hi is 4 << 8 =
    // 1024.
    const uint32_t lo = bits << (shown - len);
    const uint32_t hi = (bits + 1) << (shown - len);
    // hi is exclusive, hence the - 1 before the shift. With shift 6 the range 768..1023 fills
    // entries 12 to 15; shifting hi itself would also touch entry 16, which belongs to the code
    // "1". The length test above ensures that a code covers whole entries, 1 << (shown - shift -
    // len) of them.
    for (uint32_t j = lo >> shift; j <= (hi - 1) >> shift; ++j) {
      // The subtraction is done in signed arithmetic so that a code below the table's range gives
      // a negative index, which the next test rejects, rather than a huge unsigned one.
      const int idx = static_cast<int>(j) - offset;
      // Dropping what falls outside lets one full code list feed several tables, each covering its
      // own slice of the shown values. Nothing reports a dropped code, so when a size or an offset
      // changes, check that the tables of a list still cover all its codes between them.
      if (idx >= 0 && idx < n) table[idx] = make(c, len);
    }
  }
}

// N cannot be deduced from the arguments and is given by each table below. It must match the shift
// and offset: the table serves shown values from offset << shift up to, but not including, (offset
// + N) << shift, and an index outside that range must not be used.
template <size_t N>
constexpr std::array<VlcEntry, N> BuildVlc(std::span<const VlcCode> codes, int shown, int shift,
                                           int offset, int skip = 0) {
  // Starts from zeros, so an index that no code reaches keeps length 0. The length, not the value,
  // marks a hole, since 0 is also a real value: coded_block_pattern 0 has the 9-bit code "0000
  // 0000 1".
  std::array<VlcEntry, N> t{};
  Place(t.data(), static_cast<int>(N), codes, shown, shift, offset, skip,
        [](const VlcCode& c, int len) {
          // The value is narrowed to 8 signed bits, so a list value, including a combination of
          // macroblock_type flags, has to fit in them to come back unchanged without a further
          // conversion.
          return VlcEntry{static_cast<int8_t>(c.value), static_cast<int8_t>(len)};
        });
  return t;
}

template <size_t N>
constexpr std::array<DctEntry, N> BuildDct(std::span<const DctCode> codes, int shift, int offset) {
  // As in BuildVlc, entries left at zero have length 0. The number of shown bits is fixed at 16
  // below because that is the longest code of table zero without its sign, so a shift of s means
  // an index made of the top 16 - s bits.
  std::array<DctEntry, N> t{};
  Place(t.data(), static_cast<int>(N), codes, 16, shift, offset, 0,
        [](const DctCode& c, int len) {
          // The stored length covers the code alone. For a run and level pair the sign bit follows
          // and has to be consumed as well; end_of_block and escape have no such sign bit.
          return DctEntry{c.run, c.level, static_cast<uint8_t>(len)};
        });
  return t;
}

// Two code lists placed into one table, the second over the first.
template <size_t N>
constexpr std::array<DctEntry, N> BuildDct2(std::span<const DctCode> first,
                                            std::span<const DctCode> second, int shift,
                                            int offset) {
  // Both lists are built with the same shift and offset, so entry i stands for the same leading
  // bits in t and u and the two can be merged index by index.
  std::array<DctEntry, N> t = BuildDct<N>(first, shift, offset);
  const std::array<DctEntry, N> u = BuildDct<N>(second, shift, offset);
  for (size_t i = 0; i < N; ++i) {
    // Only entries that the second list really fills replace those of the first; copying its holes
    // too would erase the first list's codes. For kDctFirst4 the code "1" fills entries 4 to 11,
    // while entries 0 to 3 keep "0100", "0101" and "011" from the first list.
    if (u[i].length != 0) t[i] = u[i];
  }
  return t;
}

// Short names for the macroblock_type flags, so that the lists below can be compared with the
// standard's tables line by line. The flags are combined with |, and each must be a separate bit
// for the combinations to stay distinct.
constexpr uint8_t kQ = MB_QUANT, kF = MB_MOTION_FORWARD, kB = MB_MOTION_BACKWARD, kP = MB_PATTERN,
                  kI = MB_INTRA, kW = MB_WEIGHT_CODE, kC = MB_PERMITTED_WEIGHT_CLASSES;

// ---- codeword lists ---------------------------------------------------------------

// ISO/IEC 13818-2 Table B.1 (= ISO/IEC 11172-2 Table B.1; macroblock_stuffing
// is ISO/IEC 11172-2 only, but this decoder accepts it in every stream).
constexpr VlcCode kB1[] = {
    {"1", 1},
    {"011", 2},
    {"010", 3},
    {"0011", 4},
    {"0010", 5},
    {"0001 1", 6},
    {"0001 0", 7},
    {"0000 111", 8},
    {"0000 110", 9},
    {"0000 1011", 10},
    {"0000 1010", 11},
    {"0000 1001", 12},
    {"0000 1000", 13},
    {"0000 0111", 14},
    {"0000 0110", 15},
    {"0000 0101 11", 16},
    {"0000 0101 10", 17},
    {"0000 0101 01", 18},
    {"0000 0101 00", 19},
    {"0000 0100 11", 20},
    {"0000 0100 10", 21},
    {"0000 0100 011", 22},
    {"0000 0100 010", 23},
    {"0000 0100 001", 24},
    {"0000 0100 000", 25},
    {"0000 0011 111", 26},
    {"0000 0011 110", 27},
    {"0000 0011 101", 28},
    {"0000 0011 100", 29},
    {"0000 0011 011", 30},
    {"0000 0011 010", 31},
    {"0000 0011 001", 32},
    {"0000 0011 000", 33},
    {"0000 0001 000", kAddressEscape},
    {"0000 0001 111", kAddressStuffing},
};

// ISO/IEC 13818-2 Table B.2: macroblock_type in I pictures.
constexpr VlcCode kB2[] = {
    {"1", kI},
    {"01", kQ | kI},
};

// ISO/IEC 13818-2 Table B.3: macroblock_type in P pictures.
constexpr VlcCode kB3[] = {
    {"1", kF | kP},
    {"01", kP},
    {"001", kF},
    {"0001 1", kI},
    {"0001 0", kQ | kF | kP},
    {"0000 1", kQ | kP},
    {"0000 01", kQ | kI},
};

// ISO/IEC 13818-2 Table B.4: macroblock_type in B pictures.
constexpr VlcCode kB4[] = {
    {"10", kF | kB},
    {"11", kF | kB | kP},
    {"010", kB},
    {"011", kB | kP},
    {"0010", kF},
    {"0011", kF | kP},
    {"0001 1", kI},
    {"0001 0", kQ | kF | kB | kP},
    {"0000 11", kQ | kF | kP},
    {"0000 10", kQ | kB | kP},
    {"0000 01", kQ | kI},
};

// ISO/IEC 11172-2 Table B.2d: macroblock_type in D pictures.
constexpr VlcCode kD[] = {
    {"1", kI},
};

// ISO/IEC 13818-2 Table B.5: macroblock_type in I pictures with spatial
// scalability.
constexpr VlcCode kB5[] = {
    {"1", kI},
    {"01", kQ | kI},
    {"0011", kP | kC},
    {"0010", kQ | kP | kC},
    {"0001", kC},
};

// ISO/IEC 13818-2 Table B.6: macroblock_type in P pictures with spatial
// scalability.
constexpr VlcCode kB6[] = {
    {"10", kF | kP},
    {"011", kF | kP | kW},
    {"0000 100", kP},
    {"0001 11", kP | kW},
    {"0010", kF},
    {"0000 111", kI},
    {"0011", kF | kW},
    {"010", kQ | kF | kP},
    {"0001 00", kQ | kP},
    {"0000 110", kQ | kI},
    {"11", kQ | kF | kP | kW},
    {"0001 01", kQ | kP | kW},
    {"0001 10", kW},
    {"0000 101", kP | kC},
    {"0000 010", kQ | kP | kC},
    {"0000 011", kC},
};

// ISO/IEC 13818-2 Table B.7: macroblock_type in B pictures with spatial
// scalability.
constexpr VlcCode kB7[] = {
    {"10", kF | kB},
    {"11", kF | kB | kP},
    {"010", kB},
    {"011", kB | kP},
    {"0010", kF},
    {"0011", kF | kP},
    {"0001 10", kB | kW},
    {"0001 11", kB | kP | kW},
    {"0001 00", kF | kW},
    {"0001 01", kF | kP | kW},
    {"0000 110", kI},
    {"0000 111", kQ | kF | kB | kP},
    {"0000 100", kQ | kF | kP},
    {"0000 101", kQ | kB | kP},
    {"0000 0100", kQ | kI},
    {"0000 0101", kQ | kF | kP | kW},
    {"0000 0110 0", kQ | kB | kP | kW},
    {"0000 0111 0", kP | kC},
    {"0000 0110 1", kQ | kP | kC},
    {"0000 0111 1", kC},
};

// ISO/IEC 13818-2 Table B.8: macroblock_type in I, P and B pictures of an SNR
// enhancement layer.
constexpr VlcCode kB8[] = {
    {"1", kP},
    {"01", kQ | kP},
    {"001", 0},
};

// ISO/IEC 13818-2 Table B.9: coded_block_pattern.
constexpr VlcCode kB9[] = {
    {"111", 60},
    {"1101", 4},
    {"1100", 8},
    {"1011", 16},
    {"1010", 32},
    {"1001 1", 12},
    {"1001 0", 48},
    {"1000 1", 20},
    {"1000 0", 40},
    {"0111 1", 28},
    {"0111 0", 44},
    {"0110 1", 52},
    {"0110 0", 56},
    {"0101 1", 1},
    {"0101 0", 61},
    {"0100 1", 2},
    {"0100 0", 62},
    {"0011 11", 24},
    {"0011 10", 36},
    {"0011 01", 3},
    {"0011 00", 63},
    {"0010 111", 5},
    {"0010 110", 9},
    {"0010 101", 17},
    {"0010 100", 33},
    {"0010 011", 6},
    {"0010 010", 10},
    {"0010 001", 18},
    {"0010 000", 34},
    {"0001 1111", 7},
    {"0001 1110", 11},
    {"0001 1101", 19},
    {"0001 1100", 35},
    {"0001 1011", 13},
    {"0001 1010", 49},
    {"0001 1001", 21},
    {"0001 1000", 41},
    {"0001 0111", 14},
    {"0001 0110", 50},
    {"0001 0101", 22},
    {"0001 0100", 42},
    {"0001 0011", 15},
    {"0001 0010", 51},
    {"0001 0001", 23},
    {"0001 0000", 43},
    {"0000 1111", 25},
    {"0000 1110", 37},
    {"0000 1101", 26},
    {"0000 1100", 38},
    {"0000 1011", 29},
    {"0000 1010", 45},
    {"0000 1001", 53},
    {"0000 1000", 57},
    {"0000 0111", 30},
    {"0000 0110", 46},
    {"0000 0101", 54},
    {"0000 0100", 58},
    {"0000 0011 1", 31},
    {"0000 0011 0", 47},
    {"0000 0010 1", 55},
    {"0000 0010 0", 59},
    {"0000 0001 1", 27},
    {"0000 0001 0", 39},
    {"0000 0000 1", 0},
};

// ISO/IEC 13818-2 Table B.10: motion_code, magnitude only (the standard's
// last bit is the sign: 0 positive, 1 negative).
constexpr VlcCode kB10[] = {
    {"1", 0},
    {"01", 1},
    {"001", 2},
    {"0001", 3},
    {"0000 11", 4},
    {"0000 101", 5},
    {"0000 100", 6},
    {"0000 011", 7},
    {"0000 0101 1", 8},
    {"0000 0101 0", 9},
    {"0000 0100 1", 10},
    {"0000 0100 01", 11},
    {"0000 0100 00", 12},
    {"0000 0011 11", 13},
    {"0000 0011 10", 14},
    {"0000 0011 01", 15},
    {"0000 0011 00", 16},
};

// ISO/IEC 13818-2 Table B.11: dmvector.
constexpr VlcCode kB11[] = {
    {"11", -1},
    {"0", 0},
    {"10", 1},
};

// ISO/IEC 13818-2 Table B.12: dct_dc_size_luminance.
constexpr VlcCode kB12[] = {
    {"100", 0},
    {"00", 1},
    {"01", 2},
    {"101", 3},
    {"110", 4},
    {"1110", 5},
    {"1111 0", 6},
    {"1111 10", 7},
    {"1111 110", 8},
    {"1111 1110", 9},
    {"1111 1111 0", 10},
    {"1111 1111 1", 11},
};

// ISO/IEC 13818-2 Table B.13: dct_dc_size_chrominance.
constexpr VlcCode kB13[] = {
    {"00", 0},
    {"01", 1},
    {"10", 2},
    {"110", 3},
    {"1110", 4},
    {"1111 0", 5},
    {"1111 10", 6},
    {"1111 110", 7},
    {"1111 1110", 8},
    {"1111 1111 0", 9},
    {"1111 1111 10", 10},
    {"1111 1111 11", 11},
};

// Both markers stand in the run column with level 0. The real runs in the lists go from 0 to 31,
// so the markers must stay outside that range, and a decoder has to test for them before it uses
// run as a distance.
constexpr uint8_t kEob = kDctEndOfBlock, kEsc = kDctEscape;

// ISO/IEC 13818-2 Table B.14, DCT coefficients table zero, without sign bits
// (the "next" form: '10' end_of_block, '11' run 0 level 1).
constexpr DctCode kB14[] = {
    {"10", kEob, 0},
    {"11", 0, 1},
    {"011", 1, 1},
    {"0100", 0, 2},
    {"0101", 2, 1},
    {"0010 1", 0, 3},
    {"0011 1", 3, 1},
    {"0011 0", 4, 1},
    {"0001 10", 1, 2},
    {"0001 11", 5, 1},
    {"0001 01", 6, 1},
    {"0001 00", 7, 1},
    {"0000 110", 0, 4},
    {"0000 100", 2, 2},
    {"0000 111", 8, 1},
    {"0000 101", 9, 1},
    {"0000 01", kEsc, 0},
    {"0010 0110", 0, 5},
    {"0010 0001", 0, 6},
    {"0010 0101", 1, 3},
    {"0010 0100", 3, 2},
    {"0010 0111", 10, 1},
    {"0010 0011", 11, 1},
    {"0010 0010", 12, 1},
    {"0010 0000", 13, 1},
    {"0000 0010 10", 0, 7},
    {"0000 0011 00", 1, 4},
    {"0000 0010 11", 2, 3},
    {"0000 0011 11", 4, 2},
    {"0000 0010 01", 5, 2},
    {"0000 0011 10", 14, 1},
    {"0000 0011 01", 15, 1},
    {"0000 0010 00", 16, 1},
    {"0000 0001 1101", 0, 8},
    {"0000 0001 1000", 0, 9},
    {"0000 0001 0011", 0, 10},
    {"0000 0001 0000", 0, 11},
    {"0000 0001 1011", 1, 5},
    {"0000 0001 0100", 2, 4},
    {"0000 0001 1100", 3, 3},
    {"0000 0001 0010", 4, 3},
    {"0000 0001 1110", 6, 2},
    {"0000 0001 0101", 7, 2},
    {"0000 0001 0001", 8, 2},
    {"0000 0001 1111", 17, 1},
    {"0000 0001 1010", 18, 1},
    {"0000 0001 1001", 19, 1},
    {"0000 0001 0111", 20, 1},
    {"0000 0001 0110", 21, 1},
    {"0000 0000 1101 0", 0, 12},
    {"0000 0000 1100 1", 0, 13},
    {"0000 0000 1100 0", 0, 14},
    {"0000 0000 1011 1", 0, 15},
    {"0000 0000 1011 0", 1, 6},
    {"0000 0000 1010 1", 1, 7},
    {"0000 0000 1010 0", 2, 5},
    {"0000 0000 1001 1", 3, 4},
    {"0000 0000 1001 0", 5, 3},
    {"0000 0000 1000 1", 9, 2},
    {"0000 0000 1000 0", 10, 2},
    {"0000 0000 1111 1", 22, 1},
    {"0000 0000 1111 0", 23, 1},
    {"0000 0000 1110 1", 24, 1},
    {"0000 0000 1110 0", 25, 1},
    {"0000 0000 1101 1", 26, 1},
    {"0000 0000 0111 11", 0, 16},
    {"0000 0000 0111 10", 0, 17},
    {"0000 0000 0111 01", 0, 18},
    {"0000 0000 0111 00", 0, 19},
    {"0000 0000 0110 11", 0, 20},
    {"0000 0000 0110 10", 0, 21},
    {"0000 0000 0110 01", 0, 22},
    {"0000 0000 0110 00", 0, 23},
    {"0000 0000 0101 11", 0, 24},
    {"0000 0000 0101 10", 0, 25},
    {"0000 0000 0101 01", 0, 26},
    {"0000 0000 0101 00", 0, 27},
    {"0000 0000 0100 11", 0, 28},
    {"0000 0000 0100 10", 0, 29},
    {"0000 0000 0100 01", 0, 30},
    {"0000 0000 0100 00", 0, 31},
    {"0000 0000 0011 000", 0, 32},
    {"0000 0000 0010 111", 0, 33},
    {"0000 0000 0010 110", 0, 34},
    {"0000 0000 0010 101", 0, 35},
    {"0000 0000 0010 100", 0, 36},
    {"0000 0000 0010 011", 0, 37},
    {"0000 0000 0010 010", 0, 38},
    {"0000 0000 0010 001", 0, 39},
    {"0000 0000 0010 000", 0, 40},
    {"0000 0000 0011 111", 1, 8},
    {"0000 0000 0011 110", 1, 9},
    {"0000 0000 0011 101", 1, 10},
    {"0000 0000 0011 100", 1, 11},
    {"0000 0000 0011 011", 1, 12},
    {"0000 0000 0011 010", 1, 13},
    {"0000 0000 0011 001", 1, 14},
    {"0000 0000 0001 0011", 1, 15},
    {"0000 0000 0001 0010", 1, 16},
    {"0000 0000 0001 0001", 1, 17},
    {"0000 0000 0001 0000", 1, 18},
    {"0000 0000 0001 0100", 6, 3},
    {"0000 0000 0001 1010", 11, 2},
    {"0000 0000 0001 1001", 12, 2},
    {"0000 0000 0001 1000", 13, 2},
    {"0000 0000 0001 0111", 14, 2},
    {"0000 0000 0001 0110", 15, 2},
    {"0000 0000 0001 0101", 16, 2},
    {"0000 0000 0001 1111", 27, 1},
    {"0000 0000 0001 1110", 28, 1},
    {"0000 0000 0001 1101", 29, 1},
    {"0000 0000 0001 1100", 30, 1},
    {"0000 0000 0001 1011", 31, 1},
};

// ISO/IEC 13818-2 Table B.14, the first coefficient of a non-intra block.
constexpr DctCode kB14First[] = {
    {"1", 0, 1},
};

// ISO/IEC 13818-2 Table B.15, DCT coefficients table one, without sign bits,
// up to 13 bits (the 12- and 13-bit codes equal table zero's and are listed
// for completeness: those lookups are shared).
constexpr DctCode kB15[] = {
    {"0110", kEob, 0},
    {"10", 0, 1},
    {"010", 1, 1},
    {"110", 0, 2},
    {"0010 1", 2, 1},
    {"0111", 0, 3},
    {"0011 1", 3, 1},
    {"0001 10", 4, 1},
    {"0011 0", 1, 2},
    {"0001 11", 5, 1},
    {"0000 110", 6, 1},
    {"0000 100", 7, 1},
    {"1110 0", 0, 4},
    {"0000 111", 2, 2},
    {"0000 101", 8, 1},
    {"1111 000", 9, 1},
    {"0000 01", kEsc, 0},
    {"1110 1", 0, 5},
    {"0001 01", 0, 6},
    {"1111 001", 1, 3},
    {"0010 0110", 3, 2},
    {"1111 010", 10, 1},
    {"0010 0001", 11, 1},
    {"0010 0101", 12, 1},
    {"0010 0100", 13, 1},
    {"0001 00", 0, 7},
    {"0010 0111", 1, 4},
    {"1111 1100", 2, 3},
    {"1111 1101", 4, 2},
    {"0000 0010 0", 5, 2},
    {"0000 0010 1", 14, 1},
    {"0000 0011 1", 15, 1},
    {"0000 0011 01", 16, 1},
    {"1111 011", 0, 8},
    {"1111 100", 0, 9},
    {"0010 0011", 0, 10},
    {"0010 0010", 0, 11},
    {"0010 0000", 1, 5},
    {"0000 0011 00", 2, 4},
    {"0000 0001 1100", 3, 3},
    {"0000 0001 0010", 4, 3},
    {"0000 0001 1110", 6, 2},
    {"0000 0001 0101", 7, 2},
    {"0000 0001 0001", 8, 2},
    {"0000 0001 1111", 17, 1},
    {"0000 0001 1010", 18, 1},
    {"0000 0001 1001", 19, 1},
    {"0000 0001 0111", 20, 1},
    {"0000 0001 0110", 21, 1},
    {"1111 1010", 0, 12},
    {"1111 1011", 0, 13},
    {"1111 1110", 0, 14},
    {"1111 1111", 0, 15},
    {"0000 0000 1011 0", 1, 6},
    {"0000 0000 1010 1", 1, 7},
    {"0000 0000 1010 0", 2, 5},
    {"0000 0000 1001 1", 3, 4},
    {"0000 0000 1001 0", 5, 3},
    {"0000 0000 1000 1", 9, 2},
    {"0000 0000 1000 0", 10, 2},
    {"0000 0000 1111 1", 22, 1},
    {"0000 0000 1111 0", 23, 1},
    {"0000 0000 1110 1", 24, 1},
    {"0000 0000 1110 0", 25, 1},
    {"0000 0000 1101 1", 26, 1},
};

// Table zero without its two next-only codes '10' and '11', for the first
// coefficient of a non-intra block, where '1' stands alone.
constexpr std::span<const DctCode> kB14Tail{kB14 + 2, std::size(kB14) - 2};

}  // namespace

// These spans make the lists, which are local to this file, usable from outside without copying
// them. The arrays have static storage, so the spans stay valid for the whole run of the program.
// This list includes the escape and stuffing codes.
const std::span<const VlcCode> kTableB1Codes{kB1};
const std::span<const VlcCode> kTableB2Codes{kB2};
const std::span<const VlcCode> kTableB3Codes{kB3};
const std::span<const VlcCode> kTableB4Codes{kB4};
const std::span<const VlcCode> kTableDCodes{kD};
const std::span<const VlcCode> kTableB5Codes{kB5};
const std::span<const VlcCode> kTableB6Codes{kB6};
const std::span<const VlcCode> kTableB7Codes{kB7};
const std::span<const VlcCode> kTableB8Codes{kB8};
const std::span<const VlcCode> kTableB9Codes{kB9};
// Magnitudes only: the sign bit is not part of these codes, and "1" stands for 0, which has no
// sign bit.
const std::span<const VlcCode> kTableB10Codes{kB10};
const std::span<const VlcCode> kTableB11Codes{kB11};
const std::span<const VlcCode> kTableB12Codes{kB12};
const std::span<const VlcCode> kTableB13Codes{kB13};
// Contains "10" and "11", so it describes every position except the first coefficient of a
// non-intra block. There these two codes give way to the single code of kTableB14FirstCodes, and
// the rest of the list still applies.
const std::span<const DctCode> kTableB14Codes{kB14};
const std::span<const DctCode> kTableB14FirstCodes{kB14First};
// Ends at 13 bits. The tables for 14 to 16 bits are filled from kB14 alone, so this list does not
// give the longer codes.
const std::span<const DctCode> kTableB15Codes{kB15};

// Table B.1.
constexpr std::array<VlcEntry, 16> kAddressIncrement5 = BuildVlc<16>(kB1, 11, 6, 0);
// Serves 11 shown bits from 24 to 127, the values whose first four bits are 0; larger ones are
// resolved by kAddressIncrement5 or are the code "1", which lies beyond that table's 16 entries.
// Escape (8) and stuffing (15) lie below 24 and are in neither table, so they have to be
// recognised before v - 24 is used as an index. For example, "0000 0011 000" is 24 and gives entry
// 0, increment 33.
constexpr std::array<VlcEntry, 104> kAddressIncrement11 = BuildVlc<104>(kB1, 11, 0, 24);
// Table B.3.
constexpr std::array<VlcEntry, 8> kMbTypeP3 = BuildVlc<8>(kB3, 6, 3, 0);
// For 6 shown bits below 8, where entry 0 of kMbTypeP3 is empty because the first three bits are
// 0. "0001 1" fills entries 6 and 7, and entry 0 stays empty: six zero bits are no code.
constexpr std::array<VlcEntry, 8> kMbTypeP6 = BuildVlc<8>(kB3, 6, 0, 0);
// Table B.4.
constexpr std::array<VlcEntry, 16> kMbTypeB4 = BuildVlc<16>(kB4, 6, 2, 0);
// For 6 shown bits below 8, which is where entries 0 and 1 of kMbTypeB4 are empty. Entry 0 is the
// only hole here.
constexpr std::array<VlcEntry, 8> kMbTypeB6 = BuildVlc<8>(kB4, 6, 0, 0);
// Table B.5.
constexpr std::array<VlcEntry, 16> kMbTypeSpatialI4 = BuildVlc<16>(kB5, 4, 0, 0);
// Table B.6.
constexpr std::array<VlcEntry, 16> kMbTypeSpatialP4 = BuildVlc<16>(kB6, 7, 3, 0);
// For 7 shown bits below 16, the range of the empty entries 0 and 1 of kMbTypeSpatialP4. Entries 0
// and 1 of this table are holes too, since no code starts with six zero bits.
constexpr std::array<VlcEntry, 16> kMbTypeSpatialP7 = BuildVlc<16>(kB6, 7, 0, 0);
// Table B.7.
constexpr std::array<VlcEntry, 16> kMbTypeSpatialB4 = BuildVlc<16>(kB7, 9, 5, 0);
// Second of three steps over the same 9 shown bits: v >> 2 is the index for v from 16 to 63.
// Entries 0 to 3 stay empty because the codes that begin there have 8 or 9 bits.
constexpr std::array<VlcEntry, 16> kMbTypeSpatialB7 = BuildVlc<16>(kB7, 9, 2, 0);
// Last step, for v below 16. The 8-bit codes fill two entries each, such as "0000 0100" in 8 and
// 9, the 9-bit ones a single entry, and entries 0 to 7 are invalid.
constexpr std::array<VlcEntry, 16> kMbTypeSpatialB9 = BuildVlc<16>(kB7, 9, 0, 0);
// Table B.8.
constexpr std::array<VlcEntry, 8> kMbTypeSnr3 = BuildVlc<8>(kB8, 3, 0, 0);
// Table B.9.
constexpr std::array<VlcEntry, 32> kPattern5 = BuildVlc<32>(kB9, 9, 4, 0);
// Indexed by v >> 1 for 9 shown bits v from 8 to 127; from 128 on, kPattern5 has the code. Entries
// 0 to 3 are empty here and lead on to kPattern9.
constexpr std::array<VlcEntry, 64> kPattern8 = BuildVlc<64>(kB9, 9, 1, 0);
// The 9-bit codes, indexed by v itself for v from 1 to 7. Entry 1 is pattern 0 with length 9,
// while entry 0 is a hole with length 0.
constexpr std::array<VlcEntry, 8> kPattern9 = BuildVlc<8>(kB9, 9, 0, 0);
// Table B.10, after the leading 0.
constexpr std::array<VlcEntry, 8> kMotionCode3 = BuildVlc<8>(kB10, 9, 6, 0, 1);
// The 9 shown bits are those after the leading 0, and the index is v >> 3 for v from 24 to 63.
// "0000 11" leaves the five bits 00011, so it fills entries 6 and 7 with magnitude 4 and length 5.
// Entries 0 to 2 are empty.
constexpr std::array<VlcEntry, 8> kMotionCode6 = BuildVlc<8>(kB10, 9, 3, 0, 1);
// For v from 12 to 23. The smallest code, "0000 0011 00", is 12 after its leading 0 and gives
// entry 0, magnitude 16. A v below 12 is no code and would give a negative index, so it has to be
// rejected first.
constexpr std::array<VlcEntry, 12> kMotionCode9 = BuildVlc<12>(kB10, 9, 0, 12, 1);
// Table B.12.
constexpr std::array<VlcEntry, 32> kDcSizeLuma5 = BuildVlc<32>(kB12, 5, 0, 0);
// For 9 shown bits from 496 up, that is when the first five are all 1 and entry 31 of kDcSizeLuma5
// is empty. "1111 10" fills entries 0 to 7, and no hole is left.
constexpr std::array<VlcEntry, 16> kDcSizeLuma9 = BuildVlc<16>(kB12, 9, 0, 496);
// Table B.13.
constexpr std::array<VlcEntry, 32> kDcSizeChroma5 = BuildVlc<32>(kB13, 5, 0, 0);
// The same split for chrominance with one more bit: 10 shown bits from 992 up, where entry 31 of
// kDcSizeChroma5 is empty. All 32 entries are filled.
constexpr std::array<VlcEntry, 32> kDcSizeChroma10 = BuildVlc<32>(kB13, 10, 0, 992);
// Table B.14.
constexpr std::array<DctEntry, 12> kDctFirst4 = BuildDct2<12>(kB14Tail, kB14First, 12, 4);
// For 16 shown bits v from 16384 up, with index (v >> 12) - 4. It differs from kDctFirst4 only in
// entries 4 to 11, where "10" and "11" take the place of the single "1".
constexpr std::array<DctEntry, 12> kDctNext4 = BuildDct<12>(kB14, 12, 4);
// For v from 1024 to 16383. Escape, "0000 01", fills entries 0 to 3, and the codes of up to 8 bits
// leave no hole in the range.
constexpr std::array<DctEntry, 60> kDctZero8 = BuildDct<60>(kB14, 8, 4);
// For v from 512 to 1023. The eight 10-bit codes of table zero fill one entry each.
constexpr std::array<DctEntry, 8> kDctZero10 = BuildDct<8>(kB14, 6, 8);
// Table B.15.
constexpr std::array<DctEntry, 252> kDctOne8 = BuildDct<252>(kB15, 8, 4);
// Same range as kDctZero10, but table one has 9-bit codes here, which fill two entries each. The
// number of bits to consume must therefore come from the entry, not from the width of the index.
constexpr std::array<DctEntry, 8> kDctOne10 = BuildDct<8>(kB15, 6, 8);
// Tables B.14 and B.15, codes of 12 bits and more.
constexpr std::array<DctEntry, 16> kDct12 = BuildDct<16>(kB14, 4, 16);
// From here on each table covers half the range of the one before: kDct12 serves v from 256 to
// 511, this one 128 to 255. The highest set bit of v thus decides the table, and the four bits
// after it are the index.
constexpr std::array<DctEntry, 16> kDct13 = BuildDct<16>(kB14, 3, 16);
// For v from 64 to 127: run 0 with levels 16 to 31.
constexpr std::array<DctEntry, 16> kDct14 = BuildDct<16>(kB14, 2, 16);
// For v from 32 to 63. "0000 0000 0010 000" is 16 in its 15 bits and gives entry 0, run 0 and
// level 40, the largest level in the lists.
constexpr std::array<DctEntry, 16> kDct15 = BuildDct<16>(kB14, 1, 16);
// For v from 16 to 31, the index being v - 16. No code has eleven or more leading zeros beyond
// this range, so a v below 16 must be caught as invalid before any of these tables is indexed.
constexpr std::array<DctEntry, 16> kDct16 = BuildDct<16>(kB14, 0, 16);

// ISO/IEC 13818-2 Figure 7-2.
constexpr std::array<uint8_t, 64> kZigZagScan = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// ISO/IEC 13818-2 Figure 7-3.
constexpr std::array<uint8_t, 64> kAlternateScan = {
    0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49,
    41, 33, 26, 18, 3,  11, 4,  12, 19, 27, 34, 42, 50, 58, 35, 43,
    51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44, 52, 60, 37, 45,
    53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63,
};

// ISO/IEC 13818-2 6.3.11 (= ISO/IEC 11172-2 2.4.3.2), raster order.
constexpr std::array<uint8_t, 64> kDefaultIntraQuantiserMatrix = {
    8,  16, 19, 22, 26, 27, 29, 34,
    16, 16, 22, 24, 27, 29, 34, 37,
    19, 22, 26, 27, 29, 34, 34, 38,
    22, 22, 26, 27, 29, 34, 37, 40,
    22, 26, 27, 29, 32, 35, 40, 48,
    26, 27, 29, 32, 35, 40, 48, 58,
    26, 27, 29, 34, 38, 46, 56, 69,
    27, 29, 35, 38, 46, 56, 69, 83,
};

// ISO/IEC 13818-2 Table 7-6, q_scale_type = 1.
constexpr std::array<uint8_t, 32> kNonLinearQuantiserScale = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16,  18,  20,  22,
    24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112,
};
