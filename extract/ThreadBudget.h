// How many threads a job may keep busy, and how the extraction job shares
// them between decoding a picture and writing pictures. The count comes from
// the process's CPU affinity mask (sched_getaffinity), not from the number
// of processors the machine has: a program run under taskset, or in a
// container limited to some CPUs, starts no more threads than it can run at
// once.
#pragma once

#include <cstdint>

// The CPUs this process may run on: the count of its affinity mask, at
// least 1.
int32_t AvailableCpus();

// A job's threads, the job's own thread among them.
struct ThreadBudget {
  // Threads that decode one picture, the job's own among them (1: the job
  // decodes alone).
  int32_t reconstruction = 1;
  // Threads that write pictures beside the job; 0: the job writes them
  // itself.
  int32_t writers = 0;
};

// Limits that pay on no machine: slices are handed out to at most this many
// decoding threads, and more writers than this only hold more memory.
constexpr int32_t kMaxReconstructionThreads = 8;
constexpr int32_t kMaxWriterThreads = 12;

// Shares `total` threads (0 or less: AvailableCpus()). With parallelDecode
// (pictures large enough to pay for handing out their slices) half of them,
// up to the limit, decode and the rest write; else the job decodes alone and
// the others write. reconstruction + writers never exceeds the total.
ThreadBudget SplitThreadBudget(int32_t total, bool parallelDecode);
