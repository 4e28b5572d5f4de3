// The averaging and enlarging dialogs driven through their controls: a run
// from the start button to the closing message, the stop button while a
// run is under way, the checks before a run, the quality field that follows
// the source type, and the settings sections.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/CPathLabel.h"
#include "image/DibImage.h"
#include "tools/MergeImageDlg.h"
#include "RecordingPrompts.h"
#include "tools/ScaleImageDlg.h"

namespace {

// Every byte of every row gets the same value, so the picture is one grey and a test can check an
// average by reading a single byte. A failed check in here returns from this helper only: the
// calling test is marked failed but runs on.
void SaveUniformBmp(const QString& path, int32_t w, int32_t h, uint8_t value) {
  CDibImage image;
  QVERIFY(image.Create(w, h, 24));
  // Three bytes a pixel: 12 a row for the 4-pixel pictures, 18 for the 6-pixel ones.
  for (int32_t y = 0; y < h; ++y) std::fill_n(image.RowFromTop(y), w * 3, value);
  QVERIFY(image.SaveBmp(path.toStdString()));
}

// The search goes through all descendants, so controls inside a sub-form are found too. A wrong
// name or type ends the whole program, which is why callers use the pointer unchecked.
template <typename T>
T* Control(QWidget& dialog, const char* name) {
  T* w = dialog.findChild<T*>(QString::fromLatin1(name));
  if (!w) qFatal("no control %s", name);
  return w;
}

// Chooses the source (a folder) and the target through the buttons, as a
// user would, with the prompts answering.
void ChooseFolders(QWidget& dialog, CRecordingPrompts& prompts, const QString& source, const QString& target) {
  // The answers are taken from the front, so their order must match the two clicks below.
  // Assigning the list also drops answers left from earlier.
  prompts.answers = {source, target};
  Control<QPushButton>(dialog, "chooseSourceButton")->click();
  Control<QPushButton>(dialog, "chooseTargetButton")->click();
}

}  // namespace

