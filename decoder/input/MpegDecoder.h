// The decoder object: one or two layers (a base stream and, optionally, a
// data-partitioning or SNR stream of the same pictures), the picture decoder
// that reconstructs their pictures, and the navigation that moves both layers
// in step and rotates the frame stores as the stream moves.
#pragma once

#include <cstdint>

#include "decoder/picture/CMpegPictureDecoder.h"
#include "decoder/input/MpegHeaders.h"
#include "decoder/input/MpegLayer.h"
#include "decoder/input/MpegTypes.h"

// What the reconstruction of a picture left besides its planes.
struct MpegPictureDamage {
  // The picture was refused, a slice broke off or the slices ended before
  // its last macroblock: its store holds what could be decoded over the
  // previous contents.
  bool damaged = false;
  // With damaged: a slice broke off (a code no table holds); without it the
  // picture was refused, or its slices ended early.
  bool sliceBroken = false;
  // The last error the decoding left; MPEG_CLOSED while the decoder is closed.
  int32_t lastError = MPEG_CLOSED;
};

class CMpegDecoder {
 public:
  CMpegDecoder() = default;
  ~CMpegDecoder();
  CMpegDecoder(const CMpegDecoder&) = delete;
  CMpegDecoder& operator=(const CMpegDecoder&) = delete;

  // Opens the base file (and the second file when not null), stands on the
  // first picture and sets up the frame stores. A failure closes everything
  // again. MPEG_E_STATE when already open.
  MpegResult Open(const char* baseFile, const char* secondFile, int32_t baseStream, int32_t secondStream,
                  int32_t baseBufferSize, int32_t secondBufferSize);
  // Valid in every state; the decoder can be opened again.
  void Close();

  // The base layer's headers; null when closed.
  const MpegHeaders* GetHeaders() const { return headers[0]; }
  // Layer 0 or 1; null for a missing layer or another index.
  CMpegLayer* GetLayer(int32_t index) const { return (index == 0 || index == 1) ? layers[index] : nullptr; }

  // Moves to the next coded picture (every field).
  MpegResult NextPicture();
  // Moves to the first picture of the previous frame.
  MpegResult PrevFrame();
  // Puts a single-layer decoder on the picture at a position the base layer
  // stood on before (a picture of a frame index); the frame stores start
  // afresh as after a seek. MPEG_OK or a failure code.
  MpegResult GoToPicture(const MpegPicturePos& position);
  // Sets the frame stores up again for the picture size and chroma format of
  // the sequence the base layer reads now (a new sequence of another size,
  // ISO/IEC 13818-2 clause 6.1.1.6). A single-layer decoder only; the
  // stores start mid-grey. MPEG_OK or the failure of the set-up, which
  // leaves the picture decoder closed.
  MpegResult ResizeFrameStores();
  // Parses again the sequence header that governs the current picture of
  // the base layer (see CMpegLayer::ReadGoverningSequenceHeader): after a
  // jump the headers then describe the sequence the picture belongs to.
  // MPEG_OK, MPEG_END when no sequence header lies before it, or a failure.
  MpegResult ReadGoverningSequenceHeader();
  // For a decoder kept open from one walk of its file to the next: the
  // frame stores as Open set them up (mid-grey, in their first roles, no
  // error left), so that the pictures decoded next are those a decoder
  // opened afresh gives. The layer stays where it is (the next walk
  // positions it) and its last failure is cleared. A single-layer decoder
  // whose stores are set up only: MPEG_OK or MPEG_E_STATE.
  MpegResult ClearFrameStores();
  // Whether the frame stores fit the current picture's sequence.
  bool FrameStoresFit() const { return pictureDecoder.GeometryMatchesHeaders(); }
  // MPEG_OK when frame firstFrame + n was reached, MPEG_END when the stream
  // stands on another picture, or a negative code.
  MpegResult SeekFrame(int32_t n);
  // The current picture of layer 0 or 1; a missing layer gives a record in
  // its reset state.
  void GetPicturePos(int32_t index, MpegPictureInfo* info) const;
  // The index of the current picture's frame by its time code (its frame
  // number less the first frame's; ISO/IEC 13818-2 clause 6.3.8): MPEG_OK
  // with *index set, or the failure of the numbering.
  MpegResult GetFrameIndex(int32_t* index);

