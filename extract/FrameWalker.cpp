// The display-order walk (FrameWalker.h). Pictures leave the decoder in coded
// order; the walk hands out frames in display order (ISO/IEC 13818-2 clause
// 6.1.1.11) and gives every frame its own index, the frame number of its
// picture minus the file's first frame number, so that the file named N
// holds frame N.
#include "extract/FrameWalker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "extract/FrameSource.h"

namespace {

constexpr int32_t kRingSize = 2048;
// In coded order a picture's frame lies at most this far from the frame of
// the picture before it (reordering, ISO/IEC 13818-2 clause 6.1.1.11, moves
// a frame by one run of B pictures); a time code further off is damaged.
constexpr int32_t kReorderSpan = 64;
// How far the walk reads ahead for the next intra picture, in pictures.
constexpr int32_t kReadAhead = 600;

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

}  // namespace

CWalkerKit::CWalkerKit() = default;
CWalkerKit::~CWalkerKit() = default;

void CWalkerKit::Clear() {
  scout_.reset();
  decoder_.reset();
  renderer_.reset();
  path_.clear();
}

CFrameWalker::CFrameWalker(FrameWalkOptions options, JobSummary& summary, CWalkerKit* kit)
    : options_(std::move(options)), summary_(summary), start_(options_.ranges.front().start),
      end_(options_.ranges.back().end), kit_(kit),
      ownDecoder_(kit != nullptr && kit->decoder_ ? std::move(kit->decoder_) : std::make_unique<CMpegDecoder>()),
      decoder_(*ownDecoder_) {
  if (kit_ != nullptr) scout_ = std::move(kit_->scout_);
}

CFrameWalker::~CFrameWalker() {
  if (kit_ == nullptr) return;
  // Lent again only as a decoder opened afresh would be: open on the file,
  // with the stores of the first sequence, its reads unbroken.
  const CMpegLayer* layer = decoder_.GetLayer(0);
  const bool reusable = renderer_ && !resized_ && !options_.reducedLuma && decoder_.state == MPEG_OK &&
                        layer != nullptr && layer->file != nullptr && std::ferror(layer->file) == 0;
  if (!reusable) {
    kit_->Clear();
    return;
  }
  kit_->path_ = path_;
  kit_->renderer_ = renderer_;
  kit_->decoder_ = std::move(ownDecoder_);
  if (scout_ && scout_->file != nullptr && std::ferror(scout_->file) == 0) kit_->scout_ = std::move(scout_);
}

const FrameRange* CFrameWalker::RangeOf(int32_t index) const {
  for (const FrameRange& r : options_.ranges) {
    if (index >= r.start && index <= r.end) return &r;
  }
  return nullptr;
}

bool CFrameWalker::Open(const std::string& path) {
  path_ = path;
  if (kit_ != nullptr && kit_->renderer_ && kit_->path_ == path && !options_.reducedLuma &&
      decoder_.ClearFrameStores() == MPEG_OK) {
    // Open since an earlier walk of the file on this thread.
    renderer_ = kit_->renderer_;
    return true;
  }
  if (decoder_.state != MPEG_CLOSED) decoder_.Close();
  scout_.reset();
  decoder_.SetReducedLuma(options_.reducedLuma, options_.reducedRowStep);
  if (decoder_.Open(path.c_str(), nullptr, 0, 0, kRingSize, kRingSize) != MPEG_OK) return false;
  const MpegHeaders& headers = *decoder_.GetHeaders();
  if (headers.horizontal_size <= 0 || headers.vertical_size <= 0) return false;
  renderer_ = std::make_shared<const CStillRenderer>(options_.still, headers, decoder_.GetLayer(0)->isMpeg2,
                                                     options_.brightness);
  return true;
}

bool CFrameWalker::IndexOf(CMpegLayer& layer, int32_t* index) const {
  if (numbering_) {
    // Frames counted one by one: the index knows every picture's frame.
    const int64_t place = CMpegFrameIndex::PlaceOf(layer.position);
    if (!numbering_->Holds(place)) return false;
    *index = numbering_->FrameAt(place);
    return true;
  }
  if (cells_) return cells_->IndexOf(layer, index);
  int32_t number = 0;
  if (layer.GetFrameNumber(&number) != MPEG_OK) return false;
  *index = number - layer.firstFrame;
  return true;
}

