// The opener seam of the layer's input (see MpegSource.h).
#include "decoder/input/MpegSource.h"

#include <atomic>

#include "decoder/input/MpegInputFile.h"
#include "decoder/input/MpegTypes.h"

namespace {
std::atomic<MpegSourceOpener> installedOpener{nullptr};
}  // namespace

void InstallMpegSourceOpener(MpegSourceOpener opener) { installedOpener.store(opener); }

FILE* OpenMpegSource(const char* name) {
  int32_t result = MPEG_E_FILE;
  return OpenMpegSource(name, &result);
}

FILE* OpenMpegSource(const char* name, int32_t* result) {
  *result = MPEG_E_FILE;
  if (name == nullptr) return nullptr;
  // Loaded once, so the null test and the call use the same pointer even if another thread swaps
  // the opener in between.
  if (const MpegSourceOpener opener = installedOpener.load()) {
    bool claimed = false;
    FILE* f = opener(name, &claimed);
    if (claimed) {
      // A claimed name that failed to open keeps the MPEG_E_FILE set on entry.
      if (f != nullptr) *result = MPEG_OK;
      return f;
    }
  }
  return OpenInputFile(name, result);
}

// Only a snapshot: OpenMpegSource loads the pointer again for itself.
bool MpegSourceOpenerInstalled() { return installedOpener.load() != nullptr; }
