// The window as a screen reader meets it, and as a first start finds it.
#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "app/AccessibleNames.h"
#include "app/SecondStarts.h"
#include "platform/PortPreference.h"
#include "platform/SingleInstance.h"
#include "platform/Text.h"
#include "support/WindowFixture.h"

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

namespace {

using AccessTest = WindowFixture;

// What the reader says of a control, and where it is.
struct TSpoken {
  QString Name;
  QString Value;
  QAccessible::Role Role;
  QString Component;
};

QString ComponentOf(QAccessibleInterface* iface) {
  for (QAccessibleInterface* i = iface; i; i = i->parent())
    if (i->object() && !i->object()->objectName().isEmpty()) return i->object()->objectName();
  return "?";
}

// A check-box cell of a grid (a text cell is named by the text it holds).
bool IsCheckCell(QAccessibleInterface* cell) {
  QAccessibleTableCellInterface* place = cell->tableCellInterface();
  QAccessibleInterface* table = cell->parent();
  auto* view = table ? qobject_cast<QAbstractItemView*>(table->object()) : nullptr;
  if (!place || !view || !view->model()) return false;
  const QModelIndex index = view->model()->index(place->rowIndex(), place->columnIndex());
  return index.data(Qt::CheckStateRole).isValid();
}

// The controls shown under root that a reader names: edits, lists, boxes,
// buttons, spin boxes, check-box cells and the tree.
void Walk(QAccessibleInterface* iface, std::vector<TSpoken>& controls) {
  if (!iface || !iface->isValid() || iface->state().invisible) return;
  static const std::set<QAccessible::Role> kControls = {
      QAccessible::EditableText, QAccessible::ComboBox,   QAccessible::CheckBox,
      QAccessible::RadioButton,  QAccessible::PushButton, QAccessible::SpinBox,
      QAccessible::Tree};
  const QAccessible::Role role = iface->role();
  if (kControls.count(role) || (role == QAccessible::Cell && IsCheckCell(iface)))
    controls.push_back({iface->text(QAccessible::Name), iface->text(QAccessible::Value), role,
                        ComponentOf(iface)});
  if (role == QAccessible::ComboBox) return;  // its entries are values
  for (int i = 0; i < iface->childCount(); ++i) Walk(iface->child(i), controls);
}

std::vector<TSpoken> Spoken(QWidget& root) {
  std::vector<TSpoken> controls;
  Walk(QAccessible::queryAccessibleInterface(&root), controls);
  return controls;
}

// The names of the tables shown under iface.
void Tables(QAccessibleInterface* iface, QStringList& names) {
  if (!iface || !iface->isValid() || iface->state().invisible) return;
  if (iface->role() == QAccessible::Table) names << iface->text(QAccessible::Name);
  for (int i = 0; i < iface->childCount(); ++i)
    if (iface->role() != QAccessible::Table) Tables(iface->child(i), names);
}

const TSpoken* Find(const std::vector<TSpoken>& controls, const QString& name) {
  for (const TSpoken& c : controls)
    if (c.Name == name) return &c;
  return nullptr;
}
// A pointer into a list that is gone at once: take the list first.
const TSpoken* Find(std::vector<TSpoken>&& controls, const QString& name) = delete;

}  // namespace

// Every page of both generations in both languages: every control shown has
// a name, and none is named by the value it holds.
TEST_F(AccessTest, EveryControlIsNamedByItsCaptionNeverByItsValue) {
  const struct {
    const char* Language;
    const char* Generation;
    std::vector<const char*> Pages;
  } cases[] = {
      {"English", "1", {kV1Page, kProgramPage, kFirmwarePage, kHistoryPage}},
      {"English", "2", {kMainPage, kNotificationsPage, kProgramPage, kFirmwarePage, kHistoryPage}},
      {"Deutsch", "1", {kV1Page, kProgramPage, kFirmwarePage, kHistoryPage}},
      {"Deutsch", "2", {kMainPage, kNotificationsPage, kProgramPage, kFirmwarePage, kHistoryPage}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Language) + ", generation " + c.Generation);
    WriteString("\\Software\\Selvane", "Language", c.Language);
    WriteString("Software\\VX8config", "InterfaceVersion", c.Generation);
    Start();
    ASSERT_EQ(Window->Language().LanguageName, c.Language);
    // A value in an edit, so a name taken from one shows (the lists hold theirs).
    const char* mainPage = std::string(c.Generation) == "2" ? kMainPage : kV1Page;
    Ui().Show(mainPage);
    Ui().Type(mainPage, "Account", "Shop 7");
    for (const char* page : c.Pages) {
      SCOPED_TRACE(page);
      Ui().Show(page);
      const std::vector<TSpoken> controls = Spoken(*Window);
      EXPECT_GT(controls.size(), 3u);
      for (const TSpoken& control : controls) {
        SCOPED_TRACE(FromQ(control.Component) + " role " + std::to_string(control.Role));
        EXPECT_FALSE(control.Name.trimmed().isEmpty());
        // A view gives its name as its value too.
        if (!control.Value.isEmpty() && control.Role != QAccessible::Tree) {
          EXPECT_NE(control.Name, control.Value);
        }
      }
      const TSpoken* tree = Find(controls, Ui().Text("AccessiblePages"));
      ASSERT_NE(tree, nullptr);
      EXPECT_EQ(tree->Role, QAccessible::Tree);
    }
    Window->close();
    Window.reset();
  }
}

