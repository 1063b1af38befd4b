/*
 * Pairs a label with a combo box whose items come from a TDataNodeHandler list, and keeps the
 * selection as a two-character id. Without a list, the held id stands as a single item marked with
 * kUnlistedRole, so GetCurrent can give it back.
 */
#include "editors/ChoiceListFrame.h"

#include <QHBoxLayout>

#include "platform/Text.h"

namespace {
// The item that shows a value held without a list carries its id here.
constexpr int kUnlistedRole = Qt::UserRole + 1;
}  // namespace

TChoiceListFrame::TChoiceListFrame(const char* frameName, const char* labelName,
                                   const char* listName, QWidget* parent)
    : QFrame(parent), Label(new QLabel(this)), List(new QComboBox(this)) {
  setObjectName(frameName);
  Label->setObjectName(labelName);
  List->setObjectName(listName);
  List->setEditable(false);
  List->setMinimumWidth(200);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Label->setMinimumWidth(140);
  Label->setBuddy(List);
  layout->addWidget(Label);
  layout->addWidget(List, 1);
}

void TChoiceListFrame::SetCurrent(const std::string& id) {
  CurrentId = id;
  if (!HasList()) ShowUnlisted();
}

std::string TChoiceListFrame::GetCurrent() const {
  const int index = List->currentIndex();
  if (index < 0) return {};
  // What is shown is what is given, also after the window emptied the list.
  const QVariant unlisted = List->itemData(index, kUnlistedRole);
  if (unlisted.isValid()) return FromQ(unlisted.toString());
  if (!FList) return {};
  // A listed choice's id is the first two characters of the list value, "01-Text" giving "01".
  return FList->ValueAt(index).value_or("").substr(0, 2);
}

void TChoiceListFrame::Fill(TDataNodeHandler* list) {
  FList = list;
  if (!HasList()) {
    ShowUnlisted();
    return;
  }
  List->clear();
  int selected = -1;
  // Each item shows the value after its third character, so "01-Text" shows "Text". When no id
  // matches CurrentId the index stays -1 and nothing is selected.
  for (int i = 0; i < list->Count(); ++i) {
    const std::string value = list->ValueAt(i).value_or("");
    List->addItem(ToQ(value.size() > 3 ? value.substr(3) : std::string()));
    if (value.substr(0, 2) == CurrentId) selected = i;
  }
  List->setCurrentIndex(selected);
}

void TChoiceListFrame::SetUnlistedFormat(const QString& format) {
  FUnlistedFormat = format;
  for (int i = 0; i < List->count(); ++i) {
    const QVariant id = List->itemData(i, kUnlistedRole);
    // Only the item standing for a held value carries the role, so listed choices keep their text.
    if (id.isValid()) List->setItemText(i, FUnlistedFormat.arg(id.toString()));
  }
}

void TChoiceListFrame::ShowUnlisted() {
  List->clear();
  // With no value held the list stays empty, and GetCurrent then gives the empty text.
  if (CurrentId.empty()) return;
  const QString id = ToQ(CurrentId);
  List->addItem(FUnlistedFormat.arg(id));
  List->setItemData(0, id, kUnlistedRole);
  List->setCurrentIndex(0);
}
