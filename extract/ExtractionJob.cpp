// The extraction job. Pictures leave the decoder in coded order; the job
// shows them in display order (ISO/IEC 13818-2 clause 6.1.1.11: a B picture is
// shown at once, an I or P picture when the next I or P picture arrives) and
// gives every frame its own index, the frame number of its picture minus the
// file's first frame number, so that the file named N holds frame N.
#include "extract/ExtractionJob.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "image/DibImage.h"
#include "extract/FrameSource.h"
#include "image/JpegFile.h"
#include "decoder/input/MpegDecoder.h"
#include "extract/ParallelExtraction.h"
#include "extract/PicturePrefix.h"
#include "decoder/input/MpegFrameIndex.h"
#include "extract/PictureWriter.h"
#include "extract/StillRenderer.h"
#include "extract/ThreadBudget.h"

std::atomic<int32_t> JobState{JOB_NO_FILE};

std::string FrameFileName(const JobParameters& params, int32_t index, uint8_t pictureType) {
  std::string name;
  if (params.naming) {
    name = params.naming->Name(index, pictureType);
  } else {
    char number[16];
    std::snprintf(number, sizeof number, "%06d", index);
    name = params.prefix + number;
  }
  std::filesystem::path p(params.outputFolder);
  p /= name + (params.saveAsPng ? ".png" : params.saveAsBmp ? ".bmp" : ".jpg");
  return p.string();
}

bool FrameIsSaved(const JobParameters& params, int32_t index, int32_t rangeStart, bool intra) {
  if (params.saveType == 0) return intra;
  return params.everyN <= 0 || (index - rangeStart) % params.everyN == 0;
}

void ReportPicture(IJobHost& host, JobSummary& summary, const CPictureWriter::Result& r) {
  if (r.ok && r.kept) {
    ++summary.filesKept;
    host.PictureKept(r.file, r.index);
    return;
  }
  if (r.ok) {
    ++summary.filesWritten;
    host.PictureWritten(r.file, r.index);
    return;
  }
  ++summary.filesFailed;
  if (summary.firstFailure.empty()) summary.firstFailure = r.file + ": " + r.why;
  // Pictures already in flight when the job gave up fail for the same
  // reason; the host heard it once.
  if (summary.writesAbandoned) return;
  if (CPictureWriter::ErrorRepeats(r.error)) {
    summary.writesAbandoned = true;
    summary.abandonReason = r.why;
    host.PicturesCannotBeWritten(r.file, r.index, r.why);
    return;
  }
  host.PictureNotWritten(r.file, r.index, r.why);
}

namespace {

constexpr int32_t kRingSize = 2048;
// In coded order a picture's frame lies at most this far from the frame of
// the picture before it (reordering, ISO/IEC 13818-2 clause 6.1.1.11, moves
// a frame by one run of B pictures); a time code further off is damaged.
constexpr int32_t kReorderSpan = 64;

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
  // Where the frame's planes are read: the buffer above, or the decoder's
  // store when the frame can be read in place (see ViewPicture).
  const uint8_t* view[3] = {};
  bool InBuffer() const { return !planes.empty() && view[0] == planes.data(); }
};

// Whether the frame completed by the current picture is interlaced, and
// which field comes first (ISO/IEC 13818-2 clause 6.3.10): a frame picture
// says so in progressive_frame and top_field_first; a pair of field pictures
// is interlaced by nature, its first coded field shown first, so when the
// second field (the current picture) is the bottom field the top came first.
// MPEG-1 pictures, without a picture coding extension, are progressive.
FrameFlags CurrentFlags(const MpegHeaders& h) {
  FrameFlags f;
  if (h.picture_structure != FRAME_PICTURE) {
    f.interlaced = true;
    f.firstIsTop = h.picture_structure == BOTTOM_FIELD;
  } else if (h.hasPictureCodingExtension) {
    f.interlaced = h.progressive_frame == 0;
    f.firstIsTop = h.top_field_first != 0;
  }
  return f;
}

