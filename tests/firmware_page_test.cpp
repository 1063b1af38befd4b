// The firmware page in the window, uploading to the simulated device on a
// pseudo-terminal; and that opening a settings file talks to no device.
#include <QComboBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>

#include "support/DeviceWindowFixture.h"
#include "support/StoredEntries.h"

namespace {

class FirmwarePageTest : public DeviceWindowFixture {
 protected:
  QString MakeFirmware(int packets, const char* version = "02.06") {
    const QString name = FDir.path() + QString("/fw-%1-%2.prg").arg(packets).arg(version);
    QFile f(name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(MakeTestFirmware(packets, version)));
    return name;
  }
  void ConnectRemembered() {
    Prefer("Remember", 1);
    Prefer("AccessCode", "375100");
    StartWindow();
    Key(Qt::Key_F2);
    ASSERT_TRUE(Window->Connected());
    Settle();  // the wait window goes
  }
  void Browse(const QString& name) {
    Messages.FileAnswers.push_back(name);
    Ui().Click(kFirmwarePage, "BrowseFirmFile");
  }
  QPushButton* Start() { return Ui().On<QPushButton>(kFirmwarePage, "Start"); }
  QProgressBar* Gauge() { return Ui().On<QProgressBar>(kFirmwarePage, "Progress"); }
  // The lines the page writes: the progress, and the file's and the device's versions.
  QString Progress() { return Ui().On<QLabel>(kFirmwarePage, "NoLangProgress")->text(); }
  QString Info() { return Ui().On<QLabel>(kFirmwarePage, "NoLangFirmwareInfo")->text(); }
  const TFirmware& Firmware() { return Ui().On<TFirmwareFra>(kFirmwarePage)->Firmware(); }
};

}  // namespace

TEST_F(FirmwarePageTest, ABadFileAfterAGoodOneLeavesNoFirmware) {
  StartWindow();
  EXPECT_FALSE(Enabled(Start()));
  Browse(MakeFirmware(2));
  ASSERT_EQ(Messages.Dialogs.size(), 1u);
  EXPECT_EQ(Messages.Dialogs[0].Title, "Open");
  EXPECT_EQ(Messages.Dialogs[0].Filter, "K4 Firmware (*.prg)|*.prg|All files (*.*)|*.*");
  EXPECT_EQ(Messages.Dialogs[0].DefaultExt, "prg");
  EXPECT_FALSE(Enabled(Start()));  // loaded, but not connected
  EXPECT_EQ(Firmware().Count(), 2);
  const QString bad = FDir.path() + "/bad.prg";
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("02.06\r\n00 01 02\r\n");
  f.close();
  Browse(bad);
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("BadFirmwareFile")});
  EXPECT_FALSE(Enabled(Start()));
  EXPECT_EQ(Firmware().Count(), 0);
  EXPECT_EQ(Ui().On<QLineEdit>(kFirmwarePage, "OpenFirmwareFile")->text(), bad);

  // Start stays off without a device; F9 does nothing.
  Browse(MakeFirmware(1));
  Messages.Messages.clear();
  Key(Qt::Key_F9);
  EXPECT_TRUE(Messages.Messages.empty());
  EXPECT_TRUE(Messages.Questions.empty());
  EXPECT_FALSE(Enabled(Start()));
}

