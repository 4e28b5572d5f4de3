// One still from a range of a video's frames: the per-pixel mean, or the
// per-pixel median, of the decoded frames after the job's colour conversion
// and deinterlacing, without writing a file per frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/DibImage.h"
#include "extract/ExtractionJob.h"
#include "extract/StillOptions.h"

// The median is taken over at most this many frames: every frame of a range
// this long or shorter, else this many spread evenly over the range (frame
// p of a range of n is taken when floor(p * N / n) steps up). The frames are
// held as colour pictures, N times the picture's size in memory.
constexpr int32_t kMedianFrames = 63;

struct VideoAverageResult {
  CDibImage image;          // the result; empty when no frame was decoded
  int32_t framesUsed = 0;   // frames that went into the result
  JobSummary summary;       // of the walk through the range
  // How the walk ended, as ExtractFrames says it (Failed when the file
  // cannot be walked or memory runs out).
  WalkEnd jobResult;
  // Frames left out because their picture size differs from the first
  // frame's (width x height), in runs of consecutive frames.
  std::vector<FrameRange> leftOut;
  int32_t width = 0;
  int32_t height = 0;
};

// Averages frames start..end of the file. With median, the per-pixel median
// (of each colour byte) of the frames chosen as kMedianFrames says; else the
// mean of every frame, rounded, in 64-bit sums (no limit on the count).
// Square pixels, when asked for, resample the result. The host sees the walk
// (each frame as FrameShown, its events, stop requests); its DrawFrame is
// not called.
VideoAverageResult AverageVideoFrames(const std::string& path, int32_t start, int32_t end, bool median,
                                      const StillOptions& options, IJobHost& host);
