// The window's picture options (group 6) and what uses them, offscreen:
// each option changes the preview as the command line's picture of that
// frame, the preview's display shape, the format in step with "存为BMP",
// "保存当前帧", the clipboard copy, "平均此范围" against the command line's
// average, and the options' round trip through the settings file.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/CFrameSlider.h"
#include "app/CMainDlg.h"
#include "extract/PreviewWidget.h"
#include "FrameExpectations.h"
#include "MainWindowTest.h"
#include "ScriptedPrompts.h"
#include "WindowWaits.h"
#include "tests/support/BitWriter.h"
#include "tests/support/TestPaths.h"

namespace {

QString Fixture(const char* name) { return QString::fromStdString(FixturePath(name)); }

QImage ReadImage(const QString& path) {
  QImage image(path);
  return image.convertToFormat(QImage::Format_RGB888);
}

QByteArray Slurp(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class MainDlgPictureTest : public MainWindowTest {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void optionChangesPreviewAsTheCommandLine_data();
  void optionChangesPreviewAsTheCommandLine();
  void previewShowsTheDisplayShape();
  void formatStaysInStepWithTheCheckBox();
  void jpegFastWritesTheFastEncoding();
  void saveFrameWritesTheFrameShown();
  void copyPutsTheFrameOnTheClipboard();
  void averageRangeMatchesTheCommandLine_data();
  void averageRangeMatchesTheCommandLine();
  void averageRefusesStartAfterEnd();
  void optionsRoundTripThroughTheSettingsFile();
  void framesDrawnAreShownAgainWithoutDecoding();
  void aChangedFileIsDecodedAgain();
  void steppingDecodesTheNextFramesOnce_data();
  void steppingDecodesTheNextFramesOnce();
  void largePicturesAreConvertedAtThePreviewsSize();

 private:
  void SetField(const char* name, const QString& text) {
    auto* field = Control<QLineEdit>(name);
    field->setText(text);
  }
  QImage PreviewPixels() {
    return Control<CPreviewStatic>("previewArea")->grab().toImage().convertToFormat(QImage::Format_RGB888);
  }
  // The command line's picture of one frame, as PNG.
  QImage CliFrame(const QString& file, int frame, const std::string& options) {
    ScratchDir out;
    const CommandResult r = RunCli("extract '" + file.toStdString() + "' --out '" + out.File("x") + "' --start " +
                                   std::to_string(frame) + " --end " + std::to_string(frame) + " --png --quiet " +
                                   options);
    if (r.status != 0) qWarning("%s", r.out.c_str());
    char name[16];
    std::snprintf(name, sizeof name, "%06d.png", frame);
    return ReadImage(QString::fromStdString(out.File("x") + "/" + name));
  }

  QTemporaryDir config;
};

void MainDlgPictureTest::initTestCase() { qputenv("XDG_CONFIG_HOME", config.path().toUtf8()); }

void MainDlgPictureTest::init() {
  QVERIFY(ShowWindow());
}

void MainDlgPictureTest::cleanup() {
  dlg.reset();
  prompts.reset();
}

void MainDlgPictureTest::optionChangesPreviewAsTheCommandLine_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("combo");
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("cli");
  QTest::addColumn<double>("aspect");
  QTest::newRow("bt601") << Fixture("mpeg2_es.m2v") << "coloursCombo" << 1 << "--colours bt601" << 1.0;
  QTest::newRow("auto") << Fixture("sd_bt709_4x3.m2v") << "coloursCombo" << 2 << "--colours auto"
                        << (4.0 / 3.0) * 576 / 720;
  QTest::newRow("blend") << Fixture("interlaced_bff.m2v") << "deinterlaceCombo" << 1 << "--deinterlace blend"
                         << 1.0;
  QTest::newRow("field") << Fixture("interlaced_bff.m2v") << "deinterlaceCombo" << 2 << "--deinterlace field"
                         << 1.0;
  QTest::newRow("adaptive") << Fixture("interlaced_bff.m2v") << "deinterlaceCombo" << 3
                            << "--deinterlace adaptive" << 1.0;
}

// The preview after choosing an option is the command line's picture of the
// frame with that option, drawn as the preview draws; and it differs from
// the picture before.
void MainDlgPictureTest::optionChangesPreviewAsTheCommandLine() {
  QFETCH(QString, file);
  QFETCH(QString, combo);
  QFETCH(int, index);
  QFETCH(QString, cli);
  QFETCH(double, aspect);
  Open(file);
  const QSize area = Control<CPreviewStatic>("previewArea")->size();
  const QImage before = PreviewPixels();
  const QImage cliBefore = CliFrame(file, 0, "");
  const QImage plain = PreviewOf(cliBefore, area, aspect);
  Control<QComboBox>(combo.toLatin1().constData())->setCurrentIndex(index);
  const QImage after = PreviewPixels();
  const QImage expected = PreviewOf(CliFrame(file, 0, cli.toStdString()), area, aspect);
  if (ShownSmallerThanItIs(cliBefore.size(), area, aspect)) {
    // Converted straight to the preview's size.
    QVERIFY(ShowsRatherThan(before, plain, expected));
    QVERIFY(ShowsRatherThan(after, expected, plain));
  } else {
    QCOMPARE(before, plain);
    QCOMPARE(Psnr(after, expected), 99.0);
  }
  QVERIFY(after != before);
}

// A 4:3 picture of 720 x 576 samples shows 4:3, not 5:4; with square
// pixels the files are resampled to 768 x 576 and the preview keeps the
// shape.
void MainDlgPictureTest::previewShowsTheDisplayShape() {
  Open(Fixture("sd_bt709_4x3.m2v"));
  const QImage shown = PreviewPixels();
  auto litWidth = [](const QImage& image) {
    int first = image.width(), last = -1;
    const int row = image.height() / 2;
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, row) != QColor(Qt::black)) {
        first = std::min(first, x);
        last = x;
      }
    }
    return last - first + 1;
  };
  auto litHeight = [](const QImage& image) {
    int first = image.height(), last = -1;
    const int column = image.width() / 2;
    for (int y = 0; y < image.height(); ++y) {
      if (image.pixelColor(column, y) != QColor(Qt::black)) {
        first = std::min(first, y);
        last = y;
      }
    }
    return last - first + 1;
  };
  const double ratio = double(litWidth(shown)) / litHeight(shown);
  QVERIFY2(std::abs(ratio - 4.0 / 3.0) < 0.03, qPrintable(QString::number(ratio)));

  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("out"));
  ChooseTarget(target);
  Control<QComboBox>("formatCombo")->setCurrentIndex(2);
  Control<QCheckBox>("squarePixelsCheck")->setChecked(true);
  const QImage square = PreviewPixels();
  QVERIFY(std::abs(double(litWidth(square)) / litHeight(square) - 4.0 / 3.0) < 0.03);
  SetField("endFrameEdit", QStringLiteral("0"));
  QTest::mouseClick(Control<QPushButton>("convertButton"), Qt::LeftButton);
  const QImage written = ReadImage(target + "/000000.png");
  QCOMPARE(written.size(), QSize(768, 576));
  QCOMPARE(written, CliFrame(Fixture("sd_bt709_4x3.m2v"), 0, "--square-pixels"));
}

