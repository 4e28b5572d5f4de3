// The window's "场景截图" and "缩略图表", offscreen, on a film of two shots
// made for the test: the stills and the sheet are the command line's
// `scenes` and `sheet` of the same range byte for byte, the sheet is opened,
// and each button stops its own job.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "app/CMainDlg.h"
#include "MainWindowTest.h"
#include "ScriptedPrompts.h"
#include "tests/support/TestPaths.h"

namespace {

// Clicks the scene stills and contact sheet buttons on a film that ffmpeg makes once for all
// tests, and compares the files with those the command line tool writes. init() opens a fresh
// window for each test and cleanup() destroys it. In the two comparing tests the window and the
// tool write to separate scratch paths, and Slurp() reads both sides. As an unreadable file reads
// as empty, the window's files are first checked to exist. The last test stops both jobs while
// they run.
QByteArray Slurp(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class MainDlgStillsTest : public MainWindowTest {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void sceneStillsAreTheCommandLines();
  void contactSheetIsTheCommandLinesAndOpens();
  void eachButtonStopsItsJob();

 private:

  QTemporaryDir config;
  // Held until the test object goes, because each test opens the film from this folder.
  std::unique_ptr<ScratchDir> films;
  QString film;
};

void MainDlgStillsTest::initTestCase() {
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  // Two shots of 30 frames: a moving pattern, then still bars.
  films = std::make_unique<ScratchDir>();
  film = QString::fromStdString(films->File("two_shots.m2v"));
  // Each part lasts 1.2 s at 25 frames per second, which is 30 frames: the first shot is frames 0
  // to 29, the second 30 to 59. The cut at 30 is no multiple of the group length of 12.
  const CommandResult r = RunShell(
      "ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=s=176x144:r=25:d=1.2 -f lavfi -i "
      "smptebars=s=176x144:r=25:d=1.2 -filter_complex '[0][1]concat=n=2:v=1' -c:v mpeg2video -g 12 -bf 2 '" +
      film.toStdString() + "'");
  // A failure here makes Qt Test skip all the tests, with ffmpeg's output as the reason.
  QVERIFY2(r.status == 0, r.out.c_str());
}

void MainDlgStillsTest::init() {
  QVERIFY(ShowWindow());
}

void MainDlgStillsTest::cleanup() {
  // The window goes first, so the prompts are still there while it is destroyed.
  dlg.reset();
  prompts.reset();
}

void MainDlgStillsTest::sceneStillsAreTheCommandLines() {
  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("win"));
  Open(film);
  ChooseTarget(target);
  Control<QComboBox>("formatCombo")->setCurrentIndex(2);
  Control<QLineEdit>("prefixEdit")->setText(QStringLiteral("s"));
  // Starting inside the first shot shows that its still is the first frame of the range, 5, and
  // not frame 0. The second still is frame 30, where the new shot begins.
  Control<QLineEdit>("startFrameEdit")->setText(QStringLiteral("5"));
  Control<QLineEdit>("endFrameEdit")->setText(QStringLiteral("59"));
  auto* button = Control<QPushButton>("sceneStillsButton");
  QCOMPARE(button->text(), QStringLiteral("场景截图"));
  QTest::mouseClick(button, Qt::LeftButton);
  // The job runs inside mouseClick(), so the files are complete here. The exact list also rules
  // out extra stills.
  QCOMPARE(QDir(target).entryList(QDir::Files, QDir::Name), (QStringList{"s000005.png", "s000030.png"}));
  QVERIFY2(prompts->messages.join('|').contains(QStringLiteral("2个镜头")), qPrintable(prompts->messages.join('|')));
  // Repeats the window's format, prefix and range, as any difference would change the names or the
  // bytes.
  const CommandResult r = RunCli("scenes '" + film.toStdString() + "' --out '" + scratch.File("cli") +
                                 "' --png --prefix s --start 5 --end 59 --quiet");
  QCOMPARE(r.status, 0);
  for (const QString& name : {QStringLiteral("s000005.png"), QStringLiteral("s000030.png")})
    QVERIFY(Slurp(target + "/" + name) == Slurp(QString::fromStdString(scratch.File("cli")) + "/" + name));
  QCOMPARE(button->text(), QStringLiteral("场景截图"));
  QVERIFY(Control<QPushButton>("convertButton")->isEnabled());
}

void MainDlgStillsTest::contactSheetIsTheCommandLinesAndOpens() {
  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("win"));
  Open(film);
  ChooseTarget(target);
  Control<QComboBox>("formatCombo")->setCurrentIndex(2);
  QVERIFY(QDir().mkpath(target));
  // Takes the first sheet name, so the window has to leave this file as it is and go on to
  // sheet0002.png.
  QFile taken(target + "/sheet0001.png");
  QVERIFY(taken.open(QIODevice::WriteOnly));
  taken.write("not mine");
  taken.close();
  QTest::mouseClick(Control<QPushButton>("contactSheetButton"), Qt::LeftButton);
  QCOMPARE(Slurp(target + "/sheet0001.png"), QByteArray("not mine"));
  const QString made = target + "/sheet0002.png";
  QVERIFY2(QFile::exists(made), qPrintable(prompts->messages.join('|')));
  QCOMPARE(prompts->opened, QStringList{made});
  const std::string cli = scratch.File("cli.png");
  // Gives no range, just as the range fields in the window were left alone after opening the film.
  const CommandResult r = RunCli("sheet '" + film.toStdString() + "' --out '" + cli + "' --quiet");
  QCOMPARE(r.status, 0);
  QVERIFY(Slurp(made) == Slurp(QString::fromStdString(cli)));
}

void MainDlgStillsTest::eachButtonStopsItsJob() {
  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("win"));
  Open(film);
  ChooseTarget(target);
  for (const char* name : {"sceneStillsButton", "contactSheetButton"}) {
    auto* button = Control<QPushButton>(name);
    const QString label = button->text();
    // Without this, the "已停止" of the first button would satisfy the check for the second.
    prompts->messages.clear();
    // Clicked again at the job's first look at the window's events: it
    // reads "停止" then, and stops the job.
    QString during;
    // Queued before the outer click, so it fires within it, when the job lets events through. If
    // that never happened, during would stay empty and the comparison below would fail.
    QTimer::singleShot(0, this, [&] {
      during = button->text();
      QTest::mouseClick(button, Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(during, QStringLiteral("停止"));
    QVERIFY2(prompts->messages.join('|').contains(QStringLiteral("已停止")), qPrintable(prompts->messages.join('|')));
    QCOMPARE(button->text(), label);
    QVERIFY(Control<QPushButton>("convertButton")->isEnabled());
  }
  // Checked after both rounds: a sheet that was stopped must not be opened.
  QVERIFY(prompts->opened.isEmpty());
}

QTEST_MAIN(MainDlgStillsTest)
#include "MainDlgStillsTest.moc"
