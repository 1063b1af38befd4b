/*
 * Shows the SMS alarm and restore texts as a six-row grid (row number, alarm text, restore text)
 * and maps data nodes and codes to its cells. A node's row is its code number modulo 100; column 1
 * holds alarm texts and column 2 restore texts.
 */
#include "editors/SMSTextFrame.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include "model/ValueRules.h"
#include "platform/Text.h"

// Read once at static initialisation; the lookup result is dereferenced, so the rule must exist.
const int TSMSTextFra::kTypingLimit = FindValueRule("300", 1)->MaxWidth;

TSMSTextFra::TSMSTextFra(QWidget* parent)
    : QFrame(parent), SMSTextLab(new QLabel(this)), SMSTextGrd(new TGrid(this)) {
  setObjectName("SMSTextFra");
  SMSTextLab->setObjectName("SMSTextLab");
  SMSTextGrd->setObjectName("SMSTextGrd");
  TGridColumn* number = SMSTextGrd->AddColumn(TGridColumn::TKind::Text, "InputNgc");
  number->Editable = false;
  number->Width = 64;
  for (const char* name : {"EventTextNgc", "RestoreTextNgc"}) {
    TGridColumn* column = SMSTextGrd->AddColumn(TGridColumn::TKind::Text, name);
    column->TypingLimit = kTypingLimit;
    column->Width = 290;
  }
  SMSTextGrd->FitToRows(kRows);
  SMSTextLab->setBuddy(SMSTextGrd);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(SMSTextLab);
  layout->addWidget(SMSTextGrd);
  ResetGrids();
}

void TSMSTextFra::ResetGrids() {
  SMSTextGrd->ClearRows();
  SMSTextGrd->AddRows(kRows);
  // Fills the non-editable first column with row numbers 1 to 6; ClearRows above drops any texts.
  for (int row = 0; row < kRows; ++row) SMSTextGrd->SetCellText(0, row, QString::number(row + 1));
}

int TSMSTextFra::Row(const TDataNode* node) {
  const int n = node->CodeNumber();
  // Example: code 305 gives row 5; 306, or a negative code, gives -1, so the getters return an
  // empty string and the setters do nothing.
  return n >= 0 && n % 100 < kRows ? n % 100 : -1;
}

std::string TSMSTextFra::Text(const TDataNode* node, int column) const {
  const int row = Row(node);
  return row < 0 ? std::string() : FromQ(SMSTextGrd->CellText(column, row));
}

void TSMSTextFra::SetText(const TDataNode* node, int column, const std::string& value) {
  const int row = Row(node);
  if (row >= 0) SMSTextGrd->SetCellText(column, row, ToQ(value));
}

std::string TSMSTextFra::GetAlarmText(const TDataNode* node) const {
  return Text(node, 1);
}
void TSMSTextFra::SetAlarmText(const TDataNode* node, const std::string& value) {
  SetText(node, 1, value);
}
std::string TSMSTextFra::GetRestoreText(const TDataNode* node) const {
  return Text(node, 2);
}
void TSMSTextFra::SetRestoreText(const TDataNode* node, const std::string& value) {
  SetText(node, 2, value);
}

TValuePlaces TSMSTextFra::PlacesOf(int code) const {
  const int group = code / 100, row = code % 100;
  // Group 3 is alarm texts in column 1, group 4 restore texts in column 2: code 403 gives column
  // 2, row 3.
  if (code < 0 || (group != 3 && group != 4) || row >= kRows) return {};
  return {{SMSTextGrd, group == 3 ? 1 : 2, row}};
}
