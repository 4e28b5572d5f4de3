// Helpers for the picture decoder tests: a decoder set up from a header
// record alone, and plane fill and read helpers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "decoder/input/MpegDecoder.h"
#include "decoder/input/MpegHeaders.h"
#include "decoder/picture/CMpegPictureDecoder.h"

// The tests' view of a picture decoder's inner state: the frame stores and
// their roles, the geometry, the macroblock values the prediction reads, and
// the routines of a single macroblock. Both decoder classes name it a
// friend; only the tests define it. The references follow the decoder as it
// moves its stores.
class PictureDecoderTestView {
  CMpegPictureDecoder& d_;

 public:
  explicit PictureDecoderTestView(CMpegPictureDecoder& d)
      : d_(d),
        newerRef(d.newerRef),
        olderRef(d.olderRef),
        bStore(d.bStore),
        current(d.current),
        coded_width(d.coded_width),
        coded_height(d.coded_height),
        chroma_width(d.chroma_width),
        chroma_height(d.chroma_height),
        mb_width(d.mb_width),
        mb_height(d.mb_height),
        macroblockCount(d.macroblockCount),
        mbWidthReciprocal(d.mbWidthReciprocal),
        blockCount(d.blockCount),
        lastError(d.lastError),
        macroblock_type(d.macroblock_type),
        PMV(d.PMV) {}
  explicit PictureDecoderTestView(CMpegDecoder& d) : PictureDecoderTestView(d.pictureDecoder) {}

  uint8_t* (&newerRef)[3];
  uint8_t* (&olderRef)[3];
  uint8_t* (&bStore)[3];
  uint8_t* (&current)[3];
  const uint16_t& coded_width;
  const uint16_t& coded_height;
  const uint16_t& chroma_width;
  const uint16_t& chroma_height;
  const uint16_t& mb_width;
  const uint16_t& mb_height;
  const uint32_t& macroblockCount;
  const uint64_t& mbWidthReciprocal;
  const uint8_t& blockCount;
  const MpegResult& lastError;
  uint8_t (&macroblock_type)[2];
  int16_t (&PMV)[2][2][2];

  int32_t SetUpFrameStores(const MpegLayerBinding& base, const MpegLayerBinding* second) {
    return d_.SetUpFrameStores(base, second);
  }
  void ReleaseFrameStores() { d_.ReleaseFrameStores(); }
  void RotateFrameStores(MpegStoreMove move, uint8_t leftCodingType = 0) {
    d_.RotateFrameStores(move, leftCodingType);
  }
  int32_t CopyPicture(uint8_t* const dst[3], uint16_t widths[3], uint16_t heights[3], bool wholeFrame) {
    return d_.CopyPicture(dst, widths, heights, wholeFrame);
  }
  void UsePlainPaths(bool plain) { d_.UsePlainPaths(plain); }
  void PredictMacroblock(int bx, int by, uint8_t predictionType, const uint8_t fieldSelect[2][2],
                         const int8_t dmvector[2], uint8_t weightPair) {
    d_.PredictMacroblock(bx, by, predictionType, fieldSelect, dmvector, weightPair);
  }
  void DeriveDualPrimeVectors(const int8_t dmvector[2], int mx, int my, int dmv[2][2]) const {
    d_.DeriveDualPrimeVectors(dmvector, mx, my, dmv);
  }
  void StoreBlock(const int16_t* block, int b, int bx, int by, uint8_t dctType, bool add) {
    d_.StoreBlock(block, b, bx, by, dctType, add);
  }
};

struct PictureFixture {
  MpegHeaders headers;
  uint8_t secondField = 0;
  std::unique_ptr<CMpegPictureDecoder> decoder = std::make_unique<CMpegPictureDecoder>();

  // MPEG-2 headers of the given size and chroma format, progressive or not.
  static MpegHeaders Mpeg2Headers(int width, int height, int chromaFormat, bool progressive) {
    MpegHeaders h;
    h.horizontal_size = static_cast<uint16_t>(width);
    h.vertical_size = static_cast<uint16_t>(height);
    h.chroma_format = static_cast<uint8_t>(chromaFormat);
    h.progressive_sequence = progressive ? 1 : 0;
    h.hasSequenceExtension = 1;
    return h;
  }

  int32_t SetUp(const MpegHeaders& h, bool mpeg2 = true) {
    headers = h;
    MpegLayerBinding base{nullptr, &headers, &secondField, mpeg2};
    return decoder->SetUpFrameStores(base, nullptr);
  }

  PictureDecoderTestView View() const { return PictureDecoderTestView(*decoder); }
  int PlaneWidth(int p) const { return p == 0 ? View().coded_width : View().chroma_width; }
  int PlaneHeight(int p) const { return p == 0 ? View().coded_height : View().chroma_height; }

  void Fill(uint8_t* const store[3], int p, const std::function<int(int x, int y)>& f) {
    for (int y = 0; y < PlaneHeight(p); ++y)
      for (int x = 0; x < PlaneWidth(p); ++x)
        store[p][y * PlaneWidth(p) + x] = static_cast<uint8_t>(f(x, y));
  }
  void FillAll(uint8_t* const store[3], const std::function<int(int p, int x, int y)>& f) {
    for (int p = 0; p < 3; ++p) Fill(store, p, [&](int x, int y) { return f(p, x, y); });
  }
  // Sample (x, y) of plane p of a store given by its unadjusted pointers.
  int At(uint8_t* const store[3], int p, int x, int y) const { return store[p][y * PlaneWidth(p) + x]; }
};
