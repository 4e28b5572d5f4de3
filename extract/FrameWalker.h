// The display-order walk of a file's frames, as a pull object: it opens the
// file, numbers its frames (time codes, or counted pictures where those
// break), positions the decoder before the frame sought, reconstructs the
// pictures and reorders them (ISO/IEC 13818-2 clause 6.1.1.11: a B picture
// is shown at once, an I or P picture when the next I or P picture
// arrives), and hands out one frame per Next() call. Every conversion, the
// preview, decode, info --damage and the averaging are its consumers: a
// conversion (ParallelExtraction.h) runs one walker per run of frames, on
// the job's thread when the job is one run.
//
// One walker is used on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "decoder/input/MpegCellNumbering.h"
#include "decoder/input/MpegDecoder.h"
#include "decoder/input/MpegFrameIndex.h"
#include "extract/ExtractionJob.h"
#include "extract/FrameConversion.h"
#include "extract/StillRenderer.h"

// A frame in display order as the walker hands it out, valid until the next
// call of Next().
struct WalkedFrame {
  int32_t index = 0;
  bool intra = false;
  FrameFlags flags;
  // Y, Cb, Cr with rows packed; null for a frame passed without decoding
  // (FrameWalkOptions::needed).
  const uint8_t* const* planes = nullptr;
  const uint16_t* widths = nullptr;
  const uint16_t* heights = nullptr;
  // The planes' own buffer (Y, Cb, Cr one after another) when the frame was
  // copied out of the decoder's store; null when it is read in place. The
  // caller may take the buffer's contents (swap them out): the walker does
  // not read the frame again.
  std::vector<uint8_t>* buffer = nullptr;
  // The picture size of the frame's sequence and the conversion made for it
  // (a new one with each sequence of another size).
  int32_t width = 0;
  int32_t height = 0;
  std::shared_ptr<const CStillRenderer> renderer;
};

// The frame as the job host is shown it.
inline ShownFrame ShownOf(const WalkedFrame& f) {
  ShownFrame shown;
  shown.index = f.index;
  shown.planes = f.planes;
  shown.widths = f.widths;
  shown.heights = f.heights;
  shown.intra = f.intra;
  shown.flags = f.flags;
  shown.width = f.width;
  shown.height = f.height;
  shown.renderer = f.renderer;
  return shown;
}

struct FrameWalkOptions {
  // The frames walked: ranges in order, each starting after the previous
  // one's end (one range for most walks).
  std::vector<FrameRange> ranges;
  // How the frames' pictures are made (the renderer of each sequence).
  StillOptions still;
  CBrightness brightness;
  // Asked between pictures and while positioning; true ends the walk
  // (JobSummary::stopped).
  std::function<bool()> stopWanted;
  // Whether a frame must be decoded; null: every frame is. A frame that is
  // not is handed out all the same, without planes: a B picture is parsed
  // past (no other picture refers to it), and with skipPFrames so is a P
  // picture (for a consumer that takes the intra frames only). Without
  // either flag below the reference frames are all decoded and handed out
  // with their planes.
  std::function<bool(int32_t index, bool intra)> needed;
  bool skipPFrames = false;
  // With needed: a P picture that no frame needed refers to, directly or
  // through the P pictures after it (none lies between the reference
  // picture before it and the next intra picture), is parsed past as well.
  bool skipUnneededPFrames = false;
  // With needed: a reference picture after the last frame of the walk is
  // parsed past as well when no frame needed lies between it and the
  // reference picture before it (only the B pictures shown before it could
  // refer to it). For a walk that another walk takes over from at its end
  // (a run of the conversion across decoders before the last): the damage
  // of those pictures is then not noted.
  bool skipPastEnd = false;
  // Every picture decoded in the decoder's reduced mode: a frame comes as
  // its luminance at 1/8 scale only (planes[0], widths[0] x heights[0],
  // one sample per 8x8 block; planes[1] and [2] null), for a consumer that
  // tells frames apart without looking at them (the shot detection).
  bool reducedLuma = false;
  // With reducedLuma: only every reducedRowStep-th macroblock row of a
  // picture is parsed (see CMpegPictureDecoder::SetReducedLuma).
  int32_t reducedRowStep = 1;
};

// What a thread that runs walks of one file one after another keeps from
// one walk to the next (the conversion across decoders runs many on each of
// its threads): the decoder, open and with the file's frames counted, the
// second reader that reads ahead, and the renderer of the first sequence.
// A walk given the kit takes them when they are of its file and gives them
// back at its end, so that only the first walk on the thread opens the file
// (reads its first headers and, at its first seek, the end of the file to
// count the frames) and allocates frame stores; a later walk starts from
// stores made mid-grey again (CMpegDecoder::ClearFrameStores) and positions
// the decoder as a fresh one is positioned. A walk that set the stores up
// for another picture size, or whose reads failed, leaves the kit empty.
// One kit serves the walks of one job (their options are the same), on
// one thread, one walk at a time.
class CWalkerKit {
 public:
  CWalkerKit();
  ~CWalkerKit();
  CWalkerKit(const CWalkerKit&) = delete;
  CWalkerKit& operator=(const CWalkerKit&) = delete;
  // Drops what it holds: the next walk opens the file afresh.
  void Clear();
  // Whether it holds a decoder open on path for the next walk.
  bool Holds(const std::string& path) const { return decoder_ != nullptr && path_ == path; }

