/*
 * Lays out a notifications page at fixed pixel positions: a grid of input texts, a grid of event
 * texts, four phone edits, and a check-box matrix with an SMS and a call column per phone and one
 * row per alarm, restore, test or ACK. Data nodes reach these widgets through their code number:
 * the hundreds pick texts or matrix rows, the last digit the phone, input or event. ResetGrids
 * rebuilds every grid and, through ShowRowLabels, its captions and screen-reader names. A first
 * number typed for a phone with no checks turns all of that phone's checks on.
 */
#include "editors/notificationsFram.h"

#include <QHeaderView>
#include <algorithm>

#include "model/ValueRules.h"
#include "platform/Text.h"

// Both limits are read at static initialisation and the lookups are dereferenced, so both rules
// must exist.
const int TnotificationsFrame::kTextLimit = FindValueRule("300", 2)->MaxWidth;
const int TnotificationsFrame::kPhoneLimit = FindValueRule("090", 2)->MaxWidth;

namespace {

// Geometry of the page: text grids on top, then the phones, then the matrix
// with its row labels on the left and column labels above.
constexpr int kRowHeight = 18;
constexpr int kCheckWidth = 50;
constexpr int kMatrixX = 186;
constexpr int kPhonesY = 214;
constexpr int kColumnLabelsY = 240;
constexpr int kMatrixY = 258;

// Alternates SMS and call for phones 1..4, matching the matrix columns: even columns SMS, odd
// columns call.
const char* const kColumnLabels[] = {"smsLb1", "CallLb1", "smsLb2", "callLb2",
                                     "smsLb3", "callLb3", "smsLb4", "callLb4"};
const char* const kInputKeys[] = {"in1", "in2", "in3", "in4", "mci"};
const char* const kEventKeys[] = {"lp", "test"};

TGrid* TextGrid(QWidget* parent, const char* name, const char* labelColumn, const char* eventColumn,
                const char* restoreColumn, int rows, int y) {
  auto* grid = new TGrid(parent);
  grid->setObjectName(name);
  TGridColumn* label = grid->AddColumn(TGridColumn::TKind::Text, labelColumn);
  label->Editable = false;
  label->Width = 104;
  for (const char* columnName : {eventColumn, restoreColumn}) {
    TGridColumn* column = grid->AddColumn(TGridColumn::TKind::Text, columnName);
    column->TypingLimit = TnotificationsFrame::kTextLimit;
    column->Width = 262;
  }
  grid->AddRows(rows);  // column widths follow the rows
  grid->FitToRows(rows);
  // Fixed 640-pixel width until resizeEvent widens it.
  grid->setGeometry(0, y, 640, grid->height());
  return grid;
}

// A screen reader names a box by what it sends where ("Input 1 alarm,
// telephone 2, call"), not by its place in the grid.
void NameMatrixCells(TGrid& grid, TQLanguage* language) {
  if (!language) return;
  grid.setAccessibleName(language->TranslateToQ("RuleNotificationFlags"));
  for (int row = 0; row < TnotificationsFrame::kMatrixRows; ++row) {
    QString event;
    if (row < 12) {
      // Rows come in pairs, even rows alarms and odd rows restores: rows 0..9 are inputs 1..5 (row
      // / 2), rows 10 and 11 the lp event; later rows are test or ACK.
      const char* source = row < 10 ? kInputKeys[row / 2] : kEventKeys[0];
      event = language->TranslateToQ(row % 2 ? "AccessibleMatrixRestore" : "AccessibleMatrixAlarm")
                  .arg(language->TranslateToQ(source));
    } else {
      event = language->TranslateToQ(row == TnotificationsFrame::kAckRow ? "ack" : "test");
    }
    // Example: row 3, column 5 is named as the restore of in2 sent by call to phone 3.
    for (int c = 0; c < 8; ++c)
      if (QTableWidgetItem* cell = grid.item(row, c);
          cell && cell->data(Qt::CheckStateRole).isValid())  // not the ACK row's blanks
        cell->setData(Qt::AccessibleTextRole,
                      language->TranslateToQ(c % 2 ? "AccessibleMatrixCall" : "AccessibleMatrixSms")
                          .arg(event)
                          .arg(c / 2 + 1));
  }
}

}  // namespace

