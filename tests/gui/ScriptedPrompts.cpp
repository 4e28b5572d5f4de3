/*
 * Plays the user for the window under test: the constructor installs the object as the program's
 * prompts, and answers queued beforehand are taken from the front as the window asks. Open and
 * save choices share one queue, so it must follow the order in which the window asks for them. An
 * exhausted queue means cancel or No.
 */
#include "ScriptedPrompts.h"

ScriptedPrompts::ScriptedPrompts() { SetUserPrompts(this); }
ScriptedPrompts::~ScriptedPrompts() { SetUserPrompts(nullptr); }

void ScriptedPrompts::Message(QWidget*, const QString& text) { messages << text; }

bool ScriptedPrompts::AskYesNo(QWidget*, const QString& text) {
  questions << text;
  return yesNoAnswers.isEmpty() ? false : yesNoAnswers.takeFirst();
}

QString ScriptedPrompts::ChooseOpenFile(QWidget*, const QString&, const QString&, const QString& filter) {
  filters << filter;
  return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString ScriptedPrompts::ChooseSaveFile(QWidget*, const QString&, const QString&, const QString& filter) {
  filters << filter;
  return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString ScriptedPrompts::ChooseFolder(QWidget*, const QString&, const QString&) {
  return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
}

bool ScriptedPrompts::OpenWithDesktop(const QString& path) {
  opened << path;
  return true;
}
