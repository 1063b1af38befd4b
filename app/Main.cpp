#include "app/Main.h"

#include "app/ValueRuleBinding.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "app/AccessibleNames.h"
#include "app/MainLayout.h"
#include "app/Q_About.h"
#include "app/Q_WaitForm.h"
#include "app/WindowPlacement.h"
#include "codec/Protocol.h"
#include "i18n/TreeItemKey.h"
#include "platform/NetworkPortName.h"
#include "platform/PortPreference.h"
#include "platform/Registry.h"
#include "platform/Text.h"

using namespace vx8_main_layout;

namespace {

const char kSettingsFilter[] = "Q settings (*.qst)|*.qst|All files (*.*)|*.*";
const char kPdfFilter[] = "PDF (*.pdf)|*.pdf|All files (*.*)|*.*";

// The registered window message "ShowMessage": one id for the program.
QEvent::Type ShowMessageMsg() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

class TShowMessageEvent : public QEvent {
 public:
  explicit TShowMessageEvent(std::string text) : QEvent(ShowMessageMsg()), Text(std::move(text)) {}
  const std::string Text;
};

}  // namespace

TMainFormFrm::TMainFormFrm(const TMainFormServices& services, QWidget* parent)
    : QMainWindow(parent),
      MainComPort(services.ComPort),
      FServices(services),
      FMessages(*services.Messages),
      FPortLister(services.PortLister) {
  // The language comes before any control, so every control is born into it.
  FLanguage = std::make_unique<TQLanguage>(FMessages, services.ProgramDir);
  FLanguage->SystemLanguages = services.SystemLanguages;
  FLanguage->LoadLanguage(TQLanguage::kFileName);
  FQtTranslation.Apply(FLanguage->TranslateToQ("QtLocale"));
  InstallAccessibleNames();  // before any control is asked for its name
  BuildControls();
  FormCreate();
}

TMainFormFrm::~TMainFormFrm() {
  FormDestroy();
}

// ---------------------------------------------------------------- life cycle

void TMainFormFrm::FormCreate() {
  FInterfaceVersion = "1";
  OpenSettingsDialog = {"Load settings",
                        kSettingsFilter,
                        "qst",
                        TFileDialogOptions::HideReadOnly | TFileDialogOptions::PathMustExist |
                            TFileDialogOptions::FileMustExist | TFileDialogOptions::EnableSizing,
                        {},
                        {}};
  SaveSettingsDialog = {"Save settings",
                        kSettingsFilter,
                        "qst",
                        TFileDialogOptions::OverwritePrompt | TFileDialogOptions::HideReadOnly |
                            TFileDialogOptions::PathMustExist | TFileDialogOptions::EnableSizing,
                        {},
                        {}};
  ExportPdfDialog.Filter = kPdfFilter;
  ExportPdfDialog.DefaultExt = "pdf";
  ExportPdfDialog.Flags = TFileDialogOptions::OverwritePrompt | TFileDialogOptions::HideReadOnly |
                          TFileDialogOptions::PathMustExist | TFileDialogOptions::EnableSizing;
  OpenLastBtn->setEnabled(false);
  // FPanelTypeList and FSmsLanguageList are members, empty from the start.
  FirmwareFra->OnBusy = [this](bool busy) { FirmwareBusyChanged(busy); };
  FirmwareFra->OnUploaded = [this] { FirmwareUploaded(); };
  connect(MainComPort, &TSerialPort::ErrorOccurred, this,
          [this](const QString& error) { PortFailed(error); });
  ShowMessageMsg();
  TranslateTreeItems();
  FLanguage->RegisterForm(this);
  NameStatusPanels();
  ShowValueRules(*this, *FLanguage);
  SetSettingsLoaded(false);
  FSettingsFile = std::make_unique<TSettingsFile>();
  FSession = std::make_unique<TDeviceSession>(
      *MainComPort, *FServices.Pump, [this](const TPacket& packet) { StorePacket(packet); }, this);
  FRecords = std::make_unique<TRecords>();
  FRecords->SendLater = true;
  // Records that cannot be kept where they should stop no command; each
  // problem is said once, after the command (the sender's on this thread).
  QPointer<TMainFormFrm> window(this);
  FRecords->Said = [window](TRecords::TNotice notice, const QString& where, const QString& reason) {
    QMetaObject::invokeMethod(
        window, [window, notice, where, reason] { window->RecordsNotice(notice, where, reason); },
        Qt::QueuedConnection);
  };
  FRecords->Queued = [this] {
    if (FSender) FSender->Wake();
  };
  FSessionJournal = std::make_unique<TSessionJournal>(*FSession, *FRecords, "VX8config");
  HistoryFra->SetSource(&FRecords->History());
  HistoryFra->SetLanguage(FLanguage.get());
  HistoryFra->EditorValues = [this] { return CurrentValues(); };
  HistoryFra->Generation = [this] { return FInterfaceVersion == "2" ? 2 : 1; };
  HistoryFra->OpenConfiguration = [this](const TJournalRow& row, const TConfiguration& c) {
    OpenConfiguration(row, c);
  };
  FirmwareFra->Session = FSession.get();
  FirmwareFra->Messages = &FMessages;
  FirmwareFra->Language = FLanguage.get();
  FirmwareFra->AccessCode = [this] { return SessionAccessCode; };
  FirmwareFra->ConnectionLostText = [this] { return ConnectionLostText(); };
  FBinding = std::make_unique<TParameterBinding>(this);
  FParams = std::make_unique<TDataNodeHandler>();
  WatchEditors();
  LoadPreferences();
  PlaceWindow();
  StartRecords();
  ApplyInterfaceVersion(FInterfaceVersion == "2" ? "2" : "1");
  UpdateConnectionState(false);
  ShowStatusInfo();
  if (FServices.PortLister) {
    FPortWatcher = std::make_unique<TPortWatcher>(FPortLister);
    connect(FPortWatcher.get(), &TPortWatcher::PortsChanged, this,
            [this](const QStringList& ports) { RefreshPortList(ports); });
  }
  FPortLister.Started();
  qApp->installEventFilter(this);
}

