// The connection workflow in the window against the simulated device on a
// real pseudo-terminal, with the dialogs scripted.
#include <sys/stat.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/Q_WaitForm.h"
#include "journal/Journal.h"
#include "support/DeviceWindowFixture.h"
#include "support/StoredEntries.h"

using WorkflowTest = DeviceWindowFixture;

namespace {

// Requests of a read of the simulated device's factory settings: "F2", an
// "FF" for each further packet, and the closing "FF".
int ReadRequests(int generation) {
  std::set<char> groups;
  for (const auto& [code, value] : TSimDevice::FactorySettings(generation, "3751"))
    groups.insert(code[0]);
  return static_cast<int>(groups.size()) + 2 + 1;  // the two lists come as packets too
}

// Every request from the first to the last gets the fault.
std::vector<std::pair<int, TSimFault>> Every(int first, int last, TSimFault fault) {
  std::vector<std::pair<int, TSimFault>> faults;
  for (int n = first; n <= last; ++n) faults.emplace_back(n, fault);
  return faults;
}

}  // namespace

TEST_F(WorkflowTest, RememberedCodeReadsRightAfterConnecting) {
  StartDevice();
  PreferRememberedCode();
  StartWindow();
  ASSERT_EQ(Window->InterfaceVersion(), "1");
  Key(Qt::Key_F2);
  EXPECT_TRUE(Window->Connected());
  EXPECT_EQ(Window->InterfaceVersion(), "2");  // from "Ver: 2.05", before the read
  EXPECT_EQ(FromQ(Ui().StatusPanel("RuleSerNr")->Caption()), "VX8-004711");
  EXPECT_TRUE(Modal.Shown.empty());
  EXPECT_EQ(Ui().On<QLineEdit>(kMainPage, "Account")->text(), "VX8 object");
  EXPECT_EQ(Ui().On<TSpinEdit>(kMainPage, "callTimes")->value(), 3);
  EXPECT_EQ(Ui().On<TPanelTypeFra>(kMainPage)->GetPanelType(), "01");
  EXPECT_TRUE(Enabled(Ui().Button("Write")));
  EXPECT_FALSE(Enabled(Ui().Menu("DevicesMenu")));
  EXPECT_EQ(FromQ(Ui().ConnectionState()->text()), Tr("Connected"));
  EXPECT_EQ(FromQ(Ui().ConnectButton()->text()), Tr("Disconnect"));
  EXPECT_EQ(Ui().ShownPage(), kProgramPage);  // the second generation's first page, kept by the read
  EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(WorkflowTest, TheDialogAsksForFourOrSixDigits) {
  StartDevice();
  Prefer("ReadAfterConnect", 1);
  StartWindow();
  // Not remembered: the built-in code's first four digits are offered. Five
  // digits, then the pre-filled "0", are refused and the dialog stays.
  Modal.Script.push_back([this](QDialog& d) {
    auto& dialog = static_cast<TAccessCodeFrm&>(d);
    Prefilled.push_back(dialog.AccessCodeEdt->text());
    dialog.AccessCodeEdt->clear();
    QTest::keyClicks(dialog.AccessCodeEdt, "37510");
    dialog.OKBtn->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    dialog.AccessCodeEdt->setText("0");
    dialog.OKBtn->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    QTest::keyClicks(dialog.AccessCodeEdt, "1234567");  // a seventh digit cannot be typed
    EXPECT_EQ(dialog.AccessCodeEdt->text(), "012345");
    dialog.AccessCodeEdt->clear();
    QTest::keyClicks(dialog.AccessCodeEdt, "3751");
    dialog.OKBtn->click();
  });
  Key(Qt::Key_F2);
  EXPECT_EQ(Prefilled, QStringList{"3751"});
  EXPECT_EQ(Messages.Messages, std::vector<std::string>(2, Tr("WrongAccessCodeLength")));
  EXPECT_EQ(Window->SessionAccessCode, "375100");  // four digits and "00"
  EXPECT_TRUE(Enabled(Ui().Button("Write")));

  // Six digits are kept as they are; a code not ending in "00" shows whole.
  Messages.Messages.clear();
  Modal.Script.push_back(Type("375100", true));
  Key(Qt::Key_F7);
  EXPECT_EQ(Window->SessionAccessCode, "375100");
  EXPECT_TRUE(Ui().On<TConnectionSettingsFra>(kMainPage)->SaveAccessCode());
  Window->SessionAccessCode = "123456";
  Ui().Tick(kMainPage, "SaveAccessCode", false);
  Modal.Script.push_back(CloseBox());
  Key(Qt::Key_F6);  // not remembered: the built-in code is offered again
  EXPECT_EQ(Prefilled.back(), "3751");
  TAccessCodeFrm dialog(Window->Language(), Messages);
  dialog.SetAccessCode("123456");
  EXPECT_EQ(dialog.AccessCodeEdt->text(), "123456");
  dialog.SetAccessCode("");
  EXPECT_EQ(dialog.AccessCodeEdt->text(), "0");
}

TEST_F(WorkflowTest, TheCloseBoxEndsTheCommandSilently) {
  StartDevice();
  StartWindow();
  Key(Qt::Key_F2);
  Window->SessionAccessCode = "111100";
  const int before = Requests;
  Modal.Script.push_back(CloseBox());
  Key(Qt::Key_F7);
  Modal.Script.push_back(CloseBox());
  Key(Qt::Key_F6);  // Write is disabled: nothing happens at all
  EXPECT_EQ(Modal.Shown.size(), 1u);
  EXPECT_EQ(Window->SessionAccessCode, "111100");
  EXPECT_FALSE(Ui().On<TConnectionSettingsFra>(kMainPage)->SaveAccessCode());
  EXPECT_EQ(Requests, before);
  EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(WorkflowTest, AWrongCodeThenTheRightOne) {
  StartDevice();
  PreferRememberedCode("999900");
  StartWindow();
  Modal.Script.push_back(Type("3751", true));
  Key(Qt::Key_F2);
  // The remembered code was tried without asking, refused, then asked for.
  EXPECT_EQ(Messages.Messages.front(), Tr("ErrorWrongPassword"));
  EXPECT_EQ(Count(Tr("ErrorWrongPassword")), 1);
  EXPECT_EQ(Prefilled, QStringList{"9999"});
  EXPECT_EQ(Window->SessionAccessCode, "375100");
  EXPECT_EQ(Ui().On<QLineEdit>(kMainPage, "Account")->text(), "VX8 object");
  EXPECT_TRUE(Enabled(Ui().Button("Write")));
}

TEST_F(WorkflowTest, TheStatusPicksTheGeneration) {
  StartDevice();  // "Ver: 2.05"
  StartWindow();
  Key(Qt::Key_F2);
  EXPECT_EQ(Window->InterfaceVersion(), "2");
  Key(Qt::Key_F2);  // disconnect

  TSimConfig v1;
  v1.Generation = 1;
  StartDevice(v1);
  Ui().Type(kMainPage, "Account", "left over");
  Ui().Type(kV1Page, "Account", "left over");
  Key(Qt::Key_F2);
  EXPECT_EQ(Window->InterfaceVersion(), "1");
  EXPECT_EQ(Ui().On<QLineEdit>(kMainPage, "Account")->text(), "");  // every editor reset
  EXPECT_EQ(Ui().On<QLineEdit>(kV1Page, "Account")->text(), "");
  EXPECT_EQ(Window->Params().Count(), 31);
  Key(Qt::Key_F2);

  TSimConfig other;
  other.Version = "3.00";
  StartDevice(other);
  Ui().Type(kV1Page, "Account", "kept");
  Key(Qt::Key_F2);
  EXPECT_EQ(Window->InterfaceVersion(), "1");
  EXPECT_EQ(Ui().On<QLineEdit>(kV1Page, "Account")->text(), "kept");
  EXPECT_EQ(FromQ(Ui().StatusPanel("RuleVerNr")->Caption()), "Ver: 3.00");
}

TEST_F(WorkflowTest, WriteThenReadBackAndReconnect) {
  StartDevice();
  PreferRememberedCode();
  StartWindow();
  Key(Qt::Key_F2);
  ASSERT_TRUE(Enabled(Ui().Button("Write")));
  Ui().Type(kMainPage, "Account", "Bakery Main St");
  Ui().On<TGrid>(kNotificationsPage, "sms")->SetCellChecked(3, 2, true);
  Key(Qt::Key_F6);
  EXPECT_TRUE(Messages.Messages.empty());
  EXPECT_EQ(Device->Settings().at("100"), "Bakery Main St");
  EXPECT_EQ(Device->Settings().at("351"), "00010000");

  // After a new connection Write waits for a read, restore or write.
  Key(Qt::Key_F8);
  Ui().Tick(kMainPage, "ReadAfterConnect", false);
  Key(Qt::Key_F8);
  EXPECT_TRUE(Window->Connected());
  EXPECT_FALSE(Enabled(Ui().Button("Write")));
  Ui().Type(kMainPage, "Account", "changed here");
  Key(Qt::Key_F7);
  EXPECT_EQ(Ui().On<QLineEdit>(kMainPage, "Account")->text(), "Bakery Main St");
  EXPECT_TRUE(Ui().On<TGrid>(kNotificationsPage, "sms")->CellChecked(3, 2));
  EXPECT_TRUE(Enabled(Ui().Button("Write")));
}

TEST_F(WorkflowTest, RestoreAsksFirstAndReachesTheActiveFrame) {
  StartDevice();  // a second-generation device
  Prefer("Remember", 1);
  Prefer("AccessCode", "375100");
  StartWindow();  // showing the first generation
  Key(Qt::Key_F2);
  ASSERT_EQ(Window->InterfaceVersion(), "2");
  EXPECT_TRUE(Enabled(Ui().On<QPushButton>(kMainPage, "Restore")));
  const int before = Requests;
  Messages.YesNoAnswer = false;
  Settle();  // the wait window has gone
  Ui().Click(kMainPage, "Restore");
  ASSERT_EQ(Messages.Questions.size(), 1u);
  EXPECT_EQ(Messages.Questions[0], Tr("Confirm") + "|" + Tr("ConfirmReset"));
  EXPECT_EQ(Requests, before);  // No sends nothing

  auto settings = Device->Settings();
  settings["100"] = "changed";
  Device->SetSettings(settings);
  Messages.YesNoAnswer = true;
  Key(Qt::Key_F11);
  EXPECT_EQ(Messages.Questions.size(), 2u);
  EXPECT_EQ(Device->Settings().at("100"), "VX8 object");
  EXPECT_EQ(Ui().On<QLineEdit>(kMainPage, "Account")->text(), "VX8 object");
  EXPECT_TRUE(Enabled(Ui().Button("Write")));
}

TEST_F(WorkflowTest, AFirstRunRestoreSendsTheEmptyCodePaddedWithZeros) {
  TSimConfig config;
  config.FactoryAccessCode = "";  // the device expects "000000"
  StartDevice(config);
  // Nothing stored: a stored port name would make the preferences key exist.
  StartWindow(false);
  ASSERT_EQ(Window->SessionAccessCode, "");
  Key(Qt::Key_F2);
  Key(Qt::Key_F11);
  EXPECT_TRUE(Modal.Shown.empty());
  EXPECT_TRUE(Messages.Messages.empty());
  EXPECT_TRUE(Enabled(Ui().Button("Write")));
}

TEST_F(WorkflowTest, AFailedRestoreLeadsToTheDialogWhoseCancelEndsIt) {
  StartDevice({}, {{2, TSimFault::Wrong}, {3, TSimFault::Wrong}});
  Prefer("Remember", 1);
  Prefer("AccessCode", "375100");
  StartWindow();
  Key(Qt::Key_F2);
  Modal.Script.push_back(Type("3751", true));
  Modal.Script.push_back(CloseBox());
  Key(Qt::Key_F11);
  EXPECT_EQ(Count(Tr("ErrorWrongPassword")), 2);
  EXPECT_EQ(Prefilled, (QStringList{"3751", "3751"}));
  EXPECT_FALSE(Enabled(Ui().Button("Write")));
  EXPECT_TRUE(Window->Connected());
}

TEST_F(WorkflowTest, AnAbortDisconnectsThenSaysSoOnce) {
  StartDevice({}, {{2, TSimFault::Abort}});
  PreferRememberedCode();
  StartWindow();
  QStringList stateWhenToldAbout;
  Messages.OnMessage = [&] {
    stateWhenToldAbout << Ui().ConnectionState()->text() << Ui().ConnectButton()->text();
  };
  Key(Qt::Key_F2);
  EXPECT_FALSE(Window->Connected());
  EXPECT_FALSE(Port.IsOpen());
  EXPECT_TRUE(Modal.Shown.empty());  // no retry on a closed port
  QCoreApplication::processEvents();
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("AbortReceived")});
  EXPECT_EQ(stateWhenToldAbout, (QStringList{ToQ(Tr("Disconnected")), ToQ(Tr("Connect"))}));
  // The next connection works.
  Settle();
  Key(Qt::Key_F2);
  EXPECT_TRUE(Enabled(Ui().Button("Write")));
}

