/*
 * The page lists journal entries through the TJournalModel member, which is filtered by the serial
 * typed into the edit. Selecting a row sets FSelectedRow, and FillConfiguration then reads that
 * entry's kept configuration from the source. ShowSelected draws that configuration in the grid
 * beside the values from the EditorValues callback and marks the values that differ. Each time the
 * page is shown it reloads the entries, and a model reset clears the selection. Captions come from
 * the language given to SetLanguage; without one, Tr and the model's Translate return the keys
 * themselves. The owner's callbacks are each checked before use.
 */
#include "app/HistoryPage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "i18n/Q_Language.h"
#include "link/DeviceSession.h"
#include "model/ValueRules.h"
#include "platform/Text.h"

namespace {

// Background for grid rows whose kept value differs from the editors' value.
const QColor kDiffers(255, 236, 179);

// Grid column indices; kConfColumns is their count (4).
enum TConfigurationColumn { ConfCode, ConfName, ConfKept, ConfEditors, kConfColumns };

// Settings only: the panel-type and SMS-language lists are the device's own.
bool IsSetting(const std::string& code) {
  // The first character must be a digit from 0 to 5; an empty code never counts.
  return !code.empty() && code[0] >= '0' && code[0] <= '5';
}

}  // namespace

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
  NoLangHistoryStateLab = new QLabel(this);
  NoLangHistoryStateLab->setObjectName("NoLangHistoryStateLab");
  NoLangHistoryStateLab->setWordWrap(true);
  NoLangHistoryStateLab->hide();
  layout->addWidget(NoLangHistoryStateLab);

  HistorySplitter = new QSplitter(Qt::Vertical, this);
  HistorySplitter->setObjectName("HistorySplitter");
  HistorySplitter->setChildrenCollapsible(false);
  HistoryTable = new QTableView(HistorySplitter);
  HistoryTable->setObjectName("HistoryTable");
  // The model is a member of the page, not a child object; the view only points to it.
  HistoryTable->setModel(&Model);
  HistoryTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  HistoryTable->setSelectionMode(QAbstractItemView::SingleSelection);
  HistoryTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  HistoryTable->setAlternatingRowColors(true);
  HistoryTable->setWordWrap(false);
  // Rows of one height: the view never measures the rows it does not show.
  QHeaderView* rows = HistoryTable->verticalHeader();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  // A fixed height of the font's height plus 6 pixels.
  rows->setDefaultSectionSize(HistoryTable->fontMetrics().height() + 6);
  rows->hide();
  // What was done to which device first; where and with what after it.
  QHeaderView* columns = HistoryTable->horizontalHeader();
  columns->setStretchLastSection(true);
  // The list gives the visual order: each logical column is moved to the next visual place, so
  // Time becomes first and Serial second. The width is set by logical column.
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

  // The selected entry's configuration beside the editors' values.
  auto* details = new QWidget(HistorySplitter);
  details->setObjectName("HistoryDetailsPnl");
  auto* detailsLayout = new QVBoxLayout(details);
  detailsLayout->setContentsMargins(0, 4, 0, 0);
  NoLangHistoryConfigurationLab = new QLabel(details);
  NoLangHistoryConfigurationLab->setObjectName("NoLangHistoryConfigurationLab");
  NoLangHistoryConfigurationLab->setWordWrap(true);
  detailsLayout->addWidget(NoLangHistoryConfigurationLab);
  // Starts with no rows; ShowSelected fills it.
  HistoryConfigurationGrd = new QTableWidget(0, kConfColumns, details);
  HistoryConfigurationGrd->setObjectName("HistoryConfigurationGrd");
  HistoryConfigurationGrd->setEditTriggers(QAbstractItemView::NoEditTriggers);
  HistoryConfigurationGrd->setSelectionBehavior(QAbstractItemView::SelectRows);
  HistoryConfigurationGrd->setWordWrap(false);
  HistoryConfigurationGrd->verticalHeader()->hide();
  HistoryConfigurationGrd->verticalHeader()->setDefaultSectionSize(
      HistoryConfigurationGrd->fontMetrics().height() + 6);
  HistoryConfigurationGrd->horizontalHeader()->setStretchLastSection(true);
  // ConfEditors gets no width here because it is the stretched last section.
  for (const auto& [column, width] :
       std::initializer_list<std::pair<int, int>>{{ConfCode, 45}, {ConfName, 200}, {ConfKept, 200}})
    HistoryConfigurationGrd->setColumnWidth(column, width);
  detailsLayout->addWidget(HistoryConfigurationGrd, 1);
  auto* buttons = new QHBoxLayout;
  HistoryOnlyDifferencesChk = new QCheckBox("Only differences", details);
  HistoryOnlyDifferencesChk->setObjectName("HistoryOnlyDifferencesChk");
  HistoryOpenBtn = new QPushButton("Open this configuration", details);
  HistoryOpenBtn->setObjectName("HistoryOpenBtn");
  // Off until ShowSelected finds a selected entry with a non-empty configuration.
  HistoryOpenBtn->setEnabled(false);
  buttons->addWidget(HistoryOnlyDifferencesChk);
  buttons->addStretch(1);
  buttons->addWidget(HistoryOpenBtn);
  detailsLayout->addLayout(buttons);
  HistorySplitter->addWidget(HistoryTable);
  HistorySplitter->addWidget(details);
  // The journal table gets three parts of extra height to the details' two.
  HistorySplitter->setStretchFactor(0, 3);
  HistorySplitter->setStretchFactor(1, 2);
  layout->addWidget(HistorySplitter, 1);

  // textChanged also fires on programmatic changes, so any change of the filter re-filters the
  // model and redoes the error label.
  connect(HistoryFilterEdt, &QLineEdit::textChanged, this, [this](const QString& text) {
    Model.SetSerialFilter(text);
    ShowState();
  });
  connect(refresh, &QPushButton::clicked, this, [this] { Reload(); });
  connect(HistoryTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // An invalid index, meaning no current row, becomes -1.
            FSelectedRow = current.isValid() ? current.row() : -1;
            FillConfiguration();
          });
  // A new page of rows (the filter, a reload) leaves nothing selected.
  connect(&Model, &QAbstractItemModel::modelReset, this, [this] {
    FSelectedRow = -1;
    FillConfiguration();
  });
  connect(HistoryOnlyDifferencesChk, &QCheckBox::toggled, this, [this] { ShowSelected(); });
  connect(HistoryOpenBtn, &QPushButton::clicked, this, [this] {
    // The row and the configuration are checked again at click time, since a reload or reset may
    // have come in between.
    if (FSelectedRow < 0 || FSelectedRow >= Model.rowCount() || FConfiguration.empty()) return;
    // Copies: opening it may reload this page.
    const TJournalRow row = Model.Row(FSelectedRow);
    const TConfiguration configuration = FConfiguration;
    if (OpenConfiguration) OpenConfiguration(row, configuration);
  });
}