void TMainFormFrm::closeEvent(QCloseEvent* event) {
  // An upload cut off half-way can leave the device without working
  // firmware: it is ended only on the user's word.
  if (FFirmwareCommand && !FCloseRequested &&
      !FMessages.AskYesNo(FLanguage->Translate("Confirm"),
                          FLanguage->Translate("ConfirmCloseDuringUpload"))) {
    event->ignore();
    return;
  }
  if (CommandRunning()) {
    // Nothing is freed under a running command: it is ended through the
    // link, and the window closes once it has returned.
    event->ignore();
    FCloseRequested = true;
    FSession->Cancel();
    if (FOpenDialog) FOpenDialog->reject();
    return;
  }
  if (!FCloseRequested) {
    TCommandScope question(*this);
    if (!MayDropChanges(TDropKind::Replaced)) {
      event->ignore();
      return;
    }
  }
  FormClose();
  QMainWindow::closeEvent(event);
}

void TMainFormFrm::FormClose() {
  if (FConnected) DisconnectPort();
}

void TMainFormFrm::FormDestroy() {
  qApp->removeEventFilter(this);
  // The wait window goes first, while the controls it unlocks still exist.
  delete QWaitFrm.data();
  QWaitFrm = nullptr;
  SavePreferences();
  KeepWindowPlacement();
  FreeTreeItemKeys();
  FSettingsFile.reset();
  FParams.reset();
  FSender.reset();
  FSessionJournal.reset();
  FSession.reset();
  FRecords.reset();
}

// ---------------------------------------------------------------- preferences

void TMainFormFrm::LoadPreferences() {
  [this] {
    TRegistry registry;
    if (!registry.OpenKey(kPreferencesKey, false)) return;
    // A value of the wrong type ends the reading there.
    if (registry.ValueExists("Remember")) {
      const auto remember = registry.ReadInteger("Remember");
      if (!remember) return;
      ConnectionSettingsFra2->SetSaveAccessCode(*remember != 0);
      ConnectionSettingsFra1->SetSaveAccessCode(*remember != 0);
    }
    if (registry.ValueExists("ReadAfterConnect")) {
      const auto read = registry.ReadInteger("ReadAfterConnect");
      if (!read) return;
      ConnectionSettingsFra2->SetReadAfterConnect(*read != 0);
      ConnectionSettingsFra1->SetReadAfterConnect(*read != 0);
    }
    if (ConnectionSettingsFra2->SaveAccessCode() && registry.ValueExists("AccessCode")) {
      const auto code = registry.ReadString("AccessCode");
      if (!code) return;
      SessionAccessCode = *code;
    } else {
      SessionAccessCode = kDefaultAccessCode;
    }
    if (registry.ValueExists("InterfaceVersion")) {
      const auto version = registry.ReadString("InterfaceVersion");
      if (!version) return;
      FInterfaceVersion = *version;
    } else {
      FInterfaceVersion = "1";
    }
  }();
  FDatabase = PreferredDatabase();
  DatabaseEdt->setText(FDatabase);
  LoadPortName(*MainComPort, "MainComport");
  for (TComportSettingsFra* frame : {ComportSettingsFra2, ComportSettingsFra1}) {
    frame->SetComPort(MainComPort);
    frame->SetDescription(QString());
  }
}

