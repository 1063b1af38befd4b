#pragma once
// The main window as its user meets it, for tests and benchmarks.
//
// A page is named by its item in the tree, a control on it by its caption:
// the label beside it, its own text, the name a screen reader gives it, the
// hint an empty field shows, a table's first column heading. Captions are
// named by their key in the language file, so a test reads the same in
// either language, and matched against what the window shows now. What shows
// no caption (the status bar's texts, a line the program writes) is found by
// its component name, and so is a control whose caption follows a state
// ("Connect", then "Disconnect").
//
// The actions are the user's: a page shown by a click in the tree, text
// typed key by key, a box ticked, an entry picked, a button pressed, a menu
// item chosen. Like a user, an action waits while the wait window locks the
// control, and a control the user cannot see is not there.
//
// Tests reach the window's controls only through here: when the layout
// changes, this file changes, not the tests.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "app/Main.h"
#include "app/MainLayout.h"
#include "i18n/TreeItemKey.h"
#include "platform/Panel.h"
#include "platform/TabSheet.h"
#include "platform/Text.h"

// The pages, by the keys of their tree items.
inline constexpr char kV1Page[] = "TextSMSReportingTvi";  // the first generation's settings
inline constexpr char kMainPage[] = "MainTvi";            // the second generation's main settings
inline constexpr char kNotificationsPage[] = "TextSMSReportingTv1";  // its SMS notifications
inline constexpr char kProgramPage[] = "SettingsTvi";  // the serial port and the language
inline constexpr char kFirmwarePage[] = "FirmwareTvi";
inline constexpr char kHistoryPage[] = "HistoryTvi";

class TWindowDriver {
 public:
  explicit TWindowDriver(TMainFormFrm& window) : FWindow(window) {}

  // ---- the tree and the pages

