// The scenes job of SceneStills.h in two walks: one scan of the range that
// feeds the shot detector and measures every frame (a 48-sample signature,
// the luma spread and, for `best`, the sharpness: a few dozen bytes a frame,
// so a two-hour film stays small), then one seek per still to write it.
#include "stills/SceneStills.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "stills/FrameScan.h"

namespace {

struct FrameRecord {
  FrameSignature signature;
  int32_t spread = 0;
  float sharpness = 0;
  bool seen = false;
};

class MeasuringSink : public IScanSink {
 public:
  MeasuringSink(int32_t start, int32_t end, const ShotDetectorSettings& settings, bool sharpness)
      : start_(start), detector_(settings), sharpness_(sharpness) {
    records_.resize(static_cast<size_t>(end - start + 1));
  }
  void Frame(const ScanFrame& f) override {
    if (f.index < start_ || f.index - start_ >= static_cast<int32_t>(records_.size())) return;
    MakeLumaThumb(f.luma, f.width, f.height, &thumb_);
    detector_.Push(f.index, thumb_);
    FrameRecord& r = records_[static_cast<size_t>(f.index - start_)];
    r.signature = SignatureOf(thumb_);
    r.spread = LumaSpread(f.luma, f.width, f.height);
    if (sharpness_) r.sharpness = static_cast<float>(LaplacianVariance(f.luma, f.width, f.height));
    r.seen = true;
    ++frames_;
  }
  CShotDetector& Detector() { return detector_; }
  const FrameRecord* Record(int32_t index) const {
    if (index < start_ || index - start_ >= static_cast<int32_t>(records_.size())) return nullptr;
    const FrameRecord& r = records_[static_cast<size_t>(index - start_)];
    return r.seen ? &r : nullptr;
  }
  int32_t Frames() const { return frames_; }

 private:
  int32_t start_;
  CShotDetector detector_;
  bool sharpness_;
  LumaThumb thumb_;
  std::vector<FrameRecord> records_;
  int32_t frames_ = 0;
};

}  // namespace

SceneScan FindSceneStills(const std::string& path, int32_t start, int32_t end, double framesPerSecond,
                          const SceneOptions& options, IJobHost& host) {
  SceneScan scan;
  if (end < start) return scan;
  const double fps = framesPerSecond > 0 ? framesPerSecond : 25.0;
  ShotDetectorSettings settings;
  settings.framesPerSecond = fps;
  settings.sensitivity = options.sensitivity;
  MeasuringSink sink(start, end, settings, options.best);
  const ScanOutcome outcome = ScanFrames(path, start, end, sink, host);
  scan.jobResult = outcome.jobResult;
  scan.summary = outcome.summary;
  scan.framesScanned = sink.Frames();
  sink.Detector().Finish();
  if (sink.Frames() == 0) return scan;
  const int32_t last = scan.summary.lastIndex >= start ? std::min(end, scan.summary.lastIndex) : end;

  // The shots: a change too close to the one before it starts no shot.
  const int32_t minShot = static_cast<int32_t>(std::lround(std::max(0.0, options.minShotSeconds) * fps));
  std::vector<SceneShot> shots;
  SceneShot first;
  first.start = start;
  shots.push_back(first);
  for (const ShotChange& c : sink.Detector().Changes()) {
    if (c.frame <= shots.back().start || c.frame > last) continue;
    if (c.frame - shots.back().start < minShot) continue;
    SceneShot s;
    s.start = c.frame;
    s.gradual = c.gradual;
    shots.push_back(s);
  }
  for (size_t i = 0; i < shots.size(); ++i) shots[i].end = i + 1 < shots.size() ? shots[i + 1].start - 1 : last;

  // Damaged pictures are never a still.
  std::unordered_set<int32_t> damaged;
  for (const PictureDamage& d : scan.summary.damage)
    if (d.inRange) damaged.insert(d.index);

  const int32_t firstSecond = std::max(1, static_cast<int32_t>(std::lround(fps)));
  std::vector<const FrameSignature*> written;  // signatures of the stills kept, by shot
  std::vector<size_t> writtenShot;
  for (size_t i = 0; i < shots.size(); ++i) {
    SceneShot& s = shots[i];
    const FrameRecord* chosen = nullptr;
    for (int32_t f = s.start; f <= s.end; ++f) {
      const FrameRecord* r = sink.Record(f);
      if (r == nullptr || damaged.count(f) != 0 || r->spread < options.spreadFloor) continue;
      if (!options.best) {
        s.still = f;
        chosen = r;
        break;
      }
      // The sharpest of the first second, counted from the shot's first
      // usable frame.
      if (chosen == nullptr) {
        s.still = f;
        chosen = r;
      } else if (r->sharpness > chosen->sharpness) {
        s.still = f;
        chosen = r;
      }
      if (f - s.start + 1 >= firstSecond) break;
    }
    if (chosen == nullptr) continue;
    for (size_t k = 0; k < written.size(); ++k) {
      if (SignatureDifference(*written[k], chosen->signature) < options.duplicateThreshold) {
        s.duplicateOf = static_cast<int32_t>(writtenShot[k]);
        break;
      }
    }
    if (s.duplicateOf < 0) {
      written.push_back(&chosen->signature);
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
