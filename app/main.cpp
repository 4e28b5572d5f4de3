// framvesta: the desktop program. Opens the main window, and the file given
// on the command line as if it had been chosen in the window.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>

#include "app/CMainDlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Framvesta"));
  QApplication::setApplicationVersion(QStringLiteral(FRAMVESTA_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Turns MPEG-1 and MPEG-2 video into numbered pictures."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("a video file to open"));
  parser.process(app);

  CMainDlg window;
  window.show();
  const QStringList files = parser.positionalArguments();
  if (!files.isEmpty()) {
    const QString file = QFileInfo(files.first()).absoluteFilePath();
    QTimer::singleShot(0, &window, [&window, file] { window.OpenFile(file); });
  }
  return QApplication::exec();
}
