/*
 * Attaches the value rules of both generations' parameter maps to the window's editors.
 * ApplyValueRules handles each editor once, guarded by a dynamic property. It sets limits on
 * number and spin edits, puts a range label beside spins, and adds a typing limit and a character
 * counter to text fields. ShowValueRules sets the translated refusal words and the format for
 * unlisted choices, then builds each widget's tooltip from rule sections grouped by rule name.
 * SettingsFileNotes checks loaded main-registry values against the rules and reports values that
 * break them and codes that belong to the other generation.
 */
#include "app/ValueRuleBinding.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <map>
#include <vector>

#include "editors/ChoiceListFrame.h"
#include "editors/NumEdit.h"
#include "i18n/Q_Language.h"
#include "model/ParameterMaps.h"
#include "platform/Refusal.h"
#include "platform/SpinEdit.h"
#include "platform/Text.h"

namespace {

// The rows of a generation's map that name an editor, with their rules.
struct TRuleEditor {
  const TParameterRow* Row;
  const TValueRule* Rule;
};

std::vector<TRuleEditor> RuleEditors(int generation) {
  std::vector<TRuleEditor> editors;
  // Status rows come first for both generations, then the generation's own map; Rule is null when
  // the code has no rule in that generation.
  for (const auto* rows : {&StatusRows(), generation == 1 ? &V1Rows() : &V2Rows()})
    for (const TParameterRow& row : *rows)
      if (!row.Editor.empty()) editors.push_back({&row, FindValueRule(row.Code, generation)});
  return editors;
}

// The row layout that holds a widget, and its place there.
QBoxLayout* LayoutOf(QWidget& widget, int& index) {
  QWidget* parent = widget.parentWidget();
  if (!parent || !parent->layout()) return nullptr;
  // A depth-first search through the nested layouts under the parent's layout. The first box
  // layout that directly holds the widget is returned, with the widget's position in index.
  std::vector<QLayout*> open{parent->layout()};
  while (!open.empty()) {
    QLayout* layout = open.back();
    open.pop_back();
    if (auto* box = qobject_cast<QBoxLayout*>(layout); box && box->indexOf(&widget) >= 0) {
      index = box->indexOf(&widget);
      return box;
    }
    for (int i = 0; i < layout->count(); ++i)
      if (QLayout* inner = layout->itemAt(i)->layout()) open.push_back(inner);
  }
  return nullptr;
}

// A label without a name: translation leaves it alone.
QLabel* PlainLabel(QWidget& beside) {
  // The label shares the editor's parent, so it can go into the same row layout; without an object
  // name, lookups by name pass it by.
  auto* label = new QLabel(beside.parentWidget());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::darkGray);
  label->setPalette(palette);
  return label;
}

