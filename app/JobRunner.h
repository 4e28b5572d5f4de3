// CJobRunner: the window's jobs (first frame, preview, playback,
// conversion), one at a time on the window's thread. It keeps the preview
// request that comes while a job runs (the last one) and serves it after
// the job, the actions deferred until no job runs, the preview cache with
// the step leads and the idle fill, the frame shown and the last
// conversion's summary. What a job needs from the window it asks through
// IJobWindow; the window hears of a job's start and end, of the frame the
// current-frame field is to show, and of a source gone, through signals.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/PreviewCache.h"
#include "extract/ExtractionJob.h"

class CPreviewFill;
class CPreviewStatic;
class IPlaybackClock;
class QSlider;
class QTimer;

// What a job asks of the window.
class IJobWindow {
 public:
  virtual ~IJobWindow() = default;
  // Takes the fields into the members (for a job that writes nothing
  // without checking the prefix); false, after telling why, when they do
  // not validate.
  virtual bool ReadFieldsForJob(bool writeFiles) = 0;
  // The parameters of a job (with files: the target folder and prefix).
  virtual JobParameters JobParametersFor(bool writeFiles) const = 0;
  // The file jobs read: the one the stream information describes.
  virtual QString JobFile() const = 0;
  // The file and everything that changes a preview picture.
  virtual QString PreviewKey() const = 0;
  // A new source is being read: that counts as a job for WhenIdle.
  virtual bool Opening() const = 0;
};

class CJobRunner : public QObject {
  Q_OBJECT

 public:
  // lastPreview and previewPending are the window's m_nLastPreview and
  // m_bPreviewPending, which the runner keeps.
  CJobRunner(IJobWindow& window, CPreviewStatic* preview, QSlider* slider, int32_t& lastPreview,
             bool& previewPending, QObject* parent = nullptr);
  ~CJobRunner() override;

  // How the job's walk ended (ExtractFrames'), or Failed when a job runs
  // already or the fields do not validate.
  WalkEnd RunJob(int32_t start, int32_t end, int32_t seekFrame, bool writeFiles, bool firstFrameOnly);
  // A preview of frame p: one job at a time, at most one request waiting
  // (the last); the position shown last costs nothing.
  void RequestPreview(int32_t p);
  // Runs `action` now, or as soon as the running job has ended.
  void WhenIdle(std::function<void()> action);
  void RunDeferred();
  bool JobRunning() const;

  // A new source has been opened: nothing is shown of it yet, and its
  // disappearance is to be told again.
  void SourceOpened();
  // The window is reset: nothing is shown, nothing held.
  void Reset();
  // Cancels the idle fill and waits for its thread: before the file is let
  // go.
  void StopFill();

  // The index the last job drew (or the cache showed), -1: none.
  int32_t ShownFrame() const { return shownFrame_; }
  // The jobs run so far (each decodes); a frame shown from the preview
  // cache runs none.
  int32_t JobsRun() const { return jobsRun_; }
  const CPreviewCache& PreviewCache() const { return cache_; }
  int32_t FramesFilled() const { return framesFilled_; }
  int32_t FillsCancelled() const { return fillsCancelled_; }
  const JobSummary& LastConversion() const { return lastConversion_; }
  void SetPlaybackClock(std::unique_ptr<IPlaybackClock> clock);

  // The frames beyond the one asked for that a step decodes for the next
  // steps.
  static constexpr int32_t kStepLead = 8;
  // While the window is idle the cache is filled with the frames around the
  // one shown, kFillFrames on either side, a moment (kFillDelayMs) after the
  // last move or job; every request and job cancels the fill first.
  static constexpr int32_t kFillFrames = 12;
  static constexpr int kFillDelayMs = 150;

 signals:
  // A job has set the job state and is about to start (range: more than
  // one frame, the slider follows it).
  void jobStarting(bool range);
  // RunJob's job and the requests served after it have ended; the preview
  // has captured itself.
  void jobEnded(bool range);
  // The frame the current-frame field names now.
  void currentFrame(int32_t value);
  // The source a preview or playback could not read is gone (told once per
  // source, when no job runs).
  void sourceVanished(const QString& file);

 private:
  WalkEnd RunOneJob(int32_t start, int32_t end, int32_t seekFrame, bool writeFiles, bool firstFrameOnly);
  // Frame p from the cache, as a preview job would show it; false when it
  // is not held.
  bool ShowCachedPreview(int32_t p);
  void ScheduleFill();
  void StartFill();
  void CancelFill();

  IJobWindow& window_;
  CPreviewStatic* preview_;
  QSlider* slider_;
  int32_t& lastPreview_;
  bool& previewPending_;
  std::vector<std::function<void()>> deferred_;
  JobSummary lastConversion_;
  std::unique_ptr<IPlaybackClock> playbackClock_;
  CPreviewCache cache_;  // the frames drawn last, and what they were drawn from and with
  int32_t shownFrame_ = -1;
  int32_t jobsRun_ = 0;
  bool toldSourceMissing_ = false;
  CPreviewFill* fill_ = nullptr;
  QTimer* fillTimer_ = nullptr;
  int32_t framesFilled_ = 0;
  int32_t fillsCancelled_ = 0;
};
