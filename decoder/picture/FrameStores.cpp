// The three frame stores of the picture decoder: geometry from the sequence
// header (ISO/IEC 13818-2 6.3.3: macroblock rows of an interlaced sequence are
// counted in pairs so that each field holds whole macroblocks), allocation,
// the rotation of the reference roles as the stream moves, and the copy of a
// finished picture into packed Y, Cb and Cr planes.
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "decoder/picture/CMpegPictureDecoder.h"

CMpegPictureDecoder::CMpegPictureDecoder() { ResetPictureDecoder(); }

CMpegPictureDecoder::~CMpegPictureDecoder() { ReleaseFrameStores(); }

void CMpegPictureDecoder::ResetPictureDecoder() {
  for (int p = 0; p < 3; ++p) newerRef[p] = olderRef[p] = bStore[p] = current[p] = nullptr;
  storeMemory = nullptr;
  coded_width = coded_height = chroma_width = chroma_height = 0;
  mb_width = mb_height = 0;
  macroblockCount = 0;
  mbWidthReciprocal = 0;
  blockCount = 0;
  setupWidth = setupHeight = 0;
  chromaFormat = 0;
  codedMask[0] = codedMask[1] = 0;
  twoLayers = false;
  layer[0] = layer[1] = MpegLayerBinding{};
  lastError = MPEG_CLOSED;
  currentLayer = 0;
  errorFlag = false;
  slice_vertical_position_extension = 0;
  for (int l = 0; l < 2; ++l) macroblock_type[l] = priority_breakpoint[l] = quantiser_scale[l] = 0;
}

void CMpegPictureDecoder::ChromaPlaneSizes(int format, int w, int h, int* cw, int* ch) const {
  *cw = format == 3 ? w : w / 2;
  *ch = format == 1 ? h / 2 : h;
}

MpegResult CMpegPictureDecoder::SetUpFrameStores(const MpegLayerBinding& base, const MpegLayerBinding* second) {
  if (lastError != MPEG_CLOSED) return MPEG_E_STATE;
  if (!base.headers) return MPEG_E_STATE;
  twoLayers = second != nullptr;
  layer[0] = base;
  if (second) layer[1] = *second;

  const MpegHeaders& h0 = *base.headers;
  if (twoLayers) {
    const MpegHeaders& h1 = *second->headers;
    const bool pairs = h0.scalableMode == SCALABLE_DATA_PARTITIONING || h1.scalableMode == SCALABLE_SNR;
    if (!pairs || h0.horizontal_size != h1.horizontal_size || h0.vertical_size != h1.vertical_size ||
        h0.chroma_format != h1.chroma_format) {
      ReleaseFrameStores();
      return MPEG_E_UNSUPPORTED;
    }
  }
  // Block count and chroma sizes exist for 4:2:0, 4:2:2 and 4:4:4 only; a
  // stream that claims anything else is refused here rather than decoded
  // with an undefined block count. So is a size no stream has.
  if (h0.chroma_format < 1 || h0.chroma_format > 3 || h0.horizontal_size == 0 || h0.vertical_size == 0 ||
      h0.horizontal_size > kMaxPictureSide || h0.vertical_size > kMaxPictureSide) {
    ReleaseFrameStores();
    return MPEG_E_UNSUPPORTED;
  }

  mb_width = static_cast<uint16_t>((h0.horizontal_size + 15) / 16);
  if (!base.isMpeg2 || h0.progressive_sequence)
    mb_height = static_cast<uint16_t>((h0.vertical_size + 15) / 16);
  else
    mb_height = static_cast<uint16_t>(2 * ((h0.vertical_size + 31) / 32));
  macroblockCount = static_cast<uint32_t>(mb_width) * mb_height;
  mbWidthReciprocal = ((uint64_t{1} << 32) + mb_width - 1) / mb_width;
  coded_width = static_cast<uint16_t>(16 * mb_width);
  coded_height = static_cast<uint16_t>(16 * mb_height);
  int cw, ch;
  ChromaPlaneSizes(h0.chroma_format, coded_width, coded_height, &cw, &ch);
  chroma_width = static_cast<uint16_t>(cw);
  chroma_height = static_cast<uint16_t>(ch);
  static const uint8_t kBlockCount[4] = {0, 6, 8, 12};
  blockCount = kBlockCount[h0.chroma_format];
  chromaFormat = h0.chroma_format;
  setupWidth = h0.horizontal_size;
  setupHeight = h0.vertical_size;

  const size_t sizes[3] = {static_cast<size_t>(coded_width) * coded_height,
                           static_cast<size_t>(chroma_width) * chroma_height,
                           static_cast<size_t>(chroma_width) * chroma_height};
  // All nine planes in one block of whole 2 MiB pages, each plane on a cache
  // line: the prediction reads rows all over the reference planes, and with
  // large pages (where the system gives them on request) a few address
  // translations cover the stores instead of thousands of 4 KiB ones.
  constexpr size_t kPage = size_t{2} << 20;
  auto lineUp = [](size_t n) { return (n + 63) & ~size_t{63}; };
  const size_t storeBytes = lineUp(sizes[0]) + 2 * lineUp(sizes[1]);
  const size_t total = (3 * storeBytes + kPage - 1) / kPage * kPage;
  storeMemory = static_cast<uint8_t*>(std::aligned_alloc(kPage, total));
  if (!storeMemory) {
    ReleaseFrameStores();
    return MPEG_E_MEMORY;
  }
#ifdef __linux__
  madvise(storeMemory, total, MADV_HUGEPAGE);  // only advice; without it, small pages
#endif
  FillFrameStores();
  return MPEG_OK;
}

