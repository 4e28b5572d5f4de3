#include "app/JobRunner.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <string>
#include <utility>

#include "app/PreviewFill.h"
#include "app/QtJobHost.h"
#include "extract/FrameSource.h"
#include "extract/FrameConversion.h"
#include "extract/FrameShow.h"
#include "extract/PreviewWidget.h"

namespace {
std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }
}  // namespace

CJobRunner::CJobRunner(IJobWindow& window, CPreviewStatic* preview, QSlider* slider, int32_t& lastPreview,
                       bool& previewPending, QObject* parent)
    : QObject(parent), window_(window), preview_(preview), slider_(slider), lastPreview_(lastPreview),
      previewPending_(previewPending) {
  fill_ = new CPreviewFill(this);
  connect(fill_, &CPreviewFill::frameReady, this,
          [this](const QString& key, int index, const QImage& picture, double sampleAspect) {
            // Pictures of another file, size or option than those in force
            // now are of no use.
            if (key != window_.PreviewKey()) return;
            cache_.SetKey(key);
            if (cache_.Find(index) != nullptr) return;
            cache_.Put(index, picture, sampleAspect);
            ++framesFilled_;
          });
  fillTimer_ = new QTimer(this);
  fillTimer_->setSingleShot(true);
  fillTimer_->setInterval(kFillDelayMs);
  connect(fillTimer_, &QTimer::timeout, this, &CJobRunner::StartFill);
}

// Its pictures are sent to this runner.
CJobRunner::~CJobRunner() { StopFill(); }

void CJobRunner::SetPlaybackClock(std::unique_ptr<IPlaybackClock> clock) { playbackClock_ = std::move(clock); }

bool CJobRunner::JobRunning() const {
  const int32_t s = JobState.load();
  return window_.Opening() || s == JOB_PLAYING || s == JOB_CONVERTING || s == JOB_STOP;
}

void CJobRunner::WhenIdle(std::function<void()> action) {
  if (JobRunning()) {
    deferred_.push_back(std::move(action));
    return;
  }
  action();
}

void CJobRunner::RunDeferred() {
  while (!deferred_.empty() && !JobRunning()) {
    auto action = std::move(deferred_.front());
    deferred_.erase(deferred_.begin());
    action();
  }
}

void CJobRunner::SourceOpened() {
  toldSourceMissing_ = false;
  shownFrame_ = -1;
}

void CJobRunner::Reset() {
  StopFill();
  shownFrame_ = -1;
  cache_.Clear();
}

WalkEnd CJobRunner::RunJob(int32_t start, int32_t end, int32_t seekFrame, bool writeFiles, bool firstFrameOnly) {
  if (JobState.load() != JOB_IDLE) return WalkEnd::Failure();
  // The job disables the controls, which takes the focus away from them: it
  // comes back afterwards, so that keys go on going where they went.
  const QPointer<QWidget> focus = QApplication::focusWidget();
  WalkEnd r = RunOneJob(start, end, seekFrame, writeFiles, firstFrameOnly);
  // The request that came while the job ran, always the last one. Served in
  // a loop: a user dragging the thumb makes a new one during each job.
  while (previewPending_ && JobState.load() == JOB_IDLE) {
    previewPending_ = false;
    if (!ShowCachedPreview(lastPreview_)) r = RunOneJob(lastPreview_, lastPreview_, lastPreview_, false, false);
  }
  preview_->Capture();
  emit jobEnded(start != end);
  if (focus && focus->isEnabled() && focus->isVisible() && QApplication::focusWidget() != focus) focus->setFocus();
  RunDeferred();
  ScheduleFill();
  return r;
}