 private:
  friend class CFrameWalker;
  std::string path_;
  std::unique_ptr<CMpegDecoder> decoder_;
  std::unique_ptr<CMpegLayer> scout_;
  std::shared_ptr<const CStillRenderer> renderer_;
};

class CFrameWalker {
 public:
  // What the walk meets (stopped, decodeError, decodeErrorCode,
  // damagedPictures, damage, endCause) goes into summary as it happens; the
  // consumer counts the frames it shows itself. With a kit the walk takes
  // the decoder the kit holds and gives it back when it is destroyed.
  CFrameWalker(FrameWalkOptions options, JobSummary& summary, CWalkerKit* kit = nullptr);
  ~CFrameWalker();
  CFrameWalker(const CFrameWalker&) = delete;
  CFrameWalker& operator=(const CFrameWalker&) = delete;

  // Opens the file and makes the renderer of its first sequence. False when
  // it is no stream the decoder can open, or its picture size is none.
  bool Open(const std::string& path);
  // Whether a read of the source failed (its stream's error indicator): a
  // disc taken out, a sector that cannot be read.
  bool SourceReadFailed();
  // The headers of the first sequence, after Open() (with a decoder a kit
  // lent, those of the picture it stands on).
  const MpegHeaders& Headers() const { return *decoder_.GetHeaders(); }
  // Macroblocks of a picture of the first sequence, after Open().
  int32_t Macroblocks() const;
  // The frame of the first intra picture (an I frame's first field) at or
  // after frame `from` and before from + span, after Open() and before
  // Start(): a walk started there needs no picture before it, as every
  // later frame is predicted from it or from pictures after it (ISO/IEC
  // 13818-2 clause 7.6.2; the B pictures that follow it in coded order are
  // shown before it). `from` itself when there is none, or it cannot be
  // told.
  int32_t IntraFrameFrom(int32_t from, int32_t span);
  // Makes range the walk's only range, before Start().
  void SetRange(const FrameRange& range);
  // Threads for one picture's reconstruction, before Start().
  void SetReconstructionThreads(int32_t threads);
  // Numbers the frames and positions the walk so that frame seekFrame and
  // every reference picture it needs are rebuilt. False, with how the walk
  // ended in *end (Failed when the file or its numbering cannot be had,
  // EndedAtSeek when stopped right after seeking or when the place cannot be
  // used, StoppedInRunIn when stopped during the run-in), when the walk
  // ends there.
  bool Start(int32_t seekFrame, WalkEnd* end);
  // The renderer of the sequence now decoded (after Start(), that of the
  // frame sought).
  const std::shared_ptr<const CStillRenderer>& Renderer() const { return renderer_; }
  // The next frame of the ranges in display order; false when the walk is
  // over (the range's end, the stream's end, damage, a stop).
  bool Next(WalkedFrame* frame);
  // The index after the last frame handed out (0 when none was).
  int32_t NextIndex() const { return given_ > 0 ? lastIndex_ + 1 : 0; }

 private:
  // One frame's planes: read in place from the decoder's store, or copied
  // into a buffer of their own, packed one after another (Y, Cb, Cr) as the
  // picture writers keep them, so that a frame to be saved is handed to them
  // by passing the buffer instead of copying it again.
  struct FramePlanes {
    std::vector<uint8_t> planes;
    uint16_t widths[3] = {};
    uint16_t heights[3] = {};
    int32_t index = -1;
    bool intra = false;
    bool valid = false;
    FrameFlags flags;
    // Where the frame's planes are read: the buffer above, or the
    // decoder's store when the frame can be read in place (ViewPicture).
    const uint8_t* view[3] = {};
    bool InBuffer() const { return !planes.empty() && view[0] == planes.data(); }
  };
  // Where Next() goes on.
  enum class Phase : uint8_t { Picture, Reference, Advance, Flush, Ended };

