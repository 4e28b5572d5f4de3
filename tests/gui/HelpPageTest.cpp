// Finding framvesta.htm: the first folder that holds it as a readable file
// wins, so a copy beside the executable comes before the installed one.
#include "platform/HelpPage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class HelpPageTest : public QObject {
  Q_OBJECT

  static void Put(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html></html>\n");
  }

 private slots:
  void firstFolderHoldingThePageWins() {
    QTemporaryDir besideProgram, installed, empty;
    QVERIFY(besideProgram.isValid() && installed.isValid() && empty.isValid());
    const QString name = QStringLiteral("framvesta.htm");
    Put(installed.filePath(name));

    QCOMPARE(FindHelpPageIn({besideProgram.path(), installed.path()}), installed.filePath(name));
    Put(besideProgram.filePath(name));
    QCOMPARE(FindHelpPageIn({besideProgram.path(), installed.path()}), besideProgram.filePath(name));
    QCOMPARE(FindHelpPageIn({empty.path()}), QString());
    QCOMPARE(FindHelpPageIn({QString(), empty.path() + QStringLiteral("/gone")}), QString());
  }

  void aFolderNamedLikeThePageIsNoPage() {
    QTemporaryDir dir, installed;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("framvesta.htm")));
    QCOMPARE(FindHelpPageIn({dir.path()}), QString());
    Put(installed.filePath(QStringLiteral("framvesta.htm")));
    QCOMPARE(FindHelpPageIn({dir.path(), installed.path()}), installed.filePath(QStringLiteral("framvesta.htm")));
  }

  void looksBesideTheProgramFirst() {
    const QStringList folders = HelpPageFolders();
    QVERIFY(folders.size() >= 2);
    QCOMPARE(folders.first(), QCoreApplication::applicationDirPath());
    // An install moved to another prefix still finds its own data folder.
    const QString own = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/framvesta"));
    QCOMPARE(folders.value(1), own);
    QVERIFY(folders.last().endsWith(QStringLiteral("/framvesta")));
  }

  // The build puts a copy beside the desktop program, one folder above the
  // test programs, so that an uninstalled program finds its help page.
  void buildCopiesThePageBesideTheProgram() {
    const QString built = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../framvesta.htm"));
    QVERIFY2(QFileInfo(built).isFile(), qPrintable(built));
  }

  // The guide quotes the window's texts so that users find the controls it
  // names; each quoted control text must be one the window shows (its form
  // or the texts its code sets, such as "停止转换").
  void quotedControlTextsAreTheWindows() {
    auto read = [](const QString& relative) {
      QFile file(QStringLiteral(FRAMVESTA_SOURCE_DIR "/") + relative);
      return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const QString page = read(QStringLiteral("res/framvesta.htm"));
    QVERIFY(!page.isEmpty());
    QString window;
    const QDir app(QStringLiteral(FRAMVESTA_SOURCE_DIR "/app"));
    for (const QString& name : app.entryList({QStringLiteral("*.ui"), QStringLiteral("*.cpp")}, QDir::Files))
      window += read(QStringLiteral("app/") + name);
    QVERIFY(!window.isEmpty());
    const QRegularExpression quoted(QStringLiteral("<span class=\"ui\">([^<]+)</span>"));
    int count = 0;
    for (const QRegularExpressionMatch& m : quoted.globalMatch(page)) {
      ++count;
      const QString text = m.captured(1);
      QVERIFY2(window.contains(text),
               qPrintable(QStringLiteral("the help page quotes \"%1\", which the window does not show").arg(text)));
    }
    QVERIFY(count > 20);
  }

  // The English guide quotes the English window: each quoted text is the
  // English of one of the window's texts (in the translation file), and
  // the page has no Chinese character.
  void englishGuideQuotesTheEnglishWindow() {
    auto read = [](const QString& relative) {
      QFile file(QStringLiteral(FRAMVESTA_SOURCE_DIR "/") + relative);
      return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const QString page = read(QStringLiteral("res/framvesta_en.htm"));
    const QString ts = read(QStringLiteral("res/translations/framvesta_en.ts"));
    QVERIFY(!page.isEmpty() && !ts.isEmpty());
    for (const QChar c : page) QVERIFY2(c.unicode() < 0x2E80, qPrintable(QString(c)));
    const QRegularExpression quoted(QStringLiteral("<span class=\"ui\">([^<]+)</span>"));
    int count = 0;
    for (const QRegularExpressionMatch& m : quoted.globalMatch(page)) {
      ++count;
      const QString text = m.captured(1).toHtmlEscaped();
      QVERIFY2(ts.contains(QStringLiteral("<translation>") + text + QStringLiteral("</translation>")),
               qPrintable(QStringLiteral("the English guide quotes \"%1\", which the English window does not show")
                              .arg(text)));
    }
    QVERIFY(count > 20);
  }

  void englishWindowFindsTheEnglishGuide() {
    const QString beside = QCoreApplication::applicationDirPath();
    QTemporaryDir both;
    for (const char* name : {"framvesta.htm", "framvesta_en.htm"}) Put(both.filePath(QString::fromLatin1(name)));
    QCOMPARE(FindHelpPageIn({both.path()}, QStringLiteral("framvesta_en.htm")), both.filePath("framvesta_en.htm"));
    // The build puts both beside the program's folder.
    QVERIFY(QFileInfo(QDir(beside).filePath(QStringLiteral("../framvesta_en.htm"))).isFile());
  }
};

QTEST_MAIN(HelpPageTest)
#include "HelpPageTest.moc"
