// The scenes job of SceneStills.h, from coarse to fine, on the frames'
// luma at 1/8 scale that the decoder's reduced mode estimates from the
// parsed blocks (no inverse transform, no prediction at full size): a pass
// over the range that reads its intra pictures only (P and B pictures are
// parsed past) and marks where one differs from the one before more than
// the recent level; a pass over those places that reads the intra and
// predicted pictures, feeds them to the shot detector and measures them (a
// 48-sample signature and the spread: a few dozen bytes a frame, so a
// two-hour film stays small); a short reduced walk over every frame around
// each change found, which puts it on its frame; for `best` a full decode
// of each shot's first second, for the sharpness; then one seek per still
// to write it, decoded in full. SceneOptions::reducedScan false decodes
// the passes in full instead.
#include "stills/SceneStills.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <thread>
#include <unordered_set>

#include <sys/stat.h>

#include "extract/FrameSource.h"
#include "extract/ThreadBudget.h"

#include "stills/FrameScan.h"

namespace {

struct FrameRecord {
  FrameSignature signature{};
  int16_t spread = 0;
  bool seen = false;
  float sharpness = 0;
};

// The measures of the frames of a range, by frame index: those of the
// coarse scan (the intra and predicted frames) and those the refinements
// decoded.
class FrameRecords {
 public:
  FrameRecords(int32_t start, int32_t end) : start_(start), records_(static_cast<size_t>(end - start + 1)) {}
  FrameRecord* At(int32_t index) {
    if (index < start_ || index - start_ >= static_cast<int32_t>(records_.size())) return nullptr;
    return &records_[static_cast<size_t>(index - start_)];
  }
  const FrameRecord* Seen(int32_t index) const {
    if (index < start_ || index - start_ >= static_cast<int32_t>(records_.size())) return nullptr;
    const FrameRecord& r = records_[static_cast<size_t>(index - start_)];
    return r.seen ? &r : nullptr;
  }
  void Measure(const ScanFrame& f, const LumaThumb& thumb, bool sharpness) {
    FrameRecord* r = At(f.index);
    if (r == nullptr) return;
    r->signature = SignatureOf(thumb);
    r->spread = static_cast<int16_t>(LumaSpread(thumb.samples.data(), thumb.width, thumb.height));
    if (sharpness) r->sharpness = static_cast<float>(LaplacianVariance(f.luma, f.width, f.height));
    r->seen = true;
  }

 private:
  int32_t start_;
  std::vector<FrameRecord> records_;
};

// The small picture of a scanned frame: a reduced scan's frame is one.
void ThumbOf(const ScanFrame& f, LumaThumb* thumb) {
  if (!f.reduced) {
    MakeLumaThumb(f.luma, f.width, f.height, thumb);
    return;
  }
  thumb->width = f.width;
  thumb->height = f.height;
  thumb->samples.assign(f.luma, f.luma + static_cast<size_t>(f.width) * f.height);
}

// The coarse scan: every frame the walk decodes goes to the detector and is
// measured.
// measured. A run of a scan cut into runs also sees some frames on either
// side of its own (for the level of change at its start and the
// transitions across its end); it measures only its own.
class CoarseSink : public IScanSink {
 public:
  CoarseSink(FrameRecords& records, const ShotDetectorSettings& settings, bool sharpness, int32_t first,
             int32_t last)
      : records_(records), detector_(settings), sharpness_(sharpness), first_(first), last_(last) {}
  void Frame(const ScanFrame& f) override {
    if (records_.At(f.index) == nullptr) return;
    ThumbOf(f, &thumb_);
    detector_.Push(f.index, thumb_);
    if (f.index < first_ || f.index > last_) return;
    // The sharpness needs the frame at full size: a reduced scan leaves it
    // to the decode of the shot's first second.
    records_.Measure(f, thumb_, sharpness_ && !f.reduced);
    ++frames_;
  }
  CShotDetector& Detector() { return detector_; }
  int32_t Frames() const { return frames_; }

