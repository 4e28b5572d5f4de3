// The settings group of the main window and its "版本" button, offscreen:
// each button's question answered Yes and No, what a save writes from the
// controls, what a load puts into them, and the failure of a save that
// cannot write.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/CAboutDlg.h"
#include "app/CMainDlg.h"
#include "extract/PreviewWidget.h"
#include "app/SettingsFile.h"
#include "extract/FrameConversion.h"
#include "tests/support/TestPaths.h"
#include "platform/UserPrompts.h"

namespace {

// Clicks the save, load, reset and about buttons of a real CMainDlg, then checks its controls, its
// members and the ini file on disk. AnsweringPrompts stands in for the desktop's message boxes: it
// records each text and replies with the answer set before the click. The test class points
// XDG_CONFIG_HOME at a temporary folder and installs the prompts once, and init() clears the
// recorded texts and the files before each test. A load test writes an ini with Spit(), builds a
// window, presses the button and compares. The recorded lists grow over a whole test, so a test
// with several presses clears them or expects the sum.
class AnsweringPrompts final : public IUserPrompts {
 public:
  bool answer = true;
  QStringList questions;
  QStringList messages;
  void Message(QWidget*, const QString& text) override { messages << text; }
  bool AskYesNo(QWidget*, const QString& text) override {
    questions << text;
    return answer;
  }
  QString ChooseOpenFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString ChooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
  bool OpenWithDesktop(const QString&) override { return false; }
};

// An absent file and an empty one both read as an empty array, so a comparison with expected text
// fails in either case.
QByteArray Slurp(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QFile creates the file but not its folder, which must exist already. When the open fails,
// QVERIFY marks the test failed and returns from here only; the calling test runs on.
void Spit(const QString& path, const QByteArray& text) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

// The clamping test relies on the length: with 15 frames, a position of 999 must come out as 14.
const QString kVideo = QString::fromStdString(FixturePath("custom_matrices.m1v"));  // frames 0 to 14

}  // namespace

class MainDlgSettingsTest : public QObject {
  Q_OBJECT

 private:
  // The folder is removed with the test object, so it outlasts each window made in the tests.
  QTemporaryDir config;
  // SetUserPrompts() gets a plain pointer to this member, so it is taken back in cleanupTestCase()
  // before the object goes.
  AnsweringPrompts prompts;
  QString ini;

  // A control that is absent, or has the name but another class, ends the whole run through
  // qFatal. Callers can therefore use the result without a null check.
  template <typename T>
  static T* Find(QWidget& w, const char* name) {
    T* child = w.findChild<T*>(QString::fromLatin1(name));
    if (!child) qFatal("no control %s", name);
    return child;
  }
  // The answer has to be set first, because the question comes up while mouseClick() is still
  // running. Once Press() returns, the button's handler is done and its results can be checked.
  void Press(CMainDlg& w, const char* button, bool answer) {
    prompts.answer = answer;
    QTest::mouseClick(Find<QPushButton>(w, button), Qt::LeftButton);
  }

 private slots:
  void initTestCase() {
    Q_INIT_RESOURCE(framvesta);
    // Must come before the first window and the first IniPath() check, so that both see the
    // temporary folder and not the user's own settings.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    ini = config.filePath(QStringLiteral("framvesta/framvesta.ini"));
    SetUserPrompts(&prompts);
  }
  void init() {
    prompts.questions.clear();
    prompts.messages.clear();
    // The read-only test leaves the ini without write permission, and some platforms refuse to
    // delete such a file, so the permission is given back first. When there is no ini, these calls
    // just return false.
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(ini);
    QFile::remove(config.filePath(QStringLiteral("framvesta/framvesta.bak")));
  }
  void cleanupTestCase() { SetUserPrompts(nullptr); }

  void theSettingsFileLivesInTheConfigFolder() {
    CMainDlg w;
    // Guards the other tests too: if the redirected folder were ignored, they would read and write
    // an ini elsewhere.
    QCOMPARE(QString::fromStdString(IniPath()), ini);
    for (const char* name : {"saveSettingsButton", "loadSettingsButton", "resetButton", "aboutButton"})
      QVERIFY2(Find<QPushButton>(w, name)->isEnabled(), name);
  }

