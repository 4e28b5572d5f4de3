// Pictures of the tool dialogs and the folder picker as a user sees them,
// for people to look at: run by scripts/screenshot-tools.sh in a virtual X
// server, which sets FRAMVESTA_SCREENSHOT_DIR; skipped otherwise. Nothing
// compares the pictures with stored ones.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/Language.h"
#include "tools/MergeImageDlg.h"
#include "tools/ScaleImageDlg.h"
#include "drives/SelectFolderDlg.h"

namespace {

QString ShotDir() { return qEnvironmentVariable("FRAMVESTA_SCREENSHOT_DIR"); }
// FRAMVESTA_SCREENSHOT_LANG=en: the English dialogs, named "...-en.png".
QString ShotLanguage() {
  return qEnvironmentVariable("FRAMVESTA_SCREENSHOT_LANG") == QLatin1String("en") ? QStringLiteral("en")
                                                                                 : QStringLiteral("zh");
}
QString ShotName(const char* stem) {
  return QString::fromLatin1(stem) + (ShotLanguage() == QLatin1String("en") ? QStringLiteral("-en.png")
                                                                            : QStringLiteral(".png"));
}

void Shoot(QWidget& window, const QString& name) {
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(300);
  const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window.winId());
  QVERIFY(picture.save(QDir(ShotDir()).filePath(name)));
}

}  // namespace

class DialogScreenshotsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (ShotDir().isEmpty()) QSKIP("FRAMVESTA_SCREENSHOT_DIR is not set");
    InstallLanguage(ShotLanguage());
  }

  void mergeDialog() {
    CMergeImageDlg merge;
    merge.sourceDir = QStringLiteral("/home/user/视频截图/第一集/静止画面");
    merge.targetFile = QStringLiteral("/home/user/视频截图/平均结果/avg000001.jpg");
    merge.sourceType = 0;
    merge.DoModal();  // shown and closed by the timer below
  }

  void scaleDialog() {
    CScaleImageDlg scale;
    scale.sourceDir = QStringLiteral("/home/user/视频截图/第一集");
    scale.targetDir = QStringLiteral("/home/user/视频截图/放大");
    scale.scaleChoice = 3;
    scale.DoModal();
  }

  void folderPicker() {
    QTemporaryDir root;
    QDir(root.path()).mkdir(QStringLiteral("第一集"));
    for (const char* name : {"frame000000.bmp", "frame000001.bmp", "notes.txt", "photo.jpg"}) {
      QFile f(root.filePath(QString::fromUtf8(name)));
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    CSelectFolderDialog picker(true, root.path(), QStringLiteral("Bmp Files(*.BMP)|*.BMP|All Files(*.*)|*.*||"));
    picker.resize(640, 420);
    Shoot(picker, ShotName("select-folder"));
  }

  // The tool dialogs run modally, as the window opens them: each is
  // photographed from inside its own event loop.
  void init() {
    const QString test = QString::fromLatin1(QTest::currentTestFunction());
    if (test == QStringLiteral("folderPicker")) return;
    QTimer::singleShot(0, [test] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      Shoot(*modal, test == QStringLiteral("mergeDialog") ? ShotName("merge-image") : ShotName("scale-image"));
      modal->close();
    });
  }
};

QTEST_MAIN(DialogScreenshotsTest)
#include "DialogScreenshotsTest.moc"
