// The main window driven as a user drives it: opening a file through the
// file dialog's path, previewing by the slider, playing and stopping,
// jumping, the range points, converting and stopping a conversion, reset and
// closing. Frames are checked by their pixels against the extraction job's
// own decoding of the same frame.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <climits>
#include <functional>
#include <memory>

#include "app/CFrameSlider.h"
#include "app/CMainDlg.h"
#include "app/CPathLabel.h"
#include "image/DibImage.h"
#include "image/DibImageQt.h"
#include "extract/ExtractionJob.h"
#include "FakePlaybackClock.h"
#include "FrameExpectations.h"
#include "extract/FrameSource.h"
#include "extract/PreviewWidget.h"
#include "MainWindowTest.h"
#include "ScriptedPrompts.h"
#include "WindowWaits.h"
#include "platform/ShutDown.h"
#include "tests/support/TestPaths.h"

namespace {

QString Fixture(const char* name) { return QString::fromStdString(FixturePath(name)); }

// Runs `step` on passes of the event loop while a job pumps it, until it
// returns true. (A zero-interval timer is not served on every pass: while a
// job reports frames back to back, Qt serves the posted events first.)
class DuringJob {
 public:
  // The zero timer is armed here, but the step first runs when something spins the event loop. The
  // helper is therefore built just before the click or slider move that starts the job, and it
  // lives in the same block as that call.
  explicit DuringJob(std::function<bool()> step) : step_(std::move(step)) {
    timer_.setInterval(0);
    // The connection names no context object. That is sound because the sender is a member: when
    // the helper goes, timer_ goes before step_, which is declared first, and the lambda cannot
    // run afterwards.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // A step that returns false is called again on a later timeout. One that returns true has
      // run for the last time.
      if (step_()) timer_.stop();
    });
    timer_.start();
  }

 private:
  std::function<bool()> step_;
  QTimer timer_;
};

// Runs `action` once, on the event loop's next pass after the current-frame
// field first names frame `at` or a later one, as a user's click that comes
// while that frame is shown. It follows the frames the job reports, not
// the passes of the event loop, which a busy job may make few.
class WhenFrameShown {
 public:
  // The helper listens to the field's textChanged signal, so it must be built after the file is
  // opened and before the job starts. Text that is not a number counts as 0. An `at` of INT_MAX
  // keeps the action from running at all, which the shut-down test uses for its rows without a
  // stop.
  WhenFrameShown(QLineEdit* field, int at, std::function<void()> action) : action_(std::move(action)) {
    // Both go with context_: no call comes after the helper has gone.
    QObject::connect(field, &QLineEdit::textChanged, &context_, [this, at](const QString& text) {
      // The field keeps changing after the wanted frame, so posted_ lets the first match through
      // and drops the later ones. Comparing with "less than" rather than "equal" means a skipped
      // number cannot make the helper miss its moment.
      if (posted_ || text.toInt() < at) return;
      posted_ = true;
      // The queued call takes the action out of the textChanged signal. Run directly, it would
      // click a button while the job is still inside its own update of the field.
      QMetaObject::invokeMethod(&context_, [this] { action_(); }, Qt::QueuedConnection);
    });
  }

 private:
  std::function<void()> action_;
  bool posted_ = false;
  // Declared last, so it is destroyed first. That cuts the connection and discards a queued call
  // that has not been delivered, while action_ and posted_ still exist.
  QObject context_;
};

// A check box takes clicks on its box and its text only.
void Tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

// The zero-padded numbers in the names make the sort by name a sort by frame. QDir::Files leaves
// out folders that merely carry a picture's name, and a folder that does not exist gives an empty
// list. The patterns match without regard to case, as QDir does by default.
QStringList PictureFiles(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("*.bmp"), QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
}

}  // namespace

// Qt Test runs the private slots in the order they are declared and calls init and cleanup around
// every data row, so each row starts with a new window. A slot ending in _data fills the table for
// the test of the same name, and the two must agree on column names and types because QFETCH looks
// them up by name at run time.
class CMainDlgTest : public MainWindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void controlsCarryTheirIdsAndTexts_data();
  void controlsCarryTheirIdsAndTexts();
  void groupsCarryTheirTitles();
  void openingShowsFirstFrameAndInfo();
  void sliderPreviewsFrame_data();
  void sliderPreviewsFrame();
  void sliderBackToLastRequestCostsNothing();
  void playStopsAndContinuesFromCurrentFrame();
  void jumpTakesFrameOrTime_data();
  void jumpTakesFrameOrTime();
  void rangePointsMoveTheSelection();
  void convertWritesExactlyTheRange_data();
  void convertWritesExactlyTheRange();
  void stopKeepsFilesAndRestartContinues();
  void emptyNumberFieldsGiveDefaults();
  void failedPicturesAreReported();
  void conversionEndingBeforeItsRangeIsTold();
  void resetRestoresStartValues();
  void escapeIsIgnoredDuringJob();
  void enterNeverCloses();
  void fileOpenedDuringJobWaitsForItsEnd_data();
  void fileOpenedDuringJobWaitsForItsEnd();
  void unusableFileKeepsTheOpenOne();
  void singleFrameFileOpensAndConverts();
  void viewResultsOpensFirstPicture();
  void shutDownOnlyAfterCompleteConversion_data();
  void shutDownOnlyAfterCompleteConversion();
  void helpOpensThePageOrSaysItIsMissing();
  void previewGrowsWithTheWindow();
  void requestsDuringPreviewKeepOnlyTheLast();
  void prefixLeadingOutOfTheFolderIsRefused();
  void uncreatableTargetFolderIsTold();
  void droppedFileIsOpened();

 private:
  void SetField(const char* name, const QString& text);
  // Grabs the widget as it is painted, including the black surround and the scaling, so it has to
  // be compared with a picture composed for the same size.
  QImage PreviewPixels() { return Control<CPreviewStatic>("previewArea")->grab().toImage(); }
  // Composes the decoded frame for the size the preview area has at the moment of the call. After
  // the window is resized it must be called again, since an earlier result would have the old
  // dimensions.
  QImage Expected(const QString& path, int index) {
    return CPreviewStatic::Compose(DecodedFrame(path, index), Control<CPreviewStatic>("previewArea")->size());
  }

};

void CMainDlgTest::init() {
  // The prompts exist before the window and are released after it in cleanup, so the scripted
  // answers are there for the window's whole life.
  prompts = std::make_unique<ScriptedPrompts>();
  dlg = std::make_unique<CMainDlg>();
  // Playback without waiting for the frames' times (its pace has a test of
  // its own).
  dlg->SetPlaybackClock(std::make_unique<FakePlaybackClock>());
  dlg->show();
  // Grabs, clicks and focus depend on a window that is really on the screen. If the wait fails
  // here, Qt Test does not go on to the test function.
  QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
}

void CMainDlgTest::cleanup() {
  dlg.reset();
  prompts.reset();
}

// Replaces the text by key events instead of setText, so whatever the field does to typed input
// applies here too. The prefix test depends on this: typing "../x" leaves "..x", while setText
// puts the slash in.
void CMainDlgTest::SetField(const char* name, const QString& text) {
  auto* field = Control<QLineEdit>(name);
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
}