  void saveAnsweredNoWritesNothing() {
    CMainDlg w;
    Press(w, "saveSettingsButton", false);
    QCOMPARE(prompts.questions, QStringList{QString::fromUtf8(kAskSave)});
    QVERIFY(prompts.messages.isEmpty());
    QVERIFY(!QFile::exists(ini));
  }

  void saveWritesTheControlsAndBacksUpTheLastFile() {
    CMainDlg w;
    Find<QLineEdit>(w, "prefixEdit")->setText(QStringLiteral("abc"));
    Find<QSlider>(w, "brightnessSlider")->setValue(140);
    Find<QSpinBox>(w, "jpegQualitySpin")->setValue(85);
    Find<QComboBox>(w, "smoothingCombo")->setCurrentIndex(3);
    Press(w, "saveSettingsButton", true);
    QCOMPARE(prompts.messages, QStringList{QString::fromUtf8(kSaved)});
    const QByteArray saved = Slurp(ini);
    // The match starts at the first byte, so it fixes the order of the keys as well as their
    // values. The four controls changed above give abc, 140, 3 and 85; the other keys show what a
    // fresh window saves.
    QVERIFY(saved.startsWith(QByteArray("[Config]\nPrefix=abc\nSrcFile=\nTgtDir=\nLum=140\nCurFrame=0\nStartFrame=0\n"
                                        "EndFrame=0\nSpace=1\nBlur=3\nJpgQuality=85\nSaveType=1\nFileType=1\n")));
    // The tools' sections follow, batch enlarge first.
    QVERIFY(saved.indexOf("[ScaleImage]\nSrcDir=\nTgtDir=\nJpgQuality=90\nSrcFile=1\nScale=0\nDelSrc=1\nEndClose=1\n") >
            saved.indexOf("FileType=1"));
    // indexOf() gives -1 for text that is not found, which can't be greater than a position
    // already found. The two comparisons thus check that each section is present and that it comes
    // in this order.
    QVERIFY(saved.indexOf("[MergeImage]\nSrcDir=\nTgtDir=\nJpgQuality=90\nSrcFile=1\nResize800=1\nResize1024=1\n"
                          "DelSrc=1\nEndClose=1\nNoSameFile=1\n") > saved.indexOf("[ScaleImage]"));
    // Kept to compare with the backup: the second save must move exactly these bytes to
    // framvesta.bak, which init() had removed.
    const QByteArray first = Slurp(ini);
    Find<QSlider>(w, "brightnessSlider")->setValue(20);
    Press(w, "saveSettingsButton", true);
    QCOMPARE(Slurp(config.filePath(QStringLiteral("framvesta/framvesta.bak"))), first);
    QVERIFY(Slurp(ini).contains("Lum=20\n"));
  }

