// The firmware page in the window, uploading to the simulated device on a
// pseudo-terminal; and that opening a settings file talks to no device.
#include <QComboBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>

#include "support/DeviceWindowFixture.h"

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
    Window->FirmwareFra->BrowseFirmFileBtn->click();
  }
  TFirmwareFra& Page() { return *Window->FirmwareFra; }
};

}  // namespace

TEST_F(FirmwarePageTest, ABadFileAfterAGoodOneLeavesNoFirmware) {
  StartWindow();
  EXPECT_FALSE(Enabled(Page().StartBtn));
  Browse(MakeFirmware(2));
  ASSERT_EQ(Messages.Dialogs.size(), 1u);
  EXPECT_EQ(Messages.Dialogs[0].Title, "Open");
  EXPECT_EQ(Messages.Dialogs[0].Filter, "K4 Firmware (*.prg)|*.prg|All files (*.*)|*.*");
  EXPECT_EQ(Messages.Dialogs[0].DefaultExt, "prg");
  EXPECT_TRUE(Enabled(Page().StartBtn));
  EXPECT_EQ(Page().Firmware().Count(), 2);
  const QString bad = FDir.path() + "/bad.prg";
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("02.06\r\n00 01 02\r\n");
  f.close();
  Browse(bad);
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("BadFirmwareFile")});
  EXPECT_FALSE(Enabled(Page().StartBtn));
  EXPECT_EQ(Page().Firmware().Count(), 0);
  EXPECT_EQ(Page().FirmwareFileNameLab->text(), bad);

  // Start without a device connected says so.
  Browse(MakeFirmware(1));
  Messages.Messages.clear();
  Key(Qt::Key_F9);
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("NoConnectionToObject")});
  EXPECT_TRUE(Enabled(Page().StartBtn));
}

TEST_F(FirmwarePageTest, AnUploadLocksTheCommandsAndShowsItsProgress) {
  StartDevice();
  ConnectRemembered();
  ASSERT_FALSE(Enabled(Window->WriteBtn));  // nothing read yet
  Browse(MakeFirmware(8));
  std::vector<int> gauge;
  QObject::connect(Page().FirmwareUpdateGauge, &QProgressBar::valueChanged,
                   [&](int v) { gauge.push_back(v); });
  bool locked = false;
  QObject::connect(Page().FirmwareUpdateGauge, &QProgressBar::valueChanged, [&](int v) {
    if (v != 3) return;
    locked = !Enabled(Window->OpenBtn) && !Enabled(Window->ReadBtn) && !Enabled(Page().StartBtn) &&
             !Window->SettingsTbs->isEnabled();
    const std::size_t dialogs = Messages.Dialogs.size();
    for (Qt::Key key : {Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F9})
      Key(key);
    EXPECT_EQ(Messages.Dialogs.size(), dialogs);
  });
  const int before = Requests;
  Key(Qt::Key_F9);
  EXPECT_TRUE(locked);
  EXPECT_EQ(Requests - before, 9);  // the start and eight packets: the keys sent nothing
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("FirmwareWritten")});
  EXPECT_EQ(gauge.back(), 8);
  EXPECT_EQ(Page().FirmwareUpdateGauge->maximum(), 8);
  EXPECT_TRUE(Page().NoLangProgressLab->text().startsWith("8 "));
  // The progress line follows a change of language, either way.
  QComboBox* languages = Window->LanguageSelectionComboBoxFra2->ChooseLanguageCmb;
  languages->setCurrentIndex(languages->findText("Deutsch"));
  EXPECT_TRUE(Page().NoLangProgressLab->text().startsWith("8 von 8 "))
      << FromQ(Page().NoLangProgressLab->text());
  languages->setCurrentIndex(languages->findText("English"));
  EXPECT_TRUE(Page().NoLangProgressLab->text().startsWith("8 of 8 "))
      << FromQ(Page().NoLangProgressLab->text());
  // Afterwards every command is back as it was: Write stays off, since
  // nothing was read, and so does Open last, with no file opened yet.
  for (QWidget* w : std::initializer_list<QWidget*>{Window->ConnectDisconnectBtn, Window->ReadBtn,
                                                    Window->OpenBtn, Window->SaveBtn,
                                                    Page().StartBtn, Page().BrowseFirmFileBtn})
    EXPECT_TRUE(Enabled(w)) << w->objectName().toStdString();
  EXPECT_FALSE(Enabled(Window->WriteBtn));
  EXPECT_FALSE(Enabled(Window->OpenLastBtn));
  EXPECT_FALSE(Window->CommandRunning());

  // The device runs the new firmware; the same file again is nothing to do.
  Key(Qt::Key_F8);
  Key(Qt::Key_F8);
  EXPECT_EQ(FromQ(Window->StatusVerPanel->Caption()), "Ver: 2.06");
  Messages.Messages.clear();
  Page().FirmwareUpdateGauge->setValue(5);
  Key(Qt::Key_F9);
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("VersionOK")});
  EXPECT_EQ(Page().FirmwareUpdateGauge->value(), 5);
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
  EXPECT_FALSE(Enabled(Window->WriteBtn));
  EXPECT_TRUE(Enabled(Window->ReadBtn));
  const int before = Requests;
  Key(Qt::Key_F6);
  Settle(100);
  EXPECT_EQ(Requests, before);
  EXPECT_EQ(Device->Settings(), settings);

  // Once read, Write is there before and after an upload.
  Key(Qt::Key_F7);
  ASSERT_TRUE(Enabled(Window->WriteBtn));
  Key(Qt::Key_F9);
  EXPECT_TRUE(Enabled(Window->WriteBtn));
}

