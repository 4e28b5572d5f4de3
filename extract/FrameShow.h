// The preview's walk: frames shown to a host (the window's preview area, a
// copy to the clipboard, a scrub) without writing files. A consumer of the
// display-order walk (CFrameWalker) that renders each frame for a host that
// WantsImages().
#pragma once

#include <cstdint>
#include <string>

#include "extract/ExtractionJob.h"
#include "extract/StillOptions.h"

class CBrightness;

struct ShowOptions {
  // Colours, square pixels, deinterlacing of the pictures drawn.
  StillOptions still;
  // Threads the walk may keep busy, its own among them; 0: the CPUs this
  // process may run on. A run of pictures large enough to pay for handing
  // out their slices is decoded on half of them.
  int32_t threads = 0;
  // The brightness the pictures are drawn with; null: the one in force when
  // the walk starts (CurrentBrightness).
  const CBrightness* brightness = nullptr;
  // Only the first frame reached is shown.
  bool firstFrameOnly = false;
};

// Shows frames start..end (indices counted from the file's first frame),
// positioned at seekFrame. The result and the summary are ExtractFrames'
// for a job that writes no files.
WalkEnd ShowFrames(const std::string& path, int32_t start, int32_t end, int32_t seekFrame, IJobHost& host,
                   const ShowOptions& options, JobSummary* summary = nullptr);
