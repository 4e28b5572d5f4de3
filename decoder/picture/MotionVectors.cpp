// Motion vector decoding (ISO/IEC 13818-2 6.2.5.2, 7.6.3.1 to 7.6.3.3;
// ISO/IEC 11172-2 2.4.4.2): motion_code and motion_residual applied to the
// predictors with the wrap into the range the f_code allows, field vectors of
// frame pictures predicted from half the stored predictor, dual-prime
// differentials, and the full-pel vectors of ISO/IEC 11172-2, whose
// predictors are kept in half samples like every other.
#include "decoder/picture/CMpegPictureDecoder.h"
#include "decoder/picture/VlcReaders.h"
#include "decoder/input/ByteOrder.h"

int16_t ApplyMotionDelta(int16_t pred, int rSize, int motionCode, int residual, bool fullPel) {
  // Both directions are worked out and one chosen by masks, not branches:
  // on noisy streams the codes and their signs follow no pattern that a
  // branch predictor could learn (and the compiler makes branches of
  // plain conditionals here). Each direction wraps on its own side only.
  const int limit = 16 << rSize;
  const int v = fullPel ? (pred >> 1) : pred;
  const int positive = -static_cast<int>(motionCode > 0);  // all ones or 0
  const int negative = -static_cast<int>(motionCode < 0);
  const int magnitude = (motionCode ^ negative) - negative;
  const int delta = ((magnitude + (positive | negative)) << rSize) + residual + 1;  // |code| - 1, or 0
  int up = v + delta;
  up -= 2 * limit & -static_cast<int>(up >= limit);
  int down = v - delta;
  down += 2 * limit & -static_cast<int>(down < -limit);
  const int out = (up & positive) | (down & negative) | (v & ~(positive | negative));
  return static_cast<int16_t>(fullPel ? out * 2 : out);
}

// motion_vectors(s) (6.2.5.2).
void CMpegPictureDecoder::ParseVectorSet(int s, int rSizeH, int rSizeV) {
  if (motion_vector_count == 1) {
    if (mv_format == 0 && !dmv) {
      const uint8_t select = static_cast<uint8_t>(GetBitsN(1));
      motion_vertical_field_select[0][s] = motion_vertical_field_select[1][s] = select;
    }
    ParseVector(PMV[0][s], rSizeH, rSizeV, false);
    PMV[1][s][0] = PMV[0][s][0];
    PMV[1][s][1] = PMV[0][s][1];
  } else {
    motion_vertical_field_select[0][s] = static_cast<uint8_t>(GetBitsN(1));
    ParseVector(PMV[0][s], rSizeH, rSizeV, false);
    if (errorFlag) return;
    motion_vertical_field_select[1][s] = static_cast<uint8_t>(GetBitsN(1));
    ParseVector(PMV[1][s], rSizeH, rSizeV, false);
  }
}

namespace {

// dmvector (Table B.11) from the top of w: '0' 0, '10' +1, '11' -1.
inline int DualPrimeFromWindow(uint64_t& w, int& used) {
  const uint32_t v = static_cast<uint32_t>(w >> 62);
  const int n = v < 2 ? 1 : 2;
  w <<= n;
  used += n;
  return v < 2 ? 0 : v == 3 ? -1 : 1;
}

// One component of a frame vector from the top of w (motion_code, its
// sign and motion_residual) reconstructed onto pred, which moves on past
// them; false (w unchanged) for no code.
[[gnu::always_inline]] inline bool FrameComponentFromWindow(uint64_t& w, int& used, int16_t& pred, int rSize,
                                                            bool fullPel) {
  const MotionCodeEntry e = kMotionCodes[w >> 54];
  if (e.bits == 0) return false;
  const int code = ((w >> (64 - e.bits)) & 1) != 0 ? -e.value : e.value;
  w <<= e.bits;
  const int n = rSize & -static_cast<int>(code != 0);  // a mask: see ApplyMotionDelta
  // The top n bits; (w >> 1) >> 63 is 0 for n = 0.
  const int residual = static_cast<int>((w >> 1) >> (63 - n));
  w <<= n;
  used += e.bits + n;
  pred = ApplyMotionDelta(pred, rSize, code, residual, fullPel);
  return true;
}

// Both components of motion_vector(r, s) (6.2.5.2.1) from the top of w,
// which holds at least 44 valid bits (two codes of 12 bits with their sign,
// two residuals of 8, two dual-prime differentials of 2), reconstructed into
// pred (7.6.3.1); used counts the bits taken. False on a missing code, with
// used and what was decoded before it (pred[0], dm[0]) as the reads one by
// one leave them.
[[gnu::always_inline]] inline bool VectorFromWindow(uint64_t w, int& used, int16_t pred[2], int rSizeH, int rSizeV,
                                                    bool fullPel, bool fieldScaling, bool dualPrime, int8_t dm[2]) {
  int16_t x = pred[0];
  if (!FrameComponentFromWindow(w, used, x, rSizeH, fullPel)) return false;
  pred[0] = x;
  if (dualPrime) dm[0] = static_cast<int8_t>(DualPrimeFromWindow(w, used));
  // A field vector of a frame picture is predicted from half the stored
  // vertical predictor, which keeps twice the result.
  int16_t y = fieldScaling ? static_cast<int16_t>(pred[1] >> 1) : pred[1];
  if (!FrameComponentFromWindow(w, used, y, rSizeV, fullPel)) return false;
  pred[1] = fieldScaling ? static_cast<int16_t>(y * 2) : y;
  if (dualPrime) dm[1] = static_cast<int8_t>(DualPrimeFromWindow(w, used));
  return true;
}

}  // namespace