void CMainDlgTest::controlsCarryTheirIdsAndTexts_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("text");
  QTest::newRow("1001") << 1001 << QStringLiteral("选择");
  QTest::newRow("1021") << 1021 << QStringLiteral("光盘弹出");
  QTest::newRow("1023") << 1023 << QStringLiteral("光盘弹入");
  QTest::newRow("1009") << 1009 << QStringLiteral("播放");
  QTest::newRow("1030") << 1030 << QStringLiteral("跳转");
  QTest::newRow("1011") << 1011 << QStringLiteral("起始点");
  QTest::newRow("1012") << 1012 << QStringLiteral("终止点");
  QTest::newRow("1002") << 1002 << QStringLiteral("选择");
  QTest::newRow("1017") << 1017 << QStringLiteral("查看");
  QTest::newRow("1019") << 1019 << QStringLiteral("重新编号");
  QTest::newRow("1043") << 1043 << QStringLiteral("只保存帧内图像帧");
  QTest::newRow("1042") << 1042 << QStringLiteral("每");
  QTest::newRow("1056") << 1056 << QStringLiteral("JPG质量:");
  QTest::newRow("1045") << 1045 << QStringLiteral("存为BMP");
  QTest::newRow("1036") << 1036 << QStringLiteral("保存");
  QTest::newRow("1037") << 1037 << QStringLiteral("调入");
  QTest::newRow("1038") << 1038 << QStringLiteral("重置");
  QTest::newRow("1041") << 1041 << QStringLiteral("完成后关机");
  QTest::newRow("1010") << 1010 << QStringLiteral("开始转换");
  QTest::newRow("1044") << 1044 << QStringLiteral("图像平均");
  QTest::newRow("1054") << 1054 << QStringLiteral("批量放大");
  QTest::newRow("1005") << 1005 << QStringLiteral("版本");
  QTest::newRow("1006") << 1006 << QStringLiteral("帮助");
  QTest::newRow("2") << 2 << QStringLiteral("退出");
  QTest::newRow("1018") << 1018 << QStringLiteral("100");
  // From here several rows expect no text. They cover empty fields as well as controls such as
  // sliders that have no text to read.
  QTest::newRow("1007") << 1007 << QStringLiteral("");
  QTest::newRow("1008") << 1008 << QStringLiteral("");
  QTest::newRow("1014") << 1014 << QStringLiteral("");
  QTest::newRow("1016") << 1016 << QStringLiteral("");
  QTest::newRow("1000") << 1000 << QStringLiteral("");
  QTest::newRow("1013") << 1013 << QStringLiteral("");
  QTest::newRow("1028") << 1028 << QStringLiteral("0");
  QTest::newRow("1032") << 1032 << QStringLiteral("0");
  QTest::newRow("1034") << 1034 << QStringLiteral("0");
  QTest::newRow("1015") << 1015 << QStringLiteral("");
  QTest::newRow("1027") << 1027 << QStringLiteral("1");
  QTest::newRow("1039") << 1039 << QStringLiteral("90");
  QTest::newRow("1031") << 1031 << QStringLiteral("无（一般故事片）");
}

// Every control of the template is there once, found by its id, with its
// text as the window shows it after start-up.
void CMainDlgTest::controlsCarryTheirIdsAndTexts() {
  QFETCH(int, id);
  QFETCH(QString, text);
  QList<QWidget*> found;
  for (QWidget* w : dlg->findChildren<QWidget*>()) {
    // A widget without the property yields an invalid variant, which converts to 0. No row uses 0
    // as an id, so such widgets are not collected. Gathering the matches in a list lets the size
    // check catch a duplicated id as well as an absent one.
    if (w->property("controlId").toInt() == id) found << w;
  }
  QCOMPARE(found.size(), 1);
  QWidget* w = found.first();
  QString shown;
  // A control of none of these kinds leaves the string null, and a null QString compares equal to
  // the empty text of its row.
  if (auto* b = qobject_cast<QAbstractButton*>(w)) shown = b->text();
  else if (auto* l = qobject_cast<QLabel*>(w)) shown = l->text();
  else if (auto* e = qobject_cast<QLineEdit*>(w)) shown = e->text();
  else if (auto* n = qobject_cast<QSpinBox*>(w)) shown = n->text();
  else if (auto* c = qobject_cast<QComboBox*>(w)) shown = c->currentText();
  else if (auto* p = qobject_cast<CPathLabel*>(w)) shown = p->text();
  QCOMPARE(shown, text);
  if (id == 1031) {
    auto* combo = qobject_cast<QComboBox*>(w);
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
    // The order matters as much as the wording, because the choice is also made by index: the
    // reset test selects index 2 and expects 0 afterwards.
    QCOMPARE(entries, (QStringList{"无（一般故事片）", "弱（高压缩率故事片）", "一般（一般动画片）", "强（高压缩率动画片）"}));
  }
  if (id == 1016) QCOMPARE(qobject_cast<QSlider*>(w)->tickPosition(), QSlider::TicksBelow);
  if (id == 1000) {
    // 95 x 65 dialog units at the smallest.
    const QFontMetrics fm(dlg->font());
    // A horizontal dialog unit is a quarter of the font's average character width. Multiplying
    // before dividing keeps the fraction: at an average of 7 pixels this is 665 / 4 = 166, while 7
    // / 4 taken first would give only 95.
    QCOMPARE(w->minimumWidth(), 95 * fm.averageCharWidth() / 4);
  }
}

void CMainDlgTest::groupsCarryTheirTitles() {
  const QList<std::pair<const char*, QString>> groups = {{"sourceGroup", "1. 需转换的文件"},
                                                         {"rangeGroup", "2. 设置转换范围"},
                                                         {"outputGroup", "3. 转换后的文件"},
                                                         {"settingsGroup", "4. 参数保存"},
                                                         {"actionsGroup", "5. 主要操作"}};
  for (const auto& [name, title] : groups) QCOMPARE(Control<QGroupBox>(name)->title(), title);
  QCOMPARE(dlg->windowTitle(), QStringLiteral("Framvesta"));
}

void CMainDlgTest::openingShowsFirstFrameAndInfo() {
  const QString file = Fixture("mpeg2_es.m2v");
  Open(file);
  QVERIFY(prompts->messages.isEmpty());
  // The dialog offers both spellings of the extensions.
  QVERIFY(prompts->filters.first().contains(QLatin1String("*.m2v")));
  QVERIFY(prompts->filters.first().contains(QLatin1String("*.M2V")));
  QCOMPARE(Control<CPathLabel>("sourceFileLabel")->text(), file);
  QCOMPARE(Control<QLabel>("infoLabel")->text(), QStringLiteral("共50帧，25.00帧/秒"));
  // The field holds an index counted from 0, so a file of 50 frames ends at 49. The slider's
  // maximum follows the same rule.
  QCOMPARE(Control<QLineEdit>("endFrameEdit")->text(), QStringLiteral("49"));
  QCOMPARE(Control<CFrameSlider>("frameSlider")->maximum(), 49);
  QCOMPARE(JobState.load(), JOB_IDLE);
  QVERIFY(Control<QPushButton>("playButton")->isEnabled());
  // No target folder yet: nothing to convert into.
  QVERIFY(!Control<QPushButton>("convertButton")->isEnabled());
  const QImage shown = PreviewPixels();
  QVERIFY(Psnr(shown, Expected(file, 0)) > 45);
  // The counter-check to the line above. If the fixture's frames looked alike, the first
  // comparison would pass for a wrong frame too; frame 5 falling under 40 shows that the measure
  // tells them apart.
  QVERIFY(Psnr(shown, Expected(file, 5)) < 40);
}

