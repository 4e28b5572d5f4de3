// One still per shot: the shots of a range found by CShotDetector, the still
// of each (its first frame that is neither black nor blank, or with `best`
// the sharpest frame of its first second), stills that repeat an earlier
// one left out, and the chosen frames written as `extract` writes frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extract/ExtractionJob.h"
#include "stills/FrameMeasures.h"
#include "stills/ShotDetector.h"

struct SceneOptions {
  int32_t sensitivity = 50;      // 1..100, as ShotDetectorSettings
  double minShotSeconds = 0.5;   // a change closer than this to the last one is dropped
  bool best = false;             // the sharpest frame of the shot's first second
  // A frame whose luma spread (LumaSpread) is below this is black or blank.
  int32_t spreadFloor = 20;
  // Stills whose signatures differ by less than this (mean luma levels)
  // look alike; the later one is not written.
  double duplicateThreshold = 6.0;
  // Threads the scan may keep busy (0: the CPUs this process may run on); a
  // range of less than two minutes is scanned on one.
  int32_t threads = 0;
  // Frames per run when the scan is cut into runs; 0: a minute's worth.
  int32_t runFrames = 0;
  // The scan's passes (the intra pictures, then the intra and predicted
  // pictures around the places where they change, then every frame around
  // each change found) read the decoder's reduced mode, each frame's luma
  // at 1/8 scale from its parsed blocks; false: they decode in full.
  bool reducedScan = true;
  // Of the reduced scan: every reducedRowStep-th macroblock row of each
  // picture is parsed, the rows between interpolated in its small picture.
  int32_t reducedRowStep = 2;
};

struct SceneShot {
  int32_t start = 0;  // first frame
  int32_t end = 0;    // last frame
  bool gradual = false;  // begins with a fade or a dissolve
  int32_t still = -1;    // the chosen frame; -1 when every frame is blank or damaged
  int32_t duplicateOf = -1;  // the earlier shot whose still this one repeats
};

struct SceneScan {
  std::vector<SceneShot> shots;
  WalkEnd jobResult;  // of the scan's walk
  JobSummary summary;      // of the scan's walk
  int32_t framesScanned = 0;
};

// Scans frames start..end and chooses the stills. The host hears of every
// frame (its progress) and is asked for stops.
SceneScan FindSceneStills(const std::string& path, int32_t start, int32_t end, double framesPerSecond,
                          const SceneOptions& options, IJobHost& host);

// The frames of a scan that are to be written: each shot's still unless it
// is missing or repeats another, in order.
std::vector<int32_t> SceneStillFrames(const SceneScan& scan);

// Writes the frames as the extraction job writes them with params (folder,
// prefix or naming, format, colours, deinterlacing, square pixels, tags),
// each from a seek to it. The host hears of each still's frame (FrameShown)
// and of every picture written or not, and a stop ends the run after the
// picture in hand. The summary adds up the writes.
void WriteSceneStills(const std::string& path, const std::vector<int32_t>& frames, const JobParameters& params,
                      IJobHost& host, JobSummary* summary);