  bool StopRequested() const { return options_.stopWanted && options_.stopWanted(); }
  const FrameRange* RangeOf(int32_t index) const;
  bool InRange(int32_t index) const { return RangeOf(index) != nullptr; }
  bool FrameNeeded(int32_t index, bool intra) const { return !options_.needed || options_.needed(index, intra); }
  // The index of the current picture's frame: its frame number minus the
  // file's first frame number (negative for the leading B pictures of an
  // open first GOP, which are never shown). False when it cannot be had.
  bool CurrentIndex(int32_t* index);
  bool Copy(FramePlanes& into);
  // A frame that is not decoded: its sizes, no planes.
  bool Pass(FramePlanes& frame, int32_t index, bool intra, FrameFlags flags);
  // Hands the frame out unless its index falls back (damaged time codes: its
  // name was given already); false when it is not handed out.
  bool Give(FramePlanes& frame, WalkedFrame* out);
  // Decodes the current picture and notes its damage; false when a read
  // error ends the walk.
  bool Reconstruct(int32_t index, bool inRange);
  // A new sequence brings another picture size (ISO/IEC 13818-2 clause
  // 6.1.1.6): the frame stores and the renderer are set up again for it.
  bool FitNewSequence();
  // Ends the walk at a picture whose size the stores cannot take.
  void NoteSizeChange();
  // The index of the picture a layer of the file stands on, by the walk's
  // numbering; false when it cannot be had.
  bool IndexOf(CMpegLayer& layer, int32_t* index) const;
  // Whether the P picture of frame index is a reference of a frame needed
  // (see FrameWalkOptions::needed); true when that cannot be told.
  bool ReferenceNeeded(int32_t index);
  // Whether a frame needed lies after the reference picture before the one
  // of frame index and before it; true when that cannot be told.
  bool NeededSincePreviousReference(int32_t index) const;
  // The frame of the next intra picture after the current one in coded
  // order, when one lies within reach (read ahead in the frame index, or by
  // a second reader of the file); -1 when none does.
  int32_t NextIntraIndex(int32_t index);
  bool PositionByIndex(int32_t seekFrame, WalkEnd* end);
  bool PositionByTimeCodes(int32_t seekFrame, WalkEnd* end);
  // The seek of PositionByTimeCodes: through the cells when they number the
  // frames, else by the file's time codes (CMpegDecoder::SeekFrame).
  int32_t SeekByNumbers(int32_t seekFrame);
  // Numbers the file by counting its pictures from now on and puts the
  // decoder where the frame after the last one handed out can be rebuilt;
  // the frames held are dropped (they are rebuilt). False, with the cause
  // noted, when the walk ends there.
  bool SwitchToCountedNumbering(int32_t* index);

  FrameWalkOptions options_;
  JobSummary& summary_;
  int32_t start_, end_;  // of the first and the last range
  std::string path_;
  // The decoder: the walker's own, or the one its kit lent it.
  CWalkerKit* kit_ = nullptr;
  std::unique_ptr<CMpegDecoder> ownDecoder_;
  CMpegDecoder& decoder_;
  // The frame stores were set up again for another picture size: the
  // decoder is not lent to another walk.
  bool resized_ = false;
  // The frame index when the file's frames are numbered by counting
  // pictures; null when its time codes number them.
  std::shared_ptr<const CMpegFrameIndex> numbering_;
  // Without an index: the numbering of a DVD title by its cells, or null
  // when the time codes of the whole file number its frames.
  std::shared_ptr<const CMpegCellNumbering> cells_;
  std::shared_ptr<const CStillRenderer> renderer_;
  FramePlanes shown_;  // the B picture shown at once
  FramePlanes held_;   // the last I or P picture, due when the next one arrives
  int32_t seekFrame_ = 0;
  Phase phase_ = Phase::Ended;
  // The reference picture being decoded when its held frame was handed out.
  struct {
    int32_t index = 0;
    bool secondField = false;
    bool completesFrame = false;
    bool valid = false;  // a reference picture was met since the walk (re)started
  } reference_;
  int32_t referencesAfterEnd_ = 0;
  int32_t codedIndex_ = -1;  // of the picture before, in coded order
  uint8_t frameType_ = 0;    // of the frame's first field
  int32_t given_ = 0;
  int32_t lastIndex_ = -1;
  // The frame of the reference picture before the current one (-1: none
  // yet), whether the current reference frame is parsed past, and the
  // frame of the next intra picture as read ahead (-1: not read).
  int32_t previousReference_ = -1;
  bool skipReference_ = false;
  int32_t nextIntra_ = -1;
  // Reads ahead to the next intra picture when the time codes number the
  // frames; opened when first needed.
  std::unique_ptr<CMpegLayer> scout_;
  bool scoutFailed_ = false;
};

// The end of a walk that stopped short of its range's end without a stop
// (JobSummary::endedEarly and endCause), once the consumer has counted the
// frames it showed.
void NoteEarlyEnd(JobSummary& summary, int32_t end);
// The cause of an early end when none is set yet: the stream's end, its
// damage, or a read that failed (decodeErrorCode MPEG_E_READ).
void NoteEndCause(JobSummary& summary);
// A walk that ends where the picture size changes to one its consumer
// cannot take: a decode error, with the new size as the end cause when none
// is set yet.
void NoteSizeChange(JobSummary& summary, const MpegHeaders& headers);

// One walk for a consumer that only looks at the frames (decode,
// info --damage): the frames of options.ranges from
// seekFrame on, each handed to onFrame, on this thread. The summary is the
// one the extraction job gives (frames shown, the last index, what the walk
// met, an early end); the result is ExtractFrames' (Failed when the file
// cannot be walked or memory runs out).
WalkEnd WalkFrames(const std::string& path, int32_t seekFrame, FrameWalkOptions options,
                   const std::function<void(const WalkedFrame&)>& onFrame, JobSummary& summary);
