// The window's account of changed values: the marks on the editors, the
// title's "*" and the count, the question before values are dropped, the
// compare view, and what the status bar says after each command.
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include "app/Main.h"
#include "platform/Text.h"

namespace {

constexpr int kFeedbackMs = 5000;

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
  const int count = ShowChangeMarks(*this, FInterfaceVersion == "2" ? 2 : 1, changed,
                                    FMarks.Reference(), FMarks.ReferenceKind(), *FLanguage);
  const QString title = FLanguage->TranslateToQ("MainForm");
  setWindowTitle(count ? title + " *" : title);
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
  const char* key = write              ? "AskDropChangesWrite"
                    : device.isEmpty() ? "AskDropChangesSave"
                                       : "AskDropChangesSaveDevice";
  QString text = FLanguage->TranslateToQ(key).arg(count);
  if (!device.isEmpty()) text = text.arg(device);
  switch (FMessages.AskYesNoCancel(FLanguage->Translate("Confirm"), FromQ(text))) {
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
