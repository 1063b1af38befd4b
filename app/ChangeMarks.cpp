/*
 * Compares the settings held in the editors with a reference set and marks the places that differ.
 * TChangeMarks keeps the reference state: an optional device baseline, the clean values, the
 * optional saved values, and an offline set with its kind. SetClean and SetSaved both overwrite
 * the offline set, so whichever runs later wins. ChangedCodes turns a reference and the current
 * values into the changed codes. ShowChangeMarks turns those codes into tints, bold captions and
 * tooltips on fields and grid cells, keeping each widget's own tooltip aside so that unmarking
 * gives it back.
 */
#include "app/ChangeMarks.h"

#include <QLabel>
#include <QPalette>
#include <QSignalBlocker>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>
#include <set>
#include <tuple>
#include "app/ValuePlaces.h"

#include "codec/Protocol.h"
#include "i18n/Q_Language.h"
#include "model/ParameterMaps.h"
#include "model/ValueRules.h"
#include "platform/Text.h"

namespace {

// Dynamic properties on a marked field: whether it is marked, and the tooltip it had before its
// first mark.
const char kMarkedProperty[] = "vx8Changed";
const char kOwnTipProperty[] = "vx8OwnToolTip";
const QColor kTint(255, 236, 179);
// Item data roles above Qt::UserRole that carry the same two facts for grid cells.
constexpr int kMarkedRole = Qt::UserRole + 0x56;
constexpr int kOwnTipRole = Qt::UserRole + 0x57;

// Searches every label of the window in turn. Without a caption label it returns nullptr, which
// SetBold ignores.
QLabel* CaptionOf(QWidget& window, const QWidget* editor) {
  for (QLabel* label : window.findChildren<QLabel*>())
    if (label->buddy() == editor) return label;
  return nullptr;
}

void SetBold(QWidget* widget, bool bold) {
  if (!widget) return;
  QFont font = widget->font();
  if (font.bold() == bold) return;
  font.setBold(bold);
  widget->setFont(font);
}

void Unmark(QWidget& window, QWidget* editor) {
  // An editor that is not marked keeps its palette and tooltip untouched.
  if (!editor->property(kMarkedProperty).toBool()) return;
  editor->setProperty(kMarkedProperty, false);
  editor->setToolTip(editor->property(kOwnTipProperty).toString());
  editor->setProperty(kOwnTipProperty, QVariant());
  editor->setPalette(QPalette());
  editor->setAutoFillBackground(false);
  SetBold(CaptionOf(window, editor), false);
}

void Mark(QWidget& window, QWidget* editor, const QString& lines) {
  // Only the first mark saves the own tooltip and applies the tint. A later call with new lines
  // just rewrites the tooltip from the saved one, so lines never pile up.
  if (!editor->property(kMarkedProperty).toBool()) {
    editor->setProperty(kMarkedProperty, true);
    editor->setProperty(kOwnTipProperty, editor->toolTip());
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, kTint);
    palette.setColor(QPalette::Window, kTint);
    editor->setPalette(palette);
    editor->setAutoFillBackground(true);
    SetBold(CaptionOf(window, editor), true);
  }
  const QString own = editor->property(kOwnTipProperty).toString();
  editor->setToolTip(own.isEmpty() ? lines : own + "\n\n" + lines);
}