 private:
  FrameRecords& records_;
  CShotDetector detector_;
  bool sharpness_;
  int32_t first_, last_;
  LumaThumb thumb_;
  int32_t frames_ = 0;
};

// A refinement: every frame of a short range, its small picture kept.
class RefineSink : public IScanSink {
 public:
  RefineSink(FrameRecords& records, bool sharpness) : records_(records), sharpness_(sharpness) {}
  void Frame(const ScanFrame& f) override {
    if (records_.At(f.index) == nullptr) return;
    LumaThumb thumb;
    ThumbOf(f, &thumb);
    records_.Measure(f, thumb, sharpness_);
    indices.push_back(f.index);
    thumbs.push_back(std::move(thumb));
  }
  std::vector<int32_t> indices;
  std::vector<LumaThumb> thumbs;

 private:
  FrameRecords& records_;
  bool sharpness_;
};

// Passes on the stop requests and events only: a refinement is not part of
// the range's progress.
class QuietScanHost : public IJobHost {
 public:
  explicit QuietScanHost(IJobHost& outer) : outer_(outer) {}
  void PumpMessages() override { outer_.PumpMessages(); }
  bool StopWanted() const override { return outer_.StopWanted(); }
  bool WantsImages() const override { return false; }

 private:
  IJobHost& outer_;
};

void AddDamage(const JobSummary& from, std::unordered_set<int32_t>* damaged) {
  for (const PictureDamage& d : from.damage)
    if (d.inRange) damaged->insert(d.index);
}

// The change c placed on its frame, where the coarse scan saw it between
// c.after and c.frame with frames between them unseen: every frame of that
// span is decoded. A cut is the largest change between consecutive frames
// when it stands out from the others (twice the next largest); a change
// spread over the span (a fast fade seen between two decoded frames) is
// gradual, as is a gradual change: it ends at the first frame that looks
// as the end of the span does.
ShotChange RefineChange(const std::string& path, const ShotChange& c, FrameRecords& records, bool sharpness,
                        int32_t reducedRowStep, IJobHost& host, std::unordered_set<int32_t>* damaged) {
  if (c.frame - c.after <= 1) return c;
  RefineSink sink(records, sharpness && reducedRowStep == 0);
  QuietScanHost quiet(host);
  const ScanOutcome outcome = ScanFrames(path, c.after, c.frame, sink, quiet, ScanPictures::All, reducedRowStep);
  AddDamage(outcome.summary, damaged);
  const size_t n = sink.indices.size();
  if (n < 2 || sink.indices.front() != c.after || sink.indices.back() != c.frame) return c;
  ShotChange placed = c;
  if (!c.gradual) {
    size_t best = n - 1;
    double largest = -1, second = 0;
    for (size_t i = 1; i < n; ++i) {
      const double d = ThumbDifference(sink.thumbs[i - 1], sink.thumbs[i]);
      if (d > largest) {
        second = std::max(second, largest);
        largest = d;
        best = i;
      } else {
        second = std::max(second, d);
      }
    }
    if (largest >= 2.0 * second) {
      placed.frame = sink.indices[best];
      placed.transitionStart = placed.frame;
      return placed;
    }
    placed.gradual = true;
    placed.transitionStart = c.after + 1;
  }
  const LumaThumb& last = sink.thumbs.back();
  const double span = ThumbDifference(sink.thumbs.front(), last);
  for (size_t i = 1; i < n; ++i) {
    if (ThumbDifference(sink.thumbs[i], last) <= 0.25 * span) {
      placed.frame = sink.indices[i];
      return placed;
    }
  }
  return placed;
}

// The intra pass: each intra frame is measured, and its change from the
// intra frame before it in the same walk noted.
class IntraSink : public IScanSink {
 public:
  struct Sample {
    int32_t index = 0;
    double change = -1;  // -1: no intra frame before it in this walk
  };
  IntraSink(FrameRecords& records, bool sharpness) : records_(records), sharpness_(sharpness) {}
  void Frame(const ScanFrame& f) override {
    if (records_.At(f.index) == nullptr) return;
    ThumbOf(f, &thumb_);
    records_.Measure(f, thumb_, sharpness_ && !f.reduced);
    Sample s;
    s.index = f.index;
    if (!previous_.Empty()) s.change = ThumbDifference(previous_, thumb_);
    samples.push_back(s);
    std::swap(previous_, thumb_);
  }
  std::vector<Sample> samples;

