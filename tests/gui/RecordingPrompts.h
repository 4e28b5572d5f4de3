// A double of the user prompts for the tool and folder-picker tests: it
// records every message, answers questions and file choices from queues,
// and records what would have been opened.
#pragma once

#include <QFile>
#include <QStringList>

#include "platform/Trash.h"
#include "platform/UserPrompts.h"

class CRecordingPrompts : public IUserPrompts {
 public:
  CRecordingPrompts() { SetUserPrompts(this); }
  ~CRecordingPrompts() override { SetUserPrompts(nullptr); }

  void Message(QWidget*, const QString& text) override { messages << text; }
  bool AskYesNo(QWidget*, const QString& text) override {
    questions << text;
    return answerYes;
  }
  QString ChooseOpenFile(QWidget*, const QString&, const QString&, const QString&) override { return Next(); }
  QString ChooseSaveFile(QWidget*, const QString&, const QString& start, const QString& filter) override {
    saveStarts << start;
    saveFilters << filter;
    return Next();
  }
  QString ChooseFolder(QWidget*, const QString&, const QString&) override { return Next(); }
  QString ChooseFolderShowing(QWidget*, const QString&, const QString&, const QString& filter) override {
    folderFilters << filter;
    return Next();
  }
  bool OpenWithDesktop(const QString& path) override {
    opened << path;
    return true;
  }

  QStringList messages, questions, opened, saveStarts, saveFilters, folderFilters;
  QStringList answers;  // the file and folder choices, in order
  bool answerYes = true;

 private:
  QString Next() { return answers.isEmpty() ? QString() : answers.takeFirst(); }
};

// Records what would have gone into the trash.
class CRecordingTrash : public ITrash {
 public:
  CRecordingTrash() { SetTrash(this); }
  ~CRecordingTrash() override { SetTrash(nullptr); }
  bool MoveToTrash(const QString& path, QString*) override {
    trashed << path;
    if (removes) QFile::remove(path);
    return true;
  }
  QStringList trashed;
  // Whether a trashed file leaves its folder, as with the desktop's trash.
  bool removes = false;
};
