// A playback clock for window tests: its time moves only when playback
// waits, so paced playback runs at once and its waits can be added up.
#pragma once

#include <cstdint>
#include <vector>

#include "app/QtJobHost.h"

class FakePlaybackClock final : public IPlaybackClock {
 public:
  int64_t NowNs() override { return now; }
  void WaitUntil(int64_t ns) override {
    if (ns > now) {
      waits.push_back(ns - now);
      now = ns;
    }
  }
  // Decoding and drawing a frame seen as taking this long.
  void Spend(int64_t ns) { now += ns; }

  int64_t now = 0;
  std::vector<int64_t> waits;
};
