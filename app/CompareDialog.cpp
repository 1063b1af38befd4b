/*
 * Builds and shows a side-by-side table of each settable parameter's value in the device, in the
 * editors and in a file. CompareRows makes one TCompareRow per rule that is not read-only, filling
 * whichever sides are given, and moves the differing rows ahead. TCompareFrm displays those rows,
 * hides the columns of absent sides, and offers to take a device or file value into the editors
 * through the Take callback. After a take, the editors' values returned by Take are written back
 * into the rows, and the table, summary, filter and command states are refreshed.
 */
#include "app/CompareDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>

#include "i18n/Q_Language.h"
#include "model/ValueRules.h"
#include "platform/Text.h"

namespace {

const QColor kDiffers(255, 236, 179);
// Upper bound, in pixels, on a value column's initial width.
constexpr int kValueWidth = 195;
// Column indexes; kColumns is their count and sizes the per-row arrays below.
enum TColumn { kCode, kName, kDevice, kEditors, kFile, kColumns };

std::optional<std::string> ValueOf(const TSettingValues* values, const std::string& code) {
  // A side without the code (a file of a few lines) has nothing to compare.
  if (!values) return std::nullopt;
  const auto found = values->find(code);
  // A code the side lacks gives nullopt, the same as a side that was not given.
  if (found == values->end()) return std::nullopt;
  return found->second;
}

bool Differs(const TCompareRow& row) {
  // Only the sides present count. Example: Device "5" with Editors missing differs, because "5" is
  // not nullopt. Device missing with File equal to Editors does not differ.
  return (row.Device && row.Device != row.Editors) || (row.File && row.File != row.Editors);
}

}  // namespace

std::vector<TCompareRow> CompareRows(const TShownValues& shown, const TSettingValues* device,
                                     const TSettingValues& editors, const TSettingValues* file) {
  std::vector<TCompareRow> rows;
  for (const TValueRule& rule : ValueRules(shown.Generation())) {
    // Read-only rules get no row.
    if (rule.Kind == TValueKind::ReadOnly) continue;
    TCompareRow row;
    row.Code = rule.Code;
    row.Name = shown.Name(rule.Code);
    row.Device = ValueOf(device, rule.Code);
    row.Editors = ValueOf(&editors, rule.Code);
    row.File = ValueOf(file, rule.Code);
    row.Differs = Differs(row);
    rows.push_back(std::move(row));
  }
  // stable_partition keeps the rules' order inside both the differing part and the rest.
  std::stable_partition(rows.begin(), rows.end(), [](const TCompareRow& r) { return r.Differs; });
  return rows;
}

