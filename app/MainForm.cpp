// The main window's form description: its controls, menu, toolbar and pages.

#include "app/Main.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/MainLayout.h"
#include "app/Q_About.h"
#include "app/ValueRuleBinding.h"

using namespace vx8_main_layout;

namespace {

// Sets the object name and hands back the same pointer, so a widget is created, named and stored
// in one expression; page names matter beyond styling, since ShowPageOfTree matches a page's
// objectName() against the Page of each vx8_main_layout tree entry.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// Digits are capped by length and the value by max, e.g. the access code's 4 and 9999. The width
// is fixed at 70 whatever the length, so the 4-digit and 8-digit fields line up alike.
TIntEdit* NumericEdit(QWidget* parent, const char* name, int length, int max) {
  auto* edit = Named(new TIntEdit(parent), name);
  edit->SetMaxLength(length);
  edit->SetMaxValue(max);
  edit->setFixedWidth(70);
  return edit;
}

// The range is set before the value: a QSpinBox starts with the range 0 to 99, so a start value
// outside it would be clamped if set first. The tag is only stored here.
TSpinEdit* SpinEdit(QWidget* parent, const char* name, int min, int max, int value, int tag) {
  auto* spin = Named(new TSpinEdit(parent), name);
  spin->setRange(min, max);
  spin->setValue(value);
  spin->Tag = tag;
  spin->setFixedWidth(70);
  return spin;
}

// A caption for a field; the field takes its text as its accessible name.
QLabel* Caption(QWidget* parent, const char* name, QWidget* field) {
  // The buddy link is what FindSettingNext follows (label->buddy() == editor) to offer the
  // caption's text as a name to search for. The minimum width puts the fields of stacked rows in
  // one column.
  auto* label = Named(new QLabel(parent), name);
  label->setMinimumWidth(kCaptionWidth);
  label->setBuddy(field);
  return label;
}

// A row of a caption, a field and what follows it; the last widget takes
// the rest of the row when it stretches, else the space is left free.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool lastStretches = false) {
  // Widgets go in left to right in the order given. With lastStretches the last widget gets
  // stretch factor 1 and so all spare width; otherwise a stretch item after it keeps every widget
  // at its natural size, pushed to the left.
  auto* row = new QHBoxLayout();
  for (QWidget* w : widgets) row->addWidget(w);
  if (lastStretches)
    row->setStretch(row->count() - 1, 1);
  else
    row->addStretch(1);
  return row;
}

// A grid's text columns share the width the others leave; below a width
// where their texts still read, the page scrolls instead.
void StretchColumns(TGrid* grid, std::initializer_list<int> texts) {
  // The minimum is both frame edges plus 180 for each text column plus the current width of every
  // other visible column; hidden columns count nothing. E.g. frame width 1, column 0 of 30, text
  // column 1, column 2 of 60: 2 + 30 + 180 + 60 = 272. Widths are read at the call, so a later
  // change to a fixed column is not included.
  constexpr int kNarrowestText = 180;
  QHeaderView* header = grid->horizontalHeader();
  int narrowest = 2 * grid->frameWidth();
  for (int c = 0; c < grid->columnCount(); ++c) {
    if (grid->isColumnHidden(c)) continue;
    const bool text = std::find(texts.begin(), texts.end(), c) != texts.end();
    narrowest += text ? kNarrowestText : grid->columnWidth(c);
  }
  // Without this the last section would also soak up spare width alongside the stretched text
  // columns.
  header->setStretchLastSection(false);
  for (int c : texts) header->setSectionResizeMode(c, QHeaderView::Stretch);
  grid->setMinimumWidth(narrowest);
}

}  // namespace

// ---------------------------------------------------------------- layout

