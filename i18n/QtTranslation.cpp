/*
 * Installs Qt's "qtbase" translation for a locale into the application and holds at most one
 * translator at a time. Apply first removes the one installed before, then tries each folder in
 * turn; the destructor removes the installed one, so the application is never left holding a
 * translator that has been deleted.
 */
#include "i18n/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

TQtTranslation::~TQtTranslation() {
  Remove();
}

void TQtTranslation::Remove() {
  // Nothing installed means nothing to remove, so Remove can be called any number of times.
  if (!FTranslator) return;
  QCoreApplication::removeTranslator(FTranslator.get());
  FTranslator.reset();
}

bool TQtTranslation::Apply(const QString& locale) {
  Remove();
  // Any locale starting with "en", such as "en_GB", leaves no translator installed, as does an
  // empty one.
  if (locale.isEmpty() || locale.startsWith("en")) return false;
  auto translator = std::make_unique<QTranslator>();
  // Where the system keeps Qt's translations, else a folder beside the
  // program (a Windows installation brings its own).
  const QString folders[] = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                             QCoreApplication::applicationDirPath() + "/translations"};
  for (const QString& folder : folders) {
    // Looks for files named from "qtbase", "_" and the locale's names in the folder; the first
    // folder that has one wins.
    if (translator->load(QLocale(locale), "qtbase", "_", folder)) {
      QCoreApplication::installTranslator(translator.get());
      // The translator is owned here only after it has been installed, and a translator that fails
      // to load is freed on return.
      FTranslator = std::move(translator);
      return true;
    }
  }
  return false;
}
