// The slice layer (ISO/IEC 13818-2 6.2.4, 6.3.16; ISO/IEC 11172-2 2.4.2.6):
// the picture's slice loop, slice headers with the vertical position
// extension, priority breakpoint and intra slice fields, and the macroblock
// loop with address increments and skipped macroblocks (7.6.6). A damaged
// slice is abandoned at the first syntax element that cannot be decoded and
// decoding resumes at the next slice start code. The macroblocks no slice
// reconstructed are concealed afterwards (ConcealUncovered): a damaged picture
// is the same whichever pictures were decoded before it.
#include <cstring>
#include <new>

#include "decoder/picture/CMpegPictureDecoder.h"
#include "decoder/picture/VlcReaders.h"
#include "decoder/picture/VlcTables.h"
#include "decoder/input/StartCodes.h"

uint32_t CMpegPictureDecoder::ShowBits(int n) {
  int32_t ok;
  const uint32_t v = Reader().PeekBits(n, &ok);
  return ok == 1 ? v : 0;
}

// quantiser_scale from quantiser_scale_code (7.4.2.2, Table 7-6); ISO/IEC
// 11172-2 uses the code itself.
uint8_t CMpegPictureDecoder::MapQuantiserScale(int l, uint32_t code) const {
  code &= 31;
  if (!layer[l].isMpeg2) return static_cast<uint8_t>(code);
  if (Headers(l).q_scale_type) return kNonLinearQuantiserScale[code];
  return static_cast<uint8_t>(2 * code);
}

uint32_t CMpegPictureDecoder::SliceFirstAddress(uint32_t sliceCode, int increment) const {
  const uint32_t row = slice_vertical_position_extension * 128u + (sliceCode & 0xFF) - 1;
  return row * mb_width + static_cast<uint32_t>(increment) - 1;
}

// The stores were sized for the first sequence header; a picture of another
// size or chroma format is not decoded into them.
bool CMpegPictureDecoder::GeometryMatchesHeaders() const {
  for (int l = 0; l < (twoLayers ? 2 : 1); ++l) {
    const MpegHeaders& h = Headers(l);
    if (h.chroma_format != chromaFormat) return false;
    if ((h.horizontal_size + 15) / 16 != mb_width) return false;
    const int rows = (!layer[l].isMpeg2 || h.progressive_sequence) ? (h.vertical_size + 15) / 16
                                                                   : 2 * ((h.vertical_size + 31) / 32);
    if (rows != mb_height) return false;
  }
  return true;
}

// ISO/IEC 13818-2 6.2.3 to 6.2.4: every slice of the picture whose header the
// layers have just read.
MpegResult CMpegPictureDecoder::ReconstructPicture() {
  if (lastError == MPEG_CLOSED || !layer[0].reader || !layer[0].headers) return MPEG_END;
  pictureDamaged = true;  // until the slices have covered the picture
  pictureSliceBroken = false;
  currentLayer = 0;
  layer[0].reader->ResetStatus();
  if (twoLayers) {
    layer[1].reader->ResetStatus();
    if (Headers(0).picture_coding_type != Headers(1).picture_coding_type ||
        Headers(0).picture_structure != Headers(1).picture_structure) {
      ConcealUncovered(PictureAddressLimit(), true);
      lastError = MPEG_E_LAYERS;
      return MPEG_END;
    }
  }
  if (Headers(0).hasPictureSpatialScalableExtension && !IsSecondField()) {
    ConcealUncovered(PictureAddressLimit(), true);
    lastError = MPEG_E_STATE;
    return MPEG_END;
  }
  if (!GeometryMatchesHeaders()) {
    ConcealUncovered(PictureAddressLimit(), true);
    lastError = MPEG_E_UNSUPPORTED;
    return MPEG_END;
  }
  sliceReader[0].Clear();
  sliceReader[1].Clear();
  if (reducedLuma_ && !PrepareReducedPlanes()) {
    lastError = MPEG_E_MEMORY;
    return MPEG_END;
  }
  const uint32_t limit = PictureAddressLimit();
  if (!reducedLuma_) {
    try {
      coveredMarks_.assign(limit, 0);
      covered_ = coveredMarks_.data();
      coveredCount_ = limit;
    } catch (const std::bad_alloc&) {
      // Nothing marked, nothing concealed.
    }
  }
  if (pool_ != nullptr && !twoLayers && !plainPaths && !reducedLuma_)
    RunSlicesInParallel(limit);
  else
    RunSlices();
  if (reducedLuma_ && ReducedRowsLeftOut()) FillReducedRows();
  // The small pictures of the reduced mode are left as they are.
  if (coveredCount_ == limit && limit != 0 && ConcealUncovered(limit, false)) pictureDamaged = true;
  covered_ = nullptr;
  coveredCount_ = 0;
  if (layer[0].reader->status < 0 || (twoLayers && layer[1].reader->status < 0)) {
    lastError = MPEG_E_READ;
    return MPEG_E_READ;
  }
  return MPEG_OK;
}

