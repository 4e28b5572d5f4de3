// Motion vector decoding (ISO/IEC 13818-2 6.2.5.2, 7.6.3.1 to 7.6.3.3;
// ISO/IEC 11172-2 2.4.4.2): motion_code and motion_residual applied to the
// predictors with the wrap into the range the f_code allows, field vectors of
// frame pictures predicted from half the stored predictor, dual-prime
// differentials, and the full-pel vectors of ISO/IEC 11172-2, whose
// predictors are kept in half samples like every other.
#include "decoder/picture/CMpegPictureDecoder.h"
#include "decoder/picture/VlcReaders.h"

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

// motion_vector(r, s) (6.2.5.2.1) and its reconstruction (7.6.3.1).
void CMpegPictureDecoder::ParseVector(int16_t pred[2], int rSizeH, int rSizeV, bool fullPel) {
  CMpegBitReader& r = Reader();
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
