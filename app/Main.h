#pragma once
// The program's one window: the toolbar, the tree that selects the pages of
// both device generations' editors, the status bar, the menu, and
// everything that lives as long as the program: the serial port, the device
// link, the three parameter registries and the settings file object.
//
// This header declares the whole window; its behaviour is split by subject:
// Main.cpp (start-up, layout, preferences, generations, pages, keys, states),
// MainWorkflow.cpp (connect, status, read, write, restore), MainFiles.cpp
// (settings files, recent files and the firmware page's hook), MainChanges.cpp
// (changed values), MainCompare.cpp (the compare view), MainRecords.cpp (the
// records and the History's configurations), MainSheet.cpp (the configuration
// sheet: print and PDF) and MainHandOver.cpp (a file handed over by a second
// start).

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ChangeMarks.h"
#include "app/HistoryPage.h"
#include "app/ParameterBinding.h"
#include "app/StartPortLister.h"
#include "app/ValuePlaces.h"
#include "editors/ComportSettingsFrame.h"
#include "editors/ConnectionSettingsFrame.h"
#include "editors/NumEdit.h"
#include "editors/PGMModeFrame.h"
#include "editors/PanelTypeFrame.h"
#include "editors/SMSTextFrame.h"
#include "editors/SmsLanguageFrame.h"
#include "editors/TelephonesForReportingFrame.h"
#include "editors/notificationsFram.h"
#include "firmware/FirmwareFrame.h"
#include "i18n/LanguageSelectionComboBoxFrame.h"
#include "i18n/Q_Language.h"
#include "i18n/QtTranslation.h"
#include "journal/SessionJournal.h"
#include "link/DeviceSession.h"
#include "model/DataNodeHandler.h"
#include "platform/EventPump.h"
#include "platform/MessageService.h"
#include "platform/ModalRunner.h"
#include "platform/Panel.h"
#include "platform/PortWatcher.h"
#include "platform/SerialPort.h"
#include "platform/SpinEdit.h"
#include "platform/TabSheet.h"
#include "settings/Q_SettingsFile.h"
#include "store/OutboxSender.h"
#include "store/Records.h"

class QPrinter;
class TFindSettingBox;
struct TSheetInput;

// What the window is given rather than makes: the platform services, so tests
// can give fakes.
struct TMainFormServices {
  TMessageService* Messages = nullptr;
  TModalRunner* Modal = nullptr;
  TSerialPort* ComPort = nullptr;  // MainComPort; not owned
  TPortLister* PortLister = nullptr;
  TEventPump* Pump = nullptr;
  QString ProgramDir;  // where "QLanguage.lng" lies; the program's own folder if empty
  // The desktop's languages, most preferred first: the first start speaks
  // the first a language file has (else English).
  QStringList SystemLanguages;
};

class TMainFormFrm : public QMainWindow, public TLinkOwner {
  Q_OBJECT

 public:
  static constexpr const char* kPreferencesKey = "Software\\VX8config";

  explicit TMainFormFrm(const TMainFormServices& services, QWidget* parent = nullptr);
  ~TMainFormFrm() override;

  // Generations, pages and states.
  void ApplyInterfaceVersion(const std::string& version);
  void ResetEditors();
  void UpdateConnectionState(bool connected);
  void SetSettingsLoaded(bool loaded);
  void TranslateTreeItems();
  void FreeTreeItemKeys();
  void MainTreeViewChange();
  void ShowPage(TTabSheet* page);
  // The page as a click on its tree item shows it, the item selected.
  void ShowPageOfTree(TTabSheet* page);
  void RefreshPortList(const QStringList& ports);
  void LanguageChanged();
  // The captions that follow the connection state, in the loaded language.
  void ShowStateCaptions();
  void FirmwareBusyChanged(bool busy);
  void LoadPreferences();
  void SavePreferences();
  // The window's size, place and maximized state from the preferences, on a
  // screen that is present; and kept there at the end.
  void PlaceWindow();
  void KeepWindowPlacement();

  // The parameter maps' operations on this window's registries.
  void StorePacket(const TPacket& packet);
  TPacketDataArray Gather(char group) const;

