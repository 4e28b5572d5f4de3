// The thread budget: counted from the affinity mask, shared between the
// decoding and the writing threads so that the job never runs more threads
// than it was given, and without any effect on the pictures written.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "extract/ExtractionJob.h"
#include "extract/FrameSource.h"
#include "tests/support/TestPaths.h"
#include "extract/ThreadBudget.h"

namespace fs = std::filesystem;

namespace {

int32_t ThreadsNow() {
  int32_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The thread count once the threads that were joined have left the task
// list too (the kernel removes an exited thread shortly after a join
// returns, later on a loaded machine): waits for it to fall to `expected`,
// for a minute at most, which only a thread that outlived its job takes.
int32_t ThreadsAfterJoins(int32_t expected) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int32_t n = ThreadsNow();
  while (n > expected && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    n = ThreadsNow();
  }
  return n;
}

// The threads of the process that are not the test's: a thread is made and
// joined, and counted once it has left the task list (a sanitizer's run time
// starts one of its own once the first thread has been made).
int32_t OtherThreads() {
  pid_t tid = 0;
  std::thread([&tid] { tid = gettid(); }).join();
  const fs::path gone = fs::path("/proc/self/task") / std::to_string(tid);
  std::error_code ec;
  while (fs::exists(gone, ec)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return ThreadsNow() - 1;
}

// Watches the process's thread count at every callback of the job.
class CountingHost : public IJobHost {
 public:
  bool WantsImages() const override { return false; }
  void FrameShown(const ShownFrame&) override { Look(); }
  void PictureWritten(const std::string&, int32_t) override { Look(); }
  int32_t most = 0;

 private:
  void Look() { most = std::max(most, ThreadsNow()); }
};

// Restores the calling thread's affinity mask when it goes.
class AffinityGuard {
 public:
  AffinityGuard() { ok_ = sched_getaffinity(0, sizeof(saved_), &saved_) == 0; }
  ~AffinityGuard() {
    if (ok_) sched_setaffinity(0, sizeof(saved_), &saved_);
  }
  bool ok() const { return ok_; }
  const cpu_set_t& saved() const { return saved_; }

 private:
  cpu_set_t saved_;
  bool ok_ = false;
};

}  // namespace

TEST(ThreadBudget, CountsTheCpusOfTheAffinityMask) {
  AffinityGuard guard;
  ASSERT_TRUE(guard.ok());
  const int32_t all = CPU_COUNT(&guard.saved());
  EXPECT_EQ(AvailableCpus(), all);
  // Keep the first one or two CPUs of the mask, as taskset does.
  for (int32_t keep : {1, 2}) {
    if (keep > all) continue;
    cpu_set_t some;
    CPU_ZERO(&some);
    int32_t kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < keep; ++cpu) {
      if (CPU_ISSET(cpu, &guard.saved())) {
        CPU_SET(cpu, &some);
        ++kept;
      }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof(some), &some), 0);
    EXPECT_EQ(AvailableCpus(), keep);
  }
}

TEST(ThreadBudget, SharesNeverExceedTheTotal) {
  for (int32_t total = 1; total <= 40; ++total) {
    for (bool parallel : {false, true}) {
      SCOPED_TRACE("total " + std::to_string(total) + (parallel ? ", parallel decode" : ""));
      const ThreadBudget b = SplitThreadBudget(total, parallel);
      EXPECT_GE(b.reconstruction, 1);
      EXPECT_LE(b.reconstruction, kMaxReconstructionThreads);
      EXPECT_LE(b.writers, kMaxWriterThreads);
      EXPECT_LE(b.reconstruction + b.writers, total);
      // Every thread beyond the job's own is used while the limits allow.
      EXPECT_EQ(b.reconstruction + b.writers,
                std::min(total, (parallel ? kMaxReconstructionThreads : 1) + kMaxWriterThreads));
      if (total >= 2) {
        EXPECT_GE(b.writers, 1);
      }
      if (!parallel) {
        EXPECT_EQ(b.reconstruction, 1);
      }
      if (parallel && total >= 4) {
        EXPECT_GE(b.reconstruction, 2);
      }
    }
  }
  // One thread: the job decodes and writes alone.
  EXPECT_EQ(SplitThreadBudget(1, true).writers, 0);
  // No total given: the CPUs available.
  const ThreadBudget fallback = SplitThreadBudget(0, false);
  EXPECT_EQ(fallback.reconstruction + fallback.writers, std::min(AvailableCpus(), 1 + kMaxWriterThreads));
}

// The job with a budget of n threads never runs more than n (the test's
// thread is the job's), and writes the same files whatever the budget.
// sd_bt709_4x3 is large enough for the parallel decode, mpeg2_es is not.
TEST(ThreadBudget, TheJobKeepsWithinItsThreadsAndWritesTheSameFiles) {
  SetBrightness(100);
  const int32_t others = OtherThreads();
  ASSERT_LE(others, 1) << "the test needs a process without other threads";
  for (const char* fixture : {"sd_bt709_4x3.m2v", "mpeg2_es.m2v"}) {
    std::map<std::string, std::string> first;
    for (int32_t threads : {1, 2, 3, 4, 0}) {
      SCOPED_TRACE(std::string(fixture) + " with " + std::to_string(threads) + " threads");
      ScratchDir dir;
      JobParameters params;
      params.writeFiles = true;
      params.outputFolder = dir.Path();
      params.threads = threads;
      CountingHost host;
      JobSummary summary;
      const std::string path = FixturePath(fixture);
      ExtractFrames(path, 0, 9999, 0, host, params, &summary);
      EXPECT_GT(summary.filesWritten, 1);
      EXPECT_EQ(summary.filesFailed, 0);
      if (threads > 0) {
        EXPECT_LE(host.most - others, threads);
      }
      const std::map<std::string, std::string> files = FilesIn(dir.Path());
      if (first.empty()) {
        first = files;
      } else {
        EXPECT_TRUE(files == first) << "the pictures differ from those of one thread";
      }
      EXPECT_EQ(ThreadsAfterJoins(1 + others), 1 + others) << "threads outlived the job";
    }
  }
}
