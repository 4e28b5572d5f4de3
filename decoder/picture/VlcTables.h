// Variable-length code tables of the macroblock and block layers (ISO/IEC
// 13818-2 Annex B, with the equal codes of ISO/IEC 11172-2 Annex B), the two
// coefficient scans (ISO/IEC 13818-2 Figures 7-2 and 7-3), the default intra
// quantiser matrix (6.3.11) and the non-linear quantiser_scale table (Table
// 7-6).
//
// Each code table exists twice: as the list of codewords the standard prints
// (bit string and value), and as the small lookup tables the readers index.
// A reader shows a fixed number of bits, tests the shown value v against range
// bounds, and indexes one small table at a shifted, offset v; the lookup
// tables are built from the codeword lists at compile time, so a codeword
// appears once in the source. The comment over each lookup table gives the
// range of v it serves and its index; positions outside that range, and
// entries with length 0, are never consulted.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "decoder/picture/MacroblockType.h"

// One entry of a macroblock-layer lookup table: the decoded value and the
// code length in bits (0: no code maps here).
struct VlcEntry {
  int8_t value;
  int8_t length;
};

// One entry of a DCT coefficient lookup table: run, level and the code length
// without the sign bit. run kDctEndOfBlock marks end_of_block, kDctEscape the
// escape code (its length is 6: the run and level fields follow).
struct DctEntry {
  uint8_t run;
  uint8_t level;
  uint8_t length;
};
constexpr uint8_t kDctEndOfBlock = 64;
constexpr uint8_t kDctEscape = 65;

// A codeword as the standard prints it ("0000 0011 01"; spaces ignored).
struct VlcCode {
  const char* bits;
  int16_t value;
};
// A DCT coefficient codeword without its sign bit.
struct DctCode {
  const char* bits;
  uint8_t run;
  uint8_t level;
};

// ---- codeword lists, in the standard's order --------------------------------
// Table B.1, macroblock_address_increment 1..33 (value), plus
// macroblock_escape (value kAddressEscape) and the ISO/IEC 11172-2
// macroblock_stuffing (value kAddressStuffing).
constexpr int16_t kAddressEscape = 34;
constexpr int16_t kAddressStuffing = 35;
extern const std::span<const VlcCode> kTableB1Codes;
// Tables B.2 to B.4: macroblock_type in I, P and B pictures (flag sets).
extern const std::span<const VlcCode> kTableB2Codes;
extern const std::span<const VlcCode> kTableB3Codes;
extern const std::span<const VlcCode> kTableB4Codes;
// ISO/IEC 11172-2 Table B.2d: macroblock_type in D pictures.
extern const std::span<const VlcCode> kTableDCodes;
// Tables B.5 to B.7: macroblock_type in I, P and B pictures with spatial
// scalability; Table B.8: macroblock_type in an SNR enhancement layer.
extern const std::span<const VlcCode> kTableB5Codes;
extern const std::span<const VlcCode> kTableB6Codes;
extern const std::span<const VlcCode> kTableB7Codes;
extern const std::span<const VlcCode> kTableB8Codes;
// Table B.9: coded_block_pattern 0..63 (the code for 0 is ISO/IEC 13818-2 only).
extern const std::span<const VlcCode> kTableB9Codes;
// Table B.10: motion_code magnitudes 0..16 without the sign bit.
extern const std::span<const VlcCode> kTableB10Codes;
// Table B.11: dmvector -1..1.
extern const std::span<const VlcCode> kTableB11Codes;
// Tables B.12 and B.13: dct_dc_size_luminance / dct_dc_size_chrominance 0..11.
extern const std::span<const VlcCode> kTableB12Codes;
extern const std::span<const VlcCode> kTableB13Codes;
// Table B.14 (DCT coefficients table zero, also ISO/IEC 11172-2 Table B.5c to
// B.5f) as used for every coefficient but the first of a non-intra block:
// end_of_block '10', run 0 level 1 '11'. kTableB14FirstCodes is the one code
// that differs for the first coefficient of a non-intra block ('1' = run 0,
// level 1; '10' and '11' then do not exist).
extern const std::span<const DctCode> kTableB14Codes;
extern const std::span<const DctCode> kTableB14FirstCodes;
// Table B.15 (DCT coefficients table one): its codes of up to 13 bits; the
// longer ones are those of table zero. The lookups for v < 512 (codes of 12
// bits and more) are shared with table zero, so the few 12- and 13-bit codes
// that table one leaves unused decode as their table zero meaning.
extern const std::span<const DctCode> kTableB15Codes;

