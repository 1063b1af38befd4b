#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "editors/ComportSettingsFrame.h"
#include "editors/ConnectionSettingsFrame.h"
#include "editors/NumEdit.h"
#include "editors/PGMModeFrame.h"
#include "editors/PanelTypeFrame.h"
#include "editors/SMSTextFrame.h"
#include "editors/SmsLanguageFrame.h"
#include "editors/TelephonesForReportingFrame.h"
#include "editors/notificationsFram.h"
#include "i18n/LanguageFile.h"
#include "platform/PortPreference.h"
#include "platform/Refusal.h"
#include "platform/SpinEdit.h"
#include "platform/TabSheet.h"
#include "support/FakeLink.h"
#include "support/FakeMessageService.h"
#include "support/ShippedLanguage.h"

namespace {

// A node with only a code, as the frames' accessors receive it.
TDataNode Node(const std::string& code) {
  return TDataNode("", code);
}

std::string Column(const TGrid& grid, int column) {
  std::string s;
  for (int row = 0; row < grid.rowCount(); ++row) s += grid.CellChecked(column, row) ? '1' : '0';
  return s;
}

void Click(TGrid& grid, int column, int row) {
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                    grid.visualRect(grid.model()->index(row, column)).center());
}

// Types as a keyboard does, letters beyond ASCII too (QTest's typing knows
// ASCII only).
void TypeText(QWidget* widget, const QString& text) {
  for (QChar c : text)
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c),
                        Qt::NoModifier);
}

// Opens the in-place editor of a cell, types, and commits with Enter.
bool TypeIntoCell(TGrid& grid, int column, int row, const QString& keys, bool clear = true) {
  grid.setCurrentCell(row, column);
  grid.editItem(grid.item(row, column));
  QLineEdit* editor = nullptr;
  for (QLineEdit* e : grid.viewport()->findChildren<QLineEdit*>())
    if (e->isVisible()) editor = e;
  if (!editor) return false;
  if (clear) editor->clear();
  TypeText(editor, keys);
  QTest::keyClick(editor, Qt::Key_Return);
  // The view commits and closes its editor through queued calls.
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return true;
}

// Counts the warning sound while it lives.
struct TBeepCount {
  TBeepCount() : FBefore(SetBeep([this] { ++Beeps; })) {}
  ~TBeepCount() { SetBeep(FBefore); }
  int Beeps = 0;

 private:
  std::function<void()> FBefore;
};

// The hint a field's window shows now; without words of a window it names
// the message key and its arguments ("RefusedDigits: 4").
QString Hint(const QWidget& field) {
  const QLabel* hint = RefusalHint(*field.window());
  return hint && hint->isVisible() ? hint->text() : QString();
}

// The open in-place editor of a cell.
QLineEdit* OpenCellEditor(TGrid& grid, int column, int row) {
  grid.setCurrentCell(row, column);
  grid.editItem(grid.item(row, column));
  for (QLineEdit* e : grid.viewport()->findChildren<QLineEdit*>())
    if (e->isVisible()) return e;
  return nullptr;
}

// A language manager on a small file of English and Deutsch.
struct TLanguageFixture {
  TLanguageFixture() : Hive(Dir.path() + "/registry.reg"), Language(Messages, Dir.path(), Hive) {
    TLanguageFileData data{{"English", "Deutsch"},
                           {{"PGMctrlOutput", {"Controlled", "Gesteuert"}},
                            {"PGMfromInputs", {"From inputs", "Von Eingaengen"}},
                            {"in1", {"Input 1", "Eingang 1"}},
                            {"lp", {"Low power", "Unterspannung"}},
                            {"phone1", {"Phone 1", "Telefon 1"}}}};
    std::string bytes, error;
    WriteLanguageFile(data, bytes, error);
    QFile f(Dir.path() + "/QLanguage.lng");
    f.open(QIODevice::WriteOnly);
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    f.close();
    Language.LoadLanguage("QLanguage.lng");
  }
  void Choose(const std::string& name) {
    TRegistry r(Hive);
    r.OpenKey(TQLanguage::kRegistryKey, true);
    r.WriteString(TQLanguage::kRegistryValue, name);
    Language.LoadLanguage("QLanguage.lng");
  }
  QTemporaryDir Dir;
  TFileRegistryHive Hive;
  TFakeMessageService Messages;
  TQLanguage Language;
};

class NotificationsTest : public ::testing::Test {
 protected:
  NotificationsTest() : Frame(&L.Language) { Frame.show(); }
  TGrid& Matrix() { return *Frame.notificationChecksGrd; }
  QLineEdit& Phone(int k) { return *Frame.phoneEdt[static_cast<std::size_t>(k - 1)]; }
  TLanguageFixture L;
  TnotificationsFrame Frame;
};

}  // namespace

TEST_F(NotificationsTest, ResetState) {
  EXPECT_EQ(Matrix().rowCount(), 14);
  EXPECT_EQ(Matrix().ColumnCount(), 8);
  EXPECT_EQ(Frame.GetNotificationFlags(&(const TDataNode&)Node("350")), "00000000");
  EXPECT_EQ(Frame.inputGrd->CellText(0, 0), "Input 1");
  EXPECT_EQ(Frame.inputGrd->CellText(0, 4), "?mci?");
  EXPECT_EQ(Frame.eventsGrd->CellText(0, 0), "Low power");
  EXPECT_EQ(Phone(1).placeholderText(), "Phone 1");
  for (bool empty : Frame.phoneEmpty) EXPECT_TRUE(empty);
  // The ACK row's call cells are covered.
  for (int k = 0; k < 4; ++k)
    EXPECT_NE(Matrix().indexWidget(Matrix().model()->index(13, 2 * k + 1)), nullptr);
  EXPECT_EQ(Matrix().indexWidget(Matrix().model()->index(13, 0)), nullptr);
}

