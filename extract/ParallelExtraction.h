// The conversion engine: every conversion is the consumer of one walk of
// the frames or of several. The planner chooses how many walkers before
// anything runs. With several, the frame range is cut into runs of frames,
// each cut moved to an intra picture close after it where there is one;
// each run is decoded by a decoder of its own, which starts at that intra
// picture (or, where none lies close, at the intra picture the run's first
// frame needs, as the job's seek does), so that every frame of the run is
// the frame one walk gives. With one, the job is a single run, walked on
// the job's thread. A shared set of writers converts and writes the
// pictures. Each file is written whole under no name and is put under its
// name in frame order, and the host hears of frames and files in that
// order, so the folder and the reports are those of one walk whatever the
// plan.
//
// What a stop keeps: with several walkers, every frame up to the last one
// reported, with its file when it is saved, and nothing after it (no file
// beyond a gap); with one, every frame the walk showed before it saw the
// stop, each with its file.
//
// The first run is the job's own walk from its seek. A later run is trusted
// up to its first damaged picture: before that its reference pictures were
// rebuilt from whole intra pictures and are those of the one walk; from
// there (a damaged picture keeps what its store held before, which differs
// between walks) the job goes on with one walk from the job's own seek,
// which shows and writes the frames from that point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extract/ExtractionJob.h"
#include "extract/PictureWriter.h"

// The planner: whether a job of frames start..end (positioned at seekFrame)
// is a conversion for several decoders at all, decided before anything is
// built: it writes files of more than one frame, has two threads or more
// and reads a file of the file system (walks read it at several places at
// once: right for a file, and for a DVD title of an image or a VIDEO_TS
// folder; not for a track named inside a disc or a disc image, whose reads
// on an optical drive would send its head back and forth). A preview or a
// plain decode is not.
bool WantsSeveralWalkers(const std::string& path, int32_t start, int32_t end, int32_t seekFrame,
                         const JobParameters& params);

// Runs a conversion: the frames of `ranges` (in order, each starting after
// the previous one's end; every n-th frame counted from its range's start),
// positioned at seekFrame, made with `brightness`. The planner cuts a job
// WantsSeveralWalkers() chose into runs for several walkers where the
// threads and the memory pay for more than one; any other job is one run,
// the job's own walk, on the job's thread, with the job's threads shared
// between its reconstruction and the writers (SplitThreadBudget), and no
// thread beside it on one thread. The result and the summary are those of
// ExtractFrames.
WalkEnd ConvertFrames(const std::string& path, const std::vector<FrameRange>& ranges, int32_t seekFrame,
                      IJobHost& host, const JobParameters& params, const CBrightness& brightness,
                      JobSummary& summary);