TCompareFrm::TCompareFrm(TQLanguage& language, TShownValues shown, std::vector<TCompareRow> rows,
                         bool device, bool file, QWidget* parent)
    : QDialog(parent), FLanguage(language), FShown(std::move(shown)), FRows(std::move(rows)) {
  setObjectName("CompareFrm");
  CompareSummaryLab = new QLabel(this);
  CompareSummaryLab->setObjectName("NoLangCompareSummaryLab");
  // The grid is sized to the rows up front, and every cell gets an item before ShowRow runs, since
  // ShowRow only writes into existing items.
  CompareGrd = new QTableWidget(static_cast<int>(FRows.size()), kColumns, this);
  CompareGrd->setObjectName("CompareGrd");
  CompareGrd->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CompareGrd->setSelectionBehavior(QAbstractItemView::SelectRows);
  CompareGrd->setSelectionMode(QAbstractItemView::ExtendedSelection);
  CompareGrd->verticalHeader()->hide();
  // Rows of one line: more of them in view.
  CompareGrd->verticalHeader()->setDefaultSectionSize(CompareGrd->fontMetrics().height() + 8);
  CompareGrd->setWordWrap(false);
  CompareGrd->setHorizontalHeaderLabels(
      {language.TranslateToQ("CompareCode"), language.TranslateToQ("CompareName"),
       language.TranslateToQ("CompareDevice"), language.TranslateToQ("CompareEditors"),
       language.TranslateToQ("CompareFile")});
  for (int r = 0; r < static_cast<int>(FRows.size()); ++r) {
    for (int c = 0; c < kColumns; ++c) CompareGrd->setItem(r, c, new QTableWidgetItem);
    ShowRow(r);
  }
  // The columns of a side that was not given are hidden, not removed, so the TColumn indexes stay
  // valid.
  CompareGrd->setColumnHidden(kDevice, !device);
  CompareGrd->setColumnHidden(kFile, !file);
  // Names whole; a value column no wider than a quarter of a small screen (a
  // long matrix row is elided, its column can be widened).
  CompareGrd->resizeColumnsToContents();
  CompareGrd->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // Example: a value column 300 pixels wide after fitting is cut to 195, while a 120-pixel one
  // stays as it is.
  for (int c : {kDevice, kEditors, kFile})
    CompareGrd->setColumnWidth(c, std::min(CompareGrd->columnWidth(c), kValueWidth));
  CompareGrd->horizontalHeader()->setStretchLastSection(true);
  ShowSummary();

  OnlyDifferencesChk = new QCheckBox(this);
  OnlyDifferencesChk->setObjectName("OnlyDifferencesChk");
  // The same two commands as buttons and in the rows' context menu.
  TakeDeviceMmi = new QAction(this);
  TakeDeviceMmi->setObjectName("TakeDeviceMmi");
  TakeFileMmi = new QAction(this);
  TakeFileMmi->setObjectName("TakeFileMmi");
  TakeDeviceBtn = new QPushButton(this);
  TakeDeviceBtn->setObjectName("TakeDeviceBtn");
  TakeFileBtn = new QPushButton(this);
  TakeFileBtn->setObjectName("TakeFileBtn");
  TakeDeviceBtn->setVisible(device);
  TakeFileBtn->setVisible(file);
  TakeDeviceMmi->setVisible(device);
  TakeFileMmi->setVisible(file);
  CompareGrd->setContextMenuPolicy(Qt::ActionsContextMenu);
  CompareGrd->addAction(TakeDeviceMmi);
  CompareGrd->addAction(TakeFileMmi);
  CloseBtn = new QPushButton(this);
  CloseBtn->setObjectName("CloseBtn");
  connect(OnlyDifferencesChk, &QCheckBox::toggled, this,
          [this](bool on) { ShowOnlyDifferences(on); });
  connect(TakeDeviceMmi, &QAction::triggered, this, [this] { TakeSelected(TSide::Device); });
  connect(TakeFileMmi, &QAction::triggered, this, [this] { TakeSelected(TSide::File); });
  // The buttons trigger the actions, so both paths run one handler and both follow the enabled
  // state set in EnableTakes.
  connect(TakeDeviceBtn, &QPushButton::clicked, TakeDeviceMmi, &QAction::trigger);
  connect(TakeFileBtn, &QPushButton::clicked, TakeFileMmi, &QAction::trigger);
  connect(CompareGrd, &QTableWidget::itemSelectionChanged, this, [this] { EnableTakes(); });
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
  // The language manager gives the captions when the dialog is registered;
  // until then they are there already.
  for (QAction* action : {TakeDeviceMmi, TakeFileMmi})
    action->setText(language.TranslateToQ(TQLanguage::ComponentKey(action->objectName())));
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
           TakeDeviceBtn, TakeFileBtn, OnlyDifferencesChk, CloseBtn})
    button->setText(language.TranslateToQ(TQLanguage::ComponentKey(button->objectName())));
  // Take is still empty at this point, so both commands start disabled. Selection changes after
  // Take is set enable them.
  EnableTakes();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CompareSummaryLab);
  layout->addWidget(CompareGrd, 1);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(OnlyDifferencesChk);
  bottom->addStretch(1);
  bottom->addWidget(TakeDeviceBtn);
  bottom->addWidget(TakeFileBtn);
  bottom->addSpacing(12);
  bottom->addWidget(CloseBtn);
  layout->addLayout(bottom);
  resize(980, 560);
}

QString TCompareFrm::Shown(const TCompareRow& row, const std::optional<std::string>& value) const {
  if (!value) return {};
  // Another access code is said to be another, never shown.
  if (row.Code == TShownValues::kAccessCode && row.Editors && value != row.Editors &&
      !value->empty() && !row.Editors->empty())
    return FLanguage.TranslateToQ("SheetSecretDiffers");
  return FShown.Value(row.Code, *value);
}

