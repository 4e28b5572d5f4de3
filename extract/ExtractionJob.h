// The extraction job: one walk of the decoder through a range of frames, in
// display order, showing each frame through the job host and, in a
// conversion, writing it as a numbered BMP or JPEG file.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "extract/PictureNaming.h"
#include "extract/StillOptions.h"
#include "extract/StillRenderer.h"
#include "image/JpegFile.h"
#include "image/PictureFormat.h"

class CBrightness;
class CDibImage;

enum : int32_t {
  JOB_NO_FILE = 0,
  JOB_IDLE = 1,
  JOB_PLAYING = 2,
  JOB_CONVERTING = 3,
  JOB_STOP = 4,
};

// Whether a job runs, and the user's stop request. Written by the front ends
// (a stop button, SIGINT) and polled by the job between pictures.
extern std::atomic<int32_t> JobState;

// A frame in display order as the job shows it.
struct ShownFrame {
  int32_t index = 0;
  // Y, Cb, Cr with rows packed, valid only during the call; null for a
  // frame passed without decoding (JobParameters::skipUnneeded) and for the
  // progress of a walk that tells only the index. A conversion
  // (ParallelExtraction.h) tells each frame when its turn comes, after it
  // was decoded (and its picture written), from a copy it keeps only for a
  // host that WantsImages().
  const uint8_t* const* planes = nullptr;
  const uint16_t* widths = nullptr;
  const uint16_t* heights = nullptr;
  bool intra = false;
  FrameFlags flags;
  // The picture size of the frame's sequence and the conversion the job
  // makes its pictures with (null where planes are null for progress).
  int32_t width = 0;
  int32_t height = 0;
  std::shared_ptr<const CStillRenderer> renderer;
  // The conversion writes this frame (its picture is reported afterwards,
  // as PictureWritten, PictureKept or PictureNotWritten).
  bool saved = false;
};

// What a job needs from the front end that runs it (the window, the command
// line's progress line, a tool): its events and stop requests, the progress
// of the frames, the preview, and the reports of the pictures written.
class IJobHost {
 public:
  virtual ~IJobHost() = default;

  // Lets the front end handle its events (the window's message pump).
  virtual void PumpMessages() {}
  // A stop that comes from the host itself rather than from JobState; the
  // job checks it where it checks JobState.
  virtual bool StopWanted() const { return false; }

  // Progress: every frame in display order, once (a slider and a frame
  // field follow it).
  virtual void FrameShown(const ShownFrame& frame) {}

  // Preview: whether shown frames are converted to colour images at all,
  // and each frame's image, right after its FrameShown (unless the host
  // converts them itself).
  virtual bool WantsImages() const { return true; }
  // The host makes its own pictures from the planes FrameShown gives (the
  // window's preview, at the size it shows them): the job converts frames
  // only for the files it writes, and calls no DrawFrame.
  virtual bool ConvertsShownFrames() const { return false; }
  virtual void DrawFrame(const CDibImage& image, int32_t index) {}

  // Reports of the pictures of a conversion.
  virtual void PictureWritten(const std::string& path, int32_t index) {}
  // A picture not written because one of its name stood there already
  // (JobParameters::keepExisting).
  virtual void PictureKept(const std::string& path, int32_t index) {}
  // A picture that could not be written, and why (the system's reason).
  virtual void PictureNotWritten(const std::string& path, int32_t index, const std::string& why) {}
  // A picture that failed the way every later one would (a full disk, no
  // permission, a name too long): the job stops after it, and the pictures
  // in flight that fail the same way are not reported. Told as
  // PictureNotWritten unless the host says more.
  virtual void PicturesCannotBeWritten(const std::string& path, int32_t index, const std::string& why) {
    PictureNotWritten(path, index, why);
  }
};

// Which frames of the range a conversion writes; the values are those the
// settings files keep.
enum class SaveType : uint8_t { IntraOnly = 0, EveryNth = 1 };

// Parameters captured when a job starts.
struct JobParameters {
  // Target folder and file-name prefix; the frame index and extension are
  // appended. Empty when the job writes no files.
  std::string outputFolder;
  std::string prefix;
  bool writeFiles = false;
  int32_t everyN = 0;       // 0: every frame
  int32_t jpegQuality = kDefaultJpegQuality;
  // JPEG files in the fast encoding (JpegEncoding::Fast) instead of the
  // standard one.
  bool jpegFast = false;
  // Frames that are not saved need not be decoded, for a host that takes
  // no planes and no images of them (the command line without a damage
  // report): the B pictures of such frames are parsed past, not
  // reconstructed, and so are the P pictures no saved frame refers to
  // (every one with intra pictures only saved; for every n-th frame those
  // after the last saved frame before the next intra picture). The frames are shown all the same,
  // without planes (ShownFrame::planes null). Off: every picture of the
  // range and its run-in is decoded.
  bool skipUnneeded = false;
  Smoothing smoothing = Smoothing::None;
  SaveType saveType = SaveType::EveryNth;
  PictureFormat format = PictureFormat::Jpeg;
  // Colours, square pixels, deinterlacing: the window's pictures by default.
  StillOptions still;
  // Threads the job may keep busy, its own among them; 0: the CPUs this
  // process may run on.
  int32_t threads = 0;
  // The brightness the job converts with; null: the one in force when the
  // job starts (CurrentBrightness). The walks of a conversion across several
  // decoders all take the conversion's.
  const CBrightness* brightness = nullptr;
  // Frames per run of a conversion across several decoders
  // (ParallelExtraction.h); 0: as the picture size and the threads suggest.
  int32_t runFrames = 0;
  // How the pictures are named, and what they are tagged with; null: the
  // prefix and the frame index as "%06d", untagged.
  std::shared_ptr<const CPictureNaming> naming;
  // Writes the naming's tag into each PNG (tEXt) and JPEG (COM) picture.
  bool tag = false;
  // A picture whose name is taken already is kept as it is, not written
  // (resuming a stopped conversion); false: it is replaced.
  bool keepExisting = false;
};