// A grid's cell marked as a field is, its tooltip the lines; no lines
// takes the mark away. The grid's own signals stay quiet: a mark is no edit.
void MarkCell(QTableWidget& grid, int column, int row, const QString& lines) {
  QTableWidgetItem* item = grid.item(row, column);
  if (!item) return;
  const bool marked = !lines.isEmpty();
  // A cell that is not marked has nothing to take away, so this returns before touching its data.
  if (!marked && !item->data(kMarkedRole).toBool()) return;
  const QSignalBlocker quiet(grid);
  // The cell's own tooltip is saved only on its first mark, as Mark does for fields.
  if (!item->data(kMarkedRole).toBool()) item->setData(kOwnTipRole, item->toolTip());
  const QString own = item->data(kOwnTipRole).toString();
  item->setData(kMarkedRole, marked ? QVariant(true) : QVariant());
  item->setToolTip(!marked ? own : own.isEmpty() ? lines : own + "\n\n" + lines);
  item->setData(Qt::BackgroundRole, marked ? QVariant(QBrush(kTint)) : QVariant());
  // The bold font is derived from the grid's font. On unmark the FontRole is cleared instead.
  QFont font = grid.font();
  font.setBold(true);
  item->setData(Qt::FontRole, marked ? QVariant(font) : QVariant());
}

// Generation 2 picks V2Rows; every other number falls back to V1Rows.
const std::vector<TParameterRow>& Rows(int generation) {
  return generation == 2 ? V2Rows() : V1Rows();
}

}  // namespace

TSettingValues SettingValues(const TDataNodeHandler& registry) {
  TSettingValues values;
  // A code found in several groups keeps the value from the last group listed in kSettingsGroups.
  for (char group : kSettingsGroups)
    for (const TPacketData& item : Gather(registry, group)) values[item.Code] = item.Value;
  return values;
}

std::vector<std::string> ChangedCodes(const TSettingValues& reference,
                                      const TSettingValues& current) {
  std::vector<std::string> changed;
  auto r = reference.begin();
  auto c = current.begin();
  // Both are sorted by code: one pass.
  while (r != reference.end() || c != current.end()) {
    if (c == current.end() || (r != reference.end() && r->first < c->first)) {
      changed.push_back((r++)->first);
    } else if (r == reference.end() || c->first < r->first) {
      changed.push_back((c++)->first);
    } else {
      if (r->second != c->second) changed.push_back(r->first);
      ++r;
      ++c;
    }
  }
  return changed;
}

void TChangeMarks::SetClean(const TSettingValues& values, TReferenceKind kind) {
  FClean = values;
  FOffline = values;
  FOfflineKind = kind;
}

void TChangeMarks::TakeWritten(const TSettingValues& written) {
  // With a baseline, the written values join it. Without one, they update the clean and offline
  // values only while those came from a device. A write after a file was opened therefore leaves
  // the file's values as the reference.
  if (FBaseline) {
    for (const auto& [code, value] : written) (*FBaseline)[code] = value;
    return;
  }
  if (FOfflineKind != TReferenceKind::Device) return;
  for (const auto& [code, value] : written) FClean[code] = FOffline[code] = value;
}

void TChangeMarks::SetSaved(const TSettingValues& values) {
  // FClean is left alone, so Unwritten still compares with the clean values while the marks now
  // compare with the file.
  FSaved = values;
  FOffline = values;
  FOfflineKind = TReferenceKind::File;
}

std::vector<std::string> TChangeMarks::Changed(const TSettingValues& current) const {
  return ChangedCodes(Reference(), current);
}

bool TChangeMarks::Unwritten(const TSettingValues& current) const {
  return current != (FBaseline ? *FBaseline : FClean);
}

bool TChangeMarks::AtRisk(const TSettingValues& current) const {
  // Example: values equal to the last saved file but not to the baseline are unwritten, yet not at
  // risk.
  return Unwritten(current) && (!FSaved || current != *FSaved);
}

