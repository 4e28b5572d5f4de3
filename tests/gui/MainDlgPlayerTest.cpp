// The window as a player, offscreen: the keys while a button has the focus
// (and not while a text field has it), a click in the slider's groove, the
// selection band following the range fields, the pace of playback on a
// fake clock, the position as a time, and the brightness redrawing the
// frame shown.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

#include "app/CFrameSlider.h"
#include "app/CMainDlg.h"
#include "app/PreviewFill.h"
#include "decoder/input/MpegSource.h"
#include "drives/VideoCd.h"
#include "extract/ExtractionJob.h"
#include "extract/PreviewWidget.h"
#include "FakePlaybackClock.h"
#include "FrameExpectations.h"
#include "MainWindowTest.h"
#include "ScriptedPrompts.h"
#include "WindowWaits.h"
#include "tests/support/HookedFile.h"
#include "tests/support/TestPaths.h"

namespace {

QString Fixture(const char* name) { return QString::fromStdString(FixturePath(name)); }

// A clock on which every look at the time costs `step`: decoding slower
// than the frame rate.
class SlowClock final : public IPlaybackClock {
 public:
  explicit SlowClock(int64_t step) : step_(step) {}
  int64_t NowNs() override { return now_ += step_; }
  void WaitUntil(int64_t ns) override {
    ++waits;
    now_ = std::max(now_, ns);
  }
  int waits = 0;

 private:
  int64_t step_;
  int64_t now_ = 0;
};

// Reads of files named ".../gated.m2v" from any thread but the window's
// wait while the gate is shut: the idle fill, which reads on a thread of
// its own, is held at its first read, however the machine shares the
// processor between it and the window.
struct FillGate {
  std::mutex lock;
  std::condition_variable opened;
  bool shut = false;
  std::thread::id window;
};
FillGate g_fillGate;

void SetGate(bool shut) {
  {
    std::lock_guard<std::mutex> hold(g_fillGate.lock);
    g_fillGate.shut = shut;
  }
  g_fillGate.opened.notify_all();
}

// The hook of gated.m2v (see FillGate).
bool GatedRead(FILE*, size_t*) {
  std::unique_lock<std::mutex> hold(g_fillGate.lock);
  g_fillGate.opened.wait(hold, [] { return !g_fillGate.shut || std::this_thread::get_id() == g_fillGate.window; });
  return true;
}

FILE* GatedOpener(const char* name, bool* claimed) {
  return OpenHookedFile<&GatedRead>(name, "/gated.m2v", claimed);
}

// The gated opener while it lives; the gate open again and the window's
// own sources back when it goes (also when a check fails on the way).
class GatedSources {
 public:
  GatedSources() {
    g_fillGate.window = std::this_thread::get_id();
    InstallMpegSourceOpener(&GatedOpener);
  }
  ~GatedSources() {
    SetGate(false);
    InstallVideoCdSources();
  }
};

}  // namespace

class MainDlgPlayerTest : public MainWindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void keysWorkWhileAButtonHasTheFocus_data();
  void keysWorkWhileAButtonHasTheFocus();
  void textFieldsKeepTheirKeys();
  void spaceAndEnter();
  void grooveClickLandsOnItsFrameWithOnePreview();
  void selectionIsSeenAndFollowsTheFields();
  void playbackKeepsTheFrameRate();
  void slowDecodingShowsEveryFrameWithoutWaiting();
  void positionIsShownAsATime_data();
  void positionIsShownAsATime();
  void brightnessRedrawsTheFrameShown();
  void idleFillHoldsTheFramesAround();
  void aMoveCancelsTheFillAndIsShownAtOnce();

 private:
  QImage PreviewPixels() { return Control<CPreviewStatic>("previewArea")->grab().toImage(); }
  QImage Expected(const QString& path, int index) {
    return CPreviewStatic::Compose(DecodedFrame(path, index), Control<CPreviewStatic>("previewArea")->size());
  }

  FakePlaybackClock* clock = nullptr;
};

void MainDlgPlayerTest::init() {
  prompts = std::make_unique<ScriptedPrompts>();
  dlg = std::make_unique<CMainDlg>();
  auto fake = std::make_unique<FakePlaybackClock>();
  clock = fake.get();
  dlg->SetPlaybackClock(std::move(fake));
  dlg->show();
  QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
}

void MainDlgPlayerTest::cleanup() {
  dlg.reset();
  prompts.reset();
}

