// The progress line and Ctrl-C handling that every long command shares.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Ctrl-C asks the running job to stop at its next check, as the window's stop
// button does.
void InstallStopHandler();
bool StopWasRequested();

class ProgressLine {
 public:
  ProgressLine(int32_t total, bool quiet);
  ~ProgressLine() { Finish(); }
  // Called once per frame done.
  void Update(int32_t done);
  // Clears the line.
  void Finish();
  double Seconds() const;

 private:
  int32_t total_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastDrawn_;
};

std::string FormatSeconds(double seconds);
