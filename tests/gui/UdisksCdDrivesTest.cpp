// Unmounting and ejecting as the requests travel to udisks2 over D-Bus. A
// private bus stands in for the system bus and the test serves
// org.freedesktop.UDisks2 on it, so the real calls (object paths,
// interfaces, methods, arguments) are checked against what udisks2 expects,
// and its answers and errors are read as the program reads them.
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include "PrivateSystemBus.h"
#include "drives/UdisksCdDrivesQt.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kSr0 = QStringLiteral("/org/freedesktop/UDisks2/block_devices/sr0");
const QString kDriveObject = QStringLiteral("/org/freedesktop/UDisks2/drives/Framvesta_Test_Drive");

// Every object below /org/freedesktop/UDisks2: records each call as
// "path interface.member" and answers with the error set for its member,
// or success (the Block's Drive property for a property query).
class CFakeUdisks : public QDBusVirtualObject {
 public:
  QMutex lock;
  QStringList calls;
  QMap<QString, QPair<QString, QString>> errors;  // member -> error name, text
  bool argumentsWereOptions = true;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    QMutexLocker hold(&lock);
    calls << message.path() + QLatin1Char(' ') + message.interface() + QLatin1Char('.') + message.member();
    const QString member = message.member();
    if (member == QLatin1String("Unmount") || member == QLatin1String("Eject")) {
      // udisks2's methods take one a{sv} of options.
      argumentsWereOptions = argumentsWereOptions && message.arguments().size() == 1 &&
                             message.signature() == QLatin1String("a{sv}");
    }
    if (errors.contains(member)) {
      connection.send(message.createErrorReply(errors[member].first, errors[member].second));
      return true;
    }
    if (member == QLatin1String("Get")) {
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(kDriveObject))))));
      return true;
    }
    connection.send(message.createReply());
    return true;
  }
};

}  // namespace

class UdisksCdDrivesTest : public QObject {
  Q_OBJECT

  CPrivateSystemBus bus_{QStringLiteral("fake-udisks")};
  QThread serviceThread_;
  CFakeUdisks* udisks_ = nullptr;

  void Serve(bool there) {
    QDBusConnection service = bus_.Service();
    if (there)
      QVERIFY(service.registerService(kService));
    else
      service.unregisterService(kService);
    QMutexLocker hold(&udisks_->lock);
    udisks_->calls.clear();
    udisks_->errors.clear();
    udisks_->argumentsWereOptions = true;
  }
  QStringList Calls() {
    QMutexLocker hold(&udisks_->lock);
    return udisks_->calls;
  }
  void Fail(const QString& member, const QString& name) {
    QMutexLocker hold(&udisks_->lock);
    udisks_->errors[member] = {name, QStringLiteral("said udisks")};
  }

 private slots:
  void initTestCase() {
    const QString problem = bus_.Start();
    if (bus_.DaemonMissing()) QSKIP("dbus-daemon is not installed");
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // It answers on its own thread: the program's calls block the main one.
    udisks_ = new CFakeUdisks;
    QVERIFY(bus_.Service().registerVirtualObject(kRoot, udisks_, QDBusConnection::SubPath));
    udisks_->moveToThread(&serviceThread_);
    serviceThread_.start();
    QVERIFY(bus_.IsProgramsSystemBus());
  }

  void cleanupTestCase() {
    bus_.Service().unregisterObject(kRoot);
    serviceThread_.quit();
    serviceThread_.wait();
    delete udisks_;
  }

  void unmountAsksTheBlockDevicesFilesystem_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("status");
    QTest::newRow("unmounted") << QString() << int(CdOpStatus::Done);
    QTest::newRow("busy") << "org.freedesktop.UDisks2.Error.DeviceBusy" << int(CdOpStatus::Busy);
    QTest::newRow("not authorised") << "org.freedesktop.UDisks2.Error.NotAuthorized" << int(CdOpStatus::NoPermission);
    QTest::newRow("needs a password") << "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain"
                                      << int(CdOpStatus::NoPermission);
    QTest::newRow("gone already") << "org.freedesktop.UDisks2.Error.NotMounted" << int(CdOpStatus::Done);
    QTest::newRow("other failure") << "org.freedesktop.UDisks2.Error.Failed" << int(CdOpStatus::Failed);
  }

  void unmountAsksTheBlockDevicesFilesystem() {
    QFETCH(QString, error);
    QFETCH(int, status);
    Serve(true);
    if (!error.isEmpty()) Fail(QStringLiteral("Unmount"), error);
    QVERIFY(bus_.IsProgramsSystemBus());
    CUdisksCdDrives drives;
    const CdOpResult r = drives.Unmount("/dev/sr0", "/media/user/VCD");
    QCOMPARE(int(r.status), status);
    QCOMPARE(Calls(), QStringList{kSr0 + QStringLiteral(" org.freedesktop.UDisks2.Filesystem.Unmount")});
    QVERIFY(udisks_->argumentsWereOptions);
    if (status != int(CdOpStatus::Done))
      QVERIFY2(QString::fromStdString(r.reason).contains(QLatin1String("said udisks")), r.reason.c_str());
  }

  void ejectGoesToTheBlocksDrive() {
    Serve(true);
    QVERIFY(bus_.IsProgramsSystemBus());
    CUdisksCdDrives drives;
    QVERIFY(drives.Eject("/dev/sr0").Ok());
    QCOMPARE(Calls(), (QStringList{kSr0 + QStringLiteral(" org.freedesktop.DBus.Properties.Get"),
                                   kDriveObject + QStringLiteral(" org.freedesktop.UDisks2.Drive.Eject")}));
    QVERIFY(udisks_->argumentsWereOptions);

    Serve(true);
    Fail(QStringLiteral("Eject"), QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorizedDismissed"));
    const CdOpResult refused = drives.Eject("/dev/sr0");
    QCOMPARE(int(refused.status), int(CdOpStatus::NoPermission));
    QVERIFY(QString::fromStdString(refused.reason).contains(QLatin1String("said udisks")));
  }

  void withoutUdisksTheSystemCallsTakeOver() {
    Serve(false);
    QVERIFY(bus_.IsProgramsSystemBus());
    CUdisksCdDrives drives;
    // No such drive: the fallback's own failure, not an answer of udisks2.
    const CdOpResult r = drives.Eject("/dev/framvesta-no-such-drive");
    QVERIFY(!r.Ok());
    QVERIFY(!QString::fromStdString(r.reason).contains(QLatin1String("said udisks")));
    QVERIFY(Calls().isEmpty());
  }
};

int main(int argc, char** argv) {
  // No widgets, so that nothing opens a bus before the test has chosen it.
  QCoreApplication app(argc, argv);
  UdisksCdDrivesTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "UdisksCdDrivesTest.moc"
