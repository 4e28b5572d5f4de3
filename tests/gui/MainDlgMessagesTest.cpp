// The window's messages, offscreen: why a file cannot be opened, a start
// point after the end point, the question before a conversion resumes, a
// source that disappears while open, and the conversion's report.
#include <QCoreApplication>
#include <QDir>
#include <QSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "app/CFrameSlider.h"
#include "app/CMainDlg.h"
#include "app/CPathLabel.h"
#include "extract/ExtractionJob.h"
#include "FakePlaybackClock.h"
#include "MainWindowTest.h"
#include "ScriptedPrompts.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TestPaths.h"

namespace {

// A test file's path as the QString that the window's controls take.
QString Fixture(const char* name) { return QString::fromStdString(FixturePath(name)); }

// Names are zero-padded to six digits, so sorting by name is sorting by frame, and first() and
// last() are the lowest and highest frames written. A folder that does not exist gives an empty
// list.
QStringList Pictures(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
}

}  // namespace

// Drives a real window through its controls, with scripted answers in place of dialogs, and
// compares the messages gathered there word for word. Qt Test runs init and cleanup around each
// data row too, so no row sees the messages or the open file of another.
class MainDlgMessagesTest : public MainWindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void unusableFileGivesItsReason_data();
  void unusableFileGivesItsReason();
  void startAfterEndWritesNothing();
  void resumingAsksFirst_data();
  void resumingAsksFirst();
  void vanishedSourceIsTold();
  void conversionReportCountsWhatWasNotWritten_data();
  void conversionReportCountsWhatWasNotWritten();
  void aFullDiskStopsTheConversionAndCountsWhatWasNotWritten();

 private:

};

void MainDlgMessagesTest::init() {
  // The prompts are made before the window and, in cleanup, released after it, so the window never
  // runs without them.
  prompts = std::make_unique<ScriptedPrompts>();
  dlg = std::make_unique<CMainDlg>();
  // Waits of paced playback only move this clock's time on, so no test sits through them.
  dlg->SetPlaybackClock(std::make_unique<FakePlaybackClock>());
  dlg->show();
  QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
}

void MainDlgMessagesTest::cleanup() {
  dlg.reset();
  prompts.reset();
}

void MainDlgMessagesTest::unusableFileGivesItsReason_data() {
  QTest::addColumn<QByteArray>("content");  // "-" no file, "/" a folder
  QTest::addColumn<QString>("message");     // %1: the path
  QTest::newRow("missing") << QByteArray("-") << "找不到文件%1。";
  QTest::newRow("a folder") << QByteArray("/") << "%1是一个目录，不是视频文件。";
  QTest::newRow("empty") << QByteArray() << "文件%1是空的。";
  QByteArray ts(188 * 8, '\0');
  // A transport stream is made of 188-byte packets that each begin with the sync byte 0x47. Eight
  // of them put it at offsets 0, 188 and so on up to 1316, with nothing but zeros between.
  for (int i = 0; i < 8; ++i) ts[188 * i] = 0x47;
  QTest::newRow("transport stream") << ts
                                    << "%1是MPEG传输流，本程序不支持。请使用MPEG-1或MPEG-2节目流、系统流或视频基本流。";
  QTest::newRow("not MPEG") << QByteArray("plain text, no video here\n").repeated(50)
                            << "抱歉，在您所选的文件中找不到任何可显示的画面。";
}

void MainDlgMessagesTest::unusableFileGivesItsReason() {
  QFETCH(QByteArray, content);
  QFETCH(QString, message);
  ScratchDir scratch;
  const QString path = QString::fromStdString(scratch.File("input.mpg"));
  if (content == "/") {
    // The folder takes the very name of the file, so only its kind is wrong. For "-" neither
    // branch runs and nothing exists at the path.
    QVERIFY(QDir().mkpath(path));
  } else if (content != "-") {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // For the "empty" row this writes no bytes and leaves a file of length zero.
    f.write(content);
  }
  const QString good = Fixture("mpeg2_es.m2v");
  // A usable file is opened first, so the test can see that the refusal leaves it open.
  Open(good);
  Open(path);
  // Comparing the whole list also shows that opening the good file said nothing. The message
  // without %1 is used as it stands, because arg() needs a place marker.
  QCOMPARE(prompts->messages, QStringList{message.contains("%1") ? message.arg(path) : message});
  // The open file stays.
  QCOMPARE(Control<CPathLabel>("sourceFileLabel")->text(), good);
}

void MainDlgMessagesTest::startAfterEndWritesNothing() {
  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("out"));
  Open(Fixture("mpeg2_es.m2v"));
  ChooseTarget(target);
  // Both numbers lie within the file's frames 0 to 49, so their order is the only thing wrong.
  Control<QLineEdit>("startFrameEdit")->setText(QStringLiteral("30"));
  Control<QLineEdit>("endFrameEdit")->setText(QStringLiteral("20"));
  QTest::mouseClick(Control<QPushButton>("convertButton"), Qt::LeftButton);
  QCOMPARE(prompts->messages, QStringList{QStringLiteral("起始点在终止点之后。")});
  // Holds whether or not the target folder was created.
  QVERIFY(Pictures(target).isEmpty());
}

