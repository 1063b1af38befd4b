// The main window, the About and the wait window on the offscreen platform.
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <set>

#include "app/AccessCodeForm.h"
#include "app/Q_About.h"
#include "app/Q_WaitForm.h"
#include "app/ValueRuleBinding.h"
#include "i18n/LanguageFile.h"
#include "i18n/TreeItemKey.h"
#include "model/ParameterMaps.h"
#include "platform/Refusal.h"
#include "platform/Text.h"
#include "store/HistorySource.h"
#include "support/WindowFixture.h"

namespace {

// Registry key that holds the window's stored preferences. Tests seed it before Start() and read
// it back after the window is destroyed, through the registry file the fixture keeps
// (RegistryFile()).
const char kKey[] = "Software\\VX8config";

// Returns each top-level item's kTreeItemKeyRole key in display order. Tests can then compare
// which pages the tree offers, whatever language the captions are in.
std::vector<std::string> TreeKeys(const QTreeWidget& tree) {
  std::vector<std::string> keys;
  for (int i = 0; i < tree.topLevelItemCount(); ++i)
    keys.push_back(FromQ(tree.topLevelItem(i)->data(0, kTreeItemKeyRole).toString()));
  return keys;
}

using MainWindowTest = WindowFixture;

}  // namespace

// With nothing stored, the window opens in the first generation: four tree items, the V1 page
// shown, disconnected, only Open enabled and 31 parameters.
TEST_F(MainWindowTest, FirstStartWithoutPreferences) {
  Start();
  EXPECT_EQ(TreeKeys(*Ui().Tree()), (std::vector<std::string>{"TextSMSReportingTvi", "SettingsTvi",
                                                              "FirmwareTvi", "HistoryTvi"}));
  // The caption is the translation of the item's key, so the role data stays the untranslated key
  // while the visible text follows the language file.
  EXPECT_EQ(Ui().TreeItems()[0], Tr("TextSMSReportingTvi"));
  EXPECT_TRUE(Ui().Tree()->selectedItems().isEmpty());
  // No tree item is selected, yet the V1 page is already the one shown.
  EXPECT_EQ(Ui().ShownPage(), kV1Page);
  EXPECT_EQ(FromQ(Ui().ConnectionState()->text()), Tr("Disconnected"));
  EXPECT_EQ(FromQ(Ui().ConnectButton()->text()), Tr("ConnectDisconnect"));
  EXPECT_FALSE(Ui().Button("Read")->isEnabled());
  EXPECT_FALSE(Ui().Button("Write")->isEnabled());
  EXPECT_FALSE(Ui().Button("OpenLast")->isEnabled());
  EXPECT_TRUE(Ui().Button("Open")->isEnabled());
  EXPECT_FALSE(Ui().On<QPushButton>(kV1Page, "Restore")->isEnabled());
  // 31 is the first generation's parameter count; the second generation has 43 (see
  // StoredGeneration).
  EXPECT_EQ(Window->Params().Count(), 31);
  EXPECT_EQ(Window->SessionAccessCode, "");  // until a dialog fills it
  EXPECT_EQ(Port.Name, "ttyUSB0");           // no stored name: the port keeps its own
  EXPECT_EQ(FromQ(Window->windowTitle()), Tr("MainForm"));
  EXPECT_EQ(Ui().FindButton("Parse"), nullptr);  // the diagnostic panel is hidden
  EXPECT_EQ(Ui().FindButton("Status"), nullptr);
  EXPECT_LT(Window->minimumWidth(), Window->maximumWidth());  // resizable
  Window->close();
  // The window is destroyed before the registry file is checked, so anything written on close or
  // destruction would already be on disk.
  Window.reset();
  EXPECT_FALSE(QFileInfo::exists(RegistryFile()));  // nothing written
}

// The stored InterfaceVersion picks the generation at start. An unknown value falls back to "1"
// and is stored back as "1".
TEST_F(MainWindowTest, StoredGeneration) {
  // With "2" seeded, the tree starts with MainTvi and the program page is shown instead of the V1
  // page.
  WriteString(kKey, "InterfaceVersion", "2");
  Start();
  EXPECT_EQ(Window->InterfaceVersion(), "2");
  EXPECT_EQ(TreeKeys(*Ui().Tree()),
            (std::vector<std::string>{"MainTvi", "TextSMSReportingTv1", "SettingsTvi",
                                      "FirmwareTvi", "HistoryTvi"}));
  EXPECT_EQ(Ui().ShownPage(), kProgramPage);
  EXPECT_TRUE(Ui().Tree()->selectedItems().isEmpty());
  EXPECT_EQ(Window->Params().Count(), 43);
  Window.reset();

  // Anything but "1" or "2" is the first generation, written back so.
  WriteString(kKey, "InterfaceVersion", "7");
  // Second start with "7" in the registry: the window must treat it as the first generation.
  Start();
  EXPECT_EQ(Window->InterfaceVersion(), "1");
  EXPECT_EQ(Window->Params().Count(), 31);
  Window.reset();
  // Read after the reset: the fallback is written back when the window goes, not only used while
  // it runs.
  EXPECT_EQ(ReadString(kKey, "InterfaceVersion"), "1");
}

// Checks how the stored port name, the Remember flag and the stored access code decide the
// session's access code and both frames' save flag.
TEST_F(MainWindowTest, StoredPortNameAndAccessCode) {
  // remember and stored are optional so a case can leave the registry value out entirely. session
  // is the access code the window is expected to hold after start.
  struct Case {
    const char* what;
    std::optional<std::uint32_t> remember;
    std::optional<std::string> stored;
    std::string session;
  };
  // The stored code is used only when Remember is 1 and a code is stored. The other two cases both
  // expect "375100", whether nothing is stored or Remember is 0.
  const Case cases[] = {
      {"remembered", 1, "123400", "123400"},
      {"remembered but none stored", 1, std::nullopt, "375100"},
      {"not remembered", 0, "123400", "375100"},
  };
  for (const Case& c : cases) {
    // Removing the registry file on each pass keeps one case's Remember or AccessCode from leaking
    // into the next.
    QFile::remove(RegistryFile());
    // The port name lives in a MainComport subkey. "ttyS0" there must win over the fake port's own
    // "ttyUSB0".
    WriteString("Software\\VX8config\\MainComport", "Port", "ttyS0");
    if (c.remember) WriteInteger(kKey, "Remember", *c.remember);
    if (c.stored) WriteString(kKey, "AccessCode", *c.stored);
    Start();
    EXPECT_EQ(Window->SessionAccessCode, c.session) << c.what;
    // Both connection-settings frames must mirror Remember. Comparing the optional with 1u is true
    // only when it holds 1.
    for (const char* page : {kMainPage, kV1Page})
      EXPECT_EQ(Ui().On<TConnectionSettingsFra>(page)->SaveAccessCode(), c.remember == 1u)
          << c.what << " " << page;
    EXPECT_EQ(Port.Name, "ttyS0");
    // The program page's port combo shows the stored name, not the fake port's default.
    EXPECT_EQ(FromQ(Ui().On<QComboBox>(kProgramPage, "Port")->currentText()), "ttyS0");
    Window.reset();
  }
}

