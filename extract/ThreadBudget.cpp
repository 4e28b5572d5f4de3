// The thread budget of the jobs and the tools (see ThreadBudget.h).
#include "extract/ThreadBudget.h"

#include <sched.h>

#include <algorithm>
#include <thread>

int32_t AvailableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  // A mask larger than cpu_set_t holds (over 1024 CPUs): the machine's count.
  return std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
}

ThreadBudget SplitThreadBudget(int32_t total, bool parallelDecode) {
  if (total <= 0) total = AvailableCpus();
  ThreadBudget budget;
  if (parallelDecode) budget.reconstruction = std::clamp(total / 2, 1, kMaxReconstructionThreads);
  budget.writers = std::clamp(total - budget.reconstruction, 0, kMaxWriterThreads);
  return budget;
}
