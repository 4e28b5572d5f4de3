// How far a long scan through a file has come: the junk before a stream,
// a run of packets of other streams, the count of every picture. The
// decoder prints nothing; a front end that wants to show such a scan
// installs an observer, which the readers call now and then (every few
// megabytes read, never per byte).
#pragma once

#include <cstdint>
#include <functional>

// done: bytes of the file behind the scan; total: the file's length, or -1
// when the reader does not know it.
using MpegScanProgress = std::function<void(int64_t done, int64_t total)>;

// Installs the observer (null removes it); the caller keeps it alive while
// installed. One at a time, for the thread that opens and counts files.
void SetMpegScanObserver(const MpegScanProgress* observer);

// Called by the readers with the offset they read at; passes it on when an
// observer is installed and the offset moved far enough since the last call.
void NoteMpegScan(int64_t at, int64_t total);

// A front end that shows a scan may stop it (the user cancelled an open):
// while stopped, the readers read nothing more and a count of the pictures
// fails, so that the open ends soon with a failure, never with a short
// count. The front end clears it once the scan has ended.
void StopMpegScans(bool stop);
bool MpegScansStopped();
