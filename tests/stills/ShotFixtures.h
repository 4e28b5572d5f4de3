// The shot fixtures (make_shot_fixtures.sh), made once per build tree at
// test time and shared by the test processes, and the truth they carry.
#pragma once

#include <string>
#include <vector>

// The folder that holds the fixtures, made now when missing (under a lock,
// so parallel test processes make them once). Empty, with a test failure,
// when they cannot be made.
std::string ShotFixtureDir();

// The four encodings of the film of known shots.
std::vector<std::string> ShotFixtureNames();

// A change of shots_truth.txt.
struct TruthChange {
  bool gradual = false;
  int first = 0;  // a cut: its frame; gradual: the transition's first frame
  int last = 0;   // a cut: its frame; gradual: the transition's last frame
};

struct ShotTruth {
  std::vector<TruthChange> changes;
  std::vector<int> flashes;
};

ShotTruth ReadShotTruth();