void MainDlgMessagesTest::resumingAsksFirst_data() {
  QTest::addColumn<bool>("yes");
  QTest::newRow("Yes: from the current frame") << true;
  QTest::newRow("No: from the start point") << false;
}

// After scrubbing to frame 30 inside 0..49, a conversion asks whether to go
// on from there; No converts the whole range.
void MainDlgMessagesTest::resumingAsksFirst() {
  QFETCH(bool, yes);
  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("out"));
  Open(Fixture("mpeg2_es.m2v"));
  ChooseTarget(target);
  // The slider and the edit field are both set to 30, so the current frame is the same wherever it
  // is read.
  Control<CFrameSlider>("frameSlider")->setValue(30);
  Control<QLineEdit>("currentFrameEdit")->setText(QStringLiteral("30"));
  // The answer must be waiting before the click, since the question comes up while the click is
  // being handled.
  prompts->yesNoAnswers << yes;
  QTest::mouseClick(Control<QPushButton>("convertButton"), Qt::LeftButton);
  QCOMPARE(prompts->questions, QStringList{QStringLiteral("从当前帧（第30帧）继续转换？")});
  const QStringList names = Pictures(target);
  // Either answer converts up to the end point; only the first picture differs.
  QCOMPARE(names.last(), QStringLiteral("000049.bmp"));
  // Comparing names as text works because they have equal length. The first must come after frame
  // 0, or the conversion started over, and no later than frame 30.
  if (yes) {
    // (From the intra picture the decoder starts at, before frame 30.)
    QVERIFY2(names.first() > QStringLiteral("000000.bmp") && names.first() <= QStringLiteral("000030.bmp"),
             qPrintable(names.first()));
  } else {
    // From the start point, 0 to 49 is 50 pictures, so the exact count and report can be checked.
    // After Yes they depend on where the decoder starts.
    QCOMPARE(names.size(), 50);
    QCOMPARE(prompts->messages, QStringList{QStringLiteral("已保存第0–49帧，共50幅图像。")});
  }
}

void MainDlgMessagesTest::vanishedSourceIsTold() {
  ScratchDir scratch;
  const QString file = QString::fromStdString(scratch.File("clip.m2v"));
  // Works on a copy, because the test deletes its source.
  QVERIFY(QFile::copy(Fixture("mpeg2_es.m2v"), file));
  Open(file);
  ChooseTarget(QString::fromStdString(scratch.File("out")));
  // Deleted only after opening, so the loss is met by later reads and not by the open.
  QVERIFY(QFile::remove(file));
  const QString gone = QStringLiteral("源文件%1已不存在（已被删除或所在的光盘、磁盘已卸载）。").arg(file);
  // Scrubbing says so once, not at every move.
  Control<CFrameSlider>("frameSlider")->setValue(20);
  // A second move with the file still gone must add no second message.
  Control<CFrameSlider>("frameSlider")->setValue(25);
  QCOMPARE(prompts->messages, QStringList{gone});
  // Emptied so that the next comparison sees the conversion's message alone, which differs from
  // the one for scrubbing.
  prompts->messages.clear();
  QTest::mouseClick(Control<QPushButton>("convertButton"), Qt::LeftButton);
  QCOMPARE(prompts->messages,
           QStringList{QStringLiteral("源文件%1已不存在（已被删除或所在的光盘、磁盘已卸载），转换未能进行。").arg(file)});
  // A conversion that could not run must still leave the job idle.
  QCOMPARE(JobState.load(), JOB_IDLE);
}

void MainDlgMessagesTest::conversionReportCountsWhatWasNotWritten_data() {
  QTest::addColumn<int>("written");
  QTest::addColumn<int>("failed");
  QTest::addColumn<bool>("abandoned");
  QTest::addColumn<int>("saveType");
  QTest::addColumn<int>("everyN");
  QTest::addColumn<int>("error");
  QTest::addColumn<QString>("first");
  // A full disk after 5 of 1000 pictures: the job stops, one failure is
  // heard of, 995 were not written.
  QTest::newRow("full disk, every frame") << 5 << 1 << true << 1 << 1 << ENOSPC << "有995幅图像未能保存，转换已停止。";
  // Every 10th of frames 0 to 999 is 100 pictures; less the 5 written, 95 are missing.
  QTest::newRow("full disk, every 10th") << 5 << 1 << true << 1 << 10 << ENOSPC << "有95幅图像未能保存，转换已停止。";
  // The range does not tell how many intra pictures it holds, so the report can vouch only for the
  // one failure it heard of.
  QTest::newRow("full disk, intra only") << 5 << 1 << true << 0 << 1 << ENOSPC << "至少有1幅图像未能保存，转换已停止。";
  // The job ran to its end here, so the failures heard of are all there are, and the text does not
  // say that it stopped.
  QTest::newRow("two in the way") << 998 << 2 << false << 1 << 1 << EISDIR << "有2幅图像未能保存。";
}

