// Progress line on standard error (only on a terminal) and the SIGINT handler.
#include "CliProgress.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "ExtractionJob.h"

namespace {
volatile std::sig_atomic_t g_stopRequested = 0;

void OnInterrupt(int) {
  g_stopRequested = 1;
  JobState.store(JOB_STOP);  // lock-free atomic: safe in a signal handler
}
}  // namespace

void InstallStopHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

bool StopWasRequested() { return g_stopRequested != 0; }

ProgressLine::ProgressLine(int32_t total, bool quiet)
    : total_(total), enabled_(!quiet && isatty(STDERR_FILENO) != 0),
      started_(std::chrono::steady_clock::now()), lastDrawn_(started_) {}

double ProgressLine::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

std::string FormatSeconds(double seconds) {
  char text[32];
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else {
    const long s = static_cast<long>(seconds + 0.5);
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
  }
  return text;
}

void ProgressLine::Update(int32_t done) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (done < total_ && now - lastDrawn_ < std::chrono::milliseconds(200)) return;
  lastDrawn_ = now;
  const double elapsed = Seconds();
  const double fps = elapsed > 0 ? done / elapsed : 0;
  const double left = fps > 0 ? (total_ - done) / fps : 0;
  std::fprintf(stderr, "\r%d of %d frames, %.1f frames/s, %s left   ", done, total_, fps,
               FormatSeconds(left).c_str());
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::Finish() {
  if (shown_) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
  }
}
