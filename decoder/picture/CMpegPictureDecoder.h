// The picture reconstruction object: three frame stores and their roles, the
// slice and macroblock layer (ISO/IEC 13818-2 clauses 6.2.4 to 6.2.6, 7.1 to
// 7.6; ISO/IEC 11172-2 clause 2.4), motion-compensated prediction (7.6) and the
// copy of a finished picture into plane buffers. One object serves one or two
// layers (a base stream and a data-partitioning or SNR stream). The code is
// split by concern: FrameStores.cpp, MotionCompensation.cpp,
// SliceDecoding.cpp, MacroblockDecoding.cpp, MotionVectors.cpp,
// BlockReconstruction.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "decoder/picture/BlockParser.h"
#include "decoder/picture/DecoderRoutines.h"
#include "decoder/input/MpegBitReader.h"
#include "decoder/input/MpegHeaders.h"
#include "decoder/input/MpegTypes.h"
#include "decoder/picture/SliceReader.h"
#include "decoder/picture/MacroblockType.h"

struct MbTypeEntry;

// What the picture decoder needs from one layer: its reader, its parsed
// headers, its second-field flag and whether it is an ISO/IEC 13818-2 stream.
struct MpegLayerBinding {
  CMpegBitReader* reader = nullptr;
  const MpegHeaders* headers = nullptr;
  const uint8_t* secondField = nullptr;
  bool isMpeg2 = false;
};

// The largest picture side the stores are set up for. No level of ISO/IEC
// 13818-2 (Table 8-11: at most 1920 samples by 1152 lines) nor the 12-bit
// sizes of ISO/IEC 11172-2 go beyond it; the 14-bit syntax could claim up to
// 16383 x 16383 (three stores of 800 MB in 4:4:4), which only a damaged or
// hostile stream does. 4096 still takes the 4K streams encoders make outside
// the levels.
constexpr uint16_t kMaxPictureSide = 4096;

// How the layers moved before a store rotation.
enum class MpegStoreMove { Open, Advance, StepBack };

// scalableMode values as MpegHeaders keeps them (coded value + 1).
enum : uint8_t { SCALABLE_NONE = 0, SCALABLE_DATA_PARTITIONING = 1, SCALABLE_SPATIAL = 2, SCALABLE_SNR = 3 };

// prediction_type values: frame_motion_type / field_motion_type (Tables 6-17, 6-18).
enum : uint8_t { PRED_FIELD = 1, PRED_FRAME = 2, PRED_16X8 = 2, PRED_DUAL_PRIME = 3 };

// What the reconstruction of one parsed macroblock needs (see
// SetReconstructionThreads): the macroblock-layer values BuildMacroblock
// reads, and where its coefficient blocks were kept.
struct MpegMacroblockRecord {
  uint32_t address = 0;
  uint32_t firstBlock = 0;  // index of its first kept block
  int16_t pmv[2][2][2] = {};
  uint16_t codedMask = 0;
  uint8_t type = 0;
  uint8_t predictionType = 0;
  uint8_t fieldSelect[2][2] = {};
  int8_t dmvector[2] = {};
  uint8_t weightPair = 0;
  uint8_t dctType = 0;
};

// One slice of a picture decoded on worker threads: where its copy lies,
// what the layer's reader held after the copy, and what parsing it gave.
struct MpegSliceEntry {
  enum Kind : uint8_t { Slice, NoSlice, ReadFailed };
  size_t offset = 0;  // of its bytes in the picture's slice copies
  size_t length = 0;
  uint32_t code = 0;
  MpegResult readerStatus = MPEG_OK;
  Kind kind = Slice;
  // Filled by the thread that parsed it.
  int8_t result = 0;          // a CMpegPictureDecoder::SliceResult
  bool recordFailed = false;  // its macroblocks could not all be kept
  MpegResult error = MPEG_OK;  // the last error it left, MPEG_OK if none
};

// The macroblock records of one slice and their kept blocks.
struct MpegSliceRecords {
  std::vector<MpegMacroblockRecord> records;
  std::vector<int16_t> blocks;
};

class MpegReconstructionPool;
struct MpegReconstructionPoolDeleter {
  void operator()(MpegReconstructionPool* pool) const;
};

