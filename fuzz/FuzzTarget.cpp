// One libFuzzer target; FUZZ_ENTRY names the function of FuzzEntries.h that
// it drives.
#include "discs/DvdIfoHelper.h"
#include "fuzz/FuzzEntries.h"

// The DVD IFO parse runs in the fuzzer's own process, where libFuzzer sees
// its coverage and its faults (the programs run it in a helper process).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetDvdIfoInProcess(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FUZZ_ENTRY(data, size);
  return 0;
}