// motion_vector(r, s) (6.2.5.2.1) and its reconstruction (7.6.3.1).
void CMpegPictureDecoder::ParseVector(int16_t pred[2], int rSizeH, int rSizeV, bool fullPel) {
  CMpegBitReader& r = Reader();
  if (!errorFlag && !r.plainBits && r.pos + 8 <= r.end) {
    // Both components from one look at the bits: at least 57 are held. On
    // a missing code the reader stays after the bits taken before it, as
    // the reads one by one below leave it.
    int used = 0;
    const bool ok = VectorFromWindow(LoadBigEndian64(r.buffer + r.pos) << r.bitPos, used, pred, rSizeH, rSizeV,
                                     fullPel, field_vector_scaling, dmv, dmvector);
    r.AdvanceBits(used);
    if (!ok) errorFlag = true;
    return;
  }
  int code = ReadMotionCodeVlc(r, errorFlag);
  if (errorFlag) return;
  int residual = (rSizeH != 0 && code != 0) ? static_cast<int>(GetBitsN(rSizeH)) : 0;
  pred[0] = ApplyMotionDelta(pred[0], rSizeH, code, residual, fullPel);
  if (dmv) dmvector[0] = static_cast<int8_t>(ReadDualPrimeDelta(r, errorFlag));

  code = ReadMotionCodeVlc(r, errorFlag);
  if (errorFlag) return;
  residual = (rSizeV != 0 && code != 0) ? static_cast<int>(GetBitsN(rSizeV)) : 0;
  if (field_vector_scaling) {
    const int16_t half = static_cast<int16_t>(pred[1] >> 1);
    pred[1] = static_cast<int16_t>(ApplyMotionDelta(half, rSizeV, code, residual, fullPel) * 2);
  } else {
    pred[1] = ApplyMotionDelta(pred[1], rSizeV, code, residual, fullPel);
  }
  if (dmv) dmvector[1] = static_cast<int8_t>(ReadDualPrimeDelta(r, errorFlag));
}

// motion_vectors(s) as ParseVectorSet gives it (ParseVector for ISO/IEC
// 11172-2), each vector with its field select from one window of the slice
// copy at bit, which moves on past them; a vector whose window would reach
// past the end of the copy is read as ParseVectorSet reads it. frameVector:
// the set is one frame vector (ISO/IEC 11172-2, or one vector of
// mv_format frame), as the caller knows without reading the modes back.
// False on a missing code: errorFlag is set and the reader stands after
// the bits taken before it.
bool CMpegPictureDecoder::ParseVectorsFast(int s, bool frameVector, uint32_t& bit) {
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

// Vector r of motion_vectors(s), after its field select when select, on one
// window at bit where the copy holds it, else as ParseVectorSet reads it.
bool CMpegPictureDecoder::ParseVectorFast(int v, int s, bool select, uint32_t& bit) {
  CMpegBitReader& r = sliceReader[0];
  const int rSizeH = fastMb_.rSize[s][0], rSizeV = fastMb_.rSize[s][1];
  const bool fullPel = fastMb_.mpeg2 ? false : fastMb_.fullPel[s];
  int16_t* const pred = PMV[v][s];
  if ((bit >> 3) + 8 <= static_cast<uint32_t>(r.end)) {
    uint64_t w = BitWindowAt(r.buffer, bit);
    int used = 0;
    if (select) {
      const uint8_t field = static_cast<uint8_t>(w >> 63);
      motion_vertical_field_select[v][s] = field;
      if (v == 0 && motion_vector_count == 1) motion_vertical_field_select[1][s] = field;
      w <<= 1;
      used = 1;
    }
    const bool ok = VectorFromWindow(w, used, pred, rSizeH, rSizeV, fullPel, field_vector_scaling, dmv, dmvector);
    bit += static_cast<uint32_t>(used);
    if (ok) return true;
    errorFlag = true;
    r.pos = static_cast<int32_t>(bit >> 3);
    r.bitPos = static_cast<uint8_t>(bit & 7);
    return false;
  }
  r.pos = static_cast<int32_t>(bit >> 3);
  r.bitPos = static_cast<uint8_t>(bit & 7);
  if (select) {
    const uint8_t field = static_cast<uint8_t>(GetBitsN(1));
    motion_vertical_field_select[v][s] = field;
    if (v == 0 && motion_vector_count == 1) motion_vertical_field_select[1][s] = field;
  }
  ParseVector(pred, rSizeH, rSizeV, fullPel);
  bit = static_cast<uint32_t>(r.pos) * 8 + r.bitPos;
  return !errorFlag;
}