// ---- lookup tables ------------------------------------------------------------
// macroblock_address_increment: show 11 bits. v >= 1024: increment 1, length
// 1; 128..1023: kAddressIncrement5[v >> 6]; 24..127: kAddressIncrement11[v -
// 24]; v = 15 stuffing, v = 8 escape; any other v < 24 is invalid.
extern const std::array<VlcEntry, 16> kAddressIncrement5;
extern const std::array<VlcEntry, 104> kAddressIncrement11;
// macroblock_type, P (B.3): show 6 bits. v >= 8: kMbTypeP3[v >> 3]; 1..7:
// kMbTypeP6[v]; v = 0 invalid.
extern const std::array<VlcEntry, 8> kMbTypeP3;
extern const std::array<VlcEntry, 8> kMbTypeP6;
// macroblock_type, B (B.4): show 6 bits. v >= 8: kMbTypeB4[v >> 2]; 1..7:
// kMbTypeB6[v]; v = 0 invalid.
extern const std::array<VlcEntry, 16> kMbTypeB4;
extern const std::array<VlcEntry, 8> kMbTypeB6;
// macroblock_type, I with spatial scalability (B.5): show 4 bits, 1..15:
// kMbTypeSpatialI4[v]; v = 0 invalid.
extern const std::array<VlcEntry, 16> kMbTypeSpatialI4;
// macroblock_type, P with spatial scalability (B.6): show 7 bits. v >= 16:
// kMbTypeSpatialP4[v >> 3]; 2..15: kMbTypeSpatialP7[v]; v < 2 invalid.
extern const std::array<VlcEntry, 16> kMbTypeSpatialP4;
extern const std::array<VlcEntry, 16> kMbTypeSpatialP7;
// macroblock_type, B with spatial scalability (B.7): show 9 bits. v >= 64:
// kMbTypeSpatialB4[v >> 5]; 16..63: kMbTypeSpatialB7[v >> 2]; 8..15:
// kMbTypeSpatialB9[v]; v < 8 invalid.
extern const std::array<VlcEntry, 16> kMbTypeSpatialB4;
extern const std::array<VlcEntry, 16> kMbTypeSpatialB7;
extern const std::array<VlcEntry, 16> kMbTypeSpatialB9;
// macroblock_type, SNR layer (B.8): show 3 bits, 1..7: kMbTypeSnr3[v]; v = 0
// invalid.
extern const std::array<VlcEntry, 8> kMbTypeSnr3;
// coded_block_pattern (B.9): show 9 bits. v >= 128: kPattern5[v >> 4]; 8..127:
// kPattern8[v >> 1]; 1..7: kPattern9[v]; v = 0 invalid.
extern const std::array<VlcEntry, 32> kPattern5;
extern const std::array<VlcEntry, 64> kPattern8;
extern const std::array<VlcEntry, 8> kPattern9;
// motion_code (B.10): a first bit 1 is motion_code 0. Otherwise show the 9
// bits after the leading 0: v >= 64: kMotionCode3[v >> 6]; 24..63:
// kMotionCode6[v >> 3]; 12..23: kMotionCode9[v - 12]; v < 12 invalid. The
// lengths count the bits after the leading 0; a sign bit follows.
extern const std::array<VlcEntry, 8> kMotionCode3;
extern const std::array<VlcEntry, 8> kMotionCode6;
extern const std::array<VlcEntry, 12> kMotionCode9;
// dct_dc_size_luminance (B.12): show 5 bits, v <= 30: kDcSizeLuma5[v]; v = 31:
// show 9 bits w, kDcSizeLuma9[w - 496].
extern const std::array<VlcEntry, 32> kDcSizeLuma5;
extern const std::array<VlcEntry, 16> kDcSizeLuma9;
// dct_dc_size_chrominance (B.13): show 5 bits, v <= 30: kDcSizeChroma5[v];
// v = 31: show 10 bits w, kDcSizeChroma10[w - 992].
extern const std::array<VlcEntry, 32> kDcSizeChroma5;
extern const std::array<VlcEntry, 32> kDcSizeChroma10;
// DCT coefficients, show 16 bits v; v < 16 is invalid.
//   v >= 16384:      kDctFirst4 / kDctNext4[(v >> 12) - 4] (table zero),
//                    kDctOne8[(v >> 8) - 4] (table one)
//   1024..16383:     kDctZero8[(v >> 8) - 4] / kDctOne8[(v >> 8) - 4]
//   512..1023:       kDctZero10 / kDctOne10[(v >> 6) - 8]
//   256..511:        kDct12[(v >> 4) - 16]   (shared by both tables from here)
//   128..255:        kDct13[(v >> 3) - 16]
//   64..127:         kDct14[(v >> 2) - 16]
//   32..63:          kDct15[(v >> 1) - 16]
//   16..31:          kDct16[v - 16]
extern const std::array<DctEntry, 12> kDctFirst4;
extern const std::array<DctEntry, 12> kDctNext4;
extern const std::array<DctEntry, 60> kDctZero8;
extern const std::array<DctEntry, 8> kDctZero10;
extern const std::array<DctEntry, 252> kDctOne8;
extern const std::array<DctEntry, 8> kDctOne10;
extern const std::array<DctEntry, 16> kDct12;
extern const std::array<DctEntry, 16> kDct13;
extern const std::array<DctEntry, 16> kDct14;
extern const std::array<DctEntry, 16> kDct15;
extern const std::array<DctEntry, 16> kDct16;

// ---- scans and matrices ---------------------------------------------------------
// Raster position (row * 8 + column) of scan index i.
// Zig-zag scan, ISO/IEC 13818-2 Figure 7-2 (the only scan of ISO/IEC 11172-2).
extern const std::array<uint8_t, 64> kZigZagScan;
// Alternate scan, ISO/IEC 13818-2 Figure 7-3.
extern const std::array<uint8_t, 64> kAlternateScan;
// Default intra quantiser matrix, ISO/IEC 13818-2 6.3.11, in raster order (the
// default non-intra matrix is 16 everywhere).
extern const std::array<uint8_t, 64> kDefaultIntraQuantiserMatrix;
// quantiser_scale for q_scale_type = 1, ISO/IEC 13818-2 Table 7-6, indexed by
// quantiser_scale_code (entry 0 is forbidden in streams and holds 0).
extern const std::array<uint8_t, 32> kNonLinearQuantiserScale;
