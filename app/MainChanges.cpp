// The window's account of changed values: the marks on the editors, the
// title's "*" and the count, the question before values are dropped, the
// compare view, and what the status bar says after each command.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLabel>
#include <QStringList>
#include <QTimer>

#include <set>

#include "app/FindSetting.h"
#include "app/Main.h"
#include "app/MainLayout.h"
#include "codec/Protocol.h"
#include "i18n/TreeItemKey.h"
#include "model/ValueRules.h"
#include "platform/Text.h"

namespace {

constexpr int kFeedbackMs = 5000;

// Sees every context menu request of the program before its control does:
// a control that shows a setting gets the window's menu.
class TValueMenuFilter : public QObject {
 public:
  explicit TValueMenuFilter(TMainFormFrm& window) : QObject(&window), FWindow(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ContextMenu || !watched->isWidgetType()) return false;
    auto* menu = static_cast<QContextMenuEvent*>(event);
    return FWindow.ShowValueMenu(static_cast<QWidget*>(watched), menu->globalPos(), menu->pos());
  }

 private:
  TMainFormFrm& FWindow;
};

// The control's own context menu, when it has one worth keeping (cut, copy,
// paste of a field), else an empty one.
QMenu* OwnMenu(QWidget* control) {
  if (auto* number = qobject_cast<TIntEdit*>(control)) return number->CreateContextMenu();
  if (auto* line = qobject_cast<QLineEdit*>(control)) return line->createStandardContextMenu();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
    if (auto* line = spin->findChild<QLineEdit*>()) return line->createStandardContextMenu();
  return new QMenu(control);
}

int WindowGeneration(const std::string& version) {
  return version == "2" ? 2 : 1;
}

}  // namespace

void TMainFormFrm::WatchEditors() {
  FMarksTimer = new QTimer(this);
  FMarksTimer->setSingleShot(true);
  FMarksTimer->setInterval(0);
  connect(FMarksTimer, &QTimer::timeout, this, [this] { UpdateChangeMarks(); });
  FFeedbackTimer = new QTimer(this);
  FFeedbackTimer->setSingleShot(true);
  FFeedbackTimer->setInterval(kFeedbackMs);
  connect(FFeedbackTimer, &QTimer::timeout, this, [this] { ShowStatusInfo(); });
  // Every change of an editor's contents, however it came, is looked at once
  // the loop runs again: a read's many values make one update.
  auto later = [this] { FMarksTimer->start(); };
  qApp->installEventFilter(new TValueMenuFilter(*this));
  for (QWidget* page :
       std::initializer_list<QWidget*>{TextSMSReportingTbs, settingsTb1, notificationsTbs}) {
    for (auto* w : page->findChildren<QLineEdit*>())
      connect(w, &QLineEdit::textChanged, this, later);
    for (auto* w : page->findChildren<QSpinBox*>())
      connect(w, &QSpinBox::valueChanged, this, later);
    for (auto* w : page->findChildren<QComboBox*>())
      connect(w, &QComboBox::currentIndexChanged, this, later);
    for (auto* w : page->findChildren<QAbstractButton*>())
      connect(w, &QAbstractButton::toggled, this, later);
    for (auto* w : page->findChildren<QTableWidget*>()) {
      connect(w, &QTableWidget::itemChanged, this, later);
      connect(w, &QTableWidget::cellChanged, this, later);
    }
  }
}

TSettingValues TMainFormFrm::CurrentValues() const {
  return SettingValues(*FParams);
}

int TMainFormFrm::UpdateChangeMarks() {
  if (FMarksTimer) FMarksTimer->stop();
  const TSettingValues current = CurrentValues();
  const std::vector<std::string> changed = FMarks.Changed(current);
  const int count =
      ShowChangeMarks(*this, FInterfaceVersion == "2" ? 2 : 1, changed, FMarks.Reference(), current,
                      FMarks.ReferenceKind(), *FLanguage);
  const QString title = FLanguage->TranslateToQ("MainForm");
  setWindowTitle(count ? title + " *" : title);
  DiscardAllMenuMmi->setEnabled(count > 0);
  NoLangChangedLab->setText(count ? FLanguage->TranslateToQ("ChangedCount").arg(count) : QString());
  return count;
}

