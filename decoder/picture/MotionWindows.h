// Motion vectors decoded on a bit window (ISO/IEC 13818-2 6.2.5.2 and
// 7.6.3.1; ISO/IEC 11172-2 2.4.4.2): the reconstruction of one component
// from its motion_code and motion_residual, and the codes of a vector read
// from the top of a 64-bit word that holds the next bits of the slice. The
// macroblock layer's window path and the reader-based vector decoder share
// them.
#pragma once

#include <cstdint>

#include "decoder/picture/VlcReaders.h"

// The one-shot MPEG-1 / MPEG-2 motion_vector update (7.6.3.1): applies the
// decoded motion_code and motion_residual to a predictor in half samples.
inline int16_t ApplyMotionDelta(int16_t pred, int rSize, int motionCode, int residual, bool fullPel) {
  // The delta's sign and the two wraps are applied by masks, not branches:
  // on noisy streams the codes and their signs follow no pattern that a
  // branch predictor could learn (and the compiler makes branches of
  // plain conditionals here). Both wraps are tried in turn, as 7.6.3.1
  // writes them: a predictor may lie outside [low, high] (a field vector of
  // a frame picture is kept doubled, and a frame vector after it predicts
  // from that), and the vector is wrapped by its value, whatever the sign
  // of the delta. With a predictor inside the range this is the wrap of
  // ISO/IEC 11172-2 2.4.4.2 on the side the vector moves to.
  const int limit = 16 << rSize;  // high + 1 = -low = range / 2
  const int v = fullPel ? (pred >> 1) : pred;
  const int negative = -static_cast<int>(motionCode < 0);  // all ones or 0
  const int moves = -static_cast<int>(motionCode != 0);
  const int magnitude = (motionCode ^ negative) - negative;
  const int delta = ((((magnitude - 1) & moves) << rSize) + residual + 1) & moves;  // |delta|, 0 for no code
  int out = v + ((delta ^ negative) - negative);
  out += 2 * limit & -static_cast<int>(out < -limit);
  out -= 2 * limit & -static_cast<int>(out >= limit);
  return static_cast<int16_t>(fullPel ? out * 2 : out);
}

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