void TMainFormFrm::SavePreferences() {
  TRegistry registry;
  if (!registry.OpenKey(kPreferencesKey, false)) return;
  const bool remember = FConnectionSettings->SaveAccessCode();
  if (!registry.WriteInteger("Remember", remember ? 1 : 0)) return;
  if (remember && !registry.WriteString("AccessCode", SessionAccessCode)) return;
  if (!registry.WriteInteger("ReadAfterConnect",
                             FConnectionSettings->GetReadAfterConnect() ? 1 : 0))
    return;
  registry.WriteString("InterfaceVersion", FInterfaceVersion);
}

void TMainFormFrm::PlaceWindow() {
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  if (const std::optional<TWindowPlacement> saved = LoadWindowPlacement()) {
    setGeometry(FitOnScreens(saved->Normal, screens, minimumSize()));
    if (saved->Maximized) setWindowState(windowState() | Qt::WindowMaximized);
    return;
  }
  // A first start: the window's own size, unless the screen is smaller; the
  // system places it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect room = screen->availableGeometry();
    const QRect start(room.topLeft() + QPoint(kFrameSide, kFrameTop), size());
    resize(FitOnScreens(start, {room}, minimumSize()).size());
  }
  FStartSize = size();
}

void TMainFormFrm::KeepWindowPlacement() {
  const TWindowPlacement placement{normalGeometry(), isMaximized()};
  if (!placement.Normal.isValid()) return;
  // A profile without preferences gets none for a window left as it came.
  TRegistry registry;
  if (!registry.OpenKey(kPreferencesKey, false) && !placement.Maximized &&
      placement.Normal.size() == FStartSize)
    return;
  SaveWindowPlacement(placement);
}

// ---------------------------------------------------------------- generations

void TMainFormFrm::ApplyInterfaceVersion(const std::string& version) {
  const bool v2 = version == "2";
  FreeTreeItemKeys();
  MainTreeView->clear();
  for (const auto& item : v2 ? std::vector<TTreeItem>(std::begin(kV2Items), std::end(kV2Items))
                             : std::vector<TTreeItem>(std::begin(kV1Items), std::end(kV1Items)))
    MainTreeView->addTopLevelItem(new QTreeWidgetItem(QStringList(item.Key)));
  TranslateTreeItems();

  FParams = std::make_unique<TDataNodeHandler>();
  FSmsLanguageSel = v2 ? SmsLanguageFrm2 : SmsLanguageFrm1;
  FPanelTypeSel = v2 ? PanelTypeFra1 : PanelTypeFra2;
  FPGMModeSel = v2 ? PGMModeFra1 : PGMModeFra2;
  TConnectionSettingsFra* const before = FConnectionSettings;
  FConnectionSettings = v2 ? ConnectionSettingsFra1 : ConnectionSettingsFra2;
  // The program's own preferences are no device settings: each generation
  // has its page of them, and they go with the user to the other one.
  if (before && before != FConnectionSettings) {
    FConnectionSettings->SetSaveAccessCode(before->SaveAccessCode());
    FConnectionSettings->SetReadAfterConnect(before->GetReadAfterConnect());
  }
  FComportSettings = ComportSettingsFra2;
  FLanguageSel = LanguageSelectionComboBoxFra2;
  FHomePage = v2 ? SettingsTbs : TextSMSReportingTbs;

  FBinding->AddStatusNodes(*FParams);
  if (v2)
    FBinding->BuildV2Map(*FParams);
  else
    FBinding->BuildV1Map(*FParams);
  ResetEditors();
  NameForScreenReaders(*this, *FLanguage);  // the grids' cells are new
  if (!FLanguageSel->OnLanguageChanged)
    FLanguageSel->OnLanguageChanged = [this](TQLanguage*) { LanguageChanged(); };
  if (!FLanguageSel->Language) FLanguageSel->SetLanguage(FLanguage.get());
  FPGMModeSel->FillPgmModes();
  FInterfaceVersion = version;
  // The other generation's values are gone: nothing is owed for them.
  ClearChangeMarks(*this);
  FMarks.DropBaseline();
  FMarks.DropSaved();
  FFileValues.reset();
  FMarks.SetClean(CurrentValues(), TReferenceKind::Clean);
  UpdateChangeMarks();
  ShowPage(FHomePage);
  MainTreeView->clearSelection();
  MainTreeView->setCurrentItem(nullptr);
}

