// The code tables: every codeword of every table written with the bit writer
// and read back through its reader (value and length), the code lists checked
// for being prefix-free with exactly the code space the lookups leave for
// invalid codes, and the scans and small tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>

#include "BlockTestReader.h"
#include "decoder/picture/VlcReaders.h"
#include "decoder/picture/VlcTables.h"

namespace {

int Len(const char* bits) {
  int n = 0;
  for (; *bits; ++bits) n += (*bits == '0' || *bits == '1');
  return n;
}

std::string Clean(const char* bits) {
  std::string s;
  for (; *bits; ++bits)
    if (*bits == '0' || *bits == '1') s += *bits;
  return s;
}

// The code followed by `extra` and 32 random bits; the reader must consume
// exactly the code and extra.
struct Written {
  BitWriter w;
  uint32_t tail = 0;
};

Written Write(const std::string& code, const std::string& extra, std::mt19937& rng) {
  Written out;
  out.w.PutBits(code);
  out.w.PutBits(extra);
  out.tail = static_cast<uint32_t>(rng());
  out.w.Put(out.tail, 32);
  return out;
}

void ExpectConsumed(BlockTestReader& r, int64_t bits, uint32_t tail, const std::string& what) {
  EXPECT_EQ(r.BitsRead(), bits) << what;
  EXPECT_EQ(r.PeekBits(32), tail) << what;
}

using Reader = std::function<int32_t(CMpegBitReader&, bool&)>;

// Every code of a list decodes to its value through the reader.
void RoundTrip(std::span<const VlcCode> codes, const Reader& read, const std::string& name) {
  std::mt19937 rng(7);
  for (const VlcCode& c : codes) {
    for (int rep = 0; rep < 4; ++rep) {  // different bits after the code
      Written wr = Write(Clean(c.bits), "", rng);
      BlockTestReader r(wr.w);
      bool error = false;
      const int32_t v = read(r, error);
      const std::string what = name + " code " + c.bits;
      EXPECT_FALSE(error) << what;
      EXPECT_EQ(v, c.value) << what;
      ExpectConsumed(r, Len(c.bits), wr.tail, what);
    }
  }
}

// Sum of 2^-length over the codes (a sign bit after a code doubles its
// codes and halves their weight, so it does not count), after checking that
// no code is a prefix of another.
template <typename Code>
double KraftSum(std::span<const Code> codes) {
  double sum = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    const std::string a = Clean(codes[i].bits);
    for (size_t j = 0; j < codes.size(); ++j) {
      if (i == j) continue;
      const std::string b = Clean(codes[j].bits);
      EXPECT_FALSE(b.size() >= a.size() && b.compare(0, a.size(), a) == 0)
          << a << " is a prefix of " << b;
    }
    sum += std::ldexp(1.0, -static_cast<int>(a.size()));
  }
  return sum;
}

}  // namespace

