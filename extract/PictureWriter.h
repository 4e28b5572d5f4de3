// Writing pictures: a writer converts one picture of a frame's planes into
// its own image (the job's colours, deinterlacing and square pixels),
// smooths it and writes the BMP, JPEG or PNG file, on the caller's thread,
// and returns what became of it. The conversion engine's writers
// (ParallelExtraction.cpp) each keep one per picture size and renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/DibImage.h"
#include "extract/ExtractionJob.h"
#include "extract/StillRenderer.h"

// The file the pictures are made from: no picture is written under a name
// that is this file (same device and inode).
struct ProtectedFile {
  bool valid = false;
  uint64_t device = 0;
  uint64_t inode = 0;
};

class CPictureWriter {
 public:
  struct Result {
    int32_t index = -1;
    std::string file;
    bool ok = false;
    std::string why;  // the failure's text when !ok
    int error = 0;    // the system's error number when it refused the file
    // ok, and not written: a picture of that name stood there already and
    // the job keeps existing pictures (JobParameters::keepExisting).
    bool kept = false;
    // With leaveUnnamed: the complete file, not yet under its name, for the
    // caller that orders the names to Commit() (null when none was written).
    std::shared_ptr<CReplacingFile> unnamed;
  };

  // Pictures of width x height, written as params say. The renderer makes
  // the written picture of the planes (the program's own conversion when
  // none is given). With leaveUnnamed each file is written whole but left
  // under no name, in Result::unnamed.
  CPictureWriter(const JobParameters& params, int32_t width, int32_t height,
                 std::shared_ptr<const CStillRenderer> renderer = nullptr, const ProtectedFile& input = {},
                 bool leaveUnnamed = false);
  CPictureWriter(const CPictureWriter&) = delete;
  CPictureWriter& operator=(const CPictureWriter&) = delete;

  // Writes picture index of these planes (rows packed) under file, or
  // refuses the name, or keeps what stands there; every failure, running
  // out of memory among them, comes back in the result.
  Result Write(int32_t index, const std::string& file, const uint8_t* const planes[3], const uint16_t widths[3],
               const uint16_t heights[3], const FrameFlags& flags = FrameFlags{}) const;

  // Whether a picture that failed with this system error number means that
  // every later picture will fail the same way (a full disk, a read-only
  // folder, a name too long), so that the job should stop.
  static bool ErrorRepeats(int error);

 private:
  const JobParameters params_;
  std::shared_ptr<const CStillRenderer> renderer_;
  const int32_t width_, height_;
  const ProtectedFile input_;
  const bool leaveUnnamed_;
};

// Counts a written, kept or failed picture into the summary and tells the
// host, as every conversion does (with one walker or several): a
// failure that every later picture would meet too (ErrorRepeats) gives up
// writing, and the failures after it are counted but not told.
void ReportPicture(IJobHost& host, JobSummary& summary, const CPictureWriter::Result& r);

// Puts the picture's file, written whole under no name (Result::unnamed,
// from a writer made with leaveUnnamed), under its name and reports the
// picture as ReportPicture does; a name that cannot be had fails the
// picture with the system's reason. Every conversion, with one walker or
// several, names its pictures so on the job's thread, in frame order.
void NameAndReportPicture(IJobHost& host, JobSummary& summary, CPictureWriter::Result r);
