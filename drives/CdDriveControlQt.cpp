// The tray buttons and the disc notifications of the window (see
// CdDriveControlQt.h).
#include "drives/CdDriveControlQt.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <memory>
#include <utility>
#include <vector>

#include "drives/UdisksCdDrivesQt.h"
#include "drives/VideoCd.h"
#include "extract/FrameSource.h"

namespace {

// Keeps tray work off the window's thread and decides when the window must let go of its source.
// EjectAll and LoadAll list the drives and hand them to RunOnWorker, whose thread fills a shared
// outcome list that WorkerFinished turns into one message. A non-null worker_ is the busy mark, so
// a second request is dropped while one runs. The disc notifications work directly on the caller's
// thread and share openedSource_ and openedDrive_, which still tie a source to its drive after the
// disc's files have vanished.
std::shared_ptr<ICdDriveSystem>& InstalledSystem() {
  static std::shared_ptr<ICdDriveSystem> system;
  return system;
}

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromNative(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace

// The default system is built on the first call that finds none installed, so a replacement set
// earlier keeps CUdisksCdDrives from being created. After a null is installed, the next call
// builds the default again.
std::shared_ptr<ICdDriveSystem> CdDriveSystem() {
  if (!InstalledSystem()) InstalledSystem() = std::make_shared<CUdisksCdDrives>();
  return InstalledSystem();
}

void SetCdDriveSystem(std::shared_ptr<ICdDriveSystem> system) { InstalledSystem() = std::move(system); }

CCdDriveControl::CCdDriveControl(std::shared_ptr<ICdDriveSystem> system, QObject* parent)
    : QObject(parent), system_(std::move(system)) {
  // Tracks found on a disc are opened by their names below the drive.
  InstallVideoCdSources();
}

CCdDriveControl::~CCdDriveControl() {
  if (worker_ != nullptr) {
    worker_->wait();
    delete worker_;
  }
  if (finder_ != nullptr) {
    finder_->wait();
    delete finder_;
  }
}

bool CCdDriveControl::OnDrive(const QString& source, const std::string& drive) {
  if (source.isEmpty()) return false;
  // The remembered pair answers without touching the system, which matters on removal, when the
  // path can no longer be looked up.
  if (source == openedSource_ && openedDrive_ == drive) return true;
  return SourceIsOnDrive(*system_, Native(source), drive);
}

QString CCdDriveControl::FailureText(bool eject, const QString& drive, const CdOpResult& result) {
  QString what;
  switch (result.status) {
    case CdOpStatus::Done: return {};
    case CdOpStatus::Busy: what = tr("光盘正被其他程序使用"); break;
    case CdOpStatus::NoPermission: what = tr("没有权限"); break;
    case CdOpStatus::NoDrive: what = tr("找不到光盘驱动器"); break;
    case CdOpStatus::NoMedium: what = tr("驱动器中没有光盘"); break;
    case CdOpStatus::Failed: what = tr("驱动器拒绝了请求"); break;
  }
  const QString head = eject ? tr("无法弹出%1的光盘：%2。").arg(drive, what)
                             : tr("无法关闭%1的托盘：%2。").arg(drive, what);
  return result.reason.empty() ? head : head + QStringLiteral("\n(") + FromNative(result.reason) + QLatin1Char(')');
}

void CCdDriveControl::EjectAll(const QString& source) {
  if (IsBusy()) return;
  const std::vector<std::string> drives = ListCdDrives(*system_);
  if (drives.empty()) {
    emit failed(tr("找不到光盘驱动器。"));
    return;
  }
  for (const std::string& d : drives) {
    if (OnDrive(source, d)) {
      // Emitted before the worker starts, so that directly connected slots have closed their file
      // by the first unmount. One source needs only one reset, hence the break.
      emit resetSource();
      break;
    }
  }
  RunOnWorker(true, drives);
}

void CCdDriveControl::LoadAll() {
  if (IsBusy()) return;
  const std::vector<std::string> drives = ListCdDrives(*system_);
  if (drives.empty()) {
    emit failed(tr("找不到光盘驱动器。"));
    return;
  }
  RunOnWorker(false, drives);
}

// The lambda owns copies of the drive list and of both shared pointers and never touches this
// object. The outcomes are written by the worker alone and read only after it has finished.
void CCdDriveControl::RunOnWorker(bool eject, std::vector<std::string> drives) {
  auto outcomes = std::make_shared<std::vector<Outcome>>();
  std::shared_ptr<ICdDriveSystem> system = system_;
  worker_ = QThread::create([system, drives, outcomes, eject] {
    for (const std::string& d : drives)
      outcomes->push_back(Outcome{d, eject ? EjectMedia(*system, d) : LoadMedia(*system, d)});
  });
  // With this as the context object, the signal from the worker is queued to this object's thread,
  // so the window's state is changed there only.
  connect(worker_, &QThread::finished, this, [this, eject, outcomes] { WorkerFinished(eject, *outcomes); });
  emit busyChanged(true);
  worker_->start();
}

void CCdDriveControl::WorkerFinished(bool eject, const std::vector<Outcome>& outcomes) {
  worker_->wait();
  worker_->deleteLater();
  // Cleared before busyChanged(false), so a slot that asks IsBusy or starts another operation
  // finds the control free.
  worker_ = nullptr;
  QStringList failures;
  for (const Outcome& o : outcomes) {
    if (!o.result.Ok()) failures << FailureText(eject, FromNative(o.drive), o.result);
  }
  emit busyChanged(false);
  if (!failures.isEmpty()) emit failed(failures.join(QLatin1Char('\n')));
}

void CCdDriveControl::MediaInserted() {
  // Frame numbering is remembered by the device for tracks and titles on a
  // drive; another disc must be counted afresh.
  ForgetFrameNumbering();
  // The discs are read on a thread of their own: a drive spinning up takes
  // seconds to give its title table or its tracks, and the window keeps
  // drawing meanwhile. A disc that arrives while they are read is looked
  // for once they are done.
  if (finder_ != nullptr) {
    findAgain_ = true;
    return;
  }
  // Which drives hold a disc is asked here, as the trays' worker is given
  // its drives; only the discs' contents are read on the thread.
  std::vector<std::string> drives;
  for (const std::string& d : ListCdDrives(*system_)) {
    if (DriveHasMedia(*system_, d)) drives.push_back(d);
  }
  if (drives.empty()) return;
  auto found = std::make_shared<std::pair<std::string, std::string>>();  // track, drive
  finder_ = QThread::create([system = system_, drives, found] {
    for (const std::string& d : drives) {
      std::string track = system->FindTrack(d);
      if (track.empty()) continue;
      *found = {std::move(track), d};
      return;
    }
  });
  connect(finder_, &QThread::finished, this, [this, found] {
    finder_->wait();
    finder_->deleteLater();
    finder_ = nullptr;
    if (!found->first.empty()) {
      openedSource_ = FromNative(found->first);
      openedDrive_ = found->second;
      emit openSource(openedSource_);
    }
    if (findAgain_) {
      findAgain_ = false;
      MediaInserted();
    }
  });
  finder_->start();
}

void CCdDriveControl::MediaRemoved(const QString& drive, const QString& source) {
  ForgetFrameNumbering();
  const std::string removed = Native(drive);
  if (OnDrive(source, removed)) emit resetSource();
}

void CCdDriveControl::SourceOpened(const QString& source) {
  // A track found on an inserted disc keeps the drive it was found on.
  if (source == openedSource_ && !openedDrive_.empty()) return;
  openedSource_ = source;
  // A source on no drive leaves this empty, and OnDrive then asks the system afresh.
  openedDrive_.clear();
  for (const std::string& d : ListCdDrives(*system_)) {
    if (SourceIsOnDrive(*system_, Native(source), d)) {
      openedDrive_ = d;
      return;
    }
  }
}