int32_t CFrameWalker::IntraFrameFrom(int32_t from, int32_t span) {
  bool failed = false;
  numbering_ = FrameNumberingFor(path_, &failed, {}, &cells_);
  if (failed || span <= 0) return from;
  if (numbering_) {
    // In coded order the reference frames follow display order: the first
    // intra frame at or after `from` is the one sought.
    for (const MpegIndexedPicture& p : numbering_->Pictures()) {
      if (p.codingType == PICTURE_I && p.position.secondField == 0 && p.frame >= from) {
        return p.frame < from + span ? p.frame : from;
      }
    }
    return from;
  }
  // The layer is moved here; Start() positions it afresh.
  CMpegLayer& layer = *decoder_.GetLayer(0);
  if ((cells_ ? cells_->Seek(layer, from) : layer.SeekFrame(from)) != MPEG_OK) return from;
  // Back to the reference picture that the B pictures of frame `from`
  // follow in coded order: it is shown after them, every reference picture
  // before it before them.
  while (layer.headers.picture_coding_type == PICTURE_B) {
    if (layer.PrevFrame() != MPEG_OK) return from;
  }
  for (int32_t n = 0; n < 2 * span + 2; ++n) {
    if (layer.position.secondField == 0 && layer.headers.picture_coding_type == PICTURE_I) {
      int32_t index = 0;
      if (!IndexOf(layer, &index)) return from;
      if (index >= from) return index < from + span ? index : from;
    }
    if (layer.NextPicture() != MPEG_OK) return from;
  }
  return from;
}

void CFrameWalker::SetRange(const FrameRange& range) {
  options_.ranges = {range};
  start_ = range.start;
  end_ = range.end;
}

int32_t CFrameWalker::Macroblocks() const {
  const MpegHeaders& h = *decoder_.GetHeaders();
  return ((h.horizontal_size + 15) / 16) * ((h.vertical_size + 15) / 16);
}

void CFrameWalker::SetReconstructionThreads(int32_t threads) {
  if (threads > 1) decoder_.SetReconstructionThreads(threads);
}

bool CFrameWalker::CurrentIndex(int32_t* index) { return IndexOf(*decoder_.GetLayer(0), index); }