// The lists say what they choose, whatever they show now; each box of the
// matrix says its event, its telephone and SMS or call.
TEST_F(AccessTest, ListsAndTheMatrixSayWhatTheyAreFor) {
  for (const char* language : {"English", "Deutsch"}) {
    SCOPED_TRACE(language);
    WriteString("\\Software\\Selvane", "Language", language);
    WriteString("Software\\VX8config", "InterfaceVersion", "2");
    Start();
    Ui().Show(kProgramPage);
    std::vector<TSpoken> controls = Spoken(*Window);
    const TSpoken* port = Find(controls, Ui().Text("Port"));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->Role, QAccessible::ComboBox);
    EXPECT_EQ(port->Value, "ttyUSB0");
    const TSpoken* chooser = Find(controls, Ui().Text("Language"));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->Role, QAccessible::ComboBox);
    EXPECT_EQ(chooser->Value, language);

    Ui().Show(kMainPage);
    QComboBox* pgm = Ui().On<QComboBox>(kMainPage, "PGM");
    Ui().Pick(pgm, Ui().Text("PGMfromInputs"));
    const std::vector<TSpoken> afterPick = Spoken(*Window);
    const TSpoken* pgmSpoken = Find(afterPick, Ui().Text("PGM"));
    ASSERT_NE(pgmSpoken, nullptr);
    EXPECT_EQ(pgmSpoken->Value, Ui().Text("PGMfromInputs"));

    Ui().Show(kNotificationsPage);
    controls = Spoken(*Window);
    auto cell = [&](const char* kind, const QString& event, int phone) {
      return Ui().Text(kind).arg(event).arg(phone);
    };
    const QString input1 = Ui().Text("AccessibleMatrixAlarm").arg(Ui().Text("in1"));
    const QString lowPowerRestore = Ui().Text("AccessibleMatrixRestore").arg(Ui().Text("lp"));
    for (const QString& name :
         {cell("AccessibleMatrixSms", input1, 1), cell("AccessibleMatrixCall", input1, 1),
          cell("AccessibleMatrixCall", lowPowerRestore, 4),
          cell("AccessibleMatrixSms", Ui().Text("ack"), 3)}) {
      SCOPED_TRACE(FromQ(name));
      const TSpoken* box = Find(controls, name);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->Role, QAccessible::Cell);
    }
    // The grids say what they hold: the texts by their first heading.
    QStringList tables;
    Tables(QAccessible::queryAccessibleInterface(Window.get()), tables);
    std::sort(tables.begin(), tables.end());
    QStringList expected{Ui().Text("RuleNotificationFlags"), Ui().Text("Input"),
                         Ui().Text("event")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tables, expected);
    // 14 events by four telephones by SMS and call, but the ACK by SMS only.
    int boxes = 0;
    for (const TSpoken& c : controls) boxes += c.Role == QAccessible::Cell;
    EXPECT_EQ(boxes, 14 * 8 - 4);
    Window->close();
    Window.reset();
  }
}

// ---------------------------------------------------------------- first start