void TMainFormFrm::BuildControls() {
  // Order matters: the menu comes before the toolbar, so the Device menu's buttons are reached
  // through getters; the pages exist before the Build*Page calls fill them through Scrolled; and
  // value rules are applied only once every editor exists.
  setObjectName("MainFormFrm");
  auto* client = new QWidget(this);
  setCentralWidget(client);
  BuildMenu();
  BuildToolbar(client);

  MainTreeView = Named(new QTreeWidget(client), "MainTreeView");
  MainTreeView->setFixedWidth(kTreeWidth);
  MainTreeView->setHeaderHidden(true);
  MainTreeView->setRootIsDecorated(false);
  MainTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  MainTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
  // Selecting a tree item is what switches the page, through MainTreeViewChange.
  connect(MainTreeView, &QTreeWidget::itemSelectionChanged, this, [this] { MainTreeViewChange(); });

  MainPageControl = Named(new QStackedWidget(client), "MainPageControl");
  // Each sheet is a child of the stack and added to it; a QStackedWidget shows the first widget
  // added to an empty stack, here TextSMSReportingTbs.
  auto page = [this](const char* name) {
    auto* sheet = Named(new TTabSheet(MainPageControl), name);
    MainPageControl->addWidget(sheet);
    return sheet;
  };
  // These three pages are the ones WatchEditors scans for editors to connect to the change marks.
  TextSMSReportingTbs = page("TextSMSReportingTbs");
  settingsTb1 = page("settingsTb1");
  notificationsTbs = page("notificationsTbs");
  SettingsTbs = page("SettingsTbs");
  FirmwareTbs = page("FirmwareTbs");
  EmptyTbs = page("EmptyTbs");
  HistoryTbs = page("HistoryTbs");
  // The V2 pages must be built before the shared ones: BuildSharedPages hands the port lister to
  // ComportSettingsFra1, which BuildV2Pages creates.
  BuildV1Page();
  BuildV2Pages();
  BuildSharedPages();
  BuildStatusBar(client);
  BuildDebugPanel(client);
  ApplyValueRules(*this);

  // Toolbar, tree and pages, status bar: the pages take what the window
  // gives beyond the others' needs.
  auto* middle = new QHBoxLayout();
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  // The tree keeps its fixed width; the page stack and the debug panel share spare width 1:1, but
  // a hidden widget takes no room in a layout, so the pages get it all.
  middle->addWidget(MainTreeView);
  middle->addWidget(MainPageControl, 1);
  middle->addWidget(DebugPanel, 1);
  auto* column = new QVBoxLayout(client);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(ButtonsPnl);
  column->addLayout(middle, 1);
  column->addWidget(BottomPnl);

  // The tree of the form description: the first generation's items.
  for (const TTreeItem& item : kV1Items)
    MainTreeView->addTopLevelItem(new QTreeWidgetItem(QStringList(item.Key)));
  // The menu bar's height is added so that the area below it, not the whole window, gets the
  // client height.
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(kClientWidth, kClientHeight + MainMenu1->sizeHint().height());
}

// The page itself holds only the scroll area, without margins; the caller lays out the returned
// contents widget. widgetResizable lets the contents grow to the area when they fit, and minimum
// widths such as StretchColumns sets make scroll bars appear once they do not. NoFocus keeps Tab
// from stopping on the area.
QWidget* TMainFormFrm::Scrolled(TTabSheet* page) {
  // A page that does not fit the window scrolls; one that fits fills it.
  auto* area = new QScrollArea(page);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setFocusPolicy(Qt::NoFocus);
  auto* contents = new QWidget(area);
  area->setWidget(contents);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(area);
  return contents;
}