TEST_F(NotificationsTest, NotificationFlags) {
  const TDataNode restore = Node("451"), event = Node("353"), notANumber = Node("ACK");
  Frame.SetNotificationFlags(&restore, "10100001");
  EXPECT_TRUE(Matrix().CellChecked(0, 3));  // smsNB1
  EXPECT_TRUE(Matrix().CellChecked(2, 3));  // smsNB2
  EXPECT_TRUE(Matrix().CellChecked(7, 3));  // CallNB4
  EXPECT_FALSE(Matrix().CellChecked(1, 3));
  EXPECT_EQ(Frame.GetNotificationFlags(&restore), "10100001");

  for (const char* ignored : {"1111111", "111111111", ""}) {
    Frame.SetNotificationFlags(&restore, ignored);
    EXPECT_EQ(Frame.GetNotificationFlags(&restore), "10100001") << ignored;
  }
  Frame.SetNotificationFlags(&event, "1x1x1x1x");
  EXPECT_EQ(Frame.GetNotificationFlags(&event), "10101010");
  EXPECT_EQ(Column(Matrix(), 0).substr(6, 1), "1");  // 353 is row 6
  Frame.SetNotificationFlags(&notANumber, "11111111");
  EXPECT_EQ(Frame.GetNotificationFlags(&notANumber), "");
}

TEST_F(NotificationsTest, AckFlags) {
  const TDataNode ack = Node("098");
  Frame.SetAckFlags(&ack, "0101");
  EXPECT_EQ(Frame.GetAckFlags(&ack), "0101");
  EXPECT_TRUE(Matrix().CellChecked(2, 13));
  EXPECT_TRUE(Matrix().CellChecked(6, 13));
  EXPECT_FALSE(Matrix().CellChecked(0, 13));
  Frame.SetAckFlags(&ack, "1");  // shorter: the rest stay as they were
  EXPECT_EQ(Frame.GetAckFlags(&ack), "1101");
}

TEST_F(NotificationsTest, PhoneKeyFilter) {
  struct Case {
    QString before;
    int cursor;
    QString typed;
    QString after;
  };
  const Case cases[] = {
      {"", 0, "+", "+"},    {"123", 0, "+", "+123"}, {"123", 3, "+", "123"}, {"12", 1, "+", "12"},
      {"", 0, "a -x.", ""}, {"12", 2, "34", "1234"}, {"+1", 2, "+", "+1"},   {"", 0, "+4+9", "+49"},
  };
  for (const Case& c : cases) {
    Phone(3).setText(c.before);
    Phone(3).setCursorPosition(c.cursor);
    QTest::keyClicks(&Phone(3), c.typed);
    EXPECT_EQ(Phone(3).text(), c.after) << c.before.toStdString() << " + " << c.typed.toStdString();
  }
  Phone(3).setText("12");
  QTest::keyClick(&Phone(3), Qt::Key_Backspace);
  EXPECT_EQ(Phone(3).text(), "1");
  // A selection starting at 0 counts as the caret at the start.
  Phone(3).setText("99");
  Phone(3).selectAll();
  QTest::keyClicks(&Phone(3), "+");
  EXPECT_EQ(Phone(3).text(), "+");
}

TEST_F(NotificationsTest, PhoneNumbers) {
  const std::pair<QString, std::string> cases[] = {{"+1234567", "1234567"},
                                                   {"++123", "+123"},
                                                   {"12345678901234567890", "123456789012345"},
                                                   {"", ""}};
  const TDataNode phone1 = Node("090");
  for (const auto& [shown, given] : cases) {
    Phone(1).setText(shown);
    EXPECT_EQ(Frame.GetPhoneNumber(&phone1), given);
  }
  const TDataNode phone4 = Node("093"), notAPhone = Node("094");
  Frame.SetPhoneNumber(&phone4, "+49 x");
  EXPECT_EQ(Phone(4).text(), "+49 x");  // written unchanged
  Frame.SetPhoneNumber(&notAPhone, "1");
  EXPECT_EQ(Frame.GetPhoneNumber(&notAPhone), "");

  Frame.ResetGrids();
  Phone(1).clear();
  Frame.SetPhoneNumber(&phone1, "");
  EXPECT_EQ(Phone(1).text(), "");
  EXPECT_TRUE(Frame.phoneEmpty[0]);
}

TEST_F(NotificationsTest, FirstNumberFillsAnUncheckedPhone) {
  QTest::keyClicks(&Phone(2), "6");
  EXPECT_EQ(Column(Matrix(), 2), std::string(14, '1'));
  EXPECT_EQ(Column(Matrix(), 3), std::string(13, '1') + "0");
  EXPECT_EQ(Column(Matrix(), 0), std::string(14, '0'));

  Matrix().SetCellChecked(2, 4, false);
  QTest::keyClicks(&Phone(2), "78");
  EXPECT_EQ(Column(Matrix(), 2)[4], '0');  // more digits fill nothing

  Phone(2).clear();
  QTest::keyClicks(&Phone(2), "5");
  EXPECT_EQ(Column(Matrix(), 2)[4], '0');  // some check still set: no fill

  // A single call check set by a click keeps phone 1 from filling.
  Click(Matrix(), 1, 5);
  ASSERT_TRUE(Matrix().CellChecked(1, 5));
  QTest::keyClicks(&Phone(1), "1");
  EXPECT_EQ(Column(Matrix(), 0), std::string(14, '0'));
  EXPECT_EQ(Column(Matrix(), 1), "00000100000000");

  // Flags that arrive after a number overwrite its fill.
  Frame.ResetGrids();
  const TDataNode phone3 = Node("092"), in1 = Node("350");
  Phone(3).clear();
  Frame.SetPhoneNumber(&phone3, "123");
  EXPECT_EQ(Column(Matrix(), 4), std::string(14, '1'));
  Frame.SetNotificationFlags(&in1, "00000000");
  EXPECT_EQ(Column(Matrix(), 4)[0], '0');

  // A reset keeps the edits' texts; the same number set again still runs
  // the change rule and fills the phone.
  Frame.ResetGrids();
  ASSERT_EQ(Phone(3).text(), "123");
  Frame.SetPhoneNumber(&phone3, "123");
  EXPECT_EQ(Column(Matrix(), 4), std::string(14, '1'));
}

TEST_F(NotificationsTest, MatrixClicksToggle) {
  Click(Matrix(), 0, 0);
  EXPECT_TRUE(Matrix().CellChecked(0, 0));
  Click(Matrix(), 0, 0);
  EXPECT_FALSE(Matrix().CellChecked(0, 0));
  Click(Matrix(), 6, 13);  // the ACK SMS cell of phone 4
  EXPECT_TRUE(Matrix().CellChecked(6, 13));
}