TEST_F(WorkflowTest, APortThatVanishesDisconnectsAndCanBeConnectedAgain) {
  // Request 3 (the second packet of the read) finds the port gone.
  StartDevice({}, {{3, TSimFault::Vanish}});
  PreferRememberedCode();
  StartWindow();
  QElapsedTimer time;
  time.start();
  Key(Qt::Key_F2);
  EXPECT_LT(time.elapsed(), 3000);
  EXPECT_FALSE(Window->Connected());
  EXPECT_EQ(FromQ(Ui().ConnectionState()->text()), Tr("Disconnected"));
  Settle();
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("NoConnectionToObject")});
  EXPECT_TRUE(Modal.Shown.empty());
  EXPECT_FALSE(Enabled(Ui().Button("Read")));

  Settle(600);  // the port is back
  Key(Qt::Key_F2);
  EXPECT_TRUE(Window->Connected());
  EXPECT_TRUE(Enabled(Ui().Button("Write")));

  // Lost while idle: the window notices by itself.
  Messages.Messages.clear();
  StopDevice();  // the line is gone
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Window->Connected(); }, 3000));
  Settle(50);
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("NoConnectionToObject")});
}

TEST_F(WorkflowTest, NoSecondCommandWhileOneRuns) {
  TPtyHostOptions slow;
  slow.DelayMs = 150;
  StartDevice({}, {}, slow);
  Prefer("Remember", 1);
  Prefer("AccessCode", "375100");
  StartWindow();
  Key(Qt::Key_F2);
  ASSERT_TRUE(Window->Connected());
  int keysPressed = 0;
  QTimer::singleShot(60, Window.get(), [&] {
    for (Qt::Key key : {Qt::Key_F7, Qt::Key_F6, Qt::Key_F3, Qt::Key_F5, Qt::Key_F11, Qt::Key_F2})
      Key(key);
    Ui().Choose("DevicesMenu", "VX8v1x1");
    Ui().Choose("AboutMenu");
    keysPressed = 1;
  });
  Key(Qt::Key_F7);
  EXPECT_EQ(keysPressed, 1);
  EXPECT_TRUE(Modal.Shown.empty());
  EXPECT_TRUE(Messages.Dialogs.empty());
  EXPECT_TRUE(Messages.Questions.empty());
  EXPECT_TRUE(Messages.Messages.empty());
  EXPECT_EQ(Window->InterfaceVersion(), "2");
  EXPECT_TRUE(Window->Connected());
}

