// The --threads option (see ThreadsOption.h).
#include "cli/ThreadsOption.h"

#include <CLI/CLI.hpp>

#include <string>

#include "extract/FrameNumberText.h"

namespace {
// More threads than this only cost memory on any machine there is.
constexpr int64_t kMostThreads = 1024;
}  // namespace

void AddThreadsOption(CLI::App* cmd, int32_t& threads, const char* help) {
  const CLI::Validator count(
      [](std::string& text) -> std::string {
        int64_t n = 0;
        if (ParseFrameArgument(text, 0, &n) == FrameText::Index && n >= 1 && n <= kMostThreads) return {};
        return "\"" + text + "\" is not a number of threads from 1 to " + std::to_string(kMostThreads);
      },
      "N");
  cmd->add_option("--threads", threads, help)->check(count);
}
