#pragma once
// A caption and a pick-only list of the choices a device sends ("01-Text":
// id, separator, display text), shared by the panel type and SMS language
// selectors. The value given by a read is only recorded (CurrentId) until
// the next fill selects it. Without a list (no device has sent one, as when
// a settings file is opened offline) the selector keeps the value it was
// given: it shows it as its one item and gives it back, so a save or a write
// never loses it.

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <string>

#include "model/DataNodeHandler.h"

class TChoiceListFrame : public QFrame {
  Q_OBJECT

 public:
  TChoiceListFrame(const char* frameName, const char* labelName, const char* listName,
                   QWidget* parent);

  // Records the value; without a list it is shown at once.
  void SetCurrent(const std::string& id);
  // The id of the selected choice (the value held, without a list), or the
  // empty text.
  std::string GetCurrent() const;
  // Rebuilds the items from the list registry, selecting the last whose id
  // equals CurrentId; an empty list shows the value held.
  void Fill(TDataNodeHandler* list);
  // How the value held without a list is shown: "%1" is its id.
  void SetUnlistedFormat(const QString& format);

  QLabel* Label;
  QComboBox* List;
  std::string CurrentId;

 private:
  bool HasList() const { return FList && FList->Count() > 0; }
  // The one item of a selector without a list: CurrentId, or none.
  void ShowUnlisted();

  TDataNodeHandler* FList = nullptr;  // where the items came from
  QString FUnlistedFormat = "%1";
};