void TCompareFrm::ShowRow(int r) {
  const TCompareRow& row = FRows[static_cast<std::size_t>(r)];
  // Indexed by TColumn; the code and name columns hold no value.
  const std::optional<std::string>* values[kColumns] = {nullptr, nullptr, &row.Device, &row.Editors,
                                                        &row.File};
  for (int c = 0; c < kColumns; ++c) {
    QTableWidgetItem* item = CompareGrd->item(r, c);
    if (c == kCode) {
      item->setText(ToQ(row.Code));
    } else if (c == kName) {
      item->setText(row.Name);
    } else {
      const QString shown = Shown(row, *values[c]);
      item->setText(shown);
      // The whole value, should its column cut it, and the value as it
      // travels, for whoever knows the codes; never the access code.
      const bool raw =
          *values[c] && row.Code != TShownValues::kAccessCode && ToQ(**values[c]) != shown;
      QStringList tip;
      if (!shown.isEmpty()) tip << shown;
      if (raw) tip << "\"" + ToQ(**values[c]) + "\"";
      item->setToolTip(tip.join('\n'));
    }
    // A differing row is tinted and bold in every column; other rows get the default brush and
    // weight.
    item->setBackground(row.Differs ? QBrush(kDiffers) : QBrush());
    QFont font = item->font();
    font.setBold(row.Differs);
    item->setFont(font);
  }
}

void TCompareFrm::ShowSummary() {
  const auto differing =
      std::count_if(FRows.begin(), FRows.end(), [](const TCompareRow& row) { return row.Differs; });
  CompareSummaryLab->setText(FLanguage.TranslateToQ("CompareSummary")
                                 .arg(static_cast<int>(differing))
                                 .arg(static_cast<int>(FRows.size())));
}

void TCompareFrm::ShowOnlyDifferences(bool only) {
  // Works from the Differs flags in FRows, so it must be called again after they change.
  for (int r = 0; r < static_cast<int>(FRows.size()); ++r)
    CompareGrd->setRowHidden(r, only && !FRows[static_cast<std::size_t>(r)].Differs);
}

bool TCompareFrm::CanTake(const TCompareRow& row, TSide side) const {
  const std::optional<std::string>& value = side == TSide::Device ? row.Device : row.File;
  // An absent side never takes. Example: Device "3" and Editors "3" give no take either.
  return value && value != row.Editors;
}

std::vector<int> TCompareFrm::SelectedRows() const {
  std::vector<int> rows;
  // selectedIndexes gives one index per selected cell, five for a whole row, hence the sort and
  // the unique.
  for (const QModelIndex& index : CompareGrd->selectionModel()->selectedIndexes())
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void TCompareFrm::EnableTakes() {
  bool device = false, file = false;
  for (int r : SelectedRows()) {
    const TCompareRow& row = FRows[static_cast<std::size_t>(r)];
    device = device || CanTake(row, TSide::Device);
    file = file || CanTake(row, TSide::File);
  }
  // Each command is enabled only when some selected row can take from that side and Take is set.
  TakeDeviceMmi->setEnabled(device && Take);
  TakeFileMmi->setEnabled(file && Take);
  TakeDeviceBtn->setEnabled(TakeDeviceMmi->isEnabled());
  TakeFileBtn->setEnabled(TakeFileMmi->isEnabled());
}

void TCompareFrm::TakeSelected(TSide side) {
  if (!Take) return;
  std::optional<TSettingValues> editors;
  for (int r : SelectedRows()) {
    const TCompareRow& row = FRows[static_cast<std::size_t>(r)];
    if (!CanTake(row, side)) continue;
    // Each call returns the editors' whole state; only the last result is kept and used below.
    editors = Take(row.Code, side == TSide::Device ? *row.Device : *row.File);
  }
  // When no row could be taken, the table stays as it is.
  if (!editors) return;
  // Rows keep their places: the user sees what became of the value taken.
  for (int r = 0; r < static_cast<int>(FRows.size()); ++r) {
    TCompareRow& row = FRows[static_cast<std::size_t>(r)];
    const std::optional<std::string> now = ValueOf(&*editors, row.Code);
    // Every row is checked, not only the selected ones, since a taken value may change others.
    if (now == row.Editors) continue;
    row.Editors = now;
    row.Differs = Differs(row);
    ShowRow(r);
  }
  ShowSummary();
  // Reapplies the filter, so a row that no longer differs disappears while the box is ticked.
  ShowOnlyDifferences(OnlyDifferencesChk->isChecked());
  EnableTakes();
}