TnotificationsFrame::TnotificationsFrame(TQLanguage* language, QWidget* parent)
    : QFrame(parent), FLanguage(language) {
  setObjectName("notificationsFrame");
  // Minimum height keeps every matrix row visible below kMatrixY, with an 8-pixel margin.
  setMinimumSize(655, kMatrixY + kMatrixRows * kRowHeight + 8);

  inputGrd = TextGrid(this, "inputGrd", "inputNtc", "eventMessageNt1", "restoreMessageNt1", 5, 0);
  // Placed 6 pixels under the input grid, so its position follows that grid's height.
  eventsGrd = TextGrid(this, "eventsGrd", "eventNtc", "eventMessageNtc", "restoreMessageNtc", 2,
                       inputGrd->geometry().bottom() + 6);
  // The grid asks this before editing a cell; the answer is false only for the test event's
  // restore cell.
  eventsGrd->OnBeforeEdit = [this](int column, int row) {
    return eventsGrdBeforeEdit(column, row);
  };

  notificationChecksGrd = new TGrid(this);
  notificationChecksGrd->horizontalHeader()->setStretchLastSection(false);
  notificationChecksGrd->setObjectName("notificationChecksGrd");
  notificationChecksGrd->SetHeaderVisible(false);
  notificationChecksGrd->SetRowHeight(kRowHeight);
  // Phone by phone, SMS then call: phone p has SMS in column 2(p-1) and call in column 2(p-1)+1,
  // which PhoneEdtChange, the flag getters and the ACK covers rely on.
  for (int phone = 1; phone <= 4; ++phone) {
    for (const char* kind : {"smsNB", "CallNB"}) {
      TGridColumn* column = notificationChecksGrd->AddColumn(
          TGridColumn::TKind::CheckBox, QString(kind) + QString::number(phone));
      column->Width = kCheckWidth;
    }
  }
  notificationChecksGrd->FitToRows(kMatrixRows);
  notificationChecksGrd->setGeometry(kMatrixX, kMatrixY, 8 * kCheckWidth + 2,
                                     notificationChecksGrd->height());
  notificationChecksGrd->OnBeforeEdit = [this](int column, int row) {
    return notificationChecksGrdBeforeEdit(column, row);
  };

  for (int k = 0; k < 4; ++k) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString("phone%1Edt").arg(k + 1));
    // Each edit spans its phone's two matrix columns, a pixel short on each side.
    edit->setGeometry(kMatrixX + k * 2 * kCheckWidth + 1, kPhonesY, 2 * kCheckWidth - 2, 22);
    FitLongestNumber(*edit, kPhoneLimit);
    InstallPhoneKeyFilter(*edit, kPhoneLimit);
    // textChanged also fires for the setText in SetPhoneNumber, so a loaded number runs the same
    // rule as a typed one.
    connect(edit, &QLineEdit::textChanged, this, [this, k] { PhoneEdtChange(k + 1); });
    phoneEdt[static_cast<std::size_t>(k)] = edit;
  }

  // Column captions above the matrix.
  for (int c = 0; c < 8; ++c)
    Caption(kColumnLabels[c], kMatrixX + 1 + c * kCheckWidth, kColumnLabelsY, kCheckWidth, 16,
            Qt::AlignCenter);
  // Row captions: a pair label for each event with a restore, then e/r beside each row.
  const char* const pairLabels[] = {"in1Lbl", "in2Lbl", "in3Lbl", "in4Lbl", "mciLbl", "lpLbl"};
  for (int i = 0; i < 6; ++i) {
    // Each pair label spans two matrix rows, the event row 2i and its restore row 2i+1.
    const int y = kMatrixY + 1 + 2 * i * kRowHeight;
    Caption(pairLabels[i], 0, y, 110, 2 * kRowHeight, Qt::AlignVCenter | Qt::AlignRight);
    Caption(QString("eLb%1").arg(i + 1).toLatin1().constData(), 116, y, 66, kRowHeight,
            Qt::AlignVCenter | Qt::AlignLeft);
    Caption(QString("rLb%1").arg(i + 1).toLatin1().constData(), 116, y + kRowHeight, 66, kRowHeight,
            Qt::AlignVCenter | Qt::AlignLeft);
  }
  const int testY = kMatrixY + 1 + 12 * kRowHeight;
  Caption("testLbl", 0, testY, 110, kRowHeight, Qt::AlignVCenter | Qt::AlignRight);
  Caption("eLb7", 116, testY, 66, kRowHeight, Qt::AlignVCenter | Qt::AlignLeft);
  Caption("ackLbl", 0, testY + kRowHeight, 110, kRowHeight, Qt::AlignVCenter | Qt::AlignRight);
  Caption("eLb8", 116, testY + kRowHeight, 66, kRowHeight, Qt::AlignVCenter | Qt::AlignLeft);

  ResetGrids();
  UpdatePhoneHints();
}

