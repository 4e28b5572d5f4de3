// framvesta: the desktop program. Opens the main window, and the file given
// on the command line as if it had been chosen in the window.
#include <QApplication>
#include <QCoreApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>

#include "app/CMainDlg.h"
#include "app/Language.h"

namespace {

void Describe(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      QCoreApplication::translate("main", "把MPEG-1和MPEG-2视频转换成编号的图像。"));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption(QCommandLineOption(QStringLiteral("lang"),
                                      QCoreApplication::translate("main", "界面语言：zh（中文）或en（英文）；默认随系统区域设置。"),
                                      QStringLiteral("zh|en")));
  parser.addPositionalArgument(QStringLiteral("FILE"), QCoreApplication::translate("main", "要打开的视频文件"));
}

// The language: --lang when given, else the locale's. Looked at before the
// parser runs, so that its help is in that language too.
void InstallLanguageOf(const QStringList& args) {
  QString option;
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--")) break;
    if (args[i] == QLatin1String("--lang") && i + 1 < args.size()) option = args[i + 1];
    if (args[i].startsWith(QLatin1String("--lang="))) option = args[i].mid(7);
  }
  InstallLanguage(ChooseLanguage(option, QLocale::system()));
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
    InstallLanguageOf(QCoreApplication::arguments());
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

  InstallLanguageOf(QCoreApplication::arguments());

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
