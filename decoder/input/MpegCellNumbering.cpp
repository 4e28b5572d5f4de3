// Numbering and seeking by cells (see the header).
#include "decoder/input/MpegCellNumbering.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "decoder/input/MpegFrameIndex.h"
#include "decoder/input/MpegLayer.h"

namespace {

// B pictures carry smaller numbers than the reference picture before them
// in coded order; a sample may land on either.
constexpr int32_t kReorderSlack = 8;
// Places sampled inside a cell between its first and its last picture, and
// how far a sample's share of the cell's frames may lie from its share of
// the cell's bytes before the bit rate alone cannot explain it.
constexpr int kSamples = 3;
constexpr double kShareTolerance = 0.6;
// The last frames of a cell that must all be found among its last pictures
// (a cell cut inside its last GOP has lost the B frames before its last
// reference frame in display order).
constexpr int32_t kTailFrames = 4;
constexpr int kTailPictures = 12;
// Bounds of a seek: GOPs looked at through the entries, byte landings, and
// steps from picture to picture after landing (at least a cell's frames).
constexpr int kMaxEntryProbes = 48;
constexpr int kMaxRefinements = 8;
constexpr int32_t kNearFrames = 16;
constexpr int32_t kMaxSteps = 4096;

int64_t PlaceOf(const CMpegLayer& layer) { return CMpegFrameIndex::PlaceOf(layer.position); }

// Puts the layer on the first picture after the first packet of its stream
// that begins at or after `at`. MPEG_OK only when a GOP header comes before
// that picture there (the layer then knows the picture's time code);
// MPEG_END, with the layer on its picture before, when no picture follows.
MpegResult FirstPictureFrom(CMpegLayer& layer, int64_t at) {
  layer.reader.ResetStatus();
  MpegPacket packet;
  const MpegResult found = layer.reader.FindPayloadForward(at, &packet);
  if (found != MPEG_OK) return found < 0 && found != MPEG_END ? found : MPEG_END;
  if (layer.reader.SetPosition(packet, 0) < 0) return MPEG_END;
  const MpegResult r = layer.FindNextPicture(0, true, 1);
  if (r != MPEG_OK) return r;
  return layer.headers.timeCodeValid ? MPEG_OK : MPEG_END;
}

}  // namespace

const CMpegCellNumbering::Cell* CMpegCellNumbering::CellAt(int64_t place) const {
  auto it = std::upper_bound(cells_.begin(), cells_.end(), place, [](int64_t p, const Cell& c) { return p < c.begin; });
  if (it == cells_.begin()) return nullptr;
  --it;
  return place < it->end ? &*it : nullptr;
}

const CMpegCellNumbering::Cell& CMpegCellNumbering::CellOf(int32_t n) const {
  auto it = std::upper_bound(cells_.begin(), cells_.end(), n, [](int32_t v, const Cell& c) { return v < c.firstIndex; });
  return it == cells_.begin() ? cells_.front() : *(it - 1);
}

bool CMpegCellNumbering::CheckCell(CMpegLayer& layer, Cell& cell) const {
  // A GOP header before the cell's first picture: every picture of the cell
  // takes its time code from a GOP of its own cell.
  if (FirstPictureFrom(layer, cell.begin) != MPEG_OK) return false;
  cell.firstPlace = PlaceOf(layer);
  if (cell.firstPlace >= cell.end) return false;
  cell.firstNumber = layer.TimeCodeFrames(layer.headers.timeCode);
  // The last frame: that of the last picture, or the reference frame after
  // it in display order when it is a B picture.
  int32_t f = 0;
  if (layer.GoToFrameBefore(cell.end, &f) != MPEG_OK || PlaceOf(layer) < cell.firstPlace) return false;
  const int32_t last = layer.headers.picture_coding_type == PICTURE_B ? f + 1 : f;
  if (static_cast<int64_t>(last) - cell.firstNumber + 1 != cell.frames) return false;
  std::vector<int32_t> seen{f};
  for (int i = 1; i < kTailPictures; ++i) {
    int32_t n = 0;
    if (layer.PrevPicture() != MPEG_OK || PlaceOf(layer) < cell.firstPlace || layer.GetFrameNumber(&n) != MPEG_OK) break;
    seen.push_back(n);
  }
  for (int32_t j = 0; j < kTailFrames && last - j >= cell.firstNumber; ++j) {
    if (std::find(seen.begin(), seen.end(), last - j) == seen.end()) return false;
  }
  // The numbers grow along the cell where its bytes put them.
  int32_t highest = cell.firstNumber;
  const int64_t span = cell.end - cell.firstPlace;
  for (int k = 1; k <= kSamples; ++k) {
    const int64_t e = cell.firstPlace + span * k / (kSamples + 1);
    int32_t g = 0;
    if (layer.FrameNumberBefore(e, &g) != MPEG_OK) return false;
    if (g < cell.firstNumber - kReorderSlack || g > last + kReorderSlack || g < highest - kReorderSlack) return false;
    highest = std::max(highest, g);
    if (cell.frames > 4 * kReorderSlack) {
      const double byteShare = static_cast<double>(e - cell.firstPlace) / static_cast<double>(span);
      const double frameShare = static_cast<double>(g - cell.firstNumber) / static_cast<double>(cell.frames);
      if (std::fabs(frameShare - byteShare) > kShareTolerance) return false;
    }
  }
  return true;
}