TEST(VlcTables, CodeListsArePrefixFreeAndLeaveOnlyTheInvalidRanges) {
  // 1 minus the share of the code space the lookup layout calls invalid.
  struct Case {
    const char* name;
    std::span<const VlcCode> codes;
    double expected;
  };
  const Case cases[] = {
      {"B.1", kTableB1Codes, 1.0 - 22.0 / 2048},  // v < 24 except 8 and 15
      {"B.2", kTableB2Codes, 1.0 - 1.0 / 4},
      {"B.3", kTableB3Codes, 1.0 - 1.0 / 64},
      {"B.4", kTableB4Codes, 1.0 - 1.0 / 64},
      {"B.5", kTableB5Codes, 1.0 - 1.0 / 16},
      {"B.6", kTableB6Codes, 1.0 - 2.0 / 128},
      {"B.7", kTableB7Codes, 1.0 - 8.0 / 512},
      {"B.8", kTableB8Codes, 1.0 - 1.0 / 8},
      {"B.9", kTableB9Codes, 1.0 - 1.0 / 512},
      {"B.11", kTableB11Codes, 1.0},
      {"B.12", kTableB12Codes, 1.0},
      {"B.13", kTableB13Codes, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(KraftSum<VlcCode>(c.codes), c.expected) << c.name;
  }
  // motion_code: 12 of the 1024 values of the ten bits from the leading 0 on
  // are invalid.
  EXPECT_DOUBLE_EQ(KraftSum<VlcCode>(kTableB10Codes), 1.0 - 12.0 / 1024);
  // DCT coefficients: only the 16-bit values below 16 (12 leading zeros) are
  // invalid.
  EXPECT_DOUBLE_EQ(KraftSum<DctCode>(kTableB14Codes), 1.0 - 1.0 / 4096);
  std::vector<DctCode> first(kTableB14Codes.begin() + 2, kTableB14Codes.end());
  first.push_back(kTableB14FirstCodes[0]);
  EXPECT_DOUBLE_EQ(KraftSum<DctCode>(first), 1.0 - 1.0 / 4096);
  // Table one, with the codes of 14 bits and more that it shares with table
  // zero: prefix-free (it leaves holes at 12 and 13 bits, where table zero's
  // own codes for 0,8..0,15, 1,5 and 2,4 stand).
  std::vector<DctCode> one(kTableB15Codes.begin(), kTableB15Codes.end());
  for (const DctCode& c : kTableB14Codes)
    if (Len(c.bits) >= 14) one.push_back(c);
  const double hole = 6.0 / 4096 + 4.0 / 8192;
  EXPECT_DOUBLE_EQ(KraftSum<DctCode>(one), 1.0 - 1.0 / 4096 - hole);
}

TEST(VlcTables, ValuesCoverTheirRangeOnce) {
  const auto values = [](std::span<const VlcCode> codes) {
    std::multiset<int> s;
    for (const VlcCode& c : codes) s.insert(c.value);
    return s;
  };
  std::multiset<int> expect;
  for (int i = 1; i <= 35; ++i) expect.insert(i);
  EXPECT_EQ(values(kTableB1Codes), expect);
  expect.clear();
  for (int i = 0; i < 64; ++i) expect.insert(i);
  EXPECT_EQ(values(kTableB9Codes), expect);
  expect.clear();
  for (int i = 0; i <= 16; ++i) expect.insert(i);
  EXPECT_EQ(values(kTableB10Codes), expect);
  expect.clear();
  for (int i = 0; i <= 11; ++i) expect.insert(i);
  EXPECT_EQ(values(kTableB12Codes), expect);
  EXPECT_EQ(values(kTableB13Codes), expect);
  // Every macroblock_type of a table is a different flag set.
  for (auto codes : {kTableB3Codes, kTableB4Codes, kTableB5Codes, kTableB6Codes, kTableB7Codes,
                     kTableB8Codes}) {
    const std::multiset<int> s = values(codes);
    EXPECT_EQ(std::set<int>(s.begin(), s.end()).size(), s.size());
  }
}

TEST(VlcTables, AddressIncrementRoundTrip) {
  std::vector<VlcCode> increments;
  for (const VlcCode& c : kTableB1Codes)
    if (c.value <= 33) increments.push_back(c);
  RoundTrip(increments, ReadAddressIncrementCode, "B.1");
}

TEST(VlcTables, MacroblockTypeRoundTrip) {
  const auto reader = [](int type, int scalable, bool spatial) {
    return [=](CMpegBitReader& r, bool& e) { return ReadMbTypeCode(r, type, scalable, spatial, e); };
  };
  RoundTrip(kTableB2Codes, reader(1, 0, false), "B.2");
  RoundTrip(kTableB3Codes, reader(2, 0, false), "B.3");
  RoundTrip(kTableB4Codes, reader(3, 0, false), "B.4");
  RoundTrip(kTableDCodes, reader(4, 0, false), "D");
  RoundTrip(kTableB5Codes, reader(1, 0, true), "B.5");
  RoundTrip(kTableB6Codes, reader(2, 0, true), "B.6");
  RoundTrip(kTableB7Codes, reader(3, 0, true), "B.7");
  // The SNR table whatever the picture type, data partitioning does not
  // change the tables.
  for (int type = 1; type <= 3; ++type) RoundTrip(kTableB8Codes, reader(type, 3, false), "B.8");
  RoundTrip(kTableB3Codes, reader(2, 1, false), "B.3 partitioned");
}

TEST(VlcTables, PatternMotionAndDualPrimeRoundTrip) {
  RoundTrip(kTableB9Codes, ReadPatternCode, "B.9");
  RoundTrip(kTableB11Codes, ReadDualPrimeDelta, "B.11");
  std::mt19937 rng(3);
  // Near the end of the data, and with eight bytes and more held (the
  // reader's one-look path).
  for (bool held : {false, true}) {
    for (const VlcCode& c : kTableB10Codes) {
      for (int sign = 0; sign < (c.value ? 2 : 1); ++sign) {
        Written wr = Write(Clean(c.bits), c.value ? (sign ? "1" : "0") : "", rng);
        if (held) {
          wr.w.Put(0, 32);
          wr.w.Put(0, 32);
        }
        BlockTestReader r(wr.w);
        bool error = false;
        EXPECT_EQ(ReadMotionCodeVlc(r, error), sign ? -c.value : c.value) << c.bits << (held ? " held" : "");
        EXPECT_FALSE(error);
        ExpectConsumed(r, Len(c.bits) + (c.value ? 1 : 0), wr.tail, c.bits);
      }
    }
    // No code of Table B.10 begins with ten bits below 0000 0011 00.
    for (const char* bad : {"0000 0001 011", "0000 0000 00"}) {
      BitWriter w;
      w.PutBits(bad);
      if (held)
        for (int k = 0; k < 3; ++k) w.Put(0, 32);
      BlockTestReader r(w);
      bool error = false;
      EXPECT_EQ(ReadMotionCodeVlc(r, error), 0) << bad;
      EXPECT_TRUE(error) << bad;
      EXPECT_EQ(r.BitsRead(), 0) << bad;
    }
  }
}

TEST(VlcTables, DcSizeRoundTripWithDifferentials) {
  std::mt19937 rng(5);
  for (bool luma : {true, false}) {
    for (const VlcCode& c : luma ? kTableB12Codes : kTableB13Codes) {
      const int size = c.value;
      // All-ones bits: +(2^size - 1); all zeros: -(2^size - 1).
      for (int ones = 0; ones < 2; ++ones) {
        Written wr = Write(Clean(c.bits), std::string(static_cast<size_t>(size), ones ? '1' : '0'), rng);
        BlockTestReader r(wr.w);
        bool error = false;
        const int32_t d = luma ? ReadLumaDcDelta(r, error) : ReadChromaDcDelta(r, error);
        const int32_t m = (1 << size) - 1;
        EXPECT_EQ(d, size == 0 ? 0 : (ones ? m : -m)) << c.bits;
        ExpectConsumed(r, Len(c.bits) + size, wr.tail, c.bits);
      }
    }
  }
}

TEST(VlcTables, DctCoefficientRoundTrip) {
  std::mt19937 rng(11);
  const auto check = [&](const DctCode& c, DctTable table, const std::string& name) {
    for (int rep = 0; rep < 4; ++rep) {
      BitWriter w;
      w.PutBits(Clean(c.bits));
      w.Put(static_cast<uint32_t>(rng()), 32);
      BlockTestReader r(w);
      const DctEntry e = LookupDctCoefficient(r.PeekBits(16), table);
      const std::string what = name + " " + c.bits;
      EXPECT_EQ(e.run, c.run) << what;
      EXPECT_EQ(e.level, c.level) << what;
      EXPECT_EQ(e.length, Len(c.bits)) << what;
    }
  };
  for (const DctCode& c : kTableB14Codes) check(c, DctTable::kZeroNext, "B.14 next");
  for (size_t i = 2; i < kTableB14Codes.size(); ++i) check(kTableB14Codes[i], DctTable::kZeroFirst, "B.14 first");
  check(kTableB14FirstCodes[0], DctTable::kZeroFirst, "B.14 first");
  for (const DctCode& c : kTableB15Codes) check(c, DctTable::kOne, "B.15");
  for (const DctCode& c : kTableB14Codes)
    if (Len(c.bits) >= 14) check(c, DctTable::kOne, "B.15 shared");
  // Twelve leading zeros are no code in either table.
  for (uint32_t v = 0; v < 16; ++v) {
    EXPECT_EQ(LookupDctCoefficient(v, DctTable::kZeroNext).length, 0);
    EXPECT_EQ(LookupDctCoefficient(v, DctTable::kOne).length, 0);
  }
}

TEST(VlcTables, LookupTablesHaveNoGapsInTheirRanges) {
  // Every shown value in a valid range finds an entry with a length.
  for (uint32_t v = 16; v < 65536; ++v) {
    ASSERT_GT(LookupDctCoefficient(v, DctTable::kZeroNext).length, 0) << v;
    ASSERT_GT(LookupDctCoefficient(v, DctTable::kZeroFirst).length, 0) << v;
  }
  for (uint32_t v = 512; v < 65536; ++v) ASSERT_GT(LookupDctCoefficient(v, DctTable::kOne).length, 0) << v;
  for (uint32_t v = 128; v < 1024; ++v) ASSERT_GT(kAddressIncrement5[v >> 6].length, 0) << v;
  for (uint32_t v = 24; v < 128; ++v) ASSERT_GT(kAddressIncrement11[v - 24].length, 0) << v;
  for (uint32_t v = 128; v < 512; ++v) ASSERT_GT(kPattern5[v >> 4].length, 0) << v;
  for (uint32_t v = 8; v < 128; ++v) ASSERT_GT(kPattern8[v >> 1].length, 0) << v;
  for (uint32_t v = 1; v < 8; ++v) ASSERT_GT(kPattern9[v].length, 0) << v;
  for (uint32_t v = 12; v < 512; ++v) {
    const VlcEntry e = v >= 64 ? kMotionCode3[v >> 6] : v >= 24 ? kMotionCode6[v >> 3] : kMotionCode9[v - 12];
    ASSERT_GT(e.length, 0) << v;
  }
}

TEST(VlcTables, ScansAndSmallTables) {
  // Zig-zag: the anti-diagonals in turn, alternating direction, from Figure 7-2.
  std::array<uint8_t, 64> zz{};
  int i = 0;
  for (int d = 0; d < 15; ++d) {
    for (int k = 0; k <= d; ++k) {
      const int row = d % 2 ? k : d - k;
      const int col = d - row;
      if (row < 8 && col < 8) zz[static_cast<size_t>(i++)] = static_cast<uint8_t>(row * 8 + col);
    }
  }
  EXPECT_EQ(zz, kZigZagScan);
  std::array<uint8_t, 64> alt = kAlternateScan;
  std::sort(alt.begin(), alt.end());
  for (int k = 0; k < 64; ++k) EXPECT_EQ(alt[static_cast<size_t>(k)], k);
  // Figure 7-3 opens down the first column and ends along the last row.
  EXPECT_EQ(kAlternateScan[1], 8);
  EXPECT_EQ(kAlternateScan[4], 1);
  EXPECT_EQ(kAlternateScan[63], 63);
  EXPECT_EQ(kDefaultIntraQuantiserMatrix[0], 8);
  EXPECT_EQ(kDefaultIntraQuantiserMatrix[63], 83);
  EXPECT_EQ(kNonLinearQuantiserScale[31], 112);
  EXPECT_EQ(kNonLinearQuantiserScale[9], 10);
  EXPECT_TRUE(std::is_sorted(kNonLinearQuantiserScale.begin(), kNonLinearQuantiserScale.end()));
}

TEST(VlcTables, AddressIncrementStuffingAndEscape) {
  struct Case {
    const char* bits;
    int32_t expected;
    bool error;
    int consumed;
  };
  const Case cases[] = {
      // 34 = macroblock_escape + the code for 1
      {"0000 0001 000 1", 34, false, 12},
      {"0000 0001 000 0000 0001 000 011", 68, false, 25},
      // stuffing before the increment (ISO/IEC 11172-2), before and after an escape
      {"0000 0001 111 0000 0001 111 010", 3, false, 25},
      {"0000 0001 111 0000 0001 000 0000 0011 000", 66, false, 33},
      // invalid: v < 24 other than 8 and 15; nothing consumed, 1 returned
      {"0000 0000 000", 1, true, 0},
      {"0000 0010 111", 1, true, 0},
      {"0000 0001 001", 1, true, 0},
      {"0000 0001 111 0000 0000 111", 1, true, 11},
  };
  for (const Case& c : cases) {
    BitWriter w;
    w.PutBits(c.bits);
    w.Put(0xFFFFFFFF, 32);  // not zeros: the reader must stop by itself
    BlockTestReader r(w);
    bool error = false;
    EXPECT_EQ(ReadAddressIncrementCode(r, error), c.expected) << c.bits;
    EXPECT_EQ(error, c.error) << c.bits;
    EXPECT_EQ(r.BitsRead(), c.consumed) << c.bits;
  }
}

TEST(VlcTables, InvalidMacroblockCodes) {
  struct Case {
    const char* name;
    std::function<int32_t(CMpegBitReader&, bool&)> read;
    const char* bits;
    int32_t expected;
  };
  const auto type = [](int pct, int scalable, bool spatial) {
    return [=](CMpegBitReader& r, bool& e) { return ReadMbTypeCode(r, pct, scalable, spatial, e); };
  };
  const Case cases[] = {
      {"I '00'", type(1, 0, false), "00", MB_QUANT | MB_INTRA},
      {"D '0'", type(4, 0, false), "0", MB_INTRA},
      {"P v = 0", type(2, 0, false), "0000 00", 0},
      {"B v = 0", type(3, 0, false), "0000 00", 0},
      {"SNR v = 0", type(1, 3, false), "000", 0},
      {"spatial I v = 0", type(1, 0, true), "0000", 0},
      {"spatial P v < 2", type(2, 0, true), "0000 001", 0},
      {"spatial B v < 8", type(3, 0, true), "0000 0011 1", 0},
      {"picture type 0", type(0, 0, false), "1", 0},
      {"picture type 5", type(5, 0, false), "1", 0},
      {"pattern 0000 0000 0", ReadPatternCode, "0000 0000 0", 0},
      {"motion code v < 12", ReadMotionCodeVlc, "0000 0001 011", 0},
  };
  for (const Case& c : cases) {
    BitWriter w;
    w.PutBits(c.bits);
    BlockTestReader r(w);
    bool error = false;
    EXPECT_EQ(c.read(r, error), c.expected) << c.name;
    EXPECT_TRUE(error) << c.name;
    EXPECT_EQ(r.BitsRead(), 0) << c.name;
  }
  // A raised flag stays raised across valid codes.
  BitWriter w;
  w.PutBits("1");
  BlockTestReader r(w);
  bool error = true;
  EXPECT_EQ(ReadPatternCode(r, error), 40);  // '1000 0' is a valid code
  EXPECT_TRUE(error);
}

// The one-lookup tables of the macroblock layer's window path give, for
// every value of the bits they are indexed by, what the readers give: the
// flags or value, the bits taken, and no code where the readers find none.
TEST(VlcTables, OneLookTablesMatchTheReaders) {
  struct Table {
    const char* name;
    int bits;
    std::function<std::pair<int32_t, int>(uint32_t)> entry;  // value, bits taken
    Reader read;
  };
  const auto type = [](int pct) {
    return [=](CMpegBitReader& r, bool& e) { return ReadMbTypeCode(r, pct, 0, false, e); };
  };
  const auto typeEntry = [](int pct) {
    return [=](uint32_t v) {
      const MbTypeEntry e = kMbTypeCodes[static_cast<size_t>(pct - 1)][v];
      return std::pair<int32_t, int>{e.flags, e.bits};
    };
  };
  const Table tables[] = {
      {"B.2", 6, typeEntry(1), type(1)},
      {"B.3", 6, typeEntry(2), type(2)},
      {"B.4", 6, typeEntry(3), type(3)},
      {"B.9", 9,
       [](uint32_t v) {
         return std::pair<int32_t, int>{kPatternCodes[v].value, kPatternCodes[v].bits};
       },
       ReadPatternCode},
  };
  for (const Table& t : tables) {
    for (uint32_t v = 0; v < (1u << t.bits); ++v) {
      BitWriter w;
      w.Put(v, t.bits);
      w.Put(0, 32);
      BlockTestReader r(w);
      bool error = false;
      const int32_t value = t.read(r, error);
      const auto [expected, bits] = t.entry(v);
      const std::string what = std::string(t.name) + " bits " + std::to_string(v);
      EXPECT_EQ(bits == 0, error) << what;
      EXPECT_EQ(value, expected) << what;
      EXPECT_EQ(r.BitsRead(), error ? 0 : bits) << what;
    }
  }
}
