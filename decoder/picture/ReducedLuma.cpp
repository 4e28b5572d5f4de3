// The reduced decoding: each picture's luminance at 1/8 scale, one sample
// per 8x8 block, built from the parsed macroblocks without the inverse
// transform or the prediction at full size. An intra block's mean is its DC
// coefficient over 8 (ISO/IEC 13818-2 7.4.1 and the DC term of the inverse
// DCT, Annex A: f(x, y) = F(0, 0) / 8 for a block of DC only), the DC taken
// with its predictor (7.2.1, dc_dct_pred). A predicted block's mean is
// estimated from the reference's small picture sampled at the block moved
// by its motion vector (bilinear between the blocks, 7.6.3 in 1/8 units),
// the two directions of a bidirectional macroblock averaged (7.6.7), plus
// the DC of its residual over 8. Field prediction and dual prime take one
// vector for both fields; a field picture's blocks cover two block rows of
// the frame. The result is an estimate for telling pictures apart (a shot
// detection), never a picture to show: it drifts between intra pictures
// by the rounding and by what the mean of a moved block does not follow.
#include <algorithm>
#include <cstring>
#include <new>

#include "decoder/picture/CMpegPictureDecoder.h"

namespace {
// The small pictures keep their samples in 1/16 of a level: the rounding
// of each predicted picture would otherwise add up over a group of
// pictures (a fade's residual DCs share their sign and their ties).
constexpr int kReducedScale = 16;
constexpr uint16_t kReducedGrey = 128 * kReducedScale;
}  // namespace

bool CMpegPictureDecoder::SetReducedLuma(bool on, int32_t rowStep) {
  if (on && twoLayers) return false;
  reducedLuma_ = on;
  reducedRowStep_ = on ? std::clamp(rowStep, 1, 16) : 1;
  return true;
}

// Each row of cells left out takes the straight line between the nearest
// rows made above and below it.
void CMpegPictureDecoder::FillReducedRows() {
  const int k = ReducedPlaneIndex(current[0]);
  if (k < 0 || mb_width == 0) return;
  const int W = reducedWidth_;
  uint16_t* plane = reducedPlanes_.data() + static_cast<size_t>(k) * W * reducedHeight_;
  const uint32_t rows = PictureAddressLimit() / mb_width;
  const int perRow = IsFieldPicture() ? 4 : 2;  // cell rows of a macroblock row
  int made = -1;                                // the last cell row made
  for (uint32_t r = 0; r < rows; ++r) {
    if (!ReducedRowParsed(r, rows)) continue;
    const int top = static_cast<int>(r) * perRow;
    if (top + perRow > reducedHeight_) break;
    if (made >= 0 && top - made > 1) {
      const uint16_t* a = plane + static_cast<ptrdiff_t>(made) * W;
      const uint16_t* b = plane + static_cast<ptrdiff_t>(top) * W;
      const int span = top - made;
      for (int y = made + 1; y < top; ++y) {
        uint16_t* out = plane + static_cast<ptrdiff_t>(y) * W;
        const int t = y - made;
        for (int x = 0; x < W; ++x) out[x] = static_cast<uint16_t>((a[x] * (span - t) + b[x] * t + span / 2) / span);
      }
    }
    made = top + perRow - 1;
  }
}

int CMpegPictureDecoder::ReducedPlaneIndex(const uint8_t* luma) const {
  // A bottom field's rows start one line into its store.
  for (int k = 0; k < 3; ++k)
    if (reducedOwner_[k] != nullptr && (luma == reducedOwner_[k] || luma == reducedOwner_[k] + coded_width))
      return k;
  return -1;
}

