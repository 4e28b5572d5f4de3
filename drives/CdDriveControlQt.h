// The window's side of the CD drives: the "光盘弹出" and "光盘弹入" buttons
// and the disc notifications. The tray operations run on a worker thread (a
// busy disc is retried for up to about 10 seconds) while the window goes on
// answering; what failed is told to the user who pressed the button. The
// notifications are silent.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "drives/CdDrives.h"

class QThread;

class CCdDriveControl : public QObject {
  Q_OBJECT

 public:
  explicit CCdDriveControl(std::shared_ptr<ICdDriveSystem> system, QObject* parent = nullptr);
  // Waits for a tray operation still running.
  ~CCdDriveControl() override;

  // True while the trays are being opened or closed.
  bool IsBusy() const { return worker_ != nullptr; }

  // Opens the tray of every drive. When the source is on one of them the
  // window lets go of it first (resetSource, before anything is ejected).
  void EjectAll(const QString& source);
  // Closes the tray of every drive.
  void LoadAll();

  // A disc arrived: the first drive in order that holds a readable disc with
  // a DVD title or a Video CD track gives the title or track to open
  // (openSource), once a worker thread has read the discs.
  void MediaInserted();
  // The disc of `drive` went away: a source on that drive is let go of
  // (resetSource); a source elsewhere stays.
  void MediaRemoved(const QString& drive, const QString& source);
  // The window took `source` into use; remembered with its drive, so that a
  // removal still finds the drive once the disc's files are gone.
  void SourceOpened(const QString& source);

  // The text the user sees for a failed tray operation of a drive.
  static QString FailureText(bool eject, const QString& drive, const CdOpResult& result);

 signals:
  void resetSource();
  void openSource(const QString& track);
  void failed(const QString& message);
  void busyChanged(bool busy);

 private:
  struct Outcome {
    std::string drive;
    CdOpResult result;
  };
  void RunOnWorker(bool eject, std::vector<std::string> drives);
  void WorkerFinished(bool eject, const std::vector<Outcome>& outcomes);
  bool OnDrive(const QString& source, const std::string& drive);

  std::shared_ptr<ICdDriveSystem> system_;
  QThread* worker_ = nullptr;
  QThread* finder_ = nullptr;  // reads the inserted discs (MediaInserted)
  bool findAgain_ = false;
  QString openedSource_;
  std::string openedDrive_;
};

// The drive system the window uses: udisks2 over D-Bus with the system calls
// behind it, unless a test installed a stand-in.
std::shared_ptr<ICdDriveSystem> CdDriveSystem();
void SetCdDriveSystem(std::shared_ptr<ICdDriveSystem> system);