void MainDlgPlayerTest::keysWorkWhileAButtonHasTheFocus_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::newRow("period") << int(Qt::Key_Period) << 0 << 10 << 11;
  QTest::newRow("comma") << int(Qt::Key_Comma) << 0 << 10 << 9;
  QTest::newRow("ctrl+right") << int(Qt::Key_Right) << int(Qt::ControlModifier) << 10 << 11;
  QTest::newRow("ctrl+left") << int(Qt::Key_Left) << int(Qt::ControlModifier) << 10 << 9;
  QTest::newRow("shift+right") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 10 << 35;
  QTest::newRow("shift+left") << int(Qt::Key_Left) << int(Qt::ShiftModifier) << 30 << 5;
  QTest::newRow("shift+left at 0") << int(Qt::Key_Left) << int(Qt::ShiftModifier) << 3 << 0;
  QTest::newRow("home") << int(Qt::Key_Home) << 0 << 30 << 0;
  QTest::newRow("end") << int(Qt::Key_End) << 0 << 3 << 49;
}

// Each key moves the slider and the preview shows the frame it lands on.
void MainDlgPlayerTest::keysWorkWhileAButtonHasTheFocus() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(int, from);
  QFETCH(int, to);
  const QString file = Fixture("mpeg2_es.m2v");  // 25 frames per second, frames 0 to 49
  Open(file);
  auto* slider = Control<CFrameSlider>("frameSlider");
  slider->setValue(from);
  auto* button = Control<QPushButton>("setStartButton");
  button->setFocus();
  QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  QCOMPARE(slider->value(), to);
  QCOMPARE(PreviewPixels(), Expected(file, to));
  QVERIFY(button->hasFocus());
}

