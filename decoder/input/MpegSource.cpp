// The opener seam of the layer's input (see MpegSource.h).
#include "MpegSource.h"

#include <atomic>

namespace {
std::atomic<MpegSourceOpener> installedOpener{nullptr};
}  // namespace

void InstallMpegSourceOpener(MpegSourceOpener opener) { installedOpener.store(opener); }

FILE* OpenMpegSource(const char* name) {
  if (name == nullptr) return nullptr;
  if (const MpegSourceOpener opener = installedOpener.load()) {
    bool claimed = false;
    FILE* f = opener(name, &claimed);
    if (claimed) return f;
  }
  return fopen(name, "rb");
}
