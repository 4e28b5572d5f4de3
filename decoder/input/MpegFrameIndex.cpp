// The time-code check and the picture-counting index (see the header).
#include "decoder/input/MpegFrameIndex.h"

#include <algorithm>
#include <cmath>

#include "decoder/input/MpegLayer.h"

namespace {

// Places sampled between the first and the last picture.
constexpr int kSamples = 8;
// B pictures carry smaller numbers than the reference picture before them
// in coded order; a sample may land on either.
constexpr int32_t kReorderSlack = 8;
// How far a sample's share of the frames may lie from its share of the
// bytes before the bit rate alone cannot explain it.
constexpr double kShareTolerance = 0.6;
// The last frames that must all be found among the last pictures.
constexpr int32_t kTailFrames = 4;
constexpr int kTailPictures = 12;
// Progress is reported every so many pictures.
constexpr size_t kProgressEvery = 2048;

// The numbers of the last pictures of the file contain each of its last
// frames: a file cut inside its last GOP has lost the B frames that come
// before its last reference frame in display order.
bool TailComplete(CMpegLayer& layer) {
  const MpegPictureSnapshot snap = layer.TakeSnapshot();
  bool complete = true;
  std::vector<int32_t> seen;
  MpegResult r = layer.GoToLastPicture();
  for (int i = 0; i < kTailPictures && r == MPEG_OK; ++i) {
    int32_t n = -1;
    if (layer.GetFrameNumber(&n) != MPEG_OK) break;
    seen.push_back(n);
    r = layer.PrevPicture();
  }
  for (int32_t j = 0; j < kTailFrames; ++j) {
    const int32_t want = layer.lastFrame - j;
    if (want < layer.firstFrame) break;
    if (std::find(seen.begin(), seen.end(), want) == seen.end()) complete = false;
  }
  if (layer.RestoreSnapshot(snap) != MPEG_OK) complete = false;
  return complete;
}

// A GOP longer than this is not looked at (no conclusion).
constexpr int32_t kMaxGopFrames = 1200;
// Files up to this size have every GOP checked; larger ones the first GOPs,
// the last GOPs and GOPs at evenly spread places. An elementary stream has
// no clock that would show a jump between the sampled GOPs, so more of it is
// read whole (a walk runs at about 1.4 GB/s from the page cache: some 25 ms).
constexpr int64_t kWholeCheckBytes = 8 << 20;
constexpr int64_t kWholeCheckBytesElementary = 32 << 20;
constexpr int kLocalSamples = 32;
// How far the time of a time code may lie from the presentation time stamp
// of its picture, in seconds: the stamp belongs to the first picture that
// begins in the packet, which may come a few frames before.
constexpr double kClockTolerance = 0.5;

enum class GopStep { Agrees, Disagrees, Unknown };

// A GOP's time code counts its pictures at the whole frame rate; a picture
// field at or above it belongs to another rate (ISO/IEC 13818-2 clause
// 6.3.8: time_code_pictures counts 0 .. rate - 1).
bool PictureFieldFits(const CMpegLayer& layer, const MpegTimeCode& tc) {
  return tc.time_code_pictures < layer.WholeFrameRate();
}

// What the time codes claim, checked against what the stream shows: from
// the layer's picture on to the next GOP header (or at it, when a GOP
// header begins the picture), the time-code step to the GOP after it must
// equal the number of frames between the two. The layer moves; *nextPlace is
// where the second GOP's first picture begins. Time codes that stand still
// (00:00:00:00 everywhere), jump, or run at another rate disagree.
GopStep CheckGopStep(CMpegLayer& layer, int64_t* nextPlace) {
  int32_t steps = 0;
  while (!(layer.position.pictureCounter == 1 && layer.position.secondField == 0 && layer.headers.timeCodeValid)) {
    if (++steps > kMaxGopFrames || layer.NextFrame() != MPEG_OK) return GopStep::Unknown;
  }
  const MpegTimeCode first = layer.headers.timeCode;
  if (!PictureFieldFits(layer, first)) return GopStep::Disagrees;
  int32_t frames = 1;
  for (;;) {
    if (layer.NextFrame() != MPEG_OK) return GopStep::Unknown;
    if (layer.position.pictureCounter == 1) break;
    frames = layer.position.pictureCounter;
    if (frames > kMaxGopFrames) return GopStep::Unknown;
  }
  const MpegTimeCode second = layer.headers.timeCode;
  if (!PictureFieldFits(layer, second)) return GopStep::Disagrees;
  *nextPlace = CMpegFrameIndex::PlaceOf(layer.position);
  return layer.TimeCodeFrames(second) - layer.TimeCodeFrames(first) == frames ? GopStep::Agrees : GopStep::Disagrees;
}

// The clock of a system stream: the presentation time stamps grow with the
// time codes. A jump of the time codes between two GOPs shows at every later
// place where the stamps are read, so places spread evenly over the file
// meet a jump anywhere in it, however few GOPs the local check looks at.
class ClockCheck {
 public:
  // false when the frame number f of the layer's picture and the stamp of
  // its packet disagree with the first pair seen.
  bool Agrees(CMpegLayer& layer, int32_t f) {
    int64_t pts = 0;
    if (!layer.reader.IsSystemStream() || !layer.reader.PresentationTime(layer.position.packet, &pts)) return true;
    if (!seen_) {
      seen_ = true;
      pts0_ = pts;
      frame0_ = f;
      return true;
    }
    // Stamps count modulo 2^33.
    int64_t d = (pts - pts0_) & ((int64_t{1} << 33) - 1);
    if (d >= (int64_t{1} << 32)) d -= int64_t{1} << 33;
    const double byStamps = static_cast<double>(d) / 90000.0;
    const double byTimeCodes = (f - frame0_) / layer.NumberingRate();
    return std::fabs(byStamps - byTimeCodes) <= kClockTolerance;
  }