bool CMpegPictureDecoder::PrepareReducedPlanes() {
  const uint16_t w = static_cast<uint16_t>(2 * mb_width);
  const uint16_t h = static_cast<uint16_t>(2 * mb_height);
  const uint8_t* owners[3] = {newerRef[0], olderRef[0], bStore[0]};
  // The stores' order of the set-up is lost once their roles rotate; as a
  // set they stay the same until the stores are set up again.
  bool same = w == reducedWidth_ && h == reducedHeight_ && !reducedPlanes_.empty();
  for (int k = 0; k < 3 && same; ++k) same = ReducedPlaneIndex(owners[k]) >= 0;
  if (same) return true;
  try {
    reducedPlanes_.assign(static_cast<size_t>(3) * w * h, kReducedGrey);  // mid-grey, as the stores start
  } catch (const std::bad_alloc&) {
    reducedPlanes_.clear();
    reducedWidth_ = reducedHeight_ = 0;
    return false;
  }
  reducedWidth_ = w;
  reducedHeight_ = h;
  for (int k = 0; k < 3; ++k) reducedOwner_[k] = owners[k];
  return true;
}

namespace {

// The small picture sampled at (px, py) in 1/16 of a block (a motion vector
// in half samples moves a block of 8 samples by mv / 16 of a block),
// bilinear between the block centres, clamped at the edges; in 1/256 of
// the plane's unit.
int SampleReduced(const uint16_t* plane, int w, int h, int px, int py) {
  px = std::clamp(px, 0, (w - 1) * 16);
  py = std::clamp(py, 0, (h - 1) * 16);
  const int x0 = px >> 4, y0 = py >> 4;
  const int fx = px & 15, fy = py & 15;
  const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
  const uint16_t* r0 = plane + static_cast<ptrdiff_t>(y0) * w;
  const uint16_t* r1 = plane + static_cast<ptrdiff_t>(y1) * w;
  const int top = r0[x0] * (16 - fx) + r0[x1] * fx;
  const int bottom = r1[x0] * (16 - fx) + r1[x1] * fx;
  return top * (16 - fy) + bottom * fy;
}

// A dequantised DC coefficient over 8, in the planes' unit.
int DcMean(int16_t dc) { return dc * kReducedScale / 8; }

}  // namespace