// Each test makes its own folders and doubles. The prompts and trash doubles install themselves
// when constructed and uninstall when destroyed, so they are declared before the dialog: it is
// destroyed first, while they still answer.
class ToolDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // The start click returns only when the run is over, so the results can be checked right after
  // it.
  void averagingRunWritesTheResultAndThenTrashesTheSources() {
    QTemporaryDir src, out;
    SaveUniformBmp(src.filePath("a.bmp"), 4, 4, 10);
    SaveUniformBmp(src.filePath("b.bmp"), 4, 4, 20);
    SaveUniformBmp(src.filePath("c.bmp"), 4, 4, 32);
    CRecordingPrompts prompts;
    CRecordingTrash trash;
    CMergeImageDlg dialog;
    dialog.show();
    ChooseFolders(dialog, prompts, src.path(), out.filePath("avg.bmp"));
    QCOMPARE(Control<CPathLabel>(dialog, "sourceDirLabel")->text(), src.path());
    // Only the folder chooser that takes a file filter records here, so this also proves which
    // chooser the source button uses.
    QCOMPARE(prompts.folderFilters, QStringList{QStringLiteral("Bmp Files(*.BMP)|*.BMP|All Files(*.*)|*.*||")});
    Control<QCheckBox>(dialog, "resize800Check")->setChecked(false);
    Control<QCheckBox>(dialog, "resize1024Check")->setChecked(false);
    Control<QPushButton>(dialog, "startButton")->click();

    QCOMPARE(prompts.messages, QStringList{QStringLiteral("图像平均完毕。")});
    // Auto-numbering is on by default: avg.bmp becomes avg000000.bmp.
    const QString result = out.filePath("avg000000.bmp");
    QCOMPARE(dialog.targetFile, result);
    CDibImage image;
    QVERIFY(image.LoadBmp(result.toStdString()));
    // (10 + 20 + 32) / 3 is 20.67, so 21 shows rounding to the nearest; cutting off would give 20.
    QCOMPARE(int(image.RowFromTop(0)[0]), 21);
    // The sources go to the trash without any box being ticked here: that option is on by default.
    // This double only records the paths and leaves the files in place.
    QCOMPARE(trash.trashed.size(), 3);
    QVERIFY(!dialog.isVisible());  // closed when done
    QVERIFY(!dialog.running);
  }

  // The stop click has to come from inside the run, because the start click does not return before
  // the run ends. A timer queued beforehand does it when the run lets events through.
  void stopWhileRunningWritesNothingAndTrashesNothing() {
    QTemporaryDir src, out;
    for (int i = 0; i < 5; ++i) SaveUniformBmp(src.filePath(QStringLiteral("p%1.bmp").arg(i)), 4, 4, 50);
    CRecordingPrompts prompts;
    CRecordingTrash trash;
    CMergeImageDlg dialog;
    dialog.show();
    ChooseFolders(dialog, prompts, src.path(), out.filePath("avg.bmp"));
    // With closing off, a hidden window at the end could only come from the exit click made during
    // the run.
    Control<QCheckBox>(dialog, "closeWhenDoneCheck")->setChecked(false);
    QPushButton* start = Control<QPushButton>(dialog, "startButton");
    bool sawRunningMode = false;
    // Fires in the run's first pass through the event loop.
    QTimer::singleShot(0, &dialog, [&] {
      sawRunningMode = start->text() == QStringLiteral("停止") && start->isEnabled() &&
                       !Control<QPushButton>(dialog, "chooseSourceButton")->isEnabled() &&
                       !Control<QComboBox>(dialog, "sourceTypeCombo")->isEnabled();
      Control<QPushButton>(dialog, "exitButton")->click();  // ignored while running
      // The same button stops the run: this click is nested inside the one that started it and
      // must not begin a second run.
      start->click();
    });
    start->click();
    QVERIFY(sawRunningMode);
    // A stopped run shows the same closing message as a finished one, so the empty target folder
    // and trash are what tell them apart.
    QCOMPARE(prompts.messages, QStringList{QStringLiteral("图像平均完毕。")});
    QVERIFY(QDir(out.path()).isEmpty());
    QVERIFY(trash.trashed.isEmpty());
    QVERIFY(dialog.isVisible());
    QCOMPARE(start->text(), QStringLiteral("开始"));
    QVERIFY(Control<QPushButton>(dialog, "chooseSourceButton")->isEnabled());
  }

  // The target lies in a folder that does not exist, so saving fails after the averaging. The
  // sources must then stay, and the window stays open although closing when done is on by default.
  void failedWriteIsReportedInsteadOfFinished() {
    QTemporaryDir src, out;
    SaveUniformBmp(src.filePath("a.bmp"), 4, 4, 10);
    CRecordingPrompts prompts;
    CRecordingTrash trash;
    CMergeImageDlg dialog;
    dialog.show();
    ChooseFolders(dialog, prompts, src.path(), out.filePath("missing/avg.bmp"));
    Control<QPushButton>(dialog, "startButton")->click();
    QCOMPARE(prompts.messages.size(), 1);
    QVERIFY(prompts.messages[0].startsWith(QStringLiteral("图像平均结果无法保存，源文件未被删除：\n")));
    QVERIFY(!prompts.messages[0].contains(QStringLiteral("图像平均完毕。")));
    QVERIFY(trash.trashed.isEmpty());
    QVERIFY(dialog.isVisible());  // not closed: the user can choose another target
  }

  // The save dialog starts from the old target without its suffix, the number kept: avg000004.jpg
  // offers avg000004. A chosen name without a suffix gets .bmp, so "new" becomes new.bmp.
  void targetChoiceOffersTheFilterAndDefaultsToBmp() {
    QTemporaryDir out;
    CRecordingPrompts prompts;
    CMergeImageDlg dialog;
    dialog.targetFile = out.filePath("old/avg000004.jpg");
    prompts.answers = {out.filePath("new")};
    Control<QPushButton>(dialog, "chooseTargetButton")->click();
    QCOMPARE(prompts.saveStarts, QStringList{out.filePath("old/avg000004")});
    QCOMPARE(prompts.saveFilters, QStringList{QStringLiteral("Bmp Files(*.BMP);;Jpeg Files(*.JPG);;All Files(*.*)")});
    QCOMPARE(dialog.targetFile, out.filePath("new.bmp"));
    QCOMPARE(Control<CPathLabel>(dialog, "targetFileLabel")->text(), out.filePath("new.bmp"));
    Control<QPushButton>(dialog, "viewTargetButton")->click();
    // No such file exists; the double only records the path it was asked to open.
    QCOMPARE(prompts.opened, QStringList{out.filePath("new.bmp")});
  }

  // Each start click stops at the first thing missing, in the order source, target, matching
  // files. The steps supply one at a time, so each click yields the next message; the last one
  // comes from viewing the empty source folder.
  void checksBeforeARun() {
    QTemporaryDir src, out;
    CRecordingPrompts prompts;
    CMergeImageDlg merge;
    Control<QPushButton>(merge, "startButton")->click();
    prompts.answers = {src.path()};
    Control<QPushButton>(merge, "chooseSourceButton")->click();
    Control<QPushButton>(merge, "startButton")->click();
    merge.targetFile = out.filePath("avg.jpg");
    Control<QPushButton>(merge, "startButton")->click();
    Control<QPushButton>(merge, "viewSourceButton")->click();
    QCOMPARE(prompts.messages, (QStringList{QStringLiteral("请先选择源目录。"), QStringLiteral("请先选择目标文件。"),
                                            QStringLiteral("抱歉，在指定的源目录下没有所需的文件。"),
                                            QStringLiteral("抱歉，在目标目录中找不到可查看的文件。")}));
    // Both dialogs report to the same prompts, so the list is emptied before the second one is
    // tried.
    prompts.messages.clear();
    CScaleImageDlg scale;
    scale.sourceDir = src.path();
    Control<QPushButton>(scale, "startButton")->click();
    Control<QPushButton>(scale, "viewTargetButton")->click();
    QCOMPARE(prompts.messages, (QStringList{QStringLiteral("请先选择目标目录。"), QStringLiteral("请先选择目标目录。")}));
  }

  // The common controls come from a sub-form and the dialog's own ones are
  // put into its grid: the tab key still goes row by row, left to right.
  void tabOrderFollowsTheRows() {
    // Walks the ring of widgets once from the source type box and keeps those the tab key can
    // reach. The focus policy does not depend on being enabled, so the quality field is listed
    // even while it is greyed out.
    const auto order = [](QWidget& dialog) {
      QStringList names;
      QWidget* first = Control<QWidget>(dialog, "sourceTypeCombo");
      QWidget* w = first;
      do {
        // (A spin box's own line edit is named qt_spinbox_lineedit.)
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().startsWith(QLatin1String("qt_")))
          names << w->objectName();
        w = w->nextInFocusChain();
      } while (w != first && names.size() < 40);
      return names;
    };
    CMergeImageDlg merge;
    QCOMPARE(order(merge), (QStringList{"sourceTypeCombo", "chooseSourceButton", "viewSourceButton",
                                        "chooseTargetButton", "viewTargetButton", "resize800Check", "resize1024Check",
                                        "jpegQualitySpin", "autoNumberCheck", "deleteSourcesCheck", "closeWhenDoneCheck",
                                        "startButton", "exitButton"}));
    CScaleImageDlg scale;
    QCOMPARE(order(scale), (QStringList{"sourceTypeCombo", "scaleCombo", "chooseSourceButton", "viewSourceButton",
                                        "chooseTargetButton", "viewTargetButton", "jpegQualitySpin",
                                        "deleteSourcesCheck", "closeWhenDoneCheck", "startButton", "exitButton"}));
  }

  // The dialog opens on *.bmp with the quality field disabled; choosing the first entry enables
  // the field and its caption at once.
  void qualityFieldFollowsTheSourceType() {
    CScaleImageDlg dialog;
    QComboBox* type = Control<QComboBox>(dialog, "sourceTypeCombo");
    QCOMPARE(type->currentText(), QStringLiteral("*.bmp"));
    QVERIFY(!Control<QSpinBox>(dialog, "jpegQualitySpin")->isEnabled());
    type->setCurrentIndex(0);
    QVERIFY(Control<QSpinBox>(dialog, "jpegQualitySpin")->isEnabled());
    QVERIFY(Control<QLabel>(dialog, "jpegQualityCaption")->isEnabled());
    QCOMPARE(Control<QComboBox>(dialog, "scaleCombo")->count(), 5);
    QCOMPARE(Control<QComboBox>(dialog, "scaleCombo")->itemText(3), QStringLiteral("800x600"));
  }

  // Source and target are the same folder, so each result needs the name its original holds.
  void enlargingInPlaceSendsEachOriginalToTheTrashBeforeItsResultTakesItsName() {
    QTemporaryDir src;
    SaveUniformBmp(src.filePath("p.bmp"), 6, 4, 70);
    SaveUniformBmp(src.filePath("q.bmp"), 6, 4, 80);
    CRecordingPrompts prompts;
    CRecordingTrash trash;
    // The double now really deletes what it is given. Were an original trashed after its result
    // was written, the result would be deleted instead and loading q.bmp below would fail.
    trash.removes = true;
    CScaleImageDlg dialog;
    dialog.show();
    ChooseFolders(dialog, prompts, src.path(), src.path());
    Control<QPushButton>(dialog, "startButton")->click();
    QCOMPARE(prompts.messages, QStringList{QStringLiteral("放大完毕。")});
    QCOMPARE(trash.trashed.size(), 2);
    CDibImage image;
    QVERIFY(image.LoadBmp(src.filePath("q.bmp").toStdString()));
    // 6 pixels wide doubled to 12, with the scale choice left untouched.
    QCOMPARE(image.Width(), 12);
    // The bar counts pictures, and there were two.
    QCOMPARE(Control<QProgressBar>(dialog, "progressBar")->value(), 2);
  }

  // A failed picture does not turn the run into an error: the one closing message adds the number
  // not saved, and the original is kept out of the trash.
  void enlargingReportsPicturesNotWritten() {
    QTemporaryDir src, out;
    SaveUniformBmp(src.filePath("p.bmp"), 6, 4, 70);
    QVERIFY(QDir(out.path()).mkdir(QStringLiteral("p.bmp")));  // the result's name is taken by a folder
    CRecordingPrompts prompts;
    CRecordingTrash trash;
    CScaleImageDlg dialog;
    ChooseFolders(dialog, prompts, src.path(), out.path());
    Control<QPushButton>(dialog, "startButton")->click();
    QCOMPARE(prompts.messages.size(), 1);
    QVERIFY(prompts.messages[0].startsWith(QStringLiteral("放大完毕。\n其中1个文件未能保存：\n")));
    QVERIFY(trash.trashed.isEmpty());
  }

  // First a full round trip through one file into a second dialog, then a section written by hand
  // with negative and absent values.
  void settingsSectionsRoundTripAndKeepDefaultsForNegativeValues() {
    QTemporaryDir dir;
    const std::string ini = dir.filePath("framvesta.ini").toStdString();
    CMergeImageDlg merge;
    merge.SetJpegQuality(75);
    merge.ResetSettings();
    merge.sourceDir = QStringLiteral("/pics/源");
    merge.targetFile = QStringLiteral("/out/avg.jpg");
    merge.sourceType = 0;
    merge.resize800 = false;
    merge.autoNumber = false;
    merge.jpegQuality = 33;
    QVERIFY(merge.SaveSettings(ini));
    CMergeImageDlg back;
    // 60 must give way to the stored 33; a quality set beforehand counts only when the file holds
    // no usable one.
    back.SetJpegQuality(60);
    back.LoadSettings(ini);
    QCOMPARE(back.sourceDir, merge.sourceDir);
    QCOMPARE(back.targetFile, merge.targetFile);
    QCOMPARE(back.sourceType, 0);
    QCOMPARE(back.resize800, false);
    QCOMPARE(back.resize1024, true);
    QCOMPARE(back.autoNumber, false);
    QCOMPARE(back.jpegQuality, 33);

    // A long target is read whole.
    const QString longTarget = QStringLiteral("/out/") + QString(300, QLatin1Char('d')) + QStringLiteral("/avg.jpg");
    // Saving again over the same file must replace the earlier target: 5 + 300 + 8 = 313
    // characters.
    merge.targetFile = longTarget;
    QVERIFY(merge.SaveSettings(ini));
    back.LoadSettings(ini);
    QCOMPARE(back.targetFile, longTarget);

    QFile file(QString::fromStdString(ini));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[ScaleImage]\nScale=-1\nJpgQuality=-5\nDelSrc=0\nTgtDir=/t\n");
    file.close();
    CScaleImageDlg scale;
    scale.SetJpegQuality(88);
    // A value unlike the default, to show that Scale=-1 resets the choice to 0 and does not leave
    // the 3 standing. The quality differs: -5 falls back to the 88 set above.
    scale.scaleChoice = 3;
    scale.LoadSettings(ini);
    QCOMPARE(scale.scaleChoice, 0);
    QCOMPARE(scale.jpegQuality, 88);
    // Zero is a value of its own, not a missing one, so it switches deletion off.
    QCOMPARE(scale.deleteSources, false);
    QCOMPARE(scale.targetDir, QStringLiteral("/t"));
    // The section has no source type, so the default 1 applies.
    QCOMPARE(scale.sourceType, 1);
    QVERIFY(scale.SaveSettings(ini));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Saving writes the values in effect: 88 and 0 replace the negative ones, and keys absent from
    // the section, such as SrcFile and EndClose, appear with their defaults.
    for (const char* key : {"SrcDir=", "TgtDir=/t", "JpgQuality=88", "SrcFile=1", "Scale=0", "DelSrc=0", "EndClose=1"})
      QVERIFY2(text.contains(QString::fromLatin1(key)), key);
  }
};

// Creates the application object before any test runs, as widgets cannot be built without one.
QTEST_MAIN(ToolDialogsTest)
#include "ToolDialogsTest.moc"
