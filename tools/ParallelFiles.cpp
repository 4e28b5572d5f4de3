// The hand-out loop of the tools' runs (see ParallelFiles.h).
#include "tools/ParallelFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "tools/ToolHost.h"
#include "extract/ThreadBudget.h"

int32_t DefaultToolThreads() { return AvailableCpus(); }

// A quarter of the available memory, at most 2 GiB: 6 GiB available gives 1.5 GiB, 16 GiB gives 2.
// Without a usable MemAvailable line it is 1 GiB.
uint64_t ToolMemoryBudget() {
  constexpr uint64_t kCeiling = uint64_t{2} << 30;
  uint64_t available = 0;
  if (FILE* f = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      unsigned long long kb = 0;
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        available = static_cast<uint64_t>(kb) * 1024;
        break;
      }
    }
    std::fclose(f);
  }
  if (available == 0) return uint64_t{1} << 30;
  return std::min(available / 4, kCeiling);
}

// With a 1 GiB budget and 300 MiB per worker, 8 threads become 3. One worker always remains, even
// if its need exceeds the budget; a need of 0 means no limit.
int32_t ThreadsWithinMemory(int32_t threads, uint64_t bytesPerWorker) {
  if (threads < 1) threads = 1;
  if (bytesPerWorker == 0) return threads;
  const uint64_t fit = ToolMemoryBudget() / bytesPerWorker;
  return static_cast<int32_t>(std::clamp<uint64_t>(fit, 1, static_cast<uint64_t>(threads)));
}

ParallelOutcome RunFilesInParallel(const std::vector<std::string>& paths, int32_t firstIndex,
                                   int32_t threads, IToolHost& host,
                                   const std::function<void(int32_t, int32_t)>& work,
                                   const std::function<void(int32_t)>& finished) {
  ParallelOutcome outcome;
  const int32_t total = static_cast<int32_t>(paths.size());
  if (firstIndex >= total) return outcome;
  // The return above guarantees at least one file here, so the clamp's upper bound is never below
  // its lower.
  threads = std::clamp(threads, 1, total - firstIndex);

  std::mutex mutex;
  std::condition_variable workReady;
  std::condition_variable doneReady;
  std::deque<int32_t> queue;
  std::deque<int32_t> done;
  bool closing = false;

  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(threads));
  for (int32_t w = 0; w < threads; ++w) {
    // w is copied because the loop goes on changing it; the rest is captured by reference, which
    // holds because all workers are joined before this function returns.
    workers.emplace_back([&, w] {
      std::unique_lock<std::mutex> lock(mutex);
      for (;;) {
        workReady.wait(lock, [&] { return closing || !queue.empty(); });
        if (queue.empty()) return;
        const int32_t index = queue.front();
        queue.pop_front();
        // The lock is released during work, otherwise the files would be processed one at a time.
        lock.unlock();
        work(index, w);
        lock.lock();
        done.push_back(index);
        doneReady.notify_one();
      }
    });
  }

  int32_t next = firstIndex;
  int32_t inFlight = 0;
  // Starts at firstIndex so that progress counts skipped files: with firstIndex 3 of 10, the first
  // file finished is reported as 3.
  int32_t finishedCount = firstIndex;
  // One file per worker: a stop then finishes only the files being worked
  // on, and nothing waits in a queue.
  const int32_t ahead = threads;
  for (;;) {
    host.PumpMessages();
    if (!outcome.stopped && host.StopRequested()) outcome.stopped = true;
    while (!outcome.stopped && next < total && inFlight < ahead) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(next);
      }
      workReady.notify_one();
      ++next;
      ++inFlight;
      ++outcome.handedOut;
    }
    // The only way out: a stop or the end of the list ends the handing out, but files in flight
    // are still collected and reported first.
    if (inFlight == 0) break;
    std::deque<int32_t> finishedNow;
    {
      std::unique_lock<std::mutex> lock(mutex);
      // A short wait keeps the host's events flowing while the workers read.
      doneReady.wait_for(lock, std::chrono::milliseconds(20), [&] { return !done.empty(); });
      // Swapping empties the shared list under the lock, so finished and the host run without it
      // and cannot hold up workers. Files arrive in order of completion, not of index.
      finishedNow.swap(done);
    }
    for (int32_t index : finishedNow) {
      --inFlight;
      finished(index);
      // Reported once done, so that the progress never runs ahead.
      host.FileStarted(paths[static_cast<size_t>(index)], finishedCount++, total);
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    closing = true;
  }
  // Every idle worker has to wake and see closing, or join would wait forever.
  workReady.notify_all();
  for (std::thread& t : workers) t.join();
  return outcome;
}
