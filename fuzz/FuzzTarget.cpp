// One libFuzzer target; FUZZ_ENTRY names the function of FuzzEntries.h that
// it drives.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FUZZ_ENTRY(data, size);
  return 0;
}
