// The macroblock layer (ISO/IEC 13818-2 6.2.5, 6.3.17; ISO/IEC 11172-2
// 2.4.2.7): macroblock modes, quantiser scale, motion vectors, the coded
// block pattern of all three chroma formats, the blocks, and the predictor
// resets of skipped and coded macroblocks (7.2.1, 7.6.3.4, 7.6.6). Data
// partitioning (7.10) moves reading to the second partition at the
// priority breakpoint; SNR scalability (7.8) reads a refinement of every
// macroblock from the second stream.
#include <array>

#include "decoder/picture/BlockParser.h"
#include "decoder/picture/CMpegPictureDecoder.h"
#include "decoder/picture/MotionWindows.h"
#include "decoder/picture/VlcReaders.h"
#include "decoder/picture/VlcTables.h"

namespace {
// spatial_temporal_weight_code to weight_pair for table index 1..3 (Table
// 7-21), and weight_pair to spatial_temporal_weight_class.
const uint8_t kWeightPair[3][4] = {{6, 3, 7, 4}, {2, 1, 5, 4}, {2, 5, 7, 4}};
const uint8_t kWeightClass[9] = {0, 1, 2, 1, 1, 2, 3, 3, 4};

int RSize(uint8_t fCode) {
  // f_code 1..9 is what streams may use (Table 7-7); anything else is kept
  // in a range where the arithmetic stays defined.
  const int r = fCode - 1;
  return r < 0 ? 0 : (r > 8 ? 8 : r);
}

// quantiser_scale by quantiser_scale_code as MapQuantiserScale gives it:
// ISO/IEC 11172-2 takes the code itself, ISO/IEC 13818-2 twice the code
// with q_scale_type 0 (Table 7-6).
constexpr std::array<uint8_t, 32> kCodeScales = [] {
  std::array<uint8_t, 32> t{};
  for (int c = 0; c < 32; ++c) t[c] = static_cast<uint8_t>(c);
  return t;
}();
constexpr std::array<uint8_t, 32> kLinearScales = [] {
  std::array<uint8_t, 32> t{};
  for (int c = 0; c < 32; ++c) t[c] = static_cast<uint8_t>(2 * c);
  return t;
}();

}  // namespace

// 7.6.6: what a skipped macroblock takes over and what it resets.
void CMpegPictureDecoder::PrepareSkippedMacroblock() {
  if (DataPartitioning()) currentLayer = 0;
  // No block of a skipped macroblock is reconstructed or recorded (its
  // coded mask is empty and it is not intra), except that an SNR
  // enhancement adds to the base blocks: only then must they read as zero.
  if (twoLayers) ZeroBlocks(block[currentLayer], blockCount);
  codedMask[currentLayer] = 0;
  dc_dct_pred[0] = dc_dct_pred[1] = dc_dct_pred[2] = 0;
  const MpegHeaders& h = BaseHeaders();
  if (h.picture_coding_type == PICTURE_P) PMV[0][0][0] = PMV[0][0][1] = PMV[1][0][0] = PMV[1][0][1] = 0;
  if (h.picture_structure == FRAME_PICTURE) {
    prediction_type = PRED_FRAME;
  } else {
    prediction_type = PRED_FIELD;
    const uint8_t parity = h.picture_structure == BOTTOM_FIELD ? 1 : 0;
    motion_vertical_field_select[0][0] = motion_vertical_field_select[0][1] = parity;
  }
  weight_pair = h.picture_coding_type == PICTURE_I ? 8 : 0;
  macroblock_type[currentLayer] &= static_cast<uint8_t>(~MB_INTRA);
}