  // The link's owner.
  void LogBytes(const std::string& title, const TByteArray& bytes) override;
  bool DebugMemoVisible() const override;
  void DebugMemoAdd(const std::string& line) override;
  void DeviceAborted() override;
  // Shows an already translated text once the current event has finished
  // (after the running command's own messages).
  void PostDeferredMessage(const std::string& text);

  // The connection workflow (MainWorkflow.cpp).
  void ConnectDisconnectBtnClick();
  void ConnectPort();
  void DisconnectPort();
  void StatusBtnClick();
  void ReadBtnClick();
  void WriteBtnClick();
  void RestoreBtnClick();
  void ReadFromDevice(bool restore);
  void WriteToDevice();
  // Asks for the access code; false when the user did not confirm, which
  // leaves both arguments as they were.
  bool AskAccessCode(std::string& code, bool& remember);
  // True while a device command or its access code dialog is under way.
  bool CommandRunning() const { return FCommandDepth > 0; }

  // Settings files (MainFiles.cpp).
  void SaveBtnClick();
  void OpenBtnClick();
  void OpenLastBtnClick();
  void FirmwareFraBrowseFirmFileBtnClick();
  void FirmwareUploaded();
  // Opens a settings file as Open does, without asking: a file named at start
  // (Windows Explorer opens .qst files so).
  void OpenSettingsFile(const QString& name);
  // A settings file a second start of the program handed over: asked about
  // as Open asks, then opened (MainHandOver.cpp).
  void OpenHandedOverFile(const QString& name);

  // Changed values (MainChanges.cpp).
  // Marks the editors that differ from the device's values, the title and
  // the count; returns the count.
  int UpdateChangeMarks();
  // The compare view (MainCompare.cpp).
  void CompareMenuMmiClick();
  // A value the compare view takes into the editors; gives what they hold then.
  TSettingValues TakeIntoEditors(const std::string& code, const std::string& value);
  // The status bar: the port and the file, or for a few seconds what the
  // last command did.
  void ShowStatusInfo();
  void ShowFeedback(const QString& text);
  // The values a write or a save would send now.
  TSettingValues CurrentValues() const;
  const TChangeMarks& Marks() const { return FMarks; }
  // The context menu of a field, grid cell or matrix box that shows a
  // setting: its own entries and "Take the device's value". False when the
  // widget shows no setting (its own menu, if any, comes then).
  bool ShowValueMenu(QWidget* receiver, const QPoint& global, const QPoint& local);
  // Puts the value the marks compare with back into one place: a field, a
  // cell, or one box of a flag row.
  void TakeReferenceValue(const TPlacedValue& placed);
  // File > Discard all changes: every value back to what the marks compare
  // with, after the user's word.
  void DiscardAllMenuMmiClick();
  // Ctrl+F: the find box; a match's page is shown and its field focused.
  void FindMenuMmiClick();
  bool FindSettingNext(const QString& text);
  void GoToValue(const TPlacedValue& placed);

  // The configuration sheet of the editors (MainSheet.cpp).
  // File > Print...: the sheet in a print preview with its print button.
  void PrintMenuMmiClick();
  // File > Export PDF...: the sheet as a PDF, where the user chooses.
  void ExportPdfMenuMmiClick();
  // Prints the sheet of the editors' values now on the printer (the preview
  // and its print button use this); gives the number of pages, 0 when it
  // could not be printed.
  int PrintSheet(QPrinter& printer);
  // What the sheet shows: the editors' values in the window's generation,
  // the device's values for the marks, the device while connected.
  TSheetInput SheetInput() const;
  // The name the export proposes: the device's serial, else the settings
  // file's name, else the sheet's title; ".pdf".
  QString SheetFileName() const;

  // The records (MainRecords.cpp).
  // Where they go: the database the Program settings name (empty: this PC's
  // file), said once when it cannot be used or reached.
  void StartRecords();
  // The user changed the database: its password taken out, kept, used.
  void DatabaseEdtChange();
  // The status bar's note: how many entries wait for the shared database.
  void ShowRecordsState();
  // A problem of the records, said once in a message after the command.
  void RecordsNotice(TRecords::TNotice notice, const QString& where, const QString& reason);
  // "Open this configuration" of the History page: the kept values go into
  // the editors as an opened file's do, marked against the device.
  void OpenConfiguration(const TJournalRow& row, const TConfiguration& configuration);
  TRecords& Records() { return *FRecords; }

