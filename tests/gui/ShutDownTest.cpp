// The power-off request after a conversion: which ways are asked, in which
// order, when the next one is tried, and what the caller learns when none
// accepts. The system's own ways are replaced by scripted answers, so nothing
// here reaches logind or systemctl.
#include "platform/ShutDown.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One way's script: the answer it returns and the text it leaves as its reason.
struct Scripted {
  EPowerOffAnswer answer;
  const char* why;
};

}  // namespace

class ShutDownTest : public QObject {
  Q_OBJECT

 private slots:
  // A row gives both ways' answers, then what the caller should see. The answers travel as int and
  // are cast back in the test, so the enum need not be known to Qt's meta-type system.
  void waysAreAskedUntilOneAnswers_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("reason");
    using A = EPowerOffAnswer;
    QTest::newRow("logind accepts") << int(A::Accepted) << int(A::Accepted) << true << 1 << QString();
    QTest::newRow("no logind, systemctl accepts")
        << int(A::Unavailable) << int(A::Accepted) << true << 2 << QString();
    // Refused ends the search where Unavailable would pass the request on: systemctl is scripted
    // to accept here, yet asked stays 1 and the reason holds logind's text alone.
    QTest::newRow("logind refuses: systemctl is not asked")
        << int(A::Refused) << int(A::Accepted) << false << 1 << QStringLiteral("logind: one");
    // The reasons of the ways asked are joined in order, each after its way's name, with a
    // semicolon between them.
    QTest::newRow("no logind, systemctl refuses")
        << int(A::Unavailable) << int(A::Refused) << false << 2
        << QStringLiteral("logind: one; systemctl poweroff: two");
    QTest::newRow("neither there")
        << int(A::Unavailable) << int(A::Unavailable) << false << 2
        << QStringLiteral("logind: one; systemctl poweroff: two");
  }

  void waysAreAskedUntilOneAnswers() {
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, accepted);
    QFETCH(int, asked);
    QFETCH(QString, reason);
    int calls = 0;
    // The returned closure copies the script, because the parameter is gone by the time PowerOff
    // calls it, and counts through a reference to calls, which outlives shutDown.
    auto way = [&calls](Scripted s) {
      return [&calls, s](QString* why) {
        ++calls;
        *why = QString::fromLatin1(s.why);
        return s.answer;
      };
    };
    CSystemShutDown shutDown({{QStringLiteral("logind"), way({EPowerOffAnswer(first), "one"})},
                              {QStringLiteral("systemctl poweroff"), way({EPowerOffAnswer(second), "two"})}});
    // The preset text shows that an accepted request leaves the reason alone, even in the row
    // where logind has already given its text before systemctl accepts.
    QString why = QStringLiteral("untouched");
    QCOMPARE(shutDown.PowerOff(&why), accepted);
    QCOMPARE(calls, asked);
    QCOMPARE(why, accepted ? QStringLiteral("untouched") : reason);
  }

  void reasonIsOptionalAndNoWaysIsARefusal() {
    // With an empty list nobody can accept, so the request fails and still has to give a reason. A
    // null pointer for the reason is allowed.
    CSystemShutDown none({});
    QString why;
    QVERIFY(!none.PowerOff(&why));
    QVERIFY(!why.isEmpty());
    QVERIFY(!none.PowerOff(nullptr));
  }

  void logindErrorsThatAreAnswers_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("final");
    QTest::newRow("polkit denies") << "org.freedesktop.DBus.Error.AccessDenied" << true;
    QTest::newRow("needs a password, no agent") << "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"
                                                << true;
    QTest::newRow("inhibitor lock") << "org.freedesktop.login1.OperationInProgress" << true;
    QTest::newRow("no logind on the bus") << "org.freedesktop.DBus.Error.ServiceUnknown" << false;
    QTest::newRow("bus gone") << "org.freedesktop.DBus.Error.NoReply" << false;
    QTest::newRow("old logind") << "org.freedesktop.DBus.Error.UnknownMethod" << false;
  }

  void logindErrorsThatAreAnswers() {
    QFETCH(QString, error);
    QFETCH(bool, final);
    // Only Refused counts as final here. The rows marked false merely require some other answer.
    QCOMPARE(ClassifyLogindError(error) == EPowerOffAnswer::Refused, final);
  }

  void recordingDoubleCountsAndAnswersAsSet() {
    CRecordingShutDown shutDown;
    QString why;
    QVERIFY(shutDown.PowerOff(&why));
    shutDown.SetAnswer(false, QStringLiteral("no permission"));
    QVERIFY(!shutDown.PowerOff(&why));
    QCOMPARE(why, QStringLiteral("no permission"));
    QCOMPARE(shutDown.Requests(), 2);
  }

  // A scripted run of the real window sets FRAMVESTA_POWER_OFF_LOG: the
  // system's shut-down then writes a line instead of powering off.
  void logSettingRecordsInsteadOfPoweringOff() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("power-off.log"));
    // Set before the object is created, so the setting holds whether it is read at creation or at
    // the request.
    qputenv("FRAMVESTA_POWER_OFF_LOG", log.toLocal8Bit());
    auto shutDown = CreateSystemShutDown();
    QString why;
    QVERIFY(shutDown->PowerOff(&why));
    QVERIFY(shutDown->PowerOff(&why));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The second request adds its line after the first instead of replacing it.
    QCOMPARE(file.readAll().count('\n'), 2);

    // A log that cannot be written is a refusal with its reason, not a
    // silent success.
    qputenv("FRAMVESTA_POWER_OFF_LOG", dir.filePath(QStringLiteral("missing/power-off.log")).toLocal8Bit());
    auto broken = CreateSystemShutDown();
    QVERIFY(!broken->PowerOff(&why));
    QVERIFY(why.contains(QStringLiteral("missing")));
    qunsetenv("FRAMVESTA_POWER_OFF_LOG");
  }
};

QTEST_MAIN(ShutDownTest)
#include "ShutDownTest.moc"