// Switching the generation through the Devices menu clears the editors of both generations' pages,
// but leaves the status bar alone. Choosing the current generation again also resets.
TEST_F(MainWindowTest, ChangingTheGenerationResetsEveryEditor) {
  Start();
  // The version caption is set by hand so the end of the test can show that a switch keeps it.
  Ui().StatusPanel("RuleVerNr")->SetCaption("Ver: 2.05");
  Ui().Type(kV1Page, "AccessCode", "1234");
  Ui().Type(kMainPage, "Account", "Shop");
  Ui().Type(kV1Page, "TestTime", "100");
  Ui().Type(kMainPage, "callTimes", "5");
  // Pointers are taken before the switches, so the later checks see the same grid objects, emptied
  // in place.
  TGrid* texts = Ui().On<TGrid>(kV1Page, "SMSText");
  TGrid* matrix = Ui().On<TGrid>(kNotificationsPage, "sms");
  texts->SetCellText(1, 0, "Alarm");
  matrix->SetCellChecked(0, 0, true);
  // Switching to VX8v2x1 builds the 43 second-generation parameters and gives the main page's PGM
  // combo two entries.
  Ui().Choose("DevicesMenu", "VX8v2x1");
  EXPECT_EQ(Window->Params().Count(), 43);
  EXPECT_EQ(Ui().On<QComboBox>(kMainPage, "PGM")->count(), 2);
  // A stray entry added by hand; the next switch must clear it as well.
  Ui().On<QComboBox>(kMainPage, "PanelType")->addItem("x");
  Ui().Choose("DevicesMenu", "VX8v1x1");
  EXPECT_EQ(Window->Params().Count(), 31);
  // After returning to VX8v1x1 the editors hold "0", "" , 24 and 1, not the typed values. The V1
  // PGM combo has two entries while the main page's PanelType and PGM combos are empty.
  EXPECT_EQ(Ui().On<QLineEdit>(kV1Page, "AccessCode")->text(), "0");
  EXPECT_EQ(Ui().On<QLineEdit>(kMainPage, "Account")->text(), "");
  EXPECT_EQ(Ui().On<TSpinEdit>(kV1Page, "TestTime")->value(), 24);
  EXPECT_EQ(Ui().On<TSpinEdit>(kMainPage, "callTimes")->value(), 1);
  EXPECT_EQ(texts->CellText(1, 0), "");
  EXPECT_FALSE(matrix->CellChecked(0, 0));
  EXPECT_EQ(Ui().On<QComboBox>(kMainPage, "PanelType")->count(), 0);
  EXPECT_EQ(Ui().On<QComboBox>(kMainPage, "PGM")->count(), 0);
  EXPECT_EQ(Ui().On<QComboBox>(kV1Page, "PGM")->count(), 2);
  EXPECT_EQ(Ui().StatusPanel("RuleVerNr")->Caption(), "Ver: 2.05");  // the status bar stays

  // The same generation again resets too.
  Ui().Type(kV1Page, "Account", "Shop");
  // The same generation chosen again still clears the Account field typed just before.
  Ui().Choose("DevicesMenu", "VX8v1x1");
  EXPECT_EQ(Ui().On<QLineEdit>(kV1Page, "Account")->text(), "");
}

// Every tree item shows exactly its own page: a control of that page is visible and the sample
// control of every other page is not.
TEST_F(MainWindowTest, TreeItemsSelectTheirPages) {
  WriteString(kKey, "InterfaceVersion", "2");
  Start();
  // Each item shows the page that holds its controls, and only that one.
  const std::pair<const char*, const char*> cases[] = {
      {kMainPage, "callTimes"},
      {kNotificationsPage, "phone1"},
      {kFirmwarePage, "OpenFirmwareFile"},
      {kHistoryPage, "HistoryFilter"},
      {kProgramPage, "Port"},
  };
  // Each pass shows one item, then checks the other four pages' controls are hidden. With five
  // pages that is four negative checks per item.
  for (const auto& [item, control] : cases) {
    Ui().Show(item);
    EXPECT_NE(Ui().FindShown(control), nullptr) << item;
    for (const auto& [other, elsewhere] : cases) {
      if (other == item) continue;
      EXPECT_EQ(Ui().FindShown(elsewhere), nullptr) << item << " " << other;
    }
  }
  // A key of no page shows the empty page.
  QTreeWidget* tree = Ui().Tree();
  // The first item's key is replaced with one no page answers to. Making it current must then show
  // an empty page with no child widgets, and ShownPage() reports "".
  tree->topLevelItem(0)->setData(0, kTreeItemKeyRole, "Unknown");
  tree->setCurrentItem(tree->topLevelItem(0));
  EXPECT_EQ(Ui().ShownPage(), "");
  EXPECT_TRUE(Ui().PageArea()->currentWidget()->findChildren<QWidget*>().isEmpty());
}

// F2 and F8 both click the connect button, toggling the connection. F7 clicks Read only while Read
// is enabled. F10, F12 and F1 click neither button and open no modal dialog.
TEST_F(MainWindowTest, FunctionKeysClickEnabledButtonsOnly) {
  // A device that answers the status query at once.
  Port.Device = [](const TByteArray&) {
    TPacket status;
    status.PacketCount = status.PacketNumber = 1;
    status.Command = "F1";
    status.Data = {{"002", "Ver: 1.07"}};
    return std::vector<TByteArray>{SharedPacketParser().Encode(status, "")};
  };
  Start();
  // Focus sits in an edit field, so the function keys must work while an editor has the focus.
  Ui().On(kV1Page, "Account")->setFocus();
  QSignalSpy connects(Ui().ConnectButton(), &QPushButton::clicked);
  QSignalSpy reads(Ui().Button("Read"), &QPushButton::clicked);
  // Read is disabled while disconnected, so the spy records no click.
  Key(Qt::Key_F7);  // Read is disabled while disconnected
  EXPECT_EQ(reads.count(), 0);
  Key(Qt::Key_F2);
  EXPECT_EQ(connects.count(), 1);
  EXPECT_TRUE(Window->Connected());
  EXPECT_EQ(Ui().StatusPanel("RuleVerNr")->Caption(), "Ver: 1.07");
  // F8 clicks the same connect button as F2; the second click disconnects, so both keys toggle the
  // connection.
  Key(Qt::Key_F8);
  EXPECT_EQ(connects.count(), 2);
  EXPECT_FALSE(Window->Connected());
  // None of these keys is bound to the connect or Read button, and none opens a modal dialog.
  for (Qt::Key other : {Qt::Key_F10, Qt::Key_F12, Qt::Key_F1}) Key(other);
  EXPECT_EQ(connects.count(), 2);
  EXPECT_EQ(reads.count(), 0);
  EXPECT_TRUE(Modal.Shown.empty());
}

// The status bar describes the connected device, and only while it is
// connected; a text wider than its panel is cut with "…" and shown whole in
// the tooltip.
TEST_F(MainWindowTest, TheStatusBarShowsTheConnectedDeviceWhole) {
  // Status reply with 000 (the device name), 001 (the serial number) and 002 (the version). These
  // fill the RuleDev, RuleSerNr and RuleVerNr panels.
  Port.Device = [](const TByteArray&) {
    TPacket status;
    status.PacketCount = status.PacketNumber = 1;
    status.Command = "F1";
    status.Data = {{"000", "VX8 GSM communicator"}, {"001", "VX8-004711"}, {"002", "Ver: 2.05"}};
    return std::vector<TByteArray>{SharedPacketParser().Encode(status, "")};
  };
  Start();
  Key(Qt::Key_F2);
  ASSERT_TRUE(Window->Connected());
  TPanel* device = Ui().StatusPanel("RuleDev");
  EXPECT_EQ(device->Caption(), "VX8 GSM communicator");
  // QChar(0x2026) is the ellipsis. The shown text is a prefix of the caption plus the ellipsis,
  // and its pixel width fits the panel.
  EXPECT_TRUE(device->ShownText().endsWith(QChar(0x2026))) << FromQ(device->ShownText());
  EXPECT_TRUE(QString("VX8 GSM communicator").startsWith(device->ShownText().chopped(1)));
  EXPECT_LE(device->fontMetrics().horizontalAdvance(device->ShownText()), device->width());
  EXPECT_EQ(device->toolTip(), "VX8 GSM communicator");
  // What fits is shown as it is, without a tooltip.
  TPanel* serial = Ui().StatusPanel("RuleSerNr");
  EXPECT_EQ(serial->ShownText(), "VX8-004711");
  EXPECT_EQ(serial->toolTip(), "");

  // Disconnecting clears the caption, shown text and tooltip of all three panels.
  Key(Qt::Key_F8);
  ASSERT_FALSE(Window->Connected());
  for (TPanel* panel : {device, serial, Ui().StatusPanel("RuleVerNr")}) {
    EXPECT_EQ(panel->Caption(), "") << FromQ(panel->objectName());
    EXPECT_EQ(panel->ShownText(), "") << FromQ(panel->objectName());
    EXPECT_EQ(panel->toolTip(), "") << FromQ(panel->objectName());
  }
}

// Two failed opens in a row: first a permission refusal, then a port that will not open. Each
// message ends with a blank line and the port's name.
TEST_F(MainWindowTest, APortThatMayNotBeOpenedSaysHowToFixIt) {
  Start();
  // Denied is cleared before the second F2, so the second attempt meets only the Openable failure,
  // under the new name.
  Port.Denied = true;
  Key(Qt::Key_F2);
  Port.Denied = false;
  Port.Openable = false;  // in use, or missing
  Port.Name = "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0";
  Key(Qt::Key_F2);
  // Each message names the port it could not open.
  EXPECT_EQ(Messages.Messages,
            (std::vector<std::string>{Tr("ErrorPortPermission") + "\n\nSerial port: ttyUSB0",
                                      Tr("ErrorOpenComport") +
                                          "\n\nSerial port: "
                                          "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"}));
  // The permission message must mention dialout, the group that grants serial port access on
  // common Linux systems.
  EXPECT_NE(Tr("ErrorPortPermission").find("dialout"), std::string::npos);
  EXPECT_FALSE(Window->Connected());
}

