// Shell completion for framvesta-cli, made from the command line's own
// definition (its commands, options, their values and choices), so that it
// never lags behind an option: `framvesta-cli --completion bash|zsh|fish`
// prints the script, which the build installs. Values with choices complete
// to them (--colours part|bt601|auto), file arguments to the video files
// (.mpg, .m2v, .vob, .dat, disc images, ...) and folders, paths to any file.
#pragma once

#include <string>

namespace CLI {
class App;
}

// The script for shell ("bash", "zsh" or "fish"); for "man" the COMMANDS
// section of the manual page (a help2man include: each command with its
// options, in roff); empty for anything else.
std::string CompletionScript(const CLI::App& app, const std::string& shell);