TEST_F(WorkflowTest, ClosingDuringACommandEndsItFirst) {
  StartDevice({}, {{2, TSimFault::Silent}});
  Prefer("Remember", 1);
  Prefer("AccessCode", "375100");
  StartWindow();
  Key(Qt::Key_F2);
  Window->Session().SetAnswerTimeoutMs(15000);
  QElapsedTimer time;
  time.start();
  QTimer::singleShot(100, Window.get(), [this] { Window->close(); });
  Key(Qt::Key_F7);  // waits for an answer that never comes
  EXPECT_LT(time.elapsed(), 3000);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Window->isVisible(); }, 2000));
  EXPECT_FALSE(Port.IsOpen());
  EXPECT_FALSE(Window->SettingsLoaded());
  EXPECT_TRUE(Window->Session().LinkIdle());
  EXPECT_TRUE(Messages.Messages.empty());
  Window.reset();  // frees the link and the registries after the command
}

TEST_F(WorkflowTest, APortThatCannotBeOpenedChangesNothing) {
  StartWindow();  // no device: the line does not exist
  Key(Qt::Key_F2);
  ASSERT_EQ(Messages.Messages.size(), 1u);
  EXPECT_EQ(Messages.Messages[0].rfind(Tr("ErrorOpenComport"), 0), 0u);  // naming the port
  EXPECT_NE(Messages.Messages[0].find(FromQ(Port.PortName())), std::string::npos);
  EXPECT_FALSE(Window->Connected());
  EXPECT_FALSE(Port.IsOpen());
  EXPECT_EQ(FromQ(Ui().ConnectionState()->text()), Tr("Disconnected"));
  EXPECT_FALSE(Enabled(Ui().Button("Read")));
  EXPECT_TRUE(Ui().Menu("DevicesMenu")->isEnabled());
}

TEST_F(WorkflowTest, AnswersNobodyWaitsForLeaveTheWindowUsable) {
  PreferRememberedCode();
  struct Case {
    const char* what;
    int generation;
    TSimFault fault;
  };
  // "OK" to the closing "FF"; each answer (the status's aside) once more,
  // 300 ms later, the last one after the read has ended.
  const Case cases[] = {{"closing FF answered, v1", 1, TSimFault::AckClose},
                        {"closing FF answered, v2", 2, TSimFault::AckClose},
                        {"late repeats, v1", 1, TSimFault::Late},
                        {"late repeats, v2", 2, TSimFault::Late}};
  StartWindow();
  for (const Case& c : cases) {
    TSimConfig config;
    config.Generation = c.generation;
    StartDevice(config, Every(2, 60, c.fault));
    Key(Qt::Key_F2);
    ASSERT_TRUE(Window->Connected()) << c.what;
    // Usable as soon as the read has returned, and still after the stray
    // answers have come.
    for (int look = 0; look < 2; ++look) {
      EXPECT_TRUE(QWaitFrm.isNull()) << c.what;
      EXPECT_TRUE(Ui().Toolbar()->isEnabled()) << c.what;
      EXPECT_TRUE(Ui().PageArea()->isEnabled()) << c.what;
      EXPECT_TRUE(Enabled(Ui().Button("Write"))) << c.what;
      Settle(500);
    }
    EXPECT_TRUE(Window->Session().LinkIdle()) << c.what;
    EXPECT_EQ(Window->InterfaceVersion(), std::to_string(c.generation)) << c.what;
    // The next command is not disturbed by them either.
    const int before = Requests;
    Key(Qt::Key_F7);
    EXPECT_TRUE(QWaitFrm.isNull()) << c.what;
    Settle(500);
    EXPECT_EQ(Requests - before, ReadRequests(c.generation)) << c.what;
    EXPECT_TRUE(Messages.Messages.empty()) << c.what;
    EXPECT_TRUE(Modal.Shown.empty()) << c.what;
    Key(Qt::Key_F2);  // disconnect
    ASSERT_FALSE(Window->Connected()) << c.what;
  }
}

TEST_F(WorkflowTest, AStatusPacketInPlaceOfTheSettingsChangesNothing) {
  const int read = ReadRequests(2);
  // The first read after connecting works; then the status packet answers
  // the next two reads' "F2".
  StartDevice({}, {{read + 2, TSimFault::Stale}, {read + 4, TSimFault::Stale}});
  PreferRememberedCode();
  StartWindow();
  Key(Qt::Key_F2);
  ASSERT_TRUE(Enabled(Ui().Button("Write")));
  Ui().Type(kMainPage, "Account", "edited");
  Ui().Type(kMainPage, "AccessCode", "4321");
  Key(Qt::Key_F7);
  EXPECT_EQ(Messages.Messages,
            (std::vector<std::string>{Tr("ErrorNoSettingsReceived"), Tr("ErrorReceivingPackets")}));
  EXPECT_TRUE(Modal.Shown.empty());  // the code was not refused
  EXPECT_EQ(Ui().On<QLineEdit>(kMainPage, "Account")->text(), "edited");
  EXPECT_EQ(Ui().On<QLineEdit>(kMainPage, "AccessCode")->text(), "4321");
  EXPECT_TRUE(Enabled(Ui().Button("Write")));

  // Not read in this connection: Write stays off, the device untouched.
  Key(Qt::Key_F2);
  Ui().Tick(kMainPage, "ReadAfterConnect", false);
  Key(Qt::Key_F2);
  const auto settings = Device->Settings();
  Messages.Messages.clear();
  Key(Qt::Key_F7);
  EXPECT_EQ(Messages.Messages.front(), Tr("ErrorNoSettingsReceived"));
  EXPECT_FALSE(Enabled(Ui().Button("Write")));
  Key(Qt::Key_F6);
  Settle(100);
  EXPECT_EQ(Device->Settings(), settings);
  EXPECT_EQ(Device->Settings().at("012"), "3751");
}

