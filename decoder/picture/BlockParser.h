// Decoding of one block of DCT coefficients (ISO/IEC 13818-2 6.2.6 and 7.2 to
// 7.4.2; ISO/IEC 11172-2 2.4.2.8 and 2.4.4): the intra DC with its predictor,
// the run/level codes with both escape forms, the scan and the choice of
// weighting matrix, with the inverse quantisation applied as each coefficient
// is decoded, and the switch to the second partition of data partitioning
// (ISO/IEC 13818-2 7.10). The block decoders know nothing of the picture
// decoder: everything they need comes in an MpegBlockContext.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "decoder/input/MpegBitReader.h"

// Zeroes n blocks of 64 coefficients (16-byte aligned) with plain 16-byte
// stores: for a block or two a call of memset, or the string store the
// compiler makes of one, costs more than the stores themselves.
inline void ZeroBlocks(int16_t (*blocks)[64], int n) {
  typedef int16_t Row __attribute__((vector_size(16)));
  for (int b = 0; b < n; ++b) {
    Row* rows = reinterpret_cast<Row*>(blocks[b]);
    for (int k = 0; k < 8; ++k) rows[k] = Row{};
  }
}

// What a block decoder reads from and writes to. The caller fills it once per
// slice or macroblock and sets blockIndex (and layer) before each block.
struct MpegBlockContext {
  // readers[0]: the reader the block starts on when layer is 0 (the base
  // stream, or the only one); readers[1]: the second partition under data
  // partitioning (may be null otherwise).
  CMpegBitReader* readers[2] = {nullptr, nullptr};
  // In: the layer whose reader the block starts on (0 normally; the block
  // decoder sets it itself under data partitioning). Out: the layer the block
  // ended on. The caller resets it before each block.
  uint8_t layer = 0;
  // Data partitioning in the base layer (scalable_mode = 1) and the base
  // slice's priority_breakpoint. Only the MPEG-2 block decoders switch.
  bool dataPartitioning = false;
  uint8_t priorityBreakpoint = 0;

  // Block index b within the macroblock: 0..3 luminance, then Cb for even and
  // Cr for odd indices (4..11).
  uint8_t blockIndex = 0;
  // chroma_format 1..3 (chooses the chroma matrices for 4:2:2 and 4:4:4).
  uint8_t chromaFormat = 1;
  // quantiser_scale already mapped from quantiser_scale_code (1..112), of
  // the layer whose block set is written.
  uint8_t quantiserScale = 1;
  // The four weighting matrices in raster order (non-null; for MPEG-1 only
  // the first two are used).
  const uint8_t* intraMatrix = nullptr;
  const uint8_t* nonIntraMatrix = nullptr;
  const uint8_t* chromaIntraMatrix = nullptr;
  const uint8_t* chromaNonIntraMatrix = nullptr;
  // Picture coding extension fields (MPEG-2 only).
  uint8_t intraDcPrecision = 0;  // 0..3
  bool intraVlcFormat = false;
  bool alternateScan = false;
  // A D picture (ISO/IEC 11172-2): intra blocks end after their DC.
  bool dPicture = false;
  // dc_dct_pred[3] (luminance, Cb, Cr) of the slice, updated by intra blocks;
  // they start at 0 (the reconstruction adds the 128 offset).
  int16_t* dcDctPred = nullptr;
  // The plain reference lookups only (see CMpegDecoder::plainPaths).
  bool plainPaths = false;
  // Raised by an invalid code, a forbidden escape level or a run past
  // position 63; never cleared by the block decoders.
  bool error = false;
};

// Each decoder fills block (64 entries in raster order, zeroed by the caller)
// with de-quantised coefficients and leaves the end_of_block consumed. They
// return !ctx.error. Nothing is written outside the block.
//
// ISO/IEC 11172-2 intra block: DC = dc_dct_pred * 8, AC by the MPEG-1 intra
// rule with the intra matrix, values clamped to [-2048, 2047].
bool ParseIntraBlockV1(MpegBlockContext& ctx, int16_t* block);
// ISO/IEC 13818-2 intra block: DC = dc_dct_pred * 2^(3 - intra_dc_precision),
// AC by the MPEG-2 rule, table one when intraVlcFormat, alternate scan when
// alternateScan. Values are saturated to the 16-bit range only (saturation to
// [-2048, 2047] and mismatch control follow in ClampAndToggle).
bool ParseIntraBlockV2(MpegBlockContext& ctx, int16_t* block);
// ISO/IEC 11172-2 non-intra block: MPEG-1 non-intra rule, clamped.
bool ParseInterBlockV1(MpegBlockContext& ctx, int16_t* block);
// ISO/IEC 13818-2 non-intra block: MPEG-2 non-intra rule, 16-bit saturation.
bool ParseInterBlockV2(MpegBlockContext& ctx, int16_t* block);

// Where the coefficients of a block may be non-zero: bit c for column c,
// bit 8 + r for row r (raster position 8 r + c). A set bit promises
// nothing; a clear one promises zeros in that whole row or column, which
// lets the inverse DCT leave out terms that would only add zero.
constexpr uint16_t kWholeBlockExtent = 0xFFFF;
inline constexpr std::array<uint16_t, 64> kRasterExtent = [] {
  std::array<uint16_t, 64> t{};
  for (size_t j = 0; j < 64; ++j) t[j] = static_cast<uint16_t>((1u << (8 + j / 8)) | (1u << (j % 8)));
  return t;
}();

// The blocks of one macroblock (ISO/IEC 13818-2 6.2.5, ISO/IEC 11172-2
// 2.4.2.7): block b, coded when bit blockCount - 1 - b of pattern is set, is
// zeroed and decoded by the decoder above that mpeg2 and intra choose, with
// ctx.blockIndex set to b and ctx.layer as the caller left it. The blocks
// not coded are zeroed too when ctx.readers[1] is given (an SNR enhancement
// adds its blocks to the base ones, 7.8) and on the plain paths; otherwise
// they may keep what they held, as nothing reads a block that was not
// coded. Away from the plain paths and data partitioning one bit window
// serves every block. mask gets bit b for each coded block begun; on an
// error the coded blocks after the failing one are left alone.
// extents[b] gets the extent of each coded block begun: the rows and
// columns its coefficients were written to, recorded as they are decoded
// on the bit window, else kWholeBlockExtent. Returns !ctx.error.
bool ParseMacroblockBlocks(MpegBlockContext& ctx, bool mpeg2, bool intra, uint32_t pattern, int32_t blockCount,
                           int16_t (*blocks)[64], uint16_t& mask, uint16_t* extents);

// ParseMacroblockBlocks built for x86-64-v3 (BMI2, LZCNT), for processors
// that run it (DecoderRoutines picks it).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define FV_HAVE_PARSE_BLOCKS_V3 1
bool ParseMacroblockBlocksV3(MpegBlockContext& ctx, bool mpeg2, bool intra, uint32_t pattern, int32_t blockCount,
                             int16_t (*blocks)[64], uint16_t& mask, uint16_t* extents);
#else
#define FV_HAVE_PARSE_BLOCKS_V3 0
#endif
