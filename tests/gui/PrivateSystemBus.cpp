// The private system bus of the window tests (see PrivateSystemBus.h).
#include "PrivateSystemBus.h"

#include <QDBusConnectionInterface>
#include <QFile>

namespace {
// Owned by the test's connection on the private bus. Asking the program's system bus for the owner
// of this name tells whether it is the same bus.
constexpr char kGuardName[] = "org.framvesta.PrivateBusGuard";
}  // namespace

CPrivateSystemBus::CPrivateSystemBus(const QString& serviceConnection) : connectionName_(serviceConnection) {}

// The connection is dropped before the daemon behind it is stopped. Waiting for the process to end
// keeps it from outliving the temporary folder that holds its socket.
CPrivateSystemBus::~CPrivateSystemBus() {
  QDBusConnection::disconnectFromBus(connectionName_);
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.terminate();
    daemon_.waitForFinished();
  }
}

QString CPrivateSystemBus::Start() {
  if (!dir_.isValid()) return QStringLiteral("no temporary folder");
  const QString config = dir_.filePath(QStringLiteral("bus.conf"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write the bus configuration");
  file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                            "<auth>EXTERNAL</auth><policy context=\"default\">"
                            "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                            "</policy></busconfig>\n")
                 .arg(dir_.path())
                 .toUtf8());
  // Puts the buffered text on disk before the daemon reads it.
  file.close();
  // With --nofork the bus stays this child process, so terminate() reaches it; --print-address
  // makes it write its address to standard output, where it is read below.
  daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                 QStringLiteral("--nofork"), QStringLiteral("--print-address")});
  if (!daemon_.waitForStarted()) {
    daemonMissing_ = true;
    return QStringLiteral("dbus-daemon is not installed");
  }
  if (!daemon_.waitForReadyRead(10000)) return QStringLiteral("dbus-daemon gave no address");
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  if (address_.isEmpty()) return QStringLiteral("dbus-daemon gave no address");
  // Must happen before the first QDBusConnection::systemBus() in the program, since Qt opens that
  // shared connection once and keeps it.
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
  QDBusConnection service = QDBusConnection::connectToBus(address_, connectionName_);
  if (!service.isConnected()) return service.lastError().message();
  if (!service.registerService(QString::fromLatin1(kGuardName))) return QStringLiteral("cannot own the guard name");
  return {};
}

QDBusConnection CPrivateSystemBus::Service() const { return QDBusConnection(connectionName_); }

bool CPrivateSystemBus::IsProgramsSystemBus() const {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected() || qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS") != address_) return false;
  // serviceOwner gives the owner's unique name, such as ":1.0", which must be that of the test's
  // connection. On a bus where nobody owns the guard name the reply is an error, its value is
  // empty and the result is false.
  return bus.interface()->serviceOwner(QString::fromLatin1(kGuardName)).value() == Service().baseService();
}
