// The main window's picture-tool buttons: "图像平均" and "批量放大" open
// their dialogs, which keep their fields between openings, and "重新编号"
// renumbers the target folder's pictures with the window's prefix.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/CMainDlg.h"
#include "tools/MergeImageDlg.h"
#include "RecordingPrompts.h"
#include "tools/ScaleImageDlg.h"

namespace {

// Ends the program if the control is missing, so the result needs no null check. It takes a
// QWidget, since it searches the opened dialogs as well as the main window.
template <typename T>
T* Find(QWidget& w, const char* name) {
  T* c = w.findChild<T*>(QString::fromLatin1(name));
  if (!c) qFatal("no control %s", name);
  return c;
}

// Writes the file's own path into it, so the files differ in content.
void Touch(const QString& path) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(path.toUtf8());
}

}  // namespace

class MainDlgToolsTest : public QObject {
  Q_OBJECT

 private slots:
  // Numbering restarts for each extension: the two jpg files, 3 and 9, end as 0 and 1, while the
  // single bmp, 4, ends as 0. Without a chosen folder the button stays enabled and explains what
  // is missing.
  void renumberButtonRenumbersTheTargetFolder() {
    QTemporaryDir target;
    Touch(target.filePath("f000003.jpg"));
    Touch(target.filePath("f000009.jpg"));
    Touch(target.filePath("f000004.bmp"));
    CRecordingPrompts prompts;
    CMainDlg w;
    QPushButton* renumber = Find<QPushButton>(w, "renumberButton");
    QVERIFY(renumber->isEnabled());
    renumber->click();
    QCOMPARE(prompts.messages, QStringList{QStringLiteral("请先选择需要重新编号的文件所在的目录。")});
    prompts.messages.clear();
    // Queued for the folder picker that the next click opens.
    prompts.answers = {target.path()};
    Find<QPushButton>(w, "chooseTargetButton")->click();
    Find<QLineEdit>(w, "prefixEdit")->setText(QStringLiteral("f"));
    renumber->click();
    QCOMPARE(prompts.messages, QStringList{QStringLiteral("编号完毕。")});
    QCOMPARE(QDir(target.path()).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("f000000.bmp"), QStringLiteral("f000000.jpg"), QStringLiteral("f000001.jpg")}));
  }

  void toolButtonsOpenDialogsThatKeepTheirFields() {
    CRecordingPrompts prompts;
    CMainDlg w;
    QCOMPARE(w.MergeDialog().jpegQuality, 90);
    QCOMPARE(w.ScaleDialog().jpegQuality, 90);
    for (const char* button : {"averageButton", "enlargeButton"}) {
      QString shownTitle;
      // Set before the click, which blocks until the modal dialog closes. The captured references
      // stay valid because the exit button is pressed before click() returns.
      QTimer::singleShot(0, &w, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal != nullptr);
        shownTitle = modal->windowTitle();
        if (auto* merge = qobject_cast<CMergeImageDlg*>(modal)) merge->sourceDir = QStringLiteral("/kept");
        Find<QPushButton>(*modal, "exitButton")->click();
      });
      QPushButton* b = Find<QPushButton>(w, button);
      QVERIFY(b->isEnabled());
      b->click();
      // The conversion to std::string makes this compare the text and not two pointers.
      QCOMPARE(shownTitle, QString::fromUtf8(button == std::string("averageButton") ? "图像平均" : "批量放大"));
    }
    // The folder was entered in the first round and must outlast both the closing of its dialog
    // and the opening of the other one.
    QCOMPARE(w.MergeDialog().sourceDir, QStringLiteral("/kept"));
  }
};

QTEST_MAIN(MainDlgToolsTest)
#include "MainDlgToolsTest.moc"
