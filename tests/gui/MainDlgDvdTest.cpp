// The window with a DVD as its source: the file dialog offers images and
// VIDEO_TS.IFO, choosing the IFO or the image opens the main title, the
// title chooser beside the source file lists the titles and opens the one
// chosen, an encrypted title is refused with its message, and an ordinary
// file hides the chooser again.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "app/CMainDlg.h"
#include "app/CPathLabel.h"
#include "discs/DvdVideo.h"
#include "MainWindowTest.h"
#include "ScriptedPrompts.h"
#include "WindowWaits.h"
#include "tests/discs/DvdFixture.h"
#include "tests/support/TestPaths.h"

class MainDlgDvdTest : public MainWindowTest {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(ShowWindow());
    fixture = QString::fromStdString(DvdFixture());
    QVERIFY(!fixture.isEmpty());
  }
  void cleanup() {
    dlg.reset();
    prompts.reset();
  }

  void theIfoOpensTheMainTitleAndTheChooserOpensAnother() {
    auto* combo = dlg->findChild<QComboBox*>(QStringLiteral("titleCombo"));
    QVERIFY(combo != nullptr);
    QVERIFY(!combo->isVisible());
    Open(fixture + QStringLiteral("/DVD/VIDEO_TS/VIDEO_TS.IFO"));
    QVERIFY2(prompts->messages.isEmpty(), qPrintable(prompts->messages.join('\n')));
    QVERIFY(prompts->filters.first().contains(QLatin1String("*.iso")));
    QVERIFY(prompts->filters.first().contains(QLatin1String("VIDEO_TS.IFO")));
    QCOMPARE(Source(), fixture + QStringLiteral("/DVD/VIDEO_TS/TITLE01"));
    QCOMPARE(Label("infoLabel"), QStringLiteral("共120帧，25.00帧/秒"));
    QVERIFY(combo->isVisible());
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->itemText(0), QStringLiteral("标题 1（0:00:05）"));
    QCOMPARE(combo->itemText(1), QStringLiteral("标题 2（0:00:01）"));
    // Choosing the second title opens it.
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    QTRY_COMPARE_WITH_TIMEOUT(Label("infoLabel"), QStringLiteral("共24帧，25.00帧/秒"), kWindowWaitMs);
    QCOMPARE(Source(), fixture + QStringLiteral("/DVD/VIDEO_TS/TITLE02"));
    QCOMPARE(combo->currentIndex(), 1);
    // An ordinary file puts the chooser away.
    Open(QString::fromStdString(DvdFixture() + "/streams/a2.mpg"));
    QCOMPARE(Label("infoLabel"), QStringLiteral("共30帧，25.00帧/秒"));
    QVERIFY(!combo->isVisible());
  }

  void anImageOpensAndAnEncryptedTitleIsRefused() {
    Open(fixture + QStringLiteral("/dvd.iso"));
    QVERIFY(prompts->messages.isEmpty());
    QCOMPARE(Source(), fixture + QStringLiteral("/dvd.iso/TITLE01"));
    QCOMPARE(Label("infoLabel"), QStringLiteral("共120帧，25.00帧/秒"));
    Open(fixture + QStringLiteral("/CSS/VIDEO_TS/VIDEO_TS.IFO"));
    QCOMPARE(prompts->messages.size(), 1);
    QCOMPARE(prompts->messages.first(), QStringLiteral("此标题已加密（CSS），没有libdvdcss无法读取。"));
    // The open title stays.
    QCOMPARE(Source(), fixture + QStringLiteral("/dvd.iso/TITLE01"));
    QCOMPARE(Label("infoLabel"), QStringLiteral("共120帧，25.00帧/秒"));
  }

  // A disc whose titles cannot be listed is told in the window's words,
  // not in the reading's.
  void aDiscThatCannotBeListedIsToldInChinese() {
    QTemporaryDir empty;
    QTemporaryDir damaged;
    QVERIFY(QDir(damaged.path()).mkdir(QStringLiteral("VIDEO_TS")));
    QFile ifo(damaged.filePath(QStringLiteral("VIDEO_TS/VIDEO_TS.IFO")));
    QVERIFY(ifo.open(QIODevice::WriteOnly));
    ifo.write(QByteArray(4096, 'x'));
    ifo.close();
    for (const QString& disc : {empty.path(), damaged.path()}) {
      std::vector<DvdTitleInfo> titles;
      std::string error;
      const DvdListing listing = ListDvdTitles(QFile::encodeName(disc).toStdString(), &titles, &error);
      QVERIFY(listing != DvdListing::Listed);
      const QString text = CMainDlg::DvdListingText(disc, listing, error);
      QVERIFY2(text.startsWith(disc), qPrintable(text));
      // After the path, only the names of the disc's parts are Latin.
      QString rest = text.mid(disc.size());
      for (const char* name : {"DVD-Video", "VIDEO_TS.IFO", "VIDEO_TS", "IFO"}) rest.remove(QLatin1String(name));
      QVERIFY2(!rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(text));
    }
  }

  // Without its IFO helper the window says what is missing, not that the
  // disc is damaged, and keeps no DVD as its source.
  void aMissingHelperIsToldAsMissing() {
    const QByteArray helper = qgetenv("FRAMVESTA_DVDIFO_HELPER");
    qputenv("FRAMVESTA_DVDIFO_HELPER", QFile::encodeName(fixture + QStringLiteral("/no-helper-here")));
    Open(fixture + QStringLiteral("/dvd.iso"));
    qputenv("FRAMVESTA_DVDIFO_HELPER", helper);
    QCOMPARE(prompts->messages.size(), 1);
    QCOMPARE(prompts->messages.first(),
             QStringLiteral("无法读取%1：没有安装读取DVD所需的辅助程序framvesta-dvdifo。").arg(fixture + QStringLiteral("/dvd.iso")));
    QCOMPARE(Source(), QString());
  }

 private:
  QString Source() { return Control<CPathLabel>("sourceFileLabel")->text(); }
  QString Label(const char* name) { return Control<QLabel>(name)->text(); }

  QString fixture;
};

QTEST_MAIN(MainDlgDvdTest)
#include "MainDlgDvdTest.moc"
