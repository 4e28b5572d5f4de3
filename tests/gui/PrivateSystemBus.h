// A private dbus-daemon standing in for the system bus of a test program:
// started, and DBUS_SYSTEM_BUS_ADDRESS pointed at it, before anything in the
// program opens the system bus. The test serves the system's services on it
// through a connection of its own, and checks before each call that the
// program's system bus is this one, so no call reaches the machine's
// services.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class CPrivateSystemBus {
 public:
  // serviceConnection: the name of the test's own connection to the bus.
  explicit CPrivateSystemBus(const QString& serviceConnection);
  ~CPrivateSystemBus();

  // Empty when the bus is running; else why not.
  QString Start();
  // True when Start failed because dbus-daemon is not installed.
  bool DaemonMissing() const { return daemonMissing_; }
  // The test's connection, on which it registers names and objects.
  QDBusConnection Service() const;
  // True when the program's QDBusConnection::systemBus() is this bus.
  bool IsProgramsSystemBus() const;

 private:
  QString connectionName_;
  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;
  bool daemonMissing_ = false;
};
