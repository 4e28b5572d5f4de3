// Which files the decoder reads, and opening them. The decoder moves
// forwards and backwards through its input and measures its length, so it
// reads only objects it can seek in: regular files. Devices (/dev/zero has
// no end), FIFOs and sockets (no seeking, and a FIFO without a writer blocks
// the open) are refused before anything is read. The kinds are told apart
// in one place so that another reader (a CD drive, a disc image) can be
// admitted there.
#pragma once

#include <cstdint>
#include <cstdio>

enum class MpegInputKind { Missing, RegularFile, Directory, CharacterDevice, BlockDevice, Fifo, Socket, Other };

// The kind of object the path names (links followed), without opening it;
// Missing when it cannot be looked at (errno tells why).
MpegInputKind ClassifyInput(const char* path);

// Whether the decoder reads this kind of object as a video file.
bool IsReadableInput(MpegInputKind kind);

// Opens path for binary reading when it is readable input: without waiting
// for a FIFO's writer, and checked again on the open descriptor, so that
// whatever the name names by then is what was checked. Null with *result
// MPEG_E_FILE (errno set) when it cannot be opened, MPEG_E_UNSUPPORTED when
// it is not readable input.
FILE* OpenInputFile(const char* path, int32_t* result);
