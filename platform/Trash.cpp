// The freedesktop trash through the core's own implementation, which the
// command line shares: it creates missing trash folders and checks that the
// file arrived in the trash (QFile::moveToTrash falls back to folders of
// the working directory when the data home is missing).
#include "platform/Trash.h"

#include <QFile>
#include <QFileInfo>

#include "tools/FreedesktopTrash.h"

ITrash::~ITrash() = default;

namespace {

class CDesktopTrash final : public ITrash {
 public:
  bool MoveToTrash(const QString& path, QString* why) override {
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
      if (why) *why = QStringLiteral("the file is gone");
      return false;
    }
    std::string reason;
    if (MoveToFreedesktopTrash(QFile::encodeName(path).toStdString(), &reason)) return true;
    if (why) *why = QString::fromStdString(reason);
    return false;
  }
};

ITrash* g_installed = nullptr;

}  // namespace

ITrash& Trash() {
  static CDesktopTrash real;
  return g_installed != nullptr ? *g_installed : real;
}

void SetTrash(ITrash* trash) { g_installed = trash; }