TEST_F(FirmwarePageTest, AnUploadLocksTheCommandsAndShowsItsProgress) {
  StartDevice();
  ConnectRemembered();
  ASSERT_FALSE(Enabled(Ui().Button("Write")));  // nothing read yet
  Browse(MakeFirmware(8));
  std::vector<int> gauge;
  QObject::connect(Gauge(), &QProgressBar::valueChanged, [&](int v) { gauge.push_back(v); });
  bool locked = false;
  QObject::connect(Gauge(), &QProgressBar::valueChanged, [&](int v) {
    if (v != 3) return;
    locked = !Enabled(Ui().Button("Open")) && !Enabled(Ui().Button("Read")) && !Enabled(Start()) &&
             !Ui().Page(kProgramPage)->isEnabled();
    const std::size_t dialogs = Messages.Dialogs.size();
    for (Qt::Key key : {Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F9})
      Key(key);
    EXPECT_EQ(Messages.Dialogs.size(), dialogs);
  });
  const int before = Requests;
  Key(Qt::Key_F9);
  EXPECT_TRUE(locked);
  // The start, eight packets and the status after: the keys sent nothing.
  EXPECT_EQ(Requests - before, 10);
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("FirmwareWritten")});
  EXPECT_EQ(gauge.back(), 8);
  EXPECT_EQ(Gauge()->maximum(), 8);
  // The progress line follows a change of language, either way.
  QComboBox* languages = Ui().On<QComboBox>(kProgramPage, "Language");
  Ui().Pick(languages, "Deutsch");
  EXPECT_TRUE(Progress().endsWith(" s geschrieben")) << Progress().toStdString();
  Ui().Pick(languages, "English");
  EXPECT_TRUE(Progress().startsWith(QString::fromUtf8("Firmware 2.05 \u2192 2.06 written in ")))
      << Progress().toStdString();
  // Afterwards every command is back as it was: Write stays off, since
  // nothing was read, and so does Open last, with no file opened yet.
  for (QWidget* w : std::initializer_list<QWidget*>{
           Ui().ConnectButton(), Ui().Button("Read"), Ui().Button("Open"), Ui().Button("Save"),
           Start(), Ui().On<QPushButton>(kFirmwarePage, "BrowseFirmFile")})
    EXPECT_TRUE(Enabled(w)) << w->objectName().toStdString();
  EXPECT_FALSE(Enabled(Ui().Button("Write")));
  EXPECT_FALSE(Enabled(Ui().Button("OpenLast")));
  EXPECT_FALSE(Window->CommandRunning());

  // The device runs the new firmware, as the status bar shows at once; the
  // same file again is nothing to do and sends nothing.
  EXPECT_EQ(FromQ(Ui().StatusPanel("RuleVerNr")->Caption()), "Ver: 2.06");
  Messages.Messages.clear();
  Gauge()->setValue(5);
  const int again = Requests;
  Key(Qt::Key_F9);
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("VersionOK")});
  EXPECT_EQ(Gauge()->value(), 5);
  EXPECT_EQ(Requests, again);

  // Another file: the last upload's result went with the file before.
  ASSERT_FALSE(Progress().isEmpty());
  Browse(MakeFirmware(3, "02.07"));
  EXPECT_EQ(Progress(), "");
  EXPECT_EQ(Gauge()->value(), 0);
  Ui().Pick(languages, "Deutsch");
  EXPECT_EQ(Progress(), "");
  Ui().Pick(languages, "English");
}

TEST_F(FirmwarePageTest, AfterAnUploadWriteCannotSendTheResetEditors) {
  StartDevice();
  ConnectRemembered();  // not read: the editors hold their reset values
  const auto settings = Device->Settings();
  Browse(MakeFirmware(2, "02.05"));  // the version the device has
  Key(Qt::Key_F9);
  ASSERT_EQ(Messages.Messages, std::vector<std::string>{Tr("VersionOK")});
  Browse(MakeFirmware(2));
  Key(Qt::Key_F9);
  ASSERT_EQ(Messages.Messages.back(), Tr("FirmwareWritten"));
  EXPECT_FALSE(Enabled(Ui().Button("Write")));
  EXPECT_TRUE(Enabled(Ui().Button("Read")));
  const int before = Requests;
  Key(Qt::Key_F6);
  Settle(100);
  EXPECT_EQ(Requests, before);
  EXPECT_EQ(Device->Settings(), settings);

  // Once read, Write is there before and after an upload.
  Key(Qt::Key_F7);
  ASSERT_TRUE(Enabled(Ui().Button("Write")));
  Key(Qt::Key_F9);
  EXPECT_TRUE(Enabled(Ui().Button("Write")));
}

