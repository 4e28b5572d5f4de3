// The extraction job's entries: the file names of the pictures, which
// frames are saved, and the conversions of one range or of several, which
// the conversion engine (ParallelExtraction.h) runs; a job without files is
// the preview's walk (FrameShow.h).
#include "extract/ExtractionJob.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <vector>

#include "extract/FrameConversion.h"
#include "extract/FrameShow.h"
#include "extract/ParallelExtraction.h"
#include "extract/PicturePrefix.h"

// Runs frame extraction for a single range or a list of ranges and gathers the outcome in a
// JobSummary. ExtractFrames sends a job without files to ShowFrames and any other to
// ConvertFrames; ExtractFrameRanges uses ConvertFrames for both, once per group of ascending
// ranges, and merges the summaries. Both clear the caller's summary first, and both turn memory
// running out in ConvertFrames into a failed WalkEnd. JobState is defined here, but no function
// below reads or writes it.
std::atomic<int32_t> JobState{JOB_NO_FILE};

std::string FrameFileName(const JobParameters& params, int32_t index, uint8_t pictureType) {
  std::string name;
  if (params.naming) {
    name = params.naming->Name(index, pictureType);
  } else {
    // Room for the longest int32_t, 11 characters with its sign, and the terminator; %06d pads to
    // six digits but does not cut longer numbers.
    char number[16];
    std::snprintf(number, sizeof number, "%06d", index);
    name = params.prefix + number;
  }
  std::filesystem::path p(params.outputFolder);
  p /= name + ExtensionOf(params.format);
  return p.string();
}

bool FrameIsSaved(const JobParameters& params, int32_t index, int32_t rangeStart, bool intra) {
  if (params.saveType == SaveType::IntraOnly) return intra;
  // With rangeStart 10 and everyN 3, frames 10, 13 and 16 are saved. The test for everyN <= 0
  // comes first, so the remainder is never taken by zero.
  return params.everyN <= 0 || (index - rangeStart) % params.everyN == 0;
}

std::string EarlyEndText(const JobSummary& summary, int32_t start, int32_t end) {
  const std::string range = std::to_string(start) + "\u2013" + std::to_string(end);
  const std::string where = summary.framesShown > 0 ? "ended after frame " + std::to_string(summary.lastIndex)
                                                     : "ended before frame " + std::to_string(start);
  return where + " of " + range + ": " + summary.endCause;
}

WalkEnd ExtractFrames(const std::string& path, int32_t start, int32_t end, int32_t seekFrame,
                      IJobHost& host, const JobParameters& params, JobSummary* summary) {
  JobSummary local;
  JobSummary& s = summary != nullptr ? *summary : local;
  s = JobSummary{};
  if (!params.writeFiles) {
    // No files: the preview's walk.
    ShowOptions show;
    show.still = params.still;
    show.threads = params.threads;
    show.brightness = params.brightness;
    return ShowFrames(path, start, end, seekFrame, host, show, &s);
  }
  // A prefix with a separator would put pictures outside the target folder.
  if (!PrefixIsValid(params.prefix)) return WalkEnd::Failure();
  try {
    return ConvertFrames(path, {FrameRange{start, end}}, seekFrame, host, params,
                         params.brightness != nullptr ? *params.brightness : CurrentBrightness(), s);
  } catch (const std::bad_alloc&) {
    return WalkEnd::Failure();
  }
}

WalkEnd ExtractFrameRanges(const std::string& path, const std::vector<FrameRange>& ranges, IJobHost& host,
                           const JobParameters& params, JobSummary* summary) {
  JobSummary local;
  JobSummary& total = summary != nullptr ? *summary : local;
  total = JobSummary{};
  if (params.writeFiles && !PrefixIsValid(params.prefix)) return WalkEnd::Failure();
  // Every walk converts with the brightness in force when the job started.
  const CBrightness brightness = CurrentBrightness();
  // Starts as a failure, which is what an empty list of ranges returns.
  WalkEnd result;
  for (size_t i = 0; i < ranges.size();) {
    // One walk for the ranges that follow in order.
    std::vector<FrameRange> walk{ranges[i++]};
    while (i < ranges.size() && ranges[i].start > walk.back().end) walk.push_back(ranges[i++]);
    // Declared outside the try, so what a walk recorded before memory ran out is still added to
    // the total.
    JobSummary s;
    try {
      result = ConvertFrames(path, walk, walk.front().start, host, params, brightness, s);
    } catch (const std::bad_alloc&) {
      result = WalkEnd::Failure();
    }
    total.framesShown += s.framesShown;
    total.filesWritten += s.filesWritten;
    total.filesFailed += s.filesFailed;
    total.filesKept += s.filesKept;
    // The three fields move together, so text, file and error number describe the same failure.
    if (total.firstFailure.empty()) {
      total.firstFailure = s.firstFailure;
      total.firstFailureFile = s.firstFailureFile;
      total.firstFailureError = s.firstFailureError;
    }
    if (s.writesAbandoned && !total.writesAbandoned) {
      total.writesAbandoned = true;
      total.abandonReason = s.abandonReason;
      total.abandonError = s.abandonError;
    }
    total.stopped = total.stopped || s.stopped;
    total.decodeError = total.decodeError || s.decodeError;
    total.damagedPictures += s.damagedPictures;
    total.damage.insert(total.damage.end(), s.damage.begin(), s.damage.end());
    if (s.decodeError && total.decodeErrorCode == 0) total.decodeErrorCode = s.decodeErrorCode;
    // A walk that showed nothing leaves -1, which must not replace the index an earlier walk
    // reached.
    if (s.lastIndex >= 0) total.lastIndex = s.lastIndex;
    if (s.endedEarly) {
      total.endedEarly = true;
      total.endCause = s.endCause;
      total.endCauseCode = s.endCauseCode;
      total.changedWidth = s.changedWidth;
      total.changedHeight = s.changedHeight;
    }
    // Tested after the merge, so the walk that ends the job is counted too. A decode error or a
    // failed file does not by itself end the loop.
    if (result.Failed() || s.stopped || s.endedEarly || s.writesAbandoned) break;
  }
  return result;
}