void CMpegPictureDecoder::FillFrameStores() {
  const size_t sizes[3] = {static_cast<size_t>(coded_width) * coded_height,
                           static_cast<size_t>(chroma_width) * chroma_height,
                           static_cast<size_t>(chroma_width) * chroma_height};
  auto lineUp = [](size_t n) { return (n + 63) & ~size_t{63}; };
  const size_t storeBytes = lineUp(sizes[0]) + 2 * lineUp(sizes[1]);
  // Filled with mid-grey so that a P or B picture decoded without its
  // references shows a neutral picture instead of left-over memory.
  std::memset(storeMemory, 128, 3 * storeBytes);
  uint8_t* next = storeMemory;
  for (uint8_t** store : {newerRef, olderRef, bStore}) {
    for (int p = 0; p < 3; ++p) {
      store[p] = next;
      next += lineUp(sizes[p]);
    }
  }
  for (int p = 0; p < 3; ++p) current[p] = newerRef[p];
  errorFlag = false;
  currentLayer = 0;
  lastError = MPEG_OK;
}

MpegResult CMpegPictureDecoder::ClearFrameStores() {
  if (lastError == MPEG_CLOSED || storeMemory == nullptr) return MPEG_E_STATE;
  FillFrameStores();
  return MPEG_OK;
}

void CMpegPictureDecoder::ReleaseFrameStores() {
  std::free(storeMemory);
  ResetPictureDecoder();
}

// After the layers moved: an advance to an I or P picture that starts a frame
// makes the newer reference the older one and reuses the older one's store;
// stepping back undoes that unless a B picture was left (B pictures never
// exchanged the roles). A bottom field writes the odd rows of its frame.
void CMpegPictureDecoder::RotateFrameStores(MpegStoreMove move, uint8_t leftCodingType) {
  if (lastError == MPEG_CLOSED || !layer[0].headers) return;
  const MpegHeaders& h = BaseHeaders();
  bool exchange = false;
  if (move == MpegStoreMove::Advance)
    exchange = h.picture_coding_type != PICTURE_B && !IsSecondField();
  else if (move == MpegStoreMove::StepBack)
    exchange = leftCodingType != PICTURE_B;
  if (exchange) {
    for (int p = 0; p < 3; ++p) {
      uint8_t* t = newerRef[p];
      newerRef[p] = olderRef[p];
      olderRef[p] = t;
    }
  }
  uint8_t* const* store = h.picture_coding_type == PICTURE_B ? bStore : newerRef;
  for (int p = 0; p < 3; ++p) current[p] = store[p];
  if (h.picture_structure == BOTTOM_FIELD) {
    current[0] += coded_width;
    current[1] += chroma_width;
    current[2] += chroma_width;
  }
}