 private:
  bool seen_ = false;
  int64_t pts0_ = 0;
  int32_t frame0_ = 0;
};

// Every GOP of a small file or of one with few GOPs, or the first two, GOPs
// at evenly spread places and the last ones of a large file, pass
// CheckGopStep; in a system stream
// the stamps agree with the time codes at each of those places. The layer
// returns to its picture.
bool TimeCodesAgreeLocally(CMpegLayer& layer, int64_t firstPlace, int64_t lastPlace) {
  const MpegPictureSnapshot snap = layer.TakeSnapshot();
  auto finish = [&](bool agrees) { return layer.RestoreSnapshot(snap) == MPEG_OK && agrees; };
  if (layer.GoToFirstPicture() != MPEG_OK) return finish(false);
  // A file that starts inside the data (before its first sequence header,
  // or on a frame that predicts from one it does not hold) is counted: only
  // the frames that can be shown get a number.
  if (CMpegFrameIndex::PlaceOf(layer.position) < layer.firstSequencePlace ||
      layer.headers.picture_coding_type != PICTURE_I) {
    return finish(false);
  }
  ClockCheck clock;
  int64_t next = 0;
  int64_t gopBytes = 0;
  // The first two GOPs; then every GOP of a small file or of one with few
  // GOPs (sampling them would read most of them more than once).
  bool whole = layer.FileLength() <=
               (layer.reader.IsSystemStream() ? kWholeCheckBytes : kWholeCheckBytesElementary);
  for (int checked = 0;; ++checked) {
    int32_t f = 0;
    if (layer.GetFrameNumber(&f) == MPEG_OK && !clock.Agrees(layer, f)) return finish(false);
    const int64_t at = CMpegFrameIndex::PlaceOf(layer.position);
    const GopStep step = CheckGopStep(layer, &next);
    if (step == GopStep::Disagrees) return finish(false);
    if (step == GopStep::Unknown) {
      // No second GOP header within reach (a stream without GOP headers, or
      // one GOP): nothing more to compare.
      if (checked == 0) return finish(true);
      break;
    }
    if (gopBytes == 0) {
      gopBytes = std::max<int64_t>(1, next - at);
      if ((lastPlace - firstPlace) / gopBytes <= 3 * kLocalSamples) whole = true;
    }
    if (!whole && checked >= 1) break;
  }
  if (whole) return finish(true);
  // Evenly spread places, then two GOPs before the last picture.
  for (int k = 1; k <= kLocalSamples + 1; ++k) {
    const int64_t e = k <= kLocalSamples ? firstPlace + (lastPlace - firstPlace) / (kLocalSamples + 1) * k
                                         : std::max(firstPlace, lastPlace - 2 * gopBytes - 1);
    int32_t f = 0;
    const MpegResult r = layer.GoToFrameBefore(e, &f);
    if (r < 0) return finish(false);
    if (r != MPEG_OK) continue;
    if (!clock.Agrees(layer, f)) return finish(false);
    if (CheckGopStep(layer, &next) == GopStep::Disagrees) return finish(false);
  }
  return finish(true);
}

}  // namespace