// Without a language chosen, the desktop's, when the file has it; else English.
TEST_F(AccessTest, AFirstStartSpeaksTheDesktopsLanguage) {
  const struct {
    QStringList System;
    const char* Language;
    const char* Connect;
  } cases[] = {
      {{"de-DE", "en-US"}, "Deutsch", "Verbinden"},
      {{"de"}, "Deutsch", "Verbinden"},
      {{"fr-FR", "de-AT"}, "Deutsch", "Verbinden"},
      {{"fr-FR"}, "English", "Connect"},
      {{"en-GB", "de-DE"}, "English", "Connect"},
      {{}, "English", "Connect"},
      {{"C"}, "English", "Connect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FromQ(c.System.join(",")));
    SystemLanguages = c.System;
    Start();
    EXPECT_EQ(Window->Language().LanguageName, c.Language);
    EXPECT_EQ(FromQ(Ui().ConnectButton()->text()), c.Connect);
    EXPECT_EQ(Ui().On<QComboBox>(kProgramPage, "Language")->currentText(), c.Language);
    Window->close();
    Window.reset();
  }
  EXPECT_FALSE(QFileInfo::exists(RegistryFile()));  // nothing chosen for the user
  // The user's own choice holds, whatever the desktop speaks.
  WriteString("\\Software\\Selvane", "Language", "English");
  SystemLanguages = {"de-DE"};
  Start();
  EXPECT_EQ(Window->Language().LanguageName, "English");
}

// Without a port saved, one the system has: the one named when it is there,
// else the first, else none; never a made-up one. A saved one holds.
TEST_F(AccessTest, AFirstStartOffersAPortThatIsThere) {
  const struct {
    std::optional<QStringList> Present;
    const char* Shown;
  } cases[] = {
      {QStringList{"ttyS0", "ttyUSB1"}, "ttyS0"},
      {QStringList{"ttyACM0", "COM40"}, "COM40"},
      {QStringList{}, ""},
      {std::nullopt, "COM40"},  // the system could not be asked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shown);
    Lister.Ports = c.Present;
    Port.Name = PresentPortName("COM40", Lister.ListPorts());  // as the program names it
    Start();
    EXPECT_EQ(FromQ(Port.Name), c.Shown);
    EXPECT_EQ(FromQ(Ui().On<QComboBox>(kProgramPage, "Port")->currentText()), c.Shown);
    if (Port.Name.isEmpty()) {
      // Connect says where to choose one, and opens nothing.
      Port.Opened = false;
      Key(Qt::Key_F2);
      EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("ErrorNoPortChosen")});
      EXPECT_FALSE(Port.Opened);
      EXPECT_FALSE(Window->Connected());
    }
    Window->close();
    Window.reset();
  }
  EXPECT_FALSE(QFileInfo::exists(RegistryFile()));
  // A saved port stays, also while its adapter is unplugged.
  WriteString("Software\\VX8config\\MainComport", "Port", "ttyUSB7");
  Lister.Ports = QStringList{"ttyS0"};
  Start();
  EXPECT_EQ(FromQ(Port.Name), "ttyUSB7");
}

// ---------------------------------------------------------------- a second start

namespace {

void WriteFile(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A server name of the test's own: a socket in its folder, or a pipe.
QString InstanceName(const QTemporaryDir& dir) {
#ifdef Q_OS_WIN
  Q_UNUSED(dir);
  return "vx8test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
#else
  return dir.path() + "/instance";
#endif
}

// A later start of the program, on a thread of its own as in a process of
// its own: whether it handed its files over.
bool HandOverFromAnotherStart(const QString& name, const QStringList& files,
                              int timeoutMs = 10000) {
  std::atomic<int> result{-1};
  std::thread start([&] { result = TSingleInstance(name).HandOver(files, timeoutMs) ? 1 : 0; });
  // The running one answers meanwhile.
  EXPECT_TRUE(QTest::qWaitFor([&] { return result >= 0; }, timeoutMs + 5000));
  start.join();
  return result == 1;
}

}  // namespace

// The running window takes a file as Open does: it asks about unsaved
// values first, waits for a dialog under way, and comes to the front.
TEST_F(AccessTest, AFileHandedOverOpensAsOpenDoes) {
  Start();
  const QString name = FDir.path() + "/shop.qst";
  WriteFile(name, "0101234\r\n\r\n100Shop\r\n\r\n\r\n");
  auto* starts = new TSecondStarts(*Window);
  QLineEdit* account = Ui().On<QLineEdit>(kV1Page, "Account");
  Ui().Type(account, "kept");

  Window->showMinimized();
  Messages.ChoiceAnswers.push_back(TMessageService::TAnswer::Cancel);
  starts->Take({name});
  EXPECT_FALSE(Window->isMinimized());
  EXPECT_EQ(Messages.Choices.size(), 1u);  // the usual question, and the user stays
  EXPECT_EQ(account->text(), "kept");

  Messages.ChoiceAnswers.push_back(TMessageService::TAnswer::No);
  starts->Take({name});
  EXPECT_EQ(Messages.Choices.size(), 2u);
  EXPECT_EQ(account->text(), "Shop");
  EXPECT_EQ(Window->LastSettingsFile(), name);

  // A dialog is up: the file waits for it.
  WriteFile(name, "0101234\r\n\r\n100Bakery\r\n\r\n\r\n");
  QDialog dialog(Window.get());
  dialog.setModal(true);
  dialog.show();
  starts->Take({name});
  EXPECT_TRUE(starts->Waiting());
  EXPECT_EQ(account->text(), "Shop");
  dialog.close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !starts->Waiting(); }, 10000));
  EXPECT_EQ(account->text(), "Bakery");
  EXPECT_EQ(Messages.Choices.size(), 2u);  // nothing was at risk
  EXPECT_TRUE(Messages.Messages.empty());

  starts->Take({});  // a start without a file only shows the window
  EXPECT_EQ(account->text(), "Bakery");
  EXPECT_FALSE(starts->Waiting());
}