void MainDlgPictureTest::formatStaysInStepWithTheCheckBox() {
  auto* format = Control<QComboBox>("formatCombo");
  auto* bmp = Control<QCheckBox>("saveBmpCheck");
  auto* quality = Control<QSpinBox>("jpegQualitySpin");
  Open(Fixture("mpeg2_es.m2v"));
  QCOMPARE(format->currentIndex(), 1);
  QVERIFY(bmp->isChecked());
  format->setCurrentIndex(2);
  QVERIFY(!bmp->isChecked());
  QVERIFY(!quality->isEnabled());
  format->setCurrentIndex(0);
  QVERIFY(!bmp->isChecked());
  QVERIFY(quality->isEnabled());
  QTest::mouseClick(bmp, Qt::LeftButton, {}, QPoint(6, bmp->height() / 2));
  QCOMPARE(format->currentIndex(), 1);
  QVERIFY(!quality->isEnabled());
  QTest::mouseClick(bmp, Qt::LeftButton, {}, QPoint(6, bmp->height() / 2));
  QCOMPARE(format->currentIndex(), 0);
  QVERIFY(quality->isEnabled());

  // PNG files from a conversion.
  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("out"));
  ChooseTarget(target);
  format->setCurrentIndex(2);
  SetField("endFrameEdit", QStringLiteral("2"));
  QTest::mouseClick(Control<QPushButton>("convertButton"), Qt::LeftButton);
  QCOMPARE(QDir(target).entryList(QDir::Files, QDir::Name),
           (QStringList{"000000.png", "000001.png", "000002.png"}));
  QCOMPARE(ReadImage(target + "/000002.png"), CliFrame(Fixture("mpeg2_es.m2v"), 2, ""));
}