void TMainFormFrm::BuildMenu() {
  MainMenu1 = Named(new QMenuBar(this), "MainMenu1");
  setMenuBar(MainMenu1);
  FileMenuMmi = Named(new QMenu("File", MainMenu1), "FileMenuMmi");
  // The usual shortcuts, beside the function keys of the same buttons.
  OpenMenuMmi = Named(FileMenuMmi->addAction("Open..."), "OpenMenuMmi");
  OpenMenuMmi->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  // The menu item acts through the toolbar button via ClickIfEnabled rather than calling
  // OpenBtnClick itself.
  connect(OpenMenuMmi, &QAction::triggered, this, [this] { ClickIfEnabled(OpenBtn); });
  // The last files opened or saved, as the preferences keep them.
  RecentMenuMmi = Named(FileMenuMmi->addMenu("Recent"), "RecentMenuMmi");
  // The list is rebuilt from the preferences every time the submenu opens, so a file saved or
  // opened a moment ago is already there.
  connect(RecentMenuMmi, &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });
  SaveMenuMmi = Named(FileMenuMmi->addAction("Save..."), "SaveMenuMmi");
  SaveMenuMmi->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  connect(SaveMenuMmi, &QAction::triggered, this, [this] { ClickIfEnabled(SaveBtn); });
  // Beside the toolbar's function keys, not one of them.
  CompareMenuMmi = Named(FileMenuMmi->addAction("Compare..."), "CompareMenuMmi");
  // This is the only place Ctrl+D is bound; the Device menu's Compare item shows the key in its
  // caption but sets no shortcut.
  CompareMenuMmi->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  connect(CompareMenuMmi, &QAction::triggered, this, [this] { CompareMenuMmiClick(); });
  // Every value back to what the marks compare with, and finding one.
  DiscardAllMenuMmi = Named(FileMenuMmi->addAction("Discard all changes"), "DiscardAllMenuMmi");
  // UpdateChangeMarks enables this item only while at least one value is marked changed.
  connect(DiscardAllMenuMmi, &QAction::triggered, this, [this] { DiscardAllMenuMmiClick(); });
  FindMenuMmi = Named(FileMenuMmi->addAction("Find setting..."), "FindMenuMmi");
  // The platform's standard find key rather than a fixed one.
  FindMenuMmi->setShortcut(QKeySequence::Find);
  connect(FindMenuMmi, &QAction::triggered, this, [this] { FindMenuMmiClick(); });
  FileMenuMmi->addSeparator();
  // The configuration sheet of what the editors show.
  PrintMenuMmi = Named(FileMenuMmi->addAction("Print..."), "PrintMenuMmi");
  PrintMenuMmi->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  connect(PrintMenuMmi, &QAction::triggered, this, [this] { PrintMenuMmiClick(); });
  ExportPdfMenuMmi = Named(FileMenuMmi->addAction("Export PDF..."), "ExportPdfMenuMmi");
  connect(ExportPdfMenuMmi, &QAction::triggered, this, [this] { ExportPdfMenuMmiClick(); });
  // No text: a style may show a separator's text as a heading.
  NoNameMmi = Named(FileMenuMmi->addSeparator(), "NoNameMmi");
  ExitMenuMmi = Named(FileMenuMmi->addAction("Exit"), "ExitMenuMmi");
  ExitMenuMmi->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(ExitMenuMmi, &QAction::triggered, this, [this] { close(); });
  MainMenu1->addMenu(FileMenuMmi);

  DevicesMenuMmi = Named(new QMenu("Devices", MainMenu1), "DevicesMenuMmi");
  VX8v1x1mmi = Named(DevicesMenuMmi->addAction("VX8 v1.x"), "VX8v1x1mmi");
  VX8v2x1mmi = Named(DevicesMenuMmi->addAction("VX8 v2.x"), "VX8v2x1mmi");
  // A generation changes only while no command runs.
  for (auto [action, version] : {std::pair{VX8v1x1mmi, "1"}, std::pair{VX8v2x1mmi, "2"}}) {
    connect(action, &QAction::triggered, this, [this, version = std::string(version)] {
      if (CommandRunning()) return;
      TCommandScope command(*this);
      if (MayDropChanges(TDropKind::GenerationChanges)) ApplyInterfaceVersion(version);
    });
  }
  BuildDeviceMenu();
  MainMenu1->addMenu(DevicesMenuMmi);

  AboutMenuMmi = Named(new QAction("About", MainMenu1), "AboutMenuMmi");
  connect(AboutMenuMmi, &QAction::triggered, this, [this] {
    if (CommandRunning()) return;
    TCommandScope dialog(*this);
    ShowAboutWindow(*FLanguage, *FServices.Modal, this);
  });
  MainMenu1->addAction(AboutMenuMmi);
}

