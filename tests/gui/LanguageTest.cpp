// The window's two languages, offscreen: the choice from --lang and the
// locale, the English window and the tool dialogs without a Chinese
// character (messages included), the Chinese window with the Part's texts,
// and Qt's own texts (Yes/No) in the window's language.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "app/CAboutDlg.h"
#include "app/CMainDlg.h"
#include "app/Language.h"
#include "ScriptedPrompts.h"
#include "tests/support/TestPaths.h"
#include "tools/MergeImageDlg.h"
#include "tools/ScaleImageDlg.h"

namespace {

// Besides ideographs, the ranges take in CJK punctuation and full-width forms, so a forgotten "。"
// (U+3002) or "，" (U+FF0C) counts too. The en dash U+2013 of the English conversion report lies
// below them and passes.
bool HasCjk(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF) ||
        (u >= 0x3000 && u <= 0x303F))
      return true;
  }
  return false;
}

// Every text a person sees on the widget and its children.
QStringList ShownTexts(QWidget* top) {
  // findChildren descends through all levels but leaves out the widget it is called on, so top is
  // added by hand. Visibility is not asked, so texts of hidden controls are collected as well.
  QStringList texts{top->windowTitle()};
  QList<QWidget*> widgets = top->findChildren<QWidget*>();
  widgets << top;
  for (QWidget* w : widgets) {
    if (!w->toolTip().isEmpty()) texts << w->toolTip();
    if (auto* label = qobject_cast<QLabel*>(w)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) texts << button->text();
    if (auto* group = qobject_cast<QGroupBox*>(w)) texts << group->title();
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // Takes the whole list, not just the current entry, since a person sees the others on
      // opening it.
      for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    }
  }
  return texts;
}

}  // namespace

class LanguageTest : public QObject {
  Q_OBJECT

 private slots:
  // The installed language outlives the test that chose it. Qt Test calls this after each test
  // function and each data row, so the next one starts in Chinese even when the last one failed
  // halfway.
  void cleanup() { InstallLanguage(QStringLiteral("zh")); }
  void choice_data();
  void choice();
  void englishWindowHasNoChineseCharacter();
  void englishMessagesHaveNoChineseCharacter();
  void chineseAgainAfterEnglish();
  void qtTextsFollowTheLanguage();
};

// Each row gives the --lang option, the locale's name and the language expected of the two. With
// no option, both Chinese locales give zh, and the others, "C" included, give en.
void LanguageTest::choice_data() {
  QTest::addColumn<QString>("option");
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("language");
  QTest::newRow("zh_CN") << "" << "zh_CN" << "zh";
  QTest::newRow("zh_TW") << "" << "zh_TW" << "zh";
  QTest::newRow("en_US") << "" << "en_US" << "en";
  QTest::newRow("de_DE") << "" << "de_DE" << "en";
  QTest::newRow("C") << "" << "C" << "en";
  QTest::newRow("--lang en on zh_CN") << "en" << "zh_CN" << "en";
  QTest::newRow("--lang zh on en_US") << "zh" << "en_US" << "zh";
  // The locale is Chinese, so en can only come from the option, read without regard to case.
  QTest::newRow("--lang EN") << "EN" << "zh_CN" << "en";
  // An unknown option counts as none. With zh_CN the row tells falling back to the locale from
  // falling back to English.
  QTest::newRow("--lang fr: the locale's") << "fr" << "zh_CN" << "zh";
}

void LanguageTest::choice() {
  QFETCH(QString, option);
  QFETCH(QString, locale);
  QFETCH(QString, language);
  QCOMPARE(ChooseLanguage(option, QLocale(locale)), language);
}

