// Power-off through systemd-logind (org.freedesktop.login1.Manager.PowerOff
// with interactive = true) over the system bus, and `systemctl poweroff` when
// logind is not there. See ShutDown.h.
#include "platform/ShutDown.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDateTime>
#include <QFile>
#include <QProcess>

#include <utility>

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("ShutDown", text); }

// polkit may show an authentication dialog and wait for the user's password,
// so the call may take a while; a reply after two minutes is not waited for.
constexpr int kAnswerTimeoutMs = 120000;

// Appends one line per request to a file instead of powering off.
class CLoggingShutDown : public IShutDown {
 public:
  explicit CLoggingShutDown(QString path) : path_(std::move(path)) {}
  bool PowerOff(QString* reason) override {
    QFile log(path_);
    if (!log.open(QIODevice::Append | QIODevice::Text) ||
        log.write(QStringLiteral("power-off requested %1\n")
                      .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
                      .toUtf8()) < 0) {
      if (reason) *reason = Tr("cannot write %1: %2").arg(path_, log.errorString());
      return false;
    }
    return true;
  }

 private:
  QString path_;
};

}  // namespace

IShutDown::~IShutDown() = default;

CSystemShutDown::CSystemShutDown(std::vector<SPowerOffWay> ways) : ways_(std::move(ways)) {}

bool CSystemShutDown::PowerOff(QString* reason) {
  QStringList why;
  for (const SPowerOffWay& way : ways_) {
    QString text;
    const EPowerOffAnswer answer = way.ask(&text);
    if (answer == EPowerOffAnswer::Accepted) return true;
    why << QStringLiteral("%1: %2").arg(way.name, text);
    if (answer == EPowerOffAnswer::Refused) break;
  }
  if (why.isEmpty()) why << Tr("no way to power off is known");
  if (reason) *reason = why.join(QStringLiteral("; "));
  return false;
}

EPowerOffAnswer ClassifyLogindError(const QString& errorName) {
  // logind's own errors (inhibitor locks, a shut-down already scheduled) and
  // polkit's denials are answers from a working logind: asking again through
  // systemctl would only reach the same logind and ask the user twice.
  if (errorName.startsWith(QLatin1String("org.freedesktop.login1.")) ||
      errorName == QLatin1String("org.freedesktop.DBus.Error.AccessDenied") ||
      errorName == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired") ||
      errorName == QLatin1String("org.freedesktop.PolicyKit1.Error.NotAuthorized"))
    return EPowerOffAnswer::Refused;
  return EPowerOffAnswer::Unavailable;
}

EPowerOffAnswer AskLogindPowerOff(QString* why) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    *why = Tr("no system bus (%1)").arg(bus.lastError().message());
    return EPowerOffAnswer::Unavailable;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
  call << true;  // interactive: let polkit ask for authentication
  call.setInteractiveAuthorizationAllowed(true);
  const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage) return EPowerOffAnswer::Accepted;
  *why = reply.errorMessage().isEmpty() ? reply.errorName()
                                        : QStringLiteral("%1 (%2)").arg(reply.errorMessage(), reply.errorName());
  return ClassifyLogindError(reply.errorName());
}

EPowerOffAnswer AskSystemctlPowerOff(QString* why) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("systemctl"), {QStringLiteral("poweroff")});
  if (!process.waitForStarted()) {
    *why = Tr("cannot run systemctl (%1)").arg(process.errorString());
    return EPowerOffAnswer::Unavailable;
  }
  if (!process.waitForFinished(kAnswerTimeoutMs)) {
    process.kill();
    process.waitForFinished();
    *why = Tr("systemctl poweroff did not finish");
    return EPowerOffAnswer::Refused;
  }
  if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return EPowerOffAnswer::Accepted;
  const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
  *why = output.isEmpty() ? Tr("systemctl poweroff failed with exit code %1").arg(process.exitCode()) : output;
  return EPowerOffAnswer::Refused;
}

std::unique_ptr<IShutDown> CreateSystemShutDown() {
  const QString log = qEnvironmentVariable("FRAMVESTA_POWER_OFF_LOG");
  if (!log.isEmpty()) return std::make_unique<CLoggingShutDown>(log);
  return std::make_unique<CSystemShutDown>(std::vector<SPowerOffWay>{
      {QStringLiteral("logind"), AskLogindPowerOff},
      {QStringLiteral("systemctl poweroff"), AskSystemctlPowerOff},
  });
}

CRecordingShutDown::CRecordingShutDown(bool accept, QString refusal)
    : accept_(accept), refusal_(std::move(refusal)) {}

bool CRecordingShutDown::PowerOff(QString* reason) {
  ++requests_;
  if (!accept_ && reason) *reason = refusal_;
  return accept_;
}

void CRecordingShutDown::SetAnswer(bool accept, QString refusal) {
  accept_ = accept;
  refusal_ = std::move(refusal);
}
