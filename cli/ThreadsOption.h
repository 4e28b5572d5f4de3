// The --threads option of the commands that use several threads: one check
// and one message for all of them.
#pragma once

#include <cstdint>

namespace CLI {
class App;
}

// Adds --threads N (1 to 1024; left at 0, the CPUs available, when not
// given) with the help text given.
void AddThreadsOption(CLI::App* cmd, int32_t& threads, const char* help);