 private:
  FrameRecords& records_;
  bool sharpness_;
  LumaThumb thumb_, previous_;
};

// The host of a walk on a thread of its own: it counts the frames for the
// progress the caller's thread reports, and tells a stop asked there.
class RunHost : public IJobHost {
 public:
  RunHost(std::atomic<int32_t>& shown, const std::atomic<bool>& stop) : shown_(shown), stop_(stop) {}
  bool StopWanted() const override { return stop_.load(); }
  bool WantsImages() const override { return false; }
  void FrameShown(const ShownFrame&) override { shown_.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::atomic<int32_t>& shown_;
  const std::atomic<bool>& stop_;
};

// The host of the walks on the caller's thread: the caller's host hears of
// every frame counted by all walks (when they report), and its stop
// reaches the others.
class LeadRunHost : public IJobHost {
 public:
  LeadRunHost(IJobHost& outer, std::atomic<int32_t>& shown, std::atomic<bool>& stop, bool report)
      : outer_(outer), shown_(shown), stop_(stop), report_(report) {}
  void PumpMessages() override { outer_.PumpMessages(); }
  bool StopWanted() const override {
    const bool stop = outer_.StopWanted() || JobState.load() == JOB_STOP;
    if (stop) stop_.store(true);
    return stop;
  }
  bool WantsImages() const override { return false; }
  void FrameShown(const ShownFrame& frame) override {
    shown_.fetch_add(1, std::memory_order_relaxed);
    Report(frame.index);
  }
  // Tells the caller's host of the frames counted since the last report.
  void Report(int32_t index) {
    if (!report_) return;
    const int32_t total = shown_.load(std::memory_order_relaxed);
    for (; reported_ < total; ++reported_) outer_.FrameShown(ShownFrame{.index = index});
  }