void LanguageTest::englishWindowHasNoChineseCharacter() {
  // Installed before the window and dialogs are built, so that they are created with the English
  // texts.
  QVERIFY(InstallLanguage(QStringLiteral("en")));
  QCOMPARE(CurrentLanguage(), QStringLiteral("en"));
  ScriptedPrompts prompts;
  CMainDlg window;
  window.show();
  // Queued before the click, because mouseClick returns only after the button's handler has run
  // and asked for the file.
  prompts.fileAnswers << QString::fromStdString(FixturePath("mpeg2_es.m2v"));
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("chooseSourceButton")), Qt::LeftButton);
  CMergeImageDlg merge;
  CScaleImageDlg scale;
  CAboutDlg about;
  for (QWidget* w : {static_cast<QWidget*>(&window), static_cast<QWidget*>(&merge), static_cast<QWidget*>(&scale),
                     static_cast<QWidget*>(&about)}) {
    for (const QString& text : ShownTexts(w)) QVERIFY2(!HasCjk(text), qPrintable(w->objectName() + ": " + text));
  }
  // The loop above would also pass on empty texts, so two known ones are checked in full. The
  // second appears only once the file is open.
  QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("convertButton"))->text(), QStringLiteral("Convert"));
  QCOMPARE(window.findChild<QLabel*>(QStringLiteral("infoLabel"))->text(), QStringLiteral("50 frames, 25.00 frames/s"));
}

void LanguageTest::englishMessagesHaveNoChineseCharacter() {
  QVERIFY(InstallLanguage(QStringLiteral("en")));
  ScriptedPrompts prompts;
  CMainDlg window;
  window.show();
  // An unusable file, a missing one, a conversion's report.
  ScratchDir scratch;
  const QString empty = QString::fromStdString(scratch.File("empty.mpg"));
  // Opening for writing creates the file, and the temporary QFile closes it at zero length.
  QFile(empty).open(QIODevice::WriteOnly);
  prompts.fileAnswers << empty << QStringLiteral("/nonexistent/x.mpg")
                      << QString::fromStdString(FixturePath("mpeg2_es.m2v"));
  auto* choose = window.findChild<QPushButton*>(QStringLiteral("chooseSourceButton"));
  // One answer is used up per click: the empty file, the missing one, then a good one that the
  // conversion below needs.
  for (int i = 0; i < 3; ++i) QTest::mouseClick(choose, Qt::LeftButton);
  prompts.folderAnswers << QString::fromStdString(scratch.File("out"));
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("chooseTargetButton")), Qt::LeftButton);
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("convertButton")), Qt::LeftButton);
  // The empty and the missing file give one message each, opening the good one gives none, and the
  // conversion's report is the third.
  QCOMPARE(prompts.messages.size(), 3);
  QCOMPARE(prompts.messages[0], QStringLiteral("The file %1 is empty.").arg(empty));
  QCOMPARE(prompts.messages[1], QStringLiteral("The file /nonexistent/x.mpg cannot be found."));
  QCOMPARE(prompts.messages[2], QStringLiteral("Frames 0\u201349 saved, 50 pictures in all."));
  for (const QString& m : prompts.messages) QVERIFY2(!HasCjk(m), qPrintable(m));
}

void LanguageTest::chineseAgainAfterEnglish() {
  // English comes first so that Chinese has to replace it; installing only zh would not show that
  // the English texts go away.
  QVERIFY(InstallLanguage(QStringLiteral("en")));
  QVERIFY(InstallLanguage(QStringLiteral("zh")));
  CMainDlg window;
  QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("convertButton"))->text(), QStringLiteral("开始转换"));
  QCOMPARE(window.findChild<QGroupBox*>(QStringLiteral("pictureGroup"))->title(), QStringLiteral("6. 图像选项"));
}

// The buttons of Qt's message boxes and the like come from Qt's own
// translations, loaded with the window's.
void LanguageTest::qtTextsFollowTheLanguage() {
  // Qt keeps its Chinese texts by region, such as zh_CN and zh_TW, so the locale is named here and
  // not left to the machine.
  QVERIFY(InstallLanguage(QStringLiteral("zh"), QLocale(QStringLiteral("zh_CN"))));
  const QString yes = QCoreApplication::translate("QPlatformTheme", "&Yes");
  QVERIFY2(HasCjk(yes), qPrintable(yes));
  QVERIFY(InstallLanguage(QStringLiteral("en")));
  // translate returns its source text when no translator knows it, so "&Yes" shows that the
  // Chinese Qt texts are gone.
  QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
}

QTEST_MAIN(LanguageTest)
#include "LanguageTest.moc"