bool CMpegPictureDecoder::ConcealUncovered(uint32_t addressLimit, bool all) {
  if (lastError == MPEG_CLOSED || !layer[0].headers || current[0] == nullptr || mb_width == 0) return false;
  if (!all && std::memchr(covered_, 0, addressLimit) == nullptr) return false;
  const MpegHeaders& h = BaseHeaders();
  const bool field = IsFieldPicture();
  // The forward reference of a P or B picture is the older reference store
  // (ISO/IEC 13818-2 7.6.3.1: B pictures never exchange the roles, a P
  // picture has made its own store the newer one); a field takes its own
  // parity's rows of it.
  const bool predicted = h.picture_coding_type == PICTURE_P || h.picture_coding_type == PICTURE_B;
  const int planeWidth[3] = {coded_width, chroma_width, chroma_width};
  const int mbWide[3] = {16, chromaFormat == 3 ? 16 : 8, chromaFormat == 3 ? 16 : 8};
  const int mbHigh[3] = {16, chromaFormat == 1 ? 8 : 16, chromaFormat == 1 ? 8 : 16};
  bool missing = false;
  for (uint32_t a = 0; a < addressLimit; ++a) {
    if (!all && covered_[a] != 0) continue;
    missing = true;
    const uint32_t bx = a % mb_width;
    const uint32_t by = a / mb_width;
    for (int p = 0; p < 3; ++p) {
      const size_t step = static_cast<size_t>(planeWidth[p]) * (field ? 2 : 1);
      const size_t first = by * mbHigh[p] * step + bx * static_cast<size_t>(mbWide[p]);
      uint8_t* d = current[p] + first;
      const size_t parity = field && h.picture_structure == BOTTOM_FIELD ? static_cast<size_t>(planeWidth[p]) : 0;
      const uint8_t* s = predicted && olderRef[p] + parity != current[p] ? olderRef[p] + parity + first : nullptr;
      for (int r = 0; r < mbHigh[p]; ++r, d += step) {
        if (s != nullptr) {
          std::memcpy(d, s, static_cast<size_t>(mbWide[p]));
          s += step;
        } else {
          std::memset(d, 128, static_cast<size_t>(mbWide[p]));
        }
      }
    }
  }
  return missing;
}

// A field holds whole macroblock rows of its own: half the frame's rows,
// rounded down when a (non-conforming) progressive sequence with an odd row
// count sends field pictures, so no field row reaches past the store.
uint32_t CMpegPictureDecoder::PictureAddressLimit() const {
  return IsFieldPicture() ? static_cast<uint32_t>(mb_width) * (mb_height / 2) : macroblockCount;
}

// broken: a slice before those still to come broke off.
void CMpegPictureDecoder::RunSlices(bool broken) {
  const uint32_t limit = PictureAddressLimit();
  for (;;) {
    uint32_t address = 0;
    int increment = 0;
    const SliceStart start = OpenSlice(&address, &increment);
    if (start == SliceStart::Ready) {
      // The reduced mode may leave out the slices of some macroblock rows.
      if (reducedLuma_ && ReducedRowsLeftOut() && address < limit &&
          !ReducedRowParsed(address / mb_width, limit / mb_width))
        continue;
      if (RunSliceMacroblocks(limit, &address, &increment) == SliceRun::PictureComplete) {
        pictureDamaged = broken;
        break;
      }
      if (lastError == MPEG_E_STREAM) broken = true;
    } else if (start == SliceStart::NoSlice) {
      break;
    } else {
      broken = true;
    }
  }
  if (broken) pictureSliceBroken = true;
}