// 6.2.5.1 macroblock_modes().
void CMpegPictureDecoder::ParseMacroblockModes() {
  const MpegHeaders& h = BaseHeaders();
  const int l = currentLayer;
  const uint8_t type = ReadMbTypeCode(Reader(), h.picture_coding_type, Headers(l).scalableMode,
                                      Headers(l).hasPictureSpatialScalableExtension != 0, errorFlag);
  macroblock_type[l] = type;
  if (errorFlag) return;
  if (type & MB_WEIGHT_CODE) {
    const uint8_t index = h.spatial_temporal_weight_code_table_index;
    const uint32_t code = GetBitsN(2);
    weight_pair = (index == 0 || index > 3) ? 4 : kWeightPair[index - 1][code & 3];
  } else {
    weight_pair = (type & MB_PERMITTED_WEIGHT_CLASSES) ? 8 : 0;
  }
  spatial_temporal_weight_class = kWeightClass[weight_pair];

  const bool framePicture = h.picture_structure == FRAME_PICTURE;
  prediction_type = 0;
  if (type & (MB_MOTION_FORWARD | MB_MOTION_BACKWARD)) {
    if (framePicture)
      prediction_type = h.frame_pred_frame_dct ? static_cast<uint8_t>(PRED_FRAME) : static_cast<uint8_t>(GetBitsN(2));
    else
      prediction_type = static_cast<uint8_t>(GetBitsN(2));
  } else if ((type & MB_INTRA) && h.concealment_motion_vectors) {
    prediction_type = framePicture ? PRED_FRAME : PRED_FIELD;
  }
  if (framePicture) {
    motion_vector_count = (prediction_type == PRED_FIELD && spatial_temporal_weight_class < 2) ? 2 : 1;
    mv_format = prediction_type == PRED_FRAME ? 1 : 0;
  } else {
    motion_vector_count = prediction_type == PRED_16X8 ? 2 : 1;
    mv_format = 0;
  }
  dmv = prediction_type == PRED_DUAL_PRIME;
  field_vector_scaling = mv_format == 0 && framePicture;
  dct_type = (framePicture && !h.frame_pred_frame_dct && (type & (MB_INTRA | MB_PATTERN)))
                 ? static_cast<uint8_t>(GetBitsN(1))
                 : 0;
}

// coded_block_pattern (6.2.5.3) extended by the 4:2:2 and 4:4:4 bits; block 0
// is the most significant bit.
uint32_t CMpegPictureDecoder::ReadCodedBlockPattern(uint8_t type) {
  if (!(type & MB_PATTERN)) return (type & MB_INTRA) ? (1u << blockCount) - 1 : 0;
  uint32_t pattern = static_cast<uint32_t>(ReadPatternCode(Reader(), errorFlag));
  if (chromaFormat == 2) pattern = pattern * 4 + GetBitsN(2);
  if (chromaFormat == 3) pattern = pattern * 64 + GetBitsN(6);
  return pattern;
}

void CMpegPictureDecoder::PrepareSliceBlockContexts() {
  const MpegHeaders& base = BaseHeaders();
  // The second layer's context only where there is one.
  for (int blockLayer = 0; blockLayer < (twoLayers ? 2 : 1); ++blockLayer) {
    const MpegHeaders& mh = Headers(blockLayer);
    MpegBlockContext& ctx = sliceBlockContext[blockLayer];
    ctx = MpegBlockContext{};
    ctx.readers[0] = &sliceReader[0];
    ctx.readers[1] = twoLayers ? &sliceReader[1] : nullptr;
    ctx.dataPartitioning = DataPartitioning();
    ctx.priorityBreakpoint = priority_breakpoint[0];
    ctx.chromaFormat = chromaFormat;
    ctx.intraMatrix = mh.intra_quantiser_matrix;
    ctx.nonIntraMatrix = mh.non_intra_quantiser_matrix;
    ctx.chromaIntraMatrix = mh.chroma_intra_quantiser_matrix;
    ctx.chromaNonIntraMatrix = mh.chroma_non_intra_quantiser_matrix;
    ctx.intraDcPrecision = base.intra_dc_precision;
    ctx.intraVlcFormat = base.intra_vlc_format != 0;
    ctx.alternateScan = base.alternate_scan != 0;
    ctx.dPicture = base.picture_coding_type == PICTURE_D;
    ctx.dcDctPred = dc_dct_pred;
    ctx.plainPaths = plainPaths;
  }
  FastMacroblockSetUp& f = fastMb_;
  const uint8_t type = base.picture_coding_type;
  f.on = !twoLayers && !plainPaths && base.scalableMode != SCALABLE_SNR && !base.hasPictureSpatialScalableExtension &&
         type >= PICTURE_I && type <= PICTURE_B;
  if (!f.on) return;
  f.mpeg2 = layer[0].isMpeg2;
  f.framePicture = base.picture_structure == FRAME_PICTURE;
  f.framePredFrameDct = base.frame_pred_frame_dct != 0;
  f.concealment = base.concealment_motion_vectors != 0;
  f.pictureType = type;
  f.bottomField = base.picture_structure == BOTTOM_FIELD ? 1 : 0;
  for (int s = 0; s < 2; ++s) {
    const int r = RSize(s == 0 ? base.forward_f_code : base.backward_f_code);
    for (int t = 0; t < 2; ++t) f.rSize[s][t] = static_cast<uint8_t>(f.mpeg2 ? RSize(base.f_code[s][t]) : r);
  }
  f.fullPel[0] = base.full_pel_forward_vector != 0;
  f.fullPel[1] = base.full_pel_backward_vector != 0;
  f.types = kMbTypeCodes[type - PICTURE_I].data();
  f.quantiserScales = !f.mpeg2 ? kCodeScales.data() : base.q_scale_type ? kNonLinearQuantiserScale.data()
                                                                          : kLinearScales.data();
}

