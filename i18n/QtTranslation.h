#pragma once
// Qt's own texts (the buttons of message boxes, the file dialogs) in the
// language the user chose, from the translations shipped with Qt.

#include <QString>
#include <QTranslator>
#include <memory>

class TQtTranslation {
 public:
  TQtTranslation() = default;
  TQtTranslation(const TQtTranslation&) = delete;
  TQtTranslation& operator=(const TQtTranslation&) = delete;
  ~TQtTranslation();

  // Installs Qt's texts for locale ("de"), replacing those installed before.
  // English, or a locale no translation is found for, leaves Qt's own
  // English; false then.
  bool Apply(const QString& locale);

 private:
  void Remove();

  std::unique_ptr<QTranslator> FTranslator;
};
