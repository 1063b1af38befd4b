#include "app/AccessibleNames.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTreeWidget>

#include "i18n/Q_Language.h"
#include "platform/Grid.h"

namespace {

// A list box as Qt presents it, but named by its caption: Qt's own gives
// the current entry as the name on Linux, and the caption only as a
// relation some readers never announce.
class TAccessibleListBox : public QAccessibleWidget {
 public:
  explicit TAccessibleListBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value)
      return Box()->isEditable() ? Box()->lineEdit()->text() : Box()->currentText();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.expanded = Box()->view() && Box()->view()->isVisible();
    s.editable = Box()->isEditable();
    return s;
  }
  // The entries, and the typed text of an editable one.
  int childCount() const override { return Box()->isEditable() ? 2 : 1; }
  QAccessibleInterface* child(int index) const override {
    if (index == 0) return QAccessible::queryAccessibleInterface(Box()->view());
    if (index == 1 && Box()->isEditable())
      return QAccessible::queryAccessibleInterface(Box()->lineEdit());
    return nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    if (child->object() == Box()->view()) return 0;
    if (Box()->isEditable() && child->object() == Box()->lineEdit()) return 1;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    if (Box()->isEditable() && Box()->lineEdit()->rect().contains(x, y)) return child(1);
    return nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    return Box()->isEditable() ? child(1) : nullptr;
  }
  QStringList actionNames() const override {
    return {QAccessibleActionInterface::showMenuAction(),
            QAccessibleActionInterface::pressAction()};
  }
  void doAction(const QString& action) override {
    if (action != showMenuAction() && action != pressAction()) return;
    if (Box()->view()->isVisible())
      Box()->hidePopup();
    else
      Box()->showPopup();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* ListBoxFactory(const QString&, QObject* object) {
  auto* box = qobject_cast<QComboBox*>(object);
  return box ? new TAccessibleListBox(box) : nullptr;
}

// A caption without the ampersand of its mnemonic and without a trailing colon.
QString Plain(QString text) {
  text.replace("&&", QChar(1));
  text.remove('&');
  text.replace(QChar(1), '&');
  text = text.trimmed();
  if (text.endsWith(':')) text.chop(1);
  return text.trimmed();
}

// The check-box cells of a grid with visible headings: "<row>, <column>",
// the row named by the first visible text column's heading and its number.
void NameCheckCells(TGrid& grid) {
  if (!grid.horizontalHeader()->isVisibleTo(&grid)) return;  // the grid names them itself
  QString rowHeading;
  for (int c = 0; c < grid.ColumnCount() && rowHeading.isEmpty(); ++c)
    if (grid.Column(c)->Kind() == TGridColumn::TKind::Text && !grid.isColumnHidden(c))
      rowHeading = Plain(grid.Column(c)->Header());
  for (int c = 0; c < grid.ColumnCount(); ++c) {
    if (grid.Column(c)->Kind() != TGridColumn::TKind::CheckBox) continue;
    const QString column = Plain(grid.Column(c)->Header());
    for (int row = 0; row < grid.rowCount(); ++row)
      if (QTableWidgetItem* cell = grid.item(row, c))
        cell->setData(Qt::AccessibleTextRole,
                      QString("%1 %2, %3").arg(rowHeading).arg(row + 1).arg(column));
  }
}

}  // namespace

void InstallAccessibleNames() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(ListBoxFactory);
}

void NameForScreenReaders(QWidget& root, TQLanguage& language) {
  // Names set here follow the language; a name the program gave otherwise stays.
  static const char kOurs[] = "vx8AccessibleNameOurs";
  auto name = [](QWidget* w, const QString& text) {
    w->setAccessibleName(text);
    w->setProperty(kOurs, true);
  };
  auto free = [](const QWidget* w) {
    return w->accessibleName().isEmpty() || w->property(kOurs).toBool();
  };
  QSet<const QWidget*> captioned;
  for (QLabel* label : root.findChildren<QLabel*>()) {
    QWidget* field = label->buddy();
    if (field) captioned.insert(field);
    if (!field || !free(field)) continue;
    const QString caption = Plain(label->text());
    name(field, caption);
    if (auto* box = qobject_cast<QComboBox*>(field); box && box->lineEdit())
      name(box->lineEdit(), caption);
  }
  // A field without a caption is named by the hint it shows while empty.
  for (QLineEdit* field : root.findChildren<QLineEdit*>()) {
    if (!captioned.contains(field) && free(field) && !field->placeholderText().isEmpty())
      name(field, field->placeholderText());
  }
  for (TGrid* grid : root.findChildren<TGrid*>()) {
    NameCheckCells(*grid);
    // A grid without a caption is named by its first heading ("Input").
    for (int c = 0; c < grid->ColumnCount() && free(grid) && !captioned.contains(grid); ++c)
      if (!grid->isColumnHidden(c) && grid->horizontalHeader()->isVisibleTo(grid)) {
        name(grid, Plain(grid->Column(c)->Header()));
        break;
      }
  }
  if (auto* tree = root.findChild<QTreeWidget*>("MainTreeView"))
    name(tree, language.TranslateToQ("AccessiblePages"));
}