TEST_F(NotificationsTest, EventAndRestoreTexts) {
  const std::string long40(40, 'x');
  const TDataNode test = Node("306"), lpRestore = Node("405"), in2 = Node("301");
  Frame.SetEventText(&test, long40);
  EXPECT_EQ(Frame.eventsGrd->CellText(1, 1).toStdString(), long40);
  EXPECT_EQ(Frame.GetEventText(&test), std::string(31, 'x'));
  Frame.SetRestoreText(&lpRestore, "Power back");
  EXPECT_EQ(Frame.eventsGrd->CellText(2, 0), "Power back");
  Frame.SetEventText(&in2, "Door \xE4");
  EXPECT_EQ(Frame.inputGrd->CellText(1, 1), QString::fromLatin1("Door \xE4"));
  EXPECT_EQ(Frame.GetEventText(&in2), "Door \xE4");

  EXPECT_FALSE(Frame.eventsGrdBeforeEdit(2, 1));
  EXPECT_TRUE(Frame.eventsGrdBeforeEdit(2, 0));
  EXPECT_FALSE(TypeIntoCell(*Frame.eventsGrd, 2, 1, "no"));  // the test row has no restore
  EXPECT_EQ(Frame.eventsGrd->CellText(2, 1), "");
  ASSERT_TRUE(TypeIntoCell(*Frame.eventsGrd, 2, 0, "Mains back"));
  EXPECT_EQ(Frame.eventsGrd->CellText(2, 0), "Mains back");
  // Typing stops at 31 characters.
  ASSERT_TRUE(TypeIntoCell(*Frame.inputGrd, 1, 0, QString(35, 'y')));
  EXPECT_EQ(Frame.inputGrd->CellText(1, 0), QString(31, 'y'));
}

TEST(TelephonesForReporting, FlagsAndNumbers) {
  TTelephonesForReportingFra frame;
  frame.show();
  const TDataNode phone1 = Node("090"), flags1 = Node("094"), flags2 = Node("095");
  EXPECT_EQ(frame.GetReportFlags(&flags1), "0000");
  EXPECT_EQ(frame.GetPhoneNumber(&phone1), "");
  EXPECT_EQ(frame.TelephonesGrd->CellText(0, 3), "T4");
  EXPECT_TRUE(frame.TelephonesGrd->isColumnHidden(0));

  frame.SetReportFlags(&flags2, "1000");
  EXPECT_TRUE(frame.TelephonesGrd->CellChecked(5, 1));
  EXPECT_FALSE(frame.TelephonesGrd->CellChecked(2, 1));
  EXPECT_EQ(frame.GetReportFlags(&flags2), "1000");
  frame.SetReportFlags(&flags2, "0001");
  EXPECT_TRUE(frame.TelephonesGrd->CellChecked(2, 1));
  EXPECT_FALSE(frame.TelephonesGrd->CellChecked(5, 1));
  EXPECT_EQ(frame.GetReportFlags(&flags2), "0001");
  frame.SetReportFlags(&flags2, "1");  // shorter: only T4 is covered
  EXPECT_EQ(frame.GetReportFlags(&flags2), "1001");
  frame.SetReportFlags(&flags2, "01x01");  // past the fourth: ignored
  EXPECT_EQ(frame.GetReportFlags(&flags2), "0100");

  const std::pair<std::string, std::string> numbers[] = {
      {"+1234567", "1234567"}, {"++1", "+1"}, {std::string(25, '7'), std::string(25, '7')}};
  for (const auto& [set, got] : numbers) {
    frame.SetPhoneNumber(&phone1, set);
    EXPECT_EQ(frame.TelephonesGrd->CellText(1, 0).toStdString(), set);
    EXPECT_EQ(frame.GetPhoneNumber(&phone1), got);
  }

  // The in-place editor filters what is typed.
  ASSERT_TRUE(TypeIntoCell(*frame.TelephonesGrd, 1, 2, "+12a 3+"));
  EXPECT_EQ(frame.TelephonesGrd->CellText(1, 2), "+123");
  EXPECT_EQ(frame.TelephonesGrd->viewport()->findChild<QLineEdit*>("NxEdit1"), nullptr);  // closed
  Click(*frame.TelephonesGrd, 3, 0);
  EXPECT_EQ(frame.GetReportFlags(&flags1), "0010");
}

TEST(SMSText, TextsAreGivenWhole) {
  TSMSTextFra frame;
  frame.show();
  const TDataNode alarm6 = Node("305"), restore1 = Node("400");
  EXPECT_EQ(frame.SMSTextGrd->CellText(0, 5), "6");
  frame.SetAlarmText(&alarm6, std::string(40, 'a'));
  EXPECT_EQ(frame.SMSTextGrd->CellText(1, 5), QString(40, 'a'));
  EXPECT_EQ(frame.GetAlarmText(&alarm6), std::string(40, 'a'));
  frame.SetRestoreText(&restore1, "Closed");
  EXPECT_EQ(frame.SMSTextGrd->CellText(2, 0), "Closed");
  EXPECT_EQ(frame.GetRestoreText(&restore1), "Closed");
  ASSERT_TRUE(TypeIntoCell(*frame.SMSTextGrd, 1, 0, QString(40, 'b')));
  EXPECT_EQ(frame.SMSTextGrd->CellText(1, 0), QString(32, 'b'));
  frame.ResetGrids();
  EXPECT_EQ(frame.GetAlarmText(&alarm6), "");
}

