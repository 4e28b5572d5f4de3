// The hyperlink label and the opening of its target (see CLinkStatic.h).
#include "app/CLinkStatic.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>

#include "platform/UserPrompts.h"

namespace {

constexpr int kOpened = 33;            // the shell's results above 32 mean success
constexpr int kFileNotFound = 2;
constexpr int kNoAssociation = 31;
// xdg-open returns at once for a desktop that hands the target to a running
// program; one that runs the viewer in the foreground is left running after
// this and counts as opened.
constexpr int kFallbackWaitMs = 15000;

}  // namespace

int OpenErrorFromXdgOpen(int exitCode) {
  switch (exitCode) {
    case 2:
      return kFileNotFound;
    case 3:
      return kNoAssociation;
    default:
      return exitCode;
  }
}

int OpenLinkTarget(const QString& target, const LinkOpeners& openers) {
  if (target.isEmpty()) return kFileNotFound;
  const QUrl url = QUrl::fromUserInput(target, QDir::currentPath(), QUrl::AssumeLocalFile);
  // A file that is not there is told as such, rather than handing the
  // desktop a name it can only fail on later, out of sight.
  if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) return kFileNotFound;
  const bool opened = openers.desktop ? openers.desktop(url) : QDesktopServices::openUrl(url);
  if (opened) return kOpened;

  auto* process = new QProcess;
  // The target is one argument of its own, never parsed by a shell.
  process->start(openers.fallbackProgram, {target});
  if (!process->waitForStarted()) {
    delete process;
    return kNoAssociation;  // nothing on this system opens anything
  }
  if (!process->waitForFinished(kFallbackWaitMs)) {
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return kOpened;
  }
  const int code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
  delete process;
  return code == 0 ? kOpened : OpenErrorFromXdgOpen(code);
}

QString OpenErrorMessage(int code) {
  const char* text = nullptr;
  switch (code) {
    case 0: text = "The operating system is out\nof memory or resources."; break;
    case 2: text = "The specified file was not found."; break;
    case 3: text = "The specified path was not found."; break;
    case 5: text = "The operating system denied\naccess to the specified file."; break;
    case 8: text = "There was not enough memory to complete the operation."; break;
    case 11: text = "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."; break;
    case 26: text = "A sharing violation occurred. "; break;
    case 27: text = "The filename association is\nincomplete or invalid."; break;
    case 28: text = "The DDE transaction could not\nbe completed because the request timed out."; break;
    case 29: text = "The DDE transaction failed."; break;
    case 30:
      text = "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
      break;
    case 31: text = "There is no application associated\nwith the given filename extension."; break;
    case 32: text = "The specified dynamic-link library was not found."; break;
    default: break;
  }
  const QString detail = text ? QString::fromLatin1(text) : QStringLiteral("Unknown Error (%1) occurred.").arg(code);
  return QStringLiteral("Unable to open hyperlink:\n\n") + detail;
}

void ShowOpenError(QWidget* parent, int code) {
  QApplication::beep();
  UserPrompts().Warning(parent, OpenErrorMessage(code));
}

// ---------------------------------------------------------------- the label

CLinkStatic::CLinkStatic(QWidget* parent)
    : QLabel(parent), hoverColour(palette().color(QPalette::Highlight)), m_open([](const QString& target) {
        return OpenLinkTarget(target);
      }) {}

void CLinkStatic::Attach() {
  m_attached = true;
  if (m_target.isEmpty()) m_target = text();
  if (text().isEmpty()) setText(m_target);
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setFocusPolicy(Qt::TabFocus);
  QFont underlined = font();
  underlined.setUnderline(m_underline);
  setFont(underlined);
  FitToText();
  setCursor(Qt::PointingHandCursor);
  setMouseTracking(true);
  setToolTip(m_target);
  ApplyColour();
}

void CLinkStatic::SetTarget(const QString& target) {
  m_target = target;
  if (!m_attached) return;
  FitToText();
  setToolTip(m_target);
}

void CLinkStatic::SetVisited(bool visited) {
  m_visited = visited;
  ApplyColour();
}

QColor CLinkStatic::TextColour() const { return m_over ? hoverColour : m_visited ? visitedColour : linkColour; }

void CLinkStatic::ApplyColour() {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, TextColour());
  setPalette(p);
  update();
}

void CLinkStatic::FitToText() {
  if (!m_autoSize) return;
  const QFontMetrics fm(font());
  const QSize text = fm.size(Qt::TextSingleLine, this->text()) + QSize(2 * margin(), 2 * margin());
  QRect r = geometry();
  const Qt::Alignment a = alignment();
  if (a & Qt::AlignVCenter) {
    r.setTop(r.top() + (r.height() - text.height()) / 2);
    r.setHeight(text.height());
  } else {
    r.setHeight(text.height());
  }
  if (a & Qt::AlignHCenter) {
    r.setLeft(r.left() + (r.width() - text.width()) / 2);
    r.setWidth(text.width());
  } else if (a & Qt::AlignRight) {
    r.setLeft(r.right() + 1 - text.width());
  } else {
    r.setWidth(text.width());
  }
  // In a layout the fixed size is what keeps the fit; the layout places it.
  setFixedSize(r.size());
  setGeometry(r);
}

void CLinkStatic::SetOver(bool over) {
  if (over == m_over) return;
  m_over = over;
  ApplyColour();
  repaint();
}

void CLinkStatic::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  SetOver(true);
}

void CLinkStatic::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  SetOver(false);
}

void CLinkStatic::mouseMoveEvent(QMouseEvent* event) {
  QLabel::mouseMoveEvent(event);
  SetOver(rect().contains(event->position().toPoint()));
}

void CLinkStatic::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_pressed = true;
  QLabel::mousePressEvent(event);
}

void CLinkStatic::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  m_pressed = false;
  QLabel::mouseReleaseEvent(event);
  if (click) Click();
}

void CLinkStatic::keyPressEvent(QKeyEvent* event) {
  // A link reached with Tab opens with Enter or Space, as a button would.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    Click();
    return;
  }
  QLabel::keyPressEvent(event);
}

void CLinkStatic::Click() {
  const int r = m_open(m_target);
  if (r > 32) {
    SetVisited(true);
    return;
  }
  ShowOpenError(this, r);
}