// "快速JPEG" is offered for JPG files only, and a conversion with it
// writes the files of extract --jpeg-fast; without it those of the
// standard encoding.
void MainDlgPictureTest::jpegFastWritesTheFastEncoding() {
  auto* format = Control<QComboBox>("formatCombo");
  auto* fast = Control<QCheckBox>("jpegFastCheck");
  Open(Fixture("mpeg2_es.m2v"));
  QVERIFY(!fast->isEnabled());  // BMP
  format->setCurrentIndex(0);
  QVERIFY(fast->isEnabled());
  Control<QSpinBox>("jpegQualitySpin")->setValue(90);
  const std::string fixture = Fixture("mpeg2_es.m2v").toStdString();
  for (const bool on : {true, false}) {
    fast->setChecked(on);
    ScratchDir scratch;
    const QString target = QString::fromStdString(scratch.File("out"));
    ChooseTarget(target);
    SetField("endFrameEdit", QStringLiteral("1"));
    QTest::mouseClick(Control<QPushButton>("convertButton"), Qt::LeftButton);
    const CommandResult r = RunCli("extract '" + fixture + "' --out '" + scratch.File("cli") +
                                   "' --end 1 --jpeg-quality 90 --quiet" + (on ? " --jpeg-fast" : ""));
    QCOMPARE(r.status, 0);
    for (const char* name : {"/000000.jpg", "/000001.jpg"}) {
      const std::vector<uint8_t> window = ReadFileBytes(target.toStdString() + name);
      QVERIFY2(!window.empty(), name);
      QVERIFY2(window == ReadFileBytes(scratch.File("cli") + name), name);
    }
  }
  format->setCurrentIndex(2);
  QVERIFY(!fast->isEnabled());
}

void MainDlgPictureTest::saveFrameWritesTheFrameShown() {
  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("out"));
  Open(Fixture("interlaced_bff.m2v"));
  ChooseTarget(target);
  Control<QLineEdit>("prefixEdit")->setText(QStringLiteral("s"));
  Control<QComboBox>("formatCombo")->setCurrentIndex(2);
  Control<QComboBox>("deinterlaceCombo")->setCurrentIndex(2);
  // Intra pictures only and every 3rd: neither keeps the frame shown from
  // being saved.
  Control<QRadioButton>("intraOnlyRadio")->setChecked(true);
  Control<CFrameSlider>("frameSlider")->setValue(5);
  QTest::mouseClick(Control<QPushButton>("saveFrameButton"), Qt::LeftButton);
  QCOMPARE(QDir(target).entryList(QDir::Files), QStringList{"s000005.png"});
  QCOMPARE(ReadImage(target + "/s000005.png"), CliFrame(Fixture("interlaced_bff.m2v"), 5, "--deinterlace field"));
  QCOMPARE(prompts->messages.size(), 1);
  QVERIFY(prompts->messages.first().contains(QStringLiteral("s000005.png")));
  // The key S does the same, whichever button has the focus; typed into the
  // prefix field it is a letter.
  Control<CFrameSlider>("frameSlider")->setValue(6);
  auto* jump = Control<QPushButton>("jumpButton");
  jump->setFocus();
  QTest::keyClick(jump, Qt::Key_S);
  QCOMPARE(QDir(target).entryList(QDir::Files, QDir::Name), (QStringList{"s000005.png", "s000006.png"}));
  auto* prefix = Control<QLineEdit>("prefixEdit");
  prefix->setFocus();
  QTest::keyClick(prefix, Qt::Key_S);
  QCOMPARE(prefix->text(), QStringLiteral("ss"));
  QCOMPARE(QDir(target).entryList(QDir::Files).size(), 2);
}