TEST_F(FirmwarePageTest, AnUploadSurvivesDamagedAnswers) {
  // Request 1 is the status, 2 the start; 4 gets garbage (then "FE"), 6 "CRCERROR".
  StartDevice({}, {{4, TSimFault::Garbage}, {6, TSimFault::Crc}});
  ConnectRemembered();
  Browse(MakeFirmware(4));
  Key(Qt::Key_F9);
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("FirmwareWritten")});
  EXPECT_EQ(Gauge()->value(), 4);
}

TEST_F(FirmwarePageTest, AnAbortEndsWithThePageLoadedAndTheWindowDisconnected) {
  StartDevice({}, {{4, TSimFault::Abort}});
  ConnectRemembered();
  Browse(MakeFirmware(4));
  Key(Qt::Key_F9);
  EXPECT_FALSE(Window->Connected());
  EXPECT_FALSE(Enabled(Start()));  // no device to write to
  EXPECT_TRUE(Enabled(Ui().On<QPushButton>(kFirmwarePage, "BrowseFirmFile")));
  EXPECT_EQ(Gauge()->value(), 1);  // the last acknowledged packet
  EXPECT_TRUE(Enabled(Ui().ConnectButton()));
  EXPECT_FALSE(Enabled(Ui().Button("Read")));  // nothing to read from
  EXPECT_FALSE(Enabled(Ui().Button("Write")));
  EXPECT_TRUE(Enabled(Ui().Button("Open")));
  EXPECT_FALSE(Window->CommandRunning());
  Settle();
  EXPECT_EQ(std::count(Messages.Messages.begin(), Messages.Messages.end(), Tr("AbortReceived")), 1);
}

TEST_F(FirmwarePageTest, OpeningASettingsFileSendsNothing) {
  StartDevice();
  ConnectRemembered();
  const QString name = FDir.path() + "/a.qst";
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("100Shop\r\n\r\n");
  f.close();
  const int before = Requests;
  Messages.FileAnswers.push_back(name);
  Key(Qt::Key_F3);
  Settle(100);
  EXPECT_EQ(Requests, before);
  EXPECT_EQ(Ui().On<QLineEdit>(kMainPage, "Account")->text(), "Shop");
}

TEST_F(FirmwarePageTest, OpeningTheMenuDuringAnUploadStartsNoSecondOne) {
  StartDevice();
  ConnectRemembered();
  // Real message boxes, as the user acknowledges them.
  std::function<void(QMessageBox&)> acknowledge;
  Messages.OnMessage = [&] {
    QMessageBox box(QMessageBox::NoIcon, "", ToQ(Messages.Messages.back()), QMessageBox::Ok,
                    Window.get());
    QTimer::singleShot(0, &box, [&] { acknowledge(box); });
    box.exec();
  };
  const std::pair<const char*, std::function<void(QMessageBox&)>> ways[] = {
      {"Enter", [](QMessageBox& box) { QTest::keyClick(box.windowHandle(), Qt::Key_Return); }},
      {"mouse",
       [](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton); }}};
  int version = 6;
  for (const auto& [way, click] : ways) {
    acknowledge = click;
    Browse(MakeFirmware(4, ("02.0" + std::to_string(++version)).c_str()));
    Messages.Messages.clear();
    bool opened = false;
    const auto connection = QObject::connect(Gauge(), &QProgressBar::valueChanged, [&](int v) {
      if (v != 2 || opened) return;
      QTest::keyClick(Window->windowHandle(), Qt::Key_F, Qt::AltModifier);
      if (!QApplication::activePopupWidget())  // without a mnemonic on "File"
        QTest::mouseClick(
            Ui().MenuBar(), Qt::LeftButton, {},
            Ui().MenuBar()->actionGeometry(Ui().Menu("FileMenu")->menuAction()).center());
      opened = QApplication::activePopupWidget() != nullptr;
    });
    const int before = Requests;
    Key(Qt::Key_F9);
    Settle();
    QObject::disconnect(connection);
    EXPECT_TRUE(opened) << way;
    EXPECT_EQ(Requests - before, 6) << way;  // the start, four packets, the status; once
    EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("FirmwareWritten")}) << way;
  }
}