// A device that answers every status query as one of the second generation.
static std::vector<TByteArray> SecondGenerationStatus(const TByteArray&) {
  TPacket status;
  status.PacketCount = status.PacketNumber = 1;
  status.Command = "F1";
  status.Data = {{"002", "Ver: 2.05"}};
  return {SharedPacketParser().Encode(status, "")};
}

// After a language change every caption tells the truth in the new language:
// those that follow the connection state, the matrix's row labels, the names
// a screen reader gives the status bar's values, and Qt's own buttons and
// file dialogs; both ways, connected or not.
TEST_F(MainWindowTest, ALanguageChangeKeepsEveryCaptionTrue) {
  // The language is stored under a separate key from kKey and is read at start, so the first check
  // already expects German.
  Port.Device = SecondGenerationStatus;
  WriteString(kKey, "InterfaceVersion", "2");
  WriteString("\\Software\\Selvane", "Language", "Deutsch");
  Start();
  // A fresh message box shows whether Qt's own translation of its Yes button follows the window's
  // language.
  auto qtYes = [] {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return FromQ(box.button(QMessageBox::Yes)->text());
  };
  // Asks Qt's translator in the QFileDialog context. This checks Qt's file dialog texts without
  // opening a dialog.
  auto qtLookIn = [] { return FromQ(QCoreApplication::translate("QFileDialog", "Look in:")); };
  EXPECT_EQ(qtYes(), "&Ja");  // from the start
  EXPECT_EQ(qtLookIn(), "Suchen in:");

  struct Case {
    bool Connected;
    const char* Language;
    const char* Button;
    const char* Label;
    const char* In1;
    const char* Test;
    const char* Serial;
    const char* Yes;
    const char* LookIn;
  };
  // The four cases change the language and the connection in turn, so each language change is seen
  // both connected and disconnected. The third case changes only the language while connected.
  const Case cases[] = {
      {false, "English", "Connect", "Disconnected", "Input 1", "Test", "Serial number", "&Yes",
       "Look in:"},
      {true, "Deutsch", "Trennen", "Verbunden", "Eingang 1", "Test", "Seriennummer", "&Ja",
       "Suchen in:"},
      {true, "English", "Disconnect", "Connected", "Input 1", "Test", "Serial number", "&Yes",
       "Look in:"},
      {false, "Deutsch", "Verbinden", "Getrennt", "Eingang 1", "Test", "Seriennummer", "&Ja",
       "Suchen in:"},
  };
  QComboBox* languages = Ui().On<QComboBox>(kProgramPage, "Language");
  TPanel* serial = Ui().StatusPanel("RuleSerNr");
  TGrid* inputs = Ui().On<TGrid>(kNotificationsPage, "Input");
  TGrid* events = Ui().On<TGrid>(kNotificationsPage, "event");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Language) + (c.Connected ? ", connected" : ", disconnected"));
    // F2 toggles the connection only when the case needs the other state, so each case starts from
    // the previous case's state.
    if (Window->Connected() != c.Connected) Key(Qt::Key_F2);
    ASSERT_EQ(Window->Connected(), c.Connected);
    ASSERT_EQ(Window->InterfaceVersion(), "2");
    Ui().Pick(languages, c.Language);
    ASSERT_EQ(Window->Language().LanguageName, c.Language);
    EXPECT_EQ(FromQ(Ui().ConnectButton()->text()), c.Button);
    EXPECT_EQ(FromQ(Ui().ConnectionState()->text()), c.Label);
    EXPECT_EQ(FromQ(inputs->CellText(0, 0)), c.In1);
    EXPECT_EQ(FromQ(events->CellText(0, 1)), c.Test);
    // The serial panel's accessible name is the translated label a screen reader announces.
    EXPECT_EQ(FromQ(serial->accessibleName()), c.Serial);
    EXPECT_EQ(qtYes(), c.Yes);
    EXPECT_EQ(qtLookIn(), c.LookIn);
  }
  EXPECT_TRUE(Messages.Messages.empty());
  Window.reset();
  // Once the window is gone, Qt's Yes is back to English: the installed Qt translation goes with
  // the window.
  EXPECT_EQ(qtYes(), "&Yes");  // Qt's texts go with the window
}