// What the frame store set-up, the store rotation and UsePlainPaths settle,
// and what the parse and the reconstruction of a macroblock read without
// changing: the stores and their roles, their geometry, and the routines.
// The worker threads that decode a picture's slices (see
// SetReconstructionThreads) take a copy of it whole before each picture, so
// a value added here reaches them; what a worker changes as it parses is
// its own.
struct MpegPictureSetUp {
  uint8_t* newerRef[3] = {};
  uint8_t* olderRef[3] = {};
  uint8_t* bStore[3] = {};
  uint8_t* current[3] = {};
  uint16_t coded_width = 0;
  uint16_t coded_height = 0;
  uint16_t chroma_width = 0;
  uint16_t chroma_height = 0;
  uint16_t mb_width = 0;
  uint16_t mb_height = 0;
  uint32_t macroblockCount = 0;
  // ceil(2^32 / mb_width): address / mb_width as (address * it) >> 32,
  // exact for every address below macroblockCount (address * mb_width stays
  // below 2^32), without a division per macroblock.
  uint64_t mbWidthReciprocal = 0;
  uint8_t blockCount = 0;
  uint8_t chromaFormat = 0;  // of the stores as set up
  // The picture size when the stores were set up: callers size their copy
  // buffers from it, so no later sequence header makes a copy larger.
  uint16_t setupWidth = 0;
  uint16_t setupHeight = 0;
  // The plain reference routines and code paths (see UsePlainPaths).
  bool plainPaths = false;
  const DecoderRoutines* routines = &ActiveRoutines();
};

class CMpegPictureDecoder : private MpegPictureSetUp {
 public:
  CMpegPictureDecoder();
  ~CMpegPictureDecoder();
  CMpegPictureDecoder(const CMpegPictureDecoder&) = delete;
  CMpegPictureDecoder& operator=(const CMpegPictureDecoder&) = delete;

  // ---- frame stores (FrameStores.cpp)
  // Records the layers, computes the geometry and allocates the three stores.
  // MPEG_OK, MPEG_E_STATE (already set up), MPEG_E_UNSUPPORTED (layers that do
  // not pair up, a chroma_format outside 1..3, or a size of 0 or beyond
  // kMaxPictureSide, refused before anything is allocated) or MPEG_E_MEMORY.
  MpegResult SetUpFrameStores(const MpegLayerBinding& base, const MpegLayerBinding* second);
  void ReleaseFrameStores();
  // The stores as SetUpFrameStores leaves them, without allocating them
  // again: mid-grey, in their first roles, no error left. For a decoder
  // kept open from one walk of its file to the next, which then decodes as
  // a decoder opened afresh. MPEG_OK, or MPEG_E_STATE when not set up.
  MpegResult ClearFrameStores();
  // Store bookkeeping after the layers moved to a new picture. leftCodingType
  // is the picture_coding_type of the picture that a step back left.
  void RotateFrameStores(MpegStoreMove move, uint8_t leftCodingType = 0);
  // Whether the stores fit the picture size and chroma format of the
  // headers the layers hold now.
  bool GeometryMatchesHeaders() const;
  // Copies the current picture into packed planes. 1, or 0 with last-error
  // MPEG_E_UNSUPPORTED for an unknown chroma_format.
  MpegResult CopyPicture(uint8_t* const dst[3], uint16_t widths[3], uint16_t heights[3], bool wholeFrame) {
    return CopyPicture(dst, widths, heights, current, wholeFrame);
  }
  // The planes CopyPicture(..., false) would give, read in place: true when
  // the picture completes a frame and every plane's packed rows are the rows
  // of its store (the stores are as wide as the picture). They stay valid
  // until the next picture is reconstructed into that store.
  bool ViewPicture(const uint8_t* planes[3], uint16_t widths[3], uint16_t heights[3]) const {
    return ViewPicture(planes, widths, heights, current);
  }
  // The sizes CopyPicture gives for a whole frame of the base layer.
  void FramePlaneSizes(uint16_t widths[3], uint16_t heights[3]) const;

  // The plain reference code only (see CMpegDecoder::plainPaths): the plain
  // routines and code paths, else the routines of the level chosen at
  // start-up (DecoderRoutines.h).
  void UsePlainPaths(bool plain) {
    plainPaths = plain;
    routines = plain ? &RoutinesFor(CpuLevel::Plain) : &ActiveRoutines();
    sliceReader[0].plainBits = sliceReader[1].plainBits = plain;
  }

