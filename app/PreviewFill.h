// The preview cache filled while the window is idle: the frames around the
// position shown are decoded on a thread of their own, converted at the size
// the preview shows them (as a preview job converts them), and handed to the
// window's thread one by one. The window cancels the fill as soon as the
// user moves or a job starts; the thread then stops at the next picture, so
// the user's next frame neither waits for it nor shares the processor with
// it for long. Pictures still on their way carry the key they were made
// under, which the window checks.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>

#include "extract/FrameConversion.h"
#include "extract/StillOptions.h"

class CPreviewFill : public QObject {
  Q_OBJECT

 public:
  struct Request {
    std::string path;
    int32_t first = 0;  // the frames walked, in display order
    int32_t last = 0;
    std::set<int32_t> held;  // frames of the walk not to convert (held already)
    QSize area;              // the size of the preview area
    StillOptions still;
    CBrightness brightness;
    QString key;  // what the pictures belong to (CMainDlg::PreviewKey)
  };

  explicit CPreviewFill(QObject* parent = nullptr);
  ~CPreviewFill() override;

  // Stops the fill that runs (waiting for its thread), then starts this one.
  void Start(Request request);
  // The fill that runs stops after the picture it is on; returns at once.
  // True when this call cancelled a fill that was running.
  bool Cancel();
  // Cancels and waits for the thread to end (before the file is let go).
  void Stop();
  bool Running() const { return running_.load(); }

 signals:
  // Emitted on the window's thread as Start returns.
  void started();
  // Frame index's picture as the preview draws it (sampleAspect as
  // CPreviewStatic::ShowFrame takes it), made under key; queued to the
  // window's thread.
  void frameReady(const QString& key, int index, const QImage& picture, double sampleAspect);
  // The walk has ended; queued to the window's thread.
  void finished(const QString& key, bool cancelled);

 private:
  void Run(const Request& request);

  std::thread thread_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> running_{false};
};
