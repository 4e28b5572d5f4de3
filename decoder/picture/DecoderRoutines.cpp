// The table of routines for each processor level and the choice of the
// level (DecoderRoutines.h).
#include "decoder/picture/DecoderRoutines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decoder/picture/BlockParser.h"
#include "decoder/picture/Idct.h"
#include "decoder/picture/PredictionLoops.h"

namespace fast_routines {
void FillBaselineRoutines(DecoderRoutines* r);
void FillBestRoutines(DecoderRoutines* r);
}  // namespace fast_routines

namespace {

// The plain block store: each sample through the clip table, which is a
// clamp for every sum that can occur (a transform output in -256..255 plus
// a sample or the intra offset 128).
void StoreBlockPlain(uint8_t* d, int step, const int16_t* blk, bool add) {
  const uint8_t* clip = SampleClipTable();
  for (int r = 0; r < 8; ++r, d += step, blk += 8) {
    if (add) {
      for (int i = 0; i < 8; ++i) d[i] = clip[d[i] + blk[i]];
    } else {
      for (int i = 0; i < 8; ++i) d[i] = clip[blk[i] + 128];
    }
  }
}

// The reference steps take the whole block, whatever the extent says.
void ReconstructBlockPlain(int16_t* blk, uint8_t* d, int step, bool toggle, bool add, uint16_t /*extent*/) {
  if (toggle) ClampAndToggle(blk);
  IntegerIdct(blk);
  StoreBlockPlain(d, step, blk, add);
}

// The plain prediction loop of one case, for every block width.
template <bool HX, bool HY, bool AVG>
void PredictPlain(const uint8_t* s, int nextLine, int srcStep, uint8_t* d, int dstStep, int w, int h) {
  prediction::PredictRows<HX, HY, AVG>(s, nextLine, srcStep, d, dstStep, w, h);
}

DecoderRoutines MakePlain() {
  DecoderRoutines r;
  r.level = CpuLevel::Plain;
  r.target = "plain";
  r.clampAndToggle = ClampAndToggle;
  r.idct = IntegerIdct;
  r.storeBlock = StoreBlockPlain;
  r.reconstructBlock = ReconstructBlockPlain;
  const PredictKernelFn k[8] = {PredictPlain<false, false, false>, PredictPlain<false, false, true>,
                                PredictPlain<false, true, false>,  PredictPlain<false, true, true>,
                                PredictPlain<true, false, false>,  PredictPlain<true, false, true>,
                                PredictPlain<true, true, false>,   PredictPlain<true, true, true>};
  for (auto& width : r.predict)
    for (int i = 0; i < 8; ++i) width[i] = k[i];
  r.parseBlocks = ParseMacroblockBlocks;
  return r;
}

DecoderRoutines MakeBaseline() {
  DecoderRoutines r;
  fast_routines::FillBaselineRoutines(&r);
  r.level = CpuLevel::Baseline;
  // Highway names the build without target options after its own scalar
  // fallback; the compiler still vectorises it for the baseline set.
  r.target = "baseline";
  r.parseBlocks = ParseMacroblockBlocks;
  return r;
}

DecoderRoutines MakeBest() {
  DecoderRoutines r;
  fast_routines::FillBestRoutines(&r);
  r.level = CpuLevel::Best;
  r.parseBlocks = ParseMacroblockBlocks;
#if FV_HAVE_PARSE_BLOCKS_V3
  __builtin_cpu_init();
  if (__builtin_cpu_supports("x86-64-v3")) r.parseBlocks = ParseMacroblockBlocksV3;
#endif
  return r;
}

CpuLevel ReadLevel() {
  const char* v = std::getenv("FRAMVESTA_CPU");
  if (v == nullptr || *v == '\0' || std::strcmp(v, "best") == 0) return CpuLevel::Best;
  if (std::strcmp(v, "plain") == 0) return CpuLevel::Plain;
  if (std::strcmp(v, "baseline") == 0) return CpuLevel::Baseline;
  std::fprintf(stderr, "FRAMVESTA_CPU=%s is not a level (plain, baseline or best); using best\n", v);
  return CpuLevel::Best;
}

}  // namespace

const DecoderRoutines& RoutinesFor(CpuLevel level) {
  static const DecoderRoutines plain = MakePlain();
  static const DecoderRoutines baseline = MakeBaseline();
  static const DecoderRoutines best = MakeBest();
  switch (level) {
    case CpuLevel::Plain: return plain;
    case CpuLevel::Baseline: return baseline;
    default: return best;
  }
}

CpuLevel ActiveCpuLevel() {
  static const CpuLevel level = ReadLevel();
  return level;
}

const DecoderRoutines& ActiveRoutines() { return RoutinesFor(ActiveCpuLevel()); }

const char* CpuLevelName(CpuLevel level) {
  switch (level) {
    case CpuLevel::Plain: return "plain";
    case CpuLevel::Baseline: return "baseline";
    default: return "best";
  }
}
