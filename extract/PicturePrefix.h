// The file-name prefix of extracted pictures. A picture's name is the target
// folder, then prefix + "%06d" + extension; the prefix is part of that last
// path component only, so it must not hold a separator that would move the
// picture into another folder ("../x", "/abs/x"), nor a NUL byte, which would
// cut the name short in every system call.
#pragma once

#include <string>

// True when the prefix can stand in front of a frame number in a file name.
// The empty prefix is valid.
bool PrefixIsValid(const std::string& prefix);

// Why PrefixIsValid refused it, as a sentence fragment ("holds a path
// separator ('/')"); empty for a valid prefix.
std::string PrefixProblem(const std::string& prefix);
