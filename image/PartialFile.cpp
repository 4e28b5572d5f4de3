// Clean-up after a picture file could not be written completely.
#include "PartialFile.h"

#include <sys/stat.h>

#include <cstdio>

void RemovePartialFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
}