TEST_F(FirmwarePageTest, AnUploadSurvivesDamagedAnswers) {
  // Request 1 is the status, 2 the start; 4 gets garbage (then "FE"), 6 "CRCERROR".
  StartDevice({}, {{4, TSimFault::Garbage}, {6, TSimFault::Crc}});
  ConnectRemembered();
  Browse(MakeFirmware(4));
  Key(Qt::Key_F9);
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("FirmwareWritten")});
  EXPECT_EQ(Page().FirmwareUpdateGauge->value(), 4);
}

TEST_F(FirmwarePageTest, AnAbortEndsWithThePageLoadedAndTheWindowDisconnected) {
  StartDevice({}, {{4, TSimFault::Abort}});
  ConnectRemembered();
  Browse(MakeFirmware(4));
  Key(Qt::Key_F9);
  EXPECT_FALSE(Window->Connected());
  EXPECT_TRUE(Enabled(Page().StartBtn));
  EXPECT_TRUE(Enabled(Page().BrowseFirmFileBtn));
  EXPECT_EQ(Page().FirmwareUpdateGauge->value(), 1);  // the last acknowledged packet
  EXPECT_TRUE(Enabled(Window->ConnectDisconnectBtn));
  EXPECT_FALSE(Enabled(Window->ReadBtn));  // nothing to read from
  EXPECT_FALSE(Enabled(Window->WriteBtn));
  EXPECT_TRUE(Enabled(Window->OpenBtn));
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
  EXPECT_EQ(Window->AccountNameEd2->text(), "Shop");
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
    const auto connection =
        QObject::connect(Page().FirmwareUpdateGauge, &QProgressBar::valueChanged, [&](int v) {
          if (v != 2 || opened) return;
          QTest::keyClick(Window->windowHandle(), Qt::Key_F, Qt::AltModifier);
          if (!QApplication::activePopupWidget())  // without a mnemonic on "File"
            QTest::mouseClick(
                Window->MainMenu1, Qt::LeftButton, {},
                Window->MainMenu1->actionGeometry(Window->FileMenuMmi->menuAction()).center());
          opened = QApplication::activePopupWidget() != nullptr;
        });
    const int before = Requests;
    Key(Qt::Key_F9);
    Settle();
    QObject::disconnect(connection);
    EXPECT_TRUE(opened) << way;
    EXPECT_EQ(Requests - before, 5) << way;  // the start and four packets, once
    EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("FirmwareWritten")}) << way;
  }
}

TEST_F(FirmwarePageTest, ClosingDuringAnUploadAsksFirst) {
  StartDevice();
  ConnectRemembered();
  // Closed at the second packet: by the window's close box, then by File > Exit.
  std::function<void()> closeNow;
  QObject::connect(Page().FirmwareUpdateGauge, &QProgressBar::valueChanged, [&](int v) {
    if (v == 2 && closeNow) std::exchange(closeNow, nullptr)();
  });
  Browse(MakeFirmware(4));
  Messages.YesNoAnswer = false;  // No: the upload goes on to its end
  closeNow = [this] { Window->close(); };
  Key(Qt::Key_F9);
  EXPECT_EQ(Messages.Questions,
            std::vector<std::string>{Tr("Confirm") + "|" + Tr("ConfirmCloseDuringUpload")});
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("FirmwareWritten")});
  EXPECT_EQ(Page().FirmwareUpdateGauge->value(), 4);
  Settle(100);
  EXPECT_TRUE(Window->isVisible());
  EXPECT_TRUE(Window->Connected());

  Browse(MakeFirmware(4, "02.07"));
  Messages.Messages.clear();
  Messages.YesNoAnswer = true;
  closeNow = [this] { Window->ExitMenuMmi->trigger(); };
  Key(Qt::Key_F9);
  EXPECT_EQ(Messages.Questions.size(), 2u);
  // The user's doing, said as such.
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("CommandCancelled")});
  EXPECT_LT(Page().FirmwareUpdateGauge->value(), 4);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Window->isVisible(); }, 2000));
  EXPECT_FALSE(Port.IsOpen());
  // Closing with no upload running asks nothing.
  Messages.Questions.clear();
  Window->show();
  Window->close();
  EXPECT_TRUE(Messages.Questions.empty());
}