uint32_t CMpegPictureDecoder::NextSlice(int l) {
  CMpegBitReader& r = *layer[l].reader;
  r.NextStartCode();
  int32_t ok;
  const uint32_t code = r.Peek32(&ok);
  if (ok != 1 || !IsSliceStartCode(code)) return 0;
  r.Read32();
  if (sliceReader[l].LoadSlice(r) != MPEG_OK) return 0;
  return code;
}

CMpegPictureDecoder::SliceStart CMpegPictureDecoder::OpenSlice(uint32_t* address, int* increment) {
  currentLayer = 0;
  errorFlag = false;
  uint32_t code = 0;
  const int layers = DataPartitioning() ? 2 : 1;
  for (int l = 0; l < layers; ++l) {
    currentLayer = l;
    code = NextSlice(l);
    if (code == 0) {
      lastError = MPEG_E_STREAM;
      currentLayer = 0;
      return SliceStart::NoSlice;
    }
    if (ParseSliceHeader() != MPEG_OK) {
      currentLayer = 0;
      return SliceStart::NoSlice;
    }
  }
  return StartSlice(code, layers, address, increment);
}

// The first macroblock address of a slice whose headers were read, and the
// resets at its start (7.2.1, 7.6.3.4); Unusable when the address increment
// cannot be decoded.
CMpegPictureDecoder::SliceStart CMpegPictureDecoder::StartSlice(uint32_t code, int layers, uint32_t* address, int* increment) {
  // With a priority breakpoint of 1 the address increments are in the
  // second partition (7.10.1).
  currentLayer = (layers == 2 && priority_breakpoint[0] == 1) ? 1 : 0;
  const int inc = ReadAddressIncrementCode(Reader(), errorFlag);
  currentLayer = 0;
  if (errorFlag) {
    lastError = MPEG_E_STREAM;
    return SliceStart::Unusable;
  }
  *address = SliceFirstAddress(code, inc);
  *increment = 1;
  dc_dct_pred[0] = dc_dct_pred[1] = dc_dct_pred[2] = 0;
  for (auto& r : PMV)
    for (auto& s : r) s[0] = s[1] = 0;
  // No valid macroblock reads a field select or dual-prime differential it
  // does not code, but a damaged one can (dual prime with backward motion in
  // a frame picture reads the backward field selects): it reads zeros, not
  // what an earlier slice, or the picture before a seek, left behind.
  std::memset(motion_vertical_field_select, 0, sizeof motion_vertical_field_select);
  dmvector[0] = dmvector[1] = 0;
  return SliceStart::Ready;
}

// 6.2.4 slice(): the header fields after slice_start_code.
MpegResult CMpegPictureDecoder::ParseSliceHeader() {
  const int l = currentLayer;
  const MpegHeaders& h = Headers(l);
  slice_vertical_position_extension =
      (layer[l].isMpeg2 && h.vertical_size > 2800) ? static_cast<uint8_t>(GetBitsN(3)) : 0;
  if (h.scalableMode == SCALABLE_DATA_PARTITIONING) priority_breakpoint[l] = static_cast<uint8_t>(GetBitsN(7));
  quantiser_scale[l] = MapQuantiserScale(l, GetBitsN(5));
  if (GetBitsN(1)) {
    GetBitsN(1);  // intra_slice: a hint for fast-forward playback only
    GetBitsN(7);  // slice_picture_id_enable, slice_picture_id
    while (GetBitsN(1)) GetBitsN(8);  // extra_information_slice
  }
  // The slice copy cannot fail to read; the layer's reader can. A worker
  // thread parsing a copied slice has no reader: the copying thread looked
  // at it.
  const MpegResult status = layer[l].reader ? layer[l].reader->status : MPEG_OK;
  if (status < 0) {
    lastError = MPEG_E_READ;
    return status;
  }
  if (Reader().status != MPEG_OK) {
    lastError = MPEG_E_READ;
    return Reader().status;
  }
  return MPEG_OK;
}