TEST_F(FirmwarePageTest, ClosingDuringAnUploadAsksFirst) {
  StartDevice();
  ConnectRemembered();
  // Closed at the second packet: by the window's close box, then by File > Exit.
  std::function<void()> closeNow;
  QObject::connect(Gauge(), &QProgressBar::valueChanged, [&](int v) {
    if (v == 2 && closeNow) std::exchange(closeNow, nullptr)();
  });
  Browse(MakeFirmware(4));
  Messages.YesNoAnswers = {true};  // write it
  Messages.YesNoAnswer = false;    // No: the upload goes on to its end
  closeNow = [this] { Window->close(); };
  Key(Qt::Key_F9);
  ASSERT_EQ(Messages.Questions.size(), 2u);
  EXPECT_EQ(Messages.Questions[1], Tr("Confirm") + "|" + Tr("ConfirmCloseDuringUpload"));
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("FirmwareWritten")});
  EXPECT_EQ(Gauge()->value(), 4);
  Settle(100);
  EXPECT_TRUE(Window->isVisible());
  EXPECT_TRUE(Window->Connected());

  Browse(MakeFirmware(4, "02.07"));
  Messages.Messages.clear();
  Messages.YesNoAnswer = true;
  closeNow = [this] { Ui().Choose("FileMenu", "ExitMenu"); };
  Key(Qt::Key_F9);
  EXPECT_EQ(Messages.Questions.size(), 4u);
  // The user's doing, said as such.
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("CommandCancelled")});
  EXPECT_LT(Gauge()->value(), 4);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Window->isVisible(); }, 2000));
  EXPECT_FALSE(Port.IsOpen());
  // Closing with no upload running asks nothing.
  Messages.Questions.clear();
  Window->show();
  Window->close();
  EXPECT_TRUE(Messages.Questions.empty());
}

namespace {

std::string Arg(std::string text, std::initializer_list<std::string> args) {
  QString q = ToQ(text);
  for (const std::string& a : args) q = q.arg(ToQ(a));
  return FromQ(q);
}

}  // namespace

// Start asks first, naming both versions; No sends nothing. Afterwards the
// status bar and the progress line tell the new version.
TEST_F(FirmwarePageTest, StartAsksFirstAndTellsWhatWasWritten) {
  StartDevice();
  Prefer("Remember", 1);
  Prefer("AccessCode", "375100");
  StartWindow();
  Browse(MakeFirmware(3));
  EXPECT_FALSE(Enabled(Start()));
  const std::string info = FromQ(Info());
  EXPECT_EQ(info, Arg(Tr("FirmwareFileInfo"), {"2.06", "VX8 v2.x", "3", "2"}));
  Key(Qt::Key_F2);
  ASSERT_TRUE(Window->Connected());
  Settle();
  ASSERT_TRUE(Enabled(Start()));
  EXPECT_EQ(FromQ(Info()), info + "\n" + Arg(Tr("FirmwareDeviceInfo"), {"2.05", "VX8 v2.x"}));
  const int before = Requests;
  Messages.YesNoAnswer = false;
  Key(Qt::Key_F9);
  EXPECT_EQ(
      Messages.Questions,
      std::vector<std::string>{Tr("Confirm") + "|" + Arg(Tr("FirmwareConfirm"), {"2.05", "2.06"})});
  EXPECT_EQ(Requests, before);
  EXPECT_TRUE(Messages.Messages.empty());
  EXPECT_TRUE(Enabled(Start()));

  Messages.YesNoAnswer = true;
  Key(Qt::Key_F9);
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("FirmwareWritten")});
  EXPECT_EQ(Device->Version(), "2.06");
  EXPECT_EQ(FromQ(Ui().StatusPanel("RuleVerNr")->Caption()), "Ver: 2.06");
  const QString line = Progress();
  EXPECT_TRUE(line.startsWith(QString::fromUtf8("Firmware 2.05 \u2192 2.06 written in ")))
      << line.toStdString();
  QComboBox* languages = Ui().On<QComboBox>(kProgramPage, "Language");
  Ui().Pick(languages, "Deutsch");
  EXPECT_TRUE(Progress().endsWith(" s geschrieben")) << Progress().toStdString();
  EXPECT_TRUE(Info().contains("Pakete"));
  Ui().Pick(languages, "English");
}

