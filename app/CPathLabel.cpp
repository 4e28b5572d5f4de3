// The path label: elided with QFontMetrics::elidedText, drawn without
// mnemonics, vertically centred.
#include "app/CPathLabel.h"

#include <QPainter>

namespace {
// Space left and right of the text; measuring and painting must both use it, or the elided text
// would not match its rectangle.
constexpr int kMargin = 3;
}

CPathLabel::CPathLabel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CPathLabel::setText(const QString& text) {
  text_ = text;
  setToolTip(text);
  update();
}

void CPathLabel::setPathEllipsis(bool on) {
  pathEllipsis_ = on;
  update();
}

QString CPathLabel::shownText() const {
  const int width = contentsRect().width() - 2 * kMargin;
  // Contents 100 wide leave 94 for the text; below 6 the difference is negative and counts as 0.
  return fontMetrics().elidedText(text_, pathEllipsis_ ? Qt::ElideMiddle : Qt::ElideRight, std::max(0, width));
}

QSize CPathLabel::sizeHint() const {
  // Depends on the font and not on the text, so a long path cannot make the layout wider.
  return {fontMetrics().averageCharWidth() * 24, fontMetrics().height() + 2 * frameWidth() + 4};
}

QSize CPathLabel::minimumSizeHint() const {
  return {fontMetrics().averageCharWidth() * 8, fontMetrics().height() + 2 * frameWidth() + 4};
}

void CPathLabel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  const QRect r = contentsRect().adjusted(kMargin, 0, -kMargin, 0);
  // Without Qt::TextShowMnemonic an ampersand in a path is drawn as it stands.
  p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}
