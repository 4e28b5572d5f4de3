// Starting the IFO helper and reading its answer (see DvdIfoHelper.h).
#include "discs/DvdIfoHelper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "decoder/input/MpegScanProgress.h"

// Finds the helper executable, runs it once per question with its standard output on a pipe, and
// turns the bytes into an answer. AskDvdIfo ties the steps together: DvdIfoHelperPath picks the
// program, RunDvdIfoProgram spawns it and collects the output, and DecodeDvdIfoAnswer checks the
// bytes. One deadline covers both the reading and the wait for the child's end. Once a child has
// started, each way out closes the pipe and waits for the child through Reap or Kill. The only
// state kept between calls is the in-process switch.
extern char** environ;

const char* const kDvdIfoHelperMissingMessage =
    "the DVD cannot be read: its helper program framvesta-dvdifo is not installed";

namespace {

std::atomic<bool> g_inProcess{false};

constexpr const char* kHelperName = "framvesta-dvdifo";
// An answer lists at most 99 titles of some hundred cells each: far below
// this.
constexpr size_t kMaxAnswer = size_t{4} << 20;

bool Executable(const std::string& p) {
  struct stat st {};
  // The regular-file test matters because a directory with search permission also passes X_OK.
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

std::string RunningProgramFolder() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length has to come from n.
  const std::string self(buffer, static_cast<size_t>(n));
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash);
}

// Waits for the child's end until the deadline; false when it has not
// ended by then.
bool Reap(pid_t pid, std::chrono::steady_clock::time_point deadline, int* status) {
  for (;;) {
    // WNOHANG keeps the wait bounded: the loop looks every 2 ms until the deadline instead of
    // blocking.
    const pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return true;  // not ours to wait for any more
    if (std::chrono::steady_clock::now() >= deadline) return false;
    const timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
}

// SIGKILL cannot be caught or ignored, so the wait without a time limit is for a child already
// dying; it also keeps a zombie from being left behind.
void Kill(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::string DvdIfoHelperPath() {
  // A non-empty variable decides alone: if it names no executable file the result is empty, and
  // the other places are not tried.
  if (const char* env = std::getenv("FRAMVESTA_DVDIFO_HELPER"); env != nullptr && *env != '\0')
    return Executable(env) ? std::string(env) : std::string();
  const std::string folder = RunningProgramFolder();
  if (!folder.empty()) {
    for (const std::string& p : {folder + "/" + kHelperName,
                                 folder + "/../" FRAMVESTA_LIBEXEC_RELATIVE "/" + kHelperName}) {
      if (Executable(p)) return p;
    }
  }
  const std::string installed = std::string(FRAMVESTA_LIBEXEC_DIR "/") + kHelperName;
  return Executable(installed) ? installed : std::string();
}

DvdIfoRun RunDvdIfoProgram(const std::string& program, const std::vector<std::string>& args, int timeoutMs,
                           std::string* out) {
  out->clear();
  int fds[2];
  // Close-on-exec keeps both ends out of programs that other threads start meanwhile; a stray copy
  // of the write end would hold back the end of file.
  if (pipe2(fds, O_CLOEXEC) != 0) return DvdIfoRun::NoHelper;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Descriptors this process opened without O_CLOEXEC (by other threads,
  // or libraries) stay out of the helper.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // A signal mask and ignored signals survive exec, so both are reset: the helper starts with
  // nothing blocked and SIGPIPE at its default action.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of words, which must not change or go away before the
  // spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent's write end must be closed before reading, or read would never report the end of
  // the answer.
  close(fds[1]);
  if (started != 0) {
    close(fds[0]);
    return DvdIfoRun::NoHelper;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char chunk[8192];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A user who cancels the open of a slow drive does not wait for it.
    if (left.count() <= 0 || MpegScansStopped()) {
      close(fds[0]);
      Kill(pid);
      out->clear();
      return DvdIfoRun::TimedOut;
    }
    pollfd p{fds[0], POLLIN, 0};
    // Waits at most 100 ms at a time so that a cancel is noticed soon: with 60000 ms left it waits
    // 100, with 40 left it waits 40.
    const int ready = poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 100)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // the end of the answer
    out->append(chunk, static_cast<size_t>(n));
    // Tested after the append, so the buffer passes the limit by at most one chunk of 8192 bytes.
    if (out->size() > kMaxAnswer) {
      close(fds[0]);
      Kill(pid);
      out->clear();
      return DvdIfoRun::Failed;
    }
  }
  close(fds[0]);
  int status = 0;
  // The end of the output is not the end of the process: a helper can close its output and run on,
  // so what remains of the deadline applies here too.
  if (!Reap(pid, deadline, &status)) {
    Kill(pid);
    out->clear();
    return DvdIfoRun::TimedOut;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return DvdIfoRun::Answered;
  out->clear();
  return DvdIfoRun::Failed;
}

DvdIfoRun AskDvdIfo(const DvdIfoQuestion& q, DvdIfoAnswer* answer) {
  std::string bytes;
  if (g_inProcess.load()) {
    bytes = AnswerDvdIfoQuestion(q);
  } else {
    const std::string helper = DvdIfoHelperPath();
    if (helper.empty()) return DvdIfoRun::NoHelper;
    const DvdIfoRun run = RunDvdIfoProgram(helper, DvdIfoArguments(q), kDvdIfoTimeoutMs, &bytes);
    if (run != DvdIfoRun::Answered) return run;
  }
  // Exit status 0 is not enough: bytes that do not decode turn the result into Failed.
  return DecodeDvdIfoAnswer(q.ask, bytes, answer) ? DvdIfoRun::Answered : DvdIfoRun::Failed;
}

void SetDvdIfoInProcess(bool inProcess) { g_inProcess.store(inProcess); }