 private:
  IJobHost& outer_;
  std::atomic<int32_t>& shown_;
  std::atomic<bool>& stop_;
  bool report_;
  int32_t reported_ = 0;
};

// One walk of a scan made of several.
struct Walk {
  int32_t first = 0, last = 0;  // its own frames
  int32_t from = 0, to = 0;     // the frames walked
  IScanSink* sink = nullptr;
  ScanPictures pictures = ScanPictures::Anchors;
  int32_t reducedRowStep = 0;  // above 0: in the decoder's reduced mode (ScanFrames)
  ScanOutcome outcome;
};

// Walks on up to `threads` threads, the caller's among them: each thread
// takes the next walk not yet taken. The caller's thread, between its walks
// and while the others finish, lets the host handle its events, reports the
// frames counted (when report) and passes a stop on. True when stopped.
bool RunWalks(const std::string& path, std::vector<Walk>& walks, int32_t threads, IJobHost& host, bool report) {
  std::atomic<size_t> next{0};
  std::atomic<int32_t> shown{0};
  std::atomic<bool> stop{false};
  auto take = [&](IJobHost& h) {
    for (size_t k; !stop.load() && (k = next.fetch_add(1)) < walks.size();) {
      Walk& w = walks[k];
      w.outcome = ScanFrames(path, w.from, w.to, *w.sink, h, w.pictures, w.reducedRowStep);
    }
  };
  const size_t helpers = static_cast<size_t>(std::clamp<int64_t>(std::min<int64_t>(threads, walks.size()) - 1, 0, 64));
  std::vector<std::unique_ptr<RunHost>> hosts;
  std::vector<std::atomic<bool>> done(helpers);
  std::vector<std::thread> pool;
  // Every host is made before the first thread starts: a thread reads its
  // own through a pointer that the list's growth would not move.
  for (size_t k = 0; k < helpers; ++k) hosts.push_back(std::make_unique<RunHost>(shown, stop));
  for (size_t k = 0; k < helpers; ++k) {
    RunHost* own = hosts[k].get();
    std::atomic<bool>* finished = &done[k];
    pool.emplace_back([&take, own, finished] {
      take(*own);
      finished->store(true);
    });
  }
  LeadRunHost lead(host, shown, stop, report);
  take(lead);
  for (size_t k = 0; k < helpers; ++k) {
    while (!done[k].load()) {
      lead.PumpMessages();
      lead.StopWanted();
      lead.Report(walks.back().last);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pool[k].join();
  }
  lead.Report(walks.back().last);
  return stop.load();
}

struct CoarseResult {
  std::vector<ShotChange> changes;
  JobSummary summary;
  WalkEnd jobResult;
  int32_t framesMeasured = 0;
};

// The threads a scan of path may use: one for a track inside a disc or a
// disc image (walks read the file at several places at once, which on an
// optical drive would send its head back and forth) or for a file whose
// frames cannot be numbered; the walks number the frames as one walk does,
// and counted once here (when the time codes cannot number them) the
// numbering is remembered for all.
int32_t ScanThreads(const std::string& path, int32_t threads) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 1;
  if (threads > 1) {
    bool failed = false;
    FrameNumberingFor(path, &failed);
    if (failed) return 1;
  }
  return threads;
}

// The summary of a scan cut into runs (walks of consecutive frames, each
// counting its own first..last): frames, damage and the stop of all, and
// the end of the first run that ended before its own last frame.
void MergeRuns(const std::vector<Walk>& runs, int32_t start, JobSummary* summary) {
  JobSummary& s = *summary;
  s.lastIndex = -1;
  for (const Walk& w : runs) {
    const JobSummary& o = w.outcome.summary;
    for (const PictureDamage& d : o.damage)
      if (d.index >= w.first && d.index <= w.last) s.damage.push_back(d);
    s.stopped = s.stopped || o.stopped;
    s.decodeError = s.decodeError || o.decodeError;
    const int32_t shownTo = std::min(o.lastIndex, w.last);
    if (shownTo >= w.first) s.framesShown += shownTo - w.first + 1;
    // A run that ends before its own last frame ends the scan there.
    if (s.lastIndex == w.first - 1 || s.lastIndex < 0) {
      if (shownTo >= w.first || (s.lastIndex < 0 && w.first == start)) s.lastIndex = shownTo;
      if (o.endedEarly && o.lastIndex < w.last) {
        s.endedEarly = true;
        s.endCause = o.endCause;
        s.decodeErrorCode = o.decodeErrorCode;
      }
    }
  }
}

// The coarse scan of start..end in two passes, each in walks spread over
// the threads when the file allows. The intra pass walks the whole range
// decoding its intra frames only (in runs of at least a minute) and notes
// where one changes from the one before against the recent level: there,
// and at the range's two ends, a shot may change. The anchor pass walks
// only those places, from two seconds before to two seconds after, with
// the intra and predicted frames decoded and a shot detector of its own,
// and keeps the changes it finds. rowStep above 0: both passes decode in
// the decoder's reduced mode (ScanFrames), the frames' 1/8-scale luma
// estimated from their parsed blocks.
CoarseResult CoarseScan(const std::string& path, int32_t start, int32_t end, const ShotDetectorSettings& settings,
                        bool sharpness, int32_t rowStep, int32_t threads, int32_t runFrames, FrameRecords& records,
                        IJobHost& host) {
  const double fps = settings.framesPerSecond;
  const int64_t frames = int64_t{end} - start + 1;
  const int64_t minute = runFrames > 0 ? runFrames : std::max<int64_t>(1, std::llround(fps * 60));
  threads = ScanThreads(path, threads);
  CoarseResult result;
  JobSummary& s = result.summary;

  // The intra pass, in runs.
  const int32_t runs = static_cast<int32_t>(std::clamp<int64_t>(frames / minute, 1, std::max(1, threads)));
  std::vector<std::unique_ptr<IntraSink>> intraSinks;
  std::vector<Walk> intra(static_cast<size_t>(runs));
  for (int32_t k = 0; k < runs; ++k) {
    Walk& w = intra[static_cast<size_t>(k)];
    w.first = w.from = static_cast<int32_t>(start + frames * k / runs);
    w.last = w.to = static_cast<int32_t>(start + frames * (k + 1) / runs - 1);
    intraSinks.push_back(std::make_unique<IntraSink>(records, sharpness));
    w.sink = intraSinks.back().get();
    w.pictures = ScanPictures::Intra;
    w.reducedRowStep = rowStep;
  }
  const bool stopped = RunWalks(path, intra, threads, host, true);
  MergeRuns(intra, start, &s);
  s.stopped = s.stopped || stopped;
  result.jobResult = intra.back().outcome.jobResult;
  if (s.stopped || s.lastIndex < start) {
    s.damagedPictures = static_cast<int32_t>(s.damage.size());
    return result;
  }
  const int32_t last = std::min(end, s.lastIndex);

  // Where a shot may change: an intra frame whose change from the one
  // before stands above the recent level (as the detector's low threshold
  // says) or is as large as a cut, with an intra frame on either side, and
  // the range's ends.
  std::vector<IntraSink::Sample> samples;
  for (const auto& sink : intraSinks)
    for (const IntraSink::Sample& x : sink->samples)
      if (x.index <= last) samples.push_back(x);
  const CShotDetector thresholds(settings);
  std::vector<FrameRange> places;
  auto place = [&](int32_t from, int32_t to) { places.push_back({std::max(start, from), std::min(last, to)}); };
  if (samples.empty()) {
    place(start, last);
  } else {
    place(start, samples[std::min<size_t>(1, samples.size() - 1)].index);
    place(samples[samples.size() >= 2 ? samples.size() - 2 : 0].index, last);
    std::deque<double> recent;
    for (size_t i = 0; i < samples.size(); ++i) {
      double level = 0;
      if (!recent.empty()) {
        std::vector<double> v(recent.begin(), recent.end());
        std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(v.size() / 2), v.end());
        level = v[v.size() / 2];
      }
      const double d = samples[i].change;
      // Against motion an intra frame apart weighs more than against a
      // frame apart, so a change as large as the smallest cut is looked at
      // too, whatever the level.
      if (d < 0 || d > thresholds.LowThreshold(level) || d >= thresholds.HighThreshold(0)) {
        place(samples[i >= 2 ? i - 2 : 0].index, i + 1 < samples.size() ? samples[i + 1].index : last);
      }
      if (d >= 0) {
        recent.push_back(d);
        if (recent.size() > 8) recent.pop_front();
      }
    }
  }
  // Places closer than two margins are walked as one, so that no two walks
  // measure the same frame.
  const int32_t margin = static_cast<int32_t>(std::lround(fps * 2));
  std::sort(places.begin(), places.end(), [](const FrameRange& a, const FrameRange& b) { return a.start < b.start; });
  std::vector<FrameRange> merged;
  for (const FrameRange& p : places) {
    if (!merged.empty() && p.start - merged.back().end <= 2 * margin + 1) {
      merged.back().end = std::max(merged.back().end, p.end);
    } else {
      merged.push_back(p);
    }
  }