void TMainFormFrm::TakeBaseline() {
  FMarks.SetBaseline(CurrentValues());
  UpdateChangeMarks();
}

void TMainFormFrm::DropBaseline(bool keepUnwritten) {
  // What the device held stays what is owed to it: edits made meanwhile are
  // still unwritten.
  if (keepUnwritten && FMarks.Baseline())
    FMarks.SetClean(*FMarks.Baseline(), TReferenceKind::Device);
  FMarks.DropBaseline();
  UpdateChangeMarks();
}

bool TMainFormFrm::MayDropChanges(TDropKind kind) {
  const TSettingValues current = CurrentValues();
  // Writing needs a device of this generation whose settings this connection
  // read (as Write does): values are never written into a device nobody
  // looked at. Without one, only a save keeps them, and only values in no
  // file are at stake.
  const bool write = kind != TDropKind::GenerationChanges && FConnected && FMarks.Baseline();
  const bool ask = (write && kind == TDropKind::DeviceReplaces) ? FMarks.Unwritten(current)
                                                                : FMarks.AtRisk(current);
  if (!ask) return true;
  const int count = static_cast<int>(FMarks.Changed(current).size());
  QString device;
  if (FConnected) {
    device = ToQ(FSession->Identity().Serial);
    if (device.isEmpty()) device = MainComPort->PortName();
  }
  // The question says what it is about, and its buttons what they do.
  std::string key = write ? "AskDropWrite" : device.isEmpty() ? "AskDropSave" : "AskDropSaveDevice";
  if (count == 1) key += "One";
  QString text = FLanguage->TranslateToQ(key);
  if (count != 1) text = text.arg(count);
  if (!device.isEmpty()) text = text.arg(device);
  const TMessageService::TChoiceButtons buttons{
      FLanguage->Translate(write ? "AnswerWrite" : "AnswerSave"),
      FLanguage->Translate("AnswerDiscard"), FLanguage->Translate("AnswerCancel")};
  switch (FMessages.AskChoice(FLanguage->Translate("Confirm"), FromQ(text), buttons)) {
    case TMessageService::TAnswer::Cancel:
      return false;
    case TMessageService::TAnswer::No:
      return true;
    case TMessageService::TAnswer::Yes:
      break;
  }
  if (write)
    WriteToDevice();
  else
    SaveBtnClick();
  // Only what really went out lets the command go on.
  const TSettingValues after = CurrentValues();
  return write ? !FMarks.Unwritten(after) : !FMarks.AtRisk(after);
}

void TMainFormFrm::ShowFeedback(const QString& text) {
  FFeedback = text;
  FFeedbackTimer->start();
  ShowStatusInfo();
}

void TMainFormFrm::ShowStatusInfo() {
  if (!FFeedbackTimer->isActive()) FFeedback.clear();
  QString info = MainComPort->PortName();
  if (!FShownFile.isEmpty())
    info += QString::fromUtf8("  \u00b7  ") + QFileInfo(FShownFile).fileName();
  NoLangInfoLab->setText(FFeedback.isEmpty() ? info : FFeedback);
  NoLangInfoLab->setToolTip(info);
}

void TMainFormFrm::FileTaken(const QString& name, const TPacketArray& groups) {
  TSettingValues file;
  for (const TPacket& packet : groups)
    for (const TPacketData& item : packet.Data) file[item.Code] = item.Value;
  FFileValues = std::move(file);
  FShownFile = name;
  FMarks.SetSaved(CurrentValues());
  UpdateChangeMarks();
  ShowFeedback(FLanguage->TranslateToQ("FeedbackOpened").arg(QFileInfo(name).fileName()));
}

bool TMainFormFrm::ShowPhonesAsStored() {
  if (FInterfaceVersion != "2") return true;
  QStringList changed;
  for (std::size_t k = 0; k < notificationsFrame1->phoneEdt.size(); ++k) {
    TDataNode* node = FParams->Find("09" + std::to_string(k));
    QLineEdit* edit = notificationsFrame1->phoneEdt[k];
    if (!node || !edit) continue;
    const std::string stored = node->GetValue();
    if (FromQ(edit->text()) == stored) continue;
    changed << edit->text() + " -> " + ToQ(stored);
    node->SetValue(stored);
  }
  if (changed.isEmpty()) return true;
  const QString text = FLanguage->TranslateToQ("PhonesAsStored").arg(changed.join("\n"));
  return FMessages.AskYesNo(FLanguage->Translate("Confirm"), FromQ(text));
}

