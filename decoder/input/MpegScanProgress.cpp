// The scan observer (see the header).
#include "decoder/input/MpegScanProgress.h"

#include <atomic>
#include <cstdlib>

namespace {

// Far enough apart for the calls to cost nothing against the reading.
constexpr int64_t kReportEvery = int64_t{16} << 20;

std::atomic<const MpegScanProgress*> installed{nullptr};
std::atomic<bool> stopped{false};
int64_t lastReported = -1;

}  // namespace

void SetMpegScanObserver(const MpegScanProgress* observer) {
  installed.store(observer);
  lastReported = -1;
}

void NoteMpegScan(int64_t at, int64_t total) {
  const MpegScanProgress* observer = installed.load(std::memory_order_relaxed);
  if (observer == nullptr) return;
  if (lastReported >= 0 && std::llabs(at - lastReported) < kReportEvery) return;
  lastReported = at;
  (*observer)(at, total);
}

void StopMpegScans(bool stop) { stopped.store(stop); }

bool MpegScansStopped() { return stopped.load(std::memory_order_relaxed); }