void CMainDlgTest::sliderPreviewsFrame_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("frame");
  // The rows pick frames that take different paths through the decoder. A B picture is predicted
  // from a later reference picture that must be decoded before it, a P picture needs the earlier
  // ones, and the last frame has no following picture to push it out of the reordering delay. The
  // last two rows put the video inside a multiplexed stream.
  QTest::newRow("B picture") << "mpeg2_es.m2v" << 1;
  QTest::newRow("P picture") << "mpeg2_es.m2v" << 3;
  QTest::newRow("I picture of the second GOP") << "mpeg2_es.m2v" << 12;
  QTest::newRow("last frame") << "mpeg2_es.m2v" << 49;
  QTest::newRow("system stream") << "mpeg1_system.mpg" << 27;
  QTest::newRow("Video CD track") << "vcd_track_cdxa.dat" << 40;
}

void CMainDlgTest::sliderPreviewsFrame() {
  QFETCH(QString, file);
  QFETCH(int, frame);
  const QString path = Fixture(file.toLatin1().constData());
  Open(path);
  // The call returns only when the preview is complete, since the job runs inside it and pumps
  // events. That is why the state is already idle on the next line, with no waiting.
  Control<CFrameSlider>("frameSlider")->setValue(frame);
  QCOMPARE(JobState.load(), JOB_IDLE);
  QCOMPARE(dlg->m_nLastPreview, frame);
  const QImage shown = PreviewPixels();
  QVERIFY2(Psnr(shown, Expected(path, frame)) > 45, "the preview shows another picture");
  // The shown picture must be closer to its own frame than to the neighbour, which catches an
  // error of one frame even where the two look much alike. Frame 0 has no frame before it and
  // would be compared with frame 1.
  QVERIFY(Psnr(shown, Expected(path, frame == 0 ? 1 : frame - 1)) < Psnr(shown, Expected(path, frame)));
  QCOMPARE(Control<QLineEdit>("currentFrameEdit")->text().toInt(), frame);
}

void CMainDlgTest::sliderBackToLastRequestCostsNothing() {
  Open(Fixture("mpeg2_es.m2v"));
  auto* slider = Control<CFrameSlider>("frameSlider");
  slider->setValue(20);
  // A mark in the current-frame field: a new preview job would rewrite it.
  SetField("currentFrameEdit", QStringLiteral("7"));
  // Calls the method directly because setValue(20) on a slider that already stands at 20 emits
  // nothing and would prove nothing. The same number as the last request leaves the mark 7 in
  // place; 21 then overwrites it, which shows that the mark does detect a new job.
  dlg->RequestPreview(20);
  QCOMPARE(Control<QLineEdit>("currentFrameEdit")->text(), QStringLiteral("7"));
  dlg->RequestPreview(21);
  QCOMPARE(Control<QLineEdit>("currentFrameEdit")->text(), QStringLiteral("21"));
}

void CMainDlgTest::playStopsAndContinuesFromCurrentFrame() {
  const QString file = Fixture("ten_seconds_small.m1v");
  Open(file);
  auto* play = Control<QPushButton>("playButton");
  auto* current = Control<QLineEdit>("currentFrameEdit");
  QString textDuringPlay;
  bool sliderEnabledDuringPlay = true;
  QStringList enabledDuringPlay;
  {
    // The helper ends with this block, before the second playback below. Were it still alive, its
    // lambda would hold on to this run's variables, though its action would not run twice.
    const WhenFrameShown stopper(current, 30, [&] {
      textDuringPlay = play->text();
      sliderEnabledDuringPlay = Control<CFrameSlider>("frameSlider")->isEnabled();
      for (QWidget* w : dlg->findChildren<QWidget*>()) {
        // isEnabled also takes disabled parents into account, so a control inside a disabled group
        // is correctly left out of the list.
        if (w->property("controlId").isValid() && w->isEnabled()) enabledDuringPlay << w->objectName();
      }
      QTest::mouseClick(play, Qt::LeftButton);
    });
    // The click starts playback and returns only when playback is over, so the stop has to come
    // from inside, through the helper. The same button does both.
    QTest::mouseClick(play, Qt::LeftButton);
  }
  QCOMPARE(textDuringPlay, QStringLiteral("停止"));
  QVERIFY(!sliderEnabledDuringPlay);
  // Only the stop button and the preview area are usable while it plays.
  enabledDuringPlay.sort();
  // The names are sorted first because findChildren follows the object tree, whose order is of no
  // interest here.
  QCOMPARE(enabledDuringPlay, (QStringList{"playButton", "previewArea"}));
  QCOMPARE(JobState.load(), JOB_IDLE);
  QCOMPARE(play->text(), QStringLiteral("播放"));
  const int stoppedAt = current->text().toInt();
  // The stop click comes after frame 30 is shown, so a few more frames may have passed by then and
  // no exact number can be expected. Staying under 259, the last index of this file of 260 frames,
  // proves that the click ended playback and not the end of the file.
  QVERIFY2(stoppedAt >= 30 && stoppedAt < 259, qPrintable(current->text()));
  QCOMPARE(Control<CFrameSlider>("frameSlider")->value(), stoppedAt);
  QVERIFY(Psnr(PreviewPixels(), Expected(file, stoppedAt)) > 45);

  // Playing again starts at the current frame and runs to the end.
  QList<int> shown;
  auto* slider = Control<CFrameSlider>("frameSlider");
  // The slider is read at the moment a frame is drawn, so the list also checks that the slider
  // keeps step with the picture.
  auto connection = connect(Control<CPreviewStatic>("previewArea"), &CPreviewStatic::frameDrawn, this,
                            [&] { shown << slider->value(); });
  QTest::mouseClick(play, Qt::LeftButton);
  disconnect(connection);
  QVERIFY(!shown.isEmpty());
  QCOMPARE(shown.first(), stoppedAt);
  QCOMPARE(shown.last(), 259);
  // The count includes the frame playback stopped at, which is drawn again. Stopped at 34, the
  // list must hold 260 - 34 = 226 entries, from 34 to 259. A frame skipped or drawn twice would
  // change the number.
  QCOMPARE(shown.size(), 260 - stoppedAt);
  QVERIFY(Psnr(PreviewPixels(), Expected(file, 259)) > 45);
}

void CMainDlgTest::jumpTakesFrameOrTime_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("frame");
  QTest::newRow("frame number") << "90" << 90;
  // The file runs at 25 frames a second, so ten seconds are frame 250. The next row asks for 3600
  // s, which is frame 90000, and is held to the last index, 259.
  QTest::newRow("m:s") << "0:10" << 250;
  QTest::newRow("h:m:s, clamped") << "1:0:0" << 259;
  // Text that cannot be read and a negative number both lead to frame 0 rather than to a message
  // or to staying where the slider is.
  QTest::newRow("not a number") << "abc" << 0;
  QTest::newRow("negative") << "-5" << 0;
  QTest::newRow("fraction of a second rounds") << "0:1" << 25;
}

void CMainDlgTest::jumpTakesFrameOrTime() {
  QFETCH(QString, text);
  QFETCH(int, frame);
  const QString file = Fixture("ten_seconds_small.m1v");
  Open(file);
  // Moves away from frame 0 first. Otherwise the rows that expect 0 would pass even if the jump
  // did nothing.
  Control<CFrameSlider>("frameSlider")->setValue(3);
  SetField("currentFrameEdit", text);
  QTest::mouseClick(Control<QPushButton>("jumpButton"), Qt::LeftButton);
  QCOMPARE(Control<CFrameSlider>("frameSlider")->value(), frame);
  // The jump rewrites the field with the frame it reached, so "1:0:0" reads "259" afterwards.
  QCOMPARE(Control<QLineEdit>("currentFrameEdit")->text(), QString::number(frame));
  QVERIFY(Psnr(PreviewPixels(), Expected(file, frame)) > 45);
}