// ---------------------------------------------------------------- one value back

bool TMainFormFrm::ShowValueMenu(QWidget* receiver, const QPoint& global, const QPoint& local) {
  if (CommandRunning() || !MainPageControl->isAncestorOf(receiver)) return false;
  const int generation = WindowGeneration(FInterfaceVersion);
  QWidget* target = receiver;
  int column = -1, row = -1;
  // A grid's cells are asked for on its viewport.
  if (auto* grid = qobject_cast<QTableWidget*>(receiver->parentWidget());
      grid && receiver == grid->viewport()) {
    const QModelIndex index = grid->indexAt(local);
    if (!index.isValid()) return false;
    target = grid;
    column = index.column();
    row = index.row();
  }
  const std::optional<TPlacedValue> placed = ValueAt(*this, generation, target, column, row);
  if (!placed) return false;
  const TReferenceKind kind = FMarks.ReferenceKind();
  const char* key = kind == TReferenceKind::Device ? "TakeDeviceValue"
                    : kind == TReferenceKind::File ? "TakeFileValue"
                                                   : "TakeFormerValue";
  // The menu of a field's own text (a cell's editor is not open).
  QMenu* menu = column < 0 ? OwnMenu(receiver) : new QMenu(receiver);
  menu->setObjectName("NoLangValueMnu");
  if (!menu->isEmpty()) menu->addSeparator();
  QAction* take = menu->addAction(FLanguage->TranslateToQ(key));
  take->setObjectName("NoLangTakeValueMmi");
  // An edit of this very turn of the loop is marked first.
  if (FMarksTimer && FMarksTimer->isActive()) UpdateChangeMarks();
  const bool marked = placed->Place.IsCell()
                          ? IsMarkedChanged(*static_cast<QTableWidget*>(target), column, row)
                          : IsMarkedChanged(*placed->Place.Editor);
  take->setEnabled(marked);
  const TPlacedValue value = *placed;
  connect(take, &QAction::triggered, this, [this, value] { TakeReferenceValue(value); });
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(global);
  return true;
}

void TMainFormFrm::TakeReferenceValue(const TPlacedValue& placed) {
  if (CommandRunning()) return;
  TDataNode* node = FParams->Find(placed.Code);
  const TSettingValues& reference = FMarks.Reference();
  const auto found = reference.find(placed.Code);
  if (!node || found == reference.end()) return;
  std::string value = found->second;
  if (placed.Place.Char >= 0) {
    // One box of a flag row: the other boxes keep what the user made them.
    const auto at = static_cast<std::size_t>(placed.Place.Char);
    std::string now = node->GetValue();
    if (at >= now.size()) return;
    now[at] = at < value.size() ? value[at] : '0';
    value = now;
  }
  node->SetValue(value);
  UpdateChangeMarks();
}

void TMainFormFrm::DiscardAllMenuMmiClick() {
  if (CommandRunning()) return;
  TCommandScope question(*this);
  const TSettingValues current = CurrentValues();
  const std::vector<std::string> changed = FMarks.Changed(current);
  if (changed.empty()) return;
  // The device by its serial, once one was read; else its values are the former ones.
  const QString device = ToQ(FSession->Identity().Serial);
  TReferenceKind kind = FMarks.ReferenceKind();
  if (kind == TReferenceKind::Device && device.isEmpty()) kind = TReferenceKind::Clean;
  QString text = FLanguage
                     ->TranslateToQ(kind == TReferenceKind::Device ? "AskDiscardAllDevice"
                                    : kind == TReferenceKind::File ? "AskDiscardAllFile"
                                                                   : "AskDiscardAllFormer")
                     .arg(static_cast<int>(changed.size()));
  if (kind == TReferenceKind::Device) text = text.arg(device);
  if (!FMessages.AskYesNo(FLanguage->Translate("Confirm"), FromQ(text))) return;
  const TSettingValues& reference = FMarks.Reference();
  const std::set<std::string> codes(changed.begin(), changed.end());
  // In registry order: a phone number before its matrix row, as a read
  // gives them, so the number's first-entry rule cannot tick boxes.
  for (int i = 0; i < FParams->Count(); ++i) {
    const std::string code = FParams->CodeAt(i).value_or(std::string());
    const auto found = reference.find(code);
    if (!codes.count(code) || found == reference.end()) continue;
    if (TDataNode* node = FParams->Find(code)) node->SetValue(found->second);
  }
  UpdateChangeMarks();
}

