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
//   a target  the fast routines of one build by name (FastTargets(): on
//             x86-64 "ssse3", "sse4" and "avx2"), where the processor runs
//             it: so that each build is tested, and a user's report can be
//             repeated with the build an older processor would take.
//
// The environment variable FRAMVESTA_CPU (plain, baseline, best or a
// target's name) forces a level; the default is best. Every level gives the
// same samples: the fast routines are integer code checked against the
// plain ones at every level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MpegBlockContext;

enum class CpuLevel : uint8_t { Plain, Baseline, Best, Target };

// One half-sample prediction loop (ISO/IEC 13818-2 7.6.4, 7.6.7): h rows of
// w samples from s (the next source line nextLine bytes on, rows srcStep
// apart) to d (rows dstStep apart).
using PredictKernelFn = void (*)(const uint8_t* s, int nextLine, int srcStep, uint8_t* d, int dstStep, int w, int h);

// Prediction loops by block width: 16, 8, any other.
enum : int { kPredictWidth16 = 0, kPredictWidth8 = 1, kPredictWidthAny = 2 };
// The loop for a half-sample case and averaging: [width][hx * 4 + hy * 2 + average].
inline int PredictKernelIndex(int hx, int hy, bool average) { return hx * 4 + hy * 2 + (average ? 1 : 0); }

// Frame prediction from two references averaged (ISO/IEC 13818-2 7.6.7) in
// one pass: h rows of 16 or 8 samples, the forward prediction from s1 and
// the backward one from s2 (rows srcStep apart in both, the next source
// line srcStep on), their mean rounded up to d (rows dstStep apart). The
// same samples as the forward loop onto d and the backward loop averaged
// onto it, without the store and load of the forward prediction between.
using PredictBiKernelFn = void (*)(const uint8_t* s1, const uint8_t* s2, int srcStep, uint8_t* d, int dstStep, int h);
// The loop for the half-sample cases of both: [width 16 or 8][index].
inline int PredictBiKernelIndex(int hx1, int hy1, int hx2, int hy2) { return hx1 * 8 + hy1 * 4 + hx2 * 2 + hy2; }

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
  PredictBiKernelFn predictBi[2][16] = {};
  // ParseMacroblockBlocks.
  bool (*parseBlocks)(MpegBlockContext& ctx, bool mpeg2, bool intra, uint32_t pattern, int32_t blockCount,
                      int16_t (*blocks)[64], uint16_t& mask, uint16_t* extents) = nullptr;
};

// What a processor offers the builds of the fast routines: the x86-64
// feature bits their instruction sets need (all false elsewhere).
struct CpuFeatures {
  bool ssse3 = false;
  bool sse42 = false;
  bool pclmulAes = false;  // PCLMULQDQ and AES-NI
  bool x86_64_v3 = false;  // AVX2, BMI1/2, F16C, FMA, LZCNT, MOVBE
};
// This processor's.
CpuFeatures ProcessorFeatures();

// One build of the fast routines: a Highway target compiled in.
struct FastTarget {
  const char* name;                      // as FRAMVESTA_CPU spells it: "avx2"
  bool (*runsOn)(const CpuFeatures& f);  // the processor runs its instructions
  void (*fill)(DecoderRoutines* r);      // its routines (not level, parseBlocks)
};
// The builds compiled in, widest first; empty where Highway's own run-time
// dispatch chooses (not x86-64).
const std::vector<FastTarget>& FastTargets();
// The name of the widest build that a processor with f runs, or "baseline"
// when it runs none.
const char* BestTargetFor(const CpuFeatures& f);

// The routines of one level (not Target: RoutinesForTarget).
const DecoderRoutines& RoutinesFor(CpuLevel level);
// The routines of the build named, or nullptr when no build has that name
// or this processor does not run it.
const DecoderRoutines* RoutinesForTarget(const std::string& name);
// The level FRAMVESTA_CPU asks for (read once; best when unset; an unknown
// value, or a build this processor does not run, is reported once on
// standard error and taken as best).
CpuLevel ActiveCpuLevel();
// The routines of ActiveCpuLevel() (of the build named, at Target).
const DecoderRoutines& ActiveRoutines();
// The name of ActiveCpuLevel(): "plain", "baseline", "best" or the build's.
std::string ActiveCpuName();
// "plain", "baseline", "best" or "target".
const char* CpuLevelName(CpuLevel level);