// Fills in a JobSummary by hand and passes it to the static ConversionReport, so no disk has to
// fail. The range is always 0 to 999.
void MainDlgMessagesTest::conversionReportCountsWhatWasNotWritten() {
  QFETCH(int, written);
  QFETCH(int, failed);
  QFETCH(bool, abandoned);
  QFETCH(int, saveType);
  QFETCH(int, everyN);
  QFETCH(int, error);
  QFETCH(QString, first);
  JobSummary s;
  s.framesShown = written + failed;
  s.filesWritten = written;
  s.filesFailed = failed;
  s.writesAbandoned = abandoned;
  s.firstFailureFile = "/out/000005.bmp";
  s.firstFailureError = error;
  // A stopped job ends at frame 5, the one whose file failed; otherwise the last frame of the
  // range was reached.
  s.lastIndex = abandoned ? 5 : 999;
  bool isFailure = false;
  const QStringList lines = CMainDlg::ConversionReport(s, 0, 999, saveType, everyN, &isFailure);
  QVERIFY(isFailure);
  // value() gives an empty string for a line that is missing, so a short report fails the
  // comparison instead of reading past the end.
  QCOMPARE(lines.value(0), first);
  QCOMPARE(lines.value(1), QStringLiteral("第一个原因：/out/000005.bmp：%1").arg(CMainDlg::SystemErrorText(error)));
  QCOMPARE(lines.value(2), QStringLiteral("已保存第0–%1帧，共%2幅图像。").arg(s.lastIndex).arg(written));
}

// A real full disk: the conversion into a tmpfs of 1 MiB, which takes at
// most thirteen of the 76 KB BMP pictures of mpeg2_es.m2v (frames 0 to 49).
// The window says how many pictures were not written (the range less those
// the folder holds), that the conversion stopped, why, and what it saved.
// The test runs itself again in a child with the tmpfs mounted in a mount
// namespace of its own (SmallDisk.h); the child does the conversion.
void MainDlgMessagesTest::aFullDiskStopsTheConversionAndCountsWhatWasNotWritten() {
  // Set only for the child, where it holds the path of the small disk. Without it this process is
  // the parent, which starts the child and judges its result.
  const QByteArray smallDisk = qgetenv("FRAMVESTA_TEST_SMALL_DISK");
  if (smallDisk.isEmpty()) {
    ScratchDir scratch;
    const std::string disk = scratch.File("disk");
    std::filesystem::create_directory(disk);
    std::string out, why;
    const std::string self = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    const int status = testsupport::RunOnSmallDisk(
        disk, 1024,
        "FRAMVESTA_TEST_SMALL_DISK=" + testsupport::ShellWord(disk) + " QT_QPA_PLATFORM=offscreen " +
            testsupport::ShellWord(self) + " aFullDiskStopsTheConversionAndCountsWhatWasNotWritten",
        &out, &why);
    // A negative status means the child could not be run on such a disk, which skips the test; any
    // other nonzero status is a failure, shown with the child's output.
    if (status < 0) QSKIP(why.c_str());
    QVERIFY2(status == 0, out.c_str());
    return;
  }
  const QString target = QFile::decodeName(smallDisk);
  Open(Fixture("mpeg2_es.m2v"));
  ChooseTarget(target);
  // With every frame saved, the range asks for exactly 50 pictures, the number the message is
  // checked against below.
  Control<QSpinBox>("everyNSpin")->setValue(1);
  QTest::mouseClick(Control<QPushButton>("convertButton"), Qt::LeftButton);
  QCOMPARE(JobState.load(), JOB_IDLE);
  const JobSummary& s = dlg->LastConversion();
  QVERIFY(s.writesAbandoned);
  QCOMPARE(s.firstFailureError, ENOSPC);
  const int files = Pictures(target).size();
  QVERIFY2(files <= 13, qPrintable(Pictures(target).join(' ')));
  // Compares the job's own count with the files found, so a picture cut short by the full disk
  // must neither be counted nor left behind.
  QCOMPARE(s.filesWritten, files);
  QCOMPARE(prompts->messages.size(), 1);
  const QStringList lines = prompts->messages.first().split('\n');
  // With 13 pictures on the disk, for instance, the message must speak of 37.
  QCOMPARE(lines.value(0), QStringLiteral("有%1幅图像未能保存，转换已停止。").arg(50 - files));
  // Which file failed first depends on how many fitted, so only the folder before it and the
  // system's reason after it are checked.
  QVERIFY2(lines.value(1).startsWith(QStringLiteral("第一个原因：%1/").arg(target)) &&
               lines.value(1).endsWith(QStringLiteral("：%1").arg(CMainDlg::SystemErrorText(ENOSPC))),
           qPrintable(lines.value(1)));
  if (files > 0) QCOMPARE(lines.value(2), QStringLiteral("已保存第0–%1帧，共%2幅图像。").arg(s.lastIndex).arg(files));
}

QTEST_MAIN(MainDlgMessagesTest)
#include "MainDlgMessagesTest.moc"
