// A stand-in for the user in window tests: it answers file and folder
// choices and Yes/No questions from lists given beforehand, and records the
// messages shown and the files handed to the desktop. Installed for its
// lifetime.
#pragma once

#include <QStringList>

#include "platform/UserPrompts.h"

class ScriptedPrompts final : public IUserPrompts {
 public:
  ScriptedPrompts();
  ~ScriptedPrompts() override;

  void Message(QWidget* parent, const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& text) override;
  QString ChooseOpenFile(QWidget* parent, const QString& caption, const QString& startDir,
                         const QString& filter) override;
  QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& startPath,
                         const QString& filter) override;
  QString ChooseFolder(QWidget* parent, const QString& caption, const QString& startDir) override;
  bool OpenWithDesktop(const QString& path) override;

  // Answers, taken from the front; an empty list answers "cancel" / No.
  QStringList fileAnswers;
  QStringList folderAnswers;
  QList<bool> yesNoAnswers;
  // What the window asked and showed.
  QStringList messages;
  QStringList questions;
  QStringList filters;
  QStringList opened;
};
