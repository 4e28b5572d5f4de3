// CLinkStatic: a label that acts as a hyperlink. It is drawn in link colours
// (unvisited, visited, and the palette's highlight while the mouse is over
// it), underlined, with a pointing-hand cursor and the target as its tooltip,
// and opens its target (a web address, a mail link, a file) when clicked;
// when that fails it beeps and says why.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QUrl>

#include <functional>

// Opening a target: the desktop's handler first (QDesktopServices), then
// xdg-open run directly, whose exit code tells what went wrong. The result
// follows the shell's convention: above 32 is success, otherwise an error
// code for ShowOpenError.
struct LinkOpeners {
  std::function<bool(const QUrl&)> desktop;  // the default: QDesktopServices::openUrl
  QString fallbackProgram = QStringLiteral("xdg-open");
};
int OpenLinkTarget(const QString& target, const LinkOpeners& openers = {});

// The error code for an exit code of xdg-open: 2 (a file that does not
// exist) as "file not found", 3 (no program for it) as "no application
// associated"; every other failure keeps its own number.
int OpenErrorFromXdgOpen(int exitCode);

// "Unable to open hyperlink:\n\n" and the text for code.
QString OpenErrorMessage(int code);
// Beeps and shows OpenErrorMessage(code) in a message box.
void ShowOpenError(QWidget* parent, int code);

class CLinkStatic : public QLabel {
  Q_OBJECT

 public:
  explicit CLinkStatic(QWidget* parent = nullptr);

  // Takes the label over as a link: an empty target becomes the text and
  // an empty text the target; the font is underlined, the label fitted to
  // its text and the tooltip set. Called once the label has its text and
  // place (after the form was set up).
  void Attach();

  void SetTarget(const QString& target);
  QString Target() const { return m_target; }
  void SetVisited(bool visited);
  bool Visited() const { return m_visited; }
  bool Over() const { return m_over; }
  void SetUnderline(bool underline) { m_underline = underline; }
  void SetAutoSize(bool autoSize) { m_autoSize = autoSize; }

  // Fits the label to its text by its alignment: centred labels shrink
  // equally on both sides (and, vertically centred, at top and bottom),
  // right-aligned ones keep their right edge, others their left (and top).
  void FitToText();

  // The colour the text is drawn in now.
  QColor TextColour() const;

  // How a click opens the target (a test puts a double here).
  void SetOpener(std::function<int(const QString&)> open) { m_open = std::move(open); }

  const QColor linkColour{0, 0, 238};
  const QColor visitedColour{85, 26, 139};
  const QColor hoverColour;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Click();
  void SetOver(bool over);
  void ApplyColour();

  QString m_target;
  bool m_over = false;
  bool m_visited = false;
  bool m_underline = true;
  bool m_autoSize = true;
  bool m_attached = false;
  bool m_pressed = false;
  std::function<int(const QString&)> m_open;
};