void MainDlgPictureTest::copyPutsTheFrameOnTheClipboard() {
  Open(Fixture("mpeg2_es.m2v"));
  Control<CFrameSlider>("frameSlider")->setValue(4);
  QApplication::clipboard()->clear();
  // With a button focused, as after a click.
  auto* play = Control<QPushButton>("playButton");
  play->setFocus();
  QTest::keyClick(play, Qt::Key_C, Qt::ControlModifier);
  const QImage copied = QApplication::clipboard()->image();
  if (copied.isNull()) QSKIP("this platform has no clipboard for images");
  QCOMPARE(copied.convertToFormat(QImage::Format_RGB888), CliFrame(Fixture("mpeg2_es.m2v"), 4, ""));
}

void MainDlgPictureTest::averageRangeMatchesTheCommandLine_data() {
  QTest::addColumn<int>("mode");
  QTest::newRow("mean") << 0;
  QTest::newRow("median") << 1;
}

// Into the target folder under the first free number, never replacing a
// file; the pixels of the command line's average of the same range.
void MainDlgPictureTest::averageRangeMatchesTheCommandLine() {
  QFETCH(int, mode);
  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("out"));
  const QString file = Fixture("mpeg2_es.m2v");
  Open(file);
  ChooseTarget(target);
  Control<QComboBox>("formatCombo")->setCurrentIndex(2);
  Control<QComboBox>("averageModeCombo")->setCurrentIndex(mode);
  SetField("startFrameEdit", QStringLiteral("3"));
  SetField("endFrameEdit", QStringLiteral("20"));
  const QString stem = mode == 1 ? QStringLiteral("median") : QStringLiteral("mean");
  QVERIFY(QDir().mkpath(target));
  QFile taken(target + "/" + stem + "0001.png");
  QVERIFY(taken.open(QIODevice::WriteOnly));
  taken.write("not mine");
  taken.close();
  QTest::mouseClick(Control<QPushButton>("averageRangeButton"), Qt::LeftButton);
  QCOMPARE(Slurp(target + "/" + stem + "0001.png"), QByteArray("not mine"));
  const QString made = target + "/" + stem + "0002.png";
  QVERIFY2(QFile::exists(made), qPrintable(prompts->messages.join('|')));
  const std::string cliOut = scratch.File("cli.png");
  const CommandResult r = RunCli("average '" + file.toStdString() + "' --start 3 --end 20 --out '" + cliOut +
                                 "' --quiet" + (mode == 1 ? " --median" : ""));
  QCOMPARE(r.status, 0);
  QCOMPARE(ReadImage(made), ReadImage(QString::fromStdString(cliOut)));
  QCOMPARE(prompts->messages.size(), 1);
  QVERIFY(prompts->messages.first().contains(made));
  QVERIFY(Control<QPushButton>("averageRangeButton")->isEnabled());
  QCOMPARE(Control<QPushButton>("averageRangeButton")->text(), QStringLiteral("平均此范围"));
}

void MainDlgPictureTest::averageRefusesStartAfterEnd() {
  ScratchDir scratch;
  const QString target = QString::fromStdString(scratch.File("out"));
  Open(Fixture("mpeg2_es.m2v"));
  ChooseTarget(target);
  SetField("startFrameEdit", QStringLiteral("9"));
  SetField("endFrameEdit", QStringLiteral("3"));
  QTest::mouseClick(Control<QPushButton>("averageRangeButton"), Qt::LeftButton);
  QCOMPARE(prompts->messages, QStringList{QStringLiteral("起始点在终止点之后。")});
  QVERIFY(QDir(target).entryList(QDir::Files).isEmpty());
}

