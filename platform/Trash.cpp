// The freedesktop trash: QFile::moveToTrash puts the file into
// $XDG_DATA_HOME/Trash (or the trash of the file's own mount) with its
// .trashinfo record, so that the desktop's file manager can restore it.
#include "platform/Trash.h"

#include <QFile>
#include <QFileInfo>

ITrash::~ITrash() = default;

namespace {

class CDesktopTrash final : public ITrash {
 public:
  bool MoveToTrash(const QString& path, QString* why) override {
    QFile file(path);
    if (file.moveToTrash()) return true;
    if (why) {
      *why = !QFileInfo::exists(path) ? QStringLiteral("the file is gone")
             : file.errorString().isEmpty() ? QStringLiteral("the trash cannot take it")
                                            : file.errorString();
    }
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
