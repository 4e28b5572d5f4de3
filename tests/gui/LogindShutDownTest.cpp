// The power-off request as it travels over D-Bus. The test starts a private
// dbus-daemon, points DBUS_SYSTEM_BUS_ADDRESS at it before anything touches
// the system bus, and serves org.freedesktop.login1 itself on that bus, so
// the real call (bus name, object path, interface, method, the interactive
// argument, the interactive-authorisation flag) is checked against what
// logind expects, and logind's answers are read as the program reads them.
// Before each call the test makes sure the program's system bus is the
// private one; nothing can reach the machine's logind.
#include "ShutDown.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

constexpr char kGuardName[] = "org.framvesta.TestGuard";

// Stands in for logind's manager object. Runs in its own thread: the
// program's call blocks the main thread until the answer comes.
class CFakeLogind : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  QMutex lock;
  int calls = 0;
  bool interactive = false;
  bool authorisationAllowed = false;
  QString errorName;  // empty: accept
  QString errorText;

 public slots:
  void PowerOff(bool interactiveArgument) {
    QMutexLocker hold(&lock);
    ++calls;
    interactive = interactiveArgument;
    authorisationAllowed = message().isInteractiveAuthorizationAllowed();
    if (!errorName.isEmpty()) sendErrorReply(errorName, errorText);
  }
};

}  // namespace

class LogindShutDownTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QProcess daemon_;
  QThread serviceThread_;
  CFakeLogind* logind_ = nullptr;
  QString address_;

  // The program's system bus must be the private one: our guard name is seen
  // there, owned by our own service connection.
  bool OnPrivateBus() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS") != address_) return false;
    const QDBusConnection service(QStringLiteral("fake-logind"));
    return bus.interface()->serviceOwner(QString::fromLatin1(kGuardName)).value() == service.baseService();
  }

  void Answer(const QString& name, const QString& text) {
    QMutexLocker hold(&logind_->lock);
    logind_->errorName = name;
    logind_->errorText = text;
    logind_->calls = 0;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                              "<auth>EXTERNAL</auth><policy context=\"default\">"
                              "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                              "</policy></busconfig>\n")
                   .arg(dir_.path())
                   .toUtf8());
    file.close();
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted()) QSKIP("dbus-daemon is not installed");
    QVERIFY(daemon_.waitForReadyRead(10000));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    QVERIFY(!address_.isEmpty());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());

    QDBusConnection service = QDBusConnection::connectToBus(address_, QStringLiteral("fake-logind"));
    QVERIFY2(service.isConnected(), qPrintable(service.lastError().message()));
    QVERIFY(service.registerService(QString::fromLatin1(kGuardName)));
    logind_ = new CFakeLogind;
    logind_->moveToThread(&serviceThread_);
    serviceThread_.start();
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/login1"), logind_,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(OnPrivateBus());
  }

  void cleanupTestCase() {
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    serviceThread_.quit();
    serviceThread_.wait();
    delete logind_;
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.terminate();
      daemon_.waitForFinished();
    }
  }

  void acceptedRequestIsInteractive() {
    QDBusConnection service(QStringLiteral("fake-logind"));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.login1")));
    Answer(QString(), QString());
    QVERIFY(OnPrivateBus());
    QString why;
    QCOMPARE(AskLogindPowerOff(&why), EPowerOffAnswer::Accepted);
    QMutexLocker hold(&logind_->lock);
    QCOMPARE(logind_->calls, 1);
    QVERIFY(logind_->interactive);
    QVERIFY(logind_->authorisationAllowed);
  }

  void refusalsAndMissingLogind_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("serviceThere");
    QTest::addColumn<int>("answer");
    QTest::newRow("polkit says no") << "org.freedesktop.DBus.Error.AccessDenied" << true
                                    << int(EPowerOffAnswer::Refused);
    QTest::newRow("inhibited") << "org.freedesktop.login1.OperationInProgress" << true
                               << int(EPowerOffAnswer::Refused);
    QTest::newRow("no logind on the bus") << QString() << false << int(EPowerOffAnswer::Unavailable);
  }

  void refusalsAndMissingLogind() {
    QFETCH(QString, error);
    QFETCH(bool, serviceThere);
    QFETCH(int, answer);
    QDBusConnection service(QStringLiteral("fake-logind"));
    const QString name = QStringLiteral("org.freedesktop.login1");
    if (serviceThere) {
      QVERIFY(service.registerService(name));
    } else {
      service.unregisterService(name);
    }
    Answer(error, QStringLiteral("not this time"));
    QVERIFY(OnPrivateBus());
    QString why;
    QCOMPARE(int(AskLogindPowerOff(&why)), answer);
    QVERIFY(!why.isEmpty());
    if (serviceThere) QVERIFY2(why.contains(QStringLiteral("not this time")), qPrintable(why));
  }
};

int main(int argc, char** argv) {
  // No widgets, so that nothing opens a bus before the test has chosen it.
  QCoreApplication app(argc, argv);
  LogindShutDownTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "LogindShutDownTest.moc"