// Decodes the coded blocks of the pattern into the block set of blockLayer.
bool CMpegPictureDecoder::DecodeBlocks(uint32_t pattern, bool intra, int blockLayer) {
  // The slice's context itself: the block decoders write only layer,
  // blockIndex and error in it, which are set here for each macroblock.
  MpegBlockContext& ctx = sliceBlockContext[blockLayer];
  ctx.quantiserScale = quantiser_scale[blockLayer];
  ctx.error = false;
  ctx.blockIndex = 0;
  // Under data partitioning every block starts in the base partition.
  if (ctx.dataPartitioning) currentLayer = 0;
  ctx.layer = static_cast<uint8_t>(currentLayer);
  uint16_t mask = 0;
  const bool ok = routines->parseBlocks(ctx, layer[blockLayer].isMpeg2, intra, pattern, blockCount,
                                        block[blockLayer], mask, blockExtent[blockLayer]);
  codedMask[blockLayer] = mask;
  if (!ok || ctx.error) {
    errorFlag = true;
    return false;
  }
  return true;
}

// 6.2.5 macroblock(), from the modes on. False when a syntax element could
// not be decoded.
bool CMpegPictureDecoder::ParseMacroblock() {
  const MpegHeaders& h = BaseHeaders();
  const bool dp = DataPartitioning();
  if (dp) currentLayer = priority_breakpoint[0] <= 2 ? 1 : 0;
  ParseMacroblockModes();
  if (errorFlag) return false;
  if (dp) macroblock_type[0] = macroblock_type[currentLayer];
  const uint8_t type = macroblock_type[currentLayer];
  const bool intra = (type & MB_INTRA) != 0;

  if (type & MB_QUANT) {
    quantiser_scale[currentLayer] = MapQuantiserScale(currentLayer, GetBitsN(5));
    if (dp) quantiser_scale[0] = quantiser_scale[currentLayer];
  }
  if ((type & MB_MOTION_FORWARD) || (intra && h.concealment_motion_vectors)) {
    if (layer[currentLayer].isMpeg2) {
      ParseVectorSet(0, RSize(h.f_code[0][0]), RSize(h.f_code[0][1]));
    } else {
      dmv = false;
      field_vector_scaling = false;
      const int r = RSize(h.forward_f_code);
      ParseVector(PMV[0][0], r, r, h.full_pel_forward_vector != 0);
    }
    if (errorFlag) return false;
  }
  if (type & MB_MOTION_BACKWARD) {
    if (layer[currentLayer].isMpeg2) {
      ParseVectorSet(1, RSize(h.f_code[1][0]), RSize(h.f_code[1][1]));
    } else {
      dmv = false;
      field_vector_scaling = false;
      const int r = RSize(h.backward_f_code);
      ParseVector(PMV[0][1], r, r, h.full_pel_backward_vector != 0);
    }
    if (errorFlag) return false;
  }
  if (intra && h.concealment_motion_vectors) GetBitsN(1);  // marker_bit
  if (dp && priority_breakpoint[0] == 3) currentLayer = 1;

  const uint32_t pattern = ReadCodedBlockPattern(type);
  if (errorFlag) return false;
  // Under data partitioning the block set, matrices and quantiser scale are
  // the base layer's.
  const int blockLayer = dp ? 0 : currentLayer;
  if (!DecodeBlocks(pattern, intra, blockLayer)) return false;
  if (h.picture_coding_type == PICTURE_D) GetBitsN(1);  // end_of_macroblock

  if (!intra) dc_dct_pred[0] = dc_dct_pred[1] = dc_dct_pred[2] = 0;
  if (intra && !h.concealment_motion_vectors) {
    for (auto& r : PMV)
      for (auto& s : r) s[0] = s[1] = 0;
  }
  if (h.picture_coding_type == PICTURE_P && !intra && !(type & MB_MOTION_FORWARD)) {
    // 7.6.3.5: a P macroblock without forward motion uses a zero vector.
    PMV[0][0][0] = PMV[0][0][1] = PMV[1][0][0] = PMV[1][0][1] = 0;
    if (h.picture_structure == FRAME_PICTURE) {
      prediction_type = PRED_FRAME;
    } else {
      prediction_type = PRED_FIELD;
      motion_vertical_field_select[0][0] = h.picture_structure == BOTTOM_FIELD ? 1 : 0;
    }
  }
  if (spatial_temporal_weight_class == 4) {
    for (auto& r : PMV)
      for (auto& s : r) s[0] = s[1] = 0;
  }
  return true;
}

