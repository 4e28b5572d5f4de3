// `framvesta-cli scenes` (one still per shot) and `framvesta-cli sheet` (a
// contact sheet of a range).
#pragma once

#include <functional>

namespace CLI {
class App;
}

// Adds the two commands to the parser; the returned function runs the one
// that was parsed and returns its exit status, or -1 when none was.
std::function<int()> AddSceneCommands(CLI::App& app);
