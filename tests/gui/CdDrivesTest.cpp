// The window's CD buttons and disc notifications against a stand-in for the
// drive calls: the source's drive lets go of the source before its tray
// opens, failures reach the user who pressed the button, an inserted Video
// CD's track is opened, and a removal touches only a source on that drive.
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <sys/sysmacros.h>

#include <memory>

#include "tests/drives/VideoCdImage.h"
#include "app/CMainDlg.h"
#include "drives/CdDriveControlQt.h"
#include "drives/CdMediaMonitorQt.h"
#include "tests/support/FakeCdDrives.h"
#include "extract/FrameSource.h"
#include "ScriptedPrompts.h"
#include "tests/support/TestPaths.h"
#include "drives/UdisksCdDrivesQt.h"
#include "drives/VideoCd.h"
#include "WindowWaits.h"

namespace {

// The same major and minor numbers appear as 11:0 in the mount line that init() writes, and
// pathDevices gives this value to a file to place it on sr0. Change them together.
const uint64_t kSr0 = makedev(11, 0);
const uint64_t kSr1 = makedev(11, 1);

}  // namespace

class CdDrivesTest : public QObject {
  Q_OBJECT

 private:
  // Shared with SetCdDriveSystem(), so a test can still script answers and read the call log while
  // a window is using the same object.
  std::shared_ptr<FakeCdDrives> fake_;
  std::unique_ptr<ScriptedPrompts> prompts_;
  QString onSr0_;   // a stream the stand-in says lives on the disc in sr0
  QString onDisk_;  // one on the hard disk

  // An empty source gives a window with nothing open. The caller owns the window, which therefore
  // ends with the test function.
  std::unique_ptr<CMainDlg> OpenWindow(const QString& source) {
    auto window = std::make_unique<CMainDlg>();
    if (!source.isEmpty()) window->OpenFile(source);
    return window;
  }
  // findChild() searches the window's children by type and gives null if there is none; the tests
  // dereference the result unchecked.
  static CCdDriveControl* Control(CMainDlg& w) { return w.findChild<CCdDriveControl*>(); }
  static CCdMediaMonitor* Monitor(CMainDlg& w) { return w.findChild<CCdMediaMonitor*>(); }
  static QPushButton* Button(CMainDlg& w, const char* name) { return w.findChild<QPushButton*>(name); }

 private slots:
  void initTestCase() {
    // Qt needs this call when resources are linked in from a static library, and it has to stand
    // outside any namespace.
    Q_INIT_RESOURCE(framvesta);
    prompts_ = std::make_unique<ScriptedPrompts>();
    onSr0_ = QString::fromStdString(FixturePath("mpeg1_system.mpg"));
    onDisk_ = QString::fromStdString(FixturePath("mpeg2_program.mpg"));
  }
  void cleanupTestCase() {
    prompts_.reset();
    SetCdDriveSystem(nullptr);
  }
  // Also called by hand in the middle of a test that needs a second clean start.
  void init() {
    fake_ = std::make_shared<FakeCdDrives>();
    fake_->drives = {{"/dev/sr0", kSr0}, {"/dev/sr1", kSr1}};
    // Laid out like a line of /proc/self/mountinfo: device 11:0, mount point, then file system and
    // device after the dash. sr1 has no line, so ejecting it involves no unmount.
    fake_->mountInfo = "90 22 11:0 / /media/user/VCD ro - iso9660 /dev/sr0 ro\n";
    fake_->pathDevices[onSr0_.toStdString()] = kSr0;
    SetCdDriveSystem(fake_);
    prompts_->messages.clear();
  }

  void ejectLetsGoOfASourceOnADriveBeforeItsTrayOpens() {
    auto w = OpenWindow(onSr0_);
    QCOMPARE(w->m_strSrcFile, onSr0_);
    QVERIFY(Button(*w, "ejectButton")->isEnabled());
    // Writes the signal into the same log as the drive calls, so that one list shows its place
    // among them.
    connect(Control(*w), &CCdDriveControl::resetSource, this, [this] { fake_->Eject("(reset)"); });
    QTest::mouseClick(Button(*w, "ejectButton"), Qt::LeftButton);
    // The drive work can outlast the click, so the results are read only once the control is idle.
    QTRY_VERIFY_WITH_TIMEOUT(!Control(*w)->IsBusy(), kWindowWaitMs);
    QVERIFY(w->m_strSrcFile.isEmpty());
    QCOMPARE(lastFrameIndex, 0);
    // The reset comes before the unmount, and the unmount before the tray. sr1 goes straight to
    // its eject.
    const std::vector<std::string> expected = {"eject (reset)", "unmount /media/user/VCD", "eject /dev/sr0",
                                               "eject /dev/sr1"};
    QCOMPARE(fake_->Calls(), expected);
    QVERIFY(prompts_->messages.isEmpty());
  }

