/*
 * Converts the core's UTF-8 and message-table texts to QString, gives the application title, and
 * keeps Qt's own catalogue in step with the interface language, holding at most one installed
 * translator in function-local statics.
 */
#include "ui/ui_text.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "settings/language.h"

namespace tv {

QString QUtf8(std::string_view utf8) {
  // The explicit length converts exactly the view's bytes, which need not end in a terminator.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString UiText(TMsg m, unsigned language) { return QUtf8(MessageText(m, language)); }

std::string ApplicationTitle() {
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? std::string("Tarvelin") : name.toStdString();
}

bool ApplyQtTranslation(unsigned language) {
  static std::unique_ptr<QTranslator> installed;
  static unsigned installedLanguage = kLanguageEnglish;
  if (installed && installedLanguage == language) return true;
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  // Qt's source texts are English: only the other language needs a catalogue.
  if (language != kLanguageRussian) return language == kLanguageEnglish;
  auto translator = std::make_unique<QTranslator>();
  // The previous translator is already removed, so a failed load leaves none installed and Qt
  // shows its English source texts.
  if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  QCoreApplication::installTranslator(translator.get());
  installed = std::move(translator);
  installedLanguage = language;
  return true;
}

}  // namespace tv