TEST_F(WorkflowTest, TheWrittenAccessCodeIsTheNextOneSent) {
  StartDevice();
  PreferRememberedCode();
  StartWindow();
  Key(Qt::Key_F2);
  ASSERT_TRUE(Enabled(Ui().Button("Write")));
  Ui().Type(kMainPage, "AccessCode", "4321");
  Key(Qt::Key_F6);
  ASSERT_TRUE(Messages.Messages.empty());
  EXPECT_EQ(Window->SessionAccessCode, "432100");  // as the dialog makes a code
  Key(Qt::Key_F7);
  EXPECT_TRUE(Modal.Shown.empty());
  EXPECT_TRUE(Messages.Messages.empty());
  EXPECT_EQ(Ui().On<QLineEdit>(kMainPage, "AccessCode")->text(), "4321");
  Key(Qt::Key_F2);
  Window.reset();
  TRegistry r;
  ASSERT_TRUE(r.OpenKey("Software\\VX8config", false));
  EXPECT_EQ(r.ReadString("AccessCode"), "432100");  // remembered: stored
}

TEST_F(WorkflowTest, AWriteAnsweredWithGarbageMayHaveBeenTaken) {
  const int connect = 1 + ReadRequests(2);
  StartDevice({}, {{connect + 1, TSimFault::Garbage}});  // the first "F4"
  PreferRememberedCode();
  StartWindow();
  Key(Qt::Key_F2);
  Ui().Type(kMainPage, "Account", "Bakery");
  Ui().Type(kMainPage, "TestTime", "12");
  Messages.YesNoAnswer = false;  // no read-back
  Key(Qt::Key_F6);
  // Not "refused": the device did take the group, and the user is offered
  // to look.
  EXPECT_TRUE(Messages.Messages.empty());
  ASSERT_EQ(Messages.Questions.size(), 1u);
  EXPECT_NE(Messages.Questions[0].find(Tr("ErrorWriteOutcomeUnknown")), std::string::npos);
  EXPECT_NE(Messages.Questions[0].find(Says("WriteGroupsMayBeTaken", {'0'})), std::string::npos);
  EXPECT_TRUE(Modal.Shown.empty());
  EXPECT_EQ(Device->Settings().at("016"), "012");
  EXPECT_EQ(Requests, connect + 1);  // the rest of the write was not sent
}

// The answer to the second group is lost, or garbled: the device took the
// first and may have taken the second; the rest is not in it. The window
// says so by group, the marks keep only what the device is not known to
// hold, and a read-back on the user's word makes them follow what it holds,
// the user's values staying in the editors.
TEST_F(WorkflowTest, AWriteThatBrokeOffSaysWhichGroupsTheDeviceTook) {
  const int connect = 1 + ReadRequests(2);
  struct Case {
    const char* what;
    TSimFault fault;  // on the second "F4"
    const char* reason;
    bool readBack;
    bool tookSecond;  // the device stored group "1" all the same
  };
  const Case cases[] = {
      {"answer lost", TSimFault::Silent, "ErrorNoResponse", false, false},
      {"answer lost, read back", TSimFault::Silent, "ErrorNoResponse", true, false},
      {"answer garbled, read back", TSimFault::Garbage, "ErrorWriteOutcomeUnknown", true, true},
  };
  PreferRememberedCode();
  StartWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDevice({}, {{connect + 2, c.fault}});
    Requests = 0;
    Key(Qt::Key_F2);
    ASSERT_TRUE(Enabled(Ui().Button("Write")));
    Messages.Messages.clear();
    Messages.Questions.clear();
    Ui().Type(kMainPage, "TestTime", "12");           // group "0"
    Ui().Type(kMainPage, "Account", "Bakery");        // group "1"
    TDataNode* flags = Window->Params().Find("350");  // group "3"
    std::string flipped = flags->GetValue();
    flipped[0] = flipped[0] == '1' ? '0' : '1';
    flags->SetValue(flipped);
    Messages.YesNoAnswer = c.readBack;
    Key(Qt::Key_F6);
    Settle(50);
    EXPECT_TRUE(Messages.Messages.empty());
    ASSERT_EQ(Messages.Questions.size(), 1u);
    const std::string& said = Messages.Questions[0];
    EXPECT_EQ(said.rfind(Tr("Confirm") + "|" + Tr(c.reason), 0), 0u) << said;
    EXPECT_NE(said.find(Says("WriteGroupsTaken", {'0'})), std::string::npos) << said;
    EXPECT_NE(said.find(Says("WriteGroupsMayBeTaken", {'1'})), std::string::npos) << said;
    EXPECT_NE(said.find(Says("WriteGroupsNotWritten", {'3', '4'})), std::string::npos) << said;
    EXPECT_NE(said.find(Tr("AskReadBackAfterWrite")), std::string::npos) << said;
    EXPECT_EQ(Device->Settings().at("016"), "012");
    EXPECT_EQ(Device->Settings().at("100"), c.tookSecond ? "Bakery" : "VX8 object");
    EXPECT_EQ(Requests, connect + 2 + (c.readBack ? ReadRequests(2) : 0));
    // The editors keep the user's values; what the device took is no longer
    // owed to it.
    EXPECT_EQ(Ui().On<TSpinEdit>(kMainPage, "TestTime")->value(), 12);
    EXPECT_EQ(Ui().On<QLineEdit>(kMainPage, "Account")->text(), "Bakery");
    EXPECT_EQ(Window->Params().Find("350")->GetValue(), flipped);
    const std::vector<std::string> unwritten = c.tookSecond && c.readBack
                                                   ? std::vector<std::string>{"350"}
                                                   : std::vector<std::string>{"100", "350"};
    EXPECT_EQ(Window->Marks().Changed(Window->CurrentValues()), unwritten);
    EXPECT_TRUE(Enabled(Ui().Button("Write")));
    EXPECT_TRUE(Window->Session().LinkIdle());
    Key(Qt::Key_F2);  // the edits are dropped
    ASSERT_FALSE(Window->Connected());
    StopDevice();
  }
}

TEST_F(WorkflowTest, AFailedReadGivesItsReasonFirstAndAsksOnlyAfterARefusedCode) {
  Prefer("Remember", 1);
  Prefer("AccessCode", "375100");
  StartWindow();
  // A message box runs its own event loop: what was posted meanwhile would
  // come up over it.
  int open = 0;
  bool nested = false;
  Messages.OnMessage = [&] {
    nested = nested || open > 0;
    ++open;
    QCoreApplication::processEvents();
    --open;
  };
  struct Case {
    const char* what;
    TSimFault fault;
    const char* reason;
    bool asks;
  };
  const Case cases[] = {{"refused code", TSimFault::Wrong, "ErrorWrongPassword", true},
                        {"silent device", TSimFault::Silent, "ErrorNoResponse", false},
                        {"damaged request", TSimFault::Crc, "ErrorCRC", false}};
  for (const Case& c : cases) {
    StartDevice({}, {{2, c.fault}});
    Key(Qt::Key_F2);
    ASSERT_TRUE(Window->Connected());
    Messages.Messages.clear();
    Modal.Shown.clear();
    nested = false;
    Modal.Script.push_back(CloseBox());
    Key(Qt::Key_F7);
    Settle(50);
    EXPECT_EQ(Messages.Messages,
              (std::vector<std::string>{Tr(c.reason), Tr("ErrorReceivingPackets")}))
        << c.what;
    EXPECT_FALSE(nested) << c.what;
    EXPECT_EQ(Modal.Shown.size(), c.asks ? 1u : 0u) << c.what;
    Modal.Script.clear();
    Key(Qt::Key_F2);
  }
}