bool MpegTimeCodesConsistent(CMpegLayer& layer) {
  if (layer.lastFrame < layer.firstFrame) return false;
  const int64_t length = layer.FileLength();
  if (length <= 0) return false;
  const int32_t span = layer.lastFrame - layer.firstFrame;
  int32_t highest = layer.firstFrame;
  // Samples go between the first and the last picture: junk before or after
  // the stream (a run of zeros) holds no frame and would only be scanned.
  int64_t firstPlace = 0, lastPlace = length;
  {
    const MpegPictureSnapshot snap = layer.TakeSnapshot();
    if (layer.GoToFirstPicture() == MPEG_OK) firstPlace = CMpegFrameIndex::PlaceOf(layer.position);
    if (layer.GoToLastPicture() == MPEG_OK) lastPlace = CMpegFrameIndex::PlaceOf(layer.position);
    const bool back = layer.RestoreSnapshot(snap) == MPEG_OK;
    if (!back || lastPlace <= firstPlace) return false;
  }
  for (int k = 1; k <= kSamples; ++k) {
    const int64_t e = firstPlace + (lastPlace - firstPlace) / (kSamples + 1) * k;
    int32_t f = 0;
    const MpegResult r = layer.FrameNumberBefore(e, &f);
    if (r < 0) return false;
    if (r != MPEG_OK) continue;  // no picture before e
    // Numbers outside the counted range, or falling back (time codes that
    // start again), are not frame numbers of this file.
    if (f < layer.firstFrame - kReorderSlack || f > layer.lastFrame + kReorderSlack) return false;
    if (f < highest - kReorderSlack) return false;
    highest = std::max(highest, f);
    if (span > 4 * kReorderSlack) {
      const double byteShare = static_cast<double>(e - firstPlace) / static_cast<double>(lastPlace - firstPlace);
      const double frameShare = static_cast<double>(f - layer.firstFrame) / span;
      if (std::fabs(frameShare - byteShare) > kShareTolerance) return false;
    }
  }
  return TailComplete(layer) && TimeCodesAgreeLocally(layer, firstPlace, lastPlace);
}

