// The folder picker as a user drives it: typing a folder and pressing the
// accept button, the checks of the typed path, creating a missing folder on
// Yes, and the file types it offers.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "RecordingPrompts.h"
#include "drives/SelectFolderDlg.h"

namespace {

// Finds the button by its role, so the test does not depend on its label. The object name is the
// one Qt's own widget-based file dialog gives its button box; without such a box the result is
// null.
QAbstractButton* AcceptButton(QFileDialog& dialog) {
  auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (!box) return nullptr;
  for (QAbstractButton* b : box->buttons())
    if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) return b;
  return nullptr;
}

// Types text into the folder field and presses the accept button once the
// dialog runs; then closes it with Cancel if it is still open.
int TypeAndAccept(CSelectFolderDialog& dialog, const QString& text, bool* stayedOpen = nullptr) {
  // DoModal() blocks, so the typing is queued first and runs inside the dialog's event loop.
  QTimer::singleShot(0, &dialog, [&dialog, text, stayedOpen] {
    // The field starts out with the initial folder, which would otherwise stay in front of the
    // typed text.
    dialog.folderEdit()->clear();
    QTest::keyClicks(dialog.folderEdit(), text);
    QAbstractButton* ok = AcceptButton(dialog);
    QVERIFY(ok != nullptr);
    QVERIFY(ok->isEnabled());
    ok->click();
    // A dialog still visible after the click has refused the path. This is noted before reject(),
    // which is then needed to let DoModal() return, with Rejected as its result.
    if (stayedOpen) *stayedOpen = dialog.isVisible();
    if (dialog.isVisible()) dialog.reject();
  });
  return dialog.DoModal();
}

}  // namespace

class SelectFolderDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Neither "new" nor "sub" exists, so Yes has to create both levels. The path is typed with a
  // trailing slash, and both the question and the selected path must come back without it.
  void typedMissingFolderIsCreatedOnYes() {
    QTemporaryDir root;
    CRecordingPrompts prompts;
    prompts.answerYes = true;
    CSelectFolderDialog dialog(true, root.path(), QStringLiteral("Bmp Files(*.BMP)|*.BMP|All Files(*.*)|*.*||"));
    const QString typed = root.filePath(QStringLiteral("new/sub"));
    QCOMPARE(TypeAndAccept(dialog, typed + QStringLiteral("/")), int(QDialog::Accepted));
    QVERIFY(QFileInfo(typed).isDir());
    QCOMPARE(dialog.GetSelectedPath(), typed);
    QCOMPARE(prompts.questions.size(), 1);
    QVERIFY(prompts.questions[0].startsWith(typed + QStringLiteral("\n\n")));
    QVERIFY(prompts.questions[0].endsWith(QStringLiteral("This path does not exist. Do you want to create it?")));
  }

  // No declines the creation, not the choice: the dialog is accepted and returns a folder that
  // does not exist, so callers must be ready for that.
  void answeringNoStillClosesWithTheTypedFolder() {
    QTemporaryDir root;
    CRecordingPrompts prompts;
    prompts.answerYes = false;
    CSelectFolderDialog dialog(true, root.path(), QString());
    const QString typed = root.filePath(QStringLiteral("later"));
    QCOMPARE(TypeAndAccept(dialog, typed), int(QDialog::Accepted));
    QVERIFY(!QFileInfo::exists(typed));
    QCOMPARE(dialog.GetSelectedPath(), typed);
  }

  void invalidPathsKeepTheDialogOpen_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("doubled separator") << QStringLiteral("/tmp//photos") << QStringLiteral("Invalid Folder");
    // FILE is a marker: the temporary file's path is not known until the test runs, which puts it
    // in.
    QTest::newRow("a file, not a folder") << QStringLiteral("FILE") << QStringLiteral("Invalid Folder");
    // Folders cannot be made under /proc, so the attempt fails after the question, which the
    // double answers with Yes by default.
    QTest::newRow("cannot be created") << QStringLiteral("/proc/framvesta-no/sub")
                                       << QStringLiteral("Could not create folder:\n/proc/framvesta-no/sub");
  }
  void invalidPathsKeepTheDialogOpen() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QTemporaryDir root;
    QFile file(root.filePath(QStringLiteral("plain.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    typed.replace(QStringLiteral("FILE"), file.fileName());
    CRecordingPrompts prompts;
    CSelectFolderDialog dialog(true, root.path(), QString());
    // A refused path must not show up in the selection, so the value from before the typing is
    // compared at the end.
    const QString before = dialog.GetSelectedPath();
    bool stayedOpen = false;
    // Rejected comes from the helper's own reject(); stayedOpen is what shows that the accept
    // button did not close the dialog.
    QCOMPARE(TypeAndAccept(dialog, typed, &stayedOpen), int(QDialog::Rejected));
    QVERIFY(stayedOpen);
    QCOMPARE(prompts.messages, QStringList{message});
    QCOMPARE(dialog.GetSelectedPath(), before);
  }

  // An empty field is not an error: the dialog closes with the folder it is showing and gives no
  // message.
  void emptyFieldTakesTheFolderShown() {
    QTemporaryDir root;
    CRecordingPrompts prompts;
    CSelectFolderDialog dialog(true, root.path(), QString());
    QCOMPARE(TypeAndAccept(dialog, QString()), int(QDialog::Accepted));
    QCOMPARE(dialog.GetSelectedPath(), QDir(root.path()).absolutePath());
    QVERIFY(prompts.messages.isEmpty());
  }

  // The filter string holds pairs of label and patterns separated by bars, and each pair becomes
  // one Qt name filter. With ShowDirsOnly off, the files are listed beside the folders.
  void offersTheFilesOfTheFilter() {
    QTemporaryDir root;
    CSelectFolderDialog dialog(true, root.path(), QStringLiteral("Bmp Files(*.BMP)|*.BMP|All Files(*.*)|*.*||"));
    QCOMPARE(dialog.nameFilters(), (QStringList{QStringLiteral("Bmp Files(*.BMP)"), QStringLiteral("All Files(*.*)")}));
    QVERIFY(!dialog.testOption(QFileDialog::ShowDirsOnly));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Select folder"));
    QCOMPARE(dialog.folderEdit()->text(), root.path());
    // The patterns, not the label, decide what stands in the brackets: "Jpeg Files(*.JPG)" with
    // "*.JPG;*.JPEG" becomes "Jpeg Files(*.JPG *.JPEG)", with a space in place of the semicolon as
    // Qt expects.
    QCOMPARE(NameFiltersOf(QStringLiteral("Jpeg Files(*.JPG)|*.JPG;*.JPEG|All Files(*.*)|*.*||")),
             (QStringList{QStringLiteral("Jpeg Files(*.JPG *.JPEG)"), QStringLiteral("All Files(*.*)")}));
  }
};

QTEST_MAIN(SelectFolderDialogTest)
#include "SelectFolderDialogTest.moc"
