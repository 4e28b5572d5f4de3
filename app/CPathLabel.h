// CPathLabel: a label for a path or another one-line text that never widens
// its window. In path mode a text that does not fit loses its middle, so
// that the start of the path and the file name stay visible; otherwise it
// loses its end. The whole text is its tool tip.
#pragma once

#include <QFrame>
#include <QString>

class CPathLabel : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)
  Q_PROPERTY(bool pathEllipsis READ pathEllipsis WRITE setPathEllipsis)

 public:
  explicit CPathLabel(QWidget* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  bool pathEllipsis() const { return pathEllipsis_; }
  void setPathEllipsis(bool on);
  // The text as it is painted at the label's present width.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  bool pathEllipsis_ = false;
};