  // The anchor pass over those places.
  std::vector<std::unique_ptr<CoarseSink>> anchorSinks;
  std::vector<Walk> anchors(merged.size());
  for (size_t k = 0; k < merged.size(); ++k) {
    Walk& w = anchors[k];
    w.first = merged[k].start;
    w.last = merged[k].end;
    w.from = std::max(start, w.first - margin);
    w.to = std::min(last, w.last + margin);
    anchorSinks.push_back(std::make_unique<CoarseSink>(records, settings, sharpness, w.from, w.to));
    w.sink = anchorSinks.back().get();
    w.pictures = ScanPictures::Anchors;
    w.reducedRowStep = rowStep;
  }
  s.stopped = RunWalks(path, anchors, threads, host, false);
  for (size_t k = 0; k < anchors.size(); ++k) {
    CShotDetector& detector = anchorSinks[k]->Detector();
    detector.Finish();
    for (const ShotChange& c : detector.Changes())
      if (c.frame >= anchors[k].from && c.frame <= anchors[k].to) result.changes.push_back(c);
    for (const PictureDamage& d : anchors[k].outcome.summary.damage) s.damage.push_back(d);
    result.framesMeasured += anchorSinks[k]->Frames();
    s.stopped = s.stopped || anchors[k].outcome.summary.stopped;
  }
  std::sort(result.changes.begin(), result.changes.end(),
            [](const ShotChange& a, const ShotChange& b) { return a.frame < b.frame; });
  s.damagedPictures = static_cast<int32_t>(s.damage.size());
  return result;
}

}  // namespace