// The files of a later start reach the running one, names of every kind
// whole; a start without files reaches it too.
TEST(SingleInstance, ALaterStartHandsItsFilesToTheRunningOne) {
  QTemporaryDir dir;
  const QString name = InstanceName(dir);
  TSingleInstance running(name);
  ASSERT_TRUE(running.Listen());
  QSignalSpy received(&running, &TSingleInstance::Received);
  const QStringList files{"/home/ann/Shop 7.qst", QString::fromUtf8("/tmp/Bäckerei%20\nneu.qst")};
  EXPECT_TRUE(HandOverFromAnotherStart(name, files));
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 10000));
  EXPECT_EQ(received.at(0).at(0).toStringList(), files);
  EXPECT_TRUE(HandOverFromAnotherStart(name, {}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 2; }, 10000));
  EXPECT_TRUE(received.at(1).at(0).toStringList().isEmpty());
  // While it runs, no other start takes its place.
  TSingleInstance other(name);
  EXPECT_FALSE(other.Listen());
  EXPECT_TRUE(running.Listening());
  EXPECT_TRUE(HandOverFromAnotherStart(name, {}));
}

// Nobody there, or nobody answering: the start runs a window of its own.
TEST(SingleInstance, WithoutARunningOneTheStartRunsItsOwn) {
  QTemporaryDir dir;
  const QString name = InstanceName(dir);
  EXPECT_FALSE(TSingleInstance(name).HandOver({"/a.qst"}, 2000));
#ifdef Q_OS_UNIX
  {
    // A program that listens but never answers (hung) keeps its name. (A
    // pipe server that runs no events takes no second client on Windows.)
    QLocalServer mute;
    ASSERT_TRUE(mute.listen(name));
    EXPECT_FALSE(TSingleInstance(name).HandOver({"/a.qst"}, 300));
    EXPECT_FALSE(TSingleInstance(name).Listen());
  }
#endif
  TSingleInstance start(name);
  EXPECT_TRUE(start.Listen());
}

#ifdef Q_OS_UNIX
// A program that crashed left its socket: nobody answers there, and the
// next start takes the name over.
TEST(SingleInstance, ASocketLeftByACrashDoesNotStopTheStart) {
  QTemporaryDir dir;
  const QString name = InstanceName(dir);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray path = QFile::encodeName(name);
  ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  ::close(fd);  // as a crash leaves it: the file stays
  ASSERT_TRUE(QFileInfo::exists(name));

  TSingleInstance start(name);
  EXPECT_FALSE(start.HandOver({"/a.qst"}, 2000));
  ASSERT_TRUE(start.Listen());
  QSignalSpy received(&start, &TSingleInstance::Received);
  EXPECT_TRUE(HandOverFromAnotherStart(name, {"/b.qst"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 10000));
  EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{"/b.qst"});
}
#endif

// This user's name, the same for every start with the same preferences, and
// another for another profile.
TEST(SingleInstance, OneNamePerUserAndProfile) {
  const QByteArray saved = qgetenv(kRegistryFileVariable);
  qputenv(kRegistryFileVariable, "/tmp/a/registry.reg");
  const QString a = DefaultInstanceName();
  EXPECT_EQ(DefaultInstanceName(), a);
  qputenv(kRegistryFileVariable, "/tmp/b/registry.reg");
  EXPECT_NE(DefaultInstanceName(), a);
  qputenv(kRegistryFileVariable, saved);
  EXPECT_TRUE(a.contains("VX8config"));
}