int ShowChangeMarks(QWidget& window, int generation, const std::vector<std::string>& changed,
                    const TSettingValues& reference, const TSettingValues& current,
                    TReferenceKind kind, TQLanguage& language) {
  // A Clean reference falls to the Former keys for both value and box lines.
  const char* valueKey = kind == TReferenceKind::Device ? "ChangedDeviceValue"
                         : kind == TReferenceKind::File ? "ChangedFileValue"
                                                        : "ChangedFormerValue";
  const char* boxKey = kind == TReferenceKind::Device ? "ChangedDeviceBox"
                       : kind == TReferenceKind::File ? "ChangedFileBox"
                                                      : "ChangedFormerBox";
  const std::set<std::string> codes(changed.begin(), changed.end());
  const auto valueOf = [](const TSettingValues& values, const std::string& code) {
    const auto found = values.find(code);
    return found == values.end() ? std::string() : found->second;
  };
  // Every place gets its own mark: a field, a text cell, a box of a flag
  // row. A field with several codes (a selector never has) gets a line each.
  using TKey = std::tuple<QWidget*, int, int>;
  std::map<TKey, QStringList> lines;
  std::set<TKey> places;
  for (const TParameterRow& row : Rows(generation)) {
    const TValuePlaces shown = PlacesOf(window, row);
    // Every place of every row is collected, changed or not, so the second loop can unmark places
    // that no longer differ.
    for (const TValuePlace& place : shown) places.insert({place.Editor, place.Column, place.Row});
    if (!codes.count(row.Code)) continue;
    const TValueRule* rule = FindValueRule(row.Code, generation);
    const QString name =
        ToQ(row.Code) + " " + (rule ? language.TranslateToQ(rule->NameKey) : ToQ(row.Name));
    const std::string before = valueOf(reference, row.Code);
    const std::string now = valueOf(current, row.Code);
    for (const TValuePlace& place : shown) {
      const TKey key{place.Editor, place.Column, place.Row};
      // A flag row compares one character. Example: before "010", now "000", Char 1: it was ticked
      // and is now clear, so the line says "ChangedBoxTicked". An index past a string's end counts
      // as clear.
      if (place.Char >= 0) {
        const auto at = static_cast<std::size_t>(place.Char);
        const bool was = at < before.size() && before[at] == '1';
        const bool is = at < now.size() && now[at] == '1';
        if (was == is) continue;
        lines[key] << language.TranslateToQ(boxKey).arg(
            name, language.TranslateToQ(was ? "ChangedBoxTicked" : "ChangedBoxClear"));
      } else if (row.Code == kAccessCodeParameter) {
        // The access code is never shown, here or anywhere else.
        lines[key] << language.TranslateToQ("ChangedAccessCode").arg(name);
      } else {
        // A code missing from the reference reports an empty former value.
        lines[key] << language.TranslateToQ(valueKey).arg(name, ToQ(before));
      }
    }
  }
  for (const TKey& key : places) {
    auto [editor, column, row] = key;
    const auto found = lines.find(key);
    // A negative column means a widget field; otherwise the place is a cell of a QTableWidget,
    // which an empty text unmarks. A place with a column whose editor is not a QTableWidget is
    // skipped.
    if (column < 0) {
      if (found == lines.end())
        Unmark(window, editor);
      else
        Mark(window, editor, found->second.join("\n"));
    } else if (auto* grid = qobject_cast<QTableWidget*>(editor)) {
      MarkCell(*grid, column, row, found == lines.end() ? QString() : found->second.join("\n"));
    }
  }
  // This counts every changed code, including codes that have no place shown in the window.
  return static_cast<int>(changed.size());
}

void ClearChangeMarks(QWidget& window) {
  // Visits every descendant widget, then every cell of every table. MarkCell returns early for
  // cells that carry no mark.
  for (QWidget* editor : window.findChildren<QWidget*>())
    if (editor->property(kMarkedProperty).toBool()) Unmark(window, editor);
  for (QTableWidget* grid : window.findChildren<QTableWidget*>())
    for (int row = 0; row < grid->rowCount(); ++row)
      for (int column = 0; column < grid->columnCount(); ++column)
        MarkCell(*grid, column, row, QString());
}

bool IsMarkedChanged(const QWidget& editor) {
  return editor.property(kMarkedProperty).toBool();
}

bool IsMarkedChanged(const QTableWidget& grid, int column, int row) {
  const QTableWidgetItem* item = grid.item(row, column);
  return item && item->data(kMarkedRole).toBool();
}