TEST_F(WorkflowTest, TheWaitWindowCancelsACommandAndKeepsTheConnection) {
  // The status query after connecting, then the read, wait for nothing.
  StartDevice({}, {{1, TSimFault::Silent}, {2, TSimFault::Silent}});
  PreferRememberedCode();
  StartWindow();
  Window->Session().SetAnswerTimeoutMs(15000);
  const auto cancelSoon = [this] {
    QTimer::singleShot(200, Window.get(), [] {
      ASSERT_FALSE(QWaitFrm.isNull());
      QTest::mouseClick(QWaitFrm->CancelBtn, Qt::LeftButton);
    });
  };
  cancelSoon();
  Key(Qt::Key_F2);
  // Cancelled, not timed out; and no read follows the cancelled query. The
  // user's own cancel needs no box: the status bar says it.
  EXPECT_TRUE(Messages.Messages.empty());
  EXPECT_EQ(Ui().Feedback()->text(),
            Window->Language().TranslateToQ("FeedbackCancelled").arg(Ui().Text("WaitStatus")));
  EXPECT_EQ(Requests, 1);
  EXPECT_TRUE(Window->Connected());

  cancelSoon();
  Key(Qt::Key_F7);
  EXPECT_TRUE(Messages.Messages.empty());
  EXPECT_EQ(Ui().Feedback()->text(),
            Window->Language().TranslateToQ("FeedbackCancelled").arg(Ui().Text("WaitRead")));
  EXPECT_TRUE(Modal.Shown.empty());
  EXPECT_TRUE(Window->Connected());
  EXPECT_TRUE(Port.IsOpen());
  EXPECT_TRUE(Window->Session().LinkIdle());
  EXPECT_TRUE(QWaitFrm.isNull());
  EXPECT_TRUE(Ui().Toolbar()->isEnabled());
  // And the device answers the next read.
  Messages.Messages.clear();
  Key(Qt::Key_F7);
  EXPECT_TRUE(Messages.Messages.empty());
  EXPECT_TRUE(Enabled(Ui().Button("Write")));
}

namespace {

// What every wait window of the window says, in order.
class TWaitWindowWords : public QObject {
  Q_OBJECT

 public:
  TWaitWindowWords() { qApp->installEventFilter(this); }
  ~TWaitWindowWords() override { qApp->removeEventFilter(this); }
  std::vector<QString> Said;

 signals:
  void Heard();

 protected:
  bool eventFilter(QObject*, QEvent*) override {
    // Each wait window is listened to from the moment it exists.
    if (QWaitFrm && QWaitFrm != FHeard) {
      FHeard = QWaitFrm;
      connect(FHeard, &TQWaitFrm::ActivityShown, this, [this](const QString& text) {
        Said.push_back(text);
        emit Heard();
      });
    }
    return false;
  }

 private:
  QPointer<TQWaitFrm> FHeard;
};

}  // namespace

TEST_F(WorkflowTest, TheWaitWindowSaysWhatItDoesAndHowFar) {
  StartDevice();
  PreferRememberedCode();
  StartWindow();
  TWaitWindowWords words;
  // How far the read is is said while it waits for the device: no packet
  // has reached the editors yet.
  std::vector<QString> accounts;
  QObject::connect(&words, &TWaitWindowWords::Heard,
                   [&] { accounts.push_back(Ui().On<QLineEdit>(kMainPage, "Account")->text()); });
  Key(Qt::Key_F2);
  ASSERT_TRUE(Enabled(Ui().Button("Write")));
  EXPECT_EQ(accounts, std::vector<QString>(accounts.size(), QString()));
  const QString status = Ui().Text("WaitStatus"), read = Ui().Text("WaitRead"),
                write = Ui().Text("WaitWrite"), restore = Ui().Text("WaitRestore");
  const auto steps = [this](const QString& doing, int from, int total) {
    std::vector<QString> said{doing};
    for (int done = from; done <= total; ++done)
      said.push_back(
          Window->Language().TranslateToQ("WaitProgress").arg(doing).arg(done).arg(total));
    return said;
  };
  // The status query, then the read packet by packet.
  const int packets = ReadRequests(2) - 1;
  std::vector<QString> expected{status};
  for (const QString& step : steps(read, 1, packets)) expected.push_back(step);
  EXPECT_EQ(words.Said, expected);

  // A write group by group, from none of them.
  words.Said.clear();
  Ui().Type(kMainPage, "Account", "Bakery");
  Key(Qt::Key_F6);
  EXPECT_EQ(words.Said, steps(write, 0, 4));

  words.Said.clear();
  Key(Qt::Key_F11);  // its question answered Yes
  EXPECT_EQ(words.Said, steps(restore, 1, packets));
  EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(WorkflowTest, AGroupTooLongForOnePacketIsNotSent) {
  StartDevice();
  PreferRememberedCode();
  StartWindow();
  Key(Qt::Key_F2);
  ASSERT_TRUE(Enabled(Ui().Button("Write")));
  const QString name = FDir.path() + "/huge.qst";
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A code no editor holds keeps its value whole, however long.
  f.write("016012\r\n\r\n199" + QByteArray(62 * 1024, 'x') + "\r\n\r\n");
  f.close();
  Messages.FileAnswers.push_back(name);
  Key(Qt::Key_F3);
  Settle();  // the read's closing "FF" has reached the device
  const auto settings = Device->Settings();
  const int before = Requests;
  Key(Qt::Key_F6);
  Settle(100);
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("ErrorSettingsTooLarge")});
  EXPECT_EQ(Requests, before);  // not even the groups before it
  EXPECT_EQ(Device->Settings(), settings);
  EXPECT_TRUE(Modal.Shown.empty());
}

// What went into the device is in the journal, newest first on the History
// page, with the values it changed; the new access code only as changed.
TEST_F(WorkflowTest, AWriteGoesIntoTheJournalAndTheHistoryPage) {
  QTemporaryDir data;
  const QByteArray before = qgetenv(kDataFolderVariable);
  qputenv(kDataFolderVariable, data.path().toLocal8Bit());
  StartDevice();
  PreferRememberedCode();
  StartWindow();
  Key(Qt::Key_F2);
  ASSERT_TRUE(Enabled(Ui().Button("Write")));
  Ui().Type(kMainPage, "Account", "Bakery Main St");
  Ui().Type(kMainPage, "AccessCode", "4321");
  Key(Qt::Key_F6);
  ASSERT_TRUE(Messages.Messages.empty());

  QByteArray journal;
  for (const TStoredEntry& e : StoredEntries()) {
    journal += FormatJournalLine(e.Entry) + '\n';
    EXPECT_EQ(StoredConfiguration(e).count("012"), 0u);
  }
  EXPECT_FALSE(journal.contains("4321"));
  EXPECT_FALSE(journal.contains("375100"));

  Ui().On<THistoryPage>(kHistoryPage)->Reload();
  const TJournalModel& model = Ui().On<THistoryPage>(kHistoryPage)->Model;
  ASSERT_EQ(model.rowCount(), 2);  // the read after connecting, then the write
  const TJournalEntry& write = model.Entry(0);
  EXPECT_EQ(write.Operation, "write");
  EXPECT_EQ(write.Program, "VX8config");
  EXPECT_EQ(write.Serial, Device->Serial());
  EXPECT_EQ(write.Port, FromQ(Window->MainComPort->PortName()));
  EXPECT_TRUE(write.Ok);
  EXPECT_EQ(write.Groups, "0134");
  std::map<std::string, TJournalChange> changes;
  for (const TJournalChange& c : write.Changes) changes[c.Code] = c;
  ASSERT_EQ(changes.size(), 2u) << journal.toStdString();  // nothing else was edited
  EXPECT_TRUE(changes["100"].OldKnown);
  EXPECT_EQ(changes["100"].New, "Bakery Main St");
  EXPECT_TRUE(changes["012"].Secret);
  EXPECT_EQ(model.Entry(1).Operation, "read");

  Ui().Type(kHistoryPage, "HistoryFilter", "nobody");
  EXPECT_EQ(model.rowCount(), 0);
  Ui().Type(kHistoryPage, "HistoryFilter", QString::fromStdString(Device->Serial()));
  EXPECT_EQ(model.rowCount(), 2);
  Window.reset();
  qputenv(kDataFolderVariable, before);
}

