// The checks on the picture-name prefix, shared by the window's prefix field,
// the command line and the extraction job itself.
#include "extract/PicturePrefix.h"

std::string PrefixProblem(const std::string& prefix) {
  if (prefix.find('/') != std::string::npos) return "holds a path separator ('/')";
  if (prefix.find('\0') != std::string::npos) return "holds a NUL character";
  return {};
}

bool PrefixIsValid(const std::string& prefix) { return PrefixProblem(prefix).empty(); }