  // The wait window; with what the command does ("WaitRead"), shown in it
  // with how far it is.
  void ShowWaitWindow();
  void ShowWaitWindow(const char* activity);
  void LockMainControls(bool lock);
  // Takes the wait window away, if one is up, and gives the controls back.
  void CloseWaitWindow();

  // The access code every command sends, six characters.
  std::string SessionAccessCode;

  TSerialPort* MainComPort;
  TFileDialogOptions OpenSettingsDialog;
  TFileDialogOptions SaveSettingsDialog;
  TFileDialogOptions ExportPdfDialog;

  // Read by tests and the workflow.
  TQLanguage& Language() { return *FLanguage; }
  TDeviceSession& Session() { return *FSession; }
  TDataNodeHandler& Params() { return *FParams; }
  TDataNodeHandler& PanelTypeList() { return FPanelTypeList; }
  TDataNodeHandler& SmsLanguageList() { return FSmsLanguageList; }
  const std::string& InterfaceVersion() const { return FInterfaceVersion; }
  bool Connected() const { return FConnected; }
  bool SettingsLoaded() const { return FSettingsLoaded; }
  const QString& LastSettingsFile() const { return FLastSettingsFile; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Components, named as the language file knows them. Tests find them as a
  // user does (tests/support/WindowDriver.h), never by these pointers.
  QFrame* ButtonsPnl;
  QPushButton* ConnectDisconnectBtn;
  QPushButton* ReadBtn;
  QPushButton* OpenLastBtn;
  QPushButton* WriteBtn;
  QPushButton* OpenBtn;
  QPushButton* SaveBtn;
  QPushButton* StatusBtn;
  QPushButton* Button4;
  QTreeWidget* MainTreeView;
  QStackedWidget* MainPageControl;
  TTabSheet* TextSMSReportingTbs;
  TTabSheet* settingsTb1;
  TTabSheet* notificationsTbs;
  TTabSheet* SettingsTbs;
  TTabSheet* FirmwareTbs;
  TTabSheet* EmptyTbs;
  TTabSheet* HistoryTbs;
  THistoryPage* HistoryFra;
  QFrame* BottomPnl;
  TPanel* StatusDevPanel;
  TPanel* StatusSNPanel;
  TPanel* StatusVerPanel;
  QLabel* ConnectedLab;
  QLabel* NoLangChangedLab;
  QLabel* NoLangInfoLab;
  QLabel* NoLangRecordsLab;
  QMenuBar* MainMenu1;
  QMenu* FileMenuMmi;
  QAction* OpenMenuMmi;
  QMenu* RecentMenuMmi;
  QAction* SaveMenuMmi;
  QAction* CompareMenuMmi;
  QAction* DiscardAllMenuMmi;
  QAction* FindMenuMmi;
  QAction* PrintMenuMmi;
  QAction* ExportPdfMenuMmi;
  QAction* NoNameMmi;
  QAction* ExitMenuMmi;
  QMenu* DeviceMenuMmi;
  QMenu* DevicesMenuMmi;
  QAction* VX8v1x1mmi;
  QAction* VX8v2x1mmi;
  QAction* AboutMenuMmi;
  QFrame* DebugPanel;
  QPlainTextEdit* DebugMemo;
  QLineEdit* Edit1;
  QPushButton* ParseBtn;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;

  // The first generation's page.
  TIntEdit* AccessCodeEdt;
  TIntEdit* AccountNrEdt;
  QLineEdit* AccountNameEdt;
  TTelephonesForReportingFra* TelephonesForReportingFra;
  TSMSTextFra* SMSTextFra;
  TSmsLanguageFrm* SmsLanguageFrm1;
  TPanelTypeFra* PanelTypeFra2;
  TPGMModeFra* PGMModeFra2;
  TSpinEdit* TestTimeSpn;
  QLabel* hLab;
  TConnectionSettingsFra* ConnectionSettingsFra2;
  TIntEdit* SimCardPinEdt;
  // The second generation's pages.
  TIntEdit* AccessCodeEd1;
  TIntEdit* AccountNrEd1;
  QLineEdit* AccountNameEd2;
  TSmsLanguageFrm* SmsLanguageFrm2;
  TPanelTypeFra* PanelTypeFra1;
  TPGMModeFra* PGMModeFra1;
  TSpinEdit* TestTimeSp1;
  QLabel* hLa1;
  TSpinEdit* callTimesSpn;
  TConnectionSettingsFra* ConnectionSettingsFra1;
  TComportSettingsFra* ComportSettingsFra1;
  TLanguageSelectionComboBoxFra* LanguageSelectionComboBoxFra1;
  TnotificationsFrame* notificationsFrame1;
  // Both generations' pages.
  TComportSettingsFra* ComportSettingsFra2;
  TLanguageSelectionComboBoxFra* LanguageSelectionComboBoxFra2;
  TFirmwareFra* FirmwareFra = nullptr;
  // The records' database, on the Program settings page.
  QGroupBox* RecordsGrb;
  QLabel* DatabaseLab;
  QLineEdit* DatabaseEdt;
  QLabel* DatabaseNoteLab;

  void BuildControls();
  // The inner widget of a page's scroll area, which holds the page's controls.
  QWidget* Scrolled(TTabSheet* page);
  void BuildToolbar(QWidget* client);
  void BuildMenu();
  void BuildDeviceMenu();
  // The Device menu's captions and states, as the buttons are now.
  void ShowDeviceMenu();
  // File > Recent: the last files opened or saved; a file no longer there
  // is said so and taken off the list.
  void FillRecentMenu();
  void OpenRecentFile(const QString& name);
  void AddRecentFile(const QString& name);
  // Save's proposal: the device's serial, the account name and the date.
  QString SuggestedSettingsName() const;
  void BuildV1Page();
  void BuildV2Pages();
  void BuildSharedPages();
  void BuildStatusBar(QWidget* client);
  void BuildDebugPanel(QWidget* client);
  void FormCreate();
  void FormClose();
  void FormDestroy();
  void ApplicationEvents1Message(QKeyEvent* key);
  void ClickIfEnabled(QPushButton* button);
  void ParseBtnClick();
  // The port reported a failure; when it is closed now, the connection is gone.
  void PortFailed(const QString& error);
  QPushButton* FirmwareStartButton() const;
  // The status bar's panels show bare values: a screen reader names them.
  void NameStatusPanels();
  // The translation of the link's result key in a message box, if any.
  void ShowResultKey();
  void ShowTranslated(const std::string& key);
  void ShowSettingsFileNotes(const TPacketArray& groups);
  // The groups of a settings file; empty, with the reason shown, when it
  // cannot be read.
  TPacketArray LoadSettingsFile(const QString& name);
  // A message about the serial port, naming the port (and for a port on a
  // device server, the server's reason).
  void ShowPortMessage(const std::string& key);
  // The connection went by itself: what the user is told (for a port on a
  // device server, the server and the reason).
  std::string ConnectionLostText() const;
  // After a failed command: true when the loop must end, because the window
  // is closing or the connection went (whoever noticed it has said so).
  bool CommandMustEnd();
  // The code of the next attempt: the remembered one without asking when
  // skipDialog is set (which it clears), else the dialog's. False when the
  // user did not confirm.
  bool TakeAccessCode(bool& skipDialog, bool& remember);
  // A read, restore or write succeeded: Write is enabled; the page stays.
  void SettingsLoadedHere();
  // After a failed read or restore: the reason, then what was posted
  // meanwhile. True when the device refused the code, so the dialog asks again.
  bool ReportFailedRead();
  // A write that broke off: the groups the device took become its values
  // for the marks; the user is told which it took, which it may have taken
  // (and offered to read them back) and which it does not hold.
  void TakeWritten(const std::vector<TPacketDataArray>& groups, const std::vector<char>& landed);
  void ReportPartlyWritten(const std::vector<TPacketDataArray>& groups, const TWriteResult& result);
  // Reads the device without giving up the editors' values: the marks then
  // follow what it holds.
  void ReadBackAfterWrite(const std::vector<TPacketDataArray>& groups, const TWriteResult& result);
  // "group 2 of 4 (codes 1xx)", for the groups a write sends.
  QString GroupNames(const std::vector<char>& letters) const;
  // What dropping the editors' values means: the device's values replace
  // them (asked when the device lacks them), the window closes or another
  // file or connection replaces them (asked when neither written nor saved),
  // or the generation changes (where only a save can keep them).
  enum class TDropKind { DeviceReplaces, Replaced, GenerationChanges };
  // False when the user chose to stay, or the write or save chosen first
  // failed.
  bool MayDropChanges(TDropKind kind);
  void WatchEditors();
  // The second generation's phone numbers as the device will store them
  // (without "+", cut to the rule's length): the editors show them so before
  // a write, and the user decides whether it goes on. True to go on.
  bool ShowPhonesAsStored();
  // The editors now hold the device's values.
  void TakeBaseline();
  void DropBaseline(bool keepUnwritten);
  // A settings file was opened: its values, its name, nothing at risk.
  void FileTaken(const QString& name, const TPacketArray& groups);
  // The user cancelled the command: the status bar says so, no message.
  bool Cancelled() const;
  void ShowCancelled();
  // Shows the messages held back while the command ran, in their order.
  void ShowHeldMessages();
  // A command has ended: what it left to say is said once the loop runs.
  void ReleaseHeldMessages();

  // Marks a command (or a dialog of one) under way; a close asked for
  // meanwhile happens once the outermost command has ended.
  class TCommandScope {
   public:
    explicit TCommandScope(TMainFormFrm& window);
    ~TCommandScope();

   private:
    TMainFormFrm& FWindow;
  };

  TMainFormServices FServices;
  TMessageService& FMessages;
  TStartPortLister FPortLister;  // FServices.PortLister, once at start
  std::unique_ptr<TQLanguage> FLanguage;
  TQtTranslation FQtTranslation;
  std::string FInterfaceVersion;
  bool FConnected = false;
  bool FSettingsLoaded = false;
  std::unique_ptr<TSettingsFile> FSettingsFile;
  QString FLastSettingsFile;
  std::unique_ptr<TDataNodeHandler> FParams;
  TDataNodeHandler FPanelTypeList;
  TDataNodeHandler FSmsLanguageList;
  TSmsLanguageFrm* FSmsLanguageSel = nullptr;
  TPanelTypeFra* FPanelTypeSel = nullptr;
  TPGMModeFra* FPGMModeSel = nullptr;
  TConnectionSettingsFra* FConnectionSettings = nullptr;
  TComportSettingsFra* FComportSettings = nullptr;
  TLanguageSelectionComboBoxFra* FLanguageSel = nullptr;
  TTabSheet* FHomePage = nullptr;  // shown after a generation change
  std::unique_ptr<TDeviceSession> FSession;
  // Every device operation goes into the user's records; a sender of their
  // own takes what waits to a shared database, so the window never waits.
  std::unique_ptr<TRecords> FRecords;
  std::unique_ptr<TOutboxSender> FSender;
  std::unique_ptr<TSessionJournal> FSessionJournal;
  QString FDatabase;  // as the preferences keep it
  std::unique_ptr<TParameterBinding> FBinding;
  std::unique_ptr<TPortWatcher> FPortWatcher;
  QMetaObject::Connection FRestoreConnection;
  int FCommandDepth = 0;
  std::unique_ptr<TCommandScope> FFirmwareCommand;  // while an upload runs
  // Each command control's own enabled state when the upload began.
  std::vector<std::pair<QWidget*, bool>> FStatesBeforeUpload;
  // Deferred messages posted while a command runs: the command's own reason
  // comes first.
  std::vector<std::string> FHeldMessages;
  bool FCloseRequested = false;
  const char* FActivity = "";  // the wait window's, by its key
  struct TDeviceItem {
    QAction* Action;
    std::function<QPushButton*()> Button;  // none: the item needs none
    const char* Key;
    const char* Keys;
  };
  std::vector<TDeviceItem> FDeviceItems;
  TChangeMarks FMarks;
  std::optional<TSettingValues> FFileValues;  // the open file's values
  QString FShownFile;                         // the file last opened or saved
  QString FFeedback;
  QTimer* FMarksTimer = nullptr;
  QTimer* FFeedbackTimer = nullptr;
  TFindSettingBox* FFindBox = nullptr;  // made at the first Ctrl+F
  QString FLastFind;                    // the text of the last match, and its place
  int FLastFindIndex = -1;
  QDialog* FOpenDialog = nullptr;            // the access code dialog while it is up
  const QEvent* FKeyPressHandled = nullptr;  // the key press just handled
  QSize FStartSize;                          // the window's size before anything was restored
};