  // ---- decoding on worker threads (ParallelReconstruction.cpp)
  // With n > 1, the slices of a picture of one layer are copied out in
  // stream order, then n threads (this one among them) parse them, each
  // taking the next slice not yet taken and keeping each macroblock's values
  // and blocks, and reconstruct the slices parsed, in stream order as far as
  // no two share a macroblock (see ParallelReconstruction.cpp for the rest).
  // Slices parse independently (every predictor is reset at a slice start);
  // a macroblock's prediction reads only reference pictures and its samples
  // lie in its own area, so the planes and the picture's outcome are those
  // of the plain order. n <= 1: no threads.
  void SetReconstructionThreads(int32_t n);

  // ---- picture decoding (SliceDecoding.cpp, MacroblockDecoding.cpp, MotionVectors.cpp)
  // 1 when the slice data was consumed, 0 when the picture was refused,
  // MPEG_E_READ on a read error.
  MpegResult ReconstructPicture();
  // Set by ReconstructPicture when the picture was refused, a slice broke off
  // (a code no table holds) or the slices ended before the last macroblock:
  // the store then holds what could be decoded over the previous contents.
  bool PictureDamaged() const { return pictureDamaged; }
  // Set with it when a slice broke off (the rest of that slice, up to the
  // next slice start code, kept the previous contents); a damaged picture
  // without it was refused, or its slices ended before its last macroblock.
  bool PictureSliceBroken() const { return pictureSliceBroken; }
  // The last error the decoding left; MPEG_CLOSED while no stores are set up.
  MpegResult LastError() const { return lastError; }

  // ---- reduced decoding (ReducedLuma.cpp)
  // On: ReconstructPicture parses every macroblock as before but builds, in
  // place of the full picture, its luminance at 1/8 scale (one sample per
  // 8x8 block): the DC coefficient of an intra block over 8 is its mean
  // (7.4.1), and a predicted block's mean is its reference's small picture
  // moved by the motion vector over 8 plus the DC of its residual. No
  // inverse transform, no prediction at full size: the frame stores are
  // left as they are. A single-layer decoder only (false otherwise); the
  // full decoding is untouched while it is off.
  // rowStep > 1: only every rowStep-th macroblock row (and the last) of a
  // frame of kReducedStepRows rows or more is parsed, the slices of the
  // others passed over at their start codes, and the small picture's rows
  // between are interpolated: a coarser estimate for a fraction of the
  // parse. A smaller picture is parsed whole (each row is too large a part
  // of it, and its parse is short anyway).
  static constexpr uint32_t kReducedStepRows = 18;  // 288 lines
  bool SetReducedLuma(bool on, int32_t rowStep = 1);
  bool ReducedLuma() const { return reducedLuma_; }
  // The small luminance of the picture last reconstructed in the reduced
  // mode, ceil(width / 8) x ceil(height / 8) samples of the frame, rows
  // packed into dst (room for that many). False when there is none.
  bool CopyReducedLuma(uint8_t* dst, uint16_t* width, uint16_t* height) const;

 private:
  // The picture tests reach the stores, the geometry and the routines of a
  // single macroblock through it (tests/picture/PictureTestSupport.h).
  friend class PictureDecoderTestView;

  // Everything back to the closed state.
  void ResetPictureDecoder();
  // CopyPicture and ViewPicture of the picture held by src.
  MpegResult CopyPicture(uint8_t* const dst[3], uint16_t widths[3], uint16_t heights[3],
                         uint8_t* const src[3], bool wholeFrame);
  bool ViewPicture(const uint8_t* planes[3], uint16_t widths[3], uint16_t heights[3], uint8_t* const src[3]) const;

  // ---- prediction (MotionCompensation.cpp)
  void PredictMacroblock(int bx, int by, uint8_t predictionType, const uint8_t fieldSelect[2][2],
                         const int8_t dmvector[2], uint8_t weightPair);
  // Dual-prime vectors for the opposite parity (7.6.3.6); vectors in half
  // samples, my already in field units for a frame picture.
  void DeriveDualPrimeVectors(const int8_t dmvector[2], int mx, int my, int dmv[2][2]) const;

  // ---- picture decoding (SliceDecoding.cpp, MacroblockDecoding.cpp, MotionVectors.cpp)
  // What the last ReconstructPicture left (see PictureDamaged and
  // PictureSliceBroken).
  bool pictureDamaged = false;
  bool pictureSliceBroken = false;
  // Which macroblocks of the current picture BuildMacroblock wrote, by
  // address (one byte each, so that worker threads mark their own): the
  // decoder's marks, which the helpers of ParallelReconstruction.cpp mark
  // through covered_ too (TakeSetUpFrom); coveredCount_ is 0 outside
  // ReconstructPicture.
  std::vector<uint8_t> coveredMarks_;
  uint8_t* covered_ = nullptr;
  uint32_t coveredCount_ = 0;
  // Gives every macroblock of the current picture that no slice covered
  // the co-located samples of the forward reference (a P or B picture) or
  // mid-grey (an I or D picture), so that a damaged picture depends on the
  // stream only, never on what its store held from an earlier picture; all
  // of them when the picture was refused. True when any was missing.
  bool ConcealUncovered(uint32_t addressLimit, bool all);

