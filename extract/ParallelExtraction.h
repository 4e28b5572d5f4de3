// A conversion spread over the job's threads. The frame range is cut into
// runs of frames, each cut moved to an intra picture close after it where
// there is one; each run is decoded by a decoder of its own, which starts at
// that intra picture (or, where none lies close, at the intra picture the
// run's first frame needs, as the job's seek does), so that every frame of
// the run is the frame the job on one thread gives. A
// shared set of writers converts and writes the pictures. Each file is
// written whole under no name and is put under its name in frame order, and
// the host hears of frames and files in that order, so the folder and the
// reports are those of the job on one decoder.
//
// What a stop keeps: every frame up to the last one reported, with its file
// when it is saved, and nothing after it (no file beyond a gap).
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

// Runs the conversion of frames start..end (positioned at seekFrame) across
// several decoders (for a job WantsSeveralWalkers() chose); true, with the
// job's result in *result and its summary in summary. False, with nothing
// done, when the job runs on one decoder after all (its numbering or its
// first sequence cannot be had here, or no thread could be started).
bool ConvertAcrossRuns(const std::string& path, int32_t start, int32_t end, int32_t seekFrame, IJobHost& host,
                       const JobParameters& params, JobSummary& summary, WalkEnd* result);
