// Clean-up after a picture file could not be written completely.
#pragma once

#include <string>

// Removes a partly written file, but only a regular file: a write that failed
// on a device such as /dev/full must not take the device node with it.
void RemovePartialFile(const std::string& path);