// A FIFO in the journal's place once froze the window in the read after
// connecting and on the History page, waiting for the FIFO's other end. Now
// the journal file is only taken into the records, and a FIFO never is.
TEST_F(WorkflowTest, AJournalThatIsAFifoIsToldOnceAndFreezesNothing) {
  QTemporaryDir data;
  const QByteArray before = qgetenv(kDataFolderVariable);
  qputenv(kDataFolderVariable, data.path().toLocal8Bit());
  ASSERT_TRUE(QDir().mkpath(QFileInfo(DefaultJournalPath()).absolutePath()));
  ASSERT_EQ(::mkfifo(QFile::encodeName(DefaultJournalPath()).constData(), 0600), 0);
  // A window that waits for good ends the test program instead of holding it.
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!ended.wait_for(lock, std::chrono::minutes(2), [&] { return done; })) {
      std::fprintf(stderr, "the window still waits on the journal's FIFO\n");
      std::_Exit(1);
    }
  });
  StartDevice();
  PreferRememberedCode();
  StartWindow();
  Key(Qt::Key_F2);  // the read after connecting is recorded
  EXPECT_TRUE(Enabled(Ui().Button("Write")));
  Ui().Show(kHistoryPage);
  Ui().On<THistoryPage>(kHistoryPage)->Reload();
  EXPECT_EQ(Ui().On<THistoryPage>(kHistoryPage)->Model.rowCount(), 1);  // the read, in the records
  Key(Qt::Key_F7);
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  ended.notify_all();
  watchdog.join();
  ASSERT_EQ(Messages.Messages.size(), 1u);
  EXPECT_NE(Messages.Messages[0].find(FromQ(DefaultJournalPath())), std::string::npos)
      << Messages.Messages[0];
  Window.reset();
  qputenv(kDataFolderVariable, before);
}

// Records the database cannot keep go into the journal file, said once.
TEST_F(WorkflowTest, RecordsThatCannotBeKeptAreToldOnceAndStopNoCommand) {
  QTemporaryDir data;
  const QByteArray before = qgetenv(kDataFolderVariable);
  qputenv(kDataFolderVariable, data.path().toLocal8Bit());
  ASSERT_TRUE(QDir().mkpath(DefaultStorePath()));  // a folder in the file's way
  StartDevice();
  PreferRememberedCode();
  StartWindow();
  Key(Qt::Key_F2);  // the read after connecting is the first entry
  ASSERT_TRUE(Enabled(Ui().Button("Write")));
  Ui().Type(kMainPage, "Account", "Bakery Main St");
  Key(Qt::Key_F6);
  Key(Qt::Key_F7);
  EXPECT_EQ(Device->Settings().at("100"), "Bakery Main St");
  ASSERT_EQ(Messages.Messages.size(), 1u);
  EXPECT_NE(Messages.Messages[0].find(FromQ(DefaultStorePath())), std::string::npos)
      << Messages.Messages[0];
  QFile journal(DefaultJournalPath());
  ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
  EXPECT_EQ(journal.readAll().count('\n'), 3);  // read, write, read
  Window.reset();
  qputenv(kDataFolderVariable, before);
}