void CMainDlgTest::rangePointsMoveTheSelection() {
  Open(Fixture("mpeg2_es.m2v"));
  auto* slider = Control<CFrameSlider>("frameSlider");
  // Opening a file selects all of it, from 0 to the last index.
  QCOMPARE(slider->SelectionStart(), 0);
  QCOMPARE(slider->SelectionEnd(), 49);
  slider->setValue(10);
  QTest::mouseClick(Control<QPushButton>("setStartButton"), Qt::LeftButton);
  slider->setValue(30);
  QTest::mouseClick(Control<QPushButton>("setEndButton"), Qt::LeftButton);
  QCOMPARE(Control<QLineEdit>("startFrameEdit")->text(), QStringLiteral("10"));
  QCOMPARE(Control<QLineEdit>("endFrameEdit")->text(), QStringLiteral("30"));
  QCOMPARE(slider->SelectionStart(), 10);
  QCOMPARE(slider->SelectionEnd(), 30);

  // The selection is painted in the groove between its ends, and only there.
  const QImage pixels = slider->grab().toImage();
  const QColor band = slider->palette().color(QPalette::Active, QPalette::Highlight);
  // The groove's place depends on the style and on these option values, so they are copied from
  // the slider. A rectangle worked out from other values could put the sampled row beside the
  // painted band.
  QStyleOptionSlider opt;
  opt.initFrom(slider);
  opt.orientation = Qt::Horizontal;
  opt.minimum = slider->minimum();
  opt.maximum = slider->maximum();
  opt.tickPosition = slider->tickPosition();
  const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, slider);
  const int y = groove.center().y();
  // Frame 20 lies inside the selection of 10 to 30, and 45 and 2 lie on either side of it. The
  // handle stands at 30 now, so the three samples are taken away from it.
  QCOMPARE(pixels.pixelColor(slider->PixelOf(20), y), band);
  QVERIFY(pixels.pixelColor(slider->PixelOf(45), y) != band);
  QVERIFY(pixels.pixelColor(slider->PixelOf(2), y) != band);

  // Nothing orders the two points.
  slider->setValue(40);
  QTest::mouseClick(Control<QPushButton>("setStartButton"), Qt::LeftButton);
  QCOMPARE(Control<QLineEdit>("startFrameEdit")->text(), QStringLiteral("40"));
  // A start of 40 with an end of 30 is kept as entered. The points are neither exchanged nor
  // clamped to each other, so code that reads them must cope with a start behind the end.
  QCOMPARE(slider->SelectionStart(), 40);
  QCOMPARE(slider->SelectionEnd(), 30);
}

void CMainDlgTest::convertWritesExactlyTheRange_data() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<QString>("end");
  QTest::addColumn<int>("everyN");
  QTest::addColumn<bool>("bmp");
  QTest::addColumn<QStringList>("names");
  QTest::newRow("every frame, BMP") << "10" << "14" << 1 << true
                                    << QStringList{"a000010.bmp", "a000011.bmp", "a000012.bmp", "a000013.bmp",
                                                   "a000014.bmp"};
  // At 25 frames a second "0:1" is frame 25. Every third frame from there gives 25, 28, 31, 34 and
  // 37; the next, 40, lies past the end of 38. The count runs from the start of the range, not
  // from frame 0.
  QTest::newRow("every third, JPEG, start by time") << "0:1" << "38" << 3 << false
                                                    << QStringList{"a000025.jpg", "a000028.jpg", "a000031.jpg",
                                                                   "a000034.jpg", "a000037.jpg"};
}

void CMainDlgTest::convertWritesExactlyTheRange() {
  QFETCH(QString, start);
  QFETCH(QString, end);
  QFETCH(int, everyN);
  QFETCH(bool, bmp);
  QFETCH(QStringList, names);
  ScratchDir scratch;
  const QString file = Fixture("mpeg2_es.m2v");
  const QString target = QString::fromStdString(scratch.File("out"));
  Open(file);
  ChooseTarget(target);
  QVERIFY(Control<QPushButton>("convertButton")->isEnabled());
  SetField("prefixEdit", QStringLiteral("a"));
  SetField("startFrameEdit", start);
  SetField("endFrameEdit", end);
  // A spin box clamps a value to its range, and with no file open that range is 1 to 1, as the
  // reset test shows. The value therefore has to be set after the file is opened.
  Control<QSpinBox>("everyNSpin")->setValue(everyN);
  // The box starts out ticked, so one click switches to JPEG. The quality field is usable only in
  // that case.
  if (!bmp) Tick(Control<QCheckBox>("saveBmpCheck"));
  QCOMPARE(Control<QSpinBox>("jpegQualitySpin")->isEnabled(), !bmp);
  QTest::mouseClick(Control<QPushButton>("convertButton"), Qt::LeftButton);
  // One message, saying what was written.
  QCOMPARE(prompts->messages.size(), 1);
  // The numbers are read back from the fields after the run, so a start typed as a time is
  // compared in the form the field then holds. The first arg call fills both of them in one pass
  // and the second puts in the count.
  QVERIFY2(prompts->messages.first() == QStringLiteral("已保存第%1–%2帧，共%3幅图像。")
                                            .arg(Control<QLineEdit>("startFrameEdit")->text(),
                                                 Control<QLineEdit>("endFrameEdit")->text())
                                            .arg(names.size()),
           qPrintable(prompts->messages.join('\n')));
  // Comparing the complete list finds missing pictures and extra ones alike.
  QCOMPARE(PictureFiles(target), names);
  QCOMPARE(dlg->LastConversion().filesFailed, 0);
  for (const QString& name : names) {
    // Skips the one-letter prefix and takes the six digits: "a000028.jpg" gives 28.
    const int index = name.mid(1, 6).toInt();
    QImage written;
    if (bmp) {
      CDibImage image;
      QVERIFY(image.LoadBmp(QFile::encodeName(QDir(target).filePath(name)).toStdString()));
      written = ToQImage(image);
      // BMP loses nothing, so the file must reach the exact figure of 99.0 and not merely pass a
      // threshold, as the JPEG files below do.
      QCOMPARE(Psnr(written, DecodedFrame(file, index)), 99.0);
    } else {
      QVERIFY(written.load(QDir(target).filePath(name)));
      // 4:2:0 JPEG of small sharp test pictures: about 26 dB against the
      // frame itself, under 20 against its neighbour.
      QVERIFY2(Psnr(written, DecodedFrame(file, index)) > 24, qPrintable(name));
      // The neighbour must be worse by at least 3 dB, which tells the frames apart in spite of the
      // JPEG losses. The highest index written is 37, so frame 38 exists in this file of 50.
      QVERIFY(Psnr(written, DecodedFrame(file, index + 1)) + 3 < Psnr(written, DecodedFrame(file, index)));
    }
  }
}