// A file of the other generation is refused, naming both; only a second,
// explicit question writes it, and then the window follows the generation.
struct TGenerationWay {
  int generation;
  const char* device;
  const char* file;
  const char* deviceGen;
  const char* fileGen;
  const char* after;
};

void PrintTo(const TGenerationWay& w, std::ostream* os) {
  *os << w.deviceGen << " device, " << w.fileGen << " file";
}

class FirmwareGenerationTest : public FirmwarePageTest,
                               public ::testing::WithParamInterface<TGenerationWay> {};

TEST_P(FirmwareGenerationTest, TheOtherGenerationIsWrittenOnlyOnAnExplicitYes) {
  const TGenerationWay& w = GetParam();
  TSimConfig config;
  config.Generation = w.generation;
  config.Version = w.device;
  StartDevice(config);
  ConnectRemembered();
  ASSERT_EQ(Window->InterfaceVersion(), std::to_string(w.generation));
  Browse(MakeFirmware(2, w.file));
  const std::string shownFile = std::string(1, w.file[1]) + "." + std::string(w.file + 3);
  const std::string refusal = Arg(Tr("FirmwareOtherGeneration"), {w.deviceGen, w.fileGen});
  const std::string question =
      Tr("Confirm") + "|" +
      Arg(Tr("FirmwareGenerationOverride"), {w.deviceGen, w.fileGen, shownFile, w.device});
  Messages.YesNoAnswer = false;
  Key(Qt::Key_F9);
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{refusal});
  EXPECT_EQ(Messages.Questions, std::vector<std::string>{question});
  EXPECT_EQ(Device->FirmwareRequests(), 0);
  EXPECT_EQ(Device->Version(), w.device);

  Messages.Messages.clear();
  Messages.Questions.clear();
  Messages.YesNoAnswer = true;
  Key(Qt::Key_F9);
  EXPECT_EQ(Messages.Messages, (std::vector<std::string>{refusal, Tr("FirmwareWritten")}));
  EXPECT_EQ(Messages.Questions, std::vector<std::string>{question});
  EXPECT_EQ(Device->FirmwareRequests(), 1);
  EXPECT_EQ(FromQ(Ui().StatusPanel("RuleVerNr")->Caption()), "Ver: " + shownFile);
  EXPECT_EQ(Window->InterfaceVersion(), w.after);
  EXPECT_FALSE(Enabled(Ui().Button("Write")));  // settings of the old generation are gone
  EXPECT_TRUE(Window->Connected());
}

INSTANTIATE_TEST_SUITE_P(
    EachWay, FirmwareGenerationTest,
    ::testing::Values(TGenerationWay{1, "1.07", "02.06", "VX8 v1.x", "VX8 v2.x", "2"},
                      TGenerationWay{2, "2.05", "01.08", "VX8 v2.x", "VX8 v1.x", "1"}),
    [](const ::testing::TestParamInfo<TGenerationWay>& info) {
      return info.param.generation == 1 ? std::string("V1DeviceV2File")
                                        : std::string("V2DeviceV1File");
    });

