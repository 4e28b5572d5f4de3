// ShellOpen and ViewFolder on the desktop: xdg-open through
// QDesktopServices (inside the prompts, so tests can answer), and the file
// manager's freedesktop D-Bus interface where one runs.
#include "drives/ShellOps.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QUrl>

#include "drives/SrchDir.h"
#include "platform/UserPrompts.h"

namespace {

bool ShowInFileManager(const QString& path) {
  QDBusInterface manager(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                         QStringLiteral("org.freedesktop.FileManager1"), QDBusConnection::sessionBus());
  // The proxy is invalid when the session bus or the file manager's service can't be reached; no
  // call is then made.
  if (!manager.isValid()) return false;
  // ShowItems takes a list of URIs, so the path goes in as a one-item list holding a file: URL.
  // The call blocks until a reply or a timeout; either an error or a timeout yields a non-reply
  // type, hence false.
  const QDBusMessage reply = manager.call(QStringLiteral("ShowItems"),
                                          QStringList{QUrl::fromLocalFile(path).toString()}, QString());
  return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

bool ShellOpen(const QString& path) {
  if (UserPrompts().OpenWithDesktop(path)) return true;
  // True here means the file manager answered the request, not that a program opened the file.
  return ShowInFileManager(path);
}

void ViewFolder(QWidget* parent, const QString& folder) {
  // Patterns are walked in turn, so with a.bmp and z.jpg in the folder, z.jpg is chosen.
  const std::string first = FindFirstMatch(folder.toStdString(), "*.jpg;*.bmp");
  if (first.empty()) {
    UserPrompts().Message(parent, QCoreApplication::translate("ShellOps", "抱歉，在目标目录中找不到可查看的文件。"));
    return;
  }
  const QString file = QString::fromStdString(first);
  if (!ShellOpen(file)) UserPrompts().Warning(parent, QCoreApplication::translate("ShellOps", "无法打开%1。").arg(file));
}
