// The real prompts: QMessageBox, QFileDialog and QDesktopServices.
#include "platform/UserPrompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QUrl>

#include "drives/SelectFolderDlg.h"

// Puts the window's questions to the user through modal Qt dialogs, and lets another object answer
// in their place. Callers reach the dialogs through UserPrompts(), which looks at one shared
// pointer on each call, so SetUserPrompts takes effect from the next call on. The message and
// Yes/No prompts share ShowBox, and both folder prompts end in the same picker.
IUserPrompts::~IUserPrompts() = default;

namespace {

// A message box at least as wide as its title needs (a short text would
// leave the title cut off), with the icon of its kind.
int ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, ProgramTitle(), text, buttons, parent);
  box.setDefaultButton(defaultButton);
  // If the box's layout is not a grid, the cast gives null and the box keeps its natural width.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const QFontMetrics fm(box.font());
    const int titleWidth = fm.horizontalAdvance(ProgramTitle()) + 160;
    // A spacer of no height in a new last row, across all columns, forces the width: a title 80
    // pixels wide asks for 240. The layout takes ownership of it.
    grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0,
                  1, grid->columnCount());
  }
  return box.exec();
}

class CQtPrompts final : public IUserPrompts {
 public:
  void Message(QWidget* parent, const QString& text) override {
    ShowBox(parent, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
  }
  void Warning(QWidget* parent, const QString& text) override {
    ShowBox(parent, QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
  }
  bool AskYesNo(QWidget* parent, const QString& text) override {
    // No is the default button, so Enter pressed at once, like Escape, counts as No.
    return ShowBox(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
  }
  QString ChooseOpenFile(QWidget* parent, const QString& caption, const QString& startDir,
                         const QString& filter) override {
    return QFileDialog::getOpenFileName(parent, caption, startDir, filter);
  }
  QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& startPath,
                         const QString& filter) override {
    return QFileDialog::getSaveFileName(parent, caption, startPath, filter);
  }
  // The folder picker of the program, with the main window's filter when
  // the caller names none.
  QString ChooseFolder(QWidget* parent, const QString& caption, const QString& startDir) override {
    return ChooseFolderShowing(parent, caption, startDir,
                               QStringLiteral("Jpeg Files(*.JPG)|*.JPG|Bmp Files(*.BMP)|*.BMP|All Files(*.*)|*.*||"));
  }
  // The caption is ignored: the picker is not given it.
  QString ChooseFolderShowing(QWidget* parent, const QString&, const QString& startDir,
                              const QString& filter) override {
    CSelectFolderDialog picker(true, startDir, filter, parent);
    return picker.DoModal() == QDialog::Accepted ? picker.GetSelectedPath() : QString();
  }
  bool OpenWithDesktop(const QString& path) override {
    // fromLocalFile keeps characters such as # or % in a file name from being read as URL syntax.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  }
};

IUserPrompts* g_installed = nullptr;

}  // namespace

IUserPrompts& UserPrompts() {
  static CQtPrompts real;
  return g_installed != nullptr ? *g_installed : real;
}

// A double must stay alive until it is replaced here, since only its address is kept.
void SetUserPrompts(IUserPrompts* prompts) { g_installed = prompts; }

QString ProgramTitle() { return QStringLiteral("Framvesta"); }

// Qt stacks override cursors, so nested objects work as long as each constructor is paired with
// its destructor.
CWaitCursor::CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
CWaitCursor::~CWaitCursor() { QApplication::restoreOverrideCursor(); }
