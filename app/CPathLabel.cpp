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
  const int width = std::max(0, contentsRect().width() - 2 * kMargin);
  const QFontMetrics fm = fontMetrics();
  if (!pathEllipsis_ || fm.horizontalAdvance(text_) <= width) return fm.elidedText(text_, Qt::ElideRight, width);
  // A path keeps its file name and as many of its first folders as fit;
  // the folders between give way to an ellipsis ("/media/cdrom/…/AVSEQ01.DAT").
  const int slash = text_.lastIndexOf(QLatin1Char('/'));
  if (slash <= 0) return fm.elidedText(text_, Qt::ElideMiddle, width);
  const QString name = text_.mid(slash);  // with its "/"
  const QStringList folders = text_.left(slash).split(QLatin1Char('/'));
  const QString ellipsis(QChar(0x2026));
  for (int keep = folders.size() - 1; keep >= 1; --keep) {
    const QString shown = QStringList(folders.mid(0, keep)).join(QLatin1Char('/')) + QLatin1Char('/') + ellipsis + name;
    if (fm.horizontalAdvance(shown) <= width) return shown;
  }
  // Not even the first folder fits beside the name: the name's middle goes.
  return fm.elidedText(ellipsis + name, Qt::ElideMiddle, width);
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
