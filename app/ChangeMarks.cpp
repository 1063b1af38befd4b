#include "app/ChangeMarks.h"

#include <QLabel>
#include <QPalette>
#include <QStringList>
#include <QWidget>
#include <set>

#include "codec/Protocol.h"
#include "i18n/Q_Language.h"
#include "model/ParameterMaps.h"
#include "model/ValueRules.h"
#include "platform/Text.h"

namespace {

const char kMarkedProperty[] = "vx8Changed";
const char kOwnTipProperty[] = "vx8OwnToolTip";
const QColor kTint(255, 236, 179);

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
  if (!editor->property(kMarkedProperty).toBool()) return;
  editor->setProperty(kMarkedProperty, false);
  editor->setToolTip(editor->property(kOwnTipProperty).toString());
  editor->setProperty(kOwnTipProperty, QVariant());
  editor->setPalette(QPalette());
  editor->setAutoFillBackground(false);
  SetBold(CaptionOf(window, editor), false);
}

void Mark(QWidget& window, QWidget* editor, const QString& lines) {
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

const std::vector<TParameterRow>& Rows(int generation) {
  return generation == 2 ? V2Rows() : V1Rows();
}

}  // namespace

TSettingValues SettingValues(const TDataNodeHandler& registry) {
  TSettingValues values;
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
  if (FBaseline) {
    for (const auto& [code, value] : written) (*FBaseline)[code] = value;
    return;
  }
  if (FOfflineKind != TReferenceKind::Device) return;
  for (const auto& [code, value] : written) FClean[code] = FOffline[code] = value;
}

void TChangeMarks::SetSaved(const TSettingValues& values) {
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
  return Unwritten(current) && (!FSaved || current != *FSaved);
}

int ShowChangeMarks(QWidget& window, int generation, const std::vector<std::string>& changed,
                    const TSettingValues& reference, TReferenceKind kind, TQLanguage& language) {
  const char* valueKey = kind == TReferenceKind::Device ? "ChangedDeviceValue"
                         : kind == TReferenceKind::File ? "ChangedFileValue"
                                                        : "ChangedFormerValue";
  const std::set<std::string> codes(changed.begin(), changed.end());
  // An editor can hold several codes (a grid): one mark, a line for each.
  std::map<std::string, QStringList> lines;
  std::set<std::string> editors;
  for (const TParameterRow& row : Rows(generation)) {
    if (row.Editor.empty() || row.Kind == TBindingKind::Display) continue;
    editors.insert(row.Editor);
    if (!codes.count(row.Code)) continue;
    const TValueRule* rule = FindValueRule(row.Code, generation);
    const QString name = rule ? language.TranslateToQ(rule->NameKey) : ToQ(row.Name);
    const auto before = reference.find(row.Code);
    QString line = ToQ(row.Code) + " " + name;
    // The access code is never shown, here or anywhere else.
    if (row.Code != kAccessCodeParameter)
      line = language.TranslateToQ(valueKey).arg(
          line, before == reference.end() ? QString() : ToQ(before->second));
    else
      line = language.TranslateToQ("ChangedAccessCode").arg(line);
    lines[row.Editor] << line;
  }
  for (const std::string& name : editors) {
    auto* editor = window.findChild<QWidget*>(QString::fromStdString(name));
    if (!editor) continue;
    const auto found = lines.find(name);
    if (found == lines.end())
      Unmark(window, editor);
    else
      Mark(window, editor, found->second.join("\n"));
  }
  return static_cast<int>(changed.size());
}

void ClearChangeMarks(QWidget& window) {
  for (QWidget* editor : window.findChildren<QWidget*>())
    if (editor->property(kMarkedProperty).toBool()) Unmark(window, editor);
}

bool IsMarkedChanged(const QWidget& editor) {
  return editor.property(kMarkedProperty).toBool();
}