class Job {
 public:
  // ranges: in order, each starting after the previous one's end.
  Job(IJobHost& host, const JobParameters& params, const CBrightness& brightness, std::vector<FrameRange> ranges,
      bool useSlider, bool firstFrameOnly, JobSummary& summary)
      : host_(host), params_(params), brightness_(brightness), ranges_(std::move(ranges)),
        start_(ranges_.front().start), end_(ranges_.back().end), useSlider_(useSlider && start_ != end_),
        firstFrameOnly_(firstFrameOnly), summary_(summary) {}

  int32_t Run(const std::string& path, int32_t seekFrame);

 private:
  bool StopRequested() {
    host_.PumpMessages();
    return JobState.load() == JOB_STOP || host_.StopWanted();
  }
  // The range that holds the index, or null.
  const FrameRange* RangeOf(int32_t index) const {
    for (const FrameRange& r : ranges_) {
      if (index >= r.start && index <= r.end) return &r;
    }
    return nullptr;
  }
  bool InRange(int32_t index) const { return RangeOf(index) != nullptr; }
  // Whether the frame is saved (FrameIsSaved, from the start of its range
  // or from params_.everyFrom).
  bool IsSaved(int32_t index, bool intra) const {
    const FrameRange* range = RangeOf(index);
    const int32_t from = params_.everyFrom >= 0 ? params_.everyFrom : range != nullptr ? range->start : start_;
    return FrameIsSaved(params_, index, from, intra);
  }
  // Whether the frame of the current picture must be decoded (see
  // JobParameters::skipUnneeded); a B frame is referred to by no other.
  bool FrameNeeded(int32_t index, bool intra) const { return !skipping_ || IsSaved(index, intra); }
  // Whether no saved frame refers to the P pictures: with intra frames only
  // saved, none does.
  bool SkipsPFrames() const { return skipping_ && params_.saveType == 0; }
  // Shows a frame that was not decoded: planes null, the frame's sizes.
  bool Pass(FramePlanes& frame, int32_t index, bool intra, FrameFlags flags);
  // The index of the current picture's frame: its frame number minus the
  // file's first frame number (negative for the leading B pictures of an
  // open first GOP, which are never shown). False when it cannot be had.
  bool CurrentIndex(int32_t* index);
  bool Copy(FramePlanes& into);
  // Shows (and saves) one frame; false when the job is complete.
  bool Emit(FramePlanes& frame);
  // Hands the frame to the writers when it is to be saved; converted: image_
  // holds it already.
  void Save(int32_t index, FramePlanes& frame, bool converted);
  void Record(const CPictureWriter::Result& r);
  // Decodes the current picture and notes its damage; false when a read
  // error ends the walk.
  bool Reconstruct(int32_t index, bool inRange);

 public:
  // Waits for the pictures handed over and reports them.
  void FinishWrites();
  // A new sequence brings another picture size (ISO/IEC 13818-2 clause
  // 6.1.1.6): the frame stores, the image, the renderer and the writers are
  // set up again for it, once the frames of the old size are handed over.
  // false, with the cause noted, when that cannot be done.
  bool FitNewSequence(FramePlanes& shown, FramePlanes& held);
  // Ends the walk at a picture whose size the stores cannot take.
  void NoteSizeChange();
  // Put the decoder where the walk starts, through the index of counted
  // pictures or through the time codes. false, with the job's result in
  // *result, when the job ends there.
  bool PositionByIndex(int32_t seekFrame, int32_t* result);
  bool PositionByTimeCodes(int32_t seekFrame, int32_t* result);
  // Numbers the file by counting its pictures from now on and puts the
  // decoder where the frame after the last one shown can be rebuilt; the
  // frames held are dropped (they are rebuilt). false, with the cause noted,
  // when the walk ends there.
  bool SwitchToCountedNumbering(const std::string& path, FramePlanes& shown, FramePlanes& held, int32_t* index);