void CMainDlgTest::stopKeepsFilesAndRestartContinues() {
  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("out"));
  Open(Fixture("ten_seconds_small.m1v"));
  ChooseTarget(target);
  auto* convert = Control<QPushButton>("convertButton");
  auto* current = Control<QLineEdit>("currentFrameEdit");
  QString textDuringJob;
  {
    const WhenFrameShown stopper(current, 40, [&] {
      textDuringJob = convert->text();
      QTest::mouseClick(convert, Qt::LeftButton);
    });
    QTest::mouseClick(convert, Qt::LeftButton);
  }
  QCOMPARE(textDuringJob, QStringLiteral("停止转换"));
  QCOMPARE(convert->text(), QStringLiteral("开始转换"));
  const QStringList first = PictureFiles(target);
  const int stoppedAt = current->text().toInt();
  QVERIFY2(stoppedAt >= 40 && stoppedAt < 259, qPrintable(current->text()));
  // At least 40 files must remain from the frames before the stop, and fewer than 260 shows that
  // the conversion did not run to the end.
  QVERIFY(first.size() >= 40 && first.size() < 260);
  QCOMPARE(first.first(), QStringLiteral("000000.bmp"));
  QVERIFY(dlg->LastConversion().stopped);

  // Started again, it asks, and on Yes goes on from the current frame to
  // the end.
  for (const QString& name : first) QVERIFY(QFile::remove(QDir(target).filePath(name)));
  prompts->questions.clear();
  // The answer is queued before the click, because the question is asked inside it.
  prompts->yesNoAnswers << true;
  QTest::mouseClick(convert, Qt::LeftButton);
  QCOMPARE(prompts->questions, QStringList{QStringLiteral("从当前帧（第%1帧）继续转换？").arg(stoppedAt)});
  const QStringList second = PictureFiles(target);
  // (It decodes in from the intra pictures before that frame, so the few
  // frames between them are written again; the start of the range is not.)
  const int resumedAt = second.first().left(6).toInt();
  QVERIFY2(resumedAt > 0 && resumedAt <= stoppedAt, qPrintable(second.first()));
  QCOMPARE(second.last(), QStringLiteral("000259.bmp"));
  QCOMPARE(second.size(), 260 - resumedAt);
}

void CMainDlgTest::emptyNumberFieldsGiveDefaults() {
  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("out"));
  const QString file = Fixture("mpeg2_es.m2v");
  Open(file);
  ChooseTarget(target);
  SetField("startFrameEdit", QStringLiteral("3"));
  SetField("endFrameEdit", QStringLiteral("6"));
  Tick(Control<QCheckBox>("saveBmpCheck"));
  Control<QSpinBox>("everyNSpin")->setRange(1, 49);
  // A value other than the default, so that the two can be told apart: if the emptied field still
  // counted as 7, the range 3 to 6 would give only frame 3.
  Control<QSpinBox>("everyNSpin")->setValue(7);
  for (const char* name : {"everyNSpin", "jpegQualitySpin"}) {
    auto* spin = Control<QSpinBox>(name);
    spin->setFocus();
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Backspace);
    QVERIFY(spin->cleanText().isEmpty());
  }
  QTest::mouseClick(Control<QPushButton>("convertButton"), Qt::LeftButton);
  // Every frame (n = 1), at quality 90: the bytes of the command line's
  // conversion with those values.
  const QStringList names = PictureFiles(target);
  QCOMPARE(names, (QStringList{"000003.jpg", "000004.jpg", "000005.jpg", "000006.jpg"}));
  const QString cliOut = QString::fromStdString(scratch.File("cli"));
  QCOMPARE(RunCommand(CliPath() + " extract '" + FixturePath("mpeg2_es.m2v") + "' --out '" + cliOut.toStdString() +
                      "' --start 3 --end 6 --every 1 --jpeg-quality 90 --quiet > /dev/null"),
           0);
  for (const QString& name : names) {
    QFile a(QDir(target).filePath(name));
    QFile b(QDir(cliOut).filePath(name));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The bytes can agree only if both conversions used the same quality and the same frames.
    // QVERIFY2 names the file on a mismatch instead of printing its contents.
    QVERIFY2(a.readAll() == b.readAll(), qPrintable(name));
  }
}

void CMainDlgTest::failedPicturesAreReported() {
  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("out"));
  // Folders where two of the pictures belong: those cannot be written.
  QVERIFY(QDir().mkpath(target + "/000002.bmp"));
  QVERIFY(QDir().mkpath(target + "/000004.bmp"));
  Open(Fixture("mpeg2_es.m2v"));
  ChooseTarget(target);
  SetField("endFrameEdit", QStringLiteral("5"));
  QTest::mouseClick(Control<QPushButton>("convertButton"), Qt::LeftButton);
  // The range is 0 to 5 and the blocked pictures are 2 and 4. A count of two shows that the
  // conversion went on after the first failure.
  QCOMPARE(dlg->LastConversion().filesFailed, 2);
  QCOMPARE(prompts->messages.size(), 1);
  QVERIFY2(prompts->messages.first().contains(QStringLiteral("有2幅图像未能保存")), qPrintable(prompts->messages.first()));
  QVERIFY(prompts->messages.first().contains(QStringLiteral("000002.bmp")));
}

// A file cut short after it was opened (a download rewritten, a copy still
// being made): the conversion writes what is there and says where it ended,
// never a plain success.
void CMainDlgTest::conversionEndingBeforeItsRangeIsTold() {
  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("out"));
  const QString file = QString::fromStdString(scratch.File("cut.m1v"));
  // Works on a copy, because the file is cut below and the fixture must stay whole for the other
  // tests.
  QVERIFY(QFile::copy(Fixture("mpeg1_es.m1v"), file));
  Open(file);
  QVERIFY(prompts->messages.isEmpty());
  QCOMPARE(Control<QLineEdit>("endFrameEdit")->text(), QStringLiteral("49"));
  ChooseTarget(target);
  QFile cut(file);
  // The cut comes after opening, so the window still believes in 50 frames and the range still
  // ends at 49. Cut before opening, the file would simply be a shorter one.
  QVERIFY(cut.resize(cut.size() / 2));
  QTest::mouseClick(Control<QPushButton>("convertButton"), Qt::LeftButton);
  QVERIFY(dlg->LastConversion().endedEarly);
  const int32_t last = dlg->LastConversion().lastIndex;
  QVERIFY2(last > 0 && last < 49, qPrintable(QString::number(last)));
  // The range starts at 0, so the last index written plus one is the number of files: a last index
  // of 23 would mean 24 pictures.
  QCOMPARE(QDir(target).entryList({"*.bmp", "*.jpg"}, QDir::Files).size(), last + 1);
  QCOMPARE(prompts->messages.size(), 1);
  QVERIFY2(prompts->messages.first().startsWith(
               QStringLiteral("转换未能完成：在第0\u201349帧的范围中，第%1帧之后视频在此处结束。").arg(last)),
           qPrintable(prompts->messages.first()));
  QVERIFY(prompts->messages.first().contains(QStringLiteral("已保存第0\u2013%1帧，共%2幅图像。").arg(last).arg(last + 1)));
}