  // ---- reduced decoding (ReducedLuma.cpp)
  bool reducedLuma_ = false;
  int32_t reducedRowStep_ = 1;
  // Whether rows are left out of the current picture's parse, and whether
  // macroblock row `row` of a picture of `rows` rows is parsed.
  bool ReducedRowsLeftOut() const { return reducedRowStep_ > 1 && mb_height >= kReducedStepRows; }
  bool ReducedRowParsed(uint32_t row, uint32_t rows) const {
    return row % static_cast<uint32_t>(reducedRowStep_) == 0 || row + 1 == rows;
  }
  // The rows of the current small picture that the parse left out, between
  // those it made.
  void FillReducedRows();
  // Three small pictures, one for each frame store, found by the store's
  // first luminance sample (reducedOwner_), so that they follow the stores'
  // roles as those rotate.
  std::vector<uint16_t> reducedPlanes_;  // in 1/16 of a level
  const uint8_t* reducedOwner_[3] = {};
  uint16_t reducedWidth_ = 0;   // 2 * mb_width
  uint16_t reducedHeight_ = 0;  // 2 * mb_height
  // Sets the small pictures up for the stores now in use; false without memory.
  bool PrepareReducedPlanes();
  // Which of them belongs to the store whose luminance (or bottom field's
  // first row) starts at luma; -1: none.
  int ReducedPlaneIndex(const uint8_t* luma) const;
  void BuildReducedMacroblock(uint32_t address, uint8_t predictionType, const uint8_t fieldSelect[2][2]);

  // ---- reconstruction (BlockReconstruction.cpp)
  // coded: the blocks to transform, one after another in block order, when
  // they were kept elsewhere than in block[layer] (see RecordMacroblock).
  void BuildMacroblock(uint32_t address, uint8_t predictionType, const uint8_t fieldSelect[2][2],
                       const int8_t dmvector[2], uint8_t weightPair, uint8_t dctType,
                       int16_t (*coded)[64] = nullptr);
  // Writes block[layer][b], transformed, into the current store (7.6.8).
  void StoreBlock(const int16_t* block, int b, int bx, int by, uint8_t dctType, bool add);
  // Where block b of the macroblock at (bx, by) goes: its first sample and
  // the step between its rows.
  uint8_t* BlockTarget(int b, int bx, int by, uint8_t dctType, int* step) const;

  // The one allocation all nine planes of the three stores lie in (see
  // SetUpFrameStores); only it is freed.
  uint8_t* storeMemory = nullptr;
  // Fills the stores mid-grey and gives them their first roles.
  void FillFrameStores();

  // ---- layers
  bool twoLayers = false;
  MpegLayerBinding layer[2];
  MpegResult lastError = MPEG_CLOSED;

  // ---- slice and macroblock state (per layer where indexed)
  int currentLayer = 0;
  bool errorFlag = false;
  uint8_t slice_vertical_position_extension = 0;
  uint8_t macroblock_type[2] = {};
  uint8_t priority_breakpoint[2] = {};
  uint8_t quantiser_scale[2] = {};
  alignas(16) int16_t block[2][12][64] = {};
  int16_t PMV[2][2][2] = {};  // [r][s][t]

  // Per-macroblock values that persist to the next macroblock (7.6.6).
  uint8_t weight_pair = 0;
  uint8_t spatial_temporal_weight_class = 0;
  uint8_t prediction_type = 0;
  uint8_t motion_vector_count = 1;
  uint8_t mv_format = 1;
  bool dmv = false;
  bool field_vector_scaling = false;
  uint8_t dct_type = 0;
  uint8_t motion_vertical_field_select[2][2] = {};
  int8_t dmvector[2] = {};
  int16_t dc_dct_pred[3] = {};