 private:
  IJobHost& host_;
  const JobParameters& params_;
  // Taken when the job started: every renderer of the job converts with it.
  const CBrightness brightness_;
  const std::vector<FrameRange> ranges_;
  int32_t start_, end_;  // of the first and the last range
  bool useSlider_, firstFrameOnly_;
  JobSummary& summary_;
  CMpegDecoder decoder_;
  // The frame index when the file's frames are numbered by counting
  // pictures; null when its time codes number them.
  std::shared_ptr<const CMpegFrameIndex> numbering_;
  CDibImage image_;
  std::shared_ptr<const CStillRenderer> renderer_;
  std::vector<uint8_t> scratch_;  // deinterlaced planes of the shown frame
  int32_t nextIndex_ = 0;
  // Frames nobody needs are not decoded (JobParameters::skipUnneeded).
  bool skipping_ = false;
  // The job's threads: decoding one picture, and writing pictures.
  ThreadBudget threads_;
  ProtectedFile input_;  // the file being read
  // Declared last: destroyed first, so its workers finish before the rest goes.
  std::unique_ptr<CPictureWriter> writer_;
};

bool Job::CurrentIndex(int32_t* index) {
  CMpegLayer* base = decoder_.GetLayer(0);
  if (numbering_) {
    // Frames counted one by one: the index knows every picture's frame.
    const int64_t place = CMpegFrameIndex::PlaceOf(base->position);
    if (!numbering_->Holds(place)) return false;
    *index = numbering_->FrameAt(place);
    return true;
  }
  return decoder_.GetFrameIndex(index) == MPEG_OK;
}

// A frame read in place stays valid until it is shown: a B frame is shown at
// once, and a reference frame before the next reference picture is
// reconstructed (B pictures go to their own store).
bool Job::Copy(FramePlanes& into) {
  if (decoder_.ViewPicture(into.view, into.widths, into.heights)) return true;
  // A whole frame, as the job copies only frames that are complete.
  uint16_t w[3], h[3];
  decoder_.FramePlaneSizes(w, h);
  size_t offsets[3], total = 0;
  for (int i = 0; i < 3; ++i) {
    offsets[i] = total;
    total += static_cast<size_t>(w[i]) * h[i];
  }
  if (into.planes.size() < total) into.planes.resize(total);  // bad_alloc ends the job
  uint8_t* dst[3];
  for (int i = 0; i < 3; ++i) into.view[i] = dst[i] = into.planes.data() + offsets[i];
  return decoder_.CopyPicture(dst, into.widths, into.heights) > 0;
}

bool Job::Emit(FramePlanes& frame) {
  frame.valid = false;
  const int32_t index = frame.index;
  // Display order gives every frame a higher index than the one before.
  // A number that falls back comes from damaged time codes; its name was
  // written already and is not written again.
  if (summary_.framesShown > 0 && index <= summary_.lastIndex) return true;
  // A frame passed without decoding has no planes.
  const uint8_t* const* planes = frame.view[0] != nullptr ? frame.view : nullptr;
  ShownFrame shown;
  shown.index = index;
  shown.planes = planes;
  shown.widths = frame.widths;
  shown.heights = frame.heights;
  shown.intra = frame.intra;
  shown.flags = frame.flags;
  // The frame's own size: a held frame is shown when the next reference
  // picture arrives, which may begin a sequence of another size.
  shown.width = frame.widths[0];
  shown.height = frame.heights[0];
  shown.renderer = renderer_;
  host_.FrameShown(shown);
  // Without a host that shows images the writers convert the frames.
  const bool converted = host_.WantsImages();
  if (converted) {
    renderer_->Render(image_, planes, frame.widths, frame.heights, frame.flags, scratch_);
    if (useSlider_) host_.SetSlider(index);
    host_.DrawFrame(image_, index);
  } else if (params_.writeFiles && useSlider_) {
    host_.SetSlider(index);
  }
  ++summary_.framesShown;
  summary_.lastIndex = index;
  nextIndex_ = index + 1;
  Save(index, frame, converted);
  return !(firstFrameOnly_ || index >= end_ || summary_.writesAbandoned);
}