void TMainFormFrm::BuildDeviceMenu() {
  // The device's commands where a menu user looks for them, with the keys
  // that run them; each acts as its button does, and only when that would.
  DeviceMenuMmi = Named(new QMenu("Device", MainMenu1), "DeviceMenuMmi");
  // Buttons are passed as getters, not pointers, because the toolbar, connection settings and
  // firmware frame are created after this menu; a getter is called only when the item is triggered
  // or ShowDeviceMenu runs.
  const auto item = [this](std::function<QPushButton*()> button, const char* key, const char* keys,
                           std::function<void()> run) {
    // Unnamed: the window's own captions carry the keys after a tab.
    QAction* action = DeviceMenuMmi->addAction(QString());
    FDeviceItems.push_back({action, button, key, keys});
    // An item with a button acts only through that button; the Compare item, which has none, runs
    // its function only when no command is running.
    connect(action, &QAction::triggered, this, [this, button, run] {
      if (button)
        ClickIfEnabled(button());
      else if (!CommandRunning())
        run();
    });
  };
  item([this] { return ConnectDisconnectBtn; }, "DeviceConnect", "F2", {});
  item([this] { return ReadBtn; }, "DeviceRead", "F7", {});
  item([this] { return WriteBtn; }, "DeviceWrite", "F6", {});
  item([this] { return FConnectionSettings->RestoreBtn; }, "DeviceRestore", "F11", {});
  DeviceMenuMmi->addSeparator();
  item({}, "DeviceCompare", "Ctrl+D", [this] { CompareMenuMmiClick(); });
  item([this] { return FirmwareStartButton(); }, "DeviceFirmware", "F9", {});
  connect(DeviceMenuMmi, &QMenu::aboutToShow, this, [this] { ShowDeviceMenu(); });
  // Called now so the items have captions from the start; enabled states wait for
  // FConnectionSettings, as ShowDeviceMenu checks.
  ShowDeviceMenu();
  MainMenu1->addMenu(DeviceMenuMmi);
}

void TMainFormFrm::ShowDeviceMenu() {
  for (const TDeviceItem& item : FDeviceItems) {
    // The connect item reads as disconnect while connected; the keys are shown in the platform's
    // native notation.
    const std::string key =
        std::string(item.Key) == "DeviceConnect" && FConnected ? "DeviceDisconnect" : item.Key;
    item.Action->setText(FLanguage->TranslateToQ(key) + '\t' +
                         QKeySequence(QString(item.Keys)).toString(QKeySequence::NativeText));
    // Before the window is built, only the captions.
    if (!FConnectionSettings) continue;
    // WA_ForceDisabled is set only when the button itself was disabled, so a button that is off
    // merely because a parent is disabled or its page is not shown still leaves its item enabled;
    // a missing button disables it.
    QPushButton* button = item.Button ? item.Button() : nullptr;
    item.Action->setEnabled(
        !CommandRunning() &&
        (!item.Button || (button && !button->testAttribute(Qt::WA_ForceDisabled))));
  }
}

void TMainFormFrm::BuildToolbar(QWidget* client) {
  ButtonsPnl = Named(new QFrame(client), "ButtonsPnl");
  ButtonsPnl->setFixedHeight(kToolbarHeight);
  auto* row = new QHBoxLayout(ButtonsPnl);
  row->setContentsMargins(4, 3, 4, 3);
  // Tab-only focus: clicking a toolbar button leaves focus in the editor the user was in. Buttons
  // appear left to right in the order created.
  auto button = [this, row](const char* name, void (TMainFormFrm::*handler)()) {
    auto* b = Named(new QPushButton(ButtonsPnl), name);
    b->setMinimumWidth(96);
    b->setFocusPolicy(Qt::TabFocus);
    connect(b, &QPushButton::clicked, this, handler);
    row->addWidget(b);
    return b;
  };
  ConnectDisconnectBtn = button("ConnectDisconnectBtn", &TMainFormFrm::ConnectDisconnectBtnClick);
  ReadBtn = button("ReadBtn", &TMainFormFrm::ReadBtnClick);
  OpenLastBtn = button("OpenLastBtn", &TMainFormFrm::OpenLastBtnClick);
  WriteBtn = button("WriteBtn", &TMainFormFrm::WriteBtnClick);
  OpenBtn = button("OpenBtn", &TMainFormFrm::OpenBtnClick);
  SaveBtn = button("SaveBtn", &TMainFormFrm::SaveBtnClick);
  // Never visible: the status query is clicked by the program, the other is
  // a diagnostic.
  StatusBtn = button("StatusBtn", &TMainFormFrm::StatusBtnClick);
  // Wired straight to WriteToDevice, not to WriteBtnClick.
  Button4 = button("Button4", &TMainFormFrm::WriteToDevice);
  StatusBtn->hide();
  Button4->hide();
  row->addStretch(1);
}

