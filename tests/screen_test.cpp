// The window on any screen: it resizes and maximizes, down to a smallest size
// at which every control of every page can still be reached and no caption is
// cut; it comes back at its size and place, on a screen that is there; and
// the page the user is on stays after the device's commands and a file.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTableView>

#include "app/WindowPlacement.h"
#include "i18n/LanguageSelectionComboBoxFrame.h"
#include "store/HistorySource.h"
#include "support/DeviceWindowFixture.h"

namespace {

using ScreenTest = WindowFixture;

// The pages each interface generation shows. The smallest-size test switches to a generation and
// then walks every page of its list, so a page left out of a list is never checked there.
const char* const kV1Pages[] = {kV1Page, kProgramPage, kFirmwarePage, kHistoryPage};
const char* const kV2Pages[] = {kMainPage, kNotificationsPage, kProgramPage, kFirmwarePage,
                                kHistoryPage};

// Maps the widget's origin into its top-level window, so rectangles of widgets under different
// parents can be compared. For the window itself the mapping is the identity: a 700 x 480 window
// gives (0, 0, 700, 480).
QRect InWindow(const QWidget* w) {
  return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// What a user cannot reach or read on the page shown: a control or caption
// squeezed below the size its text needs, or one that lies outside what
// the window shows and that no scroll area can bring into view.
std::vector<std::string> Unreachable(QWidget* page) {
  // Each fault is a "name problem" string. An empty vector means the page passed, and a failing
  // EXPECT_EQ prints every fault at once.
  std::vector<std::string> faults;
  const QRect window = InWindow(page->window());
  for (QWidget* w : page->findChildren<QWidget*>()) {
    // isVisibleTo(page) lets a page that is not on screen still be checked while skipping widgets
    // the page itself hides.
    if (!w->isVisibleTo(page)) continue;
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                         qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                         qobject_cast<QTableView*>(w);
    // A word-wrapped label can grow taller instead of being cut, and an empty one shows nothing,
    // so only single-line labels with text count as captions.
    const bool caption = qobject_cast<QLabel*>(w) && !qobject_cast<QLabel*>(w)->wordWrap() &&
                         !qobject_cast<QLabel*>(w)->text().isEmpty();
    if (!control && !caption) continue;
    // Falls back to the class name so an unnamed widget still appears readably in the fault list.
    const QString name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
    // A list's or a spin box's own line edit is measured with its owner; a
    // grid's columns are its own.
    if (qobject_cast<QLineEdit*>(w) && (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
                                        qobject_cast<QComboBox*>(w->parentWidget())))
      continue;
    // Tables skip the size check and are only tested for their place below. Example: a button 60
    // px wide whose minimumSizeHint is 75 px counts as squeezed.
    if (!qobject_cast<QTableView*>(w) &&
        (w->width() < w->minimumSizeHint().width() || w->height() < w->minimumSizeHint().height()))
      faults.push_back(FromQ(name) + " squeezed");
    // Inside a scroll area, whatever lies on its contents can be scrolled to,
    // as long as the area shows something in the window.
    QWidget* within = page->window();
    // The walk stops at the nearest enclosing scroll area, so with nested areas the inner one
    // decides.
    for (QWidget* p = w->parentWidget(); p && p != page->window(); p = p->parentWidget()) {
      if (auto* area = qobject_cast<QScrollArea*>(p)) {
        // The viewport must lie whole in the window and be at least 100 x 100 px. A thinner strip
        // counts as a fault even though its contents could be scrolled.
        if (!window.contains(InWindow(area->viewport())) || area->viewport()->width() < 100 ||
            area->viewport()->height() < 100)
          faults.push_back(FromQ(name) + "'s scroll area too small");
        // From here the widget is measured against the scroll area's contents rather than the
        // window, so a control far down a long form still counts as reachable.
        within = area->widget();
        break;
      }
    }
    // Example: a control 30 px tall at y = 590 within a 600 px tall contents widget reaches y =
    // 620 and is out of view. In 700 px of contents it is fine.
    const QRect place(w->mapTo(within, QPoint(0, 0)), w->size());
    if (!within->rect().contains(place)) faults.push_back(FromQ(name) + " out of view");
  }
  return faults;
}

// Checks the parts around every page: the toolbar, the connection state, one status panel and the
// page tree must lie whole in the window, and the toolbar's visible push buttons must not be
// narrower than their text needs.
std::vector<std::string> UnreachableOutsideThePages(TWindowDriver& ui, QWidget& window) {
  std::vector<std::string> faults;
  const QRect inside = InWindow(&window);
  const std::vector<QWidget*> outside{ui.Toolbar(), ui.ConnectionState(),
                                      ui.StatusPanel("RuleVerNr"), ui.Tree()};
  for (QWidget* w : outside) {
    if (!inside.contains(InWindow(w))) faults.push_back(FromQ(w->objectName()) + " out of view");
  }
  for (QPushButton* b : ui.Toolbar()->findChildren<QPushButton*>())
    if (b->isVisibleTo(&window) && b->width() < b->minimumSizeHint().width())
      faults.push_back(FromQ(b->objectName()) + " squeezed");
  return faults;
}

}  // namespace

TEST_F(ScreenTest, TheWindowResizesAndMaximizesAndItsPagesGrowWithIt) {
  Start();
  // Either the window keeps the default hints (no CustomizeWindowHint) or it explicitly carries a
  // maximize button.
  EXPECT_FALSE(Window->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
  EXPECT_TRUE(Window->windowFlags() & Qt::WindowMaximizeButtonHint ||
              !(Window->windowFlags() & Qt::CustomizeWindowHint));
  // The smallest window fits an 800 x 600 screen with a frame and a task bar.
  EXPECT_LE(Window->minimumWidth(), 800 - 2 * kFrameSide);
  // Besides the frame's top and bottom, 40 px are left for a task bar.
  EXPECT_LE(Window->minimumHeight(), 600 - kFrameTop - kFrameSide - 40);
  EXPECT_GE(Window->maximumWidth(), 1920);
  // The offscreen screen is 800 x 600: the first start fits it.
  const QRect screen = Window->screen()->availableGeometry();
  EXPECT_LE(Window->width(), screen.width());
  EXPECT_LE(Window->height(), screen.height());

  // Generation 2 is needed because the notifications and main pages below belong only to its page
  // list.
  Window->ApplyInterfaceVersion("2");
  struct Grown {
    const char* Page;
    QWidget* Control;
  };
  const Grown grown[] = {
      {kNotificationsPage, Ui().On<QTableView>(kNotificationsPage, "Input")},
      {kNotificationsPage, Ui().On<QTableView>(kNotificationsPage, "sms")},
      {kNotificationsPage, Ui().On(kNotificationsPage, "phone4")},
      {kHistoryPage, Ui().Named<QTableView>("HistoryTable")},
      {kProgramPage, Ui().On<QComboBox>(kProgramPage, "Port")},
  };
  // Widths at the smallest size, in the same order as grown, so each can be compared with its own
  // width after the resize.
  std::vector<int> small;
  Window->resize(Window->minimumSize());
  for (const Grown& g : grown) {
    Ui().Show(g.Page);
    // Processing events lets the layouts apply the new size before any width is read.
    QApplication::processEvents();
    small.push_back(g.Control->width());
  }
  Window->resize(1600, 1000);
  for (std::size_t i = 0; i < std::size(grown); ++i) {
    SCOPED_TRACE(FromQ(grown[i].Control->objectName()));
    Ui().Show(grown[i].Page);
    QApplication::processEvents();
    // Each control must grow by more than half. A control 300 px wide when small must be wider
    // than 300 * 3 / 2 = 450 px at 1600 x 1000.
    EXPECT_GT(grown[i].Control->width(), small[i] * 3 / 2);
  }
  // History's columns share the width: none is cut, the last one takes the rest.
  auto* history = Ui().Named<QTableView>("HistoryTable");
  int columns = 0;
  for (int c = 0; c < history->model()->columnCount(); ++c)
    columns += history->isColumnHidden(c) ? 0 : history->columnWidth(c);
  // The visible columns together may exceed the viewport by one pixel at most.
  EXPECT_LE(columns, history->viewport()->width() + 1);

  Window->showMaximized();
  // qWaitFor keeps processing events for up to 5 s, since maximizing takes effect through the
  // event loop.
  EXPECT_TRUE(QTest::qWaitFor([this] { return Window->isMaximized(); }, 5000));
  // A maximized window may lose at most one frame side on each edge to the screen.
  EXPECT_GE(Window->width(), screen.width() - 2 * kFrameSide);
}

TEST_F(ScreenTest, HistorysColumnsShowTheirEntriesWhole) {
  WriteString("\\Software\\Selvane", "Language", "Deutsch");  // the longer words
  Start();
  QTemporaryDir dir;
  // A store in a temporary folder with one failed write, shown through its own history source, so
  // the table holds exactly this entry. Append, like the store's other calls, returns false when
  // it succeeds.
  TDatabaseUrl url;
  url.Path = dir.path() + "/records.sqlite";
  TStore store(url);
  TStoredEntry e;
  e.Entry.Time = "2026-12-12T10:00:00Z";
  e.Entry.Serial = "VX8-004711";
  e.Entry.Operation = "write";
  e.Entry.Result = "ErrorWrongPassword";
  e.Entry.Program = "VX8config";
  e.Entry.Port = "/dev/ttyUSB0";
  ASSERT_FALSE(store.Append(e));
  THistorySource source(store);
  THistoryPage* history = Ui().On<THistoryPage>(kHistoryPage);
  history->SetSource(&source);
  Ui().Show(kHistoryPage);
  history->Reload();
  QTableView* table = history->HistoryTable;
  QHeaderView* columns = table->horizontalHeader();
  // The last visual column takes the remaining width, so it is skipped. logicalIndex maps its
  // visual position to its model column.
  const int last = columns->logicalIndex(columns->count() - 1);
  for (int c = 0; c < columns->count(); ++c) {
    if (table->isColumnHidden(c) || c == last) continue;
    SCOPED_TRACE(FromQ(table->model()->headerData(c, Qt::Horizontal).toString()));
    // needed is the wider of the cells' and the header's hint, capped at 320. A column that needs
    // 400 px passes at 320 px.
    const int needed = std::max(static_cast<QAbstractItemView*>(table)->sizeHintForColumn(c),
                                columns->sectionSizeHint(c));
    EXPECT_GE(table->columnWidth(c), std::min(needed, 320));
  }
}

TEST_F(ScreenTest, AtTheSmallestSizeEveryControlCanBeReachedAndNoCaptionIsCut) {
  Start();
  // Two languages, two generations and two sizes give eight layouts, each checked around and on
  // every page.
  for (const char* language : {"English", "Deutsch"}) {
    Ui().Pick(Ui().On<QComboBox>(kProgramPage, "Language"), language);
    for (const char* generation : {"1", "2"}) {
      Window->ApplyInterfaceVersion(generation);
      // The second size is an 800 x 600 screen less the side frames and 80 px for the title bar
      // and a task bar.
      for (const QSize size : {Window->minimumSize(), QSize(800 - 2 * kFrameSide, 600 - 80)}) {
        Window->resize(size);
        QApplication::processEvents();
        SCOPED_TRACE(std::string(language) + " v" + generation + " at " +
                     std::to_string(size.width()) + "x" + std::to_string(size.height()));
        auto ui = Ui();
        EXPECT_EQ(UnreachableOutsideThePages(ui, *Window), std::vector<std::string>{});
        // The first character of the generation chooses which page list is walked.
        for (const char* page :
             generation[0] == '1'
                 ? std::vector<const char*>(std::begin(kV1Pages), std::end(kV1Pages))
                 : std::vector<const char*>(std::begin(kV2Pages), std::end(kV2Pages))) {
          SCOPED_TRACE(page);
          Ui().Show(page);
          QApplication::processEvents();
          EXPECT_EQ(Unreachable(Ui().Page(page)), std::vector<std::string>{});
        }
      }
    }
  }
}

TEST_F(ScreenTest, SizePlaceAndMaximizedStateComeBackOnAScreenThatIsThere) {
  WriteString("Software\\VX8config", "InterfaceVersion", "1");  // a profile with preferences
  Start();
  Window->setGeometry(30, 60, 700, 480);
  QApplication::processEvents();
  Window.reset();
  Start();
  // Size and place come back exactly after a restart when nothing is maximized.
  EXPECT_EQ(Window->geometry(), QRect(30, 60, 700, 480));
  EXPECT_FALSE(Window->isMaximized());

  Window->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([this] { return Window->isMaximized(); }, 5000));
  Window.reset();
  Start();
  EXPECT_TRUE(Window->isMaximized());
  Window->showNormal();
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Window->isMaximized(); }, 5000));
  // The size from before maximizing outlives the restart, so un-maximizing returns to 700 x 480.
  EXPECT_EQ(Window->normalGeometry().size(), QSize(700, 480));  // the size before maximizing
  Window.reset();

  // Saved on a screen that is gone: back on the one there is, whole.
  ASSERT_TRUE(SaveWindowPlacement({QRect(2500, 1300, 900, 700), false}));
  // The saved place (2500, 1300) lies past the 800 x 600 offscreen screen, so the start must move
  // it onto that screen.
  Start();
  const QRect screen = Window->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(Window->geometry()))
      << Window->geometry().x() << "," << Window->geometry().y();
  EXPECT_GE(Window->width(), Window->minimumWidth());
}

