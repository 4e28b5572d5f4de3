// Reconstruction of one macroblock (ISO/IEC 13818-2 7.6.8): the prediction,
// then for every block the SNR refinement, saturation and mismatch control,
// the inverse DCT and the store of the 8x8 samples into the current frame
// store, in frame or field order as dct_type and the picture structure say
// (6.1.3 Figures 6-13 and 6-14).
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "decoder/picture/BlockParser.h"
#include "decoder/picture/CMpegPictureDecoder.h"
#include "decoder/picture/DecoderRoutines.h"
#include "decoder/picture/Idct.h"

uint8_t* CMpegPictureDecoder::BlockTarget(int b, int bx, int by, uint8_t dctType, int* stepOut) const {
  const MpegHeaders& h = BaseHeaders();
  const bool fieldPicture = h.picture_structure != FRAME_PICTURE;
  const int half = (b & 2) >> 1;
  ptrdiff_t offset;
  int step;
  uint8_t* plane;
  if (b < 4) {
    const int W = coded_width;
    plane = current[0];
    const int x = bx + 8 * (b & 1);
    if (fieldPicture) {
      offset = static_cast<ptrdiff_t>(2 * W) * (by + 8 * half) + x;
      step = 2 * W;
    } else if (dctType) {
      offset = static_cast<ptrdiff_t>(W) * (by + half) + x;
      step = 2 * W;
    } else {
      offset = static_cast<ptrdiff_t>(W) * (by + 8 * half) + x;
      step = W;
    }
  } else {
    const int W = chroma_width;
    plane = current[(b & 1) ? 2 : 1];
    const int cx = (chromaFormat == 3 ? bx : bx / 2) + (b & 8);
    const int cy = chromaFormat == 1 ? by / 2 : by;
    if (fieldPicture) {
      offset = static_cast<ptrdiff_t>(2 * W) * (cy + 8 * half) + cx;
      step = 2 * W;
    } else if (dctType && chromaFormat != 1) {
      offset = static_cast<ptrdiff_t>(W) * (cy + half) + cx;
      step = 2 * W;
    } else {
      offset = static_cast<ptrdiff_t>(W) * (cy + 8 * half) + cx;
      step = W;
    }
  }
  *stepOut = step;
  return plane + offset;
}

void CMpegPictureDecoder::StoreBlock(const int16_t* blk, int b, int bx, int by, uint8_t dctType, bool add) {
  int step;
  uint8_t* d = BlockTarget(b, bx, by, dctType, &step);
  routines->storeBlock(d, step, blk, add);
}

void CMpegPictureDecoder::BuildMacroblock(uint32_t address, uint8_t predictionType, const uint8_t fieldSelect[2][2],
                                          const int8_t dmvec[2], uint8_t weightPair, uint8_t dctType,
                                          int16_t (*coded)[64]) {
  if (address < coveredCount_) covered_[address] = 1;
  uint32_t row;
  if (address < macroblockCount)
    row = static_cast<uint32_t>((address * mbWidthReciprocal) >> 32);
  else
    row = address / mb_width;
  const int bx = static_cast<int>(address - row * mb_width) * 16;
  const int by = static_cast<int>(row) * 16;  // field lines in a field picture
  if (DataPartitioning()) currentLayer = 0;
  const int l = currentLayer;
  const bool intra = (macroblock_type[l] & MB_INTRA) != 0;
  if (!intra) PredictMacroblock(bx, by, predictionType, fieldSelect, dmvec, weightPair);
  const bool snr = SnrLayer();
  const bool toggle = snr || layer[l].isMpeg2;
  // A block without coefficients adds nothing to the prediction: after
  // mismatch control it holds a lone +-1 at position 63, whose transform is
  // zero everywhere. So only the coded blocks are visited, in order.
  const uint32_t all = (1u << blockCount) - 1;
  uint32_t blocks = intra ? all : (codedMask[l] | (snr ? codedMask[1] : 0u)) & all;
  if (blocks == 0) return;  // the prediction alone (no set-up of block places)
  const bool kept = coded != nullptr;
  if (chromaFormat == 1 && !snr) {
    // 4:2:0: the places of the six blocks (BlockTarget) from one set-up.
    const bool fieldPicture = BaseHeaders().picture_structure != FRAME_PICTURE;
    const ptrdiff_t W = coded_width, CW = chroma_width;
    // Luminance rows: field lines of the picture's field, or of the frame
    // by dct_type, or frame lines; blocks 2 and 3 start 8 of those lines
    // lower (one frame line for field DCT).
    const ptrdiff_t lumaStep = fieldPicture || dctType ? 2 * W : W;
    const ptrdiff_t lumaHalf = !fieldPicture && dctType ? W : 8 * lumaStep;
    const ptrdiff_t chromaStep = fieldPicture ? 2 * CW : CW;
    uint8_t* const luma = current[0] + (fieldPicture ? 2 * W : W) * by + bx;
    const ptrdiff_t chroma = chromaStep * (by / 2) + bx / 2;
    uint8_t* const target[6] = {luma, luma + 8, luma + lumaHalf, luma + lumaHalf + 8, current[1] + chroma,
                                current[2] + chroma};
    const int steps[6] = {static_cast<int>(lumaStep), static_cast<int>(lumaStep), static_cast<int>(lumaStep),
                          static_cast<int>(lumaStep), static_cast<int>(chromaStep), static_cast<int>(chromaStep)};
    for (; blocks != 0; blocks &= blocks - 1) {
      const int b = std::countr_zero(blocks);
      int16_t* blk = kept ? *coded++ : block[l][b];
      // Kept blocks carry no extents: they are taken whole.
      const uint16_t extent = kept ? kWholeBlockExtent : blockExtent[l][b];
      routines->reconstructBlock(blk, target[b], steps[b], toggle, !intra, extent);
    }
    return;
  }
  for (; blocks != 0; blocks &= blocks - 1) {
    const int b = std::countr_zero(blocks);
    int16_t* blk = kept ? *coded++ : block[l][b];
    uint16_t extent = kept ? kWholeBlockExtent : blockExtent[l][b];
    if (snr) {
      AddSnrCoefficients(blk, block[1][b]);
      extent = kWholeBlockExtent;
    }
    int step;
    uint8_t* d = BlockTarget(b, bx, by, dctType, &step);
    routines->reconstructBlock(blk, d, step, toggle, !intra, extent);
  }
}
