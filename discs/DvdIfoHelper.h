// Asking the helper program framvesta-dvdifo about a disc's IFO files (see
// DvdIfoParse.h for why the parse runs there). The helper is started with
// posix_spawn, which is safe in a process of many threads (the window, a
// conversion over several decoders), where a fork that went on to run
// libdvdread could wait forever on a lock another thread held. Its answer
// is read from a pipe within a time limit; a helper that faults, takes too
// long, or answers in a form that does not read is a disc whose IFO files
// are damaged.
#pragma once

#include <string>
#include <vector>

#include "discs/DvdIfoParse.h"

// Where the helper is looked for, first found: $FRAMVESTA_DVDIFO_HELPER
// (the test suites set it to the build's helper), the folder of the running
// program (a build tree), ../libexec/framvesta beside that folder (an
// installed or moved prefix), and the install's libexec folder. Empty when
// none is an executable file.
std::string DvdIfoHelperPath();

enum class DvdIfoRun {
  Answered,   // the helper ended well and its answer reads
  NoHelper,   // no helper found, or it could not be started
  Failed,     // it faulted, ended with a failure, or its answer is malformed
  TimedOut,   // it did not end in time and was killed
};

// The helper's time limit. An IFO parse takes milliseconds from a file;
// from a drive that has to spin up, some seconds.
inline constexpr int kDvdIfoTimeoutMs = 60000;

// Runs the program with the arguments (after its name), standard input from
// /dev/null and standard error thrown away, and returns its standard output
// in *out when it ends with status 0 within timeoutMs. A scan stopped by the
// user (StopMpegScans) kills it as a time out does. An output past a few
// megabytes is no answer (the helper is killed).
DvdIfoRun RunDvdIfoProgram(const std::string& program, const std::vector<std::string>& args, int timeoutMs,
                           std::string* out);

// Asks the question: through the helper, or in this process when
// SetDvdIfoInProcess(true) was called. *answer is set when Answered.
DvdIfoRun AskDvdIfo(const DvdIfoQuestion& q, DvdIfoAnswer* answer);

// For the fuzzer only: the parse runs in this process, where a fault of the
// library is a fault of the process, so that the fuzzer sees it (and its
// coverage). Never for the program or its tests.
void SetDvdIfoInProcess(bool inProcess);

// The message for a disc whose helper could not be found or started.
extern const char* const kDvdIfoHelperMissingMessage;
