// The power-off request as it travels over D-Bus. The test starts a private
// dbus-daemon, points DBUS_SYSTEM_BUS_ADDRESS at it before anything touches
// the system bus, and serves org.freedesktop.login1 itself on that bus, so
// the real call (bus name, object path, interface, method, the interactive
// argument, the interactive-authorisation flag) is checked against what
// logind expects, and logind's answers are read as the program reads them.
// Before each call the test makes sure the program's system bus is the
// private one; nothing can reach the machine's logind.
#include "platform/ShutDown.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include "PrivateSystemBus.h"

namespace {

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

  CPrivateSystemBus bus_{QStringLiteral("fake-logind")};
  QThread serviceThread_;
  CFakeLogind* logind_ = nullptr;

  // The program's system bus must be the private one.
  bool OnPrivateBus() { return bus_.IsProgramsSystemBus(); }

  void Answer(const QString& name, const QString& text) {
    QMutexLocker hold(&logind_->lock);
    logind_->errorName = name;
    logind_->errorText = text;
    logind_->calls = 0;
  }

 private slots:
  void initTestCase() {
    const QString problem = bus_.Start();
    if (bus_.DaemonMissing()) QSKIP("dbus-daemon is not installed");
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QDBusConnection service = bus_.Service();
    logind_ = new CFakeLogind;
    logind_->moveToThread(&serviceThread_);
    serviceThread_.start();
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/login1"), logind_,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(OnPrivateBus());
  }

  void cleanupTestCase() {
    serviceThread_.quit();
    serviceThread_.wait();
    delete logind_;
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