void TMainFormFrm::BuildV1Page() {
  // The page's contents are capped at kWidestForm; the page's own scroll area takes any width
  // beyond.
  QWidget* p = Scrolled(TextSMSReportingTbs);
  p->setMaximumWidth(kWidestForm);
  AccessCodeEdt = NumericEdit(p, "AccessCodeEdt", 4, 9999);
  AccountNrEdt = NumericEdit(p, "AccountNrEdt", 4, 9999);
  AccountNameEdt = Named(new QLineEdit(p), "AccountNameEdt");
  TelephonesForReportingFra = Named(new TTelephonesForReportingFra(p), "TelephonesForReportingFra");
  SMSTextFra = Named(new TSMSTextFra(p), "SMSTextFra");
  SmsLanguageFrm1 = Named(new TSmsLanguageFrm(p), "SmsLanguageFrm1");
  PanelTypeFra2 = Named(new TPanelTypeFra(p), "PanelTypeFra2");
  PGMModeFra2 = Named(new TPGMModeFra(FLanguage.get(), p), "PGMModeFra2");
  TestTimeSpn = SpinEdit(p, "TestTimeSpn", 0, 240, 24, 3);
  hLab = Named(new QLabel(p), "hLab");
  ConnectionSettingsFra2 = Named(new TConnectionSettingsFra(p), "ConnectionSettingsFra2");
  SimCardPinEdt = NumericEdit(p, "SimCardPinEdt", 8, 99999999);
  // Created, so code can reach it, but hidden from the page.
  SimCardPinEdt->hide();

  auto* layout = new QVBoxLayout(p);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(5);
  auto* codeLabel = Caption(p, "AccessCodeLa1", AccessCodeEdt);
  auto* accountLabel = Named(new QLabel(p), "AccountLa1");
  accountLabel->setBuddy(AccountNameEdt);
  auto* top = Row({codeLabel, AccessCodeEdt, accountLabel, AccountNameEdt}, true);
  // Inserted at index 2, after the code field, the 16-pixel gap separates the code pair from the
  // account name, which takes the rest of the row.
  top->insertSpacing(2, 16);
  layout->addLayout(top);
  // Telephone grid: column 1 stretches; SMS text grid: columns 1 and 2 share the width.
  StretchColumns(TelephonesForReportingFra->TelephonesGrd, {1});
  StretchColumns(SMSTextFra->SMSTextGrd, {1, 2});
  layout->addWidget(TelephonesForReportingFra);
  layout->addWidget(SMSTextFra);
  layout->addWidget(SmsLanguageFrm1);
  layout->addWidget(PanelTypeFra2);
  layout->addWidget(PGMModeFra2);
  // The page is full: the account number shares the test period's row.
  auto* numberLabel = Named(new QLabel(p), "AccountNrLa1");
  numberLabel->setBuddy(AccountNrEdt);
  numberLabel->setMinimumWidth(kCaptionWidth);  // room for the bold caption of a mark
  auto* testRow =
      Row({Caption(p, "TestTimeLa1", TestTimeSpn), TestTimeSpn, hLab, numberLabel, AccountNrEdt});
  // Index 3 is after hLab, so the 32-pixel gap comes before the account number's caption.
  testRow->insertSpacing(3, 32);
  layout->addLayout(testRow);
  layout->addWidget(ConnectionSettingsFra2);
  layout->addStretch(1);
}

