// Changed values in the window against the simulated device: the marks, the
// question before they are dropped (each path, each answer), the compare
// view and what the status bar says.
#include <QFile>
#include <QSet>

#include "app/CompareDialog.h"
#include "app/FindSetting.h"
#include "support/DeviceWindowFixture.h"

namespace {

using TAnswer = TMessageService::TAnswer;

void WriteFile(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class ChangesTest : public DeviceWindowFixture {
 protected:
  // Connected to a second-generation device whose settings were read.
  void StartConnected() {
    StartDevice();
    PreferRememberedCode();
    StartWindow();
    Key(Qt::Key_F2);
    ASSERT_TRUE(Window->Connected());
    ASSERT_EQ(Account()->text(), "VX8 object");
  }
  QLineEdit* Account() { return Ui().On<QLineEdit>(kMainPage, "Account"); }
  // The loop runs once: the marks follow an edit then.
  void Edit(const QString& account) {
    Ui().Type(kMainPage, "Account", account);
    QCoreApplication::processEvents();
  }
  bool Marked() { return IsMarkedChanged(*Account()); }
  std::string Title() { return FromQ(Window->windowTitle()); }
  std::string Info() { return FromQ(Ui().Feedback()->text()); }
  std::string DeviceAccount() { return Device->Settings().at("100"); }
  // A question as the window words it: the count, and the device if any.
  std::string Ask(const char* key, int count, const char* device = nullptr) {
    const std::string one = std::string(key) + "One";
    QString text = Window->Language().TranslateToQ(count == 1 ? one : key);
    if (count != 1) text = text.arg(count);
    if (device) text = text.arg(device);
    return FromQ(text);
  }
  std::string Tip() { return FromQ(Account()->toolTip()); }
  QString FileWith(const char* account) {
    const QString name = FDir.path() + "/site-a.qst";
    WriteFile(name, QByteArray("100") + account + "\r\n\r\n");
    return name;
  }
};

TEST_F(ChangesTest, MarksFollowEditsWritesReadsAndFiles) {
  StartConnected();
  EXPECT_FALSE(Marked());
  EXPECT_EQ(Title(), Tr("MainForm"));
  EXPECT_EQ(Ui().ChangeCount()->text(), "");
  EXPECT_EQ(Info(), "Read 39 settings from VX8-004711");

  Edit("Bakery");
  EXPECT_TRUE(Marked());
  EXPECT_EQ(Title(), Tr("MainForm") + " *");
  EXPECT_EQ(FromQ(Ui().ChangeCount()->text()), "1 changed");
  QLabel* caption = Ui().CaptionOf(Ui().On(kMainPage, "Account"));
  EXPECT_TRUE(caption->font().bold());
  EXPECT_TRUE(Account()->toolTip().contains("in the device: \"VX8 object\""));
  // Back to the device's value: no mark, the rule's tooltip again.
  Edit("VX8 object");
  EXPECT_FALSE(Marked());
  EXPECT_FALSE(caption->font().bold());
  EXPECT_FALSE(Account()->toolTip().contains("VX8 object"));

  // A write makes the editors the device's values.
  Edit("Bakery");
  Key(Qt::Key_F6);
  EXPECT_EQ(DeviceAccount(), "Bakery");
  EXPECT_FALSE(Marked());
  EXPECT_EQ(Title(), Tr("MainForm"));
  EXPECT_EQ(Info(), "Wrote 4 of 4 groups");

  // A read too, after its question.
  Edit("Butcher");
  Key(Qt::Key_F7);
  EXPECT_EQ(Messages.Choices.size(), 1u);
  EXPECT_EQ(Account()->text(), "Bakery");
  EXPECT_FALSE(Marked());

  // A file opened while connected is compared against the device.
  Messages.FileAnswers.push_back(FileWith("From file"));
  Key(Qt::Key_F3);
  EXPECT_EQ(Account()->text(), "From file");
  EXPECT_TRUE(Marked());
  EXPECT_EQ(Info(), "Opened site-a.qst");
  // The access code's values are never shown.
  Ui().Type(kMainPage, "AccessCode", "9876");
  QCoreApplication::processEvents();
  EXPECT_TRUE(IsMarkedChanged(*Ui().On<QLineEdit>(kMainPage, "AccessCode")));
  EXPECT_FALSE(Ui().On<QLineEdit>(kMainPage, "AccessCode")->toolTip().contains("3751"));
  EXPECT_FALSE(Ui().On<QLineEdit>(kMainPage, "AccessCode")->toolTip().contains("9876"));
  EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(ChangesTest, NothingAsksWhenNothingChanged) {
  StartConnected();
  Key(Qt::Key_F7);                        // read
  Key(Qt::Key_F3);                        // open, the dialog cancelled
  Key(Qt::Key_F8);                        // disconnect
  Ui().Choose("DevicesMenu", "VX8v1x1");  // generation
  Key(Qt::Key_F2);                        // connect, and read
  Window->close();
  EXPECT_TRUE(Messages.Choices.empty());
  EXPECT_FALSE(Window->isVisible());
}

// Each command that drops the editors' values, with each answer.
enum class TPath { Disconnect, Read, Open, OpenLast, Exit };

struct TAskCase {
  TPath Path;
  TAnswer Answer;
};

std::string Name(const ::testing::TestParamInfo<TAskCase>& info) {
  const char* paths[] = {"Disconnect", "Read", "Open", "OpenLast", "Exit"};
  const char* answers[] = {"WriteFirst", "Discard", "Stay"};
  return std::string(paths[static_cast<int>(info.param.Path)]) +
         answers[static_cast<int>(info.param.Answer)];
}

class AskBeforeDropping : public ChangesTest, public ::testing::WithParamInterface<TAskCase> {};

TEST_P(AskBeforeDropping, TheAnswerDecides) {
  const auto [path, answer] = GetParam();
  StartConnected();
  const QString file = FileWith("From file");
  if (path == TPath::OpenLast) {
    Messages.FileAnswers.push_back(file);
    Key(Qt::Key_F3);
    Edit("VX8 object");
    Key(Qt::Key_F6);  // the file's other values written: the editors are the device's
  }
  Edit("Edited");
  Messages.ChoiceAnswers.push_back(answer);
  Messages.FileAnswers.push_back(file);
  const std::size_t dialogs = Messages.Dialogs.size();
  switch (path) {
    case TPath::Disconnect:
      Key(Qt::Key_F8);
      break;
    case TPath::Read:
      Key(Qt::Key_F7);
      break;
    case TPath::Open:
      Key(Qt::Key_F3);
      break;
    case TPath::OpenLast:
      Key(Qt::Key_F4);
      break;
    case TPath::Exit:
      Window->close();
      break;
  }
  ASSERT_EQ(Messages.Choices.size(), 1u);
  // The count and the device it would be written into.
  EXPECT_EQ(Messages.Choices[0], Tr("Confirm") + "|" + Ask("AskDropWrite", 1, "VX8-004711"));
  const bool went = answer != TAnswer::Cancel;
  // Written first only when asked to; staying changes nothing.
  EXPECT_EQ(DeviceAccount(), answer == TAnswer::Yes ? "Edited" : "VX8 object");
  switch (path) {
    case TPath::Disconnect:
      EXPECT_EQ(Window->Connected(), !went);
      // Discarded: the editors show the device's value again.
      EXPECT_EQ(Account()->text(), answer == TAnswer::No ? "VX8 object" : "Edited");
      break;
    case TPath::Read:
      EXPECT_EQ(FromQ(Account()->text()), went ? DeviceAccount() : "Edited");
      break;
    case TPath::Open:
    case TPath::OpenLast:
      EXPECT_EQ(Account()->text(), went ? "From file" : "Edited");
      if (path == TPath::Open) {
        EXPECT_EQ(Messages.Dialogs.size(), dialogs + (went ? 1 : 0));
      }
      break;
    case TPath::Exit:
      EXPECT_EQ(Window->isVisible(), !went);
      break;
  }
  // An opened file is compared against the device; a window that closed
  // without writing keeps the edit marked against the device's last values.
  const bool opened = went && (path == TPath::Open || path == TPath::OpenLast);
  const bool closedUnwritten = path == TPath::Exit && answer == TAnswer::No;
  EXPECT_EQ(Marked(), !went || opened || closedUnwritten);
  EXPECT_TRUE(Messages.Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    EveryPathEveryAnswer, AskBeforeDropping, ::testing::ValuesIn([] {
      std::vector<TAskCase> cases;
      for (TPath path : {TPath::Disconnect, TPath::Read, TPath::Open, TPath::OpenLast, TPath::Exit})
        for (TAnswer answer : {TAnswer::Yes, TAnswer::No, TAnswer::Cancel})
          cases.push_back({path, answer});
      return cases;
    }()),
    Name);

TEST_F(ChangesTest, AGenerationChangeOfflineOffersASave) {
  StartDevice();
  Prefer("InterfaceVersion", "2");
  StartWindow();
  const QString saved = FDir.path() + "/kept.qst";
  for (TAnswer answer : {TAnswer::Cancel, TAnswer::Yes}) {
    Edit("Kept");
    Messages.ChoiceAnswers.push_back(answer);
    if (answer == TAnswer::Yes) Messages.FileAnswers.push_back(saved);
    Ui().Choose("DevicesMenu", "VX8v1x1");
    EXPECT_EQ(Messages.Choices.back(), Tr("Confirm") + "|" + Ask("AskDropSave", 1));
    EXPECT_EQ(Window->InterfaceVersion(), answer == TAnswer::Cancel ? "2" : "1");
  }
  EXPECT_TRUE(QFile::exists(saved));
  EXPECT_EQ(Info(), "Saved kept.qst");
  // The port and the file stay beside the feedback.
  EXPECT_EQ(Ui().Feedback()->toolTip(), LinkPath() + QString::fromUtf8("  \u00b7  kept.qst"));
  // A save that fails keeps the values and the generation.
  Ui().Choose("DevicesMenu", "VX8v2x1");
  Edit("Lost?");
  Messages.ChoiceAnswers.push_back(TAnswer::Yes);
  Messages.FileAnswers.push_back(FDir.path() + "/missing/folder.qst");
  Ui().Choose("DevicesMenu", "VX8v1x1");
  EXPECT_EQ(Window->InterfaceVersion(), "2");
  EXPECT_EQ(Account()->text(), "Lost?");
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("ErrorSaveSettings")});
  Messages.ChoiceAnswers.push_back(TAnswer::No);
  Ui().Choose("DevicesMenu", "VX8v1x1");
  EXPECT_EQ(Window->InterfaceVersion(), "1");

  // Connecting to a device of the other generation would drop them too.
  Ui().Type(kV1Page, "Account", "First generation");
  QCoreApplication::processEvents();
  const std::size_t asked = Messages.Choices.size();
  Messages.ChoiceAnswers.push_back(TAnswer::Cancel);
  Key(Qt::Key_F2);
  EXPECT_EQ(Messages.Choices.size(), asked + 1);
  EXPECT_FALSE(Window->Connected());
  EXPECT_EQ(Window->InterfaceVersion(), "1");
  EXPECT_EQ(Ui().On<QLineEdit>(kV1Page, "Account")->text(), "First generation");
  Messages.ChoiceAnswers.push_back(TAnswer::No);
  Key(Qt::Key_F2);
  EXPECT_TRUE(Window->Connected());
  EXPECT_EQ(Window->InterfaceVersion(), "2");
}

TEST_F(ChangesTest, ARestoreSaysSoAndTheCompareViewWorksWithoutADevice) {
  StartConnected();
  Edit("Edited");
  Key(Qt::Key_F11);  // asked by its own question, answered Yes
  EXPECT_EQ(Info(), "Restored the factory settings of VX8-004711");
  EXPECT_FALSE(Marked());
  Key(Qt::Key_F8);
  EXPECT_TRUE(Messages.Choices.empty());

  // Offline: the window against the file, no device column.
  Messages.FileAnswers.push_back(FileWith("From file"));
  Key(Qt::Key_F3);
  Edit("Edited");
  int differing = 0;
  Modal.Script.push_back([&](QDialog& d) {
    auto& compare = static_cast<TCompareFrm&>(d);
    EXPECT_TRUE(compare.CompareGrd->isColumnHidden(2));
    EXPECT_FALSE(compare.CompareGrd->isColumnHidden(4));
    for (int r = 0; r < compare.CompareGrd->rowCount(); ++r)
      differing += compare.CompareGrd->item(r, 0)->font().bold() ? 1 : 0;
    EXPECT_EQ(compare.CompareGrd->item(0, 0)->text(), "100");
    d.accept();
  });
  Ui().Choose("FileMenu", "CompareMenu");
  EXPECT_EQ(differing, 1);
}

// A file opened before connecting stays through the connect. Left as it
// was, it is in its file, and the read replaces it without a question;
// edited, the read asks, but this connection has not read the device, so
// "Yes" saves the values first: nothing goes into a device unread.
TEST_F(ChangesTest, AFileOpenedBeforeConnectingIsNeverWrittenIntoTheUnreadDevice) {
  StartDevice();
  Prefer("InterfaceVersion", "2");
  PreferRememberedCode();
  StartWindow();
  const QString file = FileWith("Site A");
  Messages.FileAnswers.push_back(file);
  Key(Qt::Key_F3);
  EXPECT_EQ(Info(), "Opened site-a.qst");
  EXPECT_FALSE(Marked());  // the file is what the editors are compared with
  Key(Qt::Key_F2);
  EXPECT_TRUE(Messages.Choices.empty());
  EXPECT_EQ(Account()->text(), "VX8 object");
  Key(Qt::Key_F8);

  Messages.FileAnswers.push_back(file);
  Key(Qt::Key_F3);
  Edit("Site B");
  EXPECT_TRUE(Marked());
  EXPECT_NE(Tip().find("in the file: \"Site A\""), std::string::npos) << Tip();
  Messages.ChoiceAnswers = {TAnswer::Cancel};
  Key(Qt::Key_F2);
  EXPECT_TRUE(Window->Connected());
  ASSERT_EQ(Messages.Choices.size(), 1u);
  EXPECT_EQ(Messages.Choices[0], Tr("Confirm") + "|" + Ask("AskDropSaveDevice", 1, "VX8-004711"));
  EXPECT_EQ(Account()->text(), "Site B");
  EXPECT_FALSE(Enabled(Ui().Button("Write")));

  // Saved first, then read: the device keeps its own values.
  const auto settings = Device->Settings();
  const QString saved = FDir.path() + "/site-b.qst";
  Messages.ChoiceAnswers = {TAnswer::Yes};
  Messages.FileAnswers.push_back(saved);
  Key(Qt::Key_F7);
  ASSERT_EQ(Messages.Choices.size(), 2u);
  EXPECT_EQ(Messages.Choices[1], Messages.Choices[0]);
  EXPECT_EQ(Device->Settings(), settings);
  QFile savedFile(saved);
  ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
  EXPECT_TRUE(savedFile.readAll().contains("\r\n100Site B\r\n"));
  EXPECT_EQ(Account()->text(), "VX8 object");
  EXPECT_FALSE(Marked());

  // Read, the device takes the file as usual.
  Messages.FileAnswers.push_back(saved);
  Key(Qt::Key_F3);
  Key(Qt::Key_F6);
  EXPECT_EQ(DeviceAccount(), "Site B");
  EXPECT_EQ(Messages.Choices.size(), 2u);
  EXPECT_TRUE(Messages.Messages.empty());
}

// Without a connected device the editors are compared with the last values
// there were: the device's last read, the file last opened or saved, or the
// generation's empty editors. The question names the count (and the device
// when there is one), and "Yes" never writes into a device this connection
// has not read.
TEST_F(ChangesTest, EditsWithoutADeviceAreMarkedAndNeverWrittenUnread) {
  StartDevice();
  Prefer("InterfaceVersion", "2");
  Prefer("Remember", 1);
  Prefer("AccessCode", "375100");  // no read after connecting
  StartWindow();
  Edit("Offline");
  EXPECT_TRUE(Marked());
  EXPECT_EQ(Title(), Tr("MainForm") + " *");
  EXPECT_EQ(FromQ(Ui().ChangeCount()->text()), "1 changed");
  EXPECT_NE(Tip().find("before: \"\""), std::string::npos) << Tip();
  Edit("");
  EXPECT_FALSE(Marked());
  EXPECT_EQ(Title(), Tr("MainForm"));
  Edit("Offline");
  const QString saved = FDir.path() + "/offline.qst";
  Messages.FileAnswers.push_back(saved);
  Key(Qt::Key_F5);
  EXPECT_FALSE(Marked());  // the file holds them now
  Edit("Offline 2");
  EXPECT_NE(Tip().find("in the file: \"Offline\""), std::string::npos) << Tip();

  // The device's last read, after the connection ended.
  Messages.ChoiceAnswers = {TAnswer::No};
  Key(Qt::Key_F2);
  Key(Qt::Key_F7);
  ASSERT_EQ(Account()->text(), "VX8 object");
  Key(Qt::Key_F8);
  ASSERT_FALSE(Window->Connected());
  Edit("Offline");
  Ui().Type(kMainPage, "TestTime", "13");
  QCoreApplication::processEvents();
  EXPECT_TRUE(Marked());
  EXPECT_EQ(Title(), Tr("MainForm") + " *");
  EXPECT_EQ(FromQ(Ui().ChangeCount()->text()), "2 changed");
  EXPECT_NE(Tip().find("in the device: \"VX8 object\""), std::string::npos) << Tip();
  Messages.ChoiceAnswers = {TAnswer::Cancel};
  Window->close();
  EXPECT_TRUE(Window->isVisible());
  EXPECT_EQ(Messages.Choices.back(), Tr("Confirm") + "|" + Ask("AskDropSave", 2));

  // A new connection has not read the device: "Yes" saves, and the device
  // keeps its values.
  Key(Qt::Key_F2);
  ASSERT_TRUE(Window->Connected());
  ASSERT_FALSE(Enabled(Ui().Button("Write")));
  const auto settings = Device->Settings();
  Messages.ChoiceAnswers = {TAnswer::Yes};
  Messages.FileAnswers.push_back(saved);
  Key(Qt::Key_F7);
  EXPECT_EQ(Messages.Choices.back(),
            Tr("Confirm") + "|" + Ask("AskDropSaveDevice", 2, "VX8-004711"));
  EXPECT_EQ(Device->Settings(), settings);
  QFile savedFile(saved);
  ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
  EXPECT_TRUE(savedFile.readAll().contains("\r\n100Offline\r\n"));
  EXPECT_EQ(Account()->text(), "VX8 object");
  EXPECT_FALSE(Marked());
  EXPECT_TRUE(Messages.Messages.empty());
}

// A file opened before any device sent its lists: the write sends the file's
// panel type and SMS language, never empty ones.
TEST_F(ChangesTest, AFileOpenedWithoutADeviceWritesItsPanelTypeAndSmsLanguage) {
  StartDevice();
  Prefer("InterfaceVersion", "2");
  Prefer("Remember", 1);
  Prefer("AccessCode", "375100");
  StartWindow();
  const QString name = FDir.path() + "/site-b.qst";
  WriteFile(name, "01303\r\n02602\r\n\r\n100Site B\r\n\r\n");
  Messages.FileAnswers.push_back(name);
  Key(Qt::Key_F3);
  Key(Qt::Key_F2);
  ASSERT_TRUE(Window->Connected());
  Window->WriteToDevice();
  EXPECT_EQ(Device->Settings().at("013"), "03");
  EXPECT_EQ(Device->Settings().at("026"), "02");
  EXPECT_EQ(DeviceAccount(), "Site B");
  // Read back, the device's lists show the same choices.
  Key(Qt::Key_F7);
  EXPECT_EQ(Ui().On<QComboBox>(kMainPage, "PanelType")->currentText(), "DSC");
  EXPECT_EQ(Ui().On<QComboBox>(kMainPage, "SMSlanguage")->currentText(), "Deutsch");
  EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(ChangesTest, TheCompareViewListsEveryParameterTheDifferencesFirst) {
  StartConnected();
  Messages.FileAnswers.push_back(FileWith("From file"));
  Key(Qt::Key_F3);
  Edit("Edited");
  std::vector<std::vector<QString>> shown;
  int hidden = 0;
  Modal.Script.push_back([&](QDialog& d) {
    auto& compare = static_cast<TCompareFrm&>(d);
    for (int r = 0; r < compare.CompareGrd->rowCount(); ++r) {
      std::vector<QString> row;
      for (int c = 0; c < 5; ++c) row.push_back(compare.CompareGrd->item(r, c)->text());
      shown.push_back(row);
    }
    compare.OnlyDifferencesChk->setChecked(true);
    for (int r = 0; r < compare.CompareGrd->rowCount(); ++r)
      hidden += compare.CompareGrd->isRowHidden(r) ? 1 : 0;
    EXPECT_FALSE(compare.CompareGrd->isColumnHidden(2));
    EXPECT_FALSE(compare.CompareGrd->isColumnHidden(4));
    d.accept();
  });
  QTest::keyClick(Window->windowHandle(), Qt::Key_D, Qt::ControlModifier);
  ASSERT_EQ(Modal.Shown, std::vector<QString>{"CompareFrm"});
  ASSERT_EQ(shown.size(), 39u);  // the settings of the second generation
  EXPECT_EQ(shown[0], (std::vector<QString>{"100", QString::fromStdString(Tr("RuleAccountName")),
                                            "VX8 object", "Edited", "From file"}));
  EXPECT_EQ(hidden, static_cast<int>(shown.size()) - 1);
}

}  // namespace

namespace {

TEST_F(ChangesTest, OpenReadsUtf8AndElseTheDevicesCodePage) {
  Prefer("InterfaceVersion", "2");
  StartWindow();
  const QString name = FDir.path() + "/text.qst";
  const std::pair<const char*, QByteArray> files[] = {
      {"UTF-8", QByteArray("100B\xC3\xA4"
                           "ckerei\r\n\r\n")},
      {"UTF-8 with a mark", QByteArray("\xEF\xBB\xBF"
                                       "100B\xC3\xA4"
                                       "ckerei\r\n\r\n")},
      {"Latin-1", QByteArray("100B\xE4"
                             "ckerei\r\n\r\n")},
  };
  for (const auto& [what, bytes] : files) {
    Ui().Type(Account(), "");
    WriteFile(name, bytes);
    Messages.FileAnswers.push_back(name);
    Key(Qt::Key_F3);
    EXPECT_EQ(Account()->text(), QString::fromUtf8("B\xC3\xA4"
                                                   "ckerei"))
        << what;
  }
  EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(ChangesTest, APhoneNumberIsShownAsTheDeviceStoresItBeforeAWrite) {
  StartConnected();
  QLineEdit* phone = Ui().On<QLineEdit>(kNotificationsPage, "phone1");
  Ui().Type(phone, "+4930123");
  Messages.YesNoAnswer = false;
  Key(Qt::Key_F6);
  ASSERT_EQ(Messages.Questions.size(), 1u);
  EXPECT_NE(Messages.Questions[0].find("+4930123 -> 4930123"), std::string::npos);
  EXPECT_EQ(phone->text(), "4930123");
  EXPECT_NE(Device->Settings().at("090"), "4930123");  // not written
  // Shown as stored: the next write asks nothing.
  Key(Qt::Key_F6);
  EXPECT_EQ(Messages.Questions.size(), 1u);
  EXPECT_EQ(Device->Settings().at("090"), "4930123");
}

}  // namespace

// A write that broke off: the values of the groups the device took are its
// own now, in the baseline, or in the clean values when the connection ended
// during the write (they were the device's); a file's values are never the
// device's.
TEST(ChangeMarksAfterAWrite, TheGroupsTheDeviceTookAreItsValues) {
  const TSettingValues device{{"016", "010"}, {"100", "Shop"}};
  const TSettingValues landed{{"016", "012"}};
  const TSettingValues current{{"016", "012"}, {"100", "Bakery"}};
  const struct {
    const char* what;
    std::function<void(TChangeMarks&)> before;
    std::vector<std::string> changed;
  } cases[] = {
      {"connected", [&](TChangeMarks& m) { m.SetBaseline(device); }, {"100"}},
      {"the connection ended",
       [&](TChangeMarks& m) { m.SetClean(device, TReferenceKind::Device); },
       {"100"}},
      {"a file's values", [&](TChangeMarks& m) { m.SetSaved(device); }, {"016", "100"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TChangeMarks marks;
    c.before(marks);
    marks.TakeWritten(landed);
    EXPECT_EQ(marks.Changed(current), c.changed);
  }
}

namespace {

// The compare view in either generation, against the device and a file.
class CompareView : public ChangesTest, public ::testing::WithParamInterface<int> {
 protected:
  void Connect(int generation) {
    TSimConfig config;
    config.Generation = generation;
    StartDevice(config);
    Prefer("InterfaceVersion", std::to_string(generation));
    PreferRememberedCode();
    StartWindow();
    Key(Qt::Key_F2);
    ASSERT_TRUE(Window->Connected());
    ASSERT_EQ(Window->InterfaceVersion(), std::to_string(generation));
  }
  // Opens the compare view and runs what the user does in it.
  void InCompareView(const std::function<void(TCompareFrm&)>& act) {
    Modal.Script.push_back([act](QDialog& d) {
      act(static_cast<TCompareFrm&>(d));
      d.accept();
    });
    Ui().Choose("FileMenu", "CompareMenu");
    ASSERT_TRUE(Modal.Script.empty());
  }
  static int RowOf(TCompareFrm& compare, const char* code) {
    for (int r = 0; r < compare.CompareGrd->rowCount(); ++r)
      if (compare.CompareGrd->item(r, 0)->text() == code) return r;
    ADD_FAILURE() << "no row " << code;
    return 0;
  }
  static QString Cell(TCompareFrm& compare, const char* code, int column) {
    return compare.CompareGrd->item(RowOf(compare, code), column)->text();
  }
};

TEST_P(CompareView, SaysValuesAsTheUserKnowsThemAndTakesThemIntoTheEditors) {
  const int generation = GetParam();
  Connect(generation);
  const QString name = FDir.path() + "/site-c.qst";
  WriteFile(name, generation == 2 ? "01302\r\n02602\r\n\r\n100From file\r\n\r\n35011000001\r\n\r\n"
                                  : "01302\r\n02602\r\n0940101\r\n\r\n100From file\r\n\r\n");
  Messages.FileAnswers.push_back(name);
  Key(Qt::Key_F3);
  // The flags row the file changed.
  const char* const flags = generation == 2 ? "350" : "094";
  InCompareView([&](TCompareFrm& compare) {
    enum { kDevice = 2, kEditors = 3, kFile = 4 };
    // List entries by their names, flags as what they stand for.
    EXPECT_EQ(Cell(compare, "013", kDevice), "Contact ID");
    EXPECT_EQ(Cell(compare, "013", kEditors), "Paradox");
    EXPECT_EQ(Cell(compare, "026", kFile), "Deutsch");
    if (generation == 2) {
      EXPECT_EQ(Cell(compare, flags, kDevice), "none");
      EXPECT_EQ(Cell(compare, flags, kEditors), "Phone 1: SMS, call; Phone 4: call");
    } else {
      EXPECT_EQ(Cell(compare, flags, kDevice), "T1, T2, T3, T4");
      EXPECT_EQ(Cell(compare, flags, kEditors), "T1, T3");
    }
    // The value as it travels is in the tooltip.
    EXPECT_EQ(compare.CompareGrd->item(RowOf(compare, "013"), kDevice)->toolTip(),
              "Contact ID\n\"01\"");
    // Every row has a name of its own, and the access code is never shown.
    QSet<QString> names;
    for (int r = 0; r < compare.CompareGrd->rowCount(); ++r) {
      names.insert(compare.CompareGrd->item(r, 1)->text());
      for (int c = 0; c < 5; ++c) {
        EXPECT_FALSE(compare.CompareGrd->item(r, c)->text().contains("3751")) << r;
        EXPECT_FALSE(compare.CompareGrd->item(r, c)->toolTip().contains("3751")) << r;
      }
    }
    EXPECT_EQ(names.size(), compare.CompareGrd->rowCount());
    EXPECT_EQ(Cell(compare, "012", kDevice), "set (never shown)");

    // One row from the device; the file's account name stays.
    EXPECT_FALSE(compare.TakeDeviceBtn->isEnabled());
    compare.CompareGrd->selectRow(RowOf(compare, flags));
    ASSERT_TRUE(compare.TakeDeviceBtn->isEnabled());
    EXPECT_FALSE(compare.TakeFileBtn->isEnabled());  // the editors hold the file's
    compare.TakeDeviceBtn->click();
    EXPECT_EQ(Cell(compare, flags, kEditors), Cell(compare, flags, kDevice));
    EXPECT_TRUE(compare.CompareGrd->item(RowOf(compare, flags), 0)->font().bold());  // the file's
    EXPECT_FALSE(compare.TakeDeviceBtn->isEnabled());
    EXPECT_TRUE(compare.TakeFileBtn->isEnabled());
    EXPECT_EQ(Cell(compare, "100", kEditors), "From file");
  });
  EXPECT_EQ(Window->CurrentValues().at(flags), Device->Settings().at(flags));
  EXPECT_EQ(Window->CurrentValues().at("100"), "From file");
  EXPECT_EQ(Window->Marks().Changed(Window->CurrentValues()),
            (std::vector<std::string>{"013", "026", "100"}));

  // Everything from the device, through the rows' context menu: no mark is left.
  InCompareView([&](TCompareFrm& compare) {
    compare.CompareGrd->selectAll();
    ASSERT_TRUE(compare.CompareGrd->actions().contains(compare.TakeDeviceMmi));
    compare.TakeDeviceMmi->trigger();
    EXPECT_EQ(compare.CompareSummaryLab->text(),
              Window->Language()
                  .TranslateToQ("CompareSummary")
                  .arg(4)
                  .arg(compare.CompareGrd->rowCount()));  // the file's four differ now
  });
  EXPECT_TRUE(Window->Marks().Changed(Window->CurrentValues()).empty());
  EXPECT_EQ(Ui().ChangeCount()->text(), "");
  EXPECT_EQ(Title(), Tr("MainForm"));

  // And back from the file, one row.
  InCompareView([&](TCompareFrm& compare) {
    compare.CompareGrd->selectRow(RowOf(compare, "100"));
    compare.TakeFileBtn->click();
  });
  EXPECT_EQ(Window->CurrentValues().at("100"), "From file");
  EXPECT_EQ(Window->Marks().Changed(Window->CurrentValues()), std::vector<std::string>{"100"});
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, CompareView, ::testing::Values(1, 2));

}  // namespace

// Each value, one by one: its own mark, its own way back, found by name,
// code or value; in both generations.
namespace {

class ValuesTest : public ChangesTest {
 protected:
  // Connected to a device of the generation, its settings read.
  void StartReadFrom(int generation) {
    TSimConfig config;
    config.Generation = generation;
    StartDevice(config);
    PreferRememberedCode();
    StartWindow();
    // A window made after another is the active one once the platform says so.
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Key(Qt::Key_F2);
    ASSERT_TRUE(Window->Connected());
    ASSERT_EQ(Window->InterfaceVersion(), std::to_string(generation));
    ASSERT_EQ(Ui().ChangeCount()->text(), "");
  }
  // The page of the first generation's settings, or the second's main page.
  const char* MainPageOf(int generation) { return generation == 1 ? kV1Page : kMainPage; }
  std::vector<std::string> Marked() {
    QCoreApplication::processEvents();
    return Ui().MarkedPlaces();
  }
  QString CellTip(QTableWidget* grid, int column, int row) {
    return grid->item(row, column)->toolTip();
  }
  bool Ticked(QTableWidget* grid, int column, int row) {
    return grid->item(row, column)->checkState() == Qt::Checked;
  }
};

// A text cell of each generation, and a box of each generation's flags.
struct TCellCase {
  int Generation;
  const char* Page;
  const char* Grid;  // its caption
  int Column, Row;
  const char* Typed;        // empty: a box, clicked
  const char* DeviceValue;  // as the tooltip names it
  const char* Marked;
};

TEST_F(ValuesTest, AnEditMarksItsOwnCellOrBoxAloneAndUndoingItClearsTheMark) {
  const TCellCase cases[] = {
      {2, kNotificationsPage, "input", 1, 2, "Gate", "in the device: \"Input 3 alarm\"",
       "inputGrd(1,2)"},
      {2, kNotificationsPage, "event", 2, 0, "Mains back", "in the device: \"Power restored\"",
       "eventsGrd(2,0)"},
      {2, kNotificationsPage, "notificationChecks", 3, 4, "", "in the device: not ticked",
       "notificationChecksGrd(3,4)"},
      {2, kNotificationsPage, "notificationChecks", 6, 13, "", "in the device: not ticked",
       "notificationChecksGrd(6,13)"},
      {1, kV1Page, "SMSText", 2, 3, "Back", "in the device: \"Restore 4\"", "SMSTextGrd(2,3)"},
      {1, kV1Page, "TelephonesForReporing", 3, 1, "", "in the device: ticked",
       "TelephonesGrd(3,1)"},
      {1, kV1Page, "TelephonesForReporing", 1, 2, "4930123", "in the device: \"\"",
       "TelephonesGrd(1,2)"},
  };
  int generation = 0;
  for (const TCellCase& c : cases) {
    SCOPED_TRACE(c.Marked);
    if (c.Generation != generation) {
      Window.reset();
      StopDevice();
      StartReadFrom(c.Generation);
      generation = c.Generation;
    }
    Ui().Show(c.Page);
    auto* grid = Ui().On<QTableWidget>(c.Page, c.Grid);
    const QString before = grid->item(c.Row, c.Column)->text();
    const bool wasTicked = Ticked(grid, c.Column, c.Row);
    if (*c.Typed)
      Ui().TypeInCell(grid, c.Column, c.Row, c.Typed);
    else
      Ui().ClickCell(grid, c.Column, c.Row);
    EXPECT_EQ(Marked(), std::vector<std::string>{c.Marked});
    EXPECT_TRUE(CellTip(grid, c.Column, c.Row).contains(c.DeviceValue))
        << FromQ(CellTip(grid, c.Column, c.Row));
    EXPECT_EQ(Title(), Tr("MainForm") + " *");
    EXPECT_EQ(FromQ(Ui().ChangeCount()->text()), "1 changed");
    // The frame and its other cells are left alone.
    EXPECT_FALSE(IsMarkedChanged(*grid->parentWidget()));
    EXPECT_TRUE(CellTip(grid, c.Column, c.Row == 0 ? 1 : 0).isEmpty());
    // Undone, the mark goes.
    if (*c.Typed)
      Ui().TypeInCell(grid, c.Column, c.Row, before);
    else
      Ui().ClickCell(grid, c.Column, c.Row);
    EXPECT_EQ(Ticked(grid, c.Column, c.Row), wasTicked);
    EXPECT_EQ(Marked(), std::vector<std::string>{});
    EXPECT_TRUE(CellTip(grid, c.Column, c.Row).isEmpty());
    EXPECT_EQ(Title(), Tr("MainForm"));
  }
  EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(ValuesTest, OneValueGoesBackToTheDevicesFromItsContextMenu) {
  for (int generation : {2, 1}) {
    SCOPED_TRACE(generation);
    Window.reset();
    StopDevice();
    StartReadFrom(generation);
    const char* page = MainPageOf(generation);
    // A field: its own menu (cut, copy, paste) and the device's value.
    auto* account = Ui().On<QLineEdit>(page, "Account");
    Ui().Type(account, "Bakery");
    auto* test = Ui().On<QSpinBox>(page, "TestTime");
    Ui().Type(test, "48");
    EXPECT_EQ(Marked().size(), 2u);
    QMenu* menu = Ui().ContextMenu(account);
    EXPECT_GT(menu->actions().size(), 2);
    Ui().Choose(menu, "TakeDeviceValue");
    EXPECT_EQ(account->text(), "VX8 object");
    EXPECT_EQ(Marked(), std::vector<std::string>{FromQ(test->objectName())});
    EXPECT_EQ(FromQ(Ui().ChangeCount()->text()), "1 changed");
    Ui().Choose(Ui().ContextMenu(test), "TakeDeviceValue");
    EXPECT_EQ(test->value(), 24);
    EXPECT_EQ(Marked(), std::vector<std::string>{});
    EXPECT_EQ(Title(), Tr("MainForm"));
    // Nothing to take back: the entry is there, disabled.
    EXPECT_FALSE(Ui().MenuEntry(Ui().ContextMenu(account), "TakeDeviceValue")->isEnabled());
    QApplication::activePopupWidget()->close();

    // A cell, and one box of a row whose other box stays as edited.
    const char* texts = generation == 1 ? kV1Page : kNotificationsPage;
    Ui().Show(texts);
    auto* grid = Ui().On<QTableWidget>(texts, generation == 1 ? "SMSText" : "input");
    Ui().TypeInCell(grid, 1, 0, "Front door");
    auto* boxes = Ui().On<QTableWidget>(
        texts, generation == 1 ? "TelephonesForReporing" : "notificationChecks");
    const int row = generation == 1 ? 0 : 2;
    Ui().ClickCell(boxes, 2, row);
    Ui().ClickCell(boxes, 4, row);
    EXPECT_EQ(Marked().size(), 3u);
    Ui().Choose(Ui().ContextMenu(grid, 1, 0), "TakeDeviceValue");
    EXPECT_EQ(grid->item(0, 1)->text(), generation == 1 ? "Alarm 1" : "Input 1 alarm");
    Ui().Choose(Ui().ContextMenu(boxes, 2, row), "TakeDeviceValue");
    EXPECT_EQ(Ticked(boxes, 2, row), generation == 1);
    EXPECT_EQ(Ticked(boxes, 4, row), generation == 2);  // still as edited
    EXPECT_EQ(Marked(), std::vector<std::string>{
                            FromQ(QString("%1(4,%2)").arg(boxes->objectName()).arg(row))});
    EXPECT_EQ(FromQ(Ui().ChangeCount()->text()), "1 changed");
  }
  EXPECT_TRUE(Messages.Messages.empty());
}

TEST_F(ValuesTest, DiscardAllChangesPutsEveryValueBackAfterTheUsersWord) {
  for (int generation : {2, 1}) {
    SCOPED_TRACE(generation);
    Window.reset();
    StopDevice();
    StartReadFrom(generation);
    const char* page = MainPageOf(generation);
    Ui().Type(page, "Account", "Bakery");
    Ui().Type(page, "TestTime", "48");
    const char* texts = generation == 1 ? kV1Page : kNotificationsPage;
    Ui().Show(texts);
    auto* boxes = Ui().On<QTableWidget>(
        texts, generation == 1 ? "TelephonesForReporing" : "notificationChecks");
    Ui().ClickCell(boxes, 5, 1);
    ASSERT_EQ(Marked().size(), 3u);
    const TSettingValues edited = Window->CurrentValues();

    // Asked first, naming the count and the device; No keeps the edits.
    const std::size_t asked = Messages.Questions.size();
    Messages.YesNoAnswers = {false};
    Ui().Choose("FileMenu", "DiscardAllMenu");
    ASSERT_EQ(Messages.Questions.size(), asked + 1);
    EXPECT_EQ(
        Messages.Questions.back(),
        Tr("Confirm") + "|" +
            FromQ(Window->Language().TranslateToQ("AskDiscardAllDevice").arg(3).arg("VX8-004711")));
    EXPECT_EQ(Window->CurrentValues(), edited);

    Messages.YesNoAnswers = {true};
    Ui().Choose("FileMenu", "DiscardAllMenu");
    EXPECT_EQ(Window->CurrentValues(), *Window->Marks().Baseline());
    EXPECT_EQ(Marked(), std::vector<std::string>{});
    EXPECT_EQ(Title(), Tr("MainForm"));
    EXPECT_EQ(Ui().ChangeCount()->text(), "");
    // Nothing changed: nothing to discard, nothing to ask.
    EXPECT_FALSE(Ui().MenuItem("FileMenu", "DiscardAllMenu")->isEnabled());
    Ui().Choose("FileMenu", "DiscardAllMenu");
    EXPECT_EQ(Messages.Questions.size(), asked + 2);
  }
  EXPECT_TRUE(Messages.Messages.empty());
}

// Ctrl+F, then Enter: by name, by code ("010", "3xx"), by value; Enter again
// for the next match. The match's page is shown and its field focused.
TEST_F(ValuesTest, FindASettingByNameCodeOrValue) {
  struct TFind {
    const char* Text;
    const char* Page;
    const char* Control;  // caption of the control, or of its grid
    int Column, Row;      // the cell of a grid; -1 for a field
  };
  const std::pair<int, std::vector<TFind>> generations[] = {
      {2,
       {{"010", kMainPage, "AccountNr", -1, -1},
        {"test period", kMainPage, "TestTime", -1, -1},
        {"Input 3 alarm", kNotificationsPage, "input", 1, 2},
        {"3xx", kNotificationsPage, "input", 1, 0},
        {"3xx", kNotificationsPage, "input", 1, 1},
        {"VX8 obj", kMainPage, "Account", -1, -1},
        {"451", kNotificationsPage, "notificationChecks", 0, 3}}},
      {1,
       {{"Alarm 4", kV1Page, "SMSText", 1, 3},
        {"account number", kV1Page, "AccountNr", -1, -1},
        {"097", kV1Page, "TelephonesForReporing", 5, 3}}},
  };
  for (const auto& [generation, finds] : generations) {
    Window.reset();
    StopDevice();
    StartReadFrom(generation);
    for (const TFind& f : finds) {
      SCOPED_TRACE(f.Text);
      Ui().Show(kProgramPage);
      QTest::keyClick(Window->windowHandle(), Qt::Key_F, Qt::ControlModifier);
      auto* box = Ui().Named<QLineEdit>("FindSettingEdt");
      ASSERT_TRUE(box->isVisible());
      EXPECT_EQ(QApplication::focusWidget(), box);
      Ui().Type(box, f.Text);
      QTest::keyClick(box, Qt::Key_Return);
      EXPECT_EQ(Ui().ShownPage(), f.Page);
      if (f.Column < 0) {
        QWidget* field = Ui().Find<QLineEdit>(f.Page, f.Control);
        if (!field) field = Ui().On<QAbstractSpinBox>(f.Page, f.Control);
        EXPECT_EQ(QApplication::focusWidget(), field);
      } else {
        auto* grid = Ui().On<QTableWidget>(f.Page, f.Control);
        EXPECT_EQ(QApplication::focusWidget(), grid);
        EXPECT_EQ(grid->currentColumn(), f.Column);
        EXPECT_EQ(grid->currentRow(), f.Row);
      }
    }
    // Nothing matches: the box says so and keeps the focus.
    QTest::keyClick(Window->windowHandle(), Qt::Key_F, Qt::ControlModifier);
    auto* box = Ui().Named<QLineEdit>("FindSettingEdt");
    Ui().Type(box, "no such setting");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(Ui().Named<QLabel>("NoLangFindNoteLab")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), box);
  }
  // The access code is never found by its value.
  Ui().Type(Ui().Named<QLineEdit>("FindSettingEdt"), "3751");
  QTest::keyClick(Ui().Named<QLineEdit>("FindSettingEdt"), Qt::Key_Return);
  EXPECT_TRUE(Ui().Named<QLabel>("NoLangFindNoteLab")->isVisible());
}

TEST_F(ValuesTest, TheAccountNumberIsEditedWrittenSavedAndMarkedInBothGenerations) {
  for (int generation : {2, 1}) {
    SCOPED_TRACE(generation);
    Window.reset();
    StopDevice();
    StartReadFrom(generation);
    const char* page = MainPageOf(generation);
    auto* number = Ui().On<QLineEdit>(page, "AccountNr");
    EXPECT_EQ(number->text(), "0000");  // the device's
    // Four digits at most.
    Ui().Type(number, "47115");
    EXPECT_EQ(number->text(), "4711");
    EXPECT_EQ(Marked(), std::vector<std::string>{FromQ(number->objectName())});
    EXPECT_TRUE(number->toolTip().contains("in the device: \"0000\"")) << FromQ(number->toolTip());
    Key(Qt::Key_F6);
    EXPECT_EQ(Device->Settings().at("010"), "4711");
    EXPECT_EQ(Marked(), std::vector<std::string>{});
    // Saved, and opened again into the editor.
    const QString name = FDir.path() + "/number.qst";
    Messages.FileAnswers.push_back(name);
    Key(Qt::Key_F5);
    QFile saved(name);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("0104711\r\n"));
    Ui().Type(number, "0042");
    Messages.FileAnswers.push_back(name);
    Messages.ChoiceAnswers = {TAnswer::No};
    Key(Qt::Key_F3);
    EXPECT_EQ(number->text(), "4711");
    // A number the device changed is read into it.
    auto settings = Device->Settings();
    settings["010"] = "1234";
    Device->SetSettings(settings);
    Messages.ChoiceAnswers = {TAnswer::No};
    Key(Qt::Key_F7);
    EXPECT_EQ(number->text(), "1234");
  }
  EXPECT_TRUE(Messages.Messages.empty());
}

// The question before values are dropped says what it would do, and its
// buttons say it too; each answer keeps its meaning (AskBeforeDropping).
TEST_F(ValuesTest, TheQuestionBeforeDroppingNamesTheValuesTheDeviceAndItsVerbs) {
  struct TWording {
    const char* Language;
    std::string One, Two;
    std::vector<std::string> Buttons;
  };
  const TWording wordings[] = {
      {"English",
       "Write the changed value to VX8-004711 first?",
       "Write the 2 changed values to VX8-004711 first?",
       {"&Write", "&Discard", "Cancel"}},
      {"Deutsch",
       "Den geänderten Wert zuerst in VX8-004711 schreiben?",
       "Die 2 geänderten Werte zuerst in VX8-004711 schreiben?",
       {"&Schreiben", "&Verwerfen", "Abbrechen"}},
  };
  for (const TWording& w : wordings) {
    SCOPED_TRACE(w.Language);
    Window.reset();
    StopDevice();
    {
      TRegistry r;
      ASSERT_TRUE(r.OpenKey("\\Software\\Selvane", true));
      ASSERT_TRUE(r.WriteString("Language", w.Language));
    }
    StartReadFrom(2);
    Messages.Choices.clear();
    Messages.ChoiceButtons.clear();
    Edit("Bakery");
    Messages.ChoiceAnswers = {TAnswer::Cancel};
    Key(Qt::Key_F7);
    Ui().Type(kMainPage, "TestTime", "48");
    QCoreApplication::processEvents();
    Messages.ChoiceAnswers = {TAnswer::Cancel};
    Key(Qt::Key_F8);
    ASSERT_EQ(Messages.Choices.size(), 2u);
    // The texts are the device's 8-bit text, the literals here UTF-8.
    EXPECT_EQ(Messages.Choices[0], Tr("Confirm") + "|" + FromQ(QString::fromUtf8(w.One.c_str())));
    EXPECT_EQ(Messages.Choices[1], Tr("Confirm") + "|" + FromQ(QString::fromUtf8(w.Two.c_str())));
    EXPECT_EQ(Messages.ChoiceButtons[0], w.Buttons);
    EXPECT_TRUE(Window->Connected());
  }
  // Offline, only a save can keep them: its button says so.
  Window.reset();
  StopDevice();
  Prefer("InterfaceVersion", "2");
  StartWindow();
  Messages.ChoiceButtons.clear();
  Edit("Offline");
  Messages.ChoiceAnswers = {TAnswer::Cancel};
  Ui().Choose("DevicesMenu", "VX8v1x1");
  ASSERT_EQ(Messages.ChoiceButtons.size(), 1u);
  EXPECT_EQ(Messages.ChoiceButtons[0],
            (std::vector<std::string>{"&Speichern...", "&Verwerfen", "Abbrechen"}));
  EXPECT_EQ(Window->InterfaceVersion(), "2");
}

}  // namespace

// What the find box takes for a code, a name and a value, and where the
// next match is.
TEST(FindSetting, CodesNamesAndValuesMatchAndTheNextMatchComesRound) {
  const struct {
    const char* Code;
    const char* Query;
    bool Matches;
  } codes[] = {
      {"010", "010", true}, {"010", " 010 ", true}, {"350", "3xx", true},  {"350", "3X0", true},
      {"350", "35", false}, {"350", "4xx", false},  {"350", "xxx", false}, {"090", "09x", true},
  };
  for (const auto& c : codes)
    EXPECT_EQ(CodeMatches(c.Code, c.Query), c.Matches) << c.Code << " " << c.Query;

  const std::vector<TFindCandidate> candidates = {
      {"012", {"Access code"}, ""},  // the access code's value is never given
      {"016", {"Test period"}, "024"},
      {"100", {"Account name"}, "VX8 object"},
      {"300", {"Event SMS text", "Input 1"}, "Door open"},
  };
  EXPECT_EQ(NextMatch(candidates, "test PERIOD", -1), 1);
  EXPECT_EQ(NextMatch(candidates, "vx8", -1), 2);
  EXPECT_EQ(NextMatch(candidates, "input 1", -1), 3);
  EXPECT_EQ(NextMatch(candidates, "0xx", -1), 0);
  EXPECT_EQ(NextMatch(candidates, "0xx", 0), 1);
  EXPECT_EQ(NextMatch(candidates, "0xx", 1), 0);   // round to the first
  EXPECT_EQ(NextMatch(candidates, "Door", 3), 3);  // the only one, again
  EXPECT_EQ(NextMatch(candidates, "nothing", -1), -1);
  EXPECT_EQ(NextMatch(candidates, "   ", -1), -1);
  EXPECT_EQ(NextMatch({}, "x", -1), -1);
}