void TnotificationsFrame::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // The texts' columns share what the row label leaves; the matrix's cells
  // widen up to a size the eye still follows along a row.
  const int gridWidth = std::max(640, width() - 15);
  for (TGrid* grid : {inputGrd, eventsGrd}) {
    grid->resize(gridWidth, grid->height());
    // Example: at width 800 the grid is 785 wide; with a 1-pixel frame and the 104-pixel label
    // column, each text column gets (785 - 2 - 104) / 2 = 339.
    const int text = (gridWidth - 2 * grid->frameWidth() - grid->columnWidth(0)) / 2;
    grid->setColumnWidth(1, text);
    grid->setColumnWidth(2, text);
  }
  // Example: width 655 gives (655 - 186 - 15) / 8 = 56 pixels per cell; the result is held between
  // 50 and 100.
  const int cell = std::clamp((width() - kMatrixX - 15) / 8, kCheckWidth, 2 * kCheckWidth);
  for (int c = 0; c < 8; ++c) notificationChecksGrd->setColumnWidth(c, cell);
  notificationChecksGrd->resize(8 * cell + 2, notificationChecksGrd->height());
  for (int k = 0; k < 4; ++k) {
    QLineEdit* edit = phoneEdt[static_cast<std::size_t>(k)];
    edit->setGeometry(kMatrixX + k * 2 * cell + 1, kPhonesY, 2 * cell - 2, 22);
    // A wider edit may show the number in the page's own font again.
    edit->setFont(font());
    FitLongestNumber(*edit, kPhoneLimit);
  }
  for (int c = 0; c < 8; ++c)
    if (auto* label = findChild<TStyledLabel*>(kColumnLabels[c], Qt::FindDirectChildrenOnly))
      label->setGeometry(kMatrixX + 1 + c * cell, kColumnLabelsY, cell, 16);
}

TStyledLabel* TnotificationsFrame::Caption(const char* name, int x, int y, int w, int h,
                                           Qt::Alignment align) {
  auto* label = new TStyledLabel(this);
  label->setObjectName(name);
  label->setAlignment(align);
  label->setGeometry(x, y, w, h);
  return label;
}

void TnotificationsFrame::ResetGrids() {
  notificationChecksGrd->ClearRows();
  notificationChecksGrd->AddRows(kMatrixRows);
  // The ACK row has SMS cells only: blank panels cover its call cells.
  const char* const covers[] = {"NoLangPanel2", "Panel2", "Panel3", "Panel4"};
  for (int k = 0; k < 4; ++k) {
    auto* cover = new QFrame();
    cover->setObjectName(covers[k]);
    cover->setAutoFillBackground(true);
    // The blank marking is what NameMatrixCells checks to skip these cells; the view takes
    // ownership of each cover through setIndexWidget.
    notificationChecksGrd->SetCellBlank(2 * k + 1, kAckRow);
    notificationChecksGrd->setIndexWidget(notificationChecksGrd->model()->index(kAckRow, 2 * k + 1),
                                          cover);
  }
  eventsGrd->ClearRows();
  eventsGrd->AddRows(2);
  inputGrd->ClearRows();
  inputGrd->AddRows(5);
  ShowRowLabels();
  // All phones count as empty again, so the next number given to a phone can switch its checks on.
  phoneEmpty.fill(true);
}