  void ejectKeepsASourceOnTheHardDisk() {
    auto w = OpenWindow(onDisk_);
    QTest::mouseClick(Button(*w, "ejectButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Control(*w)->IsBusy(), kWindowWaitMs);
    QCOMPARE(w->m_strSrcFile, onDisk_);
    QVERIFY(lastFrameIndex > 0);
    // The shortened text matches the entries of sr0 and sr1 alike, hence 2.
    QCOMPARE(fake_->CountCalls("eject /dev/sr"), 2);
  }

  void aBusyDiscIsReportedAfterTwentyTries() {
    // With this answer no unmount of the disc succeeds: 20 tries are logged and sr0 is never
    // ejected.
    fake_->busyAnswers["/media/user/VCD"] = -1;
    auto w = OpenWindow(QString());
    QSignalSpy busy(Control(*w), &CCdDriveControl::busyChanged);
    QTest::mouseClick(Button(*w, "ejectButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Control(*w)->IsBusy(), kWindowWaitMs);
    // Two signals for the whole press, not two per drive or per try.
    QCOMPARE(busy.count(), 2);
    QCOMPARE(fake_->CountCalls("unmount /media/user/VCD"), 20);
    QCOMPARE(fake_->CountCalls("eject /dev/sr0"), 0);
    QCOMPARE(fake_->CountCalls("eject /dev/sr1"), 1);  // the other drive still opens
    QCOMPARE(prompts_->messages.size(), 1);
    QVERIFY2(prompts_->messages[0].contains(QStringLiteral("/dev/sr0")) &&
                 prompts_->messages[0].contains(QStringLiteral("光盘正被其他程序使用")),
             qPrintable(prompts_->messages[0]));
    QVERIFY(!prompts_->messages[0].contains(QStringLiteral("/dev/sr1")));
  }

  void trayButtonsReportMissingDrivesAndRefusals() {
    fake_->drives.clear();
    auto w = OpenWindow(QString());
    QTest::mouseClick(Button(*w, "ejectButton"), Qt::LeftButton);
    QTest::mouseClick(Button(*w, "loadTrayButton"), Qt::LeftButton);
    // Compared without waiting: with no drives, both messages are there by the time the clicks
    // return.
    QCOMPARE(prompts_->messages, QStringList({QStringLiteral("找不到光盘驱动器。"), QStringLiteral("找不到光盘驱动器。")}));

    init();
    fake_->closeResult = {CdOpStatus::NoPermission, "Operation not permitted"};
    auto w2 = OpenWindow(QString());
    QTest::mouseClick(Button(*w2, "loadTrayButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Control(*w2)->IsBusy(), kWindowWaitMs);
    QCOMPARE(fake_->Calls(), (std::vector<std::string>{"close /dev/sr0", "close /dev/sr1"}));
    // Both drives refuse, yet the user gets a single message.
    QCOMPARE(prompts_->messages.size(), 1);
    QVERIFY2(prompts_->messages[0].contains(QStringLiteral("没有权限")) &&
                 prompts_->messages[0].contains(QStringLiteral("Operation not permitted")),
             qPrintable(prompts_->messages[0]));
  }

  void anInsertedVideoCdOpensItsTrack() {
    ScratchDir dir;
    // An empty path means that the image could not be made.
    const std::string cue = MakeVideoCdImage(dir, {"short", "long"});
    QVERIFY(!cue.empty());
    fake_->drives[0].status = CDS_NO_DISC;
    fake_->drives[1].track = FindVideoCdTrack(cue);  // the disc in sr1
    auto w = OpenWindow(onDisk_);
    emit Monitor(*w)->mediaInserted(QStringLiteral("/dev/sr1"));
    // The discs are read on a worker; the window opens the track after.
    QTRY_COMPARE_WITH_TIMEOUT(w->m_strSrcFile, QString::fromStdString(cue + "/MPEGAV/AVSEQ02.DAT"), kWindowWaitMs);
    QCOMPARE(lastFrameIndex, 49);
    QVERIFY(prompts_->messages.isEmpty());
    QCOMPARE(fake_->CountCalls("find /dev/sr0"), 0);  // no disc there to look at

    // Its removal lets go of it, although the track's name is not a file.
    emit Monitor(*w)->mediaRemoved(QStringLiteral("/dev/sr1"));
    QVERIFY(w->m_strSrcFile.isEmpty());
  }

  // A drive that takes its time to give its disc's contents does not hold
  // the window: its events are served meanwhile, and the track opens after.
  void anInsertedDiscIsReadWhileTheWindowGoesOn() {
    ScratchDir dir;
    const std::string cue = MakeVideoCdImage(dir, {"short", "long"});
    QVERIFY(!cue.empty());
    fake_->drives[0].status = CDS_NO_DISC;
    fake_->drives[1].track = FindVideoCdTrack(cue);
    auto w = OpenWindow(onDisk_);
    // Must be set before the signal, which starts the reading.
    fake_->holdFind = true;
    emit Monitor(*w)->mediaInserted(QStringLiteral("/dev/sr1"));
    // The window's thread is back while the disc is being read.
    QCOMPARE(w->m_strSrcFile, onDisk_);
    bool served = false;
    // A zero timer fires only when the event loop runs, so it shows that the window's thread is
    // not blocked while the find is held.
    QTimer::singleShot(0, this, [&] { served = true; });
    QTRY_VERIFY_WITH_TIMEOUT(served, kWindowWaitMs);
    fake_->ReleaseFind();
    QTRY_COMPARE_WITH_TIMEOUT(w->m_strSrcFile, QString::fromStdString(cue + "/MPEGAV/AVSEQ02.DAT"), kWindowWaitMs);
    QVERIFY(!fake_->findWaitedOut);
  }

  void aNotificationDuringPlaybackWaitsForItsEnd() {
    const QString onSr0 = QString::fromStdString(FixturePath("ten_seconds_small.m1v"));
    fake_->pathDevices[onSr0.toStdString()] = kSr0;
    auto w = OpenWindow(onSr0);
    QVERIFY(lastFrameIndex > 100);
    QString sourceDuringJob;
    QTimer during;
    // Fires on each pass of the event loop, including the one that runs inside the play click
    // below.
    during.setInterval(0);
    connect(&during, &QTimer::timeout, this, [&] {
      if (JobState.load() != JOB_PLAYING) return;
      // Stopped first, so that the removal and the click happen once; the same button starts and
      // stops playback.
      during.stop();
      emit Monitor(*w)->mediaRemoved(QStringLiteral("/dev/sr0"));
      sourceDuringJob = w->m_strSrcFile;
      QTest::mouseClick(Button(*w, "playButton"), Qt::LeftButton);  // stop
    });
    during.start();
    QTest::mouseClick(Button(*w, "playButton"), Qt::LeftButton);
    // The string stays empty if playback was never seen, so this fails in that case too.
    QCOMPARE(sourceDuringJob, onSr0);
    QTRY_VERIFY_WITH_TIMEOUT(w->m_strSrcFile.isEmpty(), kWindowWaitMs);
    QCOMPARE(JobState.load(), JOB_NO_FILE);
  }

  void fileDialogOffersDiscImages() {
    auto w = OpenWindow(QString());
    QTest::mouseClick(Button(*w, "chooseSourceButton"), Qt::LeftButton);
    // init() does not clear filters, so the count of 1 holds only while no earlier test opens this
    // dialog.
    QCOMPARE(prompts_->filters.size(), 1);
    for (const char* pattern : {"*.cue", "*.bin", "*.nrg"})
      QVERIFY2(prompts_->filters[0].contains(QLatin1String(pattern)), qPrintable(prompts_->filters[0]));
  }

  // Characters other than letters and digits become an underscore and their hex code: "-" is 0x2d,
  // so dm-0 gives dm_2d0. The underscore is escaped as well, to 5f, which keeps names distinct.
  void udisksNamesBlockDevicesByTheirEscapedBaseName() {
    const QString base = QStringLiteral("/org/freedesktop/UDisks2/block_devices/");
    QCOMPARE(CUdisksCdDrives::BlockObjectPath("/dev/sr0"), base + QStringLiteral("sr0"));
    QCOMPARE(CUdisksCdDrives::BlockObjectPath("/dev/dm-0"), base + QStringLiteral("dm_2d0"));
    QCOMPARE(CUdisksCdDrives::BlockObjectPath("/dev/cd_1"), base + QStringLiteral("cd_5f1"));
  }

  void removalOfAnotherDriveChangesNothing() {
    auto w = OpenWindow(onSr0_);
    emit Monitor(*w)->mediaRemoved(QStringLiteral("/dev/sr1"));
    QCOMPARE(w->m_strSrcFile, onSr0_);
    QVERIFY(lastFrameIndex > 0);
    // The counterpart to the check above: the same window does react when its own drive is named.
    emit Monitor(*w)->mediaRemoved(QStringLiteral("/dev/sr0"));
    QVERIFY(w->m_strSrcFile.isEmpty());

    auto onDisk = OpenWindow(onDisk_);
    emit Monitor(*onDisk)->mediaRemoved(QStringLiteral("/dev/sr0"));
    QCOMPARE(onDisk->m_strSrcFile, onDisk_);
    QVERIFY(fake_->Calls().empty());  // silent: no tray moves, nothing asked
    QVERIFY(prompts_->messages.isEmpty());
  }
};

// Creates the QApplication that widgets need before the test object runs.
QTEST_MAIN(CdDrivesTest)
#include "CdDrivesTest.moc"