// A frame read in place stays valid until it is handed out: a B frame is
// handed out at once, and a reference frame before the next reference
// picture is reconstructed (B pictures go to their own store).
bool CFrameWalker::Copy(FramePlanes& into) {
  if (options_.reducedLuma) {
    uint16_t w[3], h[3];
    decoder_.FramePlaneSizes(w, h);
    const size_t total = static_cast<size_t>((w[0] + 7) / 8) * ((h[0] + 7) / 8);
    if (into.planes.size() < total) into.planes.resize(total);  // bad_alloc ends the job
    into.view[0] = into.planes.data();
    into.view[1] = into.view[2] = nullptr;
    into.widths[1] = into.widths[2] = into.heights[1] = into.heights[2] = 0;
    return decoder_.CopyReducedLuma(into.planes.data(), &into.widths[0], &into.heights[0]);
  }
  if (decoder_.ViewPicture(into.view, into.widths, into.heights)) return true;
  // A whole frame, as the walk copies only frames that are complete.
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

bool CFrameWalker::Pass(FramePlanes& frame, int32_t index, bool intra, FrameFlags flags) {
  decoder_.FramePlaneSizes(frame.widths, frame.heights);
  for (const uint8_t*& v : frame.view) v = nullptr;
  frame.index = index;
  frame.intra = intra;
  frame.flags = flags;
  frame.valid = true;
  return true;
}

bool CFrameWalker::Give(FramePlanes& frame, WalkedFrame* out) {
  frame.valid = false;
  const int32_t index = frame.index;
  // Display order gives every frame a higher index than the one before.
  // A number that falls back comes from damaged time codes; its name was
  // given already and is not given again.
  if (given_ > 0 && index <= lastIndex_) return false;
  out->index = index;
  out->intra = frame.intra;
  out->flags = frame.flags;
  // A frame passed without decoding has no planes.
  out->planes = frame.view[0] != nullptr ? frame.view : nullptr;
  out->widths = frame.widths;
  out->heights = frame.heights;
  out->buffer = frame.InBuffer() ? &frame.planes : nullptr;
  // The frame's own size: a held frame is handed out when the next
  // reference picture arrives, which may begin a sequence of another size.
  out->width = frame.widths[0];
  out->height = frame.heights[0];
  out->renderer = renderer_;
  ++given_;
  lastIndex_ = index;
  return true;
}

bool CFrameWalker::SourceReadFailed() {
  const CMpegLayer* layer = decoder_.GetLayer(0);
  return layer != nullptr && layer->file != nullptr && std::ferror(layer->file) != 0;
}

bool CFrameWalker::Reconstruct(int32_t index, bool inRange) {
  const int32_t r = decoder_.ReconstructPicture();
  if (r < 0) {
    summary_.decodeError = true;
    summary_.decodeErrorCode = r;
    return false;
  }
  const MpegPictureDamage damage = decoder_.GetDamage();
  if (!damage.damaged) return true;
  if (SourceReadFailed()) {
    // Its bytes could not all be read (a disc taken out, a sector that
    // cannot be read): the picture is no damage of the stream but a part
    // of one, and is not handed out; the walk ends with the read error.
    summary_.decodeError = true;
    summary_.decodeErrorCode = MPEG_E_READ;
    return false;
  }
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

bool CFrameWalker::NeededSincePreviousReference(int32_t index) const {
  const int32_t before = previousReference_;
  if (before < 0 || before >= index || index - before > kReorderSpan) return true;
  for (int32_t j = before + 1; j <= index; ++j) {
    if (InRange(j) && FrameNeeded(j, false)) return true;
  }
  return false;
}

bool CFrameWalker::ReferenceNeeded(int32_t index) {
  // The B pictures between the reference picture before it and this one
  // predict from it (ISO/IEC 13818-2 clause 7.6.3.1), and so does every
  // picture up to the next intra picture, directly or through the P
  // pictures between, as do the B pictures shown just before that intra
  // picture (the leading B pictures of an open GOP, clause 6.3.8).
  if (NeededSincePreviousReference(index)) return true;
  if (index >= end_) return false;  // no frame of the walk comes after it
  const int32_t next = NextIntraIndex(index);
  if (next < 0) return true;
  for (int32_t j = index + 1; j < next && j <= end_; ++j) {
    if (InRange(j) && FrameNeeded(j, false)) return true;
  }
  return false;
}

int32_t CFrameWalker::NextIntraIndex(int32_t index) {
  if (nextIntra_ > index) return nextIntra_;
  nextIntra_ = -1;
  if (scoutFailed_) return -1;
  CMpegLayer& base = *decoder_.GetLayer(0);
  if (numbering_) {
    const std::vector<MpegIndexedPicture>& pictures = numbering_->Pictures();
    const int64_t place = CMpegFrameIndex::PlaceOf(base.position);
    auto it = std::lower_bound(pictures.begin(), pictures.end(), place,
                               [](const MpegIndexedPicture& p, int64_t at) { return p.place < at; });
    if (it == pictures.end() || it->place != place) return -1;
    const auto from = it;
    for (++it; it != pictures.end() && it - from <= kReadAhead; ++it) {
      if (it->codingType == PICTURE_I && it->position.secondField == 0) {
        if (it->frame > index) nextIntra_ = it->frame;
        break;
      }
    }
    return nextIntra_;
  }
  if (!scout_) {
    scout_ = std::make_unique<CMpegLayer>();
    if (scout_->Open(path_.c_str(), 0, kRingSize) != MPEG_OK) {
      scoutFailed_ = true;
      return -1;
    }
  }
  if (scout_->RestoreSnapshot(base.TakeSnapshot()) != MPEG_OK) return -1;
  for (int32_t n = 0; n < kReadAhead; ++n) {
    if (scout_->NextPicture() != MPEG_OK) return -1;
    if (scout_->position.secondField == 0 && scout_->headers.picture_coding_type == PICTURE_I) {
      int32_t next = 0;
      if (!IndexOf(*scout_, &next)) return -1;
      if (next > index && next - index <= kReadAhead) nextIntra_ = next;
      return nextIntra_;
    }
  }
  return -1;
}

bool CFrameWalker::PositionByIndex(int32_t seekFrame, WalkEnd* end) {
  // Start where frame seekFrame and the reference frames it needs can be
  // rebuilt, as the run-in through the time codes does.
  const MpegIndexedPicture* runIn = numbering_->RunInFor(seekFrame);
  *end = WalkEnd::AtSeek(seekFrame);
  if (StopRequested()) {
    summary_.stopped = true;
    return false;
  }
  if (runIn == nullptr) return false;
  // A frame whose picture is an intra picture needs nothing before it: the
  // walk starts there (IntraFrameFrom).
  for (const MpegIndexedPicture& p : numbering_->Pictures()) {
    if (p.frame != seekFrame) continue;
    if (p.codingType == PICTURE_I && p.position.secondField == 0) runIn = &p;
    break;
  }
  if (decoder_.GoToPicture(runIn->position) != MPEG_OK) {
    *end = WalkEnd::Failure();
    return false;
  }
  return true;
}

bool CFrameWalker::PositionByTimeCodes(int32_t seekFrame, WalkEnd* end) {
  const MpegHeaders& headers = *decoder_.GetHeaders();
  const int32_t seek = SeekByNumbers(seekFrame);
  *end = WalkEnd::AtSeek(seekFrame);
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
        *end = WalkEnd::InRunIn();
        return false;
      }
      const int32_t r = decoder_.PrevFrame();
      if (r < 0) {
        *end = WalkEnd::Failure();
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

int32_t CFrameWalker::SeekByNumbers(int32_t seekFrame) {
  if (!cells_) return decoder_.SeekFrame(seekFrame);
  CMpegLayer& base = *decoder_.GetLayer(0);
  const int32_t r = cells_->Seek(base, seekFrame);
  if (r < 0) return r;
  // The frame stores start afresh on the picture the seek found.
  const int32_t placed = decoder_.GoToPicture(base.position);
  return placed != MPEG_OK ? (placed < 0 ? placed : MPEG_E_POSITION) : r;
}

bool CFrameWalker::SwitchToCountedNumbering(int32_t* index) {
  cells_.reset();
  numbering_ = CountFrameNumbering(path_);
  if (!numbering_) {
    summary_.decodeError = true;
    if (summary_.endCause.empty()) {
      summary_.endCause = "its time codes break there and its pictures cannot be counted";
      summary_.endCauseCode = JobSummary::EndCause::TimeCodes;
    }
    return false;
  }
  shown_.valid = false;
  held_.valid = false;
  reference_.valid = false;
  nextIntra_ = -1;
  const int32_t resume = given_ > 0 ? lastIndex_ + 1 : start_;
  WalkEnd positioned;
  // Past the last counted frame the walk is over: everything was shown.
  if (resume >= numbering_->Frames()) return false;
  if (!PositionByIndex(resume, &positioned)) {
    if (positioned.Failed()) summary_.decodeError = true;
    return false;
  }
  if (decoder_.ReadGoverningSequenceHeader() < 0) return false;
  if (!decoder_.FrameStoresFit() && !FitNewSequence()) return false;
  return CurrentIndex(index);
}

void CFrameWalker::NoteSizeChange() {
  const MpegHeaders& h = *decoder_.GetHeaders();
  summary_.decodeError = true;
  if (summary_.endCause.empty()) {
    summary_.endCause = "the picture size changes to " + std::to_string(h.horizontal_size) + " x " +
                        std::to_string(h.vertical_size) + " there, and the new size cannot be decoded";
    summary_.endCauseCode = JobSummary::EndCause::SizeChange;
    summary_.changedWidth = h.horizontal_size;
    summary_.changedHeight = h.vertical_size;
  }
}

bool CFrameWalker::FitNewSequence() {
  resized_ = true;
  if (decoder_.ResizeFrameStores() != MPEG_OK) return false;
  const MpegHeaders& h = *decoder_.GetHeaders();
  renderer_ = std::make_shared<const CStillRenderer>(options_.still, h, decoder_.GetLayer(0)->isMpeg2,
                                                     options_.brightness);
  shown_ = FramePlanes{};
  held_ = FramePlanes{};
  return true;
}

bool CFrameWalker::Start(int32_t seekFrame, WalkEnd* end) {
  seekFrame_ = seekFrame;
  bool numberingFailed = false;
  numbering_ = FrameNumberingFor(path_, &numberingFailed, {}, &cells_);
  *end = WalkEnd::Failure();
  if (numberingFailed) return false;
  if (!(numbering_ ? PositionByIndex(seekFrame, end) : PositionByTimeCodes(seekFrame, end))) return false;
  *end = WalkEnd::Failure();
  // After a jump the headers are those last parsed; the picture decoding
  // starts from belongs to the sequence before it, whose size may differ.
  if (decoder_.ReadGoverningSequenceHeader() < 0) return false;
  if (!decoder_.FrameStoresFit() && !FitNewSequence()) return false;
  int32_t first = 0;
  if (!CurrentIndex(&first)) return false;
  if (StopRequested()) {
    // Stopped on the first picture of the run-in: nothing was handed out.
    summary_.stopped = true;
    *end = WalkEnd::InRunIn();
    return false;
  }
  phase_ = Phase::Picture;
  return true;
}

bool CFrameWalker::Next(WalkedFrame* out) {
  const MpegHeaders& headers = *decoder_.GetHeaders();
  for (;;) {
    switch (phase_) {
      case Phase::Ended:
        return false;

      case Phase::Flush:
        // The last reference picture of the range is handed out at the end
        // of the range or of the file.
        phase_ = Phase::Ended;
        return held_.valid && InRange(held_.index) && Give(held_, out);

      case Phase::Advance: {
        const int32_t step = decoder_.NextPicture();
        phase_ = Phase::Picture;
        if (step != MPEG_OK) {
          // The end of the stream ends the walk; anything else is damage,
          // and an end that came from a failed read is a read error.
          if (step < 0 || SourceReadFailed()) {
            summary_.decodeError = true;
            summary_.decodeErrorCode = SourceReadFailed() ? MPEG_E_READ : step;
          }
          phase_ = Phase::Flush;
        }
        continue;
      }

      case Phase::Picture: {
        if (StopRequested()) {
          summary_.stopped = true;
          phase_ = Phase::Ended;
          return false;
        }
        MpegPictureInfo info;
        decoder_.GetPicturePos(0, &info);
        const bool secondField = info.position.secondField != 0;
        const bool completesFrame = headers.picture_structure == FRAME_PICTURE || secondField;
        const uint8_t type = headers.picture_coding_type;
        // A frame is of the type of its first field: an I field followed by
        // a P field makes an intra frame.
        if (!secondField) frameType_ = type;
        int32_t index = 0;
        const bool numbered = CurrentIndex(&index);
        // The first picture lies before the frame sought (the run-in) or
        // close after it; every later one close to the picture before it.
        const bool fits = numbered && index >= 0 &&
                          (codedIndex_ >= 0 ? std::abs(index - codedIndex_) <= kReorderSpan
                                            : index <= seekFrame_ + kReorderSpan);
        if (!numbering_ && !fits) {
          // The time codes passed the check at open, but this GOP's does not
          // fit the frames before it or the place sought (a damaged GOP
          // header between the checked places): from here the file is
          // numbered by counting its pictures, and the walk goes on from the
          // frame after the last one handed out.
          if (!SwitchToCountedNumbering(&index)) {
            phase_ = Phase::Flush;
            continue;
          }
          referencesAfterEnd_ = 0;
          continue;
        }
        if (!numbered) {
          summary_.decodeError = true;
          summary_.decodeErrorCode = decoder_.GetLayer(0)->state;
          phase_ = Phase::Flush;
          continue;
        }
        codedIndex_ = index;

        if (type != PICTURE_B) {
          if (!secondField) {
            // A read-ahead that missed this intra picture is not trusted again.
            if (type == PICTURE_I && nextIntra_ >= 0 && index != nextIntra_) scoutFailed_ = true;
            if (nextIntra_ >= 0 && index >= nextIntra_) nextIntra_ = -1;
            previousReference_ = reference_.valid ? reference_.index : -1;
            reference_.valid = true;
          }
          reference_.index = index;
          reference_.secondField = secondField;
          reference_.completesFrame = completesFrame;
          phase_ = Phase::Reference;
          // A new reference picture: the held one is due now.
          if (!secondField && held_.valid && InRange(held_.index) && Give(held_, out)) return true;
          if (!secondField) held_.valid = false;
          continue;
        }
        // In display order a B picture comes before the reference picture
        // held now, so one beyond the range ends the walk.
        if (index > end_) {
          phase_ = Phase::Flush;
          continue;
        }
        phase_ = Phase::Advance;
        if (!InRange(index)) continue;
        // A B picture of a new size before its sequence's first intra
        // picture cannot be reconstructed.
        if (!decoder_.FrameStoresFit()) {
          NoteSizeChange();
          phase_ = Phase::Flush;
          continue;
        }
        if (!FrameNeeded(index, false)) {
          // Parsed past: no frame needed is this one or refers to it.
          if (completesFrame && Pass(shown_, index, false, CurrentFlags(headers)) && Give(shown_, out)) return true;
          continue;
        }
        if (!Reconstruct(index, true)) {
          phase_ = Phase::Flush;
          continue;
        }
        if (completesFrame && Copy(shown_)) {
          shown_.index = index;
          shown_.intra = false;
          shown_.flags = CurrentFlags(headers);
          shown_.flags.pictureType = PICTURE_B;
          if (Give(shown_, out)) return true;
        }
        continue;
      }

      case Phase::Reference: {
        const int32_t index = reference_.index;
        const bool secondField = reference_.secondField;
        const bool completesFrame = reference_.completesFrame;
        // The B pictures after the first reference beyond the range may
        // still lie inside it; those after the second cannot.
        if (!secondField && index > end_ && ++referencesAfterEnd_ >= 2) {
          phase_ = Phase::Flush;
          continue;
        }
        if (!decoder_.FrameStoresFit()) {
          // A new sequence of another size starts with an intra frame; the
          // frames of the old size are all handed out by now.
          if (secondField || frameType_ != PICTURE_I || !FitNewSequence()) {
            NoteSizeChange();
            phase_ = Phase::Flush;
            continue;
          }
        }
        phase_ = Phase::Advance;
        if (!secondField) {
          skipReference_ = frameType_ == PICTURE_P && options_.needed &&
                           (options_.skipPFrames || (options_.skipUnneededPFrames && !ReferenceNeeded(index)));
          // Past the range only the B pictures before it in display order
          // may refer to it.
          if (options_.skipPastEnd && options_.needed && index > end_ && !NeededSincePreviousReference(index)) {
            skipReference_ = true;
          }
        }
        if (skipReference_) {
          // Neither needed nor referred to by a frame needed.
          if (completesFrame && InRange(index)) Pass(held_, index, false, CurrentFlags(headers));
        } else if (!Reconstruct(index, InRange(index))) {
          phase_ = Phase::Flush;
        } else if (completesFrame && InRange(index) && Copy(held_)) {
          held_.index = index;
          held_.intra = frameType_ == PICTURE_I;
          held_.flags = CurrentFlags(headers);
          held_.flags.pictureType = frameType_;
          held_.valid = true;
        }
        continue;
      }
    }
  }
}

WalkEnd WalkFrames(const std::string& path, int32_t seekFrame, FrameWalkOptions options,
                   const std::function<void(const WalkedFrame&)>& onFrame, JobSummary& summary) {
  summary = JobSummary{};
  const int32_t end = options.ranges.back().end;
  WalkEnd result = WalkEnd::Failure();
  try {
    CFrameWalker walker(std::move(options), summary);
    if (!walker.Open(path) || !walker.Start(seekFrame, &result)) return result;
    WalkedFrame frame;
    while (walker.Next(&frame)) {
      onFrame(frame);
      ++summary.framesShown;
      summary.lastIndex = frame.index;
      if (frame.index >= end) break;
    }
    NoteEarlyEnd(summary, end);
    return WalkEnd::WalkedTo(walker.NextIndex());
  } catch (const std::bad_alloc&) {
    return WalkEnd::Failure();
  }
}

void NoteEarlyEnd(JobSummary& summary, int32_t end) {
  if (summary.stopped || (summary.framesShown > 0 && summary.lastIndex >= end)) return;
  summary.endedEarly = true;
  NoteEndCause(summary);
}

void NoteSizeChange(JobSummary& summary, const MpegHeaders& h) {
  summary.decodeError = true;
  if (!summary.endCause.empty()) return;
  summary.endCause = "the picture size changes to " + std::to_string(h.horizontal_size) + " x " +
                     std::to_string(h.vertical_size) + " there, and the new size cannot be decoded";
  summary.endCauseCode = JobSummary::EndCause::SizeChange;
  summary.changedWidth = h.horizontal_size;
  summary.changedHeight = h.vertical_size;
}

void NoteEndCause(JobSummary& summary) {
  if (!summary.endCause.empty()) return;
  if (summary.decodeError && summary.decodeErrorCode == MPEG_E_READ) {
    summary.endCause = "the source cannot be read there (a read error)";
    summary.endCauseCode = JobSummary::EndCause::ReadError;
    return;
  }
  summary.endCause = summary.decodeError ? "the stream is damaged there and cannot be decoded further"
                                         : "the stream ends there";
  summary.endCauseCode = summary.decodeError ? JobSummary::EndCause::Damaged : JobSummary::EndCause::StreamEnds;
}