void TMainFormFrm::BuildV2Pages() {
  QWidget* p = Scrolled(settingsTb1);
  p->setMaximumWidth(kWidestForm);
  AccessCodeEd1 = NumericEdit(p, "AccessCodeEd1", 4, 9999);
  AccountNrEd1 = NumericEdit(p, "AccountNrEd1", 4, 9999);
  AccountNameEd2 = Named(new QLineEdit(p), "AccountNameEd2");
  SmsLanguageFrm2 = Named(new TSmsLanguageFrm(p), "SmsLanguageFrm2");
  PanelTypeFra1 = Named(new TPanelTypeFra(p), "PanelTypeFra1");
  PGMModeFra1 = Named(new TPGMModeFra(FLanguage.get(), p), "PGMModeFra1");
  TestTimeSp1 = SpinEdit(p, "TestTimeSp1", 0, 240, 24, 3);
  hLa1 = Named(new QLabel(p), "hLa1");
  callTimesSpn = SpinEdit(p, "callTimesSpn", 1, 9, 1, 2);
  ConnectionSettingsFra1 = Named(new TConnectionSettingsFra(p), "ConnectionSettingsFra1");
  ComportSettingsFra1 = Named(new TComportSettingsFra(p), "ComportSettingsFra1");
  LanguageSelectionComboBoxFra1 =
      Named(new TLanguageSelectionComboBoxFra(p), "LanguageSelectionComboBoxFra1");
  // Created on this page but hidden; the visible port and language settings are the shared page's.
  ComportSettingsFra1->hide();
  LanguageSelectionComboBoxFra1->hide();

  auto* layout = new QVBoxLayout(p);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(6);
  layout->addLayout(Row({Caption(p, "AccessCodeLa2", AccessCodeEd1), AccessCodeEd1}));
  layout->addLayout(Row({Caption(p, "AccountNrLa2", AccountNrEd1), AccountNrEd1}));
  layout->addLayout(Row({Caption(p, "AccountLa2", AccountNameEd2), AccountNameEd2}, true));
  layout->addWidget(SmsLanguageFrm2);
  layout->addWidget(PanelTypeFra1);
  layout->addWidget(PGMModeFra1);
  layout->addLayout(Row({Caption(p, "TestTimeLa2", TestTimeSp1), TestTimeSp1, hLa1}));
  layout->addLayout(Row({Caption(p, "callTimesLa1", callTimesSpn), callTimesSpn}));
  layout->addSpacing(8);
  layout->addWidget(ConnectionSettingsFra1);
  layout->addStretch(1);

  QWidget* n = Scrolled(notificationsTbs);
  // The frame fills the page with stretch 1 and, unlike the other pages, is not capped at
  // kWidestForm; ShowPhonesAsStored reads its phone editors.
  notificationsFrame1 = Named(new TnotificationsFrame(FLanguage.get(), n), "notificationsFrame1");
  auto* matrix = new QVBoxLayout(n);
  matrix->setContentsMargins(0, 4, 0, 0);
  matrix->addWidget(notificationsFrame1, 1);
}

void TMainFormFrm::BuildSharedPages() {
  QWidget* p = Scrolled(SettingsTbs);
  p->setMaximumWidth(kWidestForm);
  ComportSettingsFra2 = Named(new TComportSettingsFra(p), "ComportSettingsFra2");
  LanguageSelectionComboBoxFra2 =
      Named(new TLanguageSelectionComboBoxFra(p), "LanguageSelectionComboBoxFra2");
  // Same minimum as DatabaseLab, so the language choice and the database field start in one
  // column.
  LanguageSelectionComboBoxFra2->LanguageLab->setMinimumWidth(kCaptionWidth);
  // Where the records of device operations are kept.
  RecordsGrb = Named(new QGroupBox(p), "RecordsGrb");
  DatabaseLab = Named(new QLabel(RecordsGrb), "DatabaseLab");
  DatabaseLab->setMinimumWidth(kCaptionWidth);
  DatabaseEdt = Named(new QLineEdit(RecordsGrb), "DatabaseEdt");
  DatabaseEdt->setPlaceholderText("postgresql://user@host:5432/records");
  DatabaseLab->setBuddy(DatabaseEdt);
  DatabaseNoteLab = Named(new QLabel(RecordsGrb), "DatabaseNoteLab");
  DatabaseNoteLab->setWordWrap(true);
  // Caption and field in row 0, the field taking the spare width; the note spans both columns
  // below.
  auto* records = new QGridLayout(RecordsGrb);
  records->addWidget(DatabaseLab, 0, 0);
  records->addWidget(DatabaseEdt, 0, 1);
  records->addWidget(DatabaseNoteLab, 1, 0, 1, 2);
  records->setColumnStretch(1, 1);
  // editingFinished fires on Enter or when focus leaves, not on each keystroke.
  connect(DatabaseEdt, &QLineEdit::editingFinished, this, [this] { DatabaseEdtChange(); });
  auto* layout = new QVBoxLayout(p);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(ComportSettingsFra2);
  layout->addWidget(LanguageSelectionComboBoxFra2);
  layout->addWidget(RecordsGrb);
  layout->addStretch(1);
  // Both port frames share the window's one port lister.
  for (TComportSettingsFra* frame : {ComportSettingsFra1, ComportSettingsFra2})
    frame->SetPortLister(&FPortLister);

  QWidget* f = Scrolled(FirmwareTbs);
  FirmwareFra = Named(new TFirmwareFra(f), "FirmwareFra");
  auto* firmware = new QVBoxLayout(f);
  firmware->setContentsMargins(8, 8, 8, 8);
  firmware->addWidget(FirmwareFra);
  // The window's handler takes the browse button and forwards it.
  disconnect(FirmwareFra->BrowseFirmFileBtn, nullptr, FirmwareFra, nullptr);
  connect(FirmwareFra->BrowseFirmFileBtn, &QPushButton::clicked, this,
          [this] { FirmwareFraBrowseFirmFileBtnClick(); });

  // The history page goes straight into its sheet, not through Scrolled.
  HistoryFra = Named(new THistoryPage(HistoryTbs), "HistoryFra");
  auto* history = new QVBoxLayout(HistoryTbs);
  history->setContentsMargins(8, 8, 8, 8);
  history->addWidget(HistoryFra);
}

