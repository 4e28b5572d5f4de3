// The udev monitor of CCdMediaMonitor: block-subsystem events, told apart by
// ClassifyCdUevent.
#include "drives/CdMediaMonitorQt.h"

#include <libudev.h>

#include <QSocketNotifier>

#include "drives/CdDrives.h"

namespace {

// Turns udev events for whole block disks into mediaInserted and mediaRemoved signals. The
// constructor opens a netlink monitor and watches its descriptor with a socket notifier; each
// activation takes one device, classifies it and emits at most one signal. If any step of the
// setup fails, the object stays usable but silent.
const char* DeviceProperty(void* device, const char* name) {
  return udev_device_get_property_value(static_cast<udev_device*>(device), name);
}

}  // namespace

CCdMediaMonitor::CCdMediaMonitor(QObject* parent) : QObject(parent) {
  udev_ = udev_new();
  if (udev_ == nullptr) return;
  monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  if (monitor_ == nullptr || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", "disk") < 0 ||
      udev_monitor_enable_receiving(monitor_) < 0) {
    // The handles made so far stay in the members for the destructor to release.
    return;
  }
  const int fd = udev_monitor_get_fd(monitor_);
  if (fd < 0) return;
  notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &CCdMediaMonitor::OnReadable);
}

CCdMediaMonitor::~CCdMediaMonitor() {
  // The notifier goes first, because releasing the monitor closes the descriptor it watches.
  delete notifier_;
  if (monitor_ != nullptr) udev_monitor_unref(monitor_);
  if (udev_ != nullptr) udev_unref(udev_);
}

void CCdMediaMonitor::OnReadable() {
  udev_device* device = udev_monitor_receive_device(monitor_);
  if (device == nullptr) return;
  const char* node = udev_device_get_devnode(device);
  const CdMediaEvent event = ClassifyCdUevent(udev_device_get_action(device), &DeviceProperty, device);
  // The node text belongs to the device, so it is copied before the unref.
  const QString drive = node != nullptr ? QString::fromLocal8Bit(node) : QString();
  udev_device_unref(device);
  if (drive.isEmpty()) return;
  if (event == CdMediaEvent::Inserted) emit mediaInserted(drive);
  if (event == CdMediaEvent::Removed) emit mediaRemoved(drive);
}