  void loadPutsTheFileIntoTheControls() {
    // JpgQuality is left out and Lum is past the slider's end on purpose, to check the value for a
    // missing key and the clamping in the same load.
    Spit(ini, "[Config]\nPrefix=pre\nSrcFile=" + kVideo.toUtf8() +
                  "\nTgtDir=/tmp/out\nLum=300\nCurFrame=5\nStartFrame=2\nEndFrame=9\nSpace=3\nBlur=2\n"
                  "SaveType=0\nFileType=0\n");
    CMainDlg w;
    Press(w, "loadSettingsButton", true);
    QCOMPARE(prompts.questions, QStringList{QString::fromUtf8(kAskLoad)});
    QCOMPARE(prompts.messages, QStringList{QString::fromUtf8(kLoaded)});
    QCOMPARE(Find<QLineEdit>(w, "prefixEdit")->text(), QStringLiteral("pre"));
    QCOMPARE(w.m_strSrcFile, kVideo);
    QCOMPARE(w.m_strTgtDir, QStringLiteral("/tmp/out"));
    QCOMPARE(Find<QSlider>(w, "brightnessSlider")->value(), 200);  // Lum 300 stops at the end
    QCOMPARE(Find<QLabel>(w, "brightnessValueLabel")->text(), QStringLiteral("200"));
    QCOMPARE(CurrentBrightness().Percent(), 200);  // what the next job converts with
    // A missing key gives 75, which differs from the 90 that a reset puts into the same control.
    QCOMPARE(Find<QSpinBox>(w, "jpegQualitySpin")->value(), 75);  // no JpgQuality key
    QCOMPARE(Find<QSpinBox>(w, "everyNSpin")->value(), 3);
    QCOMPARE(Find<QLineEdit>(w, "currentFrameEdit")->text(), QStringLiteral("5"));
    QCOMPARE(Find<QLineEdit>(w, "startFrameEdit")->text(), QStringLiteral("2"));
    QCOMPARE(Find<QLineEdit>(w, "endFrameEdit")->text(), QStringLiteral("9"));
    QCOMPARE(Find<QSlider>(w, "frameSlider")->value(), 5);
    QCOMPARE(Find<QComboBox>(w, "smoothingCombo")->currentIndex(), 2);
    // SaveType=0 selects this radio button, and FileType=0 clears the BMP box, which leaves JPEG
    // as the output.
    QVERIFY(Find<QRadioButton>(w, "intraOnlyRadio")->isChecked());
    QVERIFY(!Find<QCheckBox>(w, "saveBmpCheck")->isChecked());
    QVERIFY(Find<QSpinBox>(w, "jpegQualitySpin")->isEnabled());  // JPEG output
    QVERIFY(Find<QPushButton>(w, "convertButton")->isEnabled());  // a target folder was loaded
  }

  void loadWithACurrentFrameBeyondTheEndStopsAtTheLastFrame() {
    Spit(ini, "[Config]\nSrcFile=" + kVideo.toUtf8() + "\nCurFrame=999\nStartFrame=0\nEndFrame=999\n");
    CMainDlg w;
    Press(w, "loadSettingsButton", true);
    QCOMPARE(prompts.messages, QStringList{QString::fromUtf8(kLoaded)});
    QCOMPARE(Find<QSlider>(w, "frameSlider")->value(), 14);
    // Reads the fields back into the members, so the next two checks cover the text of the fields
    // and not just the slider. It returns false when a field is refused.
    QVERIFY(w.UpdateData(true));
    QCOMPARE(w.m_nCurFrame, 14);
    QCOMPARE(w.m_nEndFrame, 14);
  }

  void loadAnsweredNoKeepsTheWindow() {
    Spit(ini, "[Config]\nPrefix=pre\nLum=10\n");
    CMainDlg w;
    Find<QLineEdit>(w, "prefixEdit")->setText(QStringLiteral("mine"));
    Press(w, "loadSettingsButton", false);
    QVERIFY(prompts.messages.isEmpty());
    QCOMPARE(Find<QLineEdit>(w, "prefixEdit")->text(), QStringLiteral("mine"));
    // 100 is the untouched slider's value. With the file's Lum=10 it would show a load that went
    // ahead despite the No.
    QCOMPARE(Find<QSlider>(w, "brightnessSlider")->value(), 100);
  }

  void loadWithoutSourceResetsTheStringsButAppliesTheRest() {
    Spit(ini, "[Config]\nPrefix=pre\nSrcFile=\nTgtDir=/tmp/out\nLum=60\nBlur=1\nJpgQuality=40\nFileType=0\n");
    CMainDlg w;
    Press(w, "loadSettingsButton", true);
    QCOMPARE(prompts.messages, QStringList{QString::fromUtf8(kLoaded)});
    // The file does give a prefix and a target folder, but with SrcFile empty both end up empty.
    // The numbers and choices below still come from the file.
    QCOMPARE(Find<QLineEdit>(w, "prefixEdit")->text(), QString());
    QCOMPARE(w.m_strTgtDir, QString());
    QVERIFY(!w.m_bTgtDirSet);
    QCOMPARE(Find<QSlider>(w, "brightnessSlider")->value(), 60);
    QCOMPARE(Find<QComboBox>(w, "smoothingCombo")->currentIndex(), 1);
    QCOMPARE(Find<QSpinBox>(w, "jpegQualitySpin")->value(), 40);
    QVERIFY(!Find<QCheckBox>(w, "saveBmpCheck")->isChecked());
  }