bool Job::Pass(FramePlanes& frame, int32_t index, bool intra, FrameFlags flags) {
  decoder_.FramePlaneSizes(frame.widths, frame.heights);
  for (const uint8_t*& v : frame.view) v = nullptr;
  frame.index = index;
  frame.intra = intra;
  frame.flags = flags;
  frame.valid = true;
  return true;
}

bool Job::Reconstruct(int32_t index, bool inRange) {
  const int32_t r = decoder_.ReconstructPicture();
  if (r < 0) {
    summary_.decodeError = true;
    summary_.decodeErrorCode = r;
    return false;
  }
  const MpegPictureDamage damage = decoder_.GetDamage();
  if (!damage.damaged) return true;
  ++summary_.damagedPictures;
  const MpegHeaders& h = *decoder_.GetHeaders();
  PictureDamage d;
  d.index = index;
  d.pictureType = h.picture_coding_type;
  d.structure = h.picture_structure;
  d.inRange = inRange;
  d.kind = r == 0 ? PictureDamage::Kind::Refused
                  : damage.sliceBroken ? PictureDamage::Kind::SliceBroken : PictureDamage::Kind::Incomplete;
  d.code = damage.lastError;
  try {
    summary_.damage.push_back(d);
  } catch (const std::bad_alloc&) {
    // The count above still tells.
  }
  return true;
}

void Job::Record(const CPictureWriter::Result& r) { ReportPicture(host_, summary_, r); }

bool Job::PositionByIndex(int32_t seekFrame, int32_t* result) {
  // Start where frame seekFrame and the reference frames it needs can be
  // rebuilt, as the run-in through the time codes does.
  const MpegIndexedPicture* runIn = numbering_->RunInFor(seekFrame);
  *result = seekFrame;
  if (StopRequested()) {
    summary_.stopped = true;
    return false;
  }
  if (runIn == nullptr) return false;
  if (decoder_.GoToPicture(runIn->position) != MPEG_OK) {
    *result = -1;
    return false;
  }
  return true;
}

bool Job::PositionByTimeCodes(int32_t seekFrame, int32_t* result) {
  const MpegHeaders& headers = *decoder_.GetHeaders();
  const int32_t seek = decoder_.SeekFrame(seekFrame);
  *result = seekFrame;
  if (StopRequested()) {
    summary_.stopped = true;
    return false;
  }
  if (seek < 0) return false;
  if (seek == MPEG_OK) {
    // Step back to the intra picture every reference picture of the range
    // is predicted from (ISO/IEC 13818-2 clause 7.6.2): the landing
    // picture's own, when it is an I or P picture or a B picture predicted
    // from a P picture before it. A B picture that follows an intra picture
    // in coded order takes the reference picture before that one as well
    // (the leading B pictures of an open GOP, clause 6.3.8): then the intra
    // picture before too. 0: not known yet.
    const uint8_t landed = headers.picture_coding_type;
    int32_t intraSeen = landed == PICTURE_I ? 1 : 0;
    int32_t intraNeeded = landed == PICTURE_B ? 0 : 1;
    while (intraNeeded == 0 || intraSeen < intraNeeded) {
      if (StopRequested()) {
        summary_.stopped = true;
        *result = 0;
        return false;
      }
      const int32_t r = decoder_.PrevFrame();
      if (r < 0) {
        *result = -1;
        return false;
      }
      if (r == MPEG_END) break;
      const uint8_t type = headers.picture_coding_type;
      if (intraNeeded == 0 && type != PICTURE_B) intraNeeded = type == PICTURE_I ? 2 : 1;
      if (type == PICTURE_I) ++intraSeen;
    }
    return true;
  }
  int32_t landed = 0;
  return CurrentIndex(&landed) && landed >= 0;
}

