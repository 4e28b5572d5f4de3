// framvesta: the desktop program. Opens the main window, and the file given
// on the command line as if it had been chosen in the window.
#include <QApplication>
#include <QCoreApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>

#include "app/CMainDlg.h"

namespace {

void Describe(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral("Turns MPEG-1 and MPEG-2 video into numbered pictures."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("a video file to open"));
}

// --help and --version answer without a display: they are what scripts,
// package builds and manual-page generators run, often with no desktop.
bool AsksOnlyForText(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (a == "--") break;
    if (a == "-h" || a == "--help" || a == "--help-all" || a == "-v" || a == "--version") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AsksOnlyForText(argc, argv)) {
    QCoreApplication text(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Framvesta"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FRAMVESTA_VERSION));
    QCommandLineParser parser;
    Describe(parser);
    parser.process(text);  // prints and exits
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Framvesta"));
  QApplication::setApplicationVersion(QStringLiteral(FRAMVESTA_VERSION));
  // The desktop entry the window belongs to (its icon and name in a
  // Wayland session's task list).
  QGuiApplication::setDesktopFileName(QStringLiteral("org.framvesta.Framvesta"));

  QCommandLineParser parser;
  Describe(parser);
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
