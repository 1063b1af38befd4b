/*
 * A QTableWidget whose columns are TGridColumn objects kept in FColumns; each column's kind
 * decides whether its cells hold text, are editable or carry a check state. InitRow gives every
 * row an item for each column, so the cell accessors find one wherever row and column exist. Text
 * cells are edited in a line editor from TGridDelegate, with the column's key filter, typing limit
 * and counter; check-box cells open no editor and are toggled by a left click or Space through
 * Toggle. OnBeforeEdit, when set, can refuse both editing and toggling, and Tab walks the cells
 * and leaves the grid past either end.
 */
#include "platform/Grid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <utility>

#include "platform/Refusal.h"

namespace {

// Filters what is typed into the in-place editor: the column's own filter,
// then its typing limit (which text set by the program may exceed).
class TEditorFilter : public QObject {
 public:
  TEditorFilter(TGridColumn& column, QLineEdit& editor)
      : QObject(&editor), FColumn(column), FEditor(editor) {}

 protected:
  // Only key presses are filtered; everything else goes on as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Keys without text, and those that end or steer editing, pass untouched so the editor can
    // still be closed or left.
    if (text.isEmpty() || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Escape ||
        key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab)
      return false;
    const QChar typed = text.front();
    // A KeyFilter that answers false swallows the key.
    if (FColumn.KeyFilter && !FColumn.KeyFilter(typed, FEditor)) return true;
    // Counts what stays after the selection is replaced: limit 12, text of 12 with 3 selected
    // leaves 9, so typing goes on; 14 set by the program with nothing selected is refused until
    // shortened.
    if (typed.isPrint() && FColumn.TypingLimit > 0 &&
        FEditor.text().size() - FEditor.selectedText().size() >= FColumn.TypingLimit) {
      // The limit is said, never a silent stop.
      Refuse(FEditor, {"RefusedTextLength", {QString::number(FColumn.TypingLimit)}});
      return true;
    }
    return false;
  }

 private:
  TGridColumn& FColumn;
  QLineEdit& FEditor;
};

// "12/31" at the right of the in-place editor while it is open.
void AddCounter(QLineEdit& editor, int limit) {
  // A child of the editor, so it goes with it; mouse clicks pass through to the text.
  auto* counter = new QLabel(&editor);
  counter->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette palette = counter->palette();
  palette.setColor(QPalette::WindowText, Qt::gray);
  counter->setPalette(palette);
  auto* layout = new QHBoxLayout(&editor);
  layout->setContentsMargins(0, 0, 3, 0);
  layout->addStretch();
  layout->addWidget(counter);
  // Red once the text is already longer than the limit, as text set by the program can be.
  const auto show = [counter, limit](const QString& text) {
    counter->setText(QString("%1/%2").arg(text.size()).arg(limit));
    QPalette p = counter->palette();
    p.setColor(QPalette::WindowText, text.size() > limit ? Qt::red : Qt::gray);
    counter->setPalette(p);
  };
  show(editor.text());
  QObject::connect(&editor, &QLineEdit::textChanged, counter, show);
  // The right margin keeps the text from running under the counter: the width of "888/88" plus 6
  // pixels.
  editor.setTextMargins(0, 0, counter->fontMetrics().horizontalAdvance("888/88") + 6, 0);
}