bool Job::SwitchToCountedNumbering(const std::string& path, FramePlanes& shown, FramePlanes& held,
                                   int32_t* index) {
  numbering_ = CountFrameNumbering(path);
  if (!numbering_) {
    summary_.decodeError = true;
    if (summary_.endCause.empty()) summary_.endCause = "its time codes break there and its pictures cannot be counted";
    return false;
  }
  shown.valid = false;
  held.valid = false;
  const int32_t resume = summary_.framesShown > 0 ? summary_.lastIndex + 1 : start_;
  int32_t result = 0;
  // Past the last counted frame the walk is over: everything was shown.
  if (resume >= numbering_->Frames()) return false;
  if (!PositionByIndex(resume, &result)) {
    if (result < 0) summary_.decodeError = true;
    return false;
  }
  if (decoder_.ReadGoverningSequenceHeader() < 0) return false;
  if (!decoder_.FrameStoresFit() && !FitNewSequence(shown, held)) return false;
  return CurrentIndex(index);
}

void Job::NoteSizeChange() {
  const MpegHeaders& h = *decoder_.GetHeaders();
  summary_.decodeError = true;
  if (summary_.endCause.empty()) {
    summary_.endCause = "the picture size changes to " + std::to_string(h.horizontal_size) + " x " +
                        std::to_string(h.vertical_size) + " there, and the new size cannot be decoded";
  }
}

bool Job::FitNewSequence(FramePlanes& shown, FramePlanes& held) {
  FinishWrites();
  writer_.reset();  // made for the old picture size
  if (decoder_.ResizeFrameStores() != MPEG_OK) return false;
  const MpegHeaders& h = *decoder_.GetHeaders();
  renderer_ = std::make_shared<const CStillRenderer>(params_.still, h, decoder_.GetLayer(0)->isMpeg2,
                                                     brightness_);
  if ((host_.WantsImages() || params_.writeFiles) && !image_.Create(h.horizontal_size, h.vertical_size, 24)) {
    return false;
  }
  shown = FramePlanes{};
  held = FramePlanes{};
  return true;
}

void Job::FinishWrites() {
  if (writer_) writer_->Drain(true, [this](const CPictureWriter::Result& r) { Record(r); });
}

void Job::Save(int32_t index, FramePlanes& frame, bool converted) {
  bool save = params_.writeFiles;
  if (save) {
    const FrameRange* range = RangeOf(index);
    save = FrameIsSaved(params_, index, range != nullptr ? range->start : start_, frame.intra);
  }
  if (!save) {
    host_.SetCurrentFrame(index);
    return;
  }
  const std::string file = FrameFileName(params_, index, frame.flags.pictureType);
  const auto record = [this](const CPictureWriter::Result& r) { Record(r); };
  if (!writer_) {
    // Each writer holds an image and a picture's planes, and four more
    // pictures wait in the ring; together they stay within the budget.
    constexpr size_t kWriterBudget = size_t{96} << 20;
    const size_t imageBytes = static_cast<size_t>(image_.Stride()) * static_cast<size_t>(image_.Height());
    size_t planeBytes = 0;
    for (int i = 0; i < 3; ++i) planeBytes += static_cast<size_t>(frame.widths[i]) * frame.heights[i];
    const size_t perWriter = imageBytes + planeBytes;
    const size_t affordable = kWriterBudget > 4 * planeBytes ? (kWriterBudget - 4 * planeBytes) / perWriter : 1;
    const int32_t frames = end_ - start_ + 1;
    // No writer thread when the budget has none: the job writes itself.
    const int32_t workers =
        threads_.writers <= 0
            ? 0
            : static_cast<int32_t>(std::max<size_t>(
                  1, std::min<size_t>({static_cast<size_t>(threads_.writers), static_cast<size_t>(frames),
                                       affordable})));
    writer_ = std::make_unique<CPictureWriter>(params_, image_.Width(), image_.Height(), workers, workers + 4,
                                               renderer_, input_);
  }
  // A frame copied out of the store goes to the writers with its buffer
  // (the frame is not read again once saved); one read in place is copied.
  const bool handedOver = !converted && frame.InBuffer()
                              ? writer_->SubmitPlanes(index, file, frame.planes, frame.widths, frame.heights, record,
                                                      frame.flags)
                              : writer_->Submit(index, file, frame.view, frame.widths, frame.heights,
                                                converted ? image_.PixelData() : nullptr, record, frame.flags);
  if (!handedOver) {
    writer_->Drain(true, record);
    Record(CPictureWriter::Result{index, file, false, "not enough memory"});
  }
  writer_->Drain(false, record);
  if (params_.everyN > 0) {
    host_.SetCurrentFrame((index / params_.everyN) * params_.everyN);
  }
}

