// Looks for framvesta.htm beside the executable, then in the data folder the
// program was installed with. See HelpPage.h.
#include "HelpPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef FRAMVESTA_DATA_DIR
#define FRAMVESTA_DATA_DIR "/usr/local/share/framvesta"
#endif

QStringList HelpPageFolders() {
  return {QCoreApplication::applicationDirPath(), QStringLiteral(FRAMVESTA_DATA_DIR)};
}

QString FindHelpPageIn(const QStringList& folders) {
  for (const QString& folder : folders) {
    if (folder.isEmpty()) continue;
    const QFileInfo page(QDir(folder).filePath(QStringLiteral("framvesta.htm")));
    if (page.isFile() && page.isReadable()) return page.absoluteFilePath();
  }
  return QString();
}

QString FindHelpPage() { return FindHelpPageIn(HelpPageFolders()); }
