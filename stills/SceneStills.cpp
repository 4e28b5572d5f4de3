// The scenes job of SceneStills.h: one coarse scan of the range that decodes
// its intra and predicted pictures only (a B picture is parsed past), feeds
// them to the shot detector and measures them (a 48-sample signature, the
// spread and, for `best`, the sharpness: a few dozen bytes a frame, so a
// two-hour film stays small); then a short decode of every frame around
// each change found, which puts it on its frame; then one seek per still
// to write it.
#include "stills/SceneStills.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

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

// The coarse scan: every frame the walk decodes goes to the detector and is
// measured.
class CoarseSink : public IScanSink {
 public:
  CoarseSink(FrameRecords& records, const ShotDetectorSettings& settings, bool sharpness)
      : records_(records), detector_(settings), sharpness_(sharpness) {}
  void Frame(const ScanFrame& f) override {
    if (records_.At(f.index) == nullptr) return;
    MakeLumaThumb(f.luma, f.width, f.height, &thumb_);
    detector_.Push(f.index, thumb_);
    records_.Measure(f, thumb_, sharpness_);
    ++frames_;
  }
  CShotDetector& Detector() { return detector_; }
  int32_t Frames() const { return frames_; }

 private:
  FrameRecords& records_;
  CShotDetector detector_;
  bool sharpness_;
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
    MakeLumaThumb(f.luma, f.width, f.height, &thumb);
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
  void FrameDecoded(int32_t, const uint8_t* const[3], const uint16_t[3], const uint16_t[3], bool) override {}

 private:
  IJobHost& outer_;
};

void AddDamage(const JobSummary& from, std::unordered_set<int32_t>* damaged) {
  for (const PictureDamage& d : from.damage)
    if (d.inRange) damaged->insert(d.index);
}

// The first frame of the new shot, where the coarse scan saw the change
// between c.after and c.frame with frames between them unseen: every frame
// of that span is decoded. A cut is the largest change between consecutive
// frames; a gradual change ends at the first frame that looks as the end of
// the transition does.
int32_t RefineChange(const std::string& path, const ShotChange& c, FrameRecords& records, bool sharpness,
                     IJobHost& host, std::unordered_set<int32_t>* damaged) {
  if (c.frame - c.after <= 1) return c.frame;
  RefineSink sink(records, sharpness);
  QuietScanHost quiet(host);
  const ScanOutcome outcome = ScanFrames(path, c.after, c.frame, sink, quiet);
  AddDamage(outcome.summary, damaged);
  const size_t n = sink.indices.size();
  if (n < 2 || sink.indices.front() != c.after || sink.indices.back() != c.frame) return c.frame;
  if (!c.gradual) {
    size_t best = n - 1;
    double largest = -1;
    for (size_t i = 1; i < n; ++i) {
      const double d = ThumbDifference(sink.thumbs[i - 1], sink.thumbs[i]);
      if (d > largest) {
        largest = d;
        best = i;
      }
    }
    return sink.indices[best];
  }
  const LumaThumb& last = sink.thumbs.back();
  const double span = ThumbDifference(sink.thumbs.front(), last);
  for (size_t i = 1; i < n; ++i)
    if (ThumbDifference(sink.thumbs[i], last) <= 0.25 * span) return sink.indices[i];
  return c.frame;
}

}  // namespace

SceneScan FindSceneStills(const std::string& path, int32_t start, int32_t end, double framesPerSecond,
                          const SceneOptions& options, IJobHost& host) {
  SceneScan scan;
  if (end < start) return scan;
  const double fps = framesPerSecond > 0 ? framesPerSecond : 25.0;
  ShotDetectorSettings settings;
  settings.framesPerSecond = fps;
  settings.sensitivity = options.sensitivity;
  FrameRecords records(start, end);
  // The coarse scan decodes the intra and predicted pictures only; the
  // changes it finds are placed on their frame by a refinement.
  CoarseSink sink(records, settings, options.best);
  const ScanOutcome outcome = ScanFrames(path, start, end, sink, host, true);
  scan.jobResult = outcome.jobResult;
  scan.summary = outcome.summary;
  scan.framesScanned = scan.summary.framesShown;
  sink.Detector().Finish();
  if (sink.Frames() == 0) return scan;
  const int32_t last = scan.summary.lastIndex >= start ? std::min(end, scan.summary.lastIndex) : end;
  auto stopped = [&] { return scan.summary.stopped || JobState.load() == JOB_STOP || host.StopWanted(); };

  // Damaged pictures are never a still.
  std::unordered_set<int32_t> damaged;
  AddDamage(scan.summary, &damaged);

  // The shots: a change too close to the one before it starts no shot.
  const int32_t minShot = static_cast<int32_t>(std::lround(std::max(0.0, options.minShotSeconds) * fps));
  std::vector<SceneShot> shots;
  SceneShot first;
  first.start = start;
  shots.push_back(first);
  for (const ShotChange& c : sink.Detector().Changes()) {
    if (stopped()) {
      scan.summary.stopped = true;
      break;
    }
    if (c.frame <= shots.back().start || c.frame > last) continue;
    const int32_t frame = RefineChange(path, c, records, options.best, host, &damaged);
    if (frame <= shots.back().start || frame - shots.back().start < minShot) continue;
    SceneShot s;
    s.start = frame;
    s.gradual = c.gradual;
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
  void FrameDecoded(int32_t, const uint8_t* const[3], const uint16_t[3], const uint16_t[3], bool) override {}
  void PictureWritten(const std::string& path, int32_t index) override { outer_.PictureWritten(path, index); }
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
  p.saveType = 1;
  StillWriterHost writer(host);
  for (int32_t f : frames) {
    if (JobState.load() == JOB_STOP || host.StopWanted()) {
      summary->stopped = true;
      break;
    }
    JobSummary s;
    ExtractFrames(path, f, f, f, writer, false, false, p, &s);
    summary->framesShown += s.framesShown;
    summary->filesWritten += s.filesWritten;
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
