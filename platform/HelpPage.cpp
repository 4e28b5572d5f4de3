// Looks for framvesta.htm beside the executable, then in the data folder the
// program was installed with. See HelpPage.h.
#include "platform/HelpPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef FRAMVESTA_DATA_DIR
#define FRAMVESTA_DATA_DIR "/usr/local/share/framvesta"
#endif

QStringList HelpPageFolders() {
  const QString program = QCoreApplication::applicationDirPath();
  // Between the copy beside the program and the folder the build was
  // configured for: the data folder of the prefix the program stands in,
  // for an install into another prefix than the configured one
  // (cmake --install --prefix) or a moved one.
  const QString besideInstall = QDir::cleanPath(program + QStringLiteral("/../share/framvesta"));
  QStringList folders{program, besideInstall, QStringLiteral(FRAMVESTA_DATA_DIR)};
  folders.removeDuplicates();
  return folders;
}

QString FindHelpPageIn(const QStringList& folders, const QString& name) {
  for (const QString& folder : folders) {
    if (folder.isEmpty()) continue;
    const QFileInfo page(QDir(folder).filePath(name));
    if (page.isFile() && page.isReadable()) return page.absoluteFilePath();
  }
  return QString();
}

QString FindHelpPage(const QString& language) {
  if (language == QLatin1String("en")) {
    const QString english = FindHelpPageIn(HelpPageFolders(), QStringLiteral("framvesta_en.htm"));
    if (!english.isEmpty()) return english;
  }
  return FindHelpPageIn(HelpPageFolders());
}