QString THistoryPage::Tr(const char* key) const {
  // Without a language, the key itself is returned as Latin-1 text.
  return FLanguage ? FLanguage->TranslateToQ(key) : QString::fromLatin1(key);
}

void THistoryPage::SetLanguage(TQLanguage* language) {
  FLanguage = language;
  // FLanguage is read on each call, so the model follows a later change of the language.
  Model.Translate = [this](const std::string& key) {
    return FLanguage ? FLanguage->TranslateToQ(key)
                     : QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
  };
  Retranslate();
}

void THistoryPage::Retranslate() {
  // Nothing is done without a language, so the form's placeholder captions stay.
  if (!FLanguage) return;
  QStringList headers;
  for (const char* key :
       {"HistoryTime", "HistoryProgram", "HistoryPort", "HistoryDevice", "HistorySerial",
        "HistoryVersion", "HistoryOperation", "HistoryResult", "HistoryChanges", "HistorySha256"})
    headers << FLanguage->TranslateToQ(key);
  Model.Headers = headers;
  HistoryFilterEdt->setPlaceholderText(FLanguage->TranslateToQ("HistoryFilterHint"));
  // The model's own signal is emitted so the view repaints every header.
  emit Model.headerDataChanged(Qt::Horizontal, 0, TJournalModel::kColumnCount - 1);
  // The rows' words too.
  if (Model.rowCount() > 0)
    emit Model.dataChanged(Model.index(0, 0),
                           Model.index(Model.rowCount() - 1, TJournalModel::kColumnCount - 1));
  HistoryConfigurationGrd->setHorizontalHeaderLabels(
      {Tr("CompareCode"), Tr("CompareName"), Tr("HistoryKept"), Tr("CompareEditors")});
  ShowState();
  ShowSelected();
  // The translated captions change the needed widths.
  FitColumns();
}

void THistoryPage::Reload() {
  // A null source is passed through; the header says none shows no entries. The reset that follows
  // clears the selection through the modelReset connection.
  Model.Open(FSource);
  ShowState();
  FitColumns();
}

void THistoryPage::FitColumns() {
  // Each column as wide as its heading and the entries a screen shows first
  // need (a long journal costs no more), up to a width that leaves room for
  // the others; the last one takes what the page has left, and a page too
  // narrow for all of them scrolls.
  constexpr int kWidest = 320;
  QHeaderView* columns = HistoryTable->horizontalHeader();
  // Only up to 50 rows are measured per column, so fitting costs the same for any journal length.
  columns->setResizeContentsPrecision(50);
  for (int c = 0; c < TJournalModel::kColumnCount; ++c) {
    if (columns->isSectionHidden(c)) continue;
    HistoryTable->resizeColumnToContents(c);
    // A column whose contents need 500 pixels gets 320.
    HistoryTable->setColumnWidth(c, std::min(HistoryTable->columnWidth(c), kWidest));
  }
}