// Typing beyond the limit is refused with the limit shown; text set by the
// program is never cut.
class TTypingLimit : public QObject {
 public:
  TTypingLimit(QLineEdit& edit, int limit) : QObject(&edit), FEdit(edit), FLimit(limit) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // A printable key is refused when the text left after replacing the selection is already at
      // the limit. With a limit of 10, ten characters and no selection refuse the key; ten
      // characters with three selected let it replace them.
      if (!key->text().isEmpty() && key->text().front().isPrint() &&
          FEdit.text().size() - FEdit.selectedText().size() >= FLimit) {
        Refuse(FEdit, {"RefusedTextLength", {QString::number(FLimit)}});
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QLineEdit& FEdit;
  int FLimit;
};

void AddCounter(QLineEdit& edit, int limit) {
  QLabel* counter = PlainLabel(edit);
  // The edit holds its counter under this property, and the counter is marked with the same name.
  counter->setProperty("vx8Counter", true);
  edit.setProperty("vx8Counter", QVariant::fromValue(static_cast<QObject*>(counter)));
  // Shows the length over the limit, for example "12/10" in red when the text is longer than the
  // limit and grey otherwise. Text set by the program can exceed the limit.
  const auto show = [counter, limit](const QString& text) {
    counter->setText(QString("%1/%2").arg(text.size()).arg(limit));
    QPalette palette = counter->palette();
    palette.setColor(QPalette::WindowText, text.size() > limit ? Qt::red : Qt::darkGray);
    counter->setPalette(palette);
  };
  show(edit.text());
  QObject::connect(&edit, &QLineEdit::textChanged, counter, show);
  int index = 0;
  // With no box layout holding the edit, the counter stays in the parent without a place in a row.
  if (QBoxLayout* row = LayoutOf(edit, index)) row->insertWidget(index + 1, counter);
}

void AddRange(TSpinEdit& spin) {
  QLabel* range = PlainLabel(spin);
  // The bounds are read once, so a later setRange does not change this label.
  range->setText(QString("(%1\u2013%2)").arg(spin.minimum()).arg(spin.maximum()));
  spin.setProperty("vx8Range", QVariant::fromValue(static_cast<QObject*>(range)));
  int index = 0;
  QBoxLayout* row = LayoutOf(spin, index);
  if (!row) return;
  // After the unit's label ("h") when there is one.
  QLayoutItem* next = row->itemAt(index + 1);
  if (next && qobject_cast<QLabel*>(next->widget())) ++index;
  row->insertWidget(index + 1, range);
}

// The widget inside a frame that shows a node-bound parameter.
std::vector<QWidget*> NodeBoundWidgets(QWidget& frame, const TParameterRow& row) {
  const std::string& a = row.Accessor;
  std::vector<const char*> names;
  if (a == "PhoneNumber" && row.Editor == "notificationsFrame1") {
    // The field name comes from the code's last digit plus one: a code ending in '0' gives
    // phone1Edt, and one ending in '2' gives phone3Edt.
    const std::string name = "phone" + std::to_string(row.Code.back() - '0' + 1) + "Edt";
    QWidget* edit = frame.findChild<QWidget*>(QString::fromStdString(name));
    return edit ? std::vector<QWidget*>{edit} : std::vector<QWidget*>{};
  }
  if (a == "PhoneNumber" || a == "ReportFlags") names = {"TelephonesGrd"};
  // A later match overwrites an earlier one. Event texts, and restore texts of
  // notificationsFrame1, name two grids, and both get the tooltip.
  if (a == "AlarmText" || (a == "RestoreText" && row.Editor == "SMSTextFra"))
    names = {"SMSTextGrd"};
  if (a == "EventText" || (a == "RestoreText" && row.Editor == "notificationsFrame1"))
    names = {"inputGrd", "eventsGrd"};
  if (a == "NotificationFlags" || a == "AckFlags") names = {"notificationChecksGrd"};
  std::vector<QWidget*> widgets;
  for (const char* name : names)
    if (QWidget* w = frame.findChild<QWidget*>(name)) widgets.push_back(w);
  return widgets;
}

QString Translated(TQLanguage& language, const std::string& key) {
  return language.TranslateToQ(key);
}

}  // namespace

void ApplyValueRules(QWidget& window) {
  for (int generation : {1, 2}) {
    for (const TRuleEditor& e : RuleEditors(generation)) {
      if (e.Row->Kind != TBindingKind::Control && e.Row->Kind != TBindingKind::Display) continue;
      QWidget* w = window.findChild<QWidget*>(QString::fromStdString(e.Row->Editor));
      // The property keeps repeated calls from adding a second filter, counter or range label. It
      // also means an editor reached by both generations keeps generation 1's rule.
      if (!w || !e.Rule || w->property("vx8RuleApplied").toBool()) continue;
      w->setProperty("vx8RuleApplied", true);
      if (auto* number = qobject_cast<TIntEdit*>(w)) {
        number->SetMaxLength(e.Rule->MaxWidth);
        number->SetMaxValue(static_cast<std::int32_t>(e.Rule->Max));
      } else if (auto* spin = qobject_cast<TSpinEdit*>(w)) {
        spin->setRange(static_cast<int>(e.Rule->Min), static_cast<int>(e.Rule->Max));
        spin->Tag = e.Rule->MaxWidth;
        AddRange(*spin);
      } else if (auto* edit = qobject_cast<QLineEdit*>(w);
                 edit && e.Rule->Kind == TValueKind::Text) {
        edit->installEventFilter(new TTypingLimit(*edit, e.Rule->MaxWidth));
        HoldDeviceCodePage(*edit);
        AddCounter(*edit, e.Rule->MaxWidth);
      }
    }
  }
}