void TnotificationsFrame::ShowRowLabels() {
  for (int row = 0; row < 2; ++row)
    eventsGrd->SetCellText(0, row,
                           FLanguage ? FLanguage->TranslateToQ(kEventKeys[row]) : kEventKeys[row]);
  for (int row = 0; row < 5; ++row)
    inputGrd->SetCellText(0, row,
                          FLanguage ? FLanguage->TranslateToQ(kInputKeys[row]) : kInputKeys[row]);
  NameMatrixCells(*notificationChecksGrd, FLanguage);
}

void TnotificationsFrame::UpdatePhoneHints() {
  for (int k = 0; k < 4; ++k) {
    const std::string key = "phone" + std::to_string(k + 1);
    phoneEdt[static_cast<std::size_t>(k)]->setPlaceholderText(
        FLanguage ? FLanguage->TranslateToQ(key) : ToQ(key));
  }
}

void TnotificationsFrame::PhoneEdtChange(int phone) {
  // s is the phone's SMS column, c its call column: phone 3 gives 4 and 5.
  const int s = 2 * (phone - 1), c = s + 1;
  TGrid& grid = *notificationChecksGrd;
  bool anyChecked = false;
  for (int row = 0; row < kMatrixRows && !anyChecked; ++row) anyChecked = grid.CellChecked(s, row);
  // Call cells from kAckRow on are skipped, since the ACK row's call cells are covered.
  for (int row = 0; row < kAckRow && !anyChecked; ++row) anyChecked = grid.CellChecked(c, row);
  bool& empty = phoneEmpty[static_cast<std::size_t>(phone - 1)];
  // Emptying the edit marks the phone empty again and leaves its checks as they are.
  if (phoneEdt[static_cast<std::size_t>(phone - 1)]->text().isEmpty()) {
    empty = true;
    return;
  }
  // Only the step from empty to non-empty counts; later edits of a number keep the checks as set.
  if (!empty) return;
  empty = false;
  if (anyChecked) return;
  // The first number of a phone with no checks at all turns on everything.
  for (int row = 0; row < kMatrixRows; ++row) grid.SetCellChecked(s, row, true);
  for (int row = 0; row < kAckRow; ++row) grid.SetCellChecked(c, row, true);
}

namespace {

int MatrixRow(int n) {
  if (n < 0) return -1;
  // Group 3 gives even (alarm) rows and any other group odd (restore) rows from the last digit:
  // 352 gives row 4, 452 row 5; a row past the matrix gives -1.
  const int row = n / 100 == 3 ? (n % 10) * 2 : (n % 10) * 2 + 1;
  return row < TnotificationsFrame::kMatrixRows ? row : -1;
}

}  // namespace

std::string TnotificationsFrame::GetNotificationFlags(const TDataNode* node) const {
  const int row = MatrixRow(node->CodeNumber());
  if (row < 0) return {};
  // Columns SMS and call alternate for phones 1..4: only phone 2's call checked gives "00010000".
  std::string flags(8, '0');
  for (int c = 0; c < 8; ++c)
    if (notificationChecksGrd->CellChecked(c, row)) flags[static_cast<std::size_t>(c)] = '1';
  return flags;
}

void TnotificationsFrame::SetNotificationFlags(const TDataNode* node, const std::string& value) {
  const int row = MatrixRow(node->CodeNumber());
  // A value that is not exactly eight characters is ignored whole.
  if (row < 0 || value.size() != 8) return;
  for (int c = 0; c < 8; ++c)
    notificationChecksGrd->SetCellChecked(c, row, value[static_cast<std::size_t>(c)] == '1');
}

std::string TnotificationsFrame::GetAckFlags(const TDataNode* node) const {
  if (node->CodeNumber() < 0) return {};
  // Character k is phone k+1's SMS box on the ACK row.
  std::string flags(4, '0');
  for (int k = 0; k < 4; ++k)
    if (notificationChecksGrd->CellChecked(2 * k, kAckRow))
      flags[static_cast<std::size_t>(k)] = '1';
  return flags;
}

void TnotificationsFrame::SetAckFlags(const TDataNode* node, const std::string& value) {
  if (node->CodeNumber() < 0) return;
  for (std::size_t k = 0; k < 4 && k < value.size(); ++k)
    notificationChecksGrd->SetCellChecked(2 * static_cast<int>(k), kAckRow, value[k] == '1');
}