TEST_F(FirmwarePageTest, AnOlderFileAsksWhetherToDowngrade) {
  TSimConfig config;
  config.Version = "2.07";
  StartDevice(config);
  ConnectRemembered();
  Browse(MakeFirmware(2, "02.06"));
  const std::string question = Tr("Confirm") + "|" + Arg(Tr("FirmwareDowngrade"), {"2.07", "2.06"});
  Messages.YesNoAnswer = false;
  Key(Qt::Key_F9);
  EXPECT_EQ(Messages.Questions, std::vector<std::string>{question});
  EXPECT_TRUE(Messages.Messages.empty());
  EXPECT_EQ(Device->FirmwareRequests(), 0);
  Messages.YesNoAnswer = true;
  Key(Qt::Key_F9);
  EXPECT_EQ(Messages.Questions.size(), 2u);  // the one question, again
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("FirmwareWritten")});
  EXPECT_EQ(Device->Version(), "2.06");
}

// A device whose version text goes on after its number ("Ver: 2.05
// 2019-11-02") is judged by the number: the same version is nothing to do,
// a newer one is written.
TEST_F(FirmwarePageTest, AVersionTextThatGoesOnIsJudgedByItsNumber) {
  TSimConfig config;
  config.Version = "2.05 2019-11-02";
  StartDevice(config);
  ConnectRemembered();
  ASSERT_EQ(Window->InterfaceVersion(), "2");
  Browse(MakeFirmware(2, "02.05"));
  EXPECT_TRUE(Info().endsWith(ToQ(Arg(Tr("FirmwareDeviceInfo"), {"2.05", "VX8 v2.x"}))))
      << Info().toStdString();
  Key(Qt::Key_F9);
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("VersionOK")});
  EXPECT_TRUE(Messages.Questions.empty());
  EXPECT_EQ(Device->FirmwareRequests(), 0);

  Messages.Messages.clear();
  Browse(MakeFirmware(2, "02.06"));
  Key(Qt::Key_F9);
  EXPECT_EQ(
      Messages.Questions,
      std::vector<std::string>{Tr("Confirm") + "|" + Arg(Tr("FirmwareConfirm"), {"2.05", "2.06"})});
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("FirmwareWritten")});
  EXPECT_EQ(Device->FirmwareRequests(), 1);
  EXPECT_EQ(Device->Version(), "2.06");
}

// Written but not taken: the device still reports its old version after the
// upload. The window says so, and so does the journal.
TEST_F(FirmwarePageTest, AnUploadTheDeviceDidNotTakeIsAFailure) {
  QTemporaryDir data;
  const QByteArray before = qgetenv(kDataFolderVariable);
  qputenv(kDataFolderVariable, data.path().toLocal8Bit());
  // Request 1 is the status, 2 the firmware start: acknowledged, not taken.
  StartDevice({}, {{2, TSimFault::Forget}});
  ConnectRemembered();
  Browse(MakeFirmware(3));
  Key(Qt::Key_F9);
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("FirmwareNotTaken")});
  EXPECT_EQ(Device->FirmwareRequests(), 1);
  EXPECT_EQ(Device->Version(), "2.05");
  EXPECT_EQ(FromQ(Ui().StatusPanel("RuleVerNr")->Caption()), "Ver: 2.05");
  // No line claims it was written.
  EXPECT_FALSE(Progress().contains(QString::fromUtf8("\u2192"))) << Progress().toStdString();
  EXPECT_TRUE(Enabled(Start()));
  EXPECT_TRUE(Enabled(Ui().Button("Read")));
  EXPECT_FALSE(Window->CommandRunning());
  const std::vector<TStoredEntry> stored = StoredEntries();
  ASSERT_FALSE(stored.empty());
  const TJournalEntry& entry = stored.back().Entry;
  EXPECT_EQ(entry.Operation, "upload");
  EXPECT_FALSE(entry.Ok);
  EXPECT_EQ(entry.Result, "FirmwareNotTaken");
  Window.reset();
  qputenv(kDataFolderVariable, before);
}
