// How long a window test waits for what the window does in its own time (a
// worker reading a disc, the idle fill's thread, a resize passing through
// the window system). A condition that holds ends the wait at once; the
// bound only turns one that never holds into a failure rather than a suite
// held until the runner's timeout (Qt Test waits up to three times the
// bound before it fails, to say how long would have been enough). Qt Test's
// own default, five seconds, is short for a decode on a thread of its own on
// a loaded two-core machine that runs several suites at once.
#pragma once

inline constexpr int kWindowWaitMs = 30000;
