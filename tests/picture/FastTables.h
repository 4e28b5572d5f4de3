// The tables of fast routines that the tests hold against the plain ones.
#pragma once

#include <string>
#include <vector>

#include "decoder/picture/DecoderRoutines.h"

// Baseline, best, and every other build of the fast routines this
// processor runs (best is the widest of them): each build is tested here
// in one run, whatever FRAMVESTA_CPU chooses for the decoder.
inline std::vector<const DecoderRoutines*> FastRoutineTables() {
  std::vector<const DecoderRoutines*> tables = {&RoutinesFor(CpuLevel::Baseline), &RoutinesFor(CpuLevel::Best)};
  const std::string best = BestTargetFor(ProcessorFeatures());
  for (const FastTarget& t : FastTargets()) {
    const DecoderRoutines* r = RoutinesForTarget(t.name);
    if (r != nullptr && best != t.name) tables.push_back(r);
  }
  return tables;
}