  // Values a hand-edited file holds beyond the controls' choices.
  void loadClampsAndTellsWhatTheFieldsRefuse() {
    Spit(ini, "[Config]\nSrcFile=" + kVideo.toUtf8() + "\nBlur=17\nSaveType=5\n");
    {
      CMainDlg w;
      Press(w, "loadSettingsButton", true);
      // Blur=17 stops at the last entry, index 3, and SaveType=5 falls to the "every N" choice;
      // neither brings up a message of its own.
      QCOMPARE(Find<QComboBox>(w, "smoothingCombo")->currentIndex(), 3);
      QVERIFY(Find<QRadioButton>(w, "everyNRadio")->isChecked());
      QCOMPARE(prompts.messages, QStringList{QString::fromUtf8(kLoaded)});
    }
    // A prefix of 20 characters is shown whole; the next reading of the
    // fields gives the length message.
    prompts.messages.clear();
    Spit(ini, "[Config]\nPrefix=abcdefghijklmnopqrst\nSrcFile=" + kVideo.toUtf8() + "\n");
    {
      CMainDlg w;
      Press(w, "loadSettingsButton", true);
      QCOMPARE(Find<QLineEdit>(w, "prefixEdit")->text(), QStringLiteral("abcdefghijklmnopqrst"));
      // Drops the message of the load, so that the list below holds just what UpdateData()
      // reports.
      prompts.messages.clear();
      QVERIFY(!w.UpdateData(true));
      QCOMPARE(prompts.messages, QStringList{QStringLiteral("请输入不超过16个字符。")});
    }
    // A prefix with "/": one message, and the first frame is drawn.
    prompts.messages.clear();
    Spit(ini, "[Config]\nPrefix=a/b\nSrcFile=" + kVideo.toUtf8() + "\n");
    {
      CMainDlg w;
      w.show();
      Press(w, "loadSettingsButton", true);
      // Counts this one text instead of comparing the whole list, since the load may report other
      // things as well.
      QCOMPARE(prompts.messages.count(QStringLiteral("文件名前缀不能包含“/”。")), 1);
      QVERIFY(!Find<CPreviewStatic>(w, "previewArea")->ShowsLogo());
      QVERIFY(!Find<CPreviewStatic>(w, "previewArea")->LastFrame().isNull());
    }
    // A file with a NUL byte cannot be read whole: told, nothing loaded.
    prompts.messages.clear();
    // The length is given because a plain C string would end at the NUL. The 24 bytes are 9 for
    // the section line, 8 for the Lum line, 1 NUL and 6 for "Blur=2".
    Spit(ini, QByteArray("[Config]\nLum=150\n\0Blur=2\n", 24));
    {
      CMainDlg w;
      Press(w, "loadSettingsButton", true);
      QCOMPARE(prompts.messages.size(), 1);
      QVERIFY2(prompts.messages.first().startsWith(QString::fromUtf8(kLoadFailed)), qPrintable(prompts.messages.first()));
      QVERIFY(prompts.messages.first().endsWith(QStringLiteral("文件中有NUL字节，不是文本文件")));
      // Lum=150 stands before the NUL and still isn't applied: the file is refused as a whole.
      QCOMPARE(Find<QSlider>(w, "brightnessSlider")->value(), 100);
    }
  }