// motion_vectors(s) as ParseVectorSet gives it (ParseVector for ISO/IEC
// 11172-2), each vector with its field select from one window of the slice
// copy at bit, which moves on past them; a vector whose window would reach
// past the end of the copy is read as ParseVectorSet reads it. frameVector:
// the set is one frame vector (ISO/IEC 11172-2, or one vector of
// mv_format frame), as the caller knows without reading the modes back.
// False on a missing code: errorFlag is set and the reader stands after
// the bits taken before it.
[[gnu::always_inline]] inline bool CMpegPictureDecoder::ParseVectorsFast(int s, bool frameVector, uint32_t& bit) {
  CMpegBitReader& r = sliceReader[0];
  const int rSizeH = fastMb_.rSize[s][0], rSizeV = fastMb_.rSize[s][1];
  const bool mpeg2 = fastMb_.mpeg2;
  if (!mpeg2) {
    dmv = false;
    field_vector_scaling = false;
  }
  if (frameVector && (bit >> 3) + 8 <= static_cast<uint32_t>(r.end)) {
    // One frame vector: no field select, no dual prime, no scaling; full
    // samples only in ISO/IEC 11172-2, where the set is this one vector.
    // The predictors are worked on in registers and stored once.
    uint64_t w = BitWindowAt(r.buffer, bit);
    int used = 0;
    int16_t x = PMV[0][s][0], y = PMV[0][s][1];
    const bool fullPel = !mpeg2 && fastMb_.fullPel[s];
    bool ok;
    if (!fullPel)
      ok = FrameComponentFromWindow(w, used, x, rSizeH, false) && FrameComponentFromWindow(w, used, y, rSizeV, false);
    else
      ok = FrameComponentFromWindow(w, used, x, rSizeH, true) && FrameComponentFromWindow(w, used, y, rSizeV, true);
    PMV[0][s][0] = x;
    PMV[0][s][1] = y;
    if (mpeg2) {
      PMV[1][s][0] = x;
      PMV[1][s][1] = y;
    }
    bit += static_cast<uint32_t>(used);
    if (ok) return true;
    errorFlag = true;
    r.pos = static_cast<int32_t>(bit >> 3);
    r.bitPos = static_cast<uint8_t>(bit & 7);
    return false;
  }
  if (!mpeg2) return ParseVectorFast(0, s, false, bit);
  if (motion_vector_count == 1) {
    const bool ok = ParseVectorFast(0, s, mv_format == 0 && !dmv, bit);
    PMV[1][s][0] = PMV[0][s][0];
    PMV[1][s][1] = PMV[0][s][1];
    return ok;
  }
  return ParseVectorFast(0, s, true, bit) && ParseVectorFast(1, s, true, bit);
}

// ParseMacroblock for a macroblock of the common case (see
// FastMacroblockSetUp): the modes and quantiser scale on one window of the
// slice copy, each motion vector on one, the pattern on one, and one reader
// update before the blocks. A window is taken where its eight bytes lie
// before the end of the copy; where they do not (only in the zero bytes
// that end it), the part is read as ParseMacroblock reads it.
bool CMpegPictureDecoder::ParseMacroblockFast() {
  CMpegBitReader& r = sliceReader[0];
  if (!fastMb_.on || r.pos + 8 > r.end) return ParseMacroblock();
  const uint32_t bit = static_cast<uint32_t>(r.pos) * 8 + r.bitPos;
  return ParseMacroblockFastAt(bit, BitWindowAt(r.buffer, bit));
}