bool CMpegCellNumbering::Build(CMpegLayer& layer, std::vector<MpegCell> cells) {
  cells_.clear();
  frames_ = 0;
  if (!layer.reader.IsSystemStream() || cells.empty() || layer.FileLength() != cells.back().end) return false;
  const MpegPictureSnapshot snap = layer.TakeSnapshot();
  bool sound = true;
  int64_t at = 0;
  for (MpegCell& in : cells) {
    if (in.begin != at || in.end <= in.begin || in.frames <= 0 || in.frames > INT32_MAX / 4) {
      sound = false;
      break;
    }
    at = in.end;
    Cell cell;
    cell.begin = in.begin;
    cell.end = in.end;
    cell.frames = static_cast<int32_t>(in.frames);
    for (const int64_t e : in.entries) {
      if (e >= in.begin && e < in.end) cell.entries.push_back(e);
    }
    std::sort(cell.entries.begin(), cell.entries.end());
    if (!CheckCell(layer, cell)) {
      sound = false;
      break;
    }
    cells_.push_back(std::move(cell));
  }
  if (sound) {
    // The leading B pictures of an open first GOP are not numbered (the
    // layer's first frame is the reference frame after them).
    const int32_t shift = layer.firstFrame - cells_.front().firstNumber;
    int64_t index = -shift;
    for (Cell& c : cells_) {
      c.firstIndex = static_cast<int32_t>(index);
      index += c.frames;
    }
    sound = shift >= 0 && shift <= kReorderSlack && index > 0 && index <= INT32_MAX / 2;
    if (sound) frames_ = static_cast<int32_t>(index);
  }
  if (layer.RestoreSnapshot(snap) != MPEG_OK) sound = false;
  if (!sound) {
    cells_.clear();
    frames_ = 0;
  }
  return sound;
}

bool CMpegCellNumbering::IndexOf(CMpegLayer& layer, int32_t* index) const {
  const Cell* cell = CellAt(PlaceOf(layer));
  int32_t f = 0;
  if (cell == nullptr || layer.GetFrameNumber(&f) != MPEG_OK) return false;
  *index = cell->firstIndex + (f - cell->firstNumber);
  return true;
}

MpegResult CMpegCellNumbering::LandOnEntry(CMpegLayer& layer, const Cell& cell, int k, int32_t* gopFirst) const {
  const MpegResult r = FirstPictureFrom(layer, k < 0 ? cell.begin : cell.entries[static_cast<size_t>(k)]);
  if (r != MPEG_OK) return r;
  const int64_t place = PlaceOf(layer);
  if (place < cell.firstPlace || place >= cell.end) return MPEG_END;
  *gopFirst = cell.firstIndex + (layer.TimeCodeFrames(layer.headers.timeCode) - cell.firstNumber);
  return MPEG_OK;
}

