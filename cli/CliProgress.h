// The progress line and Ctrl-C handling that every long command shares.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// Ctrl-C (SIGINT), SIGTERM and SIGHUP ask the running job to stop at its
// next check, as the window's stop button does; the pictures written so far
// are whole and stay. A second signal of the same kind ends the process at
// once (the default action), which leaves no partial picture either.
// Installed before the file is opened, so that a signal while the frames are
// counted ends the command cleanly too.
void InstallStopHandler();
bool StopWasRequested();
// The exit status for the stop: 128 + the signal's number (130, 143, 129).
int StopExitStatus();
// Until BeginJob, a stop signal ends the process at once, with a line and
// its exit status: while a file is opened and its frames are counted
// nothing has been written yet, and that work has no check to stop at.
void StopAtOnceUntilJobBegins();
// Sets the job state for a job about to run, from when on a stop signal
// asks the job to stop at its next check.
void BeginJob(int32_t state);

class ProgressLine {
 public:
  // unit names what is counted ("frames", "pictures").
  ProgressLine(int32_t total, bool quiet, const char* unit = "frames");
  ~ProgressLine() { Finish(); }
  // Called once per frame done.
  void Update(int32_t done);
  // Clears the line.
  void Finish();
  double Seconds() const;

 private:
  int32_t total_;
  bool enabled_;
  const char* unit_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastDrawn_;
};

std::string FormatSeconds(double seconds);

// --progress json: one object a line on standard error, whether or not it
// is a terminal, at most five a second and once at the end (last): the
// source, frames_done, frames_total, pictures_written and elapsed (seconds
// since started, to the millisecond).
class JsonProgress {
 public:
  JsonProgress(const std::string& source, int32_t total, std::chrono::steady_clock::time_point started)
      : source_(source), total_(total), started_(started) {}
  void Update(int32_t done, int32_t written, bool last = false);

 private:
  std::string source_;
  int32_t total_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastShown_{};
};

// A line on standard error (on a terminal, unless quiet) for the scans made
// while a file is opened and its frames are counted, shown once the scan has
// taken a second: how much of the file is behind it. Installed as the
// decoder's scan observer while it lives.
class ScanProgressLine {
 public:
  ScanProgressLine(const std::string& file, bool quiet);
  ~ScanProgressLine();
  ScanProgressLine(const ScanProgressLine&) = delete;
  ScanProgressLine& operator=(const ScanProgressLine&) = delete;
  // The observer, also for the count of pictures.
  const std::function<void(int64_t, int64_t)>& Observer() const { return observer_; }

 private:
  void Show(int64_t done, int64_t total);
  std::string file_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point started_;
  std::function<void(int64_t, int64_t)> observer_;
};
