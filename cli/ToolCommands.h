// The picture-tool commands of framvesta-cli: average, enlarge, renumber.
#pragma once

#include <functional>

namespace CLI {
class App;
class Validator;
}

// --track N of a command (N counted from 1), and the check that a path
// option is not empty; both defined with the parser.
void AddTrackOption(CLI::App* command, int* track);
const CLI::Validator& NamesAFile();

// Adds the three commands to the parser; the returned function runs the one
// that was parsed and returns its exit status, or -1 when none was.
std::function<int()> AddToolCommands(CLI::App& app);
