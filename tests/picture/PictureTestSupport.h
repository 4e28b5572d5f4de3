// Helpers for the picture decoder tests: a decoder set up from a header
// record alone, and plane fill and read helpers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "decoder/picture/CMpegPictureDecoder.h"
#include "decoder/input/MpegHeaders.h"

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

  int PlaneWidth(int p) const { return p == 0 ? decoder->coded_width : decoder->chroma_width; }
  int PlaneHeight(int p) const { return p == 0 ? decoder->coded_height : decoder->chroma_height; }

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