void MainDlgPlayerTest::textFieldsKeepTheirKeys() {
  Open(Fixture("mpeg2_es.m2v"));
  auto* slider = Control<CFrameSlider>("frameSlider");
  slider->setValue(10);
  auto* field = Control<QLineEdit>("startFrameEdit");
  field->setFocus();
  field->setText(QStringLiteral("12"));
  QTest::keyClick(field, Qt::Key_Home);
  QTest::keyClick(field, Qt::Key_Period);
  QTest::keyClick(field, Qt::Key_I);
  QCOMPARE(field->text(), QStringLiteral(".i12"));
  QCOMPARE(slider->value(), 10);
  // I and O with a button focused set the points at the current frame.
  auto* play = Control<QPushButton>("playButton");
  play->setFocus();
  QTest::keyClick(play, Qt::Key_O);
  QCOMPARE(Control<QLineEdit>("endFrameEdit")->text(), QStringLiteral("10"));
  slider->setValue(4);
  QTest::keyClick(play, Qt::Key_I);
  QCOMPARE(Control<QLineEdit>("startFrameEdit")->text(), QStringLiteral("4"));
  QCOMPARE(slider->SelectionStart(), 4);
  QCOMPARE(slider->SelectionEnd(), 10);
  // Ctrl+O asks for the source file, F1 opens the help (or says it is missing).
  QTest::keyClick(play, Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(prompts->filters.size(), 2);
  QTest::keyClick(play, Qt::Key_F1);
  QCOMPARE(prompts->opened.size() + prompts->messages.size(), 1);
}

void MainDlgPlayerTest::spaceAndEnter() {
  const QString file = Fixture("mpeg2_es.m2v");
  Open(file);
  auto* slider = Control<CFrameSlider>("frameSlider");
  slider->setValue(40);
  auto* jump = Control<QPushButton>("jumpButton");
  jump->setFocus();
  // Space plays from the current frame to the end, with a button focused.
  Control<QLineEdit>("currentFrameEdit")->setText(QStringLiteral("40"));
  QTest::keyClick(jump, Qt::Key_Space);
  QCOMPARE(JobState.load(), JOB_IDLE);
  // At the end the slider stands at the last frame shown.
  QCOMPARE(slider->value(), 49);
  QCOMPARE(PreviewPixels(), Expected(file, 49));
  // Enter in the current-frame field jumps there, and the window stays.
  auto* current = Control<QLineEdit>("currentFrameEdit");
  current->setFocus();
  current->setText(QStringLiteral("0:01"));
  QTest::keyClick(current, Qt::Key_Return);
  QCOMPARE(slider->value(), 25);
  QVERIFY(dlg->isVisible());
  // Ctrl+Q closes the window.
  jump->setFocus();
  QTest::keyClick(jump, Qt::Key_Q, Qt::ControlModifier);
  QVERIFY(!dlg->isVisible());
}

// One preview, of the clicked frame: no walk there in page steps.
void MainDlgPlayerTest::grooveClickLandsOnItsFrameWithOnePreview() {
  const QString file = Fixture("mpeg2_es.m2v");
  Open(file);
  auto* slider = Control<CFrameSlider>("frameSlider");
  auto* preview = Control<CPreviewStatic>("previewArea");
  QSignalSpy drawn(preview, &CPreviewStatic::frameDrawn);
  const int x = slider->PixelOf(37);
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
  QTRY_COMPARE_WITH_TIMEOUT(slider->value(), 37, kWindowWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(drawn.count(), 1, kWindowWaitMs);
  QTest::qWait(20);
  QCOMPARE(drawn.count(), 1);
  QCOMPARE(PreviewPixels(), Expected(file, 37));
  QVERIFY(!slider->isSliderDown());
}

// The band between start and end is drawn in the highlight colour also
// left of the handle, and follows the fields while they are typed.
void MainDlgPlayerTest::selectionIsSeenAndFollowsTheFields() {
  Open(Fixture("mpeg2_es.m2v"));
  auto* slider = Control<CFrameSlider>("frameSlider");
  slider->setValue(49);
  auto* start = Control<QLineEdit>("startFrameEdit");
  auto* end = Control<QLineEdit>("endFrameEdit");
  start->setFocus();
  start->selectAll();
  QTest::keyClicks(start, QStringLiteral("20"));
  end->setFocus();
  end->selectAll();
  QTest::keyClicks(end, QStringLiteral("30"));
  QCOMPARE(slider->SelectionStart(), 20);
  QCOMPARE(slider->SelectionEnd(), 30);
  const QImage image = slider->grab().toImage();
  QStyleOptionSlider opt;
  opt.initFrom(slider);
  const QColor band = slider->palette().color(QPalette::Active, QPalette::Highlight);
  auto bandAt = [&](int frame) {
    const int x = slider->PixelOf(frame);
    for (int y = 0; y < image.height(); ++y) {
      if (image.pixelColor(x, y) == band) return true;
    }
    return false;
  };
  QVERIFY(bandAt(25));
  QVERIFY(!bandAt(10));
  QVERIFY(!bandAt(40));
}

void MainDlgPlayerTest::playbackKeepsTheFrameRate() {
  Open(Fixture("mpeg2_es.m2v"));  // 25 frames per second
  QTest::mouseClick(Control<QPushButton>("playButton"), Qt::LeftButton);
  QCOMPARE(JobState.load(), JOB_IDLE);
  // Frames 1 to 49 each wait for their time after frame 0: 40 ms apart.
  QCOMPARE(int(clock->waits.size()), 49);
  for (const int64_t w : clock->waits) QCOMPARE(w, int64_t(40000000));
  QCOMPARE(clock->now, int64_t(49) * 40000000);
  // A preview is not paced.
  clock->waits.clear();
  Control<CFrameSlider>("frameSlider")->setValue(12);
  QVERIFY(clock->waits.empty());
}

void MainDlgPlayerTest::slowDecodingShowsEveryFrameWithoutWaiting() {
  auto slow = std::make_unique<SlowClock>(100000000);
  SlowClock* c = slow.get();
  dlg->SetPlaybackClock(std::move(slow));
  Open(Fixture("mpeg2_es.m2v"));
  auto* preview = Control<CPreviewStatic>("previewArea");
  QSignalSpy drawn(preview, &CPreviewStatic::frameDrawn);
  QTest::mouseClick(Control<QPushButton>("playButton"), Qt::LeftButton);
  QCOMPARE(c->waits, 0);
  QCOMPARE(drawn.count(), 50);
}

void MainDlgPlayerTest::positionIsShownAsATime_data() {
  QTest::addColumn<int>("frame");
  QTest::addColumn<double>("rate");
  QTest::addColumn<QString>("text");
  QTest::newRow("0") << 0 << 25.0 << "0:00.00";
  QTest::newRow("250 at 25") << 250 << 25.0 << "0:10.00";
  QTest::newRow("37 at 25") << 37 << 25.0 << "0:01.48";
  QTest::newRow("30 at 29.97") << 30 << 29.97 << "0:01.00";
  QTest::newRow("1 hour") << 90000 << 25.0 << "1:00:00.00";
  QTest::newRow("no rate") << 12 << 0.0 << "0:00.00";
}

void MainDlgPlayerTest::positionIsShownAsATime() {
  QFETCH(int, frame);
  QFETCH(double, rate);
  QFETCH(QString, text);
  QCOMPARE(CMainDlg::TimeText(frame, rate), text);
  if (frame == 37) {
    Open(Fixture("mpeg2_es.m2v"));
    Control<CFrameSlider>("frameSlider")->setValue(37);
    QCOMPARE(Control<QLabel>("timeLabel")->text(), text);
  }
}

void MainDlgPlayerTest::brightnessRedrawsTheFrameShown() {
  const QString file = Fixture("mpeg2_es.m2v");
  Open(file);
  Control<CFrameSlider>("frameSlider")->setValue(7);
  const QImage before = PreviewPixels();
  Control<QSlider>("brightnessSlider")->setValue(150);
  const QImage after = PreviewPixels();
  QVERIFY(after != before);
  QCOMPARE(Control<CFrameSlider>("frameSlider")->value(), 7);
  // The frame as a job at that brightness draws it.
  QCOMPARE(after, Expected(file, 7));
}

// Whether the cache holds every frame from first to last.
static bool Holds(const CMainDlg& dlg, int first, int last) {
  for (int f = first; f <= last; ++f) {
    if (dlg.PreviewCache().Find(f) == nullptr) return false;
  }
  return true;
}

// While the window is idle the frames around the one shown are decoded into
// the cache: moves among them afterwards run no job and show those frames.
void MainDlgPlayerTest::idleFillHoldsTheFramesAround() {
  const QString file = Fixture("mpeg2_es.m2v");  // frames 0 to 49, GOPs of 12
  Open(file);
  auto* slider = Control<CFrameSlider>("frameSlider");
  slider->setValue(25);
  const int k = CMainDlg::kFillFrames;
  QTRY_VERIFY_WITH_TIMEOUT(Holds(*dlg, 25 - k, 25 + k), kWindowWaitMs);
  QVERIFY(dlg->FramesFilled() >= 2 * k - 2);
  const int32_t jobs = dlg->JobsRun();
  for (const int frame : {24, 26, 25 - k, 25 + k, 30}) {
    slider->setValue(frame);
    QCOMPARE(dlg->JobsRun(), jobs);
    QCOMPARE(PreviewPixels(), Expected(file, frame));
  }
}

// A move while the fill runs cancels it and is shown at once, by its own
// job; the next fill is around the new position.
void MainDlgPlayerTest::aMoveCancelsTheFillAndIsShownAtOnce() {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("gated.m2v"));
  QVERIFY(QFile::copy(Fixture("mpeg2_es.m2v"), file));
  const GatedSources gated;
  Open(file);
  // The fill that starts next is held until the move has been made.
  SetGate(true);
  auto* slider = Control<CFrameSlider>("frameSlider");
  auto* fill = dlg->findChild<CPreviewFill*>();
  QVERIFY(fill != nullptr);
  int32_t jobsAfterMove = -1;
  int32_t jobsBefore = -1;
  bool fillRanAtTheMove = false;
  const auto connection = connect(fill, &CPreviewFill::started, this, [&] {
    if (jobsBefore >= 0) return;
    fillRanAtTheMove = fill->Running();
    jobsBefore = dlg->JobsRun();
    slider->setValue(40);
    jobsAfterMove = dlg->JobsRun();
    SetGate(false);
  });
  QTRY_VERIFY_WITH_TIMEOUT(jobsBefore >= 0, kWindowWaitMs);
  disconnect(connection);
  QVERIFY(fillRanAtTheMove);
  QCOMPARE(dlg->FillsCancelled(), 1);
  QCOMPARE(jobsAfterMove, jobsBefore + 1);
  QCOMPARE(PreviewPixels(), Expected(file, 40));
  QTRY_VERIFY_WITH_TIMEOUT(Holds(*dlg, 40 - CMainDlg::kFillFrames, 49), kWindowWaitMs);
  QCOMPARE(dlg->FillsCancelled(), 1);
}

QTEST_MAIN(MainDlgPlayerTest)
#include "MainDlgPlayerTest.moc"