CMpegPictureDecoder::SliceRun CMpegPictureDecoder::RunSliceMacroblocks(uint32_t addressLimit, uint32_t* address, int* increment) {
  errorFlag = false;
  uint32_t snrAddress = 0;
  int snrIncrement = 0;
  const bool dp = DataPartitioning();
  const bool snr = SnrLayer();
  currentLayer = 0;
  if (*address >= addressLimit) return SliceRun::PictureComplete;
  PrepareSliceBlockContexts();
  for (;;) {
    // Set where the increment of 1 was read on a window that then serves
    // the macroblock's header: the bit after it and the window from there.
    bool windowed = false;
    uint32_t headerBit = 0;
    uint64_t headerWindow = 0;
    if (*increment == 0) {
      if (dp && priority_breakpoint[0] == 1) currentLayer = 1;
      CMpegBitReader& r = Reader();
      if (fastMb_.on && !errorFlag && r.pos + 8 <= r.end) {
        // The slice's end and the usual increment of 1 on one window.
        const uint32_t bit = static_cast<uint32_t>(r.pos) * 8 + r.bitPos;
        const uint64_t w = BitWindowAt(r.buffer, bit);
        if ((w >> 41) == 0) {
          lastError = MPEG_E_NO_PICTURE;
          currentLayer = 0;
          return SliceRun::SliceEnded;
        }
        if ((w >> 63) != 0) {
          *increment = 1;
          windowed = true;
          headerBit = bit + 1;
          headerWindow = w << 1;
        }
      }
    }
    if (*increment == 0) {
      if (ShowBits(23) == 0 || errorFlag) {
        // The slice ends where a start code follows.
        errorFlag = false;
        lastError = MPEG_E_NO_PICTURE;
        currentLayer = 0;
        return SliceRun::SliceEnded;
      }
      *increment = ReadAddressIncrementCode(Reader(), errorFlag);
      if (errorFlag) {
        errorFlag = false;
        lastError = MPEG_E_STREAM;
        currentLayer = 0;
        return SliceRun::SliceEnded;
      }
    }
    if (*increment == 1) {
      if (!(windowed ? ParseMacroblockFastAt(headerBit, headerWindow) : ParseMacroblockFast())) {
        errorFlag = false;
        lastError = MPEG_E_STREAM;
        currentLayer = 0;
        return SliceRun::SliceEnded;
      }
    } else {
      // An I or D picture has no skipped macroblocks (7.6.6): one would keep
      // whatever its store held, so the slice breaks off there and the rest
      // is concealed.
      const uint8_t codingType = BaseHeaders().picture_coding_type;
      if (codingType == PICTURE_I || codingType == PICTURE_D) {
        lastError = MPEG_E_STREAM;
        currentLayer = 0;
        return SliceRun::SliceEnded;
      }
      PrepareSkippedMacroblock();
    }
    if (snr) ParseSnrMacroblock(&snrAddress, &snrIncrement, *address, addressLimit);
    if (recording_)
      RecordMacroblock(*address);
    else if (reducedLuma_)
      BuildReducedMacroblock(*address, prediction_type, motion_vertical_field_select);
    else
      BuildMacroblock(*address, prediction_type, motion_vertical_field_select, dmvector, weight_pair, dct_type);
    *address += 1;
    *increment -= 1;
    snrAddress += 1;
    snrIncrement -= 1;
    currentLayer = 0;
    if (*address >= addressLimit) return SliceRun::PictureComplete;
  }
}

// The body of the RunSlices loop for a slice of one layer whose copy is
// loaded.
CMpegPictureDecoder::SliceResult CMpegPictureDecoder::RunLoadedSlice(uint32_t code, uint32_t addressLimit) {
  currentLayer = 0;
  errorFlag = false;
  if (ParseSliceHeader() != MPEG_OK) return kSliceLast;
  uint32_t address = 0;
  int increment = 0;
  if (StartSlice(code, 1, &address, &increment) != SliceStart::Ready) return kSliceBroken;
  if (RunSliceMacroblocks(addressLimit, &address, &increment) == SliceRun::PictureComplete) return kSliceComplete;
  return lastError == MPEG_E_STREAM ? kSliceBroken : kSliceEnded;
}