WalkEnd CJobRunner::RunOneJob(int32_t start, int32_t end, int32_t seekFrame, bool writeFiles,
                              bool firstFrameOnly) {
  if (!window_.ReadFieldsForJob(writeFiles)) return WalkEnd::Failure();
  CancelFill();
  JobState.store(writeFiles ? JOB_CONVERTING : JOB_PLAYING);
  const JobParameters params = window_.JobParametersFor(writeFiles);
  emit jobStarting(start != end);

  CQtJobHost host(preview_, start != end ? slider_ : nullptr, [this](int32_t value) { emit currentFrame(value); });
  // Playback (several frames, no files) goes at the stream's frame rate.
  if (!writeFiles && start != end && !firstFrameOnly) {
    if (!playbackClock_) playbackClock_ = CreateSystemPlaybackClock();
    host.PaceAt(framesPerSecond, playbackClock_.get());
  }
  // Every frame drawn is kept for stepping back to it.
  cache_.SetKey(window_.PreviewKey());
  host.OnDrawn([this](int32_t index, const QImage& picture, double sampleAspect) {
    cache_.Put(index, picture, sampleAspect);
  });
  ++jobsRun_;
  // Stepping back (the key ",", a slow drag to the left) decodes the frames
  // before the one asked for along with it: the walk passes them anyway,
  // and the next steps back find them held instead of rebuilding the GOP's
  // references for each. Only the frame asked for is painted.
  // Stepping forward likewise decodes the frames after it, once the frame
  // asked for is painted.
  int32_t first = start, last = end;
  const bool single = start == end && !writeFiles && !firstFrameOnly && seekFrame == start;
  if (single && start > 0 && start == shownFrame_ - 1) {
    while (first > 0 && start - first < kStepLead && cache_.Find(first - 1) == nullptr) --first;
  } else if (single && shownFrame_ >= 0 && start == shownFrame_ + 1) {
    while (last < slider_->maximum() && last - end < kStepLead && cache_.Find(last + 1) == nullptr) ++last;
  }
  if (first < start || last > end) host.DrawOnly(start);
  JobSummary summary;
  // Jobs read the file the stream information describes, even when a path
  // was put into the field meanwhile and waits to be opened.
  const QString file = window_.JobFile();
  const std::string path = NativePath(file);
  const int32_t seek = first < start ? first : seekFrame;
  ShowOptions show;
  show.still = params.still;
  show.firstFrameOnly = firstFrameOnly;
  host.SetEveryN(params.everyN);
  const WalkEnd r = writeFiles ? ExtractFrames(path, first, last, seek, host, params, &summary)
                               : ShowFrames(path, first, last, seek, host, show, &summary);
  if (host.LastDrawn() >= 0) shownFrame_ = host.LastDrawn();
  // A source that went away (deleted, its disc or disk unmounted) is told
  // once, when a preview or playback first fails to read it.
  if (r.Failed() && !writeFiles && !toldSourceMissing_ && !QFileInfo::exists(file)) {
    toldSourceMissing_ = true;
    deferred_.push_back([this, file] { emit sourceVanished(file); });
  }
  host.PumpMessages();
  JobState.store(JOB_IDLE);
  if (writeFiles) lastConversion_ = summary;
  return r;
}

void CJobRunner::RequestPreview(int32_t p) {
  if (p == lastPreview_) return;
  // The user's frame first: the fill waits until the window is idle again.
  CancelFill();
  switch (JobState.load()) {
    case JOB_IDLE:
      // Recorded first: when a request that came during this job is served
      // after it, the position shown is that one, and a later request for p
      // must not be taken for the frame already shown.
      lastPreview_ = p;
      if (ShowCachedPreview(p)) {
        ScheduleFill();
      } else {
        RunJob(p, p, p, false, false);
      }
      break;
    case JOB_PLAYING:
    case JOB_STOP:
      // Also while a stopped preview winds down: the position is taken as
      // shown, so it must be shown.
      previewPending_ = true;
      lastPreview_ = p;
      break;
    default:
      lastPreview_ = p;
      break;
  }
}

void CJobRunner::ScheduleFill() {
  if (JobState.load() == JOB_IDLE && !window_.JobFile().isEmpty()) fillTimer_->start();
}

void CJobRunner::CancelFill() {
  fillTimer_->stop();
  if (fill_->Cancel()) ++fillsCancelled_;
}

void CJobRunner::StopFill() {
  fillTimer_->stop();
  fill_->Stop();
}

void CJobRunner::StartFill() {
  if (JobState.load() != JOB_IDLE || JobRunning() || window_.JobFile().isEmpty() || shownFrame_ < 0 ||
      previewPending_) {
    return;
  }
  const int32_t shown = shownFrame_;
  int32_t first = std::max(0, shown - kFillFrames);
  int32_t last = std::min(slider_->maximum(), shown + kFillFrames);
  CPreviewFill::Request request;
  request.key = window_.PreviewKey();
  cache_.SetKey(request.key);
  // The walk spans the frames not held; those held inside it are passed.
  while (first <= last && cache_.Find(first) != nullptr) ++first;
  while (last >= first && cache_.Find(last) != nullptr) --last;
  if (first > last) return;
  for (int32_t i = first; i <= last; ++i) {
    if (cache_.Find(i) != nullptr) request.held.insert(i);
  }
  request.path = NativePath(window_.JobFile());
  request.first = first;
  request.last = last;
  request.area = preview_->size();
  request.still = window_.JobParametersFor(false).still;
  request.brightness = CurrentBrightness();
  fill_->Start(std::move(request));
}

bool CJobRunner::ShowCachedPreview(int32_t p) {
  if (window_.JobFile().isEmpty()) return false;
  cache_.SetKey(window_.PreviewKey());
  const CPreviewCache::Entry* held = cache_.Find(p);
  if (held == nullptr) return false;
  preview_->ShowFrame(held->picture, held->sampleAspect);
  shownFrame_ = p;
  emit currentFrame(p);
  preview_->Capture();
  return true;
}