void CMpegPictureDecoder::BuildReducedMacroblock(uint32_t address, uint8_t predictionType,
                                                 const uint8_t fieldSelect[2][2]) {
  const MpegHeaders& h = BaseHeaders();
  const int W = reducedWidth_, H = reducedHeight_;
  const size_t planeSize = static_cast<size_t>(W) * H;
  auto planeOf = [&](const uint8_t* luma) -> uint16_t* {
    const int k = ReducedPlaneIndex(luma);
    return k < 0 ? nullptr : reducedPlanes_.data() + k * planeSize;
  };
  uint16_t* out = planeOf(current[0]);
  if (out == nullptr || W == 0) return;
  const uint32_t row = address / mb_width;
  const int mbx = static_cast<int>(address - row * mb_width);
  const bool framePicture = h.picture_structure == FRAME_PICTURE;
  // The four luminance blocks as cells of the small frame picture: a frame
  // macroblock covers 2x2 of them, a field macroblock (32 frame lines) 2x4,
  // each of its blocks two cells high.
  const int cx = 2 * mbx;
  const int cy = framePicture ? 2 * static_cast<int>(row) : 4 * static_cast<int>(row);
  const int rows = framePicture ? 2 : 4;
  if (cy + rows > H || cx + 2 > W) return;
  const int l = currentLayer;
  const uint8_t type = macroblock_type[l];
  const bool intra = (type & MB_INTRA) != 0;

  // The block means of the macroblock, blocks 0..3.
  int dc[4] = {0, 0, 0, 0};
  for (int b = 0; b < 4; ++b)
    if (intra || (codedMask[l] >> b & 1)) dc[b] = DcMean(block[l][b][0]);
  if (framePicture && dct_type) {
    // Field blocks: each holds one field of 16 lines; the two cells of its
    // column take the mean of both fields.
    for (int c = 0; c < 2; ++c) {
      const int m = (dc[c] + dc[c + 2]) / 2;
      dc[c] = dc[c + 2] = m;
    }
  }
  int value[4][2];  // [cell row][cell column], in the planes' unit
  auto blockOf = [framePicture](int r, int c) { return (framePicture ? r : r / 2) * 2 + c; };
  if (intra) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < 2; ++c) value[r][c] = 128 * kReducedScale + dc[blockOf(r, c)];
  } else {
    // One vector for each direction and half of the macroblock: in half
    // samples across, in half frame lines down.
    const int16_t(&pmv)[2][2][2] = PMV;
    int acc[4][2] = {};
    int directions = 0;
    auto predictFrom = [&](const uint8_t* store, int s, bool zero) {
      const uint16_t* ref = planeOf(store);
      if (ref == nullptr) return;
      int mv[2][2];
      for (int half = 0; half < 2; ++half) {
        int vx = zero ? 0 : pmv[0][s][0], vy = zero ? 0 : pmv[0][s][1];
        if (!zero && framePicture && predictionType == PRED_FIELD) {
          // Two field vectors (kept in frame units): the mean of both.
          vx = (pmv[0][s][0] + pmv[1][s][0]) / 2;
          vy = (pmv[0][s][1] + pmv[1][s][1]) / 2;
        } else if (!zero && !framePicture) {
          const int r = (predictionType == PRED_16X8 && half == 1) ? 1 : 0;
          vx = pmv[r][s][0];
          vy = 2 * pmv[r][s][1];  // field lines are two frame lines apart
        }
        mv[half][0] = vx;
        mv[half][1] = vy;
      }
      for (int r = 0; r < rows; ++r) {
        const int half = r * 2 / rows;
        for (int c = 0; c < 2; ++c)
          acc[r][c] += SampleReduced(ref, W, H, (cx + c) * 16 + mv[half][0], (cy + r) * 16 + mv[half][1]);
      }
      ++directions;
    };
    const bool forward = (type & MB_MOTION_FORWARD) != 0;
    if (forward || h.picture_coding_type == PICTURE_P) {
      const uint8_t* ref = olderRef[0];
      // The second field of a P frame may refer to the first (7.6.3.5).
      if (!framePicture && h.picture_coding_type == PICTURE_P && IsSecondField()) {
        const int currentField = h.picture_structure == BOTTOM_FIELD ? 1 : 0;
        if (fieldSelect[0][0] != currentField) ref = newerRef[0];
      }
      predictFrom(ref, 0, !forward);
    }
    if (type & MB_MOTION_BACKWARD) predictFrom(newerRef[0], 1, false);
    const int divisor = 256 * std::max(directions, 1);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < 2; ++c)
        value[r][c] = (directions == 0 ? 128 * kReducedScale : (acc[r][c] + divisor / 2) / divisor) +
                      dc[blockOf(r, c)];
  }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 2; ++c)
      out[static_cast<ptrdiff_t>(cy + r) * W + cx + c] =
          static_cast<uint16_t>(std::clamp(value[r][c], 0, 255 * kReducedScale));
}

bool CMpegPictureDecoder::CopyReducedLuma(uint8_t* dst, uint16_t* width, uint16_t* height) const {
  if (!reducedLuma_ || lastError == MPEG_CLOSED || reducedPlanes_.empty()) return false;
  const int k = ReducedPlaneIndex(current[0]);
  if (k < 0) return false;
  const uint16_t* plane = reducedPlanes_.data() + static_cast<size_t>(k) * reducedWidth_ * reducedHeight_;
  uint16_t w[3], h[3];
  FramePlaneSizes(w, h);
  const int cw = std::min<int>((w[0] + 7) / 8, reducedWidth_);
  const int ch = std::min<int>((h[0] + 7) / 8, reducedHeight_);
  for (int y = 0; y < ch; ++y) {
    const uint16_t* from = plane + static_cast<size_t>(y) * reducedWidth_;
    uint8_t* to = dst + static_cast<size_t>(y) * cw;
    for (int x = 0; x < cw; ++x) to[x] = static_cast<uint8_t>((from[x] + kReducedScale / 2) / kReducedScale);
  }
  *width = static_cast<uint16_t>(cw);
  *height = static_cast<uint16_t>(ch);
  return true;
}