namespace {

void WriteSettingsFile(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// The records' newest entry.
TJournalEntry LastJournalEntry() {
  const std::vector<TStoredEntry> stored = StoredEntries();
  return stored.empty() ? TJournalEntry() : stored.back().Entry;
}

}  // namespace

// A file's values that break their rule are warned about on opening; Write,
// and the "Yes, write first" of a question, then refuse them by name and send
// nothing, whatever starts them.
TEST_F(WorkflowTest, AValueThatBreaksItsRuleIsNeverWritten) {
  StartDevice();
  PreferRememberedCode();
  StartWindow();
  Key(Qt::Key_F2);
  ASSERT_TRUE(Enabled(Ui().Button("Write")));
  // Five digits of an access code, two of an account number that has four.
  const QString name = FDir.path() + "/broken.qst";
  WriteSettingsFile(name, "01212345\r\n01042\r\n016012\r\n\r\n");
  const auto settings = Device->Settings();
  const std::pair<const char*, Qt::Key> starts[] = {{"Write", Qt::Key_F6},
                                                    {"Yes before a read", Qt::Key_F7},
                                                    {"Yes before a disconnect", Qt::Key_F8}};
  const std::string refused = Tr("WriteRefusedBrokenRules");
  for (const auto& [what, key] : starts) {
    Messages.ChoiceAnswers.clear();  // the last edit is discarded
    Messages.FileAnswers.push_back(name);
    Key(Qt::Key_F3);
    ASSERT_EQ(Window->Params().Find("010")->GetValue(), "42") << what;
    Ui().Type(kMainPage, "TestTime", "13");  // an edit: it is in no file
    Settle();
    Messages.Messages.clear();
    Messages.ChoiceAnswers = {TMessageService::TAnswer::Yes};
    const int before = Requests;
    Key(key);
    Settle(100);
    EXPECT_EQ(Requests, before) << what;
    EXPECT_EQ(Device->Settings(), settings) << what;
    ASSERT_EQ(Messages.Messages.size(), 1u) << what;
    const std::string& text = Messages.Messages[0];
    EXPECT_EQ(text.rfind(refused.substr(0, refused.find("%1")), 0), 0u) << text;
    EXPECT_NE(text.find("\n012 " + Tr("RuleAccessCode") + " ("), std::string::npos) << text;
    EXPECT_EQ(text.find("12345"), std::string::npos) << text;  // the code's value is never shown
    EXPECT_NE(text.find("\n010 " + Tr("RuleAccountNr") + ": \"42\" ("), std::string::npos) << text;
    EXPECT_EQ(text.find("016"), std::string::npos) << text;  // a value that keeps its rule
    // The command that asked does not go on: the values stay, and so does the device.
    EXPECT_TRUE(Window->Connected()) << what;
    EXPECT_EQ(Window->Params().Find("010")->GetValue(), "42") << what;
    EXPECT_TRUE(Modal.Shown.empty()) << what;
  }
  // Corrected, they are written.
  Ui().Type(kMainPage, "AccessCode", "1234");
  Window->Params().Find("010")->SetValue("0042");
  Messages.Messages.clear();
  Key(Qt::Key_F6);
  EXPECT_TRUE(Messages.Messages.empty());
  EXPECT_EQ(Device->Settings().at("010"), "0042");
  EXPECT_EQ(Device->Settings().at("012"), "1234");
}

// A restore brings back the factory access code with the other settings:
// the next command sends it, and it is remembered when Remember is on.
TEST_F(WorkflowTest, AfterARestoreTheFactoryCodeIsSent) {
  StartDevice();
  PreferRememberedCode();
  StartWindow();
  Key(Qt::Key_F2);
  Ui().Type(kMainPage, "AccessCode", "1234");
  Key(Qt::Key_F6);
  ASSERT_EQ(Window->SessionAccessCode, "123400");
  ASSERT_EQ(Device->Settings().at("012"), "1234");
  Key(Qt::Key_F11);  // asked, answered Yes
  ASSERT_EQ(Messages.Questions.size(), 1u);
  EXPECT_EQ(Messages.Questions[0], Tr("Confirm") + "|" + Tr("ConfirmReset"));
  EXPECT_EQ(Device->Settings().at("012"), "3751");
  EXPECT_EQ(Ui().On<QLineEdit>(kMainPage, "AccessCode")->text(), "3751");
  EXPECT_EQ(Window->SessionAccessCode, "375100");  // four digits gain "00"
  Key(Qt::Key_F7);
  EXPECT_TRUE(Messages.Messages.empty());
  EXPECT_TRUE(Modal.Shown.empty());
  EXPECT_TRUE(Enabled(Ui().Button("Write")));
  Window.reset();
  TRegistry r;
  ASSERT_TRUE(r.OpenKey("Software\\VX8config", false));
  EXPECT_EQ(r.ReadString("AccessCode"), "375100");
}

// The preference boxes belong to the program, not to a device: connecting
// to a device of the other generation keeps them, and the read follows.
TEST_F(WorkflowTest, TheGenerationOfTheDeviceKeepsThePreferences) {
  struct Case {
    const char* What;
    bool StoredPort;  // a key with the port only; else nothing stored at all
    QStringList Asked;
  };
  const Case cases[] = {
      {"the port stored", true, {}},
      // Nothing to remember yet: the dialog asks, offering the built-in code.
      {"nothing stored", false, {"3751"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    QFile::remove(FDir.path() + "/VX8config/registry.reg");
    Messages.Messages.clear();
    StartDevice();
    StartWindow(c.StoredPort);
    ASSERT_EQ(Window->InterfaceVersion(), "1");
    Ui().Tick(kV1Page, "SaveAccessCode", true);
    Ui().Tick(kV1Page, "ReadAfterConnect", true);
    Prefilled.clear();
    Modal.Shown.clear();
    Modal.Script = {Type("3751", true)};
    Key(Qt::Key_F2);
    ASSERT_EQ(Window->InterfaceVersion(), "2");
    EXPECT_TRUE(Ui().On<QCheckBox>(kMainPage, "SaveAccessCode")->isChecked());
    EXPECT_TRUE(Ui().On<TConnectionSettingsFra>(kMainPage)->SaveAccessCode());
    EXPECT_TRUE(Ui().On<TConnectionSettingsFra>(kMainPage)->GetReadAfterConnect());
    EXPECT_EQ(Ui().On<QLineEdit>(kMainPage, "Account")->text(), "VX8 object");  // read
    EXPECT_EQ(Prefilled, c.Asked);
    EXPECT_TRUE(Messages.Messages.empty());
    Ui().Choose("FileMenu", "ExitMenu");
    Window.reset();
    StopDevice();
    if (c.StoredPort) {
      TRegistry r;
      ASSERT_TRUE(r.OpenKey("Software\\VX8config", false));
      EXPECT_EQ(r.ReadInteger("Remember"), 1u);
      EXPECT_EQ(r.ReadInteger("ReadAfterConnect"), 1u);
      EXPECT_EQ(r.ReadString("AccessCode"), "375100");
    }
  }
}

// The device answered the read, only never with the packet awaited: the
// message says so, not that the device was silent.
TEST_F(WorkflowTest, AReadAnsweredOutOfTurnSaysSo) {
  // Request 1 is the status, 2 the read's "F2", 3 its first "FF", answered
  // by the status packet instead of packet 2.
  StartDevice({}, {{3, TSimFault::Stale}});
  Prefer("Remember", 1);
  Prefer("AccessCode", "375100");
  StartWindow();
  Key(Qt::Key_F2);
  ASSERT_TRUE(Window->Connected());
  Key(Qt::Key_F7);
  EXPECT_EQ(Messages.Messages,
            (std::vector<std::string>{Tr("ErrorPacketOutOfTurn"), Tr("ErrorReceivingPackets")}));
  EXPECT_TRUE(Modal.Shown.empty());  // the code was not refused
  EXPECT_FALSE(Enabled(Ui().Button("Write")));
  EXPECT_TRUE(Window->Connected());
  // The next read works.
  Messages.Messages.clear();
  Key(Qt::Key_F7);
  EXPECT_TRUE(Messages.Messages.empty());
  EXPECT_TRUE(Enabled(Ui().Button("Write")));
}

// Cancel while the device's answer to a group is on its way: the group has
// left, so the window, and its journal entry, say it may have been taken.
TEST_F(WorkflowTest, CancelWhileAGroupIsOnItsWaySaysItMayHaveBeenTaken) {
  QTemporaryDir data;
  const QByteArray before = qgetenv(kDataFolderVariable);
  qputenv(kDataFolderVariable, data.path().toLocal8Bit());
  const int connect = 1 + ReadRequests(2);
  StartDevice({}, {{connect + 1, TSimFault::Silent}});  // the first "F4" is not answered
  PreferRememberedCode();
  StartWindow();
  Window->Session().SetAnswerTimeoutMs(15000);
  Key(Qt::Key_F2);
  ASSERT_TRUE(Enabled(Ui().Button("Write")));
  Ui().Type(kMainPage, "Account", "Bakery");
  Ui().Type(kMainPage, "TestTime", "12");
  // Cancelled once the group has reached the device.
  QTimer cancel;
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    if (Requests < connect + 1 || QWaitFrm.isNull()) return;
    cancel.stop();
    QTest::mouseClick(QWaitFrm->CancelBtn, Qt::LeftButton);
  });
  cancel.start(10);
  Messages.YesNoAnswer = false;  // no read-back
  Key(Qt::Key_F6);
  cancel.stop();
  EXPECT_TRUE(Messages.Messages.empty());
  ASSERT_EQ(Messages.Questions.size(), 1u);
  EXPECT_NE(Messages.Questions[0].find(Tr("WriteCancelledMayBeTaken")), std::string::npos);
  EXPECT_NE(Messages.Questions[0].find(Says("WriteGroupsMayBeTaken", {'0'})), std::string::npos);
  EXPECT_TRUE(Modal.Shown.empty());
  EXPECT_EQ(Requests, connect + 1);  // nothing after the group
  EXPECT_TRUE(Window->Connected());
  EXPECT_TRUE(QWaitFrm.isNull());
  const TJournalEntry entry = LastJournalEntry();
  EXPECT_EQ(entry.Operation, "write");
  EXPECT_FALSE(entry.Ok);
  EXPECT_EQ(entry.Result, "WriteCancelledMayBeTaken");
  EXPECT_EQ(entry.Groups, "");
  Window.reset();
  qputenv(kDataFolderVariable, before);
}

namespace {

// The Device menu as the user opens it: captions with their keys, and
// whether each item can be chosen now.
std::map<std::string, std::pair<QString, bool>> DeviceMenuItems(TWindowDriver ui) {
  emit ui.Menu("DeviceMenu")->aboutToShow();
  std::map<std::string, std::pair<QString, bool>> items;
  for (const char* key : {"DeviceConnect", "DeviceRead", "DeviceWrite", "DeviceRestore",
                          "DeviceCompare", "DeviceFirmware"}) {
    // The connect item says Disconnect while connected.
    QAction* action = ui.FindMenuItem("DeviceMenu", key);
    if (!action && std::string(key) == "DeviceConnect")
      action = ui.FindMenuItem("DeviceMenu", "DeviceDisconnect");
    if (!action) {
      ADD_FAILURE() << key;
      continue;
    }
    items[key] = {action->text().section('\t', 1), action->isEnabled()};
  }
  return items;
}

}  // namespace

TEST_F(WorkflowTest, TheDeviceMenuShowsTheKeysAndActsAsTheButtonsDo) {
  StartDevice();
  PreferRememberedCode();
  StartWindow();
  using TItems = std::map<std::string, std::pair<QString, bool>>;
  EXPECT_EQ(DeviceMenuItems(Ui()), (TItems{{"DeviceConnect", {"F2", true}},
                                           {"DeviceRead", {"F7", false}},
                                           {"DeviceWrite", {"F6", false}},
                                           {"DeviceRestore", {"F11", false}},
                                           {"DeviceCompare", {"Ctrl+D", true}},
                                           {"DeviceFirmware", {"F9", false}}}));
  // Choosing a disabled item does nothing, as its key does.
  Ui().Choose("DeviceMenu", "DeviceRead");
  EXPECT_EQ(Requests, 0);

  Ui().Choose("DeviceMenu", "DeviceConnect");  // and the read after it
  ASSERT_TRUE(Window->Connected());
  ASSERT_TRUE(Enabled(Ui().Button("Write")));
  const TItems connected = DeviceMenuItems(Ui());
  for (const char* key : {"DeviceConnect", "DeviceRead", "DeviceWrite", "DeviceRestore"})
    EXPECT_TRUE(connected.at(key).second) << key;
  EXPECT_NE(Ui().FindMenuItem("DeviceMenu", "DeviceDisconnect"), nullptr);

  Ui().Type(kMainPage, "Account", "Bakery");
  Ui().Choose("DeviceMenu", "DeviceWrite");
  EXPECT_EQ(Device->Settings().at("100"), "Bakery");
  Ui().Choose("DeviceMenu", "DeviceRestore");  // its question answered Yes
  EXPECT_EQ(Device->Settings().at("100"), "VX8 object");
  EXPECT_EQ(Ui().On<QLineEdit>(kMainPage, "Account")->text(), "VX8 object");
  Modal.Script.push_back([](QDialog& d) { d.accept(); });
  Ui().Choose("DeviceMenu", "DeviceCompare");
  EXPECT_EQ(Modal.Shown, std::vector<QString>{"CompareFrm"});
  Ui().Choose("DeviceMenu", "DeviceDisconnect");
  EXPECT_FALSE(Window->Connected());
  EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(WorkflowTest, SaveProposesANameFromTheSerialTheAccountAndTheDate) {
  StartDevice();
  PreferRememberedCode();
  StartWindow();
  const QString today = QDate::currentDate().toString(Qt::ISODate);
  Key(Qt::Key_F5);  // nothing to go by yet
  ASSERT_EQ(Messages.Dialogs.size(), 1u);
  EXPECT_EQ(Messages.Dialogs.back().FileName, "VX8_" + today + ".qst");
  Key(Qt::Key_F2);
  ASSERT_TRUE(Window->Connected());
  // Letters with accents lose them; what could name a folder or a device
  // becomes "-".
  Ui().Type(kMainPage, "Account", QString::fromUtf8("Bäckerei Süd/../x:y"));
  Key(Qt::Key_F5);
  EXPECT_EQ(Messages.Dialogs.back().FileName, "VX8-004711_Backerei-Sud-x-y_" + today + ".qst");
}

TEST_F(WorkflowTest, RecentListsTheLastEightFilesAndSaysWhenOneIsGone) {
  Prefer("InterfaceVersion", "2");
  StartWindow();
  const auto recent = [this] {
    QMenu* menu = Ui().MenuItem("FileMenu", "RecentMenu")->menu();
    emit menu->aboutToShow();
    std::vector<QString> names;
    for (QAction* action : menu->actions())
      names.push_back(action->isEnabled() ? action->toolTip() : QString());
    return names;
  };
  EXPECT_EQ(recent(), std::vector<QString>{QString()});  // "none yet", not to be chosen
  std::vector<QString> files;
  for (int i = 1; i <= 9; ++i) {
    files.push_back(QDir::toNativeSeparators(FDir.path() + QString("/site-%1.qst").arg(i)));
    Messages.FileAnswers.push_back(files.back());
    Key(Qt::Key_F5);
  }
  // Opened again, the first goes to the top; the second, the oldest, is gone.
  Messages.FileAnswers.push_back(files[0]);
  Key(Qt::Key_F3);
  const std::vector<QString> expected{files[0], files[8], files[7], files[6],
                                      files[5], files[4], files[3], files[2]};
  EXPECT_EQ(recent(), expected);
  // Kept in the preferences.
  Window.reset();
  StartWindow();
  EXPECT_EQ(recent(), expected);

  // A file picked from the list opens.
  Ui().Type(kMainPage, "Account", "Site 7");
  Messages.FileAnswers.push_back(files[6]);
  Key(Qt::Key_F5);
  Ui().Type(kMainPage, "Account", "Other");
  Messages.FileAnswers.push_back(files[5]);
  Key(Qt::Key_F5);
  ASSERT_EQ(recent().at(1), files[6]);
  Ui().MenuItem("FileMenu", "RecentMenu")->menu()->actions().at(1)->trigger();
  EXPECT_EQ(Ui().On<QLineEdit>(kMainPage, "Account")->text(), "Site 7");
  EXPECT_TRUE(Messages.Messages.empty());

  // One no longer there is said so by name and taken off the list.
  ASSERT_TRUE(QFile::remove(files[3]));
  recent();
  QAction* gone = nullptr;
  for (QAction* action : Ui().MenuItem("FileMenu", "RecentMenu")->menu()->actions())
    if (action->toolTip() == files[3]) gone = action;
  ASSERT_NE(gone, nullptr);
  gone->trigger();
  ASSERT_EQ(Messages.Messages.size(), 1u);
  EXPECT_EQ(Messages.Messages[0],
            FromQ(Window->Language().TranslateToQ("RecentFileMissing").arg(files[3])));
  const std::vector<QString> left = recent();
  EXPECT_EQ(left.size(), 7u);
  EXPECT_EQ(std::count(left.begin(), left.end(), files[3]), 0);
}
#include "workflow_test.moc"