// Every menu and menu item has a mnemonic of its own in both languages; the
// usual shortcuts open, save and end the program.
TEST_F(MainWindowTest, TheMenuWorksFromTheKeyboard) {
  // Each language is started from the registry so mnemonics and shortcuts are checked in both
  // translations.
  for (const char* language : {"English", "Deutsch"}) {
    SCOPED_TRACE(language);
    WriteString("\\Software\\Selvane", "Language", language);
    Start();
    ASSERT_EQ(Window->Language().LanguageName, language);
    // Levels are the menu bar's own actions, then each submenu's actions. Mnemonics must be unique
    // within a level, not across levels.
    std::vector<QList<QAction*>> levels = {Ui().MenuBar()->actions()};
    for (QAction* a : Ui().MenuBar()->actions())
      if (a->menu()) levels.push_back(a->menu()->actions());
    for (const QList<QAction*>& level : levels) {
      std::set<QString> keys;
      for (QAction* a : level) {
        // A separator's text is shown as a heading by some styles.
        if (a->isSeparator()) {
          EXPECT_EQ(a->text(), "");
          continue;
        }
        // QKeySequence::mnemonic reads the key after a single '&' in the text. An empty result
        // means the item has no mnemonic.
        const QString key = QKeySequence::mnemonic(a->text()).toString();
        EXPECT_FALSE(key.isEmpty()) << FromQ(a->text());
        // std::set::insert reports false in .second when the key is already taken on this level.
        EXPECT_TRUE(keys.insert(key).second) << FromQ(a->text()) << " repeats " << FromQ(key);
      }
    }
    // Exactly one '&' in the File menu's title, which gives it a single mnemonic marker.
    EXPECT_EQ(Ui().Menu("FileMenu")->title().count('&'), 1);
    Window.reset();
  }

  Start();
  // Sends a Ctrl chord to the window's native handle, as a keyboard would.
  auto chord = [this](Qt::Key key) {
    QTest::keyClick(Window->windowHandle(), key, Qt::ControlModifier);
  };
  // No file answer is queued. The checks rely only on the recorded dialog titles: Ctrl+O opens the
  // load dialog, Ctrl+S the save dialog.
  chord(Qt::Key_O);
  chord(Qt::Key_S);
  ASSERT_EQ(Messages.Dialogs.size(), 2u);
  EXPECT_EQ(Messages.Dialogs[0].Title, "Load settings");
  EXPECT_EQ(Messages.Dialogs[1].Title, "Save settings");
  EXPECT_EQ(Ui().MenuItem("FileMenu", "ExitMenu")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  // The Open item's shortcut renders to non-empty native text, so the menu shows it beside the
  // item.
  EXPECT_FALSE(Ui().MenuItem("FileMenu", "OpenMenu")
                   ->shortcut()
                   .toString(QKeySequence::NativeText)
                   .isEmpty());
  // Ctrl+Q ends the program, which here leaves the window hidden.
  chord(Qt::Key_Q);
  EXPECT_FALSE(Window->isVisible());
}

// Tab and Shift+Tab reach every control of a page, through the text grids of
// both generations and out again.
TEST_F(MainWindowTest, TabReachesEveryControlOfAPage) {
  Start();
  struct Page {
    const char* Version;
    const char* Item;
    std::vector<QWidget*> Controls;
  };
  // Controls lists the expected tab stops of each page. A frame or grid counts as reached when the
  // focus lands on it or on any widget inside it.
  const Page pages[] = {
      {"1",
       kV1Page,
       {Ui().On(kV1Page, "AccessCode"), Ui().On(kV1Page, "Account"),
        Ui().On(kV1Page, "TelephonesForReporing"), Ui().On(kV1Page, "SMSText"),
        Ui().On<QComboBox>(kV1Page, "SMSlanguage"), Ui().On<QComboBox>(kV1Page, "PanelType"),
        Ui().On<QComboBox>(kV1Page, "PGM"), Ui().On(kV1Page, "TestTime"),
        Ui().On<TConnectionSettingsFra>(kV1Page)}},
      {"2",
       kNotificationsPage,
       {Ui().On(kNotificationsPage, "Input"), Ui().On(kNotificationsPage, "event"),
        Ui().On(kNotificationsPage, "phone1"), Ui().On(kNotificationsPage, "phone4"),
        Ui().On(kNotificationsPage, "sms")}},
  };
  for (const Page& page : pages) {
    for (bool back : {false, true}) {
      SCOPED_TRACE(std::string("v") + page.Version + (back ? " Shift+Tab" : " Tab"));
      // The generation is applied directly and the tree takes the focus, so tabbing starts outside
      // the page's controls.
      Window->ApplyInterfaceVersion(page.Version);
      Ui().Show(page.Item);
      Ui().Tree()->setFocus();
      std::set<QWidget*> missing(page.Controls.begin(), page.Controls.end());
      // At most 400 presses in each direction; the loop stops as soon as every control has been
      // reached. The bound keeps a focus cycle that never enters the page from hanging the test.
      for (int i = 0; i < 400 && !missing.empty(); ++i) {
        QTest::keyClick(Window->windowHandle(), Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
        // Walking up from the focus widget erases every ancestor. A focused grid cell therefore
        // marks its grid, and a focused child marks its frame.
        for (QWidget* f = QApplication::focusWidget(); f; f = f->parentWidget()) missing.erase(f);
      }
      std::string names;
      for (QWidget* w : missing) names += FromQ(w->objectName()) + " ";
      EXPECT_TRUE(missing.empty()) << "never reached: " << names;
    }
  }
}

// PostDeferredMessage only queues. Nothing is shown until the event loop runs, and then the
// messages come in the order they were posted.
TEST_F(MainWindowTest, DeferredMessagesComeAfterTheEventInOrder) {
  Start();
  Window->PostDeferredMessage("first");
  Window->PostDeferredMessage("second");
  EXPECT_TRUE(Messages.Messages.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(Messages.Messages, (std::vector<std::string>{"first", "second"}));
}

TEST_F(MainWindowTest, OneWaitWindowLocksTheWindowWhileTheCommandRuns) {
  Start();
  // Marking the port open and calling Connect() directly puts the window in the connected state
  // without the F2 path.
  Port.Opened = true;
  Window->Session().Connect();
  TQWaitFrm* first = nullptr;
  bool checked = false;
  // Looked at while the status query waits for its answer.
  Port.Device = [&](const TByteArray&) {
    // QWaitFrm is the global guarded pointer to the current wait window. A second ShowWaitWindow
    // must reuse it, leaving one child.
    first = QWaitFrm;
    Window->ShowWaitWindow();
    EXPECT_EQ(QWaitFrm, first);
    EXPECT_EQ(Window->findChildren<TQWaitFrm*>().size(), 1);
    // The toolbar, page area and tree are disabled during the command, while the menu bar stays
    // enabled.
    EXPECT_FALSE(Ui().Toolbar()->isEnabled());
    EXPECT_FALSE(Ui().PageArea()->isEnabled());
    EXPECT_FALSE(Ui().Tree()->isEnabled());
    EXPECT_TRUE(Ui().MenuBar()->isEnabled());
    EXPECT_EQ(FromQ(first->PleaseWaitLbl->text()), Tr("PleaseWait"));
    EXPECT_EQ(FromQ(first->CancelBtn->text()), Tr("Cancel"));
    // Running the wait window's timer slot by hand while the command runs must not close it.
    first->CheckStateTmrTimer();  // the command still runs
    EXPECT_EQ(QWaitFrm, first);
    checked = true;
    TPacket status;
    status.PacketCount = status.PacketNumber = 1;
    status.Command = "F1";
    return std::vector<TByteArray>{SharedPacketParser().Encode(status, "")};
  };
  Window->StatusBtnClick();
  ASSERT_TRUE(checked);
  ASSERT_NE(first, nullptr);
  // Gone as the command returns, not a timer tick later.
  EXPECT_TRUE(QWaitFrm.isNull());
  EXPECT_TRUE(Ui().Toolbar()->isEnabled());
  EXPECT_TRUE(Ui().PageArea()->isEnabled());
  EXPECT_TRUE(Ui().Tree()->isEnabled());
}

// Every text the window, the wait window and the access code dialog look up must exist in the
// shipped language file.
TEST_F(MainWindowTest, EveryComponentIsInTheShippedLanguageFile) {
  Start();
  // The wait window and a registered access code dialog are created so their components are looked
  // up too.
  Window->ShowWaitWindow();
  TAccessCodeFrm dialog(Window->Language(), Messages);
  Window->Language().RegisterForm(&dialog);
  // Translating these keys once records lookups of texts that only dialogs not opened here use.
  for (const char* key : {"About", "ProgramVersion", "UpdateDate", "Connect", "Disconnect",
                          "Connected", "Confirm", "ConfirmReset"})
    Tr(key);
  std::vector<std::string> missing;
  const auto& texts = Window->Language().Texts;
  for (int i = 0; i < texts.Count(); ++i)
    if (texts.At(i).Item.Text == "?" + texts.At(i).Key + "?") missing.push_back(texts.At(i).Key);
  EXPECT_EQ(missing, std::vector<std::string>{});
}

// For each of two titles, the About window built from a minimal language file shows its captions
// and the picture that goes with the title.
TEST(AboutWindow, CaptionsAndThePictureOfTheTitle) {
  QTemporaryDir dir;
  TFileRegistryHive hive(dir.path() + "/registry.reg");
  TFakeMessageService messages;
  for (const char* title : {"VX8config", "Qconfig"}) {
    // A four-entry English language file is built in memory and written as QLanguage.lng in the
    // temporary directory, for TQLanguage to load.
    TLanguageFileData data{{"English"},
                           {{"MainForm", {title}},
                            {"About", {"About it"}},
                            {"ProgramVersion", {"Version"}},
                            {"UpdateDate", {"Updated"}}}};
    std::string bytes, error;
    ASSERT_TRUE(WriteLanguageFile(data, bytes, error));
    QFile f(dir.path() + "/QLanguage.lng");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    f.close();
    TQLanguage language(messages, dir.path(), hive);
    ASSERT_TRUE(language.LoadLanguage("QLanguage.lng"));
    TScriptedModal modal;
    bool looked = false;
    // The scripted modal runs this lambda in place of an interactive exec. The dialog is checked
    // exactly as it is shown.
    modal.Script.push_back([&](QDialog& d) {
      auto& about = static_cast<TQAboutFrm&>(d);
      looked = true;
      // q is true only for "Qconfig". Image1 is shown only for the other title; Image2, Image4 and
      // Label3 only for it; Image3 for neither.
      const bool q = title[0] == 'Q';
      EXPECT_EQ(about.windowTitle(), "About it");
      EXPECT_EQ(about.MainFormLbl->text(), title);
      EXPECT_EQ(about.ProgramVersionLab->text(), "Version: 2.2.0");
      // The day of this build, never a date of another program.
      const QString updated = about.UpdatedLab->text();
      ASSERT_TRUE(updated.startsWith("Updated: ")) << FromQ(updated);
      // mid(9) drops "Updated: ", which is nine characters. The rest must parse as yyyy.MM.dd.
      const QDate built = QDate::fromString(updated.mid(9), "yyyy.MM.dd");
      EXPECT_TRUE(built.isValid()) << FromQ(updated);
      EXPECT_GE(built, QDate(2024, 1, 1)) << FromQ(updated);
      // The upper bound allows one day past today.
      EXPECT_LE(built, QDate::currentDate().addDays(1)) << FromQ(updated);
      EXPECT_FALSE(about.UpdatedLab->isHidden());
      EXPECT_EQ(!about.Image1->isHidden(), !q) << title;
      EXPECT_EQ(!about.Image2->isHidden(), q) << title;
      EXPECT_EQ(!about.Image4->isHidden(), q) << title;
      EXPECT_EQ(!about.Label3->isHidden(), q) << title;
      EXPECT_TRUE(about.Image3->isHidden());
    });
    ShowAboutWindow(language, modal, nullptr);
    EXPECT_TRUE(looked);
    // The guarded QAboutFrm pointer is null after the call, so each call builds a new window.
    EXPECT_TRUE(QAboutFrm.isNull());  // freed; the next call makes a new one
  }
}

namespace {

// A file that cannot be opened reads as an empty array, so a missing file compares as no content.
QByteArray ReadFile(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// The codes of each group of a saved file.
std::vector<std::vector<std::string>> GroupCodes(const QByteArray& file) {
  std::vector<std::vector<std::string>> groups(1);
  for (const QByteArray& line : file.split('\n')) {
    const QByteArray text = line.trimmed();
    if (text.isEmpty())
      groups.emplace_back();
    else
      groups.back().push_back(text.left(3).toStdString());
  }
  while (!groups.empty() && groups.back().empty()) groups.pop_back();
  return groups;
}

using SettingsFileCommands = WindowFixture;

}  // namespace

// F5 saves the four groups in order with CRLF line ends. The typed access code is written as 0000,
// and the status codes 011 and 001 from the stored packet appear nowhere.
TEST_F(SettingsFileCommands, SaveWritesTheFourGroupsWithoutTheAccessCode) {
  Start();
  const QString name = FDir.path() + "/shop.qst";
  Ui().Type(kV1Page, "AccessCode", "1234");
  Ui().Type(kV1Page, "Account", "  Shop  inner  ");
  // An F1 packet as a read would store it. Neither 011 nor 001 is among the saved codes checked
  // below.
  Window->StorePacket({1, 1, 0, 0, "F1", {{"011", "9999"}, {"001", "SN"}}});
  // FileAnswers queues the path the next file dialog returns.
  Messages.FileAnswers.push_back(name);
  Key(Qt::Key_F5);
  ASSERT_EQ(Messages.Dialogs.size(), 1u);
  EXPECT_EQ(Messages.Dialogs[0].Title, "Save settings");
  EXPECT_EQ(Messages.Dialogs[0].Filter, "Q settings (*.qst)|*.qst|All files (*.*)|*.*");
  EXPECT_EQ(Messages.Dialogs[0].DefaultExt, "qst");
  EXPECT_TRUE(Messages.Dialogs[0].Flags & TFileDialogOptions::OverwritePrompt);
  const QByteArray file = ReadFile(name);
  EXPECT_EQ(GroupCodes(file),
            (std::vector<std::vector<std::string>>{{"010", "013", "016", "025", "026", "090", "091",
                                                    "092", "093", "094", "095", "096", "097"},
                                                   {"100"},
                                                   {"300", "301", "302", "303", "304", "305"},
                                                   {"400", "401", "402", "403", "404", "405"}}));
  // "0100000" is code 010 with the value "0000", not the typed "1234".
  EXPECT_TRUE(file.startsWith("0100000\r\n"));
  EXPECT_TRUE(file.contains("\r\n090\r\n"));  // an empty value is the bare code
  // The last line of the last group is followed by one empty line.
  EXPECT_TRUE(file.endsWith("405\r\n\r\n"));
  EXPECT_FALSE(Ui().Button("OpenLast")->isEnabled());  // Save does not change the last file
  EXPECT_TRUE(Messages.Messages.empty());

  // A file that cannot be written says so.
  Messages.FileAnswers.push_back(FDir.path() + "/missing/folder.qst");
  Key(Qt::Key_F5);
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("ErrorSaveSettings")});
}

// F3 loads a file into parameters and editors and enables Open last. F4 then reloads the same file
// without a dialog.
TEST_F(SettingsFileCommands, OpenBringsTheValuesBackAndOpenLastDoesAgain) {
  Start();
  // The device's lists, as a read delivers them.
  Window->StorePacket({1, 1, 0, 0, "F3", {{"600", "01-Contact ID"}, {"601", "02-Paradox"}}});
  Window->StorePacket({1, 1, 0, 0, "F3", {{"800", "01-English"}, {"801", "02-Deutsch"}}});
  const QString name = FDir.path() + "/shop.qst";
  // Group 0 holds 010=1234, 013=02, 026=" 02" and 012=4321. Group 1 holds the account with its
  // spaces, group 2 holds 300 empty and 301=Door.
  WriteFile(name,
            "0101234\r\n01302\r\n026 02\r\n0124321\r\n\r\n100  Shop  inner  \r\n\r\n"
            "300\r\n301Door\r\n\r\n\r\n");
  Messages.FileAnswers.push_back(name);
  Key(Qt::Key_F3);
  ASSERT_EQ(Messages.Dialogs.size(), 1u);
  EXPECT_EQ(Messages.Dialogs[0].Title, "Load settings");
  EXPECT_TRUE(Messages.Dialogs[0].Flags & TFileDialogOptions::FileMustExist);
  // The file's 010 value reaches the parameter, even though a save always writes 0000 there.
  EXPECT_EQ(Window->Params().Find("010")->GetValue(), "1234");
  QLineEdit* account = Ui().On<QLineEdit>(kV1Page, "Account");
  TPanelTypeFra* panel = Ui().On<TPanelTypeFra>(kV1Page);
  EXPECT_EQ(account->text(), "  Shop  inner");                           // trailing spaces are lost
  EXPECT_EQ(Ui().On<QLineEdit>(kV1Page, "AccessCode")->text(), "4321");  // a hand-made "012" line
  EXPECT_EQ(panel->GetPanelType(), "02");
  // " 02" matches no listed id, so the SMS language selector is left without a choice.
  EXPECT_EQ(Ui().On<TSmsLanguageFrm>(kV1Page)->GetSmsLanguage(), "");  // " 02" is no choice
  EXPECT_EQ(Ui().On<TGrid>(kV1Page, "SMSText")->CellText(1, 1), "Door");
  EXPECT_TRUE(Ui().Button("OpenLast")->isEnabled());
  EXPECT_EQ(Window->LastSettingsFile(), name);
  // One message names the value that breaks its rule (" 02" is no id).
  ASSERT_EQ(Messages.Messages.size(), 1u);
  EXPECT_NE(Messages.Messages[0].find("026 SMS language: \" 02\" (One of the list)"),
            std::string::npos)
      << Messages.Messages[0];
  EXPECT_EQ(Messages.Messages[0].find("010"), std::string::npos);

  // Open last, without a dialog, as Open: the selectors choose again.
  Ui().Type(account, "changed");
  QComboBox* panels = Ui().On<QComboBox>(kV1Page, "PanelType");
  Ui().Pick(panels, panels->itemText(0));
  Key(Qt::Key_F4);
  EXPECT_EQ(Messages.Dialogs.size(), 1u);
  EXPECT_EQ(account->text(), "  Shop  inner");
  EXPECT_EQ(panel->GetPanelType(), "02");
}

// A v2 file saved and then opened in generation 1 adds its extra codes as plain parameters and
// reports them in one message.
TEST_F(SettingsFileCommands, AFileOfTheOtherGenerationAddsItsCodes) {
  WriteString(kKey, "InterfaceVersion", "2");
  Start();
  const QString name = FDir.path() + "/v2.qst";
  Ui().Type(kMainPage, "callTimes", "4");
  Messages.FileAnswers.push_back(name);
  Key(Qt::Key_F5);
  Ui().Choose("DevicesMenu", "VX8v1x1");
  Messages.FileAnswers.push_back(name);
  Key(Qt::Key_F3);
  // 027, 098, 306, 350..356 and 450..455 become plain nodes the next write sends,
  // and one message says so before anything is written.
  EXPECT_EQ(Window->Params().Count(), 31 + 16);
  ASSERT_EQ(Messages.Messages.size(), 1u);
  EXPECT_NE(Messages.Messages[0].find("codes of VX8 v2.x (027, 098, 306, 350"), std::string::npos)
      << Messages.Messages[0];
  // Gather('0') returns group 0's data in order, and the added 098 comes last.
  const TPacketDataArray group0 = Window->Gather('0');
  EXPECT_EQ(group0.back().Code, "098");
  // callTimes 4 on the v2 main page was saved as code 027, and the value comes back as "04".
  EXPECT_EQ(Window->Params().Find("027")->GetValue(), "04");
  // Group 3 gathers the six v1 codes 300..305 plus the eight added ones, 306 and 350..356.
  EXPECT_EQ(Window->Gather('3').size(), 6u + 8u);
}

// A hand-made file: a line whose code goes nowhere first in a group, lines
// ended by CR alone. Every setting after it still arrives.
TEST_F(SettingsFileCommands, NoLineTakesTheSettingsAfterItAlong) {
  Start();
  const QString name = FDir.path() + "/hand.qst";
  // 999 starts group 0 and 700 sits among the 3xx lines; neither is a known code. The later lines
  // still arrive, CR-only line ends included: 100 and 301, and 016 even though it follows 700.
  WriteFile(name, "999x\r\n100NewName\r\n\r\n300\r301Door\r\r700y\r016048\r");
  // OpenSettingsFile loads a named path directly, with no file dialog.
  Window->OpenSettingsFile(name);
  EXPECT_EQ(Ui().On<QLineEdit>(kV1Page, "Account")->text(), "NewName");
  EXPECT_EQ(Ui().On<TGrid>(kV1Page, "SMSText")->CellText(1, 1), "Door");
  EXPECT_EQ(Window->Params().Find("016")->GetValue(), "048");
  EXPECT_EQ(Window->Params().Find("999"), nullptr);  // codes that go nowhere stay out
  EXPECT_EQ(Window->Params().Find("700"), nullptr);
}

TEST_F(SettingsFileCommands, AFileNamedAtStartOpensWithoutADialog) {
  Start();
  const QString name = FDir.path() + "/shop.qst";
  // Group 0 holds only 010 and group 1 only the account, followed by blank lines.
  WriteFile(name, "0101234\r\n\r\n100Shop\r\n\r\n\r\n");
  Window->OpenSettingsFile(name);
  EXPECT_TRUE(Messages.Dialogs.empty());
  QLineEdit* account = Ui().On<QLineEdit>(kV1Page, "Account");
  EXPECT_EQ(account->text(), "Shop");
  EXPECT_EQ(Window->LastSettingsFile(), name);
  EXPECT_TRUE(Ui().Button("OpenLast")->isEnabled());
  EXPECT_FALSE(Window->CommandRunning());

  // A failed open reports ErrorLoadSettings and leaves both the editors and the last file as they
  // were.
  Window->OpenSettingsFile(FDir.path() + "/missing.qst");
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("ErrorLoadSettings")});
  EXPECT_EQ(account->text(), "Shop");
  EXPECT_EQ(Window->LastSettingsFile(), name);
}