void CMainDlgTest::resetRestoresStartValues() {
  ScratchDir scratch;
  Open(Fixture("mpeg2_es.m2v"));
  ChooseTarget(QString::fromStdString(scratch.File("out")));
  SetField("prefixEdit", QStringLiteral("x"));
  Control<QComboBox>("smoothingCombo")->setCurrentIndex(2);
  Control<CFrameSlider>("frameSlider")->setValue(20);
  QTest::mouseClick(Control<QPushButton>("setStartButton"), Qt::LeftButton);
  QTest::mouseClick(Control<QRadioButton>("intraOnlyRadio"), Qt::LeftButton);
  Tick(Control<QCheckBox>("saveBmpCheck"));
  Control<QSpinBox>("everyNSpin")->setValue(5);
  Control<QSpinBox>("jpegQualitySpin")->setValue(40);
  // Brightness is held outside the window, in what CurrentBrightness returns. It is checked before
  // and after the reset, since putting back the slider alone would leave later pictures altered.
  Control<QSlider>("brightnessSlider")->setValue(150);
  QCOMPARE(CurrentBrightness().Percent(), 150);

  dlg->ResetAll();

  QCOMPARE(Control<QLineEdit>("prefixEdit")->text(), QString());
  QCOMPARE(Control<CPathLabel>("sourceFileLabel")->text(), QString());
  QCOMPARE(Control<CPathLabel>("targetFolderLabel")->text(), QString());
  QCOMPARE(Control<QComboBox>("smoothingCombo")->currentIndex(), 0);
  for (const char* name : {"currentFrameEdit", "startFrameEdit", "endFrameEdit"})
    QCOMPARE(Control<QLineEdit>(name)->text(), QStringLiteral("0"));
  QVERIFY(Control<QRadioButton>("everyNRadio")->isChecked());
  QVERIFY(!Control<QRadioButton>("intraOnlyRadio")->isChecked());
  QVERIFY(Control<QCheckBox>("saveBmpCheck")->isChecked());
  QVERIFY(!Control<QCheckBox>("shutdownCheck")->isChecked());
  auto* everyN = Control<QSpinBox>("everyNSpin");
  // Minimum, maximum and value are compared together: with no file open there is no other step to
  // choose than 1, so the range itself shrinks to 1.
  QCOMPARE((QList<int>{everyN->minimum(), everyN->maximum(), everyN->value()}), (QList<int>{1, 1, 1}));
  auto* quality = Control<QSpinBox>("jpegQualitySpin");
  QCOMPARE((QList<int>{quality->minimum(), quality->maximum(), quality->value()}), (QList<int>{0, 100, 90}));
  QVERIFY(!quality->isEnabled());  // BMP is chosen
  auto* brightness = Control<QSlider>("brightnessSlider");
  QCOMPARE((QList<int>{brightness->minimum(), brightness->maximum(), brightness->value()}), (QList<int>{0, 200, 100}));
  QCOMPARE(Control<QLabel>("brightnessValueLabel")->text(), QStringLiteral("100"));
  QCOMPARE(CurrentBrightness().Percent(), 100);
  auto* slider = Control<CFrameSlider>("frameSlider");
  QCOMPARE((QList<int>{slider->minimum(), slider->maximum(), slider->value(), slider->tickInterval(),
                       slider->pageStep(), slider->SelectionStart(), slider->SelectionEnd()}),
           (QList<int>{0, 100, 0, 10, 5, 0, 0}));
  // These are globals shared with the jobs, not members of the window. Left at the old file's
  // values, they would describe a file that is no longer open.
  QCOMPARE(framesPerSecond, 0.0);
  QCOMPARE(lastFrameIndex, 0);
  QCOMPARE(JobState.load(), JOB_NO_FILE);
  QCOMPARE(dlg->m_nLastPreview, -1);
  QCOMPARE(dlg->m_bPreviewPending, false);
  QCOMPARE(dlg->m_bTgtDirSet, false);
  QCOMPARE(Control<QLabel>("infoLabel")->text(), QString());
  // The logo: the 352 x 240, 16-colour bitmap resource, in 24 bits,
  // resampled to fit the area.
  auto* preview = Control<CPreviewStatic>("previewArea");
  QVERIFY(preview->ShowsLogo());
  CDibImage logo;
  QVERIFY(LoadFromResource(logo, QStringLiteral(":/logo.bmp")));
  QCOMPARE((QList<int>{logo.Width(), logo.Height(), logo.GetBitsPerPixel()}), (QList<int>{352, 240, 4}));
  QVERIFY(logo.ConvertTo24Bit());
  const QRect fit = CPreviewStatic::FitRect(QSize(352, 240), preview->size());
  // Resized by the same image class and fitted by the same rectangle as the preview, so the result
  // can be compared exactly. Another scaler would differ in the pixels.
  QVERIFY(logo.Resize(fit.width(), fit.height()));
  QImage expected(preview->size(), QImage::Format_RGB32);
  expected.fill(Qt::black);
  // The painter is a temporary that ends with this statement, so the drawing is complete before
  // the image is compared.
  QPainter(&expected).drawImage(fit.topLeft(), ToQImage(logo));
  QCOMPARE(Psnr(PreviewPixels(), expected), 99.0);
  QVERIFY(!Control<QPushButton>("playButton")->isEnabled());
  QVERIFY(!Control<QPushButton>("convertButton")->isEnabled());
}

void CMainDlgTest::escapeIsIgnoredDuringJob() {
  Open(Fixture("ten_seconds_small.m1v"));
  bool visibleAfterEscape = false;
  {
    DuringJob step([&] {
      QTest::keyClick(dlg.get(), Qt::Key_Escape);
      visibleAfterEscape = dlg->isVisible();
      QTest::mouseClick(Control<QPushButton>("closeButton"), Qt::LeftButton);
      // Joined with the earlier result, so the later click cannot hide that Escape had already
      // closed the window.
      visibleAfterEscape = visibleAfterEscape && dlg->isVisible();
      // During playback this button stops it, which lets the outer click return.
      QTest::mouseClick(Control<QPushButton>("playButton"), Qt::LeftButton);
      return true;
    });
    QTest::mouseClick(Control<QPushButton>("playButton"), Qt::LeftButton);
  }
  // The flag starts as false, so this also fails if the step did not run at all.
  QVERIFY(visibleAfterEscape);
  QVERIFY(dlg->isVisible());
  // The same key closes the window once no job is running, so Escape is held back by the job and
  // not switched off altogether.
  QTest::keyClick(dlg.get(), Qt::Key_Escape);
  QVERIFY(!dlg->isVisible());
}

void CMainDlgTest::enterNeverCloses() {
  Open(Fixture("mpeg2_es.m2v"));
  for (const char* name : {"currentFrameEdit", "prefixEdit"}) {
    // A line edit passes Return on to its dialog, and a QDialog then looks for a default button to
    // press. The keypad's Enter, a separate key code, is sent to the window itself further down.
    QTest::keyClick(Control<QLineEdit>(name), Qt::Key_Return);
    QVERIFY(dlg->isVisible());
  }
  QTest::keyClick(dlg.get(), Qt::Key_Enter);
  QVERIFY(dlg->isVisible());
}

void CMainDlgTest::fileOpenedDuringJobWaitsForItsEnd_data() {
  QTest::addColumn<int>("how");
  QTest::newRow("a file opened (command line, drop)") << 0;
  QTest::newRow("a path put into the field, then opened (a disc notification)") << 1;
  QTest::newRow("a reset") << 2;
}

void CMainDlgTest::fileOpenedDuringJobWaitsForItsEnd() {
  QFETCH(int, how);
  const QString first = Fixture("ten_seconds_small.m1v");
  const QString second = Fixture("mpeg2_es.m2v");
  Open(first);
  // Both start at -1, a value neither check below accepts, so a step that did not run makes the
  // test fail.
  int lastIndexAfterRequest = -1;
  int stateAfterRequest = -1;
  QList<int> drawn;
  // Connected after the first file was opened, so the frame drawn by that opening is not in the
  // list.
  connect(Control<CPreviewStatic>("previewArea"), &CPreviewStatic::frameDrawn, this,
          [&] { drawn << Control<CFrameSlider>("frameSlider")->value(); });
  {
    DuringJob step([&] {
      if (how == 0) {
        dlg->OpenFile(second);
      } else if (how == 1) {
        // This way the path reaches the window through its member and UpdateData, and OpenSource
        // takes it from there instead of receiving it as an argument.
        dlg->UpdateData(true);
        dlg->m_strSrcFile = second;
        dlg->UpdateData(false);
        dlg->OpenSource();
      } else {
        dlg->ResetAll();
      }
      // Recorded inside the step, right after the request: the old file's last index and the
      // playing state must be untouched, or the running job would find its file changed under it.
      lastIndexAfterRequest = lastFrameIndex;
      stateAfterRequest = JobState.load();
      return true;
    });
    QTest::mouseClick(Control<QPushButton>("playButton"), Qt::LeftButton);
  }
  QCOMPARE(lastIndexAfterRequest, 259);
  QCOMPARE(stateAfterRequest, int(JOB_PLAYING));
  // The played file reached its end; then the request was carried out
  // (opening the other file draws its first frame).
  QCOMPARE(drawn.size(), how < 2 ? 261 : 260);
  QCOMPARE(drawn.at(259), 259);
  if (how < 2) {
    QCOMPARE(Control<CPathLabel>("sourceFileLabel")->text(), second);
    QCOMPARE(Control<QLabel>("infoLabel")->text(), QStringLiteral("共50帧，25.00帧/秒"));
    QCOMPARE(lastFrameIndex, 49);
  } else {
    QCOMPARE(JobState.load(), JOB_NO_FILE);
    QCOMPARE(Control<CPathLabel>("sourceFileLabel")->text(), QString());
  }
}

