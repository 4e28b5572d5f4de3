// The frame slider: the groove and ticks are drawn by the style, then the
// selection band, then the handle on top, so the handle is never covered.
#include "app/CFrameSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionSlider>
#include <QTimer>

CFrameSlider::CFrameSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setTickPosition(QSlider::TicksBelow);
}

void CFrameSlider::SetSelection(int start, int end, bool redraw) {
  selStart_ = start;
  selEnd_ = end;
  if (redraw) repaint();
}

int CFrameSlider::PixelOf(int value) const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  const int span = groove.width() - handle.width();
  const int v = std::clamp(value, minimum(), maximum());
  return groove.x() + handle.width() / 2 +
         QStyle::sliderPositionFromValue(minimum(), maximum(), v, std::max(0, span), opt.upsideDown);
}

void CFrameSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks;
  // The groove as at the slider's start: styles that fill the groove up to
  // the handle would hide the selection band under that fill.
  QStyleOptionSlider grooveOpt = opt;
  grooveOpt.sliderPosition = grooveOpt.upsideDown ? grooveOpt.maximum : grooveOpt.minimum;
  grooveOpt.sliderValue = grooveOpt.sliderPosition;
  style()->drawComplexControl(QStyle::CC_Slider, &grooveOpt, &p, this);

  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
  int a = PixelOf(std::min(selStart_, selEnd_));
  int b = PixelOf(std::max(selStart_, selEnd_));
  const QColor band = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight);
  const int cy = groove.center().y();
  const int halfHeight = std::max(2, groove.height() / 4);
  if (b > a) p.fillRect(QRect(QPoint(a, cy - halfHeight), QPoint(b, cy + halfHeight)), band);
  // The marks under the groove at both ends of the selection, pointing up
  // at it, above the ticks.
  p.setPen(Qt::NoPen);
  p.setBrush(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  const int tip = groove.bottom() + 1;
  for (const int x : {a, b}) {
    const QPoint tri[3] = {QPoint(x - 3, tip + 4), QPoint(x + 3, tip + 4), QPoint(x, tip)};
    p.drawPolygon(tri, 3);
  }

  opt.subControls = QStyle::SC_SliderHandle;
  if (isSliderDown()) {
    opt.activeSubControls = QStyle::SC_SliderHandle;
    opt.state |= QStyle::State_Sunken;
  }
  style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
}

int CFrameSlider::ValueAt(int x) const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  const int span = std::max(0, groove.width() - handle.width());
  return QStyle::sliderValueFromPosition(minimum(), maximum(), x - groove.x() - handle.width() / 2, span,
                                         opt.upsideDown);
}

void CFrameSlider::mousePressEvent(QMouseEvent* event) {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QStyle::SubControl hit =
      style()->hitTestComplexControl(QStyle::CC_Slider, &opt, event->position().toPoint(), this);
  if (event->button() != Qt::LeftButton || hit == QStyle::SC_SliderHandle || !isEnabled()) {
    QSlider::mousePressEvent(event);
    return;
  }
  // A click in the groove: the handle goes to the frame clicked, as in a
  // player, and the press carries on as a press on the handle (a drag may
  // follow). The move is told after this event has been handled: the
  // preview it starts pumps the events, and the release must not come to
  // the slider in the middle of its own press.
  const int value = ValueAt(event->position().toPoint().x());
  {
    const QSignalBlocker block(this);
    setValue(value);
  }
  QSlider::mousePressEvent(event);
  QTimer::singleShot(0, this, [this] {
    emit valueChanged(this->value());
  });
}

void CFrameSlider::sliderChange(SliderChange change) {
  QSlider::sliderChange(change);
  if (change == SliderValueChange && onPosition) onPosition(value());
}