class TGridDelegate : public QStyledItemDelegate {
 public:
  TGridDelegate(TGrid& grid) : QStyledItemDelegate(&grid), FGrid(grid) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    // The editor is built afresh for each edit, from the column of the cell being edited.
    TGridColumn* column = FGrid.Column(index.column());
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    if (!column->EditorName.isEmpty()) editor->setObjectName(column->EditorName);
    editor->installEventFilter(new TEditorFilter(*column, *editor));
    HoldDeviceCodePage(*editor);  // every cell's text goes to the device
    if (column->TypingLimit > 0) AddCounter(*editor, column->TypingLimit);
    return editor;
  }

  // Check boxes sit in the middle of their cells.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QVariant state = index.data(Qt::CheckStateRole);
    const TGridColumn* column = FGrid.Column(index.column());
    // Cells without a check state (such as blanked ones) and all non-check columns are drawn the
    // usual way.
    if (!state.isValid() || column->Kind() != TGridColumn::TKind::CheckBox) {
      // A text beyond the column's limit (set from a device or a file) is
      // shown whole, in the colour of a fault, so the cut is never unseen.
      QStyleOptionViewItem text = option;
      if (column->TypingLimit > 0 && index.data().toString().size() > column->TypingLimit)
        text.palette.setColor(QPalette::Text, Qt::red);
      QStyledItemDelegate::paint(painter, text, index);
      return;
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The background is drawn without its indicator, which is then drawn alone in the middle of
    // the cell.
    background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
    QStyleOptionViewItem check = option;
    initStyleOption(&check, index);
    const QRect box =
        style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &check, option.widget);
    // Centred by size: a 13×13 box in a cell centred at (50,10) starts at (44,4).
    check.rect =
        QRect(option.rect.center() - QPoint(box.width() / 2, box.height() / 2), box.size());
    // On or Off is set from the stored value alone: Checked gives On, anything else Off.
    check.state = (check.state & ~(QStyle::State_On | QStyle::State_Off)) |
                  (state.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, option.widget);
  }

 private:
  TGrid& FGrid;
};

}  // namespace

TGrid::TGrid(QWidget* parent) : QTableWidget(parent) {
  setItemDelegate(new TGridDelegate(*this));
  // AnyKeyPressed lets typing start an edit; edit() still opens none outside text columns.
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  setSelectionMode(QAbstractItemView::SingleSelection);
  verticalHeader()->setVisible(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(FRowHeight);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(true);
}

TGridColumn* TGrid::AddColumn(TGridColumn::TKind kind, const QString& name) {
  auto* column = new TGridColumn(kind, name, this);
  FColumns.push_back(column);
  // The connection below keeps this index, so it stays right only while columns keep their places;
  // header sections are not movable.
  const int index = static_cast<int>(FColumns.size()) - 1;
  setColumnCount(index + 1);
  setHorizontalHeaderItem(index, new QTableWidgetItem());
  connect(column, &TGridColumn::HeaderChanged, this, [this, index] { ApplyColumn(index); });
  // Rows that already exist get items for the new column; InitRow skips cells that are there.
  for (int row = 0; row < rowCount(); ++row) InitRow(row);
  ApplyColumn(index);
  return column;
}

void TGrid::ApplyColumn(int index) {
  TGridColumn* column = Column(index);
  horizontalHeaderItem(index)->setText(column->Header());
  setColumnHidden(index, !column->Visible);
  setColumnWidth(index, column->Width);
}

void TGrid::SetHeaderVisible(bool visible) {
  horizontalHeader()->setVisible(visible);
}

void TGrid::SetRowHeight(int height) {
  FRowHeight = height;
  verticalHeader()->setDefaultSectionSize(height);
  verticalHeader()->setMinimumSectionSize(height);
}

void TGrid::FitToRows(int rows) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // isVisibleTo asks about the header relative to the grid, so the height is right before the grid
  // itself is shown.
  const int header =
      horizontalHeader()->isVisibleTo(this) ? horizontalHeader()->sizeHint().height() : 0;
  // Example: header 24, 3 rows of 22, frame 1 gives 24 + 66 + 2 = 92; scroll bars are off so they
  // take no room.
  setFixedHeight(header + rows * FRowHeight + 2 * frameWidth());
}

void TGrid::ClearRows() {
  setRowCount(0);
}

void TGrid::AddRows(int count) {
  for (int i = 0; i < count; ++i) {
    const int row = rowCount();
    insertRow(row);
    InitRow(row);
  }
  for (int i = 0; i < ColumnCount(); ++i) ApplyColumn(i);
}

void TGrid::InitRow(int row) {
  for (int c = 0; c < ColumnCount(); ++c) {
    if (item(row, c)) continue;
    auto* cell = new QTableWidgetItem();
    // Check cells get no ItemIsUserCheckable: the table never flips them itself, so each toggle
    // goes through Toggle and OnBeforeEdit.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (Column(c)->Kind() == TGridColumn::TKind::CheckBox) {
      cell->setData(Qt::CheckStateRole, Qt::Unchecked);
    } else if (Column(c)->Editable) {
      flags |= Qt::ItemIsEditable;
    }
    cell->setFlags(flags);
    setItem(row, c, cell);
  }
}

