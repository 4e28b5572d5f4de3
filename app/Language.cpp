// Loading the translations: the program's English from its resources
// (:/i18n/framvesta_en.qm, made by lrelease from the .ts in the tree), Qt's
// from the system's Qt translations folder (qtbase_zh_CN.qm and the like).
#include "app/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {

std::unique_ptr<QTranslator> g_program;
std::unique_ptr<QTranslator> g_qt;
QString g_language = QStringLiteral("zh");

void Remove(std::unique_ptr<QTranslator>& translator) {
  if (translator) QCoreApplication::removeTranslator(translator.get());
  translator.reset();
}

}  // namespace

QString ChooseLanguage(const QString& option, const QLocale& locale) {
  const QString lang = option.trimmed().toLower();
  if (lang == QLatin1String("zh") || lang == QLatin1String("en")) return lang;
  return locale.language() == QLocale::Chinese ? QStringLiteral("zh") : QStringLiteral("en");
}

bool InstallLanguage(const QString& lang, const QLocale& locale) {
  Remove(g_program);
  Remove(g_qt);
  g_language = QStringLiteral("zh");
  const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (lang == QLatin1String("en")) {
    // Qt's own texts are English already.
    auto program = std::make_unique<QTranslator>();
    if (!program->load(QStringLiteral(":/i18n/framvesta_en.qm"))) return false;
    QCoreApplication::installTranslator(program.get());
    g_program = std::move(program);
    g_language = lang;
    return true;
  }
  // Chinese: the program's texts as they are; Qt's in the script the
  // locale uses.
  const bool traditional = locale.language() == QLocale::Chinese &&
                           (locale.script() == QLocale::TraditionalChineseScript ||
                            locale.territory() == QLocale::Taiwan || locale.territory() == QLocale::HongKong);
  auto qt = std::make_unique<QTranslator>();
  if (qt->load(traditional ? QStringLiteral("qtbase_zh_TW") : QStringLiteral("qtbase_zh_CN"), qtFolder)) {
    QCoreApplication::installTranslator(qt.get());
    g_qt = std::move(qt);
  }
  return true;
}

QString CurrentLanguage() { return g_language; }