QString RuleLimitsText(const TValueRule& rule, TQLanguage& language) {
  // Bounds are zero-padded to MinWidth: with MinWidth 3, 5 shows as 005.
  const auto padded = [&](long n) { return QString("%1").arg(n, rule.MinWidth, 10, QChar('0')); };
  switch (rule.Kind) {
    case TValueKind::Number:
      // With a fixed width the text gives that width and the padded bounds; otherwise it gives
      // both widths and the unpadded bounds.
      if (rule.MinWidth == rule.MaxWidth)
        return Translated(language, "RuleLimitNumber")
            .arg(rule.MaxWidth)
            .arg(padded(rule.Min), padded(rule.Max));
      return Translated(language, "RuleLimitNumberUpTo")
          .arg(rule.MinWidth)
          .arg(rule.MaxWidth)
          .arg(rule.Min)
          .arg(rule.Max);
    case TValueKind::Text:
      return Translated(language, "RuleLimitText").arg(rule.MaxWidth);
    case TValueKind::Phone:
      // A MaxWidth of zero selects the RuleLimitPhoneAny text.
      return rule.MaxWidth ? Translated(language, "RuleLimitPhone").arg(rule.MaxWidth)
                           : Translated(language, "RuleLimitPhoneAny");
    case TValueKind::Flags:
      return Translated(language, "RuleLimitFlags").arg(rule.MaxWidth);
    case TValueKind::Choice:
      return Translated(language, "RuleLimitChoice");
    case TValueKind::ReadOnly:
      break;
  }
  return Translated(language, "RuleLimitReadOnly");
}

void ShowValueRules(QWidget& window, TQLanguage& language) {
  // The words of what an editor refuses, and how a choice without its list
  // shows the value it holds.
  SetRefusalWords(window,
                  [&language](const std::string& key) { return Translated(language, key); });
  for (TChoiceListFrame* choice : window.findChildren<TChoiceListFrame*>())
    choice->SetUnlistedFormat(Translated(language, "ChoiceUnlisted"));
  for (int generation : {1, 2}) {
    // Each widget's sections, one per rule name, with the codes it serves.
    std::map<QWidget*, std::vector<std::pair<const TValueRule*, QStringList>>> tips;
    for (const TRuleEditor& e : RuleEditors(generation)) {
      QWidget* editor = window.findChild<QWidget*>(QString::fromStdString(e.Row->Editor));
      if (!editor || !e.Rule) continue;
      const std::vector<QWidget*> widgets = e.Row->Kind == TBindingKind::NodeBound
                                                ? NodeBoundWidgets(*editor, *e.Row)
                                                : std::vector<QWidget*>{editor};
      for (QWidget* w : widgets) {
        auto& sections = tips[w];
        // Rules with the same name key merge into one section, and its codes collect in map order.
        auto same = std::find_if(sections.begin(), sections.end(), [&](const auto& s) {
          return s.first->NameKey == e.Rule->NameKey;
        });
        if (same == sections.end())
          sections.push_back({e.Rule, {ToQ(e.Rule->Code)}});
        else
          same->second << ToQ(e.Rule->Code);
      }
    }
    for (const auto& [widget, sections] : tips) {
      QStringList parts;
      for (const auto& [rule, codes] : sections) {
        // Codes 401, 402 and 403 show as "401–403": only the first and last codes are named.
        const QString range =
            codes.size() == 1 ? codes.front() : codes.front() + "\u2013" + codes.back();
        parts << Translated(language, rule->NameKey) + " (" + range + ")\n" +
                     Translated(language, rule->DescriptionKey) + "\n" +
                     RuleLimitsText(*rule, language);
      }
      // Generation 2 runs after generation 1 and overwrites the tooltip of any widget that both
      // generations reach.
      widget->setToolTip(parts.join("\n\n"));
    }
  }
}

std::string SettingsFileNotes(const TPacketArray& groups, int generation, TQLanguage& language) {
  QStringList broken, other;
  for (const TPacket& packet : groups) {
    if (RouteOf(packet) != TPacketRoute::MainRegistry) continue;
    for (const TPacketData& item : packet.Data) {
      const TValueRule* rule = FindValueRule(item.Code, generation);
      if (!rule) {
        // 3 - generation swaps 1 and 2. A code unknown here but known to the other generation is
        // listed for that one; a code unknown to both is ignored.
        if (FindValueRule(item.Code, 3 - generation)) other << ToQ(item.Code);
        continue;
      }
      if (rule->Kind == TValueKind::ReadOnly || RuleProblem(*rule, item.Value).empty()) continue;
      broken << ToQ(item.Code) + " " + Translated(language, rule->NameKey) + ": \"" +
                    ToQ(item.Value) + "\" (" + RuleLimitsText(*rule, language) + ")";
    }
  }
  QStringList notes;
  if (!broken.isEmpty())
    notes << Translated(language, "SettingsFileBrokenRules").arg(broken.join('\n'));
  if (!other.isEmpty())
    notes << Translated(language, "SettingsFileOtherGeneration")
                 .arg(other.join(", "))
                 .arg(generation == 1 ? "VX8 v2.x" : "VX8 v1.x");
  // The result is empty when nothing was found; otherwise the broken-values note comes first,
  // followed by a blank line and the other-generation note.
  return FromQ(notes.join("\n\n"));
}
