// The shell operations the tools and the main window share: opening a file
// with the desktop's program for it, and viewing a folder by opening its
// first picture.
#pragma once

#include <QString>

class QWidget;

// Opens the file with the desktop's program for it (through the prompts'
// OpenWithDesktop). When no program takes it, the file manager is asked over
// D-Bus (org.freedesktop.FileManager1.ShowItems) to show the file in its
// folder. False when neither worked.
bool ShellOpen(const QString& path);

// Opens the folder's first "*.jpg;*.bmp" picture (in the directory search's
// order); without one the message "抱歉，在目标目录中找不到可查看的文件。",
// and "无法打开<file>。" when nothing could open it.
void ViewFolder(QWidget* parent, const QString& folder);
