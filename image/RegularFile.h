// Opening a file for reading only when it is a regular file. A FIFO opened
// for reading waits for a writer, and a device (/dev/zero) never ends, so
// every file the program reads for its contents is opened with O_NONBLOCK
// (which makes the open of a FIFO return at once), checked with fstat, and
// only then read, blocking again as usual.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// A descriptor open for reading, or -1 with errno set: EINVAL for a file
// that is not a regular one (a FIFO, a device, a socket, a folder).
int OpenRegularFile(const std::string& path);

// The same as a stdio stream ("rb"), or null with errno set.
FILE* OpenRegularStream(const std::string& path);

// Writes every byte to the descriptor, going on after short writes and
// signals; false (errno set) on failure.
bool WriteAllBytes(int fd, const void* data, size_t size);