// A cancelled dialog, a missing file and a directory all leave the editors, the last file and the
// parameter count unchanged.
TEST_F(SettingsFileCommands, CancelAndUnreadableFilesChangeNothing) {
  Start();
  QLineEdit* account = Ui().On<QLineEdit>(kV1Page, "Account");
  Ui().Type(account, "kept");
  // No file answer is queued, so the dialog returns no name and no message appears.
  Key(Qt::Key_F3);  // the user cancels the dialog
  EXPECT_EQ(account->text(), "kept");
  EXPECT_TRUE(Messages.Messages.empty());
  // A missing file and a directory both fail with the same ErrorLoadSettings message.
  for (const QString& name : {FDir.path() + "/missing.qst", FDir.path()}) {
    Messages.FileAnswers.push_back(name);
    Key(Qt::Key_F3);
  }
  EXPECT_EQ(Messages.Messages, std::vector<std::string>(2, Tr("ErrorLoadSettings")));
  EXPECT_EQ(account->text(), "kept");
  EXPECT_EQ(Window->LastSettingsFile(), "");
  // Still 31: failed loads add no parameters.
  EXPECT_EQ(Window->Params().Count(), 31);
}

// Preferences changed on an empty profile all survive exit and restart. Afterwards the second
// generation's main page is the one whose SaveAccessCode is stored.
TEST_F(MainWindowTest, PreferencesMadeOnAnEmptyProfileAreAllKept) {
  Start();
  // The port, as the user picks it: the one above the current in the list.
  QComboBox* ports = Ui().On<QComboBox>(kProgramPage, "Port");
  ASSERT_EQ(FromQ(ports->currentText()), "ttyUSB0");
  // Up in the port combo selects the entry above, ttyS0, and the fake port takes the name at once.
  QTest::keyClick(ports, Qt::Key_Up);
  ASSERT_EQ(Port.Name, "ttyS0");
  Ui().Choose("DevicesMenu", "VX8v2x1");
  Ui().Tick(kMainPage, "SaveAccessCode", true);
  Ui().Tick(kMainPage, "ReadAfterConnect", true);
  Window->SessionAccessCode = "123400";  // as a confirmed access code dialog leaves it
  // Exiting through the menu and then destroying the window stores the preferences.
  Ui().Choose("FileMenu", "ExitMenu");
  Window.reset();

  // The fake port is set back to ttyUSB0, so ttyS0 after the restart can only come from the
  // registry.
  Port.Name = "ttyUSB0";
  Start();
  EXPECT_EQ(Port.Name, "ttyS0");
  EXPECT_EQ(Window->InterfaceVersion(), "2");
  // Only the main page's boxes were ticked, yet both frames start with them set.
  for (const char* page : {kMainPage, kV1Page}) {
    SCOPED_TRACE(page);
    auto* frame = Ui().On<TConnectionSettingsFra>(page);
    EXPECT_TRUE(frame->SaveAccessCode());
    EXPECT_TRUE(Ui().On<QCheckBox>(page, "SaveAccessCode")->isChecked());
    EXPECT_TRUE(frame->GetReadAfterConnect());
  }
  EXPECT_EQ(Window->SessionAccessCode, "123400");
  // The second generation's page holds the preferences in use: a change
  // there is what is kept.
  Ui().Tick(kMainPage, "SaveAccessCode", false);
  Ui().Choose("FileMenu", "ExitMenu");
  Window.reset();
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(kKey, false));
  EXPECT_EQ(registry.ReadInteger("Remember"), 0u);
}

