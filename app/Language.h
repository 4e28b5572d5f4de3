// The window's language: Chinese (the texts as the program is written) or
// English (a Qt Linguist translation built into the program), with Qt's
// own translations for the dialogs Qt draws (file dialog, Yes/No, the edit
// menu of text fields) in the same language.
#pragma once

#include <QLocale>
#include <QString>

// "zh" or "en": the --lang value when it is one of them, else the locale's
// (Chinese for zh_*, English for every other).
QString ChooseLanguage(const QString& option, const QLocale& locale);

// Puts lang's translations into force for the whole application, replacing
// those of an earlier call; windows made afterwards speak it. False when
// the program's own translation cannot be loaded (the texts then stay
// Chinese). locale picks Qt's Chinese variant (zh_TW, zh_HK: traditional).
bool InstallLanguage(const QString& lang, const QLocale& locale = QLocale::system());

// The language in force ("zh" before any call).
QString CurrentLanguage();
