#include "app/HistoryPage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>
#include <utility>

#include "i18n/Q_Language.h"

THistoryPage::THistoryPage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* filter = new QHBoxLayout;
  // The form's translation names the label and the button by their keys.
  auto* label = new QLabel("Serial number", this);
  label->setObjectName("HistoryFilterLab");
  HistoryFilterEdt = new QLineEdit(this);
  HistoryFilterEdt->setObjectName("HistoryFilterEdt");
  HistoryFilterEdt->setClearButtonEnabled(true);
  label->setBuddy(HistoryFilterEdt);
  auto* refresh = new QPushButton("Refresh", this);
  refresh->setObjectName("HistoryRefreshBtn");
  filter->addWidget(label);
  filter->addWidget(HistoryFilterEdt, 1);
  filter->addWidget(refresh);
  layout->addLayout(filter);

  HistoryTable = new QTableView(this);
  HistoryTable->setObjectName("HistoryTable");
  HistoryTable->setModel(&Model);
  HistoryTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  HistoryTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  HistoryTable->setAlternatingRowColors(true);
  HistoryTable->setWordWrap(false);
  // Rows of one height: the view never measures the rows it does not show.
  QHeaderView* rows = HistoryTable->verticalHeader();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(HistoryTable->fontMetrics().height() + 6);
  rows->hide();
  // What was done to which device first; where and with what after it.
  QHeaderView* columns = HistoryTable->horizontalHeader();
  columns->setStretchLastSection(true);
  int place = 0;
  for (const auto& [column, width] :
       std::initializer_list<std::pair<int, int>>{{TJournalModel::Time, 135},
                                                  {TJournalModel::Serial, 95},
                                                  {TJournalModel::Operation, 85},
                                                  {TJournalModel::Result, 150},
                                                  {TJournalModel::Changes, 150},
                                                  {TJournalModel::Program, 80},
                                                  {TJournalModel::Port, 100},
                                                  {TJournalModel::Device, 60},
                                                  {TJournalModel::Version, 90},
                                                  {TJournalModel::Sha256, 200}}) {
    columns->moveSection(columns->visualIndex(column), place++);
    HistoryTable->setColumnWidth(column, width);
  }
  layout->addWidget(HistoryTable, 1);

  connect(HistoryFilterEdt, &QLineEdit::textChanged, this,
          [this](const QString& text) { Model.SetSerialFilter(text); });
  connect(refresh, &QPushButton::clicked, this, [this] { Reload(); });
}

void THistoryPage::SetLanguage(TQLanguage* language) {
  FLanguage = language;
  Model.Translate = [this](const std::string& key) {
    return FLanguage ? FLanguage->TranslateToQ(key)
                     : QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
  };
  Retranslate();
}

void THistoryPage::Retranslate() {
  if (!FLanguage) return;
  QStringList headers;
  for (const char* key :
       {"HistoryTime", "HistoryProgram", "HistoryPort", "HistoryDevice", "HistorySerial",
        "HistoryVersion", "HistoryOperation", "HistoryResult", "HistoryChanges", "HistorySha256"})
    headers << FLanguage->TranslateToQ(key);
  Model.Headers = headers;
  HistoryFilterEdt->setPlaceholderText(FLanguage->TranslateToQ("HistoryFilterHint"));
  emit Model.headerDataChanged(Qt::Horizontal, 0, TJournalModel::kColumnCount - 1);
  // The rows' words too.
  if (Model.rowCount() > 0)
    emit Model.dataChanged(Model.index(0, 0),
                           Model.index(Model.rowCount() - 1, TJournalModel::kColumnCount - 1));
}

void THistoryPage::Reload() {
  Model.Open(FFileName);
}

void THistoryPage::showEvent(QShowEvent* event) {
  Reload();
  QWidget::showEvent(event);
}
