// Viewing a folder opens its first picture with the desktop's program, and
// a folder without one says so.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "RecordingPrompts.h"
#include "drives/ShellOps.h"

class ShellOpsTest : public QObject {
  Q_OBJECT

  static void Touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
  }

 private slots:
  void viewFolderOpensTheFirstPicture() {
    QTemporaryDir dir;
    Touch(dir.filePath("b.BMP"));
    Touch(dir.filePath("c.jpg"));
    Touch(dir.filePath("a.png"));
    CRecordingPrompts prompts;
    ViewFolder(nullptr, dir.path());
    // JPEG files before BMP files, as the patterns are listed.
    QCOMPARE(prompts.opened, QStringList{dir.filePath("c.jpg")});
    QVERIFY(prompts.messages.isEmpty());
  }

  void viewFolderWithoutPicturesSaysSo() {
    QTemporaryDir dir;
    Touch(dir.filePath("only.png"));
    CRecordingPrompts prompts;
    ViewFolder(nullptr, dir.path());
    ViewFolder(nullptr, dir.filePath("missing"));
    QCOMPARE(prompts.messages, (QStringList{QStringLiteral("抱歉，在目标目录中找不到可查看的文件。"),
                                            QStringLiteral("抱歉，在目标目录中找不到可查看的文件。")}));
    QVERIFY(prompts.opened.isEmpty());
  }
};

QTEST_MAIN(ShellOpsTest)
#include "ShellOpsTest.moc"