MpegResult CMpegFrameIndex::Build(CMpegLayer& layer, const MpegScanProgress& progress) {
  pictures_.clear();
  frames_ = 0;
  MpegResult r = layer.GoToFirstPicture();
  if (r != MPEG_OK) return r < 0 ? r : MPEG_E_NO_PICTURE;
  const int64_t length = layer.FileLength();
  // Frames in coded order: the index of their first picture, and whether a
  // closed GOP holds it.
  std::vector<size_t> firstPicture;
  std::vector<bool> inClosedGop;
  for (;;) {
    MpegIndexedPicture pic;
    pic.position = layer.position;
    pic.place = PlaceOf(layer.position);
    pic.codingType = layer.headers.picture_coding_type;
    if (layer.position.secondField == 0 || firstPicture.empty()) {
      firstPicture.push_back(pictures_.size());
      const MpegTimeCode& tc = layer.headers.timeCode;
      inClosedGop.push_back(layer.headers.timeCodeValid && tc.closed_gop && !tc.broken_link);
    }
    pictures_.push_back(pic);
    if (progress && pictures_.size() % kProgressEvery == 0) progress(pic.place, length);
    // The end of the data, or damage that stepping cannot pass, ends the
    // frames as it ends every walk through the file.
    if (layer.NextPicture() != MPEG_OK) break;
  }
  // A stopped scan ended early: its count is short.
  if (MpegScansStopped()) {
    pictures_.clear();
    return MPEG_E_READ;
  }
  // Display order: a B frame is shown at once, a reference frame when the
  // next one arrives.
  std::vector<int32_t> frameNumber(firstPicture.size(), -1);
  auto number = [&](bool fromIntra) {
    std::fill(frameNumber.begin(), frameNumber.end(), -1);
    int32_t references = 0;
    int32_t counter = 0;
    int64_t held = -1;  // the reference frame shown when the next one arrives
    for (size_t f = 0; f < firstPicture.size(); ++f) {
      const MpegIndexedPicture& pic = pictures_[firstPicture[f]];
      if (pic.place < layer.firstSequencePlace || (fromIntra && references == 0 && pic.codingType != PICTURE_I)) {
        // A file that starts inside the data: the pictures before its first
        // sequence header, and the P and B frames before its first intra
        // frame, predict from pictures the file does not hold. They are not
        // the file's frames.
      } else if (pic.codingType == PICTURE_B) {
        // Leading B frames of an open GOP at the start of the file predict
        // from a reference frame before it (clause 6.3.8).
        if (references >= 2 || inClosedGop[f]) frameNumber[f] = counter++;
      } else {
        if (held >= 0) frameNumber[static_cast<size_t>(held)] = counter++;
        held = static_cast<int64_t>(f);
        ++references;
      }
    }
    if (held >= 0) frameNumber[static_cast<size_t>(held)] = counter++;
    return counter;
  };
  frames_ = number(true);
  // A stream without intra frames (refreshed slice by slice) is shown from
  // its first reference frame on.
  if (frames_ == 0) frames_ = number(false);
  for (size_t f = 0; f < firstPicture.size(); ++f) {
    const size_t last = f + 1 < firstPicture.size() ? firstPicture[f + 1] : pictures_.size();
    for (size_t i = firstPicture[f]; i < last; ++i) pictures_[i].frame = frameNumber[f];
  }
  if (progress) progress(length, length);
  r = layer.GoToFirstPicture();
  return r == MPEG_OK ? MPEG_OK : MPEG_E_NO_PICTURE;
}

const MpegIndexedPicture* CMpegFrameIndex::Find(int64_t place) const {
  const auto it = std::lower_bound(pictures_.begin(), pictures_.end(), place,
                                   [](const MpegIndexedPicture& p, int64_t at) { return p.place < at; });
  return it != pictures_.end() && it->place == place ? &*it : nullptr;
}

int32_t CMpegFrameIndex::FrameAt(int64_t place) const {
  const MpegIndexedPicture* p = Find(place);
  return p ? p->frame : -1;
}

bool CMpegFrameIndex::Holds(int64_t place) const { return Find(place) != nullptr; }

const MpegIndexedPicture* CMpegFrameIndex::RunInFor(int32_t n) const {
  size_t i = 0;
  while (i < pictures_.size() && pictures_[i].frame != n) ++i;
  if (i == pictures_.size()) return nullptr;
  int intraSeen = pictures_[i].codingType == PICTURE_I ? 1 : 0;
  while (intraSeen < 2 && i > 0) {
    --i;
    while (i > 0 && pictures_[i].position.secondField) --i;  // the first picture of the frame
    if (pictures_[i].codingType == PICTURE_I) ++intraSeen;
  }
  return &pictures_[i];
}