void TMainFormFrm::ResetEditors() {
  AccessCodeEdt->setText("0");
  AccessCodeEd1->setText("0");
  AccountNrEdt->setText("0000");
  AccountNrEd1->setText("0000");
  AccountNameEdt->clear();
  AccountNameEd2->clear();
  for (TChoiceListFrame* selector : std::initializer_list<TChoiceListFrame*>{
           SmsLanguageFrm1, SmsLanguageFrm2, PanelTypeFra2, PanelTypeFra1})
    selector->List->clear();
  PGMModeFra2->PGMCmb->clear();
  PGMModeFra1->PGMCmb->clear();
  TestTimeSpn->setValue(24);
  TestTimeSp1->setValue(24);
  callTimesSpn->setValue(1);
  TelephonesForReportingFra->ResetGrids();
  SMSTextFra->ResetGrids();
  notificationsFrame1->ResetGrids();
}

// ---------------------------------------------------------------- tree and pages

void TMainFormFrm::TranslateTreeItems() {
  for (int i = 0; i < MainTreeView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = MainTreeView->topLevelItem(i);
    if (item->data(0, kTreeItemKeyRole).toString().isEmpty())
      item->setData(0, kTreeItemKeyRole, item->text(0));
    if (FLanguage)
      item->setText(0, FLanguage->TranslateToQ(FromQ(item->data(0, kTreeItemKeyRole).toString())));
  }
}

void TMainFormFrm::FreeTreeItemKeys() {
  for (int i = 0; i < MainTreeView->topLevelItemCount(); ++i)
    MainTreeView->topLevelItem(i)->setData(0, kTreeItemKeyRole, QVariant());
}

void TMainFormFrm::MainTreeViewChange() {
  const QList<QTreeWidgetItem*> selected = MainTreeView->selectedItems();
  if (selected.isEmpty()) return;
  const QString key = selected.front()->data(0, kTreeItemKeyRole).toString();
  if (key.isEmpty()) return;
  TTabSheet* page = EmptyTbs;
  for (const TTreeItem& item : kAllPages)
    if (key == item.Key)
      page = MainPageControl->findChild<TTabSheet*>(item.Page, Qt::FindDirectChildrenOnly);
  ShowPage(page ? page : EmptyTbs);
}

void TMainFormFrm::ShowPage(TTabSheet* page) {
  MainPageControl->setCurrentWidget(page);
}

void TMainFormFrm::RefreshPortList(const QStringList& ports) {
  FComportSettings->RefreshPortList(ports);
}

void TMainFormFrm::LanguageChanged() {
  FPGMModeSel->FillPgmModes();
  notificationsFrame1->UpdatePhoneHints();
  // The form translation gave every control its form caption; those that
  // tell a state or were written by the program are written again.
  ShowStateCaptions();
  NameStatusPanels();
  notificationsFrame1->ShowRowLabels();
  NameForScreenReaders(*this, *FLanguage);
  FirmwareFra->ShowProgress();
  HistoryFra->Retranslate();
  FQtTranslation.Apply(FLanguage->TranslateToQ("QtLocale"));
  ClearChangeMarks(*this);
  ShowValueRules(*this, *FLanguage);
  UpdateChangeMarks();
  ShowStatusInfo();
}

void TMainFormFrm::ShowStateCaptions() {
  ConnectDisconnectBtn->setText(FLanguage->TranslateToQ(FConnected ? "Disconnect" : "Connect"));
  ConnectedLab->setText(FLanguage->TranslateToQ(FConnected ? "Connected" : "Disconnected"));
}

