// Shot changes from the small luma pictures of consecutive frames. A hard cut
// is a frame whose change from the frame before is large against the recent
// level of change in its shot and at least twice the change on either side
// of it; a gradual change (a fade or a dissolve of up to about a second) is a
// run of moderate changes whose first and last frames differ as much as a
// cut would; a flash (one or two bright frames between frames that look
// alike) is neither. The level adapts, so a noisy or panning shot does not
// fire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "stills/FrameMeasures.h"

struct ShotDetectorSettings {
  double framesPerSecond = 25.0;
  // 1 (only the plainest cuts) to 100 (every change that stands out).
  int32_t sensitivity = 50;
};

struct ShotChange {
  int32_t frame = 0;          // the first frame of the new shot
  bool gradual = false;
  int32_t transitionStart = 0;  // gradual: the first frame of the transition
  // The frame pushed before `frame`: where only some frames were pushed
  // (the intra and predicted pictures of a scan), the change lies after it
  // and at or before `frame`.
  int32_t after = 0;
};

class CShotDetector {
 public:
  explicit CShotDetector(const ShotDetectorSettings& settings);

  // The frames in display order, one after another, or a regular subset of
  // them (every intra and predicted picture): the windows of the detection
  // are counted in frame indices.
  void Push(int32_t index, const LumaThumb& thumb);
  // After the last frame: decides the frames still waiting.
  void Finish();
  const std::vector<ShotChange>& Changes() const { return changes_; }

  // The thresholds for a recent level of change (exposed for the tests).
  double HighThreshold(double level) const;
  double LowThreshold(double level) const;

 private:
  struct Entry {
    int32_t index = 0;
    LumaThumb thumb;
    double change = 0;  // from the frame before; 0 for the first frame
    bool hasPrevious = false;
  };
  void Decide(size_t k);  // entries_[k] with what follows it
  double Level() const;
  void AddToLevel(double change);
  void EndCandidate();

  ShotDetectorSettings settings_;
  double floorHigh_ = 0, factorHigh_ = 0, floorLow_ = 0;
  int32_t levelWindow_ = 25;
  int32_t maxTransition_ = 31;
  int32_t maxDip_ = 5;

  std::deque<Entry> entries_;  // the frames not decided yet, and two before
  std::deque<double> level_;   // recent changes inside the current shot
  int32_t skipThrough_ = -1;   // frames of a flash

  bool candidate_ = false;
  int32_t candStart_ = 0;      // the last frame before the transition
  LumaThumb candStartThumb_;
  double candLevel_ = 0;
  int32_t candLast_ = 0;       // the last frame of a moderate change
  int32_t candLastAfter_ = 0;  // the frame pushed before it
  LumaThumb candLastThumb_;
  int32_t candDips_ = 0;       // frames pushed since candLast_
  std::vector<double> candChanges_;

  std::vector<ShotChange> changes_;
};
