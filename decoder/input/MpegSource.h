// Where a layer's bytes come from. The layer reads through the C library's
// buffered file functions; a name is opened with fopen unless an installed
// opener claims it. The opener stands for sources that are not plain files
// (a Video CD track read as sectors from a drive or a disc image) and hands
// back a stream whose reads and seeks it serves itself, so the readers above
// work on it unchanged.
#pragma once

#include <cstdint>
#include <cstdio>

// Returns the opened stream, or null; *claimed tells whether the name was
// the opener's (a claimed name that fails to open is not tried with fopen).
using MpegSourceOpener = FILE* (*)(const char* name, bool* claimed);

// Installs the opener used by every later OpenMpegSource (null removes it).
void InstallMpegSourceOpener(MpegSourceOpener opener);

// Opens a source for binary reading: the opener's stream when it claims the
// name, else the file when it is one the decoder reads (a regular file, see
// MpegInputFile.h). Null when neither opens it.
FILE* OpenMpegSource(const char* name);
// The same, with *result MPEG_OK, MPEG_E_FILE (errno tells why) or
// MPEG_E_UNSUPPORTED (not a regular file).
FILE* OpenMpegSource(const char* name, int32_t* result);
// Whether an opener is installed: it may claim names that are not regular
// files (an optical drive).
bool MpegSourceOpenerInstalled();
