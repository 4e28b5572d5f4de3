// The picture-tool commands of framvesta-cli: average, enlarge, renumber.
#pragma once

#include <functional>

namespace CLI {
class App;
}

// Adds the three commands to the parser; the returned function runs the one
// that was parsed and returns its exit status, or -1 when none was.
std::function<int()> AddToolCommands(CLI::App& app);
