// The decoder's fast block routines, gathered in one table per processor
// level and chosen once, when the program starts:
//
//   plain     the reference code: plain loops, no vector instructions; a
//             decoder at this level also takes the plain code paths
//             (CMpegDecoder::plainPaths).
//   baseline  the fast routines built for the instruction set every
//             processor of the architecture has (SSE2 on x86-64).
//   best      the fast routines built for the best instruction set the
//             processor runs (SSSE3 to AVX2 on x86-64, chosen from the
//             processor's feature bits; NEON or SVE on Arm, by Highway's
//             run-time dispatch); baseline where there is none.
//
// The environment variable FRAMVESTA_CPU (plain, baseline or best) forces a
// level; the default is best. Every level gives the same samples: the fast
// routines are integer code checked against the plain ones at every level.
#pragma once

#include <cstdint>

struct MpegBlockContext;

enum class CpuLevel : uint8_t { Plain, Baseline, Best };

// One half-sample prediction loop (ISO/IEC 13818-2 7.6.4, 7.6.7): h rows of
// w samples from s (the next source line nextLine bytes on, rows srcStep
// apart) to d (rows dstStep apart).
using PredictKernelFn = void (*)(const uint8_t* s, int nextLine, int srcStep, uint8_t* d, int dstStep, int w, int h);

// Prediction loops by block width: 16, 8, any other.
enum : int { kPredictWidth16 = 0, kPredictWidth8 = 1, kPredictWidthAny = 2 };
// The loop for a half-sample case and averaging: [width][hx * 4 + hy * 2 + average].
inline int PredictKernelIndex(int hx, int hy, bool average) { return hx * 4 + hy * 2 + (average ? 1 : 0); }

struct DecoderRoutines {
  CpuLevel level = CpuLevel::Plain;
  // The instruction set the routines were built for ("plain", "SSE4",
  // "AVX2", ...).
  const char* target = "plain";
  // Saturation and mismatch control (ClampAndToggle).
  void (*clampAndToggle)(int16_t* block) = nullptr;
  // The 8x8 inverse DCT (IntegerIdct).
  void (*idct)(int16_t* block) = nullptr;
  // The store of an 8x8 transform output at d (rows step apart): with add,
  // added to the prediction there, else with the intra offset 128; clipped
  // to 0..255.
  void (*storeBlock)(uint8_t* d, int step, const int16_t* block, bool add) = nullptr;
  // One coded block from coefficients to samples: clampAndToggle (when
  // toggle), idct and storeBlock in one call. extent (kWholeBlockExtent of
  // BlockParser.h when nothing is known) tells the rows and columns that may
  // hold non-zero coefficients before mismatch control; the fast routines
  // leave out the terms of the others. The block is left changed.
  void (*reconstructBlock)(int16_t* block, uint8_t* d, int step, bool toggle, bool add, uint16_t extent) = nullptr;
  PredictKernelFn predict[3][8] = {};
  // ParseMacroblockBlocks.
  bool (*parseBlocks)(MpegBlockContext& ctx, bool mpeg2, bool intra, uint32_t pattern, int32_t blockCount,
                      int16_t (*blocks)[64], uint16_t& mask, uint16_t* extents) = nullptr;
};

// The routines of one level.
const DecoderRoutines& RoutinesFor(CpuLevel level);
// The level FRAMVESTA_CPU asks for (read once; best when unset; an unknown
// value is reported once on standard error and taken as best).
CpuLevel ActiveCpuLevel();
// RoutinesFor(ActiveCpuLevel()).
const DecoderRoutines& ActiveRoutines();
// "plain", "baseline" or "best".
const char* CpuLevelName(CpuLevel level);
