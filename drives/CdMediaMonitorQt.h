// Disc insertions and removals of the optical drives, from a udev monitor
// (the kernel's uevents as udev has processed them) read on the event loop
// through a QSocketNotifier on its descriptor.
#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;
struct udev;
struct udev_monitor;

class CCdMediaMonitor : public QObject {
  Q_OBJECT

 public:
  explicit CCdMediaMonitor(QObject* parent = nullptr);
  ~CCdMediaMonitor() override;

  // False when udev could not be reached (no notifications then).
  bool IsActive() const { return notifier_ != nullptr; }

 signals:
  // drive: the device node, such as /dev/sr0.
  void mediaInserted(const QString& drive);
  void mediaRemoved(const QString& drive);

 private:
  void OnReadable();

  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
};