  void loadWithAVanishedSourceTellsAndGoesOn() {
    Spit(ini, "[Config]\nPrefix=pre\nSrcFile=/nonexistent/clip.mpg\nTgtDir=/tmp/out\nLum=60\nJpgQuality=40\n");
    CMainDlg w;
    Press(w, "loadSettingsButton", true);
    // The reason the file cannot be used: it is not there.
    QCOMPARE(prompts.messages, (QStringList{QStringLiteral("找不到文件/nonexistent/clip.mpg。"),
                                            QString::fromUtf8(kLoaded)}));
    QCOMPARE(Find<QLineEdit>(w, "prefixEdit")->text(), QStringLiteral("pre"));
    QCOMPARE(Find<QSlider>(w, "brightnessSlider")->value(), 60);
    QCOMPARE(Find<QSpinBox>(w, "jpegQualitySpin")->value(), 40);
  }

  void resetAnsweredYesAndNo() {
    CMainDlg w;
    Find<QLineEdit>(w, "prefixEdit")->setText(QStringLiteral("abc"));
    Find<QSpinBox>(w, "jpegQualitySpin")->setValue(10);
    Press(w, "resetButton", false);
    QCOMPARE(Find<QLineEdit>(w, "prefixEdit")->text(), QStringLiteral("abc"));
    Press(w, "resetButton", true);
    // Two entries, because the press answered No asked as well and the list isn't cleared in
    // between.
    QCOMPARE(prompts.questions, (QStringList{QString::fromUtf8(kAskReset), QString::fromUtf8(kAskReset)}));
    QCOMPARE(Find<QLineEdit>(w, "prefixEdit")->text(), QString());
    QCOMPARE(Find<QSpinBox>(w, "jpegQualitySpin")->value(), 90);
    QVERIFY(prompts.messages.isEmpty());
  }

  void saveToAReadOnlyFileFailsAndKeepsIt() {
    // Makes the folder here because no save has to have run before this test.
    QDir().mkpath(config.filePath(QStringLiteral("framvesta")));
    Spit(ini, "[Config]\nLum=1\n");
    QFile::setPermissions(ini, QFile::ReadOwner);
    CMainDlg w;
    Press(w, "saveSettingsButton", true);
    QCOMPARE(prompts.messages.size(), 1);
    QVERIFY2(prompts.messages[0].startsWith(QString::fromUtf8(kSaveFailed)), qPrintable(prompts.messages[0]));
    QVERIFY(prompts.messages[0].contains(ini));
    QCOMPARE(Slurp(ini), QByteArray("[Config]\nLum=1\n"));
    // A failed save must not leave a backup behind either.
    QVERIFY(!QFile::exists(config.filePath(QStringLiteral("framvesta/framvesta.bak"))));
  }

  void saveWithARefusedPrefixTellsOnlyThatAndWritesNothing() {
    CMainDlg w;
    Find<QLineEdit>(w, "prefixEdit")->setText(QStringLiteral("a/b"));
    Press(w, "saveSettingsButton", true);
    // The save stops at the refused field, so neither the success text nor the failure text may
    // follow.
    QCOMPARE(prompts.messages.size(), 1);  // the field's own message
    QVERIFY(!prompts.messages[0].startsWith(QString::fromUtf8(kSaved)));
    QVERIFY(!prompts.messages[0].startsWith(QString::fromUtf8(kSaveFailed)));
    QVERIFY(!QFile::exists(ini));
  }

  void aboutButtonShowsTheVersion() {
    CMainDlg w;
    w.show();
    QString seen;
    // Queued before the click because the about box is modal and holds up mouseClick() until it
    // closes. The timer fires inside the box's own event loop, reads the label and accepts the
    // box. If the active modal widget is not a CAboutDlg, seen stays empty and the last check
    // fails.
    QTimer::singleShot(0, [&] {
      auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
      if (about) {
        seen = about->findChild<QLabel*>(QStringLiteral("versionLabel"))->text();
        about->accept();
      }
    });
    QTest::mouseClick(Find<QPushButton>(w, "aboutButton"), Qt::LeftButton);
    QVERIFY2(seen.contains(CAboutDlg::VersionLine()), qPrintable(seen));
  }
};

QTEST_MAIN(MainDlgSettingsTest)
#include "MainDlgSettingsTest.moc"