TEST_F(MainWindowTest, EveryEditorTakesItsLimitsAndTooltipFromItsRule) {
  Start();
  for (int generation : {1, 2}) {
    SCOPED_TRACE(generation);
    // Rows of each generation's map; rows without an editor name have nothing to check.
    const auto& map = generation == 1 ? V1Rows() : V2Rows();
    for (const TParameterRow& row : map) {
      if (row.Editor.empty()) continue;
      // Every row with an editor has a value rule for its code in that generation.
      const TValueRule* rule = FindValueRule(row.Code, generation);
      ASSERT_NE(rule, nullptr) << row.Code;
      QWidget* editor = Window->findChild<QWidget*>(QString::fromStdString(row.Editor));
      ASSERT_NE(editor, nullptr) << row.Editor;
      // A TIntEdit limits its length to the rule's MaxWidth and its value to Max.
      if (auto* number = qobject_cast<TIntEdit*>(editor)) {
        EXPECT_EQ(number->MaxLength(), rule->MaxWidth) << row.Code;
        EXPECT_EQ(number->MaxValue(), rule->Max) << row.Code;
      }
      // A TSpinEdit spans Min..Max and keeps MaxWidth in Tag. The QLabel kept in its vx8Range
      // property reads "(Min–Max)" with an en dash.
      if (auto* spin = qobject_cast<TSpinEdit*>(editor)) {
        EXPECT_EQ(spin->minimum(), rule->Min) << row.Code;
        EXPECT_EQ(spin->maximum(), rule->Max) << row.Code;
        EXPECT_EQ(spin->Tag, rule->MaxWidth) << row.Code;
        auto* range = qobject_cast<QLabel*>(spin->property("vx8Range").value<QObject*>());
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->text(), QString("(%1\u2013%2)").arg(rule->Min).arg(rule->Max));
      }
      // Node-bound rows are checked through the frames' parts at the end, not here.
      if (row.Kind == TBindingKind::NodeBound) continue;  // below, on the frames' parts
      const QString tip = editor->toolTip();
      // The tooltip holds the rule's translated name and its limits text.
      EXPECT_TRUE(tip.contains(ToQ(Tr(rule->NameKey.c_str())))) << row.Code;
      EXPECT_TRUE(tip.contains(RuleLimitsText(*rule, Window->Language()))) << row.Code;
    }
  }
  // The frames' own length constants must equal the rules' widths, so frame and rule cannot
  // disagree.
  EXPECT_EQ(TnotificationsFrame::kTextLimit, FindValueRule("306", 2)->MaxWidth);
  EXPECT_EQ(TnotificationsFrame::kPhoneLimit, FindValueRule("093", 2)->MaxWidth);
  EXPECT_EQ(TSMSTextFra::kTypingLimit, FindValueRule("405", 1)->MaxWidth);
  // Each compound widget's tooltip must contain the translated rule text named beside it.
  const std::pair<QWidget*, const char*> parts[] = {
      {Ui().On(kV1Page, "TelephonesForReporing"), "RuleReportFlags"},
      {Ui().On(kV1Page, "SMSText"), "RuleAlarmRestoreText"},
      {Ui().On(kNotificationsPage, "phone4"), "RulePhone"},
      {Ui().On(kNotificationsPage, "event"), "RuleRestoreText"},
      {Ui().On(kNotificationsPage, "sms"), "RuleAckFlags"},
  };
  for (const auto& [widget, key] : parts) {
    ASSERT_NE(widget, nullptr) << key;
    EXPECT_TRUE(widget->toolTip().contains(ToQ(Tr(key)))) << key;
  }
}