// The same from bit on, with w holding at least the next 56 bits of the
// slice copy from there (the reader may still stand before bit).
bool CMpegPictureDecoder::ParseMacroblockFastAt(uint32_t bit, uint64_t w) {
  CMpegBitReader& r = sliceReader[0];
  const FastMacroblockSetUp& f = fastMb_;

  // macroblock_modes(): no weight codes or classes outside spatial
  // scalability, so weight_pair and its class are 0.
  const MbTypeEntry te = f.types[w >> 58];
  const uint8_t type = te.flags;
  macroblock_type[0] = type;
  if (te.bits == 0) {
    errorFlag = true;
    r.pos = static_cast<int32_t>(bit >> 3);
    r.bitPos = static_cast<uint8_t>(bit & 7);
    return false;
  }
  w <<= te.bits;
  uint32_t used = te.bits;
  weight_pair = 0;
  spatial_temporal_weight_class = 0;
  uint8_t predictionType = 0;
  if (type & (MB_MOTION_FORWARD | MB_MOTION_BACKWARD)) {
    if (f.framePicture && f.framePredFrameDct) {
      predictionType = PRED_FRAME;
    } else {
      predictionType = static_cast<uint8_t>(w >> 62);
      w <<= 2;
      used += 2;
    }
  } else if ((type & MB_INTRA) && f.concealment) {
    predictionType = f.framePicture ? PRED_FRAME : PRED_FIELD;
  }
  prediction_type = predictionType;
  uint8_t vectorCount, format;
  if (f.framePicture) {
    vectorCount = predictionType == PRED_FIELD ? 2 : 1;
    format = predictionType == PRED_FRAME ? 1 : 0;
  } else {
    vectorCount = predictionType == PRED_16X8 ? 2 : 1;
    format = 0;
  }
  motion_vector_count = vectorCount;
  mv_format = format;
  dmv = predictionType == PRED_DUAL_PRIME;
  field_vector_scaling = format == 0 && f.framePicture;
  const bool frameVector = !f.mpeg2 || (vectorCount == 1 && format == 1);
  uint8_t dctType = 0;
  if (f.framePicture && !f.framePredFrameDct && (type & (MB_INTRA | MB_PATTERN))) {
    dctType = static_cast<uint8_t>(w >> 63);
    w <<= 1;
    used += 1;
  }
  dct_type = dctType;

  const bool intra = (type & MB_INTRA) != 0;
  if (type & MB_QUANT) {
    quantiser_scale[0] = f.quantiserScales[w >> 59];
    used += 5;
  }
  bit += used;
  if ((type & MB_MOTION_FORWARD) || (intra && f.concealment)) {
    if (!ParseVectorsFast(0, frameVector, bit)) return false;
  }
  if ((type & MB_MOTION_BACKWARD) && !ParseVectorsFast(1, frameVector, bit)) return false;

  // The marker bit of concealment vectors and coded_block_pattern (at most
  // 16 bits).
  const bool marker = intra && f.concealment;
  uint32_t pattern;
  if (!(type & MB_PATTERN) && !marker) {
    pattern = intra ? (1u << blockCount) - 1 : 0;
  } else if ((bit >> 3) + 8 <= static_cast<uint32_t>(r.end)) {
    w = BitWindowAt(r.buffer, bit);
    if (marker) {
      w <<= 1;
      bit += 1;
    }
    if (!(type & MB_PATTERN)) {
      pattern = intra ? (1u << blockCount) - 1 : 0;
    } else {
      const PatternEntry pe = kPatternCodes[w >> 55];
      if (pe.bits == 0) {
        errorFlag = true;
        r.pos = static_cast<int32_t>(bit >> 3);
        r.bitPos = static_cast<uint8_t>(bit & 7);
        return false;
      }
      pattern = pe.value;
      w <<= pe.bits;
      bit += pe.bits;
      if (chromaFormat == 2) {
        pattern = pattern * 4 + static_cast<uint32_t>(w >> 62);
        bit += 2;
      } else if (chromaFormat == 3) {
        pattern = pattern * 64 + static_cast<uint32_t>(w >> 58);
        bit += 6;
      }
    }
  } else {
    r.pos = static_cast<int32_t>(bit >> 3);
    r.bitPos = static_cast<uint8_t>(bit & 7);
    if (marker) GetBitsN(1);
    pattern = ReadCodedBlockPattern(type);
    if (errorFlag) return false;
    bit = static_cast<uint32_t>(r.pos) * 8 + r.bitPos;
  }
  r.pos = static_cast<int32_t>(bit >> 3);
  r.bitPos = static_cast<uint8_t>(bit & 7);
  if (!DecodeBlocks(pattern, intra, 0)) return false;

  if (!intra) dc_dct_pred[0] = dc_dct_pred[1] = dc_dct_pred[2] = 0;
  if (intra && !f.concealment) {
    for (auto& rr : PMV)
      for (auto& ss : rr) ss[0] = ss[1] = 0;
  }
  if (f.pictureType == PICTURE_P && !intra && !(type & MB_MOTION_FORWARD)) {
    // 7.6.3.5: a P macroblock without forward motion uses a zero vector.
    PMV[0][0][0] = PMV[0][0][1] = PMV[1][0][0] = PMV[1][0][1] = 0;
    if (f.framePicture) {
      prediction_type = PRED_FRAME;
    } else {
      prediction_type = PRED_FIELD;
      motion_vertical_field_select[0][0] = f.bottomField;
    }
  }
  return true;
}