QTableWidgetItem* TGrid::Item(int column, int row) const {
  // Column first, unlike item(row, column); a column out of range gives null, as item() does for a
  // row out of range.
  return column >= 0 && column < ColumnCount() ? item(row, column) : nullptr;
}

QString TGrid::CellText(int column, int row) const {
  const QTableWidgetItem* cell = Item(column, row);
  return cell ? cell->text() : QString();
}

void TGrid::SetCellText(int column, int row, const QString& text) {
  if (QTableWidgetItem* cell = Item(column, row)) cell->setText(text);
}

bool TGrid::CellChecked(int column, int row) const {
  const QTableWidgetItem* cell = Item(column, row);
  return cell && cell->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

void TGrid::SetCellChecked(int column, int row, bool checked) {
  if (QTableWidgetItem* cell = Item(column, row))
    cell->setData(Qt::CheckStateRole, checked ? Qt::Checked : Qt::Unchecked);
}

void TGrid::SetCellBlank(int column, int row) {
  if (QTableWidgetItem* cell = Item(column, row)) {
    // Without a check state and flags the cell draws as plain text, cannot be selected, and Toggle
    // skips it.
    cell->setData(Qt::CheckStateRole, QVariant());
    cell->setFlags(Qt::NoItemFlags);
  }
}

void TGrid::Toggle(int column, int row) {
  const QTableWidgetItem* cell = Item(column, row);
  if (!cell || !cell->data(Qt::CheckStateRole).isValid()) return;  // a blank cell
  if (OnBeforeEdit && !OnBeforeEdit(column, row)) return;
  SetCellChecked(column, row, !CellChecked(column, row));
}

bool TGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (!index.isValid()) return false;
  const TGridColumn* column = Column(index.column());
  // Only text columns open an editor.
  if (column->Kind() != TGridColumn::TKind::Text) return false;
  // OnBeforeEdit is asked for every trigger except NoEditTriggers and CurrentChanged.
  if (trigger != NoEditTriggers && trigger != CurrentChanged && OnBeforeEdit &&
      !OnBeforeEdit(index.column(), index.row()))
    return false;
  return QTableWidget::edit(index, trigger, event);
}

QModelIndex TGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const QModelIndex from = currentIndex();
  const QModelIndex to = QTableWidget::moveCursor(action, modifiers);
  if (!from.isValid() || !to.isValid()) return to;
  // Row by row, as the table's own walk runs; a step back past the start
  // is the walk wrapping round.
  const auto place = [this](const QModelIndex& i) {
    return std::make_pair(verticalHeader()->visualIndex(i.row()),
                          horizontalHeader()->visualIndex(i.column()));
  };
  // The table's walk wraps from the last cell to the first; that step is turned into an invalid
  // index. With 2 rows of 3 columns, next from (1,2) gives (0,0), which is not after (1,2).
  if (action == MoveNext && place(to) <= place(from)) return {};
  if (action == MovePrevious && place(to) >= place(from)) return {};
  return to;
}

void TGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // Tab in the last cell's editor (Shift+Tab in the first's) leaves the grid.
  const bool next = hint == QAbstractItemDelegate::EditNextItem;
  // An invalid step means no further cell: the editor closes without moving and focus goes to the
  // next or previous widget.
  if ((next || hint == QAbstractItemDelegate::EditPreviousItem) &&
      !moveCursor(next ? MoveNext : MovePrevious, Qt::NoModifier).isValid()) {
    QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
    QWidget::focusNextPrevChild(next);
    return;
  }
  QTableWidget::closeEditor(editor, hint);
}

void TGrid::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // A left click on a check cell makes it current and toggles it at once; the table's own handling
  // is skipped.
  if (index.isValid() && event->button() == Qt::LeftButton &&
      Column(index.column())->Kind() == TGridColumn::TKind::CheckBox) {
    setCurrentIndex(index);
    Toggle(index.column(), index.row());
    return;
  }
  QTableWidget::mousePressEvent(event);
}

void TGrid::keyPressEvent(QKeyEvent* event) {
  const QModelIndex index = currentIndex();
  // Space toggles the current check cell; every other key goes to the table.
  if (event->key() == Qt::Key_Space && index.isValid() &&
      Column(index.column())->Kind() == TGridColumn::TKind::CheckBox) {
    Toggle(index.column(), index.row());
    return;
  }
  QTableWidget::keyPressEvent(event);
}
