// The table of routines for each processor level and the choice of the
// level (DecoderRoutines.h).
#include "decoder/picture/DecoderRoutines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "decoder/picture/BlockParser.h"
#include "decoder/picture/Idct.h"
#include "decoder/picture/PredictionLoops.h"

namespace fast_routines {
void FillBaselineRoutines(DecoderRoutines* r);
void FillDispatchedRoutines(DecoderRoutines* r);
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

// The plain two-reference loop: the two passes one after the other.
template <int W, int kIndex>
void PredictBiPlain(const uint8_t* s1, const uint8_t* s2, int srcStep, uint8_t* d, int dstStep, int h) {
  constexpr bool kHx1 = (kIndex >> 3) & 1, kHy1 = (kIndex >> 2) & 1, kHx2 = (kIndex >> 1) & 1, kHy2 = kIndex & 1;
  prediction::PredictRows<kHx1, kHy1, false>(s1, srcStep, srcStep, d, dstStep, W, h);
  prediction::PredictRows<kHx2, kHy2, true>(s2, srcStep, srcStep, d, dstStep, W, h);
}

template <int W, int... kIndex>
void FillPlainBi(PredictBiKernelFn* out, std::integer_sequence<int, kIndex...>) {
  ((out[kIndex] = PredictBiPlain<W, kIndex>), ...);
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
  FillPlainBi<16>(r.predictBi[0], std::make_integer_sequence<int, 16>());
  FillPlainBi<8>(r.predictBi[1], std::make_integer_sequence<int, 16>());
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

// The block parser of x86-64-v3 where the processor runs it, else the
// portable one.
void ChooseParser(DecoderRoutines& r, const CpuFeatures& f) {
  r.parseBlocks = ParseMacroblockBlocks;
#if FV_HAVE_PARSE_BLOCKS_V3
  if (f.x86_64_v3) r.parseBlocks = ParseMacroblockBlocksV3;
#endif
}

const FastTarget* TargetNamed(const std::string& name) {
  for (const FastTarget& t : FastTargets())
    if (name == t.name) return &t;
  return nullptr;
}

DecoderRoutines MakeTarget(const FastTarget& t, CpuLevel level) {
  DecoderRoutines r;
  t.fill(&r);
  r.level = level;
  // The x86-64-v3 block parser goes with the build compiled for those
  // instructions, the portable one with the others.
  r.parseBlocks = ParseMacroblockBlocks;
#if FV_HAVE_PARSE_BLOCKS_V3
  if (std::strcmp(t.name, "avx2") == 0) r.parseBlocks = ParseMacroblockBlocksV3;
#endif
  return r;
}

DecoderRoutines MakeBest() {
  const CpuFeatures f = ProcessorFeatures();
  DecoderRoutines r;
  if (FastTargets().empty()) {
    fast_routines::FillDispatchedRoutines(&r);
  } else if (const FastTarget* t = TargetNamed(BestTargetFor(f))) {
    t->fill(&r);
  } else {
    fast_routines::FillBaselineRoutines(&r);
  }
  r.level = CpuLevel::Best;
  ChooseParser(r, f);
  return r;
}

std::string AllNames() {
  std::string names = "plain, baseline, best";
  for (const FastTarget& t : FastTargets()) names += std::string(", ") + t.name;
  return names;
}

// The level and the name FRAMVESTA_CPU asks for.
struct CpuChoice {
  CpuLevel level = CpuLevel::Best;
  std::string name = "best";
};

CpuChoice ReadChoice() {
  const char* v = std::getenv("FRAMVESTA_CPU");
  if (v == nullptr || *v == '\0' || std::strcmp(v, "best") == 0) return {};
  if (std::strcmp(v, "plain") == 0) return {CpuLevel::Plain, "plain"};
  if (std::strcmp(v, "baseline") == 0) return {CpuLevel::Baseline, "baseline"};
  if (const FastTarget* t = TargetNamed(v)) {
    if (t->runsOn(ProcessorFeatures())) return {CpuLevel::Target, t->name};
    std::fprintf(stderr, "FRAMVESTA_CPU=%s: this processor does not run that build; using best\n", v);
    return {};
  }
  std::fprintf(stderr, "FRAMVESTA_CPU=%s is not a level (%s); using best\n", v, AllNames().c_str());
  return {};
}

const CpuChoice& ActiveChoice() {
  static const CpuChoice choice = ReadChoice();
  return choice;
}

}  // namespace

const char* BestTargetFor(const CpuFeatures& f) {
  for (const FastTarget& t : FastTargets())
    if (t.runsOn(f)) return t.name;
  return "baseline";
}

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

const DecoderRoutines* RoutinesForTarget(const std::string& name) {
  // One table per build, made on first use; a build the processor does
  // not run has none.
  static const std::vector<DecoderRoutines> tables = [] {
    std::vector<DecoderRoutines> all;
    const CpuFeatures f = ProcessorFeatures();
    for (const FastTarget& t : FastTargets()) all.push_back(t.runsOn(f) ? MakeTarget(t, CpuLevel::Target) : DecoderRoutines{});
    return all;
  }();
  const std::vector<FastTarget>& targets = FastTargets();
  for (size_t i = 0; i < targets.size(); ++i)
    if (name == targets[i].name) return tables[i].idct != nullptr ? &tables[i] : nullptr;
  return nullptr;
}

CpuLevel ActiveCpuLevel() { return ActiveChoice().level; }

const DecoderRoutines& ActiveRoutines() {
  const CpuChoice& c = ActiveChoice();
  if (c.level == CpuLevel::Target) return *RoutinesForTarget(c.name);
  return RoutinesFor(c.level);
}

std::string ActiveCpuName() { return ActiveChoice().name; }

const char* CpuLevelName(CpuLevel level) {
  switch (level) {
    case CpuLevel::Plain: return "plain";
    case CpuLevel::Baseline: return "baseline";
    case CpuLevel::Target: return "target";
    default: return "best";
  }
}
