/*
 * Links parameter map rows to the widgets that show them, in both directions. PlacesOf resolves
 * one row to its editor; for a node-bound row it asks the matching frame for the cells of the
 * row's numeric code. AllPlaces gathers the places of every row of a generation in map order.
 * ValueAt walks up from a widget towards the window and returns the first place held by the widget
 * or one of its ancestors.
 */
#include "app/ValuePlaces.h"

#include <QString>
#include <QWidget>

#include "editors/SMSTextFrame.h"
#include "editors/TelephonesForReportingFrame.h"
#include "editors/notificationsFram.h"

namespace {

const std::vector<TParameterRow>& Rows(int generation) {
  return generation == 2 ? V2Rows() : V1Rows();
}

int CodeNumber(const std::string& code) {
  // Only one to three decimal digits count: "07" gives 7, while "", "1234" or "A1" give -1, which
  // is passed to the frames unchanged.
  if (code.empty() || code.size() > 3) return -1;
  int n = 0;
  for (char c : code) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

TValuePlaces PlacesOf(QWidget& window, const TParameterRow& row) {
  if (row.Editor.empty() || row.Kind == TBindingKind::Display) return {};
  auto* editor = window.findChild<QWidget*>(QString::fromStdString(row.Editor));
  if (!editor) return {};
  if (row.Kind != TBindingKind::NodeBound) return {{editor}};
  const int code = CodeNumber(row.Code);
  if (auto* f = qobject_cast<TnotificationsFrame*>(editor)) return f->PlacesOf(code);
  if (auto* f = qobject_cast<TTelephonesForReportingFra*>(editor)) return f->PlacesOf(code);
  if (auto* f = qobject_cast<TSMSTextFra*>(editor)) return f->PlacesOf(code);
  return {};
}

std::vector<TPlacedValue> AllPlaces(QWidget& window, int generation) {
  std::vector<TPlacedValue> all;
  for (const TParameterRow& row : Rows(generation))
    for (const TValuePlace& place : PlacesOf(window, row)) all.push_back({row.Code, place});
  return all;
}

std::optional<TPlacedValue> ValueAt(QWidget& window, int generation, const QWidget* widget,
                                    int column, int row) {
  const std::vector<TPlacedValue> all = AllPlaces(window, generation);
  // The innermost editor that holds the widget: a selector's list is its
  // frame's.
  for (const QWidget* w = widget; w && w != &window; w = w->parentWidget()) {
    for (const TPlacedValue& placed : all) {
      if (placed.Place.Editor != w) continue;
      if (!placed.Place.IsCell()) return placed;
      if (w == widget && placed.Place.Column == column && placed.Place.Row == row) return placed;
    }
  }
  return std::nullopt;
}