void TMainFormFrm::NameStatusPanels() {
  StatusDevPanel->setAccessibleName(FLanguage->TranslateToQ("RuleDev"));
  StatusSNPanel->setAccessibleName(FLanguage->TranslateToQ("RuleSerNr"));
  StatusVerPanel->setAccessibleName(FLanguage->TranslateToQ("RuleVerNr"));
}

void TMainFormFrm::ShowPortMessage(const std::string& key) {
  const QString port = FLanguage->TranslateToQ("PortInMessage").arg(MainComPort->PortName());
  const std::string text =
      key == "ErrorOpenComport" && IsNetworkPortName(MainComPort->PortName())
          ? FromQ(FLanguage->TranslateToQ("ErrorOpenNetworkPort").arg(MainComPort->ErrorString()))
          : FLanguage->Translate(key);
  FMessages.ShowMessage(text + "\n\n" + FromQ(port));
}

std::string TMainFormFrm::ConnectionLostText() const {
  if (!IsNetworkPortName(MainComPort->PortName()) || MainComPort->ErrorString().isEmpty())
    return FLanguage->Translate("NoConnectionToObject");
  return FromQ(FLanguage->TranslateToQ("NetworkConnectionLost").arg(MainComPort->ErrorString()));
}

// ---------------------------------------------------------------- states

void TMainFormFrm::SetSettingsLoaded(bool loaded) {
  FSettingsLoaded = loaded;
  if (loaded && FConnected) WriteBtn->setEnabled(true);
}

void TMainFormFrm::FirmwareBusyChanged(bool busy) {
  const std::initializer_list<QWidget*> commands{ConnectDisconnectBtn,
                                                 ReadBtn,
                                                 OpenLastBtn,
                                                 WriteBtn,
                                                 OpenBtn,
                                                 SaveBtn,
                                                 StatusBtn,
                                                 FConnectionSettings->RestoreBtn,
                                                 SettingsTbs};
  if (busy) {
    // An upload is a command: nothing else starts meanwhile.
    FFirmwareCommand = std::make_unique<TCommandScope>(*this);
    FStatesBeforeUpload.clear();
    for (QWidget* control : commands)
      FStatesBeforeUpload.emplace_back(control, !control->testAttribute(Qt::WA_ForceDisabled));
    for (QWidget* control : commands) control->setEnabled(false);
    return;
  }
  // Each command comes back as it was: Write stays off when nothing was read
  // in this connection, or it would send the reset editors.
  for (const auto& [control, enabled] : FStatesBeforeUpload) control->setEnabled(enabled);
  FStatesBeforeUpload.clear();
  // The connection may have gone during the upload (the device aborted):
  // then the device's commands stay off, or Read would wait for nothing.
  if (!FConnected) {
    for (QWidget* control : std::initializer_list<QWidget*>{ReadBtn, WriteBtn, StatusBtn,
                                                            FConnectionSettings->RestoreBtn})
      control->setEnabled(false);
  }
  FFirmwareCommand.reset();
}

// ---------------------------------------------------------------- registries

void TMainFormFrm::StorePacket(const TPacket& packet) {
  ::StorePacket(
      packet, {FParams.get(), &FPanelTypeList, &FSmsLanguageList, FPanelTypeSel, FSmsLanguageSel});
}

TPacketDataArray TMainFormFrm::Gather(char group) const {
  return ::Gather(*FParams, group);
}

// ---------------------------------------------------------------- the link's owner

bool TMainFormFrm::DebugMemoVisible() const {
  return DebugMemo->isVisible();
}

void TMainFormFrm::DebugMemoAdd(const std::string& line) {
  DebugMemo->appendPlainText(ToQ(line));
}

void TMainFormFrm::LogBytes(const std::string& title, const TByteArray& bytes) {
  if (!DebugMemoVisible()) return;
  DebugMemoAdd(title + ":");
  std::string hex;
  char cell[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(cell, sizeof cell, "%02X ", b);
    hex += cell;
  }
  DebugMemoAdd(hex);
}

void TMainFormFrm::PostDeferredMessage(const std::string& text) {
  // A running command's message box would show it first, before the
  // command's own reason: it waits for the command.
  if (CommandRunning()) {
    FHeldMessages.push_back(text);
    return;
  }
  QCoreApplication::postEvent(this, new TShowMessageEvent(text));
}