  // Header shorthands.
  const MpegHeaders& BaseHeaders() const { return *layer[0].headers; }
  const MpegHeaders& Headers(int l) const { return *layer[l].headers; }
  bool IsFieldPicture() const { return layer[0].headers->picture_structure != FRAME_PICTURE; }
  bool IsSecondField() const { return layer[0].secondField && *layer[0].secondField; }
  // Slice data is read from a copy of each layer's current slice.
  CSliceBitReader sliceReader[2];
  CMpegBitReader& Reader() { return sliceReader[currentLayer]; }
  // Finds the next slice start code on a layer's reader and loads the slice
  // that follows it; the code, or 0 when no slice follows.
  uint32_t NextSlice(int l);

  void ChromaPlaneSizes(int format, int w, int h, int* cw, int* ch) const;
  void PredictPlanes(uint8_t* const ref[3], int srcField, int dstField, int lineLength, int lineStep,
                     int w, int h, int x, int y, int dx, int dy, bool average);
  // PredictPlanes of a whole 16x16 macroblock over the frame lines (frame
  // prediction, both fields alike) away from the plain paths: for 4:2:0
  // with the luminance and chrominance blocks inside their planes, the
  // kernels called straight, else PredictPlanes.
  void PredictFrameMacroblock(uint8_t* const ref[3], int x, int y, int dx, int dy, bool average);
  // Frame prediction from both references averaged in one pass (olderRef
  // with the forward vector dx1, dy1, newerRef with the backward one);
  // false, nothing written, outside PredictFrameMacroblock's fast case.
  bool PredictFrameMacroblockBi(int x, int y, int dx1, int dy1, int dx2, int dy2);
  // PredictPlanes of one field of a macroblock of a frame picture (field
  // prediction: 16x8 luminance from field srcField into field dstField, y
  // in field lines) away from the plain paths, as PredictFrameMacroblock.
  void PredictFieldOfFrame(uint8_t* const ref[3], int srcField, int dstField, int x, int y, int dx, int dy,
                           bool average);
  void PredictPlaneBlock(const uint8_t* refPlane, int planeWidth, int planeHeight, int srcOffsetRows,
                         uint8_t* dst, int lineLength, int lineStep, int w, int h, int x, int y,
                         int dx, int dy, bool average,
                         const uint8_t* refPlane2 = nullptr, uint8_t* dst2 = nullptr);

  // Slice layer (SliceDecoding.cpp).
  uint32_t PictureAddressLimit() const;
  void RunSlices(bool broken = false);
  // Whether the slice loop can decode the slice it stands on: its headers
  // and first address were read (Ready), they cannot be used and the loop
  // goes on with the next slice (Unusable), or no slice follows (NoSlice).
  enum class SliceStart : int8_t { Ready, Unusable, NoSlice };
  SliceStart OpenSlice(uint32_t* address, int* increment);
  SliceStart StartSlice(uint32_t code, int layers, uint32_t* address, int* increment);
  // What one slice of a single layer gave, as the slice loop reads it.
  enum SliceResult : int8_t { kSliceEnded, kSliceBroken, kSliceComplete, kSliceLast };
  SliceResult RunLoadedSlice(uint32_t code, uint32_t addressLimit);
  MpegResult ParseSliceHeader();
  // How a slice's macroblocks ended: at the picture's last macroblock
  // (PictureComplete), or where the slice ended or broke off (SliceEnded;
  // lastError says which).
  enum class SliceRun : int8_t { PictureComplete, SliceEnded };
  SliceRun RunSliceMacroblocks(uint32_t addressLimit, uint32_t* address, int* increment);
  uint32_t SliceFirstAddress(uint32_t sliceCode, int increment) const;
  uint8_t MapQuantiserScale(int l, uint32_t code) const;


