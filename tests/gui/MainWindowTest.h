// The base of the main window's tests: the window, the stand-in user who
// answers its file, folder and Yes/No questions, and the ways a test finds
// a control by its objectName and chooses a source file or target folder
// through the window's own buttons.
#pragma once

#include <QObject>
#include <QPushButton>
#include <QString>
#include <QtTest>

#include <memory>

#include "app/CMainDlg.h"
#include "ScriptedPrompts.h"

class MainWindowTest : public QObject {
 protected:
  // A new window with scripted prompts, shown; false when it was never
  // exposed.
  bool ShowWindow() {
    prompts = std::make_unique<ScriptedPrompts>();
    dlg = std::make_unique<CMainDlg>();
    dlg->show();
    return QTest::qWaitForWindowExposed(dlg.get());
  }
  template <class T>
  T* Control(const char* name) {
    T* w = dlg->findChild<T*>(QLatin1String(name));
    if (w == nullptr) qFatal("no control %s", name);
    return w;
  }
  void Open(const QString& path) {
    prompts->fileAnswers << path;
    QTest::mouseClick(Control<QPushButton>("chooseSourceButton"), Qt::LeftButton);
  }
  void ChooseTarget(const QString& folder) {
    prompts->folderAnswers << folder;
    QTest::mouseClick(Control<QPushButton>("chooseTargetButton"), Qt::LeftButton);
  }

  std::unique_ptr<ScriptedPrompts> prompts;
  std::unique_ptr<CMainDlg> dlg;
};
