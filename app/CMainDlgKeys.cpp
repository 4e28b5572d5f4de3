// The window's player keys, which work whichever control has the focus
// (a text field keeps the keys it types and edits with): Space play/stop,
// "," "." and Ctrl+Left/Right one frame, Shift+Left/Right one second,
// Home/End the first/last frame, I/O the start and end points, Ctrl+O the
// source file, F1 help, Ctrl+Q quit (ignored during a job, as Esc is).
// Each key does what its button does, and nothing while that button is
// disabled. Also the position as a time, and the selection following the
// start and end fields as they are typed.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include <cmath>

#include "app/CFrameSlider.h"
#include "app/CMainDlg.h"
#include "extract/FrameNumberText.h"
#include "extract/FrameSource.h"
#include "ui_CMainDlg.h"

QString CMainDlg::TimeText(int32_t frame, double rate) {
  if (!(rate > 0) || frame < 0) return QStringLiteral("0:00.00");
  const int64_t hundredths = static_cast<int64_t>(std::floor(frame * 100.0 / rate + 1e-6));
  const int64_t seconds = hundredths / 100;
  const int64_t h = seconds / 3600;
  const int64_t m = seconds / 60 % 60;
  const int64_t s = seconds % 60;
  const int64_t c = hundredths % 100;
  if (h > 0) return QString::asprintf("%lld:%02lld:%02lld.%02lld", static_cast<long long>(h), static_cast<long long>(m),
                                      static_cast<long long>(s), static_cast<long long>(c));
  return QString::asprintf("%lld:%02lld.%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(s),
                           static_cast<long long>(c));
}

void CMainDlg::ShowPositionTime(int32_t frame) { ui->timeLabel->setText(TimeText(frame, framesPerSecond)); }

void CMainDlg::StepFrames(int32_t delta) {
  if (!ui->frameSlider->isEnabled() || JobState.load() == JOB_NO_FILE) return;
  const int32_t from = ui->frameSlider->value();
  SetSliderPos(std::clamp(from + delta, ui->frameSlider->minimum(), ui->frameSlider->maximum()));
}

void CMainDlg::InitKeys() {
  auto key = [this](const QKeySequence& sequence, std::function<void()> action) {
    auto* shortcut = new QShortcut(sequence, this);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
  };
  // As the button would, when the button would.
  auto press = [](QPushButton* button) {
    if (button->isEnabled()) button->click();
  };
  key(QKeySequence(Qt::Key_Space), [this, press] { press(ui->playButton); });
  for (const QKeySequence& back : {QKeySequence(Qt::Key_Comma), QKeySequence(Qt::CTRL | Qt::Key_Left)})
    key(back, [this] { StepFrames(-1); });
  for (const QKeySequence& forward : {QKeySequence(Qt::Key_Period), QKeySequence(Qt::CTRL | Qt::Key_Right)})
    key(forward, [this] { StepFrames(1); });
  key(QKeySequence(Qt::SHIFT | Qt::Key_Left), [this] { StepFrames(-std::max(1, int(std::lround(framesPerSecond)))); });
  key(QKeySequence(Qt::SHIFT | Qt::Key_Right), [this] { StepFrames(std::max(1, int(std::lround(framesPerSecond)))); });
  key(QKeySequence(Qt::Key_Home), [this] { StepFrames(-ui->frameSlider->maximum()); });
  key(QKeySequence(Qt::Key_End), [this] { StepFrames(ui->frameSlider->maximum()); });
  key(QKeySequence(Qt::Key_I), [this, press] { press(ui->setStartButton); });
  key(QKeySequence(Qt::Key_O), [this, press] { press(ui->setEndButton); });
  key(QKeySequence(Qt::CTRL | Qt::Key_O), [this, press] { press(ui->chooseSourceButton); });
  key(QKeySequence(Qt::Key_F1), [this, press] { press(ui->helpButton); });
  key(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { reject(); });

  // Enter in the current-frame field jumps there.
  connect(ui->currentFrameEdit, &QLineEdit::returnPressed, this, [this, press] { press(ui->jumpButton); });

  // The position as a time, for the slider and for a running job.
  ui->frameSlider->onPosition = [this](int frame) { ShowPositionTime(frame); };

  // The selection follows the start and end fields while they are typed.
  auto follow = [this] {
    const int32_t start = FrameNumberFromText(ui->startFrameEdit->text().toStdString(), framesPerSecond, lastFrameIndex);
    const int32_t end = FrameNumberFromText(ui->endFrameEdit->text().toStdString(), framesPerSecond, lastFrameIndex);
    ui->frameSlider->SetSelection(start, end, false);
    ui->frameSlider->update();
  };
  connect(ui->startFrameEdit, &QLineEdit::textEdited, this, follow);
  connect(ui->endFrameEdit, &QLineEdit::textEdited, this, follow);
}
