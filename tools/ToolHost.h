// What a picture tool's run needs from the front end that starts it: the
// window's message pump, stop button, progress bar and recycle bin, or the
// command line's progress line and Ctrl-C.
#pragma once

#include <cstdint>
#include <string>

class IToolHost {
 public:
  virtual ~IToolHost() = default;
  // Lets the front end handle its events while the run goes on.
  virtual void PumpMessages() {}
  // Polled between files: true ends the run before its next file.
  virtual bool StopRequested() { return false; }
  // A file of the run is done: `index` + 1 of `total` are (counted in the
  // order they finish).
  virtual void FileStarted(const std::string& path, int32_t index, int32_t total) {}
  // A line of status ("放大至800x600...").
  virtual void ShowStatus(const std::string& text) {}
  // The status while the result is resized to width x height; a front end
  // that words its own texts says it in its language.
  virtual void ShowResizing(int32_t width, int32_t height) {
    ShowStatus("放大至" + std::to_string(width) + "x" + std::to_string(height) + "...");
  }
  // Whether sources may be deleted at all (the command line never does).
  virtual bool CanTrash() const { return false; }
  // A recoverable delete of one source; false with the reason when the file
  // stays where it is.
  virtual bool MoveToTrash(const std::string& path, std::string* why) {
    if (why) *why = "no recycle bin";
    return false;
  }
};

// How many of the files that could not be read a run's report names.
constexpr size_t kNamedFailures = 3;

// Worker threads for a tool run: the CPUs this process may run on.
int32_t DefaultToolThreads();

// The memory the workers of a tool run may take together: a quarter of the
// memory available (MemAvailable), at most 2 GB; 1 GB when unknown.
uint64_t ToolMemoryBudget();

// threads, fewer where bytesPerWorker each would pass the budget; at least 1.
int32_t ThreadsWithinMemory(int32_t threads, uint64_t bytesPerWorker);