TEST_F(MainWindowTest, TextsAndNumbersAreNeverCutUnseen) {
  Start();
  // The account name counts its characters; typing stops at the limit.
  auto* account = Ui().On<QLineEdit>(kV1Page, "Account");
  // The account edit keeps its counter label in the vx8Counter property, reading "length/limit".
  auto* counter = qobject_cast<QLabel*>(account->property("vx8Counter").value<QObject*>());
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->text(), "0/31");
  account->setFocus();
  // 35 characters are typed, and typing stops at 31.
  QTest::keyClicks(account, QString(35, 'a'));
  EXPECT_EQ(account->text(), QString(31, 'a'));
  EXPECT_EQ(counter->text(), "31/31");
  // A longer text from a device or a file is shown whole, and the counter says so.
  account->setText(QString(40, 'b'));
  EXPECT_EQ(counter->text(), "40/31");

  // A second-generation phone takes "+" and at most 15 digits.
  auto* phone = Ui().On<QLineEdit>(kNotificationsPage, "phone1");
  // 20 characters typed: the "+" and the first 15 digits are kept, 16 characters in all.
  QTest::keyClicks(phone, "+1234567890123456789");
  EXPECT_EQ(phone->text(), "+123456789012345");
  // The edit's font shrinks until the longest number fits, down to 6 points;
  // a platform with a large font resolution (Wine's offscreen one) stops there.
  const int shown = phone->fontMetrics().horizontalAdvance(phone->text());
  if (phone->width() - 8 < shown) {
    EXPECT_LE(phone->font().pointSizeF(), 6.0) << shown;
  }
}

// History rows, column headers and the page caption follow each language change. Rows are newest
// first, and each result is shown as a short word.
TEST_F(MainWindowTest, TheHistoryPageSpeaksTheWindowsLanguage) {
  WriteString("\\Software\\Selvane", "Language", "Deutsch");
  Start();
  QTemporaryDir dir;
  TDatabaseUrl url;
  url.Path = dir.path() + "/records.sqlite";
  TStore store(url);
  TStoredEntry e;
  e.Entry.Time = "2026-12-12T10:00:00Z";
  e.Entry.Serial = "VX8-1";
  e.Entry.Operation = "restore";
  e.Entry.Ok = true;
  // Negates Append's result, so the assertions pass when Append returns something that converts to
  // false.
  auto append = [&store](TStoredEntry entry) { return !store.Append(entry); };
  ASSERT_TRUE(append(e));
  // The same entry is reused for four rows. Appended in order restore, write, upload, upload, they
  // show as rows 3, 2, 1, 0.
  e.Entry.Operation = "write";
  e.Entry.Ok = false;
  e.Entry.Result = "ErrorWrongPassword";
  ASSERT_TRUE(append(e));
  // Refused uploads: the keys' messages are long and want details.
  e.Entry.Operation = "upload";
  for (const char* result : {"FirmwareOlder", "FirmwareOtherGeneration"}) {
    e.Entry.Result = result;
    ASSERT_TRUE(append(e));
  }
  THistorySource source(store);
  THistoryPage* history = Ui().On<THistoryPage>(kHistoryPage);
  // The page reads from the local store. The source is detached at the end before the store is
  // destroyed.
  history->SetSource(&source);
  history->Reload();
  const TJournalModel& model = history->Model;
  auto cell = [&model](int row, int column) {
    return FromQ(model.data(model.index(row, column), Qt::DisplayRole).toString());
  };
  auto header = [&model](int column) {
    return FromQ(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
  };
  struct Case {
    const char* Language;
    const char* Serial;
    const char* Write;
    const char* Restore;
    const char* Ok;
    const char* Page;
    const char* WrongCode;
    const char* Older;
    const char* OtherGeneration;
  };
  const Case cases[] = {{"Deutsch", "Seriennummer", "Schreiben", "Werkseinstellungen", "OK",
                         "Verlauf der Gerätevorgänge", "Zugangscode abgelehnt",
                         "Abgelehnt: ältere Firmware", "Abgelehnt: andere Generation"},
                        {"English", "Serial number", "Write", "Factory settings", "OK",
                         "History of device operations", "Access code refused",
                         "Refused: older firmware", "Refused: other generation"}};
  QComboBox* languages = Ui().On<QComboBox>(kProgramPage, "Language");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Language);
    Ui().Pick(languages, c.Language);
    // The model still holds four rows after each language change; on failure its error text is
    // printed.
    ASSERT_EQ(model.rowCount(), 4) << model.Error().toStdString();
    EXPECT_EQ(header(TJournalModel::Serial), c.Serial);
    EXPECT_EQ(cell(2, TJournalModel::Operation), c.Write);  // newest first
    EXPECT_EQ(cell(3, TJournalModel::Operation), c.Restore);
    EXPECT_EQ(cell(3, TJournalModel::Result), c.Ok);
    // A word for each outcome, never a key or a sentence with places in it.
    EXPECT_EQ(cell(2, TJournalModel::Result), c.WrongCode);
    // Compared as QString because the German word is not ASCII.
    EXPECT_EQ(model.data(model.index(1, TJournalModel::Result), Qt::DisplayRole).toString(),
              QString::fromUtf8(c.Older));
    EXPECT_EQ(cell(0, TJournalModel::Result), c.OtherGeneration);
    // The whole message where it needs no details.
    EXPECT_EQ(FromQ(model.data(model.index(2, TJournalModel::Result), Qt::ToolTipRole).toString()),
              Window->Language().Translate("ErrorWrongPassword"));
    EXPECT_EQ(Ui().Page(kHistoryPage)->Caption(), QString::fromUtf8(c.Page));
  }
  EXPECT_TRUE(Messages.Messages.empty());
  Ui().On<THistoryPage>(kHistoryPage)->SetSource(nullptr);  // the store goes with this test
}

namespace {

// The hint a window shows now, or the empty text.
QString ShownHint(const QWidget& window) {
  const QLabel* hint = RefusalHint(window);
  return hint && hint->isVisible() ? hint->text() : QString();
}

}  // namespace

// What an editor refuses is said beside it in the window's language, and
// nothing the device cannot hold becomes a value, so a save or a write sends
// what the window shows.
TEST_F(MainWindowTest, EditorsRefuseWhatTheDeviceCannotHoldAndSaySoInEitherLanguage) {
  Start();
  // Contains Ž (U+017D) and € (U+20AC), neither of which the account takes. Both are dropped and
  // "algiris 5 durys" remains.
  const QString typed = QString::fromUtf8("\u017Dalgiris \u20AC5 durys");
  QComboBox* languages = Ui().On<QComboBox>(kProgramPage, "Language");
  for (const char* language : {"English", "Deutsch"}) {
    SCOPED_TRACE(language);
    Ui().Pick(languages, language);
    QLineEdit* account = Ui().On<QLineEdit>(kV1Page, "Account");
    Ui().Type(account, typed);
    EXPECT_EQ(account->text(), "algiris 5 durys");
    // The hint names €, the later of the two refused characters, in the current language.
    EXPECT_EQ(ShownHint(*Window), ToQ(Tr("RefusedCharacter")).arg(QString::fromUtf8("\u20AC")));
    EXPECT_TRUE(account->toolTip().contains(ToQ(Tr("RuleLimitText")).arg(31)));

    TSpinEdit* hours = Ui().On<TSpinEdit>(kV1Page, "TestTime");
    // After "99" a third 9 would make 999, above 240. The digit is refused, 99 is kept, and the
    // hint gives the range 0–240.
    Ui().Type(hours, "999");
    EXPECT_EQ(hours->value(), 99);
    EXPECT_EQ(ShownHint(*Window), ToQ(Tr("RefusedRange")).arg(0).arg(240));
  }
  // The parameter and the saved line hold the filtered text, and the file holds no '?' in place of
  // a dropped character.
  EXPECT_EQ(Window->Params().Find("100")->GetValue(), "algiris 5 durys");
  const QString name = FDir.path() + "/shop.qst";
  Messages.FileAnswers.push_back(name);
  Key(Qt::Key_F5);
  const QByteArray file = ReadFile(name);
  EXPECT_TRUE(file.contains("\r\n100algiris 5 durys\r\n")) << file.toStdString();
  EXPECT_FALSE(file.contains('?'));
  EXPECT_TRUE(Messages.Messages.empty());
}