void CMpegPictureDecoder::FramePlaneSizes(uint16_t widths[3], uint16_t heights[3]) const {
  const MpegHeaders& h = BaseHeaders();
  // Never more than the size the stores were set up for (and callers sized
  // their buffers by), should a later sequence header claim a larger picture.
  const int w = h.horizontal_size < setupWidth ? h.horizontal_size : setupWidth;
  const int ht = h.vertical_size < setupHeight ? h.vertical_size : setupHeight;
  // Chroma of an odd-sized picture covers the last luminance column and row
  // too, so the chroma sizes round up.
  const int cw = chromaFormat == 3 ? w : (w + 1) / 2;
  const int ch = chromaFormat == 1 ? (ht + 1) / 2 : ht;
  widths[0] = static_cast<uint16_t>(w);
  heights[0] = static_cast<uint16_t>(ht);
  widths[1] = widths[2] = static_cast<uint16_t>(cw);
  heights[1] = heights[2] = static_cast<uint16_t>(ch);
}

// A frame picture, or a field picture that completes its frame (the second
// field) or is asked for as a whole frame, comes out with both fields at full
// height, every row in its place; only a first field asked for on its own
// comes out as the rows of that field.
MpegResult CMpegPictureDecoder::CopyPicture(uint8_t* const dst[3], uint16_t widths[3], uint16_t heights[3],
                                            uint8_t* const src[3], bool wholeFrame) {
  if (lastError == MPEG_CLOSED || !layer[0].headers) return MPEG_END;
  const MpegHeaders& h = BaseHeaders();
  const bool field = h.picture_structure != FRAME_PICTURE;
  const bool whole = !field || wholeFrame || IsSecondField();
  const int planeWidth[3] = {coded_width, chroma_width, chroma_width};

  const uint8_t* from[3] = {src[0], src[1], src[2]};
  if (field && whole && h.picture_structure == BOTTOM_FIELD && src[0] == current[0]) {
    // The current store of a bottom field starts one line down; a whole
    // frame starts at the frame's first row.
    for (int p = 0; p < 3; ++p) from[p] -= planeWidth[p];
  }

  uint16_t fw[3], fh[3];
  FramePlaneSizes(fw, fh);
  if (h.chroma_format < 1 || h.chroma_format > 3) {
    // The luminance is copied all the same; chroma sizes are undefined.
    fw[1] = fw[2] = fh[1] = fh[2] = 0;
  }
  const int planes = (h.chroma_format >= 1 && h.chroma_format <= 3) ? 3 : 1;
  for (int p = 0; p < planes; ++p) {
    int rows = fh[p];
    int step = planeWidth[p];
    if (!whole) {
      rows = fh[p] / 2;
      step *= 2;
    }
    widths[p] = fw[p];
    heights[p] = static_cast<uint16_t>(rows);
    for (int r = 0; r < rows; ++r)
      std::memcpy(dst[p] + static_cast<size_t>(r) * fw[p], from[p] + static_cast<size_t>(r) * step, fw[p]);
  }
  if (planes == 1) {
    lastError = MPEG_E_UNSUPPORTED;
    return MPEG_END;
  }
  return MPEG_OK;
}

bool CMpegPictureDecoder::ViewPicture(const uint8_t* planes[3], uint16_t widths[3], uint16_t heights[3],
                                      uint8_t* const src[3]) const {
  if (lastError == MPEG_CLOSED || !layer[0].headers) return false;
  const MpegHeaders& h = BaseHeaders();
  if (h.chroma_format < 1 || h.chroma_format > 3) return false;
  const bool field = h.picture_structure != FRAME_PICTURE;
  if (field && !IsSecondField()) return false;
  const int planeWidth[3] = {coded_width, chroma_width, chroma_width};
  uint16_t fw[3], fh[3];
  FramePlaneSizes(fw, fh);
  for (int p = 0; p < 3; ++p) {
    if (fw[p] != planeWidth[p]) return false;
  }
  for (int p = 0; p < 3; ++p) {
    planes[p] = src[p];
    // As in CopyPicture: a whole frame starts at the frame's first row.
    if (field && h.picture_structure == BOTTOM_FIELD && src[0] == current[0]) planes[p] -= planeWidth[p];
    widths[p] = fw[p];
    heights[p] = fh[p];
  }
  return true;
}