void CMainDlgTest::unusableFileKeepsTheOpenOne() {
  const QString good = Fixture("mpeg2_es.m2v");
  Open(good);
  Open(Fixture("MANIFEST.md"));
  QCOMPARE(prompts->messages, QStringList{QStringLiteral("抱歉，在您所选的文件中找不到任何可显示的画面。")});
  QCOMPARE(Control<CPathLabel>("sourceFileLabel")->text(), good);
  QCOMPARE(lastFrameIndex, 49);
  // Beyond the label and the index, the earlier file must still be decodable, so a new preview is
  // asked of it.
  Control<CFrameSlider>("frameSlider")->setValue(12);
  QVERIFY(Psnr(PreviewPixels(), Expected(good, 12)) > 45);
}

void CMainDlgTest::singleFrameFileOpensAndConverts() {
  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("out"));
  const QString file = Fixture("window/one_frame.m2v");
  Open(file);
  QVERIFY2(prompts->messages.isEmpty(), qPrintable(prompts->messages.join('\n')));
  QCOMPARE(Control<QLabel>("infoLabel")->text(), QStringLiteral("共1帧，25.00帧/秒"));
  // One frame gives a last index of 0, which is also the value with no file open. Only the state
  // tells the two cases apart.
  QCOMPARE(JobState.load(), JOB_IDLE);
  QVERIFY(Psnr(PreviewPixels(), Expected(file, 0)) > 45);
  ChooseTarget(target);
  QTest::mouseClick(Control<QPushButton>("convertButton"), Qt::LeftButton);
  QCOMPARE(PictureFiles(target), QStringList{QStringLiteral("000000.bmp")});
}