// The access code dialog offers its code selected, so typing replaces it;
// Ctrl+A selects it again; what does not fit is said in the dialog.
TEST_F(MainWindowTest, TheAccessCodeDialogTakesACodeTypedOverItsOwn) {
  Start();
  QComboBox* languages = Ui().On<QComboBox>(kProgramPage, "Language");
  for (const char* language : {"English", "Deutsch"}) {
    SCOPED_TRACE(language);
    Ui().Pick(languages, language);
    TAccessCodeFrm dialog(Window->Language(), Messages);
    // Given "375100", the edit offers "3751" selected with the focus in it.
    dialog.SetAccessCode("375100");
    dialog.show();
    // The dialog is made active and awaited, so the focus and selection checks see it as a user
    // would.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    TIntEdit* code = dialog.AccessCodeEdt;
    ASSERT_EQ(QApplication::focusWidget(), code);
    EXPECT_EQ(code->selectedText(), "3751");
    QTest::keyClicks(code, "4321");
    EXPECT_EQ(code->text(), "4321");
    QTest::keyClick(code, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(code->selectedText(), "4321");
    // Seven digits typed, six kept; the hint names the six-digit limit.
    QTest::keyClicks(code, "1234567");
    EXPECT_EQ(code->text(), "123456");
    EXPECT_EQ(ShownHint(dialog), ToQ(Tr("RefusedDigits")).arg(6));
    dialog.OKBtn->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetAccessCode(), "123456");
  }
  EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(SettingsFileCommands, AFileWithACharacterTheDeviceCannotHoldNamesItsPlace) {
  Start();
  const QString name = FDir.path() + "/shop.qst";
  // Loading "Shop" first gives a known state for the failed loads to leave alone.
  WriteFile(name, "100Shop\r\n\r\n");
  Window->OpenSettingsFile(name);
  QLineEdit* account = Ui().On<QLineEdit>(kV1Page, "Account");
  ASSERT_EQ(account->text(), "Shop");
  // Line 3, after "100Dür ": the eighth character.
  WriteFile(name,
            "0101234\r\n\r\n100D\xC3\xBCr \xC5\xBD"
            "algiris\r\n\r\n");
  Messages.FileAnswers.push_back(name);
  // F4 reaches the file too, because OpenSettingsFile above already made it the last file.
  Key(Qt::Key_F3);  // Open
  Key(Qt::Key_F4);  // Open last
  const std::string said = FromQ(ToQ(Tr("ErrorLoadSettingsCharacter")).arg(3).arg(8).arg("U+017D"));
  EXPECT_EQ(Messages.Messages, std::vector<std::string>(2, said));
  EXPECT_NE(said.find("U+017D"), std::string::npos);
  // The whole file is refused: the account and 010 keep their earlier values, although 010 comes
  // before the bad character.
  EXPECT_EQ(account->text(), "Shop");
  EXPECT_EQ(Window->Params().Find("010")->GetValue(), "0000");
}

// Without a device the panel type and the SMS language have no list to be
// chosen from: a file's values are kept, shown and saved again as they were.
TEST_F(SettingsFileCommands, WithoutADeviceAFilesChoicesAreKeptShownAndSaved) {
  // With no device lists, a file's panel type 13 and SMS language 02 show as unlisted choices and
  // are saved unchanged. A fresh window reopens and resaves the file byte for byte.
  struct Case {
    const char* Generation;
    const char* Page;
  };
  const Case cases[] = {{"1", kV1Page}, {"2", kMainPage}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Generation);
    WriteString(kKey, "InterfaceVersion", c.Generation);
    const QString opened = FDir.path() + "/site.qst", saved = FDir.path() + "/again.qst";
    // "01313" is 013=13 and "02602" is 026=02, the values the selectors cannot match to a list.
    WriteFile(opened, "01313\r\n02602\r\n\r\n100Site\r\n\r\n");
    Start();
    Window->OpenSettingsFile(opened);
    QComboBox* panel = Ui().On<QComboBox>(c.Page, "PanelType");
    QComboBox* sms = Ui().On<QComboBox>(c.Page, "SMSlanguage");
    EXPECT_EQ(panel->currentText(), ToQ(Tr("ChoiceUnlisted")).arg("13"));
    EXPECT_EQ(sms->currentText(), ToQ(Tr("ChoiceUnlisted")).arg("02"));
    Messages.FileAnswers.push_back(saved);
    Key(Qt::Key_F5);
    const QByteArray first = ReadFile(saved);
    EXPECT_TRUE(first.contains("\r\n01313\r\n")) << first.toStdString();
    EXPECT_TRUE(first.contains("\r\n02602\r\n")) << first.toStdString();
    // And round again, in a window that starts afresh: the same file.
    Window.reset();
    Start();
    Window->OpenSettingsFile(saved);
    Messages.FileAnswers.push_back(saved);
    Key(Qt::Key_F5);
    EXPECT_EQ(ReadFile(saved), first);
    Window.reset();
  }
  EXPECT_TRUE(Messages.Messages.empty());
}

// A port on a serial device server: an open that fails names the server and
// the reason; a server that goes while connected disconnects the window with
// the server and the reason.
TEST_F(MainWindowTest, ADeviceServerThatCannotBeOpenedOrGoesIsNamed) {
  Port.Device = SecondGenerationStatus;
  WriteString(kKey, "InterfaceVersion", "2");
  // An RFC 2217 address with a scoped IPv6 host. The same name appears at the end of the open
  // failure message.
  Port.Name = "rfc2217://[fe80::1%eth0]:4001";
  Start();
  Port.Openable = false;
  // The port's error text follows the colon in the message, then comes advice, then the blank line
  // and port name as for other ports.
  Port.Error = "the server [fe80::1%eth0]:4001 refused the connection";
  Key(Qt::Key_F2);
  ASSERT_EQ(Messages.Messages.size(), 1u);
  EXPECT_EQ(Messages.Messages[0],
            "The serial port on the device server could not be opened: the server "
            "[fe80::1%eth0]:4001 refused the connection. Check the address, the server and the "
            "network.\n\nSerial port: rfc2217://[fe80::1%eth0]:4001");
  EXPECT_FALSE(Window->Connected());

  Port.Openable = true;
  Key(Qt::Key_F2);
  ASSERT_TRUE(Window->Connected());
  // The server loss is simulated by closing the fake port and emitting its error signal.
  // processEvents runs first, so a reaction delivered through the event loop is seen.
  Port.Opened = false;
  Port.Error = "the server [fe80::1%eth0]:4001 closed the connection";
  emit Port.ErrorOccurred(Port.Error);
  QCoreApplication::processEvents();
  EXPECT_FALSE(Window->Connected());
  ASSERT_FALSE(Messages.Messages.empty());
  // The lost-connection message ends with the advice and has no port-name suffix.
  EXPECT_EQ(Messages.Messages.back(),
            "The connection to the serial device server is lost: the server [fe80::1%eth0]:4001 "
            "closed the connection. Check the server and the network, then connect again.");
}

// A device server that goes during a firmware upload: the firmware page's
// message names the server and the reason, as the window's other messages
// do; the window ends disconnected and no longer busy.
TEST_F(MainWindowTest, AServerThatGoesDuringAnUploadIsNamedOnTheFirmwarePage) {
  const QString firmware = FDir.path() + "/two.prg";
  {
    QFile f(firmware);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A header line "02.06", then 1040 repeats of "00 ", written as the firmware file.
    f.write("02.06\r\n" + QByteArray("00 ").repeated(2 * 520) + "\r\n");
  }
  TPacket ok;
  ok.PacketCount = ok.PacketNumber = 1;
  ok.Command = "OK";
  const TByteArray okReply = SharedPacketParser().Encode(ok, "");
  const QString lost = "the server [fe80::1%eth0]:4001 closed the connection";
  int writes = 0;
  // The status at connect, the start and packet 1 answered; the server goes
  // as packet 2 leaves.
  Port.Device = [&](const TByteArray& written) -> std::vector<TByteArray> {
    switch (++writes) {
      case 1:
        return SecondGenerationStatus(written);
      case 2:
      case 3:
        return {okReply};
      default:
        Port.Opened = false;
        Port.Error = lost;
        emit Port.ErrorOccurred(lost);
        return {};
    }
  };
  WriteString(kKey, "InterfaceVersion", "2");
  Port.Name = "rfc2217://[fe80::1%eth0]:4001";
  Start();
  Key(Qt::Key_F2);
  ASSERT_TRUE(Window->Connected());
  Messages.FileAnswers.push_back(firmware);
  // Browse takes the queued firmware path, and the queued Yes confirms the upload that F9 starts.
  Ui().Click(kFirmwarePage, "BrowseFirmFile");
  Messages.YesNoAnswers.push_back(true);
  // Cleared so only the upload's messages are compared.
  Messages.Messages.clear();
  Key(Qt::Key_F9);
  // Exactly four writes: nothing more is sent after the server goes.
  EXPECT_EQ(writes, 4);
  EXPECT_FALSE(Window->Connected());
  EXPECT_FALSE(Window->CommandRunning());
  // After the event loop runs there is exactly one message, the server-loss message, and no second
  // report of the same failure.
  QCoreApplication::processEvents();
  EXPECT_EQ(Messages.Messages,
            std::vector<std::string>{
                "The connection to the serial device server is lost: the server "
                "[fe80::1%eth0]:4001 closed the connection. Check the server and the network, "
                "then connect again."});
}