uint8_t CMpegPictureDecoder::ParseSnrMacroblockModes() {
  const MpegHeaders& h = BaseHeaders();
  macroblock_type[1] = ReadMbTypeCode(Reader(), h.picture_coding_type, Headers(1).scalableMode,
                                      Headers(1).hasPictureSpatialScalableExtension != 0, errorFlag);
  if (errorFlag) return 0;
  const bool framePicture = h.picture_structure == FRAME_PICTURE;
  if (framePicture && !h.frame_pred_frame_dct && (macroblock_type[1] & (MB_INTRA | MB_PATTERN)))
    return static_cast<uint8_t>(GetBitsN(1));
  return 0;
}

// 7.8: the SNR enhancement of the macroblock at address. The layer-1 blocks
// are cleared first, so a macroblock whose enhancement cannot be read (or is
// out of step with the base) is reconstructed from the base alone.
void CMpegPictureDecoder::ParseSnrMacroblock(uint32_t* snrAddress, int* snrIncrement, uint32_t address,
                                             uint32_t addressLimit) {
  ZeroBlocks(block[1], blockCount);
  codedMask[1] = 0;
  currentLayer = 1;
  if (*snrIncrement <= 0) {
    if (ShowBits(23) != 0) {
      if (*snrAddress >= addressLimit) {
        currentLayer = 0;
        return;
      }
      *snrIncrement = ReadAddressIncrementCode(Reader(), errorFlag);
      if (errorFlag) {
        currentLayer = 0;
        return;
      }
    } else {
      const uint32_t code = NextSlice(1);
      if (code == 0 || ParseSliceHeader() != MPEG_OK) {
        currentLayer = 0;
        return;
      }
      const int inc = ReadAddressIncrementCode(Reader(), errorFlag);
      if (errorFlag) {
        currentLayer = 0;
        return;
      }
      *snrAddress = SliceFirstAddress(code, inc);
      *snrIncrement = 1;
    }
  }
  if (*snrAddress != address) {
    lastError = MPEG_E_LAYERS;
    currentLayer = 0;
    return;
  }
  if (*snrIncrement == 1) {
    const uint8_t snrDct = ParseSnrMacroblockModes();
    if (!errorFlag) {
      const uint8_t type = macroblock_type[1];
      if (type & MB_PATTERN) dct_type = snrDct;
      if (type & MB_QUANT) quantiser_scale[1] = MapQuantiserScale(1, GetBitsN(5));
      const uint32_t pattern = (type & MB_PATTERN) ? ReadCodedBlockPattern(type) : 0;
      if (!errorFlag) DecodeBlocks(pattern, false, 1);
    }
  }
  currentLayer = 0;
}