void TMainFormFrm::BuildStatusBar(QWidget* client) {
  BottomPnl = Named(new QFrame(client), "BottomPnl");
  BottomPnl->setFixedHeight(kStatusHeight);
  BottomPnl->setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(BottomPnl);
  row->setContentsMargins(2, 0, 8, 0);
  // Fixed-width panels for device, serial and version, left of the labels.
  auto panel = [this, row](const char* name, int width) {
    auto* p = Named(new TPanel(BottomPnl), name);
    p->setFixedWidth(width);
    row->addWidget(p);
    return p;
  };
  StatusDevPanel = panel("StatusDevPanel", 100);
  StatusSNPanel = panel("StatusSNPanel", 130);
  StatusVerPanel = panel("StatusVerPanel", 110);
  // Shows the bold changed count that UpdateChangeMarks sets, empty when nothing changed.
  NoLangChangedLab = Named(new QLabel(BottomPnl), "NoLangChangedLab");
  NoLangChangedLab->setStyleSheet("font-weight: bold");
  row->addWidget(NoLangChangedLab);
  // Holds ShowStatusInfo's text: the port and shown file, or a feedback for a few seconds; it
  // takes the spare width of the row.
  NoLangInfoLab = Named(new QLabel(BottomPnl), "NoLangInfoLab");
  // A long feedback must not keep the window from becoming narrow.
  NoLangInfoLab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(NoLangInfoLab, 1);
  NoLangRecordsLab = Named(new QLabel(BottomPnl), "NoLangRecordsLab");
  row->addWidget(NoLangRecordsLab);
  ConnectedLab = Named(new QLabel(BottomPnl), "ConnectedLab");
  // Last in the row, aligned to the right edge.
  ConnectedLab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(ConnectedLab);
}

void TMainFormFrm::BuildDebugPanel(QWidget* client) {
  // Never visible: a diagnostic panel for packets and timings.
  DebugPanel = Named(new QFrame(client), "DebugPanel");
  DebugMemo = Named(new QPlainTextEdit(DebugPanel), "DebugMemo");
  Edit1 = Named(new QLineEdit(DebugPanel), "Edit1");
  ParseBtn = Named(new QPushButton(DebugPanel), "ParseBtn");
  Button1 = Named(new QPushButton(DebugPanel), "Button1");
  Button2 = Named(new QPushButton(DebugPanel), "Button2");
  Button3 = Named(new QPushButton(DebugPanel), "Button3");
  auto* layout = new QVBoxLayout(DebugPanel);
  layout->addWidget(DebugMemo, 1);
  layout->addWidget(Edit1);
  layout->addLayout(Row({ParseBtn, Button1, Button2, Button3}));
  connect(ParseBtn, &QPushButton::clicked, this, [this] { ParseBtnClick(); });
  // Asks for the status into a local identity that is then dropped; only a failure is reported.
  connect(Button1, &QPushButton::clicked, this, [this] {
    TDeviceIdentity identity;
    if (!FSession->Status(identity)) FMessages.ShowMessage("Can not get status");
  });
  connect(Button2, &QPushButton::clicked, this, [this] { FSession->Connect(); });
  connect(Button3, &QPushButton::clicked, this, [this] { FSession->Read("123400", false); });
  // Hidden, so in the middle row its share of the width goes to the pages.
  DebugPanel->hide();
}
