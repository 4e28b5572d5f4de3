#include "app/PreviewFill.h"

#include <utility>
#include <vector>

#include "app/QtJobHost.h"
#include "extract/ExtractionJob.h"
#include "extract/FrameShow.h"
#include "image/DibImage.h"
#include "image/DibImageQt.h"

namespace {

// The walk of a fill: no events (it runs off the window's thread), each
// frame not held converted for the preview and sent on.
class FillHost final : public IJobHost {
 public:
  FillHost(const CPreviewFill::Request& request, const std::atomic<bool>& cancel, CPreviewFill& fill)
      : request_(request), cancel_(cancel), fill_(fill) {}
  bool StopWanted() const override { return cancel_.load(); }
  bool ConvertsShownFrames() const override { return true; }
  void FrameShown(const ShownFrame& frame) override {
    if (cancel_.load() || request_.held.count(frame.index) != 0) return;
    double aspect = 1.0;
    if (!ConvertForPreview(frame, request_.area, image_, scratch_, &aspect)) return;
    emit fill_.frameReady(request_.key, frame.index, ToQImage(image_), aspect);
  }

 private:
  const CPreviewFill::Request& request_;
  const std::atomic<bool>& cancel_;
  CPreviewFill& fill_;
  CDibImage image_;
  std::vector<uint8_t> scratch_;
};

}  // namespace

CPreviewFill::CPreviewFill(QObject* parent) : QObject(parent) {}

CPreviewFill::~CPreviewFill() { Stop(); }

bool CPreviewFill::Cancel() {
  const bool before = cancel_.exchange(true);
  return !before && running_.load();
}

void CPreviewFill::Stop() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

void CPreviewFill::Start(Request request) {
  Stop();
  cancel_.store(false);
  running_.store(true);
  thread_ = std::thread([this, r = std::move(request)] { Run(r); });
  emit started();
}

void CPreviewFill::Run(const Request& request) {
  FillHost host(request, cancel_, *this);
  ShowOptions options;
  options.still = request.still;
  options.brightness = &request.brightness;
  // One thread decodes: the fill is to be ready before the user asks, not
  // to take the processor from the window.
  options.threads = 1;
  ShowFrames(request.path, request.first, request.last, request.first, host, options);
  const bool cancelled = cancel_.load();
  running_.store(false);
  emit finished(request.key, cancelled);
}
