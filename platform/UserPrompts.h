// The window's questions to the user: message boxes with the program title,
// Yes/No questions, the choice of a file or a folder, and opening a file with
// the desktop's program for it. Every window goes through UserPrompts(), so
// that a test can install a double that answers instead of a person and no
// test ever blocks on a modal dialog or starts a viewer.
#pragma once

#include <QString>

class QWidget;

class IUserPrompts {
 public:
  virtual ~IUserPrompts();
  // A message box with an OK button and the program's title.
  virtual void Message(QWidget* parent, const QString& text) = 0;
  // The same with a warning icon (a failure the user should notice); a
  // double that does not tell them apart records it as a message.
  virtual void Warning(QWidget* parent, const QString& text) { Message(parent, text); }
  // A Yes/No question with the program's title; true for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
  // An existing file to open; empty when the user cancels. filter is in the
  // form of QFileDialog ("Name (*.a *.b);;All (*)").
  virtual QString ChooseOpenFile(QWidget* parent, const QString& caption, const QString& startDir,
                                 const QString& filter) = 0;
  // A file to write; empty when the user cancels.
  virtual QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& startPath,
                                 const QString& filter) = 0;
  // A folder; empty when the user cancels.
  virtual QString ChooseFolder(QWidget* parent, const QString& caption, const QString& startDir) = 0;
  // A folder, with the files of filter shown beside the folders (filter in
  // the paired form "Jpeg Files(*.JPG)|*.JPG|All Files(*.*)|*.*||"). A
  // double that only answers ChooseFolder answers this too.
  virtual QString ChooseFolderShowing(QWidget* parent, const QString& caption, const QString& startDir,
                                      const QString& filter) {
    return ChooseFolder(parent, caption, startDir);
  }
  // Opens a file (a picture, the help page) with the desktop's program for
  // it; false when none could be started.
  virtual bool OpenWithDesktop(const QString& path) = 0;
};

// The prompts in use: the real Qt dialogs unless a double was installed.
IUserPrompts& UserPrompts();
// Installs a double (not owned); nullptr brings back the real dialogs.
void SetUserPrompts(IUserPrompts* prompts);

// The title of every message box.
QString ProgramTitle();

// The wait cursor for the lifetime of the object.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};