// Tab walks a grid's cells and then leaves it at the last cell, Shift+Tab at
// the first, also from an open in-place editor, so the page's other controls
// stay reachable from the keyboard.
TEST(GridKeyboard, TabLeavesAtTheEnds) {
  TSMSTextFra sms;
  TTelephonesForReportingFra phones;
  TnotificationsFrame notifications(nullptr);
  const struct {
    const char* Name;
    TGrid* Grid;
    QPoint First, Last;  // (column, row) of the first and last cell Tab reaches
  } grids[] = {{"SMSTextGrd", sms.SMSTextGrd, {0, 0}, {2, 5}},
               {"TelephonesGrd", phones.TelephonesGrd, {1, 0}, {5, 3}},
               {"inputGrd", notifications.inputGrd, {0, 0}, {2, 4}},
               {"eventsGrd", notifications.eventsGrd, {0, 0}, {2, 1}}};
  for (const auto& g : grids) {
    SCOPED_TRACE(g.Name);
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* before = new QLineEdit(&host);
    QWidget* const formerParent = g.Grid->parentWidget();
    layout->addWidget(before);
    layout->addWidget(g.Grid);
    auto* after = new QLineEdit(&host);
    layout->addWidget(after);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    auto tab = [&](bool back) {
      QTest::keyClick(host.windowHandle(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    };

    before->setFocus();
    tab(false);
    ASSERT_EQ(QApplication::focusWidget(), g.Grid);
    g.Grid->setCurrentCell(g.Last.y(), g.Last.x() - 1);
    tab(false);  // inside the grid: to the last cell
    EXPECT_EQ(QApplication::focusWidget(), g.Grid);
    EXPECT_EQ(g.Grid->currentColumn(), g.Last.x());
    tab(false);  // out, not round to the first cell
    EXPECT_EQ(QApplication::focusWidget(), after);

    tab(true);
    ASSERT_EQ(QApplication::focusWidget(), g.Grid);
    g.Grid->setCurrentCell(g.First.y(), g.First.x());
    tab(true);
    EXPECT_EQ(QApplication::focusWidget(), before);

    // From the open editor of the last cell.
    g.Grid->setFocus();
    g.Grid->setCurrentCell(g.Last.y(), g.Last.x());
    const bool editable = g.Grid->Column(g.Last.x())->Kind() == TGridColumn::TKind::Text &&
                          (!g.Grid->OnBeforeEdit || g.Grid->OnBeforeEdit(g.Last.x(), g.Last.y()));
    if (editable) {
      g.Grid->editItem(g.Grid->item(g.Last.y(), g.Last.x()));
      QLineEdit* editor = g.Grid->viewport()->findChild<QLineEdit*>();
      ASSERT_NE(editor, nullptr);
      editor->setFocus();
      QTest::keyClicks(editor, "x");
      tab(false);
      QApplication::processEvents();
      EXPECT_EQ(QApplication::focusWidget(), after);
      EXPECT_EQ(g.Grid->CellText(g.Last.x(), g.Last.y()), "x");
    }
    g.Grid->setParent(formerParent);  // back to its frame before the host goes
  }
}

TEST(Selectors, PanelTypeFillAndSelection) {
  TDataNodeHandler list;
  list.SetByCode("600", "01-First");
  list.SetByCode("601", "02-Second");
  TPanelTypeFra frame;
  EXPECT_EQ(frame.GetPanelType(), "");
  frame.SetPanelType("02");
  EXPECT_EQ(frame.PanelTypesCmb()->count(), 1);  // no list yet: shown as it is
  frame.FillPanelTypes(&list);
  ASSERT_EQ(frame.PanelTypesCmb()->count(), 2);
  EXPECT_EQ(frame.PanelTypesCmb()->itemText(0), "First");
  EXPECT_EQ(frame.PanelTypesCmb()->currentText(), "Second");
  EXPECT_EQ(frame.GetPanelType(), "02");
  frame.SetPanelType("01");
  EXPECT_EQ(frame.GetPanelType(), "02");
  frame.FillPanelTypes(&list);
  EXPECT_EQ(frame.GetPanelType(), "01");

  TDataNodeHandler odd;
  odd.SetByCode("600", "7");
  odd.SetByCode("601", "03");
  frame.SetPanelType("7");
  frame.FillPanelTypes(&odd);
  EXPECT_EQ(frame.PanelTypesCmb()->itemText(0), "");
  EXPECT_EQ(frame.PanelTypesCmb()->itemText(1), "");
  EXPECT_EQ(frame.GetPanelType(), "7");
  frame.SetPanelType("99");
  frame.FillPanelTypes(&odd);
  EXPECT_EQ(frame.PanelTypesCmb()->currentIndex(), -1);
  EXPECT_EQ(frame.GetPanelType(), "");
}

// Without a list from a device (a settings file opened offline) a choice
// keeps the value it was given: shown, given back, saved and written.
TEST(Selectors, AChoiceWithoutItsListKeepsTheValueItWasGiven) {
  TPanelTypeFra panel;
  TSmsLanguageFrm language;
  for (TChoiceListFrame* frame : std::initializer_list<TChoiceListFrame*>{&panel, &language}) {
    SCOPED_TRACE(frame->objectName().toStdString());
    TDataNodeHandler none;
    frame->SetCurrent("13");
    EXPECT_EQ(frame->GetCurrent(), "13");
    ASSERT_EQ(frame->List->count(), 1);
    EXPECT_EQ(frame->List->currentText(), "13");
    frame->Fill(&none);  // as Open does without a device
    EXPECT_EQ(frame->GetCurrent(), "13");
    frame->SetUnlistedFormat("%1 (no list)");
    EXPECT_EQ(frame->List->currentText(), "13 (no list)");
    frame->SetCurrent("");
    EXPECT_EQ(frame->List->count(), 0);
    EXPECT_EQ(frame->GetCurrent(), "");
    frame->SetCurrent("02");
    frame->Fill(nullptr);
    EXPECT_EQ(frame->List->currentText(), "02 (no list)");
    EXPECT_EQ(frame->GetCurrent(), "02");
    // The window empties its editors: nothing shown, nothing given.
    frame->List->clear();
    EXPECT_EQ(frame->GetCurrent(), "");
    // A device's list takes over and selects the value as before.
    TDataNodeHandler list;
    list.SetByCode("600", "01-First");
    list.SetByCode("601", "02-Second");
    frame->Fill(&list);
    ASSERT_EQ(frame->List->count(), 2);
    EXPECT_EQ(frame->List->currentText(), "Second");
    EXPECT_EQ(frame->GetCurrent(), "02");
    frame->SetCurrent("01");  // with a list, only recorded until the next fill
    EXPECT_EQ(frame->GetCurrent(), "02");
    EXPECT_EQ(frame->List->count(), 2);
  }
}

TEST(Selectors, SmsLanguageWorksAlike) {
  TDataNodeHandler list;
  list.SetByCode("800", "01-English");
  list.SetByCode("801", "02-Deutsch");
  list.SetByCode("802", "02-Doppelt");
  TSmsLanguageFrm frame;
  frame.SetSmsLanguage("02");
  frame.FillSmsLanguages(&list);
  EXPECT_EQ(frame.SMSlanguageCmb()->currentText(), "Doppelt");  // the last match
  EXPECT_EQ(frame.GetSmsLanguage(), "02");
  EXPECT_EQ(frame.objectName(), "SmsLanguageFrm");
}

TEST(Selectors, PgmMode) {
  TLanguageFixture l;
  TPGMModeFra frame(&l.Language);
  EXPECT_EQ(frame.GetPgmMode(), "");
  frame.FillPgmModes();
  ASSERT_EQ(frame.PGMCmb->count(), 2);
  EXPECT_EQ(frame.PGMCmb->itemText(0), "Controlled");
  EXPECT_EQ(frame.GetPgmMode(), "");  // filling selects nothing
  frame.SetPgmMode("01");
  EXPECT_EQ(frame.GetPgmMode(), "01");
  for (const char* ignored : {"1", "02", ""}) {
    frame.SetPgmMode(ignored);
    EXPECT_EQ(frame.GetPgmMode(), "01") << ignored;
  }
  l.Choose("Deutsch");
  frame.FillPgmModes();
  EXPECT_EQ(frame.PGMCmb->count(), 2);
  EXPECT_EQ(frame.PGMCmb->itemText(0), "Gesteuert");
  EXPECT_EQ(frame.PGMCmb->itemText(1), "Von Eingaengen");
  EXPECT_EQ(frame.GetPgmMode(), "01");
  frame.SetPgmMode("00");
  EXPECT_EQ(frame.PGMCmb->currentIndex(), 0);
}

TEST(Selectors, ConnectionSettings) {
  TConnectionSettingsFra frame;
  frame.show();
  EXPECT_FALSE(frame.SaveAccessCode());
  EXPECT_FALSE(frame.RestoreBtn->isEnabled());
  const QPoint indicator(6, frame.SaveAccessCodeChk->height() / 2);
  QTest::mouseClick(frame.SaveAccessCodeChk, Qt::LeftButton, {}, indicator);
  EXPECT_TRUE(frame.SaveAccessCodeChk->isChecked());
  EXPECT_TRUE(frame.SaveAccessCode());
  QTest::mouseClick(frame.SaveAccessCodeChk, Qt::LeftButton, {}, indicator);
  EXPECT_FALSE(frame.SaveAccessCode());
  frame.SetSaveAccessCode(true);
  EXPECT_TRUE(frame.SaveAccessCodeChk->isChecked());
  EXPECT_TRUE(frame.SaveAccessCode());
  frame.SetReadAfterConnect(true);
  EXPECT_TRUE(frame.GetReadAfterConnect());
  EXPECT_TRUE(frame.ReadAfterConnectChk->isChecked());
}

namespace {

class IntEditTest : public ::testing::Test {
 protected:
  IntEditTest() {
    Edit.Beep = [this] { ++Beeps; };
    Edit.SetMaxLength(4);
    Edit.SetMaxValue(9999);
  }
  void Leave() {
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&Edit, &out);
  }
  TIntEdit Edit;
  int Beeps = 0;
};

}  // namespace

TEST_F(IntEditTest, KeyFilter) {
  EXPECT_EQ(Edit.text(), "0");
  EXPECT_FALSE(Edit.HexMode());
  Edit.clear();
  QTest::keyClicks(&Edit, "a");
  EXPECT_EQ(Edit.text(), "");
  EXPECT_EQ(Beeps, 1);
  QTest::keyClicks(&Edit, "12345");  // the fifth digit cannot be typed
  EXPECT_EQ(Edit.text(), "1234");
  EXPECT_EQ(Beeps, 1);
  QTest::keyClick(&Edit, Qt::Key_Backspace);
  EXPECT_EQ(Edit.text(), "123");
  QTest::keyClick(&Edit, Qt::Key_C, Qt::ControlModifier);  // a control character
  EXPECT_EQ(Beeps, 2);

  Edit.SetHexMode(true);  // 123 -> 7B
  EXPECT_EQ(Edit.text(), "7B");
  QTest::keyClicks(&Edit, "af");  // 7BAF would be above 9999 (270F): refused
  EXPECT_EQ(Edit.text(), "7BA");
  QTest::keyClicks(&Edit, "g");
  EXPECT_EQ(Beeps, 3);
}

TEST_F(IntEditTest, LeavingTheField) {
  int exits = 0, enters = 0;
  QObject::connect(&Edit, &TIntEdit::Exited, [&] { ++exits; });
  QObject::connect(&Edit, &TIntEdit::Entered, [&] { ++enters; });
  Edit.clear();
  Leave();
  EXPECT_EQ(Edit.text(), "0");
  EXPECT_EQ(exits, 1);

  Edit.setText("12345");  // the program's text may be longer and larger
  EXPECT_EQ(Edit.text(), "12345");
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(&Edit, &in);
  EXPECT_EQ(enters, 1);
  Leave();
  EXPECT_EQ(Edit.text(), "9999");

  Edit.setText("-5");  // no lower bound
  Leave();
  EXPECT_EQ(Edit.text(), "-5");
  Edit.setText("abc");  // not a number: stays
  Leave();
  EXPECT_EQ(Edit.text(), "abc");
}

TEST_F(IntEditTest, ValuesAndModes) {
  Edit.setText("250");
  Edit.SetMaxValue(100);
  EXPECT_EQ(Edit.text(), "100");
  Edit.SetMaxValue(99999999);

  Edit.setText("255");
  Edit.SetHexMode(true);
  EXPECT_EQ(Edit.text(), "FF");
  Edit.SetHexMode(false);
  EXPECT_EQ(Edit.text(), "255");
  Edit.SetHexMode(true);
  Edit.setText("1G");
  Edit.SetHexMode(false);
  EXPECT_EQ(Edit.text(), "0");
  Edit.setText("12");
  Edit.SetHexMode(false);
  EXPECT_EQ(Edit.text(), "12");

  struct Case {
    const char* text;
    bool hex;
    std::int64_t value;
  };
  const Case cases[] = {
      {"007", false, 7},
      {"", false, 0},
      {"12345678901", false, 0},
      {"2147483647", false, 2147483647},
      {"-2147483648", false, -2147483648LL},
      {"12a", false, 0},
      {" 12", false, 0},
      {"12 ", false, 0},
      {"+12", false, 12},
      {"-", false, 0},
      {"1-2", false, 0},
      {"ff", true, 255},
      {"FFFFFFFF", true, -1},
      {"7FFFFFFF", true, 2147483647},
      {"123456789", true, 0},
      {"", true, 0},
  };
  for (const Case& c : cases) {
    Edit.SetHexMode(c.hex);
    Edit.setText(c.text);
    EXPECT_EQ(Edit.Value(), c.value) << c.text;
  }
  Edit.SetHexMode(true);
  Edit.SetValue(-1);
  EXPECT_EQ(Edit.text(), "FFFFFFFFFFFFFFFF");
  Edit.SetValue(0);
  EXPECT_EQ(Edit.text(), "0");
  Edit.SetHexMode(false);
  Edit.SetValue(-42);
  EXPECT_EQ(Edit.text(), "-42");
}

TEST_F(IntEditTest, PastingKeepsToTheTypingLimit) {
  QGuiApplication::clipboard()->setText("123456");
  Edit.setText("");
  QTest::keyClick(&Edit, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(Edit.text(), "1234");
  Edit.setText("9");
  Edit.setCursorPosition(0);
  QTest::keyClick(&Edit, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(Edit.text(), "1239");

  // The context menu's Paste keeps to it as well.
  Edit.setText("");
  QMenu* menu = Edit.createStandardContextMenu();
  QAction* paste = nullptr;
  for (QAction* a : menu->actions())
    if (TIntEdit::IsPasteAction(*a)) paste = a;
  ASSERT_NE(paste, nullptr);
  delete menu;
  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1),
                          Edit.mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(&Edit, &event);
  QMenu* shown = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) shown = m;
  ASSERT_NE(shown, nullptr);
  for (QAction* a : shown->actions())
    if (TIntEdit::IsPasteAction(*a)) a->trigger();
  shown->close();
  EXPECT_EQ(Edit.text(), "1234");

  // Text set by the program stays whole.
  Edit.setText("123456");
  EXPECT_EQ(Edit.text(), "123456");
}

TEST_F(IntEditTest, ATypedValueIsNeverChangedWithoutAWord) {
  TBeepCount sound;
  // Ctrl+A selects the whole text; what is typed then replaces it.
  Edit.setText("3751");
  Edit.end(false);
  QTest::keyClick(&Edit, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Edit.selectedText(), "3751");
  QTest::keyClicks(&Edit, "4321");
  EXPECT_EQ(Edit.text(), "4321");
  EXPECT_EQ(Beeps + sound.Beeps, 0);
  EXPECT_EQ(Hint(Edit), "");
  // A digit beyond the typing limit is refused with the limit shown.
  QTest::keyClicks(&Edit, "5");
  EXPECT_EQ(Edit.text(), "4321");
  EXPECT_EQ(sound.Beeps, 1);
  EXPECT_EQ(Hint(Edit), "RefusedDigits: 4");
  // A value above the bound is refused as it is typed, never lowered later.
  Edit.SetMaxLength(0);
  Edit.SetMaxValue(100);
  Edit.clear();
  QTest::keyClicks(&Edit, "250");
  EXPECT_EQ(Edit.text(), "25");
  EXPECT_EQ(Hint(Edit), "RefusedAbove: 100");
  Leave();
  EXPECT_EQ(Edit.text(), "25");
  // In hexadecimal the bound is shown in the edit's own digits.
  Edit.SetMaxValue(9999);
  Edit.SetHexMode(true);
  Edit.clear();
  QTest::keyClicks(&Edit, "2710");
  EXPECT_EQ(Edit.text(), "271");
  EXPECT_EQ(Hint(Edit), "RefusedAbove: 270F");
  Edit.SetHexMode(false);
  EXPECT_EQ(sound.Beeps, 3);

  // A paste that does not fit is said: what fits is taken, a value above
  // the bound not at all.
  QGuiApplication::clipboard()->setText("123456");
  Edit.SetMaxLength(4);
  Edit.clear();
  QTest::keyClick(&Edit, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(Edit.text(), "1234");
  EXPECT_EQ(Hint(Edit), "RefusedDigits: 4");
  Edit.SetMaxLength(0);
  Edit.SetMaxValue(100);
  Edit.setText("7");
  QTest::keyClick(&Edit, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(Edit.text(), "7");
  EXPECT_EQ(Hint(Edit), "RefusedAbove: 100");
  EXPECT_EQ(sound.Beeps, 5);
  EXPECT_EQ(Beeps, 0);  // nothing the key filter refuses
}

TEST_F(IntEditTest, EnteringTheFieldOtherThanByAClickSelectsItsText) {
  Edit.setText("3751");
  const std::pair<Qt::FocusReason, QString> cases[] = {{Qt::ActiveWindowFocusReason, "3751"},
                                                       {Qt::OtherFocusReason, "3751"},
                                                       {Qt::TabFocusReason, "3751"},
                                                       {Qt::MouseFocusReason, ""}};
  for (const auto& [reason, selected] : cases) {
    Edit.deselect();
    QFocusEvent in(QEvent::FocusIn, reason);
    QApplication::sendEvent(&Edit, &in);
    EXPECT_EQ(Edit.selectedText(), selected) << reason;
    Leave();
  }
}

// A spin edit never turns a typed number into another without a word.
TEST(SpinEdit, ANumberOutsideTheRangeIsRefusedWithTheRangeShown) {
  TBeepCount sound;
  TSpinEdit test;
  test.setRange(0, 240);
  test.setValue(24);
  test.selectAll();
  QTest::keyClicks(&test, "999");
  EXPECT_EQ(test.text(), "99");
  EXPECT_EQ(sound.Beeps, 1);
  EXPECT_EQ(Hint(test), "RefusedRange: 0, 240");

  // A number the spin edit would put back on Enter or on leaving it.
  for (const bool enter : {true, false}) {
    TSpinEdit calls;
    calls.setRange(1, 9);
    calls.setValue(3);
    calls.selectAll();
    QTest::keyClicks(&calls, "0");
    EXPECT_EQ(Hint(calls), "");
    if (enter) {
      QTest::keyClick(&calls, Qt::Key_Return);
    } else {
      QFocusEvent out(QEvent::FocusOut);
      QApplication::sendEvent(&calls, &out);
    }
    EXPECT_EQ(calls.value(), 3);
    EXPECT_EQ(Hint(calls), "RefusedRange: 1, 9") << enter;
  }
  EXPECT_EQ(sound.Beeps, 3);
  // A number within the range, and the program's own values, say nothing.
  test.setValue(300);
  test.selectAll();
  QTest::keyClicks(&test, "7");
  QTest::keyClick(&test, Qt::Key_Return);
  EXPECT_EQ(test.value(), 7);
  EXPECT_EQ(sound.Beeps, 3);
}

// The device holds Latin-1 only: a character beyond it is refused as it is
// typed or pasted into any text editor, and the field says which and why.
TEST(DeviceCodePage, EveryTextEditorRefusesWhatTheDeviceCannotHold) {
  TBeepCount sound;
  const QString typed = QString::fromUtf8("\u017Dalgiris \u20AC5 durys");
  TSMSTextFra v1;
  TnotificationsFrame v2(nullptr);
  v1.show();
  v2.show();
  for (TGrid* grid : {v1.SMSTextGrd, v2.inputGrd, v2.eventsGrd}) {
    SCOPED_TRACE(grid->objectName().toStdString());
    ASSERT_TRUE(TypeIntoCell(*grid, 1, 0, typed));
    EXPECT_EQ(grid->CellText(1, 0), "algiris 5 durys");
    EXPECT_EQ(Hint(*grid), QString::fromUtf8("RefusedCharacter: \u20AC"));
  }
  EXPECT_EQ(sound.Beeps, 6);

  // Pasted: the phones and the numeric edit filter only what is typed.
  TTelephonesForReportingFra phones;
  phones.show();
  TIntEdit number;
  QLineEdit* cell = OpenCellEditor(*phones.TelephonesGrd, 1, 0);
  ASSERT_NE(cell, nullptr);
  cell->setText("49");
  QLineEdit* const edits[] = {cell, v2.phoneEdt[0], &number};
  for (QLineEdit* edit : edits) {
    SCOPED_TRACE(edit->objectName().toStdString());
    edit->setText("49");
    edit->end(false);
    for (const char* pasted : {"\xC5\xBD", "1\xF0\x9F\x98\x80"}) {  // a letter, a pictograph
      QGuiApplication::clipboard()->setText(QString::fromUtf8(pasted));
      if (edit == &number)
        QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
      else
        edit->paste();
      EXPECT_EQ(edit->text(), "49");
      EXPECT_TRUE(Hint(*edit).startsWith("RefusedCharacter: ")) << Hint(*edit).toStdString();
    }
    EXPECT_EQ(Hint(*edit), QString::fromUtf8("RefusedCharacter: \xF0\x9F\x98\x80"));
  }
  EXPECT_EQ(sound.Beeps, 12);
  // What the device holds goes in as before, also typed into a cell.
  QGuiApplication::clipboard()->setText(
      QString::fromUtf8("B\xC3\xA4"
                        "ckerei"));
  v2.phoneEdt[1]->paste();
  EXPECT_EQ(v2.phoneEdt[1]->text(), QString::fromUtf8("B\xC3\xA4"
                                                      "ckerei"));
  ASSERT_TRUE(TypeIntoCell(*v1.SMSTextGrd, 2, 0, QString::fromUtf8("T\xC3\xBCr \xC2\xA7")));
  EXPECT_EQ(v1.SMSTextGrd->CellText(2, 0), QString::fromUtf8("T\xC3\xBCr \xC2\xA7"));
  EXPECT_EQ(sound.Beeps, 12);
}

TEST(EditorTexts, EveryFrameIsTranslatedFromTheShippedFile) {
  TShippedLanguage shipped;
  ASSERT_TRUE(shipped.Loaded);
  TQLanguage& language = shipped.Language;
  QWidget form;
  form.setObjectName("MainFormFrm");
  new TnotificationsFrame(&language, &form);
  new TTelephonesForReportingFra(&form);
  new TSMSTextFra(&form);
  new TPanelTypeFra(&form);
  new TSmsLanguageFrm(&form);
  auto* pgm = new TPGMModeFra(&language, &form);
  pgm->FillPgmModes();
  new TConnectionSettingsFra(&form);
  new TComportSettingsFra(&form);
  language.RegisterForm(&form);
  EXPECT_EQ(shipped.MissingKeys(), std::vector<std::string>{});
  auto* grid = form.findChild<TGrid*>("inputGrd");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Alarm SMS text");
  EXPECT_EQ(form.findChild<TStyledLabel*>("callLb2")->text(), "Call");
}

TEST(WidgetLookup, ByTypeFindsOnlyOurOwnClasses) {
  QWidget page;
  auto* table = new QTableWidget(&page);
  table->setObjectName("inputGrd");
  auto* label = new QLabel(&page);
  label->setObjectName("ackLbl");
  auto* edit = new QLineEdit(&page);
  edit->setObjectName("AccessCodeEdt");
  auto* sheet = new QWidget(&page);
  sheet->setObjectName("SettingsTbs");
  EXPECT_EQ(page.findChild<TGrid*>("inputGrd"), nullptr);
  EXPECT_EQ(page.findChild<TStyledLabel*>("ackLbl"), nullptr);
  EXPECT_EQ(page.findChild<TIntEdit*>("AccessCodeEdt"), nullptr);
  EXPECT_EQ(page.findChild<TTabSheet*>("SettingsTbs"), nullptr);
  EXPECT_EQ(qobject_cast<TGrid*>(table), nullptr);

  TnotificationsFrame frame(nullptr, &page);
  EXPECT_EQ(frame.findChild<TGrid*>("inputGrd"), frame.inputGrd);
  EXPECT_NE(frame.findChild<TStyledLabel*>("ackLbl"), nullptr);
  EXPECT_NE(frame.inputGrd->findChild<TGridColumn*>("eventMessageNt1"), nullptr);
  EXPECT_EQ(page.findChild<TnotificationsFrame*>(), &frame);
}

namespace {

class TListedPorts : public TPortLister {
 public:
  std::optional<QStringList> ListPorts() override { return Ports; }
  QHash<QString, QString> Descriptions() const override { return Adapters; }
  std::optional<QStringList> Ports = QStringList{"ttyS0", "ttyUSB0", "ttyUSB1"};
  QHash<QString, QString> Adapters;
};

}  // namespace

TEST(ComportSettings, PickingAPortTakesEffectAndIsRemembered) {
  QTemporaryDir dir;
  const QByteArray saved = qgetenv(kRegistryFileVariable);
  qputenv(kRegistryFileVariable, (dir.path() + "/registry.reg").toLocal8Bit());
  TListedPorts lister;
  TFakePort port;
  port.Name = "ttyUSB0";
  TLineSettings odd;
  odd.BaudRate = 19200;
  odd.StopBits = TLineSettings::TStopBits::Two;
  port.Settings = odd;
  TComportSettingsFra frame;
  frame.SetPortLister(&lister);
  frame.SetComPort(&port);
  EXPECT_EQ(frame.ComportPortCmb->currentText(), "ttyUSB0");
  EXPECT_EQ(frame.ComportBaudRateCmb->currentText(), "19200");
  EXPECT_TRUE(frame.ComportPortCmb->isVisibleTo(&frame));
  EXPECT_FALSE(frame.ComportBaudRateCmb->isVisibleTo(&frame));
  EXPECT_EQ(frame.ComportStopBitsCmb->ComPort(), nullptr);  // never bound

  QTest::keyClick(frame.ComportPortCmb, Qt::Key_Down);  // the user picks ttyUSB1
  EXPECT_EQ(port.Name, "ttyUSB1");
  EXPECT_EQ(port.Settings, odd);  // the line settings stay the port's own
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Software\\VX8config\\MainComport", false));
  EXPECT_EQ(registry.ReadString("Port"), "ttyUSB1");

  // A port the list lacks shows no choice; the list follows the system.
  port.Name = "ttyACM0";
  frame.UpdateSettings();
  EXPECT_EQ(frame.ComportPortCmb->currentIndex(), -1);
  frame.RefreshPortList({"ttyACM0", "ttyS0"});
  EXPECT_EQ(frame.ComportPortCmb->count(), 2);
  EXPECT_EQ(frame.ComportPortCmb->currentText(), "ttyACM0");
  qputenv(kRegistryFileVariable, saved);
}

// The list shows each adapter's name beside its port; the port picked,
// stored and shown again is the plain name.
TEST(ComportSettings, PortsShowTheirAdaptersNameButTheNameStaysPlain) {
  QTemporaryDir dir;
  const QByteArray saved = qgetenv(kRegistryFileVariable);
  qputenv(kRegistryFileVariable, (dir.path() + "/registry.reg").toLocal8Bit());
  TListedPorts lister;
  lister.Ports = QStringList{"COM3", "COM10"};
  lister.Adapters = {{"COM10", "USB Serial Port"}};
  TFakePort port;
  port.Name = "COM3";
  {
    TComportSettingsFra frame;
    frame.SetPortLister(&lister);
    frame.SetComPort(&port);
    frame.show();
    TComComboBox* list = frame.ComportPortCmb;
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(1), QString::fromUtf8("COM10 \u2014 USB Serial Port"));
    EXPECT_EQ(list->currentText(), "COM3");
    QTest::keyClick(list, Qt::Key_Down);  // the user picks COM10
    EXPECT_EQ(port.Name, "COM10");
    EXPECT_EQ(list->currentIndex(), 1);
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\VX8config\\MainComport", false));
    EXPECT_EQ(registry.ReadString("Port"), "COM10");
    // Leaving the field with the label in it changes nothing.
    QLineEdit* field = list->lineEdit();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(port.Name, "COM10");
    // A new list (an adapter plugged in) keeps the choice.
    lister.Adapters.insert("COM2", "Prolific USB-to-Serial Comm Port");
    frame.RefreshPortList({"COM2", "COM3", "COM10"});
    EXPECT_EQ(list->itemText(0), QString::fromUtf8("COM2 \u2014 Prolific USB-to-Serial Comm Port"));
    EXPECT_EQ(list->currentIndex(), 2);
  }
  // The next start shows the stored port with its adapter's name.
  TFakePort next;
  LoadPortName(next, "MainComport");
  EXPECT_EQ(next.Name, "COM10");
  TComportSettingsFra frame;
  frame.SetPortLister(&lister);
  frame.SetComPort(&next);
  EXPECT_EQ(frame.ComportPortCmb->currentText(), QString::fromUtf8("COM10 \u2014 USB Serial Port"));
  qputenv(kRegistryFileVariable, saved);
}

// A device path the list does not hold (a simulator's link, an adapter's
// stable name) can be typed: it takes effect on Enter, is remembered, and is
// shown again at the next start.
TEST(ComportSettings, ATypedDevicePathTakesEffectAndIsRemembered) {
  QTemporaryDir dir;
  const QByteArray saved = qgetenv(kRegistryFileVariable);
  qputenv(kRegistryFileVariable, (dir.path() + "/registry.reg").toLocal8Bit());
  TListedPorts lister;
  TFakePort port;
  port.Name = "ttyUSB0";
  {
    TComportSettingsFra frame;
    frame.SetPortLister(&lister);
    frame.SetComPort(&port);
    frame.show();
    QLineEdit* field = frame.ComportPortCmb->lineEdit();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "/tmp/ttyVX8");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(port.Name, "/tmp/ttyVX8");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\VX8config\\MainComport", false));
    EXPECT_EQ(registry.ReadString("Port"), "/tmp/ttyVX8");
    EXPECT_EQ(frame.ComportPortCmb->count(), 3);  // the list holds the system's ports only

    // The list follows the system and still shows the typed port.
    frame.RefreshPortList({"ttyS0"});
    EXPECT_EQ(frame.ComportPortCmb->currentText(), "/tmp/ttyVX8");
    // An emptied field changes nothing.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(port.Name, "/tmp/ttyVX8");
    EXPECT_EQ(frame.ComportPortCmb->currentText(), "/tmp/ttyVX8");
  }
  TFakePort next;
  LoadPortName(next, "MainComport");
  TComportSettingsFra frame;
  frame.SetPortLister(&lister);
  frame.SetComPort(&next);
  EXPECT_EQ(next.Name, "/tmp/ttyVX8");
  EXPECT_EQ(frame.ComportPortCmb->currentText(), "/tmp/ttyVX8");
  qputenv(kRegistryFileVariable, saved);
}

TEST(SMSText, TheInPlaceEditorCountsTowardsTheLimit) {
  TSMSTextFra frame;
  frame.show();
  TGrid& grid = *frame.SMSTextGrd;
  grid.setCurrentCell(0, 1);
  grid.editItem(grid.item(0, 1));
  QLineEdit* editor = nullptr;
  for (QLineEdit* e : grid.viewport()->findChildren<QLineEdit*>())
    if (e->isVisible()) editor = e;
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "Door");
  const QList<QLabel*> counters = editor->findChildren<QLabel*>();
  ASSERT_EQ(counters.size(), 1);
  EXPECT_EQ(counters[0]->text(), QString("4/%1").arg(TSMSTextFra::kTypingLimit));
}
