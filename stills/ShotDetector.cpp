// The shot detection of ShotDetector.h: a twin-threshold comparison of
// consecutive 1/8-scale luma pictures, with both thresholds set from the
// median change of the last second of the current shot.
#include "stills/ShotDetector.h"

#include <algorithm>
#include <cmath>

CShotDetector::CShotDetector(const ShotDetectorSettings& settings) : settings_(settings) {
  const int32_t s = std::clamp(settings.sensitivity, 1, 100);
  const double t = (100 - s) / 100.0;  // 0 at the most sensitive
  // At the default 50 a cut changes the small picture by 20 levels on
  // average and by five times the shot's usual change; a moderate change
  // begins at a tenth of that floor.
  floorHigh_ = 4.0 + 32.0 * t;
  factorHigh_ = 2.0 + 6.0 * t;
  floorLow_ = floorHigh_ / 10.0;
  const double fps = settings.framesPerSecond > 0 ? settings.framesPerSecond : 25.0;
  levelWindow_ = std::max(5, static_cast<int32_t>(std::lround(fps)));
  maxDip_ = std::max(2, static_cast<int32_t>(std::lround(fps / 5.0)));
  maxTransition_ = static_cast<int32_t>(std::lround(fps * 1.25));
}

double CShotDetector::HighThreshold(double level) const { return std::max(floorHigh_, factorHigh_ * level + 2.0); }

double CShotDetector::LowThreshold(double level) const { return std::max(floorLow_, 2.0 * level + 1.0); }

double CShotDetector::Level() const {
  if (level_.empty()) return 0.0;
  std::vector<double> v(level_.begin(), level_.end());
  std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void CShotDetector::AddToLevel(double change) {
  level_.push_back(change);
  while (static_cast<int32_t>(level_.size()) > levelWindow_) level_.pop_front();
}

void CShotDetector::Push(int32_t index, const LumaThumb& thumb) {
  Entry e;
  e.index = index;
  e.thumb = thumb;
  if (!entries_.empty()) {
    e.change = ThumbDifference(entries_.back().thumb, thumb);
    e.hasPrevious = true;
  }
  entries_.push_back(std::move(e));
  // A frame is decided once the two after it are known; one before it is
  // kept for the flash test.
  if (entries_.size() >= 4) {
    Decide(entries_.size() - 3);
    entries_.pop_front();
  }
}

void CShotDetector::Finish() {
  // Push leaves at most three frames: the first of them decided already
  // (or the very first frame, which has nothing to be decided against).
  for (size_t k = 1; k < entries_.size(); ++k) Decide(k);
  entries_.clear();
  if (candidate_) EndCandidate();
}

void CShotDetector::EndCandidate() {
  candidate_ = false;
  const int32_t length = candLast_ - candStart_;
  if (length <= maxTransition_ && ThumbDifference(candStartThumb_, candLastThumb_) > HighThreshold(candLevel_)) {
    ShotChange c;
    c.frame = candLast_;
    c.gradual = true;
    c.transitionStart = candStart_ + 1;
    c.after = candLastAfter_;
    changes_.push_back(c);
    level_.clear();
    // The frames after the transition's last change belong to the new shot.
    const size_t after = static_cast<size_t>(std::max(0, static_cast<int32_t>(candChanges_.size()) - candDips_));
    for (size_t i = after; i < candChanges_.size(); ++i) AddToLevel(candChanges_[i]);
  } else {
    for (double c : candChanges_) AddToLevel(c);
  }
  candChanges_.clear();
}

void CShotDetector::Decide(size_t k) {
  const Entry& e = entries_[k];
  if (!e.hasPrevious) return;
  if (e.index <= skipThrough_) return;
  const Entry& before = entries_[k - 1];
  const Entry* next = k + 1 < entries_.size() ? &entries_[k + 1] : nullptr;
  const Entry* next2 = k + 2 < entries_.size() ? &entries_[k + 2] : nullptr;
  const double level = candidate_ ? candLevel_ : Level();
  const double high = HighThreshold(level);
  const double d = e.change;

  if (d > high) {
    // A flash: the frame after it (or the one after that) looks like the
    // frame before it again.
    const double back = 0.25 * d;
    if (next != nullptr && ThumbDifference(before.thumb, next->thumb) < back) {
      skipThrough_ = next->index;
      return;
    }
    if (next2 != nullptr && ThumbDifference(before.thumb, next2->thumb) < back) {
      skipThrough_ = next2->index;
      return;
    }
    // A cut stands out from the changes on both sides; a large change among
    // large changes is part of a transition.
    const double neighbour = std::max(before.hasPrevious ? before.change : 0.0, next != nullptr ? next->change : 0.0);
    if (d >= 2.0 * neighbour) {
      candidate_ = false;
      candChanges_.clear();
      ShotChange c;
      c.frame = e.index;
      c.transitionStart = e.index;
      c.after = before.index;
      changes_.push_back(c);
      level_.clear();
      return;
    }
  }

  const double low = LowThreshold(level);
  if (candidate_) {
    candChanges_.push_back(d);
    if (d > low) {
      candLast_ = e.index;
      candLastAfter_ = before.index;
      candLastThumb_ = e.thumb;
      candDips_ = 0;
    } else {
      ++candDips_;
    }
    if (e.index - candLast_ > maxDip_ || e.index - candStart_ > maxTransition_ + maxDip_) EndCandidate();
    return;
  }
  if (d > low) {
    candidate_ = true;
    candStart_ = before.index;
    candStartThumb_ = before.thumb;
    candLevel_ = level;
    candLast_ = e.index;
    candLastAfter_ = before.index;
    candLastThumb_ = e.thumb;
    candDips_ = 0;
    candChanges_.assign(1, d);
    return;
  }
  AddToLevel(d);
}
