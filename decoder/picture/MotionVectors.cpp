// Motion vector decoding (ISO/IEC 13818-2 6.2.5.2, 7.6.3.1 to 7.6.3.3;
// ISO/IEC 11172-2 2.4.4.2): motion_code and motion_residual applied to the
// predictors with the wrap into the range the f_code allows, field vectors of
// frame pictures predicted from half the stored predictor, dual-prime
// differentials, and the full-pel vectors of ISO/IEC 11172-2, whose
// predictors are kept in half samples like every other.
#include "decoder/picture/CMpegPictureDecoder.h"
#include "decoder/picture/MotionWindows.h"
#include "decoder/picture/VlcReaders.h"
#include "decoder/input/ByteOrder.h"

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