QLineEdit* TnotificationsFrame::PhoneEdit(const TDataNode* node) const {
  const int n = node->CodeNumber();
  // The last digit picks the edit: code 91 gives phone 2, a last digit above 3 gives none.
  if (n < 0 || n % 10 > 3) return nullptr;
  return phoneEdt[static_cast<std::size_t>(n % 10)];
}

std::string TnotificationsFrame::GetPhoneNumber(const TDataNode* node) const {
  const QLineEdit* edit = PhoneEdit(node);
  // Cut to kPhoneLimit characters after the plus is dropped.
  return edit ? StripPlus(FromQ(edit->text())).substr(0, kPhoneLimit) : std::string();
}

void TnotificationsFrame::SetPhoneNumber(const TDataNode* node, const std::string& value) {
  QLineEdit* edit = PhoneEdit(node);
  if (!edit) return;
  // The change rule runs also when the text stays the same (Qt signals no
  // change then).
  if (edit->text() == ToQ(value))
    PhoneEdtChange(node->CodeNumber() % 10 + 1);
  else
    edit->setText(ToQ(value));
  if (!value.empty()) phoneEmpty[static_cast<std::size_t>(node->CodeNumber() % 10)] = false;
}

std::pair<TGrid*, int> TnotificationsFrame::TextRow(int n) const {
  if (n < 0) return {nullptr, -1};
  // Last digits 0..4 are input-grid rows, 5 and 6 the events grid's rows, 7..9 give no place.
  const int r = n % 10;
  if (r <= 4) return {inputGrd, r};
  return r - 5 < 2 ? std::make_pair(eventsGrd, r - 5) : std::make_pair<TGrid*, int>(nullptr, -1);
}

std::string TnotificationsFrame::CellText(const TDataNode* node, int column) const {
  const auto [grid, row] = TextRow(node->CodeNumber());
  // Cut to kTextLimit characters when read, whatever the cell holds.
  return grid ? FromQ(grid->CellText(column, row)).substr(0, kTextLimit) : std::string();
}

void TnotificationsFrame::SetCellText(const TDataNode* node, int column, const std::string& value) {
  const auto [grid, row] = TextRow(node->CodeNumber());
  if (grid) grid->SetCellText(column, row, ToQ(value));
}

std::string TnotificationsFrame::GetEventText(const TDataNode* node) const {
  return CellText(node, 1);
}
void TnotificationsFrame::SetEventText(const TDataNode* node, const std::string& value) {
  SetCellText(node, 1, value);
}
std::string TnotificationsFrame::GetRestoreText(const TDataNode* node) const {
  return CellText(node, 2);
}
void TnotificationsFrame::SetRestoreText(const TDataNode* node, const std::string& value) {
  SetCellText(node, 2, value);
}

TValuePlaces TnotificationsFrame::PlacesOf(int code) const {
  TValuePlaces places;
  if (code < 0) return places;
  const int group = code / 100, n = code % 100;
  // Group 0 with 90..93 are the four phone numbers, each shown whole in its edit.
  if (group == 0 && n >= 90 && n <= 93) {
    places.push_back({phoneEdt[static_cast<std::size_t>(n - 90)]});
  } else if (code == 98) {
    // Code 98 is the ACK row: character k of the value in SMS column 2k.
    for (int k = 0; k < 4; ++k) places.push_back({notificationChecksGrd, 2 * k, kAckRow, k});
  } else if ((group == 3 || group == 4) && n < 10) {
    const auto [grid, row] = TextRow(code);
    // Code 406, the test event's restore, has no cell.
    if (grid && !(group == 4 && grid == eventsGrd && row == 1))
      places.push_back({grid, group == 3 ? 1 : 2, row});
  } else if ((group == 3 || group == 4) && n >= 50 && n < 60) {
    const int row = MatrixRow(code);
    if (row >= 0)
      for (int c = 0; c < 8; ++c) places.push_back({notificationChecksGrd, c, row, c});
  }
  return places;
}

bool TnotificationsFrame::eventsGrdBeforeEdit(int column, int row) const {
  return !(column == 2 && row == 1);  // the test event has no restore
}

bool TnotificationsFrame::notificationChecksGrdBeforeEdit(int, int) const {
  // Every matrix cell may be edited; the ACK row's call cells are hidden under covers instead.
  return true;
}