void THistoryPage::ShowState() {
  // Nothing to read is said, never left as an empty table that looks fine.
  const QString error = Model.Error();
  // An empty error hides the label and clears its text.
  NoLangHistoryStateLab->setText(error.isEmpty() ? QString() : Tr("HistoryUnreadable").arg(error));
  NoLangHistoryStateLab->setVisible(!error.isEmpty());
}

void THistoryPage::FillConfiguration() {
  // Both are cleared first, so no earlier entry's values or error remain when nothing is read.
  FConfiguration.clear();
  FConfigurationError.clear();
  // On a failed read the partial configuration is dropped and only the error is kept. With no
  // source or no valid row, both stay empty.
  if (FSource && FSelectedRow >= 0 && FSelectedRow < Model.rowCount() &&
      !FSource->Configuration(Model.Row(FSelectedRow), FConfiguration, FConfigurationError))
    FConfiguration.clear();
  ShowSelected();
}

void THistoryPage::ShowSelected() {
  QTableWidget* grid = HistoryConfigurationGrd;
  grid->setRowCount(0);
  // The row is checked against the model again, because the filter may have shrunk it.
  const bool selected = FSelectedRow >= 0 && FSelectedRow < Model.rowCount();
  HistoryOpenBtn->setEnabled(selected && !FConfiguration.empty());
  // The checks run in a fixed order: no selection asks for one, then a read error, then an empty
  // configuration, and only then rows are drawn.
  if (!selected) {
    NoLangHistoryConfigurationLab->setText(Tr("HistorySelectEntry"));
    return;
  }
  const TJournalEntry& entry = Model.Entry(FSelectedRow);
  if (!FConfigurationError.isEmpty()) {
    NoLangHistoryConfigurationLab->setText(Tr("HistoryUnreadable").arg(FConfigurationError));
    return;
  }
  if (FConfiguration.empty()) {
    NoLangHistoryConfigurationLab->setText(Tr("HistoryNoConfiguration"));
    return;
  }
  // Named by the entry's generation, else the window's.
  int generation = GenerationOf(entry.Version);
  // A generation of 0 from the entry's version falls back to the window's, when that callback is
  // set.
  if (generation == 0 && Generation) generation = Generation();
  const TSettingValues editors = EditorValues ? EditorValues() : TSettingValues();
  int differ = 0, shown = 0;
  for (const auto& [code, kept] : FConfiguration) {
    if (!IsSetting(code)) continue;
    const auto inEditors = editors.find(code);
    // A code absent from the editors is never counted as differing; its editors cell stays empty.
    const bool differs = inEditors != editors.end() && inEditors->second != kept;
    // Counted before the "only differences" filter, so the total is the same whether the box is
    // checked or not.
    differ += differs ? 1 : 0;
    if (HistoryOnlyDifferencesChk->isChecked() && !differs) continue;
    const TValueRule* rule = FindValueRule(code, generation);
    // With no rule for that generation, any generation's rule is taken; with none at all the name
    // cell stays empty.
    if (!rule) rule = FindAnyValueRule(code);
    const QString cells[] = {ToQ(code), rule ? Tr(rule->NameKey.c_str()) : QString(), ToQ(kept),
                             inEditors != editors.end() ? ToQ(inEditors->second) : QString()};
    // shown is both the count so far and the index of the next row, so rows are appended in the
    // configuration's order.
    grid->insertRow(shown);
    for (int c = 0; c < kConfColumns; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (differs) {
        item->setBackground(kDiffers);
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
      }
      grid->setItem(shown, c, item);
    }
    ++shown;
  }
  const QString time = TJournalModel::LocalTime(entry.Time);
  NoLangHistoryConfigurationLab->setToolTip(
      Tr("HistoryTimeUtc").arg(TJournalModel::UtcTime(entry.Time)));
  // arg(serial, time) fills the first two placeholders and arg(differ) fills the third. A missing
  // serial shows as "?".
  NoLangHistoryConfigurationLab->setText(
      Tr("HistoryConfigurationOf")
          .arg(ToQ(entry.Serial.empty() ? std::string("?") : entry.Serial), time)
          .arg(differ));
}

void THistoryPage::showEvent(QShowEvent* event) {
  // Reloaded on every showing, so entries written while the page was hidden appear.
  Reload();
  QWidget::showEvent(event);
}