int32_t Job::Run(const std::string& path, int32_t seekFrame) {
  if (decoder_.Open(path.c_str(), nullptr, 0, 0, kRingSize, kRingSize) != MPEG_OK) return -1;
  struct stat st;
  if (params_.writeFiles && stat(path.c_str(), &st) == 0) {
    input_ = {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
  // A job that shows or writes a run of pictures shares its threads between
  // the reconstruction and the writers, when the pictures are large enough
  // to pay for handing them out; a plain decode stays on one.
  const int32_t macroblocks = ((decoder_.GetHeaders()->horizontal_size + 15) / 16) *
                              ((decoder_.GetHeaders()->vertical_size + 15) / 16);
  const bool parallelDecode =
      (host_.WantsImages() || params_.writeFiles) && !firstFrameOnly_ && start_ != end_ && macroblocks >= 1000;
  threads_ = SplitThreadBudget(params_.threads, parallelDecode);
  skipping_ = params_.skipUnneeded && !host_.WantsImages() && !firstFrameOnly_;
  if (threads_.reconstruction > 1) decoder_.SetReconstructionThreads(threads_.reconstruction);
  const MpegHeaders& headers = *decoder_.GetHeaders();
  const int32_t width = headers.horizontal_size;
  const int32_t height = headers.vertical_size;
  if (width <= 0 || height <= 0) return -1;
  renderer_ = std::make_shared<const CStillRenderer>(params_.still, headers, decoder_.GetLayer(0)->isMpeg2,
                                                     brightness_);
  if ((host_.WantsImages() || params_.writeFiles) && !image_.Create(width, height, 24)) return -1;
  FramePlanes shown;  // the B picture shown at once
  FramePlanes held;   // the last I or P picture, due when the next one arrives

  bool numberingFailed = false;
  numbering_ = FrameNumberingFor(path, &numberingFailed);
  if (numberingFailed) return -1;
  int32_t result = 0;
  if (!(numbering_ ? PositionByIndex(seekFrame, &result) : PositionByTimeCodes(seekFrame, &result))) return result;
  // After a jump the headers are those last parsed; the picture decoding
  // starts from belongs to the sequence before it, whose size may differ.
  if (decoder_.ReadGoverningSequenceHeader() < 0) return -1;
  if (!decoder_.FrameStoresFit() && !FitNewSequence(shown, held)) return -1;
  int32_t first = 0;
  if (!CurrentIndex(&first)) return -1;
  if (StopRequested()) {
    summary_.stopped = true;
    return nextIndex_;
  }

  int32_t referencesAfterEnd = 0;
  int32_t codedIndex = -1;  // of the picture before, in coded order
  uint8_t frameType = 0;
  bool running = true;
  while (running) {
    if (StopRequested()) {
      summary_.stopped = true;
      break;
    }
    MpegPictureInfo info;
    decoder_.GetPicturePos(0, &info);
    const bool secondField = info.position.secondField != 0;
    const bool completesFrame = headers.picture_structure == FRAME_PICTURE || secondField;
    const uint8_t type = headers.picture_coding_type;
    // A frame is of the type of its first field: an I field followed by a P
    // field makes an intra frame.
    if (!secondField) frameType = type;
    int32_t index = 0;
    const bool numbered = CurrentIndex(&index);
    // The first picture lies before the frame sought (the run-in) or close
    // after it; every later one close to the picture before it.
    const bool fits = numbered && index >= 0 &&
                      (codedIndex >= 0 ? std::abs(index - codedIndex) <= kReorderSpan
                                       : index <= seekFrame + kReorderSpan);
    if (!numbering_ && !fits) {
      // The time codes passed the check at open, but this GOP's does not fit
      // the frames before it or the place sought (a damaged GOP header
      // between the checked places): from here the file is numbered by
      // counting its pictures, and the walk goes on from the frame after the
      // last one shown.
      if (!SwitchToCountedNumbering(path, shown, held, &index)) break;
      referencesAfterEnd = 0;
      continue;
    }
    if (!numbered) {
      summary_.decodeError = true;
      summary_.decodeErrorCode = decoder_.GetLayer(0)->state;
      break;
    }
    codedIndex = index;

    if (type == PICTURE_B) {
      // In display order a B picture comes before the reference picture held
      // now, so one beyond the range ends the walk.
      if (index > end_) break;
      if (InRange(index)) {
        // A B picture of a new size before its sequence's first intra
        // picture cannot be reconstructed.
        if (!decoder_.FrameStoresFit()) {
          NoteSizeChange();
          break;
        }
        if (!FrameNeeded(index, false)) {
          // Parsed past: no saved frame is this one or refers to it.
          if (completesFrame && Pass(shown, index, false, CurrentFlags(headers))) running = Emit(shown);
        } else {
          if (!Reconstruct(index, true)) break;
          if (completesFrame && Copy(shown)) {
            shown.index = index;
            shown.intra = false;
            shown.flags = CurrentFlags(headers);
            shown.flags.pictureType = PICTURE_B;
            running = Emit(shown);
          }
        }
      }
    } else {
      if (!secondField) {
        // A new reference picture: the held one is due now.
        if (held.valid && InRange(held.index)) running = Emit(held);
        held.valid = false;
        if (!running) break;
        // The B pictures after the first reference beyond the range may still
        // lie inside it; those after the second cannot.
        if (index > end_ && ++referencesAfterEnd >= 2) break;
      }
      if (!decoder_.FrameStoresFit()) {
        // A new sequence of another size starts with an intra frame; the
        // frames of the old size are all handed over by now.
        if (secondField || frameType != PICTURE_I || !FitNewSequence(shown, held)) {
          NoteSizeChange();
          break;
        }
      }
      if (frameType == PICTURE_P && SkipsPFrames()) {
        // Neither saved nor referred to by a saved frame.
        if (completesFrame && InRange(index)) Pass(held, index, false, CurrentFlags(headers));
      } else if (!Reconstruct(index, InRange(index))) {
        break;
      } else if (completesFrame && InRange(index) && Copy(held)) {
        held.index = index;
        held.intra = frameType == PICTURE_I;
        held.flags = CurrentFlags(headers);
        held.flags.pictureType = frameType;
        held.valid = true;
      }
    }
    if (!running) break;
    const int32_t step = decoder_.NextPicture();
    if (step != MPEG_OK) {
      // The end of the stream ends the walk; anything else is damage.
      if (step < 0) {
        summary_.decodeError = true;
        summary_.decodeErrorCode = step;
      }
      break;
    }
  }
  // The last reference picture of the range is shown at the end of the range
  // or of the file.
  if (running && !summary_.stopped && held.valid && InRange(held.index)) running = Emit(held);
  // A walk that ends before its range does, without a stop, says so.
  if (!summary_.stopped && !summary_.writesAbandoned && !firstFrameOnly_ &&
      (summary_.framesShown == 0 || summary_.lastIndex < end_)) {
    summary_.endedEarly = true;
    if (summary_.endCause.empty()) {
      summary_.endCause = summary_.decodeError ? "the stream is damaged there and cannot be decoded further"
                                               : "the stream ends there";
    }
  }
  return nextIndex_;
}

}  // namespace

std::string EarlyEndText(const JobSummary& summary, int32_t start, int32_t end) {
  const std::string range = std::to_string(start) + "\u2013" + std::to_string(end);
  const std::string where = summary.framesShown > 0 ? "ended after frame " + std::to_string(summary.lastIndex)
                                                     : "ended before frame " + std::to_string(start);
  return where + " of " + range + ": " + summary.endCause;
}

int32_t ExtractFrames(const std::string& path, int32_t start, int32_t end, int32_t seekFrame,
                      IJobHost& host, bool useSlider, bool firstFrameOnly,
                      const JobParameters& params, JobSummary* summary) {
  JobSummary local;
  JobSummary& s = summary != nullptr ? *summary : local;
  s = JobSummary{};
  // A prefix with a separator would put pictures outside the target folder.
  if (params.writeFiles && !PrefixIsValid(params.prefix)) return -1;
  try {
    int32_t across = 0;
    if (!firstFrameOnly && ConvertAcrossRuns(path, start, end, seekFrame, host, useSlider, params, s, &across)) {
      return across;
    }
    Job job(host, params, params.brightness != nullptr ? *params.brightness : CurrentBrightness(),
            {FrameRange{start, end}}, useSlider, firstFrameOnly, s);
    const int32_t r = job.Run(path, seekFrame);
    job.FinishWrites();
    return r;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int32_t ExtractFrameRanges(const std::string& path, const std::vector<FrameRange>& ranges, IJobHost& host,
                           const JobParameters& params, JobSummary* summary) {
  JobSummary local;
  JobSummary& total = summary != nullptr ? *summary : local;
  total = JobSummary{};
  if (params.writeFiles && !PrefixIsValid(params.prefix)) return -1;
  // Every walk converts with the brightness in force when the job started.
  const CBrightness brightness = CurrentBrightness();
  int32_t result = -1;
  for (size_t i = 0; i < ranges.size();) {
    // One walk for the ranges that follow in order.
    std::vector<FrameRange> walk{ranges[i++]};
    while (i < ranges.size() && ranges[i].start > walk.back().end) walk.push_back(ranges[i++]);
    JobSummary s;
    try {
      Job job(host, params, brightness, walk, false, false, s);
      result = job.Run(path, walk.front().start);
      job.FinishWrites();
    } catch (const std::bad_alloc&) {
      result = -1;
    }
    total.framesShown += s.framesShown;
    total.filesWritten += s.filesWritten;
    total.filesFailed += s.filesFailed;
    total.filesKept += s.filesKept;
    if (total.firstFailure.empty()) total.firstFailure = s.firstFailure;
    if (s.writesAbandoned && !total.writesAbandoned) {
      total.writesAbandoned = true;
      total.abandonReason = s.abandonReason;
    }
    total.stopped = total.stopped || s.stopped;
    total.decodeError = total.decodeError || s.decodeError;
    total.damagedPictures += s.damagedPictures;
    total.damage.insert(total.damage.end(), s.damage.begin(), s.damage.end());
    if (s.decodeError && total.decodeErrorCode == 0) total.decodeErrorCode = s.decodeErrorCode;
    if (s.lastIndex >= 0) total.lastIndex = s.lastIndex;
    if (s.endedEarly) {
      total.endedEarly = true;
      total.endCause = s.endCause;
    }
    if (result < 0 || s.stopped || s.endedEarly || s.writesAbandoned) break;
  }
  return result;
}