TEST_F(ScreenTest, AFirstStartLeftAsItCameWritesNoPreferencesButAResizedOneIsKept) {
  Start();
  Window.reset();
  // A start and close with nothing changed leaves no registry file at all.
  EXPECT_FALSE(QFileInfo::exists(RegistryFile()));
  Start();
  Window->resize(700, 480);
  Window.reset();
  // Only the resize made a placement worth keeping, so one must now load.
  const std::optional<TWindowPlacement> kept = LoadWindowPlacement();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->Normal.size(), QSize(700, 480));
}

TEST(WindowPlacement, FitsWhereAScreenIs) {
  const QSize minimum(640, 440);
  // Two screens side by side: left is 1920 wide, and right starts at x = 1920.
  const QRect left(0, 0, 1920, 1040), right(1920, 0, 1280, 984);
  struct Case {
    const char* What;
    QRect Wanted;
    QList<QRect> Screens;
    QRect Expected;
  };
  // In "the second screen is gone", x = 1920 - kFrameSide - 847 puts the window's right edge one
  // frame side inside the left screen while y stays. In "mostly on the second screen", 1800..2647
  // lies mostly past 1920, so the window moves to one frame side inside it.
  const Case cases[] = {
      {"whole on a screen: stays", QRect(100, 100, 847, 610), {left}, QRect(100, 100, 847, 610)},
      {"on the second screen: stays",
       QRect(2000, 50, 847, 610),
       {left, right},
       QRect(2000, 50, 847, 610)},
      {"the second screen is gone: onto the first",
       QRect(2000, 50, 847, 610),
       {left},
       QRect(1920 - kFrameSide - 847, 50, 847, 610)},
      {"above the screen: below its top with the title bar",
       QRect(100, -300, 847, 610),
       {left},
       QRect(100, kFrameTop, 847, 610)},
      {"larger than the screen: as large as fits",
       QRect(0, 0, 1200, 900),
       {QRect(0, 0, 800, 560)},
       QRect(kFrameSide, kFrameTop, 800 - 2 * kFrameSide, 560 - kFrameTop - kFrameSide)},
      {"smaller than the smallest window: the smallest",
       QRect(100, 100, 200, 100),
       {left},
       QRect(100, 100, 640, 440)},
      {"mostly on the second screen: into it",
       QRect(1800, 100, 847, 610),
       {left, right},
       QRect(1920 + kFrameSide, 100, 847, 610)},
      {"no screen known: as saved", QRect(-50, 10, 847, 610), {}, QRect(-50, 10, 847, 610)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(FitOnScreens(c.Wanted, c.Screens, minimum), c.Expected);
  }
}

TEST(WindowPlacement, KeptAsNumbersAndOnlyWholeOnesRead) {
  QTemporaryDir dir;
  TFileRegistryHive hive(dir.path() + "/registry.reg");
  // An empty hive holds no placement.
  EXPECT_FALSE(LoadWindowPlacement(hive));
  ASSERT_TRUE(SaveWindowPlacement({QRect(-1280, -20, 900, 700), true}, hive));
  const std::optional<TWindowPlacement> back = LoadWindowPlacement(hive);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Normal, QRect(-1280, -20, 900, 700));  // left of the first screen
  EXPECT_TRUE(back->Maximized);
  TRegistry registry(hive);
  ASSERT_TRUE(registry.OpenKey(kWindowPlacementKey, false));
  EXPECT_EQ(registry.ReadInteger("Width"), 900u);
  // One value of the wrong type makes the whole placement unreadable, not just its height.
  ASSERT_TRUE(registry.WriteString("Height", "700"));  // of the wrong type
  EXPECT_FALSE(LoadWindowPlacement(hive));
  // A zero height is rejected just like a missing one.
  ASSERT_TRUE(registry.WriteInteger("Height", 0));
  EXPECT_FALSE(LoadWindowPlacement(hive));
}

