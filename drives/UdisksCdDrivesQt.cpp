// udisks2 calls for CUdisksCdDrives. The calls are blocking and may come
// from any thread (QDBusConnection is thread-safe); each answers within the
// timeout below or counts as failed.
#include "drives/UdisksCdDrivesQt.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
// Applies to each call on its own, so an Eject, which makes two, can block for up to about 60
// seconds in udisks2. A timeout counts as Failed, not as Fallback.
constexpr int kCallTimeoutMs = 30000;

// Done and Failed come with a filled-in CdOpResult. Fallback leaves it untouched, so the caller
// has to take its result from CSystemCdDrives instead.
enum class Answer { Done, Fallback, Failed };

// The result of a call; Fallback when udisks2 is not there to answer.
Answer Call(const QString& path, const QString& interface, const QString& method, const QVariantList& args,
            CdOpResult* result, QDBusMessage* reply = nullptr) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return Answer::Fallback;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, method);
  call.setArguments(args);
  // QDBus::Block waits without running an event loop, so no other events of the calling thread are
  // handled in the middle of the operation.
  const QDBusMessage answer = bus.call(call, QDBus::Block, kCallTimeoutMs);
  if (answer.type() != QDBusMessage::ErrorMessage) {
    if (reply) *reply = answer;
    *result = {};
    return Answer::Done;
  }
  const QString name = answer.errorName();
  const std::string reason = (answer.errorMessage().isEmpty() ? name : answer.errorMessage()).toStdString();
  // These errors say that the service, the object or its interface is not there, so the request
  // was not carried out and the system calls can try it. Other errors are udisks2's own answer and
  // are reported as such.
  if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
      name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
      name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
      name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
      name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface"))
    return Answer::Fallback;
  // A file system that is already unmounted is what the caller wanted, so this error counts as
  // success.
  if (name == QLatin1String("org.freedesktop.UDisks2.Error.NotMounted")) {
    *result = {};
    return Answer::Done;
  }
  if (name == QLatin1String("org.freedesktop.UDisks2.Error.DeviceBusy"))
    *result = {CdOpStatus::Busy, reason};
  else if (name.startsWith(QLatin1String("org.freedesktop.UDisks2.Error.NotAuthorized")) ||
           name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
    *result = {CdOpStatus::NoPermission, reason};
  else
    *result = {CdOpStatus::Failed, reason};
  return Answer::Failed;
}

}  // namespace

// "/dev/sr0" ends in "sr0" and "/dev/dm-0" in "dm_2d0", '-' being byte 2d. The hex is padded to
// two digits, and an underscore is itself escaped, as "_5f", so different base names can't give
// the same path.
QString CUdisksCdDrives::BlockObjectPath(const std::string& drive) {
  const size_t slash = drive.rfind('/');
  const std::string base = slash == std::string::npos ? drive : drive.substr(slash + 1);
  QString path = QStringLiteral("/org/freedesktop/UDisks2/block_devices/");
  for (unsigned char c : base) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      path += QLatin1Char(static_cast<char>(c));
    else
      path += QStringLiteral("_%1").arg(c, 2, 16, QLatin1Char('0'));
  }
  return path;
}

// udisks2 finds the file system from the block device; mountPoint is used only by the fallback.
CdOpResult CUdisksCdDrives::Unmount(const std::string& drive, const std::string& mountPoint) {
  CdOpResult result;
  if (Call(BlockObjectPath(drive), kFilesystem, QStringLiteral("Unmount"), {QVariantMap{}}, &result) ==
      Answer::Fallback)
    return CSystemCdDrives::Unmount(drive, mountPoint);
  return result;
}

// Ejecting belongs to the drive object, not to the block device, so the block's Drive property is
// read first and Eject is then called on the path it holds. Either step can fall back to the
// system call.
CdOpResult CUdisksCdDrives::Eject(const std::string& drive) {
  CdOpResult result;
  QDBusMessage reply;
  const Answer got = Call(BlockObjectPath(drive), QStringLiteral("org.freedesktop.DBus.Properties"),
                          QStringLiteral("Get"), {kBlock, QStringLiteral("Drive")}, &result, &reply);
  if (got == Answer::Fallback) return CSystemCdDrives::Eject(drive);
  // A refused or timed-out lookup ends here with its reason; the system call is not tried.
  if (got == Answer::Failed) return result;
  // Properties.Get wraps the value in a variant. A reply without the expected content unwraps to
  // an empty path instead of failing, which the next check catches.
  const QDBusObjectPath drivePath = reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>();
  // "/" is how udisks2 says that a block device belongs to no drive.
  if (drivePath.path().isEmpty() || drivePath.path() == QLatin1String("/")) return CSystemCdDrives::Eject(drive);
  if (Call(drivePath.path(), kDrive, QStringLiteral("Eject"), {QVariantMap{}}, &result) == Answer::Fallback)
    return CSystemCdDrives::Eject(drive);
  // This is the outcome of the Eject call, which has replaced that of the lookup.
  return result;
}