SceneScan FindSceneStills(const std::string& path, int32_t start, int32_t end, double rate,
                          const SceneOptions& options, IJobHost& host) {
  SceneScan scan;
  if (end < start) return scan;
  const double fps = rate > 0 ? rate : 25.0;
  ShotDetectorSettings settings;
  settings.framesPerSecond = fps;
  settings.sensitivity = options.sensitivity;
  FrameRecords records(start, end);
  // The coarse scan decodes the intra and predicted pictures only; the
  // changes it finds are placed on their frame by a refinement.
  const int32_t threads = options.threads > 0 ? options.threads : AvailableCpus();
  const int32_t rowStep = options.reducedScan ? std::max(1, options.reducedRowStep) : 0;
  CoarseResult coarse =
      CoarseScan(path, start, end, settings, options.best, rowStep, threads, options.runFrames, records, host);
  scan.jobResult = coarse.jobResult;
  scan.summary = std::move(coarse.summary);
  scan.framesScanned = scan.summary.framesShown;
  if (coarse.framesMeasured == 0) return scan;
  const int32_t last = scan.summary.lastIndex >= start ? std::min(end, scan.summary.lastIndex) : end;
  auto stopped = [&] { return scan.summary.stopped || JobState.load() == JOB_STOP || host.StopWanted(); };

  // Damaged pictures are never a still.
  std::unordered_set<int32_t> damaged;
  AddDamage(scan.summary, &damaged);

  // The shots: a change too close to the one before it starts no shot.
  const int32_t minShot = static_cast<int32_t>(std::lround(std::max(0.0, options.minShotSeconds) * fps));
  // As long as the detector lets a transition pause (a fifth of a second).
  const int32_t maxPause = std::max(2, static_cast<int32_t>(std::lround(fps / 5.0))) + 1;
  std::vector<SceneShot> shots;
  SceneShot first;
  first.start = start;
  shots.push_back(first);
  for (const ShotChange& c : coarse.changes) {
    if (stopped()) {
      scan.summary.stopped = true;
      break;
    }
    if (c.frame <= shots.back().start || c.frame > last) continue;
    const ShotChange placed = RefineChange(path, c, records, options.best, rowStep, host, &damaged);
    // A gradual change that begins within a few frames of the end of the
    // one before it goes on from it: a fade out, a pause in black and a
    // fade in are one change.
    if (placed.gradual && shots.size() > 1 && shots.back().gradual &&
        placed.transitionStart - shots.back().start <= maxPause) {
      shots.back().start = std::max(shots.back().start, placed.frame);
      continue;
    }
    if (placed.frame <= shots.back().start || placed.frame - shots.back().start < minShot) continue;
    SceneShot s;
    s.start = placed.frame;
    s.gradual = placed.gradual;
    shots.push_back(s);
  }
  for (size_t i = 0; i < shots.size(); ++i) shots[i].end = i + 1 < shots.size() ? shots[i + 1].start - 1 : last;

  const int32_t firstSecond = std::max(1, static_cast<int32_t>(std::lround(fps)));
  std::vector<FrameSignature> written;  // signatures of the stills kept
  std::vector<size_t> writtenShot;
  for (size_t i = 0; i < shots.size() && !scan.summary.stopped; ++i) {
    SceneShot& s = shots[i];
    const int32_t secondEnd = std::min(s.end, s.start + firstSecond - 1);
    if (options.best) {
      // Every frame of the shot's first second, for its sharpness.
      if (stopped()) {
        scan.summary.stopped = true;
        break;
      }
      RefineSink second(records, true);
      QuietScanHost quiet(host);
      AddDamage(ScanFrames(path, s.start, secondEnd, second, quiet).summary, &damaged);
    }
    const FrameRecord* chosen = nullptr;
    for (int32_t f = s.start; f <= s.end; ++f) {
      const FrameRecord* r = records.Seen(f);
      if (r == nullptr || damaged.count(f) != 0 || r->spread < options.spreadFloor) continue;
      if (!options.best) {
        s.still = f;
        chosen = r;
        break;
      }
      // The sharpest of the first second, or else the first usable frame.
      if (chosen == nullptr || (f <= secondEnd && r->sharpness > chosen->sharpness)) {
        s.still = f;
        chosen = r;
      }
      if (f >= secondEnd) break;
    }
    if (chosen == nullptr) continue;
    for (size_t k = 0; k < written.size(); ++k) {
      if (SignatureDifference(written[k], chosen->signature) < options.duplicateThreshold) {
        s.duplicateOf = static_cast<int32_t>(writtenShot[k]);
        break;
      }
    }
    if (s.duplicateOf < 0) {
      written.push_back(chosen->signature);
      writtenShot.push_back(i);
    }
  }
  scan.shots = std::move(shots);
  return scan;
}