  // Macroblock layer (MacroblockDecoding.cpp).
  void PrepareSkippedMacroblock();
  bool ParseMacroblock();
  void ParseSnrMacroblock(uint32_t* snrAddress, int* snrIncrement, uint32_t address, uint32_t addressLimit);
  void ParseMacroblockModes();
  uint8_t ParseSnrMacroblockModes();
  uint32_t ReadCodedBlockPattern(uint8_t type);
  bool DecodeBlocks(uint32_t pattern, bool intra, int blockLayer);
  // The block decoders' context of each layer with every field that holds
  // for a whole slice (readers, matrices, picture coding extension, data
  // partitioning), made by PrepareSliceBlockContexts at the start of
  // RunSliceMacroblocks; DecodeBlocks sets the rest in it.
  void PrepareSliceBlockContexts();
  MpegBlockContext sliceBlockContext[2];
  // The common case of the macroblock layer on one bit window: a single
  // layer without scalability extensions, in an I, P or B picture, away from
  // the plain paths. What holds for the whole slice, made with the block
  // contexts; on is false where ParseMacroblock alone serves.
  struct FastMacroblockSetUp {
    bool on = false;
    bool mpeg2 = false;
    bool framePicture = false;
    bool framePredFrameDct = false;
    bool concealment = false;
    uint8_t pictureType = 0;
    uint8_t bottomField = 0;  // a field picture's parity
    uint8_t rSize[2][2] = {};  // [s][t]
    bool fullPel[2] = {};      // ISO/IEC 11172-2 forward, backward
    const MbTypeEntry* types = nullptr;  // kMbTypeCodes of the picture type
    const uint8_t* quantiserScales = nullptr;  // by quantiser_scale_code
  };
  FastMacroblockSetUp fastMb_;
  // ParseMacroblock's work on one bit window where fastMb_ allows it and
  // the slice holds enough bits ahead; ParseMacroblock itself elsewhere.
  // The same values, decisions and reader position.
  bool ParseMacroblockFast();
  bool ParseMacroblockFastAt(uint32_t bit, uint64_t w);
  bool ParseVectorsFast(int s, bool frameVector, uint32_t& bit);
  bool ParseVectorFast(int r, int s, bool select, uint32_t& bit);

  // Motion vectors (MotionVectors.cpp).
  void ParseVectorSet(int s, int rSizeH, int rSizeV);
  void ParseVector(int16_t pred[2], int rSizeH, int rSizeV, bool fullPel);

  // Bit access on the current layer's reader: a failed read yields 0,
  // consumes nothing and leaves the reason in the reader's status.
  uint32_t ShowBits(int n);
  // n bits (1..32) of the current layer's reader; 0 and nothing consumed
  // when it cannot supply them. Inline: the macroblock layer reads most of
  // its fields this way.
  uint32_t GetBitsN(int n) {
    CMpegBitReader& r = Reader();
    int32_t ok;
    const uint32_t v = r.PeekBits(n, &ok);
    if (ok != 1) return 0;
    r.AdvanceBits(n);
    return v;
  }
  bool DataPartitioning() const {
    return twoLayers && layer[0].headers->scalableMode == SCALABLE_DATA_PARTITIONING;
  }
  bool SnrLayer() const { return twoLayers && layer[1].headers->scalableMode == SCALABLE_SNR; }

  // Decoding on worker threads (ParallelReconstruction.cpp).
  friend class MpegReconstructionPool;
  enum class Batch { End, Full, NoRoom };
  void RunSlicesInParallel(uint32_t addressLimit);
  void ReleaseLargeRecords(uint32_t addressLimit);
  Batch CollectSlices();
  bool TakeSliceOutcome(const MpegSliceEntry& e, bool* broken);
  void ParseCollectedSlice(const CMpegPictureDecoder& source, MpegSliceEntry& e, MpegSliceRecords& into,
                           uint32_t addressLimit);
  void RecordMacroblock(uint32_t address);
  // Transforms the kept blocks in place: the records of a slice are
  // reconstructed once.
  void ReconstructShare(CMpegPictureDecoder& source, size_t from, size_t to, int32_t share, int32_t shares);
  // A worker's state for the next picture of source: the set-up whole, the
  // base layer without its reader (the slices come as copies), one layer.
  void TakeSetUpFrom(const CMpegPictureDecoder& source);
  bool recording_ = false;
  bool recordFailed_ = false;
  MpegSliceRecords* recordsInto_ = nullptr;  // of the slice being parsed
  // The records one batch of slices may keep in all, shared by the workers.
  std::atomic<int64_t>* recordsLeft_ = nullptr;
  static constexpr int64_t kRecordShare = 256;
  int64_t recordAllowance_ = 0;  // taken from it and not used yet
  std::vector<MpegSliceEntry> slices_;
  std::vector<uint8_t> sliceBytes_;
  std::vector<MpegSliceRecords> sliceRecords_;  // by slice, kept for the next batch
  std::unique_ptr<MpegReconstructionPool, MpegReconstructionPoolDeleter> pool_;

  uint16_t codedMask[2] = {};  // blocks of the macroblock that carry coefficients, bit b for block b
  // Where each block's coefficients may be non-zero (kRasterExtent of
  // BlockParser.h), as the block parser recorded it; 0xFFFF: anywhere.
  uint16_t blockExtent[2][12] = {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                  0xFFFF, 0xFFFF},
                                 {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                  0xFFFF, 0xFFFF}};
};