void MainDlgPictureTest::optionsRoundTripThroughTheSettingsFile() {
  const QString ini = config.filePath(QStringLiteral("framvesta/framvesta.ini"));
  QFile::remove(ini);
  Control<QComboBox>("formatCombo")->setCurrentIndex(2);
  Control<QComboBox>("coloursCombo")->setCurrentIndex(1);
  Control<QComboBox>("deinterlaceCombo")->setCurrentIndex(3);
  Control<QCheckBox>("squarePixelsCheck")->setChecked(true);
  Control<QComboBox>("averageModeCombo")->setCurrentIndex(1);
  Control<QCheckBox>("jpegFastCheck")->setChecked(true);
  prompts->yesNoAnswers << true;
  QTest::mouseClick(Control<QPushButton>("saveSettingsButton"), Qt::LeftButton);
  const QByteArray text = Slurp(ini);
  QVERIFY2(text.contains("[Picture]\nFormat=2\nColours=1\nDeinterlace=3\nSquarePixels=1\nAverageMode=1\nJpegFast=1\n"),
           text.constData());
  // The Part's key keeps its meaning: PNG is not BMP.
  QVERIFY(text.contains("FileType=0\n"));

  prompts->yesNoAnswers << true;
  QTest::mouseClick(Control<QPushButton>("resetButton"), Qt::LeftButton);
  QCOMPARE(Control<QComboBox>("formatCombo")->currentIndex(), 1);
  QCOMPARE(Control<QComboBox>("coloursCombo")->currentIndex(), 0);
  QCOMPARE(Control<QComboBox>("deinterlaceCombo")->currentIndex(), 0);
  QVERIFY(!Control<QCheckBox>("squarePixelsCheck")->isChecked());
  QCOMPARE(Control<QComboBox>("averageModeCombo")->currentIndex(), 0);
  QVERIFY(!Control<QCheckBox>("jpegFastCheck")->isChecked());

  prompts->yesNoAnswers << true;
  QTest::mouseClick(Control<QPushButton>("loadSettingsButton"), Qt::LeftButton);
  QCOMPARE(Control<QComboBox>("formatCombo")->currentIndex(), 2);
  QVERIFY(!Control<QCheckBox>("saveBmpCheck")->isChecked());
  QCOMPARE(Control<QComboBox>("coloursCombo")->currentIndex(), 1);
  QCOMPARE(Control<QComboBox>("deinterlaceCombo")->currentIndex(), 3);
  QVERIFY(Control<QCheckBox>("squarePixelsCheck")->isChecked());
  QCOMPARE(Control<QComboBox>("averageModeCombo")->currentIndex(), 1);
  QVERIFY(Control<QCheckBox>("jpegFastCheck")->isChecked());

  // Values out of range are clamped; FileType=1 is BMP whatever Format says.
  QFile f(ini);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("[Config]\nFileType=1\n[Picture]\nFormat=2\nColours=9\nDeinterlace=-4\nAverageMode=5\n");
  f.close();
  prompts->yesNoAnswers << true;
  QTest::mouseClick(Control<QPushButton>("loadSettingsButton"), Qt::LeftButton);
  QCOMPARE(Control<QComboBox>("formatCombo")->currentIndex(), 1);
  QVERIFY(Control<QCheckBox>("saveBmpCheck")->isChecked());
  QCOMPARE(Control<QComboBox>("coloursCombo")->currentIndex(), 2);
  QCOMPARE(Control<QComboBox>("deinterlaceCombo")->currentIndex(), 0);
  QCOMPARE(Control<QComboBox>("averageModeCombo")->currentIndex(), 1);
}