std::vector<int32_t> SceneStillFrames(const SceneScan& scan) {
  std::vector<int32_t> frames;
  for (const SceneShot& s : scan.shots)
    if (s.still >= 0 && s.duplicateOf < 0) frames.push_back(s.still);
  return frames;
}

namespace {

// Passes the pictures' reports on; converts nothing for display.
class StillWriterHost : public IJobHost {
 public:
  explicit StillWriterHost(IJobHost& outer) : outer_(outer) {}
  void PumpMessages() override { outer_.PumpMessages(); }
  bool StopWanted() const override { return outer_.StopWanted(); }
  bool WantsImages() const override { return false; }
  // Each still's frame, once, as the outer host would be told of it.
  void FrameShown(const ShownFrame& frame) override { outer_.FrameShown(frame); }
  void PictureWritten(const std::string& path, int32_t index) override { outer_.PictureWritten(path, index); }
  void PictureKept(const std::string& path, int32_t index) override { outer_.PictureKept(path, index); }
  void PictureNotWritten(const std::string& path, int32_t index, const std::string& why) override {
    outer_.PictureNotWritten(path, index, why);
  }
  void PicturesCannotBeWritten(const std::string& path, int32_t index, const std::string& why) override {
    outer_.PicturesCannotBeWritten(path, index, why);
  }

 private:
  IJobHost& outer_;
};

}  // namespace

void WriteSceneStills(const std::string& path, const std::vector<int32_t>& frames, const JobParameters& params,
                      IJobHost& host, JobSummary* summary) {
  JobParameters p = params;
  p.writeFiles = true;
  p.everyN = 0;
  p.saveType = SaveType::EveryNth;
  StillWriterHost writer(host);
  for (int32_t f : frames) {
    if (JobState.load() == JOB_STOP || host.StopWanted()) {
      summary->stopped = true;
      break;
    }
    JobSummary s;
    ExtractFrames(path, f, f, f, writer, p, &s);
    summary->framesShown += s.framesShown;
    summary->filesWritten += s.filesWritten;
    summary->filesKept += s.filesKept;
    summary->filesFailed += s.filesFailed;
    if (summary->firstFailure.empty()) summary->firstFailure = s.firstFailure;
    if (s.framesShown > 0) summary->lastIndex = s.lastIndex;
    if (s.stopped) summary->stopped = true;
    if (s.writesAbandoned) {
      summary->writesAbandoned = true;
      summary->abandonReason = s.abandonReason;
      break;
    }
    if (s.stopped) break;
  }
}