  // ---- the current picture
  // Reconstructs the picture the layers stand on into its frame store: 1
  // when its slice data was consumed, 0 when the picture was refused (see
  // GetDamage), or a negative read failure.
  MpegResult ReconstructPicture() { return pictureDecoder.ReconstructPicture(); }
  // What the last ReconstructPicture left.
  MpegPictureDamage GetDamage() const {
    return {pictureDecoder.PictureDamaged(), pictureDecoder.PictureSliceBroken(), pictureDecoder.LastError()};
  }
  // The current picture's planes read in place: true when it completes a
  // frame whose packed rows are the rows of its store. They stay valid until
  // the next picture is decoded into that store (a B picture's store is its
  // own; a reference picture's is taken again two reference pictures on).
  bool ViewPicture(const uint8_t* planes[3], uint16_t widths[3], uint16_t heights[3]) const {
    return pictureDecoder.ViewPicture(planes, widths, heights);
  }
  // Copies the current picture into packed planes, sized as FramePlaneSizes
  // gives; a first field on its own comes out as its rows unless wholeFrame.
  // 1, or 0 for a picture that cannot be copied (closed, an unknown chroma
  // format: the last error is then MPEG_E_UNSUPPORTED).
  MpegResult CopyPicture(uint8_t* const planes[3], uint16_t widths[3], uint16_t heights[3], bool wholeFrame = false) {
    return pictureDecoder.CopyPicture(planes, widths, heights, wholeFrame);
  }
  // The plane sizes of a whole frame of the current sequence, never larger
  // than the frame stores were set up for.
  void FramePlaneSizes(uint16_t widths[3], uint16_t heights[3]) const {
    pictureDecoder.FramePlaneSizes(widths, heights);
  }
  // The reduced decoding of CMpegPictureDecoder::SetReducedLuma: each
  // picture reconstructed as its luminance at 1/8 scale only, read with
  // CopyReducedLuma (the planes are not decoded). Holds across Close and a
  // new Open; refused (false) for two layers.
  bool SetReducedLuma(bool on, int32_t rowStep = 1) { return pictureDecoder.SetReducedLuma(on, rowStep); }
  bool CopyReducedLuma(uint8_t* dst, uint16_t* width, uint16_t* height) const {
    return pictureDecoder.CopyReducedLuma(dst, width, height);
  }

  // Decodes each picture on n threads (this one among them; n <= 1: on this
  // one only, see CMpegPictureDecoder::SetReconstructionThreads). Holds
  // across ResizeFrameStores, Close and a new Open.
  void SetReconstructionThreads(int32_t n) { pictureDecoder.SetReconstructionThreads(n); }

  // Decodes through the plain reference code only (byte-wise bit reads, the
  // scalar transform and prediction); set before Open. The fast paths give
  // the same planes; tests hold them against this. On by default at the
  // plain processor level (FRAMVESTA_CPU=plain, DecoderRoutines.h).
  bool plainPaths = ActiveCpuLevel() == CpuLevel::Plain;
  // MPEG_CLOSED, MPEG_OK once open, MPEG_E_LAYERS when the layers fell out
  // of step.
  MpegResult state = MPEG_CLOSED;

 private:
  // The tests read the frame stores' roles through it
  // (tests/picture/PictureTestSupport.h).
  friend class PictureDecoderTestView;

  CMpegLayer* layers[2] = {nullptr, nullptr};
  bool twoLayers = false;
  MpegHeaders* headers[2] = {nullptr, nullptr};
  MpegPicturePos* positions[2] = {nullptr, nullptr};
  CMpegPictureDecoder pictureDecoder;

  MpegResult OpenLayer(int index, const char* file, int32_t stream, int32_t bufferSize);
  MpegLayerBinding Binding(int index) const;
  // Brings both layers back to their snapshots after a failed two-layer
  // move: MPEG_END, or MPEG_E_NO_PICTURE (state MPEG_E_LAYERS) when that fails.
  MpegResult RestoreLayers(const MpegPictureSnapshot snapshots[2], bool both);
};
