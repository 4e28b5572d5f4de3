// Progress line on standard error (only on a terminal) and the handler of the
// stop signals.
#include "cli/CliProgress.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "extract/ExtractionJob.h"
#include "decoder/input/MpegScanProgress.h"

namespace {
// The number of the first stop signal; 0 while none came.
volatile std::sig_atomic_t g_stopSignal = 0;
static_assert(std::atomic<int32_t>::is_always_lock_free, "JobState is written in a signal handler");

// Set while nothing has been written: a stop ends the process there.
volatile std::sig_atomic_t g_stopAtOnce = 0;

void OnStopSignal(int signal) {
  if (g_stopAtOnce != 0) {
    // Only async-signal-safe calls here.
    static const char kLine[] = "framvesta-cli: stopped while the file was being read; nothing was written\n";
    ssize_t ignored = write(STDERR_FILENO, kLine, sizeof kLine - 1);
    (void)ignored;
    _exit(128 + signal);
  }
  if (g_stopSignal == 0) g_stopSignal = signal;
  JobState.store(JOB_STOP);  // lock-free atomic: safe in a signal handler
}
}  // namespace

void InstallStopHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  // The handler is used once: a second signal takes the default action, for
  // the user who does not want to wait for the current picture.
  sa.sa_flags = SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  // All three are blocked while one is handled, so the first one seen wins.
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, s);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored by whoever started us (nohup, a shell's background
    // job) stays ignored.
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &sa, nullptr);
  }
}

bool StopWasRequested() { return g_stopSignal != 0; }

int StopExitStatus() { return g_stopSignal != 0 ? 128 + g_stopSignal : 130; }

void StopAtOnceUntilJobBegins() { g_stopAtOnce = 1; }

void BeginJob(int32_t state) {
  g_stopAtOnce = 0;
  JobState.store(state);
  // A signal before the store above set JOB_STOP, which the store overwrote.
  if (StopWasRequested()) JobState.store(JOB_STOP);
}

ProgressLine::ProgressLine(int32_t total, bool quiet, const char* unit)
    : total_(total), enabled_(!quiet && isatty(STDERR_FILENO) != 0), unit_(unit),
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
  std::fprintf(stderr, "\r%d of %d %s, %.1f %s/s, %s left   ", done, total_, unit_, fps, unit_,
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

namespace {

std::string Megabytes(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

ScanProgressLine::ScanProgressLine(const std::string& file, bool quiet)
    : file_(file), enabled_(!quiet && isatty(STDERR_FILENO) != 0), started_(std::chrono::steady_clock::now()) {
  observer_ = [this](int64_t done, int64_t total) { Show(done, total); };
  if (enabled_) SetMpegScanObserver(&observer_);
}

ScanProgressLine::~ScanProgressLine() {
  if (enabled_) SetMpegScanObserver(nullptr);
  if (shown_) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
  }
}

void ScanProgressLine::Show(int64_t done, int64_t total) {
  if (!enabled_ || std::chrono::steady_clock::now() - started_ < std::chrono::seconds(1)) return;
  if (total > 0) {
    std::fprintf(stderr, "\rReading %s: %s of %s (%d %%)   ", file_.c_str(), Megabytes(done).c_str(),
                 Megabytes(total).c_str(), static_cast<int>(100 * done / total));
  } else {
    std::fprintf(stderr, "\rReading %s: %s   ", file_.c_str(), Megabytes(done).c_str());
  }
  std::fflush(stderr);
  shown_ = true;
}

void JsonProgress::Update(int32_t done, int32_t written, bool last) {
  const auto now = std::chrono::steady_clock::now();
  if (!last && now - lastShown_ < std::chrono::milliseconds(200)) return;
  lastShown_ = now;
  nlohmann::json j;
  j["source"] = source_;
  j["frames_done"] = done;
  j["frames_total"] = total_;
  j["pictures_written"] = written;
  j["elapsed"] = std::round(std::chrono::duration<double>(now - started_).count() * 1000) / 1000;
  const std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}