// A picture the job decoded only in part, or not at all.
struct PictureDamage {
  enum class Kind : uint8_t {
    Refused,      // not decoded: the decoder's code says why
    SliceBroken,  // a slice broke off at a code no table holds
    Incomplete,   // the slices ended before the picture's last macroblock
  };
  int32_t index = 0;        // the frame index of its frame
  uint8_t pictureType = 0;  // picture_coding_type: 1 I, 2 P, 3 B, 4 D
  uint8_t structure = 3;    // picture_structure: 1 top field, 2 bottom field, 3 frame
  bool inRange = true;      // false: decoded only as a reference for the range
  Kind kind = Kind::Incomplete;
  int32_t code = 0;         // the decoder's last result code (for Refused)
};

// What happened, for front ends that report more than the result value.
struct JobSummary {
  int32_t framesShown = 0;
  int32_t filesWritten = 0;
  int32_t filesFailed = 0;
  int32_t filesKept = 0;  // not written: their names stood there already
  std::string firstFailure;
  // The same failure as codes, for a front end that words it itself: the
  // file and the system's error number (0 when the failure had none).
  std::string firstFailureFile;
  int firstFailureError = 0;
  // The job stopped at a write failure that every later picture would meet
  // too (a full disk, no permission); the host heard of that failure only
  // (PicturesCannotBeWritten), not of the pictures in flight that failed the
  // same way after it.
  bool writesAbandoned = false;
  std::string abandonReason;  // the system's reason
  int abandonError = 0;       // and its error number
  bool stopped = false;
  bool decodeError = false;  // a picture could not be decoded
  int32_t damagedPictures = 0;  // pictures decoded only in part (or refused)
  std::vector<PictureDamage> damage;  // each of them, in decoding order
  int32_t decodeErrorCode = 0;  // with decodeError: the result code that ended the walk
  int32_t lastIndex = -1;    // index of the last frame shown
  // The walk ended before the end of its range without being stopped: the
  // stream ended or broke there. endCause says why, as a sentence fragment.
  bool endedEarly = false;
  std::string endCause;
  // endCause as a code; with SizeChange the new picture size.
  enum class EndCause : uint8_t { None, StreamEnds, Damaged, TimeCodes, SizeChange, ReadError };
  EndCause endCauseCode = EndCause::None;
  int32_t changedWidth = 0;
  int32_t changedHeight = 0;
};

// Whether a shown frame is written: every n-th frame counted from the start
// of its range, or the intra frames only (SaveType::IntraOnly).
bool FrameIsSaved(const JobParameters& params, int32_t index, int32_t rangeStart, bool intra);

// "ended after frame 5 of 0–99: " + the cause, for a summary whose walk
// ended early; "ended before frame A of A–B: ..." when nothing was shown.
std::string EarlyEndText(const JobSummary& summary, int32_t start, int32_t end);

// The file name of frame `index`: folder / prefix + "%06d" (or the name the
// naming gives, for which pictureType is its picture_coding_type) + ".png",
// ".bmp" or ".jpg".
std::string FrameFileName(const JobParameters& params, int32_t index, uint8_t pictureType = 0);

// How a walk of frames ended: the result of ExtractFrames, ExtractFrameRanges,
// ShowFrames, WalkFrames and CFrameWalker::Start.
struct WalkEnd {
  enum class How : uint8_t {
    // The file, the images or the first frame number could not be had (or
    // memory ran out): nothing was walked.
    Failed,
    // Ended at the seek: stopped right after seeking, or the place sought
    // cannot be used.
    EndedAtSeek,
    // Stopped before the first frame, while the pictures the range needs
    // before it were decoded.
    StoppedInRunIn,
    // Frames were walked (the walk may still have ended early: see the
    // summary).
    Walked,
  };
  How how = How::Failed;
  // With Walked, the index after the last frame shown (0 when none was);
  // with EndedAtSeek, the frame sought; else 0 (-1 with Failed).
  int32_t next = -1;

  bool Failed() const { return how == How::Failed; }
  static WalkEnd Failure() { return {How::Failed, -1}; }
  static WalkEnd AtSeek(int32_t seekFrame) { return {How::EndedAtSeek, seekFrame}; }
  static WalkEnd InRunIn() { return {How::StoppedInRunIn, 0}; }
  static WalkEnd WalkedTo(int32_t next) { return {How::Walked, next}; }
  friend bool operator==(const WalkEnd&, const WalkEnd&) = default;
};

// Walks frames start..end (indices counted from the file's first frame),
// positioning at seekFrame. Every frame is converted with the brightness in
// force when the job starts (CurrentBrightness).
WalkEnd ExtractFrames(const std::string& path, int32_t start, int32_t end, int32_t seekFrame,
                      IJobHost& host, const JobParameters& params, JobSummary* summary = nullptr);

// A range of frame indices, both ends included.
struct FrameRange {
  int32_t start = 0;
  int32_t end = 0;
};

// Several ranges in one job, each treated as a job of that range alone would
// treat it (every n-th frame counted from its own start). Ranges that follow
// each other in order (each starting after the previous one's end) share one
// walk of the file; a range that starts at or before the end of the one
// before it begins a new walk. The summary adds up all walks. Returns the
// end of the last walk, or of the first walk that failed, stopped or ended
// early.
WalkEnd ExtractFrameRanges(const std::string& path, const std::vector<FrameRange>& ranges, IJobHost& host,
                           const JobParameters& params, JobSummary* summary = nullptr);