// Stepping back to a frame drawn before, or forward again, runs no job and
// shows the command line's picture of it; an option that changes pictures
// makes every frame decoded anew.
void MainDlgPictureTest::framesDrawnAreShownAgainWithoutDecoding() {
  const QString file = Fixture("mpeg2_es.m2v");
  Open(file);
  const QSize area = Control<CPreviewStatic>("previewArea")->size();
  const auto cli = [&](int frame, const char* options) {
    return CPreviewStatic::Compose(CliFrame(file, frame, options), area).convertToFormat(QImage::Format_RGB888);
  };
  auto* slider = Control<QSlider>("frameSlider");
  auto* current = Control<QLineEdit>("currentFrameEdit");
  slider->setValue(10);
  slider->setValue(11);
  const int32_t jobs = dlg->JobsRun();
  slider->setValue(10);
  QCOMPARE(dlg->JobsRun(), jobs);
  QCOMPARE(PreviewPixels(), cli(10, ""));
  QCOMPARE(current->text(), QStringLiteral("10"));
  slider->setValue(11);
  slider->setValue(0);  // the first frame, drawn at the opening
  QCOMPARE(dlg->JobsRun(), jobs);
  QCOMPARE(PreviewPixels(), cli(0, ""));
  // The save button writes the frame shown, which is the one from the cache.
  QCOMPARE(current->text(), QStringLiteral("0"));
  // Another colour conversion redraws frame 0 and forgets the others.
  Control<QComboBox>("coloursCombo")->setCurrentIndex(1);
  QCOMPARE(dlg->JobsRun(), jobs + 1);
  slider->setValue(10);
  QCOMPARE(dlg->JobsRun(), jobs + 2);
  QCOMPARE(Psnr(PreviewPixels(), cli(10, "--colours bt601")), 99.0);
  // And the brightness too.
  slider->setValue(0);
  QCOMPARE(dlg->JobsRun(), jobs + 2);
  Control<QSlider>("brightnessSlider")->setValue(150);
  slider->setValue(10);
  QCOMPARE(dlg->JobsRun(), jobs + 4);
}

// The same name holding another stream: its frames are decoded, not the
// old ones shown.
void MainDlgPictureTest::aChangedFileIsDecodedAgain() {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("clip.m2v"));
  QVERIFY(QFile::copy(Fixture("mpeg2_es.m2v"), file));
  Open(file);
  auto* slider = Control<QSlider>("frameSlider");
  slider->setValue(5);
  slider->setValue(6);
  const int32_t jobs = dlg->JobsRun();
  QVERIFY(QFile::remove(file));
  QVERIFY(QFile::copy(Fixture("closed_gop.m2v"), file));
  slider->setValue(5);
  QCOMPARE(dlg->JobsRun(), jobs + 1);
  const QSize area = Control<CPreviewStatic>("previewArea")->size();
  QCOMPARE(PreviewPixels(), CPreviewStatic::Compose(CliFrame(file, 5, ""), area).convertToFormat(QImage::Format_RGB888));
}

void MainDlgPictureTest::steppingDecodesTheNextFramesOnce_data() {
  QTest::addColumn<int>("step");
  QTest::newRow("back") << -1;
  QTest::newRow("forward") << 1;
}

// A step decodes the next eight frames the same way with it: the next steps
// run no job, and each shows the command line's picture of its frame; the
// current-frame field names the frame painted.
void MainDlgPictureTest::steppingDecodesTheNextFramesOnce() {
  QFETCH(int, step);
  const QString file = Fixture("mpeg2_es.m2v");
  Open(file);
  const QSize area = Control<CPreviewStatic>("previewArea")->size();
  auto* slider = Control<QSlider>("frameSlider");
  auto* preview = Control<CPreviewStatic>("previewArea");
  auto* current = Control<QLineEdit>("currentFrameEdit");
  const auto cli = [&](int frame) {
    return CPreviewStatic::Compose(CliFrame(file, frame, ""), area).convertToFormat(QImage::Format_RGB888);
  };
  slider->setValue(30);
  QSignalSpy drawn(preview, &CPreviewStatic::frameDrawn);
  slider->setValue(30 + step);
  // Only the frame asked for is painted.
  QCOMPARE(drawn.count(), 1);
  QCOMPARE(current->text(), QString::number(30 + step));
  QCOMPARE(PreviewPixels(), cli(30 + step));
  const int32_t jobs = dlg->JobsRun();
  for (int n = 2; n <= 9; ++n) {
    slider->setValue(30 + n * step);
    QCOMPARE(dlg->JobsRun(), jobs);
    QCOMPARE(PreviewPixels(), cli(30 + n * step));
  }
  QCOMPARE(current->text(), QString::number(30 + 9 * step));
  // Past what was decoded, the next step decodes again.
  slider->setValue(30 + 10 * step);
  QCOMPARE(dlg->JobsRun(), jobs + 1);
  QCOMPARE(PreviewPixels(), cli(30 + 10 * step));
}