void CMainDlgTest::viewResultsOpensFirstPicture() {
  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("out"));
  QTest::mouseClick(Control<QPushButton>("viewResultsButton"), Qt::LeftButton);
  // Taking the message out of the list keeps it from being counted in the checks further down.
  QCOMPARE(prompts->messages.takeFirst(), QStringLiteral("请先选择目标目录。"));
  QVERIFY(QDir().mkpath(target));
  ChooseTarget(target);
  QTest::mouseClick(Control<QPushButton>("viewResultsButton"), Qt::LeftButton);
  QCOMPARE(prompts->messages.takeFirst(), QStringLiteral("抱歉，在目标目录中找不到可查看的文件。"));
  // The names are chosen so that a plain sort would give the wrong answer: b.txt comes first but
  // is no picture, and c000001.bmp sorts before c000002.JPG. The capital extension tests the
  // matching without regard to case.
  for (const char* name : {"b.txt", "c000002.JPG", "c000001.bmp"}) {
    QFile f(target + "/" + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  QTest::mouseClick(Control<QPushButton>("viewResultsButton"), Qt::LeftButton);
  QVERIFY(prompts->messages.isEmpty());
  // The search walks "*.jpg" before "*.bmp", matching without regard to case.
  QCOMPARE(prompts->opened, QStringList{target + "/c000002.JPG"});
}

void CMainDlgTest::shutDownOnlyAfterCompleteConversion_data() {
  QTest::addColumn<bool>("stop");
  QTest::addColumn<bool>("losePicture");
  QTest::addColumn<bool>("accept");
  QTest::addColumn<int>("requests");
  QTest::addColumn<QStringList>("messages");
  // Powering off shows no box first (nobody may be there to close it); a
  // conversion that did not power off says why.
  QTest::newRow("finished") << false << false << true << 1 << QStringList{};
  QTest::newRow("stopped") << true << false << true << 0 << QStringList{QStringLiteral("转换已停止：")};
  QTest::newRow("a picture lost") << false << true << true << 0
                                  << QStringList{QStringLiteral("有1幅图像未能保存。")};
  QTest::newRow("power-off refused") << false << false << false << 1
                                     << QStringList{QStringLiteral("已保存第0–259帧，共260幅图像。\n无法关机：not allowed")};
}

void CMainDlgTest::shutDownOnlyAfterCompleteConversion() {
  QFETCH(bool, stop);
  QFETCH(bool, losePicture);
  QFETCH(bool, accept);
  QFETCH(int, requests);
  QFETCH(QStringList, messages);
  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("out"));
  // The folder stands in for picture 30, so one of the 260 cannot be saved. Creating it also
  // creates the target folder.
  if (losePicture) QVERIFY(QDir().mkpath(target + "/000030.bmp"));
  auto shutDown = std::make_unique<CRecordingShutDown>(accept, QStringLiteral("not allowed"));
  // Ownership passes to the window in the next statement. The plain pointer stays usable for
  // reading the count because the window lives until cleanup.
  CRecordingShutDown* recorder = shutDown.get();
  dlg->SetShutDown(std::move(shutDown));
  Open(Fixture("ten_seconds_small.m1v"));
  ChooseTarget(target);
  QVERIFY(Control<QCheckBox>("shutdownCheck")->isEnabled());
  Tick(Control<QCheckBox>("shutdownCheck"));
  {
    // INT_MAX is beyond any frame number of the file, so without a stop the helper stays silent
    // and the conversion runs to its end.
    const WhenFrameShown stopper(Control<QLineEdit>("currentFrameEdit"), stop ? 100 : INT_MAX, [&] {
      QTest::mouseClick(Control<QPushButton>("convertButton"), Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>("convertButton"), Qt::LeftButton);
  }
  QCOMPARE(recorder->Requests(), requests);
  QCOMPARE(prompts->messages.size(), messages.size());
  for (int i = 0; i < messages.size(); ++i)
    QVERIFY2(prompts->messages[i].startsWith(messages[i]), qPrintable(prompts->messages[i]));
  // In the stopped row and the row with a lost picture the closing sentence must say that the
  // computer was left on.
  if (requests == 0) QVERIFY(prompts->messages.last().endsWith(QStringLiteral("转换没有完整结束，因此没有关机。")));
}

void CMainDlgTest::helpOpensThePageOrSaysItIsMissing() {
  const QString beside = QCoreApplication::applicationDirPath() + "/framvesta.htm";
  // A copy left beside the program would be found by the first click and make the check for the
  // missing page meaningless.
  QVERIFY(!QFile::exists(beside));
  QTest::mouseClick(Control<QPushButton>("helpButton"), Qt::LeftButton);
  // (An installed copy in the data folder is found when there is one.)
  const bool installed = !prompts->opened.isEmpty();
  if (!installed) {
    QCOMPARE(prompts->messages,
             QStringList{QStringLiteral("抱歉，找不到帮助文件Framvesta.htm。\n请下载完整的ZIP文件。")});
  }
  prompts->messages.clear();
  prompts->opened.clear();
  QVERIFY(QFile::copy(QStringLiteral(FRAMVESTA_SOURCE_DIR "/res/framvesta.htm"), beside));
  QTest::mouseClick(Control<QPushButton>("helpButton"), Qt::LeftButton);
  // Removed before the checks, because a failing QVERIFY leaves the function at once. The copy
  // would then stay behind and fail the check at the top on the next run.
  QFile::remove(beside);
  QVERIFY(prompts->messages.isEmpty());
  // The page beside the program is the one opened even if an installed copy was found by the first
  // click.
  QCOMPARE(prompts->opened, QStringList{beside});
}

void CMainDlgTest::previewGrowsWithTheWindow() {
  const QString file = Fixture("mpeg1_system.mpg");
  Open(file);
  Control<CFrameSlider>("frameSlider")->setValue(20);
  auto* preview = Control<CPreviewStatic>("previewArea");
  const QSize before = preview->size();
  // At its smallest the window has the proportions of 284 x 214.
  const QSize smallest = dlg->minimumSize();
  // Cross-multiplying avoids division, and the tolerance of 284 equals one pixel of height. At 568
  // wide, 428 high gives a difference of 0 and 429 gives 284, which passes; 430 gives 568, which
  // does not.
  QVERIFY2(qAbs(smallest.width() * 214 - smallest.height() * 284) <= 284, qPrintable(QString::number(smallest.width())));
  QVERIFY(dlg->size().width() >= smallest.width() && dlg->size().height() >= smallest.height());
  dlg->resize(dlg->width() * 2, dlg->height() * 2);
  // The new size reaches the preview area through the window system and the layout, so the check
  // is repeated until it holds or the time runs out. The area need not double, as the other
  // controls take their share; one and a half times is enough.
  QTRY_VERIFY_WITH_TIMEOUT(preview->width() > before.width() * 3 / 2, kWindowWaitMs);
  QVERIFY(preview->height() > before.height() * 3 / 2);
  // The last frame, drawn anew to fit the larger area with its proportions.
  QVERIFY(Psnr(PreviewPixels(), Expected(file, 20)) > 45);
  const QRect fit = CPreviewStatic::FitRect(QSize(352, 288), preview->size());
  // The tolerance again equals one pixel of height. At 700 wide the exact height is 572.7; 572
  // gives a difference of 256 and 573 gives 96, and both pass.
  QVERIFY(qAbs(fit.width() * 288 - fit.height() * 352) <= 352);
}

void CMainDlgTest::droppedFileIsOpened() {
  const QString file = Fixture("mpeg2_es.m2v");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(file)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers at once and does not take ownership, so the events and their data can live
  // on the stack. The data is declared first and outlasts them.
  QCoreApplication::sendEvent(dlg.get(), &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(dlg.get(), &drop);
  QCOMPARE(Control<CPathLabel>("sourceFileLabel")->text(), file);
  QCOMPARE(Control<QLabel>("infoLabel")->text(), QStringLiteral("共50帧，25.00帧/秒"));
  // Something that is not a file is refused.
  QMimeData text;
  text.setText(QStringLiteral("hello"));
  QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  // Starts from a known refusal, so that an accepted event afterwards could only come from the
  // window.
  refused.setAccepted(false);
  QCoreApplication::sendEvent(dlg.get(), &refused);
  QVERIFY(!refused.isAccepted());
}

void CMainDlgTest::requestsDuringPreviewKeepOnlyTheLast() {
  const QString file = Fixture("ten_seconds_small.m1v");
  Open(file);
  auto* slider = Control<CFrameSlider>("frameSlider");
  QList<int> drawn;
  connect(Control<CPreviewStatic>("previewArea"), &CPreviewStatic::frameDrawn, this,
          [&] { drawn << Control<QLineEdit>("currentFrameEdit")->text().toInt(); });
  bool pendingDuringJob = false;
  {
    // The user drags on while the preview of frame 100 decodes.
    DuringJob drag([&] {
      // While a job runs, these calls return without a preview of their own. Each request replaces
      // the one before it, so 150 and 200 are dropped and 240 is left pending.
      for (int p : {150, 200, 240}) slider->setValue(p);
      pendingDuringJob = dlg->m_bPreviewPending;
      return true;
    });
    // Returns when both the preview of 100 and the pending one of 240 are done, so the results can
    // be checked straight away.
    slider->setValue(100);
  }
  QVERIFY(pendingDuringJob);
  QVERIFY(!dlg->m_bPreviewPending);
  // Two jobs: the one running and the last request; none in between.
  QCOMPARE(drawn.size(), 2);
  QVERIFY(Psnr(PreviewPixels(), Expected(file, 240)) > 45);
  // The frame shown is 240, so going back to 100 previews 100.
  slider->setValue(100);
  QVERIFY(Psnr(PreviewPixels(), Expected(file, 100)) > 45);

  // A request made after the running preview was stopped is not lost.
  {
    DuringJob stopThenDrag([&] {
      // During a preview the play button stops the running job. The slider moves before that job
      // has wound up, which is when a request could be dropped together with it.
      QTest::mouseClick(Control<QPushButton>("playButton"), Qt::LeftButton);
      slider->setValue(180);
      return true;
    });
    slider->setValue(60);
  }
  QVERIFY(Psnr(PreviewPixels(), Expected(file, 180)) > 45);
  // The earlier preview of 60 was stopped, so 60 must not count as already shown. It has to be
  // decoded now.
  slider->setValue(60);
  QVERIFY(Psnr(PreviewPixels(), Expected(file, 60)) > 45);
}

void CMainDlgTest::prefixLeadingOutOfTheFolderIsRefused() {
  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("out"));
  Open(Fixture("mpeg2_es.m2v"));
  ChooseTarget(target);
  // Typing cannot enter a separator...
  SetField("prefixEdit", QStringLiteral("../x"));
  QCOMPARE(Control<QLineEdit>("prefixEdit")->text(), QStringLiteral("..x"));
  // ...and a value from elsewhere is refused before anything is written.
  Control<QLineEdit>("prefixEdit")->setText(QStringLiteral("../x"));
  QTest::mouseClick(Control<QPushButton>("convertButton"), Qt::LeftButton);
  QCOMPARE(prompts->messages, QStringList{QStringLiteral("文件名前缀不能包含“/”。")});
  // Looks in the folder above the target, where the prefix would have led: "out" joined with
  // "../x000000.bmp" lands there. That the target does not exist either shows that the refusal
  // comes before the folder is created.
  QVERIFY(PictureFiles(QString::fromStdString(scratch.Path().string())).isEmpty());
  QVERIFY(!QFileInfo::exists(target));
  QCOMPARE(JobState.load(), JOB_IDLE);
}

void CMainDlgTest::uncreatableTargetFolderIsTold() {
  ScratchDir scratch;
  QFile blocker(QString::fromStdString(scratch.File("file")));
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Open(Fixture("mpeg2_es.m2v"));
  // The path runs through an ordinary file, so no folder can be created beneath it, whatever the
  // user's rights are.
  ChooseTarget(blocker.fileName() + "/out");
  QTest::mouseClick(Control<QPushButton>("convertButton"), Qt::LeftButton);
  QCOMPARE(prompts->messages, QStringList{QStringLiteral("抱歉，指定的目标目录不存在且无法创建，请重新选择。")});
  QCOMPARE(dlg->LastConversion().filesWritten, 0);
}

// Supplies main with a QApplication and runs the slots of the class. The moc output is included
// below because a class with Q_OBJECT that is defined in a source file, not a header, needs its
// generated code in the same unit.
QTEST_MAIN(CMainDlgTest)
#include "CMainDlgTest.moc"