MpegResult CMpegCellNumbering::Seek(CMpegLayer& layer, int32_t n) const {
  if (n < 0 || n >= frames_) {
    layer.state = MPEG_E_STATE;
    return MPEG_END;
  }
  const MpegPictureSnapshot snap = layer.TakeSnapshot();
  auto back = [&]() { return layer.RestoreSnapshot(snap) == MPEG_OK ? MPEG_END : MPEG_E_NO_PICTURE; };
  const Cell& cell = CellOf(n);
  bool landed = false;
  if (!cell.entries.empty()) {
    // An interpolation search among the entries for the last GOP that
    // begins at or before n: lo and hi bracket it (-1: the cell's first
    // picture; the entry count: the cell's end). A GOP that does not lie
    // between the two (an address map that does not fit the stream) ends
    // the search, and the landing goes by bytes instead.
    int lo = -1;
    int hi = static_cast<int>(cell.entries.size());
    int32_t lowFirst = cell.firstIndex;
    int32_t highFirst = cell.firstIndex + cell.frames;
    bool fits = true;
    for (int probe = 0; hi - lo > 1 && probe < kMaxEntryProbes; ++probe) {
      const int64_t guess = lo + 1 + static_cast<int64_t>(n - lowFirst) * (hi - lo - 1) / std::max(1, highFirst - lowFirst);
      const int k = static_cast<int>(std::clamp<int64_t>(guess, lo + 1, hi - 1));
      int32_t g = 0;
      const MpegResult r = LandOnEntry(layer, cell, k, &g);
      if (r < 0) return r;
      if (r != MPEG_OK || g < lowFirst || g > highFirst) {
        fits = false;
        break;
      }
      if (g <= n) {
        lo = k;
        lowFirst = g;
      } else {
        hi = k;
        highFirst = g;
      }
    }
    int32_t g = 0;
    if (fits) {
      const MpegResult r = LandOnEntry(layer, cell, lo, &g);
      if (r < 0) return r;
      landed = r == MPEG_OK;
    }
  }
  int32_t index = 0;
  if (!landed) {
    // The place the cell's bytes per frame give, refined from the distance
    // measured between landings (a secant step).
    const int64_t low = cell.firstPlace + 1;
    const double perFrame = static_cast<double>(cell.end - cell.firstPlace) / cell.frames;
    auto land = [&](int64_t e) -> MpegResult {
      int32_t f = 0;
      MpegResult r = layer.GoToFrameBefore(e, &f);
      if (r != MPEG_OK) return r < 0 ? r : back();
      if (PlaceOf(layer) < cell.firstPlace) {
        // A second field is taken for the file's first frame when its
        // number lies below that frame's (time codes of a cell lower than
        // those of the first): the cell's first picture instead.
        r = LandOnEntry(layer, cell, -1, &f);
        if (r != MPEG_OK) return r < 0 ? r : back();
      }
      return IndexOf(layer, &index) ? MPEG_OK : back();
    };
    int64_t e = std::clamp<int64_t>(low + static_cast<int64_t>((n - cell.firstIndex) * perFrame), low, cell.end);
    MpegResult r = land(e);
    if (r != MPEG_OK) return r;
    int64_t bestE = e;
    int32_t bestDistance = std::abs(n - index);
    int64_t prevAt = -1;
    int32_t prevIndex = 0;
    for (int i = 0; i < kMaxRefinements && bestDistance > kNearFrames; ++i) {
      const int64_t at = PlaceOf(layer);
      double rate = perFrame;
      if (prevAt >= 0 && index != prevIndex) {
        const double measured = static_cast<double>(at - prevAt) / (index - prevIndex);
        if (measured > 0) rate = measured;
      }
      prevAt = at;
      prevIndex = index;
      const int64_t next = std::clamp<int64_t>(at + static_cast<int64_t>((n - index) * rate), low, cell.end);
      if (next == e) break;
      e = next;
      r = land(e);
      if (r != MPEG_OK) return r;
      if (std::abs(n - index) >= bestDistance) {
        r = land(bestE);
        if (r != MPEG_OK) return r;
        break;
      }
      bestDistance = std::abs(n - index);
      bestE = e;
    }
  } else if (!IndexOf(layer, &index)) {
    return back();
  }

  // Picture by picture, as a seek by time codes finishes (MpegSeeking.cpp):
  // forwards over at most one reference picture past n, then backwards.
  // Enough steps to cross the cell from its first picture.
  const int32_t maxSteps = std::max(kMaxSteps, cell.frames + 4 * kReorderSlack);
  int32_t steps = 0;
  bool overshot = false;
  for (;;) {
    if (index == n) return MPEG_OK;
    if (index > n) {
      if (layer.headers.picture_coding_type == PICTURE_B || overshot) break;
      overshot = true;
    }
    if (++steps > maxSteps) return back();
    const MpegResult r = layer.NextFrame();
    if (r < 0) return r;
    if (r != MPEG_OK) break;
    if (!IndexOf(layer, &index)) return back();
  }
  if (!IndexOf(layer, &index)) return back();
  for (;;) {
    if (index == n) return MPEG_OK;
    if (index < n && layer.headers.picture_coding_type != PICTURE_B) {
      // The nearest reference picture below n: n's picture is not there.
      layer.state = MPEG_E_STREAM;
      return MPEG_END;
    }
    if (++steps > maxSteps) return back();
    const MpegResult r = layer.PrevFrame();
    if (r < 0) return r;
    if (r != MPEG_OK) return back();
    if (!IndexOf(layer, &index)) return back();
  }
}