// ---------------------------------------------------------------- find a setting

void TMainFormFrm::FindMenuMmiClick() {
  if (!FFindBox)
    FFindBox = new TFindSettingBox(
        *FLanguage, [this](const QString& text) { return FindSettingNext(text); }, this);
  FFindBox->Open();
}

bool TMainFormFrm::FindSettingNext(const QString& text) {
  const int generation = WindowGeneration(FInterfaceVersion);
  // One candidate a setting, at its first place.
  std::vector<TPlacedValue> places;
  std::vector<TFindCandidate> candidates;
  for (const TPlacedValue& placed : AllPlaces(*this, generation)) {
    if (!places.empty() && places.back().Code == placed.Code) continue;
    TFindCandidate candidate{placed.Code, {}, {}};
    if (const TValueRule* rule = FindValueRule(placed.Code, generation))
      candidate.Names << FLanguage->TranslateToQ(rule->NameKey);
    QWidget* editor = placed.Place.Editor;
    for (QLabel* label : findChildren<QLabel*>())
      if (label->buddy() == editor && !label->text().isEmpty()) candidate.Names << label->text();
    if (!editor->accessibleName().isEmpty()) candidate.Names << editor->accessibleName();
    if (auto* grid = qobject_cast<QTableWidget*>(editor); grid && placed.Place.IsCell()) {
      // The row's own label and the column's heading.
      if (const QTableWidgetItem* label = grid->item(placed.Place.Row, 0))
        candidate.Names << label->text();
      if (const QTableWidgetItem* heading = grid->horizontalHeaderItem(placed.Place.Column))
        candidate.Names << heading->text();
    }
    candidate.Names.removeAll(QString());
    if (placed.Code != kAccessCodeParameter)
      if (TDataNode* node = FParams->Find(placed.Code)) candidate.Value = ToQ(node->GetValue());
    places.push_back(placed);
    candidates.push_back(candidate);
  }
  const int after = text == FLastFind ? FLastFindIndex : -1;
  const int found = NextMatch(candidates, text, after);
  if (found < 0) return false;
  FLastFind = text;
  FLastFindIndex = found;
  GoToValue(places[static_cast<std::size_t>(found)]);
  return true;
}

void TMainFormFrm::ShowPageOfTree(TTabSheet* page) {
  for (const vx8_main_layout::TTreeItem& item : vx8_main_layout::kAllPages) {
    if (page->objectName() != item.Page) continue;
    for (int i = 0; i < MainTreeView->topLevelItemCount(); ++i)
      if (MainTreeView->topLevelItem(i)->data(0, kTreeItemKeyRole).toString() == item.Key)
        MainTreeView->setCurrentItem(MainTreeView->topLevelItem(i));
  }
  ShowPage(page);
}

void TMainFormFrm::GoToValue(const TPlacedValue& placed) {
  QWidget* editor = placed.Place.Editor;
  // The page, as a click on its tree item shows it.
  for (QWidget* w = editor; w; w = w->parentWidget()) {
    auto* page = qobject_cast<TTabSheet*>(w);
    if (!page || page->parentWidget() != MainPageControl) continue;
    ShowPageOfTree(page);
    break;
  }
  if (auto* grid = qobject_cast<QTableWidget*>(editor); grid && placed.Place.IsCell())
    grid->setCurrentCell(placed.Place.Row, placed.Place.Column);
  // A selector's frame hands the focus to its list.
  QWidget* focus = editor;
  if (editor->focusPolicy() == Qt::NoFocus && !editor->focusProxy())
    for (QWidget* child : editor->findChildren<QWidget*>())
      if (child->focusPolicy() != Qt::NoFocus && child->isVisibleTo(editor)) {
        focus = child;
        break;
      }
  activateWindow();
  focus->setFocus(Qt::ShortcutFocusReason);
}
