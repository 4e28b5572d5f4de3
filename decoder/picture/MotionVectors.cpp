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
  const int limit = 16 << rSize;
  int v = fullPel ? (pred >> 1) : pred;
  if (motionCode > 0) {
    v += ((motionCode - 1) << rSize) + residual + 1;
    if (v >= limit) v -= 2 * limit;
  } else if (motionCode < 0) {
    v -= ((-motionCode - 1) << rSize) + residual + 1;
    if (v < -limit) v += 2 * limit;
  }
  return static_cast<int16_t>(fullPel ? v * 2 : v);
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

// One motion_code (Table B.10) with its sign from the top bits of w, which
// then moves on past them; false (w unchanged) for no code.
inline bool MotionCodeFromWindow(uint64_t& w, int& used, int& code) {
  const MotionCodeEntry e = kMotionCodes[w >> 54];
  if (e.bits == 0) return false;
  code = ((w >> (64 - e.bits)) & 1) != 0 ? -e.value : e.value;
  w <<= e.bits;
  used += e.bits;
  return true;
}

// n (0..8) bits from the top of w, which moves on past them.
inline int BitsFromWindow(uint64_t& w, int& used, int n) {
  if (n == 0) return 0;
  const int v = static_cast<int>(w >> (64 - n));
  w <<= n;
  used += n;
  return v;
}

// dmvector (Table B.11) from the top of w: '0' 0, '10' +1, '11' -1.
inline int DualPrimeFromWindow(uint64_t& w, int& used) {
  const uint32_t v = static_cast<uint32_t>(w >> 62);
  const int n = v < 2 ? 1 : 2;
  w <<= n;
  used += n;
  return v < 2 ? 0 : v == 3 ? -1 : 1;
}

}  // namespace

// motion_vector(r, s) (6.2.5.2.1) and its reconstruction (7.6.3.1).
void CMpegPictureDecoder::ParseVector(int16_t pred[2], int rSizeH, int rSizeV, bool fullPel) {
  CMpegBitReader& r = Reader();
  if (!errorFlag && !r.plainBits && r.pos + 8 <= r.end) {
    // Both components from one look at the bits: at least 57 are held,
    // and a vector takes at most 44 (two codes of 12 bits with their
    // sign, two residuals of 8, two dual-prime differentials of 2). On a
    // missing code the reader stays after the bits taken before it, as
    // the reads one by one below leave it.
    uint64_t w = LoadBigEndian64(r.buffer + r.pos) << r.bitPos;
    int used = 0;
    int code;
    if (!MotionCodeFromWindow(w, used, code)) {
      errorFlag = true;
      return;
    }
    int residual = BitsFromWindow(w, used, code != 0 ? rSizeH : 0);
    pred[0] = ApplyMotionDelta(pred[0], rSizeH, code, residual, fullPel);
    if (dmv) dmvector[0] = static_cast<int8_t>(DualPrimeFromWindow(w, used));
    if (!MotionCodeFromWindow(w, used, code)) {
      r.AdvanceBits(used);
      errorFlag = true;
      return;
    }
    residual = BitsFromWindow(w, used, code != 0 ? rSizeV : 0);
    if (field_vector_scaling) {
      const int16_t half = static_cast<int16_t>(pred[1] >> 1);
      pred[1] = static_cast<int16_t>(ApplyMotionDelta(half, rSizeV, code, residual, fullPel) * 2);
    } else {
      pred[1] = ApplyMotionDelta(pred[1], rSizeV, code, residual, fullPel);
    }
    if (dmv) dmvector[1] = static_cast<int8_t>(DualPrimeFromWindow(w, used));
    r.AdvanceBits(used);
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