void TMainFormFrm::ShowHeldMessages() {
  const std::vector<std::string> held = std::move(FHeldMessages);
  FHeldMessages.clear();
  for (const std::string& text : held) FMessages.ShowMessage(text);
}

void TMainFormFrm::ReleaseHeldMessages() {
  const std::vector<std::string> held = std::move(FHeldMessages);
  FHeldMessages.clear();
  for (const std::string& text : held)
    QCoreApplication::postEvent(this, new TShowMessageEvent(text));
}

bool TMainFormFrm::event(QEvent* event) {
  if (event->type() == ShowMessageMsg()) {
    if (!FCloseRequested) FMessages.ShowMessage(static_cast<TShowMessageEvent*>(event)->Text);
    return true;
  }
  return QMainWindow::event(event);
}

void TMainFormFrm::ParseBtnClick() {
  const TPacket packet = TPacketParser().Decode(HexTextToBytes(FromQ(Edit1->text())));
  DebugMemo->clear();
  DebugMemoAdd(packet.Command);
  StorePacket(packet);
}

// ---------------------------------------------------------------- keys

bool TMainFormFrm::eventFilter(QObject* watched, QEvent* event) {
  // Seen whatever has the focus, and never consumed. A key reaches the
  // program's window (QWindow) once and then travels from the focused control
  // up to its parents; it is taken at the window, so exactly once.
  //
  // A command runs inside this call. A filter installed meanwhile (the menu
  // bar's, once its menu is opened) shifts the application's list of
  // filters, and Qt then hands the same key press to this one again once
  // the command has returned: that must not start the command once more.
  if (event != FKeyPressHandled) FKeyPressHandled = nullptr;
  if (event->type() == QEvent::KeyPress && watched->isWindowType() && !FKeyPressHandled) {
    ApplicationEvents1Message(static_cast<QKeyEvent*>(event));
    FKeyPressHandled = event;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainFormFrm::ClickIfEnabled(QPushButton* button) {
  // The button's own enabled property decides, also while the wait window
  // still locks the toolbar; but no command starts while another runs, or
  // while one of its dialogs is up.
  if (!button || CommandRunning() || button->testAttribute(Qt::WA_ForceDisabled)) return;
  emit button->clicked();
}

void TMainFormFrm::ApplicationEvents1Message(QKeyEvent* key) {
  if (key->isAutoRepeat()) return;  // one command per key press, however long it is held
  switch (key->key()) {
    case Qt::Key_F2:
    case Qt::Key_F8:
      ClickIfEnabled(ConnectDisconnectBtn);
      break;
    case Qt::Key_F3:
      ClickIfEnabled(OpenBtn);
      break;
    case Qt::Key_F4:
      ClickIfEnabled(OpenLastBtn);
      break;
    case Qt::Key_F5:
      ClickIfEnabled(SaveBtn);
      break;
    case Qt::Key_F6:
      ClickIfEnabled(WriteBtn);
      break;
    case Qt::Key_F7:
      ClickIfEnabled(ReadBtn);
      break;
    case Qt::Key_F9:
      ClickIfEnabled(FirmwareStartButton());
      break;
    case Qt::Key_F11:
      ClickIfEnabled(FConnectionSettings->RestoreBtn);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- wait window

void TMainFormFrm::ShowWaitWindow() {
  if (!QWaitFrm) {
    // It goes when the command has returned, whatever the link's status says
    // (an answer nobody waited for must not keep the window locked).
    QWaitFrm = new TQWaitFrm(
        {[this] { return !FSession->Busy(); }, [this](bool lock) { LockMainControls(lock); },
         [this] { FSession->Cancel(); }},
        FLanguage.get(), centralWidget());
  }
  FLanguage->RegisterForm(QWaitFrm);
  const QSize client = centralWidget()->size();
  QWaitFrm->move(std::max(0, (client.width() - QWaitFrm->width()) / 2),
                 std::max(0, (client.height() - QWaitFrm->height()) / 2));
  QWaitFrm->CancelBtn->setEnabled(true);
  LockMainControls(true);
  QWaitFrm->show();
  QWaitFrm->raise();
}

void TMainFormFrm::CloseWaitWindow() {
  if (QWaitFrm) QWaitFrm->Dismiss();
}

void TMainFormFrm::LockMainControls(bool lock) {
  ButtonsPnl->setEnabled(!lock);
  MainPageControl->setEnabled(!lock);
  MainTreeView->setEnabled(!lock);
}