// The user looks at a page, then reads, writes, restores, saves or opens a
// file: the page stays, with its item selected in the tree.
class ThePageStays : public DeviceWindowFixture,
                     public ::testing::WithParamInterface<std::pair<int, const char*>> {};

TEST_P(ThePageStays, AfterReadWriteRestoreSaveAndOpen) {
  const auto [generation, page] = GetParam();
  // The wait window gives the toolbar back once the command has returned.
  const auto idle = [this] {
    ASSERT_TRUE(QTest::qWaitFor([this] { return Ui().Toolbar()->isEnabled(); }, 10000));
  };
  TSimConfig device;
  device.Generation = generation;
  StartDevice(device);
  PreferRememberedCode();
  StartWindow();
  Key(Qt::Key_F2);
  ASSERT_TRUE(Window->Connected());
  ASSERT_EQ(Window->InterfaceVersion(), std::to_string(generation));
  ASSERT_TRUE(Window->SettingsLoaded());
  idle();
  Ui().Show(page);
  ASSERT_EQ(Ui().ShownPage(), page);
  const QString item = Ui().Tree()->currentItem()->text(0);
  const QString file = FDir.path() + "/site.qst";
  // Two file answers, one for save and one for open. The check after the loop expects both to be
  // used up.
  Messages.FileAnswers = {file, file};
  // Save comes before open, so the file that open loads was just written to the same path.
  const std::pair<const char*, Qt::Key> commands[] = {{"read", Qt::Key_F7},
                                                      {"write", Qt::Key_F6},
                                                      {"restore", Qt::Key_F11},
                                                      {"save", Qt::Key_F5},
                                                      {"open", Qt::Key_F3}};
  for (const auto& [what, key] : commands) {
    SCOPED_TRACE(what);
    Key(key);
    idle();
    EXPECT_EQ(Ui().ShownPage(), page);
    // Each command must keep an item selected in the tree, and it must be the same item as before
    // the commands.
    ASSERT_NE(Ui().Tree()->currentItem(), nullptr);
    EXPECT_EQ(Ui().Tree()->currentItem()->text(0), item);
  }
  EXPECT_TRUE(Messages.FileAnswers.empty());
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{});
}

// Two pages of each generation, each also found in that generation's page list, run against a
// device of the matching generation.
INSTANTIATE_TEST_SUITE_P(BothGenerations, ThePageStays,
                         ::testing::Values(std::pair{1, kProgramPage}, std::pair{1, kFirmwarePage},
                                           std::pair{2, kNotificationsPage},
                                           std::pair{2, kMainPage}));