// A picture larger than the preview shows it is converted straight to the
// size it is shown at: each frame, from the cache again, with an option,
// in playback, and again at a new size when the area grows, is the command
// line's picture of that frame resampled as the preview resamples.
void MainDlgPictureTest::largePicturesAreConvertedAtThePreviewsSize() {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("large.m2v"));
  // 960 x 540, square samples, GOPs of 12 with B pictures, by mpeg2enc.
  QCOMPARE(RunCommand("ffmpeg -v error -f lavfi -i testsrc2=size=960x540:rate=25 -frames:v 24 "
                      "-pix_fmt yuv420p -f yuv4mpegpipe - | mpeg2enc -v 0 -f 3 --no-constraints -a 1 -b 4000 -R 2 -g 12 -G 12 -o '" +
                      file.toStdString() + "'"),
           0);
  Open(file);
  auto* preview = Control<CPreviewStatic>("previewArea");
  auto* slider = Control<QSlider>("frameSlider");
  QCOMPARE(slider->maximum(), 23);
  const auto cli = [&](int frame, const char* options) {
    return PreviewOf(CliFrame(file, frame, options), preview->size());
  };
  QVERIFY(ShownSmallerThanItIs(QSize(960, 540), preview->size()));
  QCOMPARE(preview->LastFrame().size(), CPreviewStatic::FitRect(QSize(960, 540), preview->size()).size());
  QVERIFY(ShowsRatherThan(PreviewPixels(), cli(0, ""), cli(1, "")));
  // An I, a B and a P picture of the second GOP; the last frame.
  QImage drawn13;
  for (const int frame : {13, 12, 15, 23}) {
    slider->setValue(frame);
    QVERIFY2(ShowsRatherThan(PreviewPixels(), cli(frame, ""), cli(frame - 1, "")), qPrintable(QString::number(frame)));
    if (frame == 13) drawn13 = PreviewPixels();
  }
  // Frame 13 again, from the cache: the same pixels, no job.
  const int32_t jobs = dlg->JobsRun();
  slider->setValue(13);
  QCOMPARE(dlg->JobsRun(), jobs);
  QCOMPARE(PreviewPixels(), drawn13);
  // An option.
  Control<QComboBox>("coloursCombo")->setCurrentIndex(1);
  QVERIFY(ShowsRatherThan(PreviewPixels(), cli(13, "--colours bt601"), cli(13, "")));
  Control<QComboBox>("coloursCombo")->setCurrentIndex(0);
  // Playback from frame 20 to the end.
  Control<QLineEdit>("currentFrameEdit")->setText(QStringLiteral("20"));
  QTest::mouseClick(Control<QPushButton>("playButton"), Qt::LeftButton);
  QCOMPARE(slider->value(), 23);
  QVERIFY(ShowsRatherThan(PreviewPixels(), cli(23, ""), cli(22, "")));
  // A larger area: the frame shown is converted again for it.
  const QSize before = preview->size();
  const int32_t jobsBefore = dlg->JobsRun();
  dlg->resize(dlg->width() * 3 / 2, dlg->height() * 3 / 2);
  QTRY_VERIFY_WITH_TIMEOUT(preview->width() > before.width() * 5 / 4, kWindowWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(dlg->JobsRun(), jobsBefore + 1, kWindowWaitMs);
  QCOMPARE(preview->LastFrame().size(), CPreviewStatic::FitRect(QSize(960, 540), preview->size()).size());
  QVERIFY(ShowsRatherThan(PreviewPixels(), cli(23, ""), cli(22, "")));
}

QTEST_MAIN(MainDlgPictureTest)
#include "MainDlgPictureTest.moc"