  QTreeWidget* Tree() const { return One<QTreeWidget>(FWindow.findChildren<QTreeWidget*>()); }
  // Where the pages are shown (locked with the tree while a command runs).
  QStackedWidget* PageArea() const {
    return One<QStackedWidget>(FWindow.findChildren<QStackedWidget*>());
  }
  // A page of either generation, shown or not.
  TTabSheet* Page(const std::string& item) const {
    for (const vx8_main_layout::TTreeItem& entry : vx8_main_layout::kAllPages)
      if (item == entry.Key)
        return Found(PageArea()->findChild<TTabSheet*>(entry.Page, Qt::FindDirectChildrenOnly),
                     "page of the tree item " + item);
    return Found<TTabSheet>(nullptr, "tree item " + item);
  }
  // The tree item of the page shown now; empty for a page of no item.
  std::string ShownPage() const {
    const QWidget* shown = PageArea()->currentWidget();
    for (const vx8_main_layout::TTreeItem& entry : vx8_main_layout::kAllPages)
      if (shown->objectName() == entry.Page) return entry.Key;
    return {};
  }
  // The captions of the tree's items, top down.
  std::vector<std::string> TreeItems() const {
    std::vector<std::string> items;
    QTreeWidget* tree = Tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      items.push_back(FromQ(tree->topLevelItem(i)->text(0)));
    return items;
  }
  // Shows a page as the user does: a click on its item in the tree.
  void Show(const std::string& item) const {
    QTreeWidget* tree = Tree();
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < tree->topLevelItemCount() && !found; ++i) {
      QTreeWidgetItem* candidate = tree->topLevelItem(i);
      if (candidate->text(0) == Text(item) ||
          candidate->data(0, kTreeItemKeyRole).toString() == ToQ(item))
        found = candidate;
    }
    Found(found, "tree item " + item);
    Usable(tree);
    tree->scrollToItem(found);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found).center());
  }

  // ---- controls on a page

  // The control of kind T with this caption on a page; without a caption, the
  // one control of that kind there. Null when there is none.
  template <class T = QWidget>
  T* Find(const std::string& page, const std::string& caption = {}) const {
    return Match<T>(Page(page), caption, "on " + page);
  }
  // As Find, but there must be one.
  template <class T = QWidget>
  T* On(const std::string& page, const std::string& caption = {}) const {
    return Found(Find<T>(page, caption), Describe<T>(caption) + " on " + page);
  }
  // As Find, on the page shown now.
  template <class T = QWidget>
  T* FindShown(const std::string& caption = {}) const {
    return Match<T>(PageArea()->currentWidget(), caption, "on the page shown");
  }
  // The label that gives a control its caption.
  QLabel* CaptionOf(const QWidget* control) const {
    for (QLabel* label : FWindow.findChildren<QLabel*>())
      if (label->buddy() == control) return label;
    return Found<QLabel>(nullptr, "caption of " + FromQ(control->objectName()));
  }

  // ---- the toolbar, the status bar and what else is outside the pages

  // A button outside the pages by its caption; null when none is shown.
  QPushButton* FindButton(const std::string& caption) const {
    return Match<QPushButton>(&FWindow, caption, "outside the pages");
  }
  QPushButton* Button(const std::string& caption) const {
    return Found(FindButton(caption), "button " + caption);
  }
  // Connect, or Disconnect while connected.
  QPushButton* ConnectButton() const { return Button("ConnectDisconnect"); }
  QWidget* Toolbar() const { return ConnectButton()->parentWidget(); }
  // The status bar's panels by their names: "RuleDev", "RuleSerNr", "RuleVerNr".
  TPanel* StatusPanel(const std::string& name) const {
    return Found(Match<TPanel>(&FWindow, name, "outside the pages"), "status panel " + name);
  }
  // The status bar's texts: "Connected" or "Disconnected", the count of
  // changed values, and the feedback with the port and the file.
  QLabel* ConnectionState() const { return Named<QLabel>("ConnectedLab"); }
  QLabel* ChangeCount() const { return Named<QLabel>("NoLangChangedLab"); }
  QLabel* Feedback() const { return Named<QLabel>("NoLangInfoLab"); }
  // A control that shows no caption, by its component name.
  template <class T = QWidget>
  T* Named(const char* name) const {
    return Found(FWindow.findChild<T*>(name), std::string("component ") + name);
  }

  // ---- the menu

  QMenuBar* MenuBar() const { return FWindow.menuBar(); }
  QMenu* Menu(const std::string& caption) const {
    QAction* action = Item(MenuBar()->actions(), caption);
    return Found(action ? action->menu() : nullptr, "menu " + caption);
  }
  // An item of a menu, or of the menu bar itself.
  QAction* MenuItem(const std::string& menu, const std::string& item) const {
    return Found(Item(Menu(menu)->actions(), item), "menu item " + item);
  }
  QAction* MenuItem(const std::string& item) const {
    return Found(Item(MenuBar()->actions(), item), "menu item " + item);
  }
  void Choose(const std::string& menu, const std::string& item) const {
    MenuItem(menu, item)->trigger();
  }
  void Choose(const std::string& item) const { MenuItem(item)->trigger(); }
  // An item of a menu, or null when it has none by that caption.
  QAction* FindMenuItem(const std::string& menu, const std::string& item) const {
    return Item(Menu(menu)->actions(), item);
  }

  // ---- actions

  // Replaces what a field holds with text typed key by key, letters beyond
  // ASCII too; an empty text deletes it.
  void Type(QWidget* field, const QString& text) const {
    Usable(field);
    if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) spin->selectAll();
    if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
    for (QChar c : text)
      QTest::sendKeyEvent(QTest::Click, field, Qt::Key(c.toUpper().unicode()), QString(c),
                          Qt::NoModifier);
  }
  void Type(const std::string& page, const std::string& caption, const QString& text) const {
    Type(On(page, caption), text);
  }
  // Ticks or clears a check box with a click, when it is not so already.
  void Tick(QAbstractButton* box, bool ticked) const {
    Usable(box);
    if (box->isChecked() != ticked) box->click();
  }
  void Tick(const std::string& page, const std::string& caption, bool ticked) const {
    Tick(On<QAbstractButton>(page, caption), ticked);
  }
  void Click(QAbstractButton* button) const {
    Usable(button);
    button->click();
  }
  void Click(const std::string& page, const std::string& caption) const {
    Click(On<QAbstractButton>(page, caption));
  }
  // Picks the entry shown as this text.
  void Pick(QComboBox* list, const QString& entry) const {
    Usable(list);
    const int index = list->findText(entry);
    Found(index >= 0 ? list : nullptr, "entry " + FromQ(entry));
    list->setCurrentIndex(index);
  }

  // ---- grid cells, context menus and marks

  // Types into a grid's text cell as a user does: the cell's editor opened,
  // its text replaced key by key, Enter.
  void TypeInCell(QTableWidget* grid, int column, int row, const QString& text) const {
    Usable(grid);
    grid->setCurrentCell(row, column);
    grid->edit(grid->model()->index(row, column));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!editor || !grid->isAncestorOf(editor))
      editor = Found(grid->viewport()->findChild<QLineEdit*>(), "editor of a cell");
    editor->selectAll();
    if (text.isEmpty()) QTest::keyClick(editor, Qt::Key_Backspace);
    for (QChar c : text)
      QTest::sendKeyEvent(QTest::Click, editor, Qt::Key(c.toUpper().unicode()), QString(c),
                          Qt::NoModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    // The cell takes the text once the editor has closed, a turn of the loop later.
    const QPointer<QLineEdit> open = editor;
    if (!QTest::qWaitFor([open] { return !open || !open->isVisible(); }, 5000))
      qFatal("the editor of a cell stays open");
  }
  // A click into a cell: a check box toggles.
  void ClickCell(QTableWidget* grid, int column, int row) const {
    Usable(grid);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(row, column)).center());
  }
  // The context menu of a control (a right click), or of a grid's cell.
  QMenu* ContextMenu(QWidget* control) const {
    Usable(control);
    return OpenMenu(control, control->rect().center());
  }
  QMenu* ContextMenu(QTableWidget* grid, int column, int row) const {
    Usable(grid);
    return OpenMenu(grid->viewport(), grid->visualRect(grid->model()->index(row, column)).center());
  }
  // An entry of an open context menu, by its caption; it closes the menu.
  QAction* MenuEntry(QMenu* menu, const std::string& key) const {
    return Found(Item(menu->actions(), key), "menu entry " + key);
  }
  void Choose(QMenu* menu, const std::string& key) const {
    QAction* entry = MenuEntry(menu, key);
    menu->close();
    entry->trigger();
  }
  // Every field and cell that carries a change mark: "AccountNameEd2",
  // "inputGrd(1,2)" (column, row).
  std::vector<std::string> MarkedPlaces() const {
    std::vector<std::string> marked;
    for (QWidget* w : PageArea()->findChildren<QWidget*>()) {
      if (IsMarkedChanged(*w)) marked.push_back(FromQ(w->objectName()));
      if (auto* grid = qobject_cast<QTableWidget*>(w))
        for (int row = 0; row < grid->rowCount(); ++row)
          for (int column = 0; column < grid->columnCount(); ++column)
            if (IsMarkedChanged(*grid, column, row))
              marked.push_back(
                  FromQ(QString("%1(%2,%3)").arg(grid->objectName()).arg(column).arg(row)));
    }
    std::sort(marked.begin(), marked.end());
    return marked;
  }

  // What the window shows for a key of its language; nothing for a key it
  // lacks (a component name), which is never added to its texts.
  QString Text(const std::string& key) const {
    const auto& texts = FWindow.Language().Texts;
    const int index = texts.IndexOf(key);
    return index < 0 ? QString() : Plain(ToQ(texts.At(index).Item.Text));
  }

 private:
  static QMenu* OpenMenu(QWidget* receiver, QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, receiver->mapToGlobal(at));
    QApplication::sendEvent(receiver, &event);
    return Found(qobject_cast<QMenu*>(QApplication::activePopupWidget()), "context menu");
  }
  // A caption without the ampersands that mark its mnemonic.
  static QString Plain(QString text) {
    text.replace("&&", QChar(1));
    text.remove('&');
    text.replace(QChar(1), '&');
    return text;
  }
  std::vector<QString> Captions(const QWidget* w) const {
    std::vector<QString> captions{w->accessibleName()};
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) captions.push_back(button->text());
    if (auto* line = qobject_cast<const QLineEdit*>(w)) captions.push_back(line->placeholderText());
    if (auto* table = qobject_cast<const QTableWidget*>(w))
      if (const QTableWidgetItem* heading = table->horizontalHeaderItem(0))
        captions.push_back(heading->text());
    for (const QLabel* label : FWindow.findChildren<QLabel*>())
      if (label->buddy() == w) captions.push_back(label->text());
    return captions;
  }
  bool Shows(const QWidget* w, const QString& caption) const {
    for (const QString& shown : Captions(w))
      if (!shown.isEmpty() && Plain(shown) == caption) return true;
    return false;
  }
  // Controls of kind T the user can see in scope (outside the pages, for the
  // window) whose caption is the key's text; else whose component name is
  // the key's.
  template <class T>
  T* Match(QWidget* scope, const std::string& key, const std::string& where) const {
    QWidget* pages = scope == &FWindow ? PageArea() : nullptr;
    std::vector<T*> seen;
    for (T* w : scope->findChildren<T*>()) {
      if (!w->isVisibleTo(scope) || w->window() != scope->window()) continue;
      if (pages && pages->isAncestorOf(w)) continue;
      seen.push_back(w);
    }
    if (key.empty()) return Unique(seen, Describe<T>(key) + " " + where);
    const QString caption = Text(key);
    std::vector<T*> hits;
    for (T* w : seen)
      if (!caption.isEmpty() && Shows(w, caption)) hits.push_back(w);
    if (hits.empty())
      for (T* w : seen)
        if (TQLanguage::ComponentKey(w->objectName()) == key) hits.push_back(w);
    // A control's own part (the field of an editable list) is the control.
    std::vector<T*> outer;
    for (T* w : hits)
      if (std::none_of(hits.begin(), hits.end(),
                       [w](T* o) { return o != w && o->isAncestorOf(w); }))
        outer.push_back(w);
    return Unique(outer, Describe<T>(key) + " " + where);
  }
  // A menu or an item by its caption, else its component name.
  QAction* Item(const QList<QAction*>& actions, const std::string& key) const {
    const QString caption = Text(key);
    for (QAction* action : actions)
      // A caption's keys follow it after a tab.
      if (!action->isSeparator() && !caption.isEmpty() &&
          Plain(action->text().section('\t', 0, 0)) == caption)
        return action;
    for (QAction* action : actions) {
      const QObject* named = action->menu() ? static_cast<QObject*>(action->menu()) : action;
      if (TQLanguage::ComponentKey(named->objectName()) == key) return action;
    }
    return nullptr;
  }
  template <class T>
  static T* Unique(const std::vector<T*>& hits, const std::string& what) {
    if (hits.size() > 1) qFatal("more than one %s", what.c_str());
    return hits.empty() ? nullptr : hits.front();
  }
  template <class T>
  static T* One(const QList<T*>& all) {
    if (all.size() != 1)
      qFatal("%d of %s in the window", static_cast<int>(all.size()),
             T::staticMetaObject.className());
    return all.front();
  }
  template <class T>
  static std::string Describe(const std::string& caption) {
    return std::string(T::staticMetaObject.className()) + (caption.empty() ? "" : " " + caption);
  }
  template <class T>
  static T* Found(T* control, const std::string& what) {
    if (!control) qFatal("the window shows no %s", what.c_str());
    return control;
  }
  // A user waits while the wait window locks a control: its own state, not
  // its page's, decides.
  static void Usable(QWidget* control) {
    if (control->testAttribute(Qt::WA_ForceDisabled)) return;
    if (!QTest::qWaitFor([control] { return control->isEnabled(); }, 5000))
      qFatal("%s stays locked", qPrintable(control->objectName()));
  }

  TMainFormFrm& FWindow;
};
