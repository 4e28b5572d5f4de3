// Finding the program's help page, framvesta.htm: beside the executable (the
// build copies it there; portable use), else in the data folder of the
// prefix the executable stands in (<bin>/../share/framvesta), else in the
// data folder the build was configured to install into.
#pragma once

#include <QString>
#include <QStringList>

// The path of the help page, or an empty string when there is none. For
// the English window ("en") the English guide, framvesta_en.htm, where one
// is found in any of the folders; else (and failing that) framvesta.htm.
QString FindHelpPage(const QString& language = QStringLiteral("zh"));

// The folders FindHelpPage looks in, in order.
QStringList HelpPageFolders();

// The first of the folders that holds framvesta.htm as a readable file.
QString FindHelpPageIn(const QStringList& folders, const QString& name = QStringLiteral("framvesta.htm"));
