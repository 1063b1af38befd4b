#include "app/CompareDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

#include "i18n/Q_Language.h"
#include "model/ValueRules.h"
#include "platform/Text.h"

namespace {

const QColor kDiffers(255, 236, 179);

std::optional<std::string> ValueOf(const TSettingValues* values, const std::string& code) {
  // A side without the code (a file of a few lines) has nothing to compare.
  if (!values) return std::nullopt;
  const auto found = values->find(code);
  if (found == values->end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::vector<TCompareRow> CompareRows(int generation, const TSettingValues* device,
                                     const TSettingValues& editors, const TSettingValues* file,
                                     TQLanguage& language) {
  std::vector<TCompareRow> rows;
  for (const TValueRule& rule : ValueRules(generation)) {
    if (rule.Kind == TValueKind::ReadOnly) continue;
    TCompareRow row;
    row.Code = rule.Code;
    row.Name = language.TranslateToQ(rule.NameKey);
    row.Device = ValueOf(device, rule.Code);
    row.Editors = ValueOf(&editors, rule.Code);
    row.File = ValueOf(file, rule.Code);
    row.Differs =
        (row.Device && row.Device != row.Editors) || (row.File && row.File != row.Editors);
    rows.push_back(std::move(row));
  }
  std::stable_partition(rows.begin(), rows.end(), [](const TCompareRow& r) { return r.Differs; });
  return rows;
}

TCompareFrm::TCompareFrm(TQLanguage& language, std::vector<TCompareRow> rows, bool device,
                         bool file, QWidget* parent)
    : QDialog(parent), FRows(std::move(rows)) {
  setObjectName("CompareFrm");
  CompareSummaryLab = new QLabel(this);
  CompareSummaryLab->setObjectName("NoLangCompareSummaryLab");
  CompareGrd = new QTableWidget(static_cast<int>(FRows.size()), 5, this);
  CompareGrd->setObjectName("CompareGrd");
  CompareGrd->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CompareGrd->setSelectionBehavior(QAbstractItemView::SelectRows);
  CompareGrd->verticalHeader()->hide();
  CompareGrd->setHorizontalHeaderLabels(
      {language.TranslateToQ("CompareCode"), language.TranslateToQ("CompareName"),
       language.TranslateToQ("CompareDevice"), language.TranslateToQ("CompareEditors"),
       language.TranslateToQ("CompareFile")});
  int differing = 0;
  for (int r = 0; r < static_cast<int>(FRows.size()); ++r) {
    const TCompareRow& row = FRows[static_cast<std::size_t>(r)];
    const QString cells[] = {ToQ(row.Code), row.Name, ToQ(row.Device.value_or("")),
                             ToQ(row.Editors.value_or("")), ToQ(row.File.value_or(""))};
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (row.Differs) {
        item->setBackground(kDiffers);
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
      }
      CompareGrd->setItem(r, c, item);
    }
    differing += row.Differs ? 1 : 0;
  }
  CompareGrd->setColumnHidden(2, !device);
  CompareGrd->setColumnHidden(4, !file);
  CompareGrd->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  CompareGrd->horizontalHeader()->setStretchLastSection(true);
  CompareSummaryLab->setText(
      language.TranslateToQ("CompareSummary").arg(differing).arg(FRows.size()));

  OnlyDifferencesChk = new QCheckBox(this);
  OnlyDifferencesChk->setObjectName("OnlyDifferencesChk");
  CloseBtn = new QPushButton(this);
  CloseBtn->setObjectName("CloseBtn");
  connect(OnlyDifferencesChk, &QCheckBox::toggled, this,
          [this](bool on) { ShowOnlyDifferences(on); });
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CompareSummaryLab);
  layout->addWidget(CompareGrd, 1);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(OnlyDifferencesChk);
  bottom->addStretch(1);
  bottom->addWidget(CloseBtn);
  layout->addLayout(bottom);
  resize(760, 520);
}

void TCompareFrm::ShowOnlyDifferences(bool only) {
  for (int r = 0; r < static_cast<int>(FRows.size()); ++r)
    CompareGrd->setRowHidden(r, only && !FRows[static_cast<std::size_t>(r)].Differs);
}
