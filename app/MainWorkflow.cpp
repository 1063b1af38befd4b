// The connection workflow of the main window: connecting, the status query
// and the generation it picks, reading, writing and restoring the settings
// under the access code, and what happens when the device or the port goes.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "app/AccessCodeForm.h"
#include "app/Main.h"
#include "app/Q_About.h"
#include "app/Q_WaitForm.h"
#include "app/ValueRuleBinding.h"
#include "codec/Protocol.h"
#include "model/ValueRules.h"
#include "platform/Text.h"

TMainFormFrm::TCommandScope::TCommandScope(TMainFormFrm& window) : FWindow(window) {
  if (++FWindow.FCommandDepth == 1 && FWindow.FPortWatcher) FWindow.FPortWatcher->Pause();
}

TMainFormFrm::TCommandScope::~TCommandScope() {
  if (--FWindow.FCommandDepth > 0) return;
  // Every way out of a command gives the window back.
  FWindow.CloseWaitWindow();
  if (FWindow.FPortWatcher) FWindow.FPortWatcher->Resume();
  if (FWindow.FCloseRequested) {
    FWindow.FHeldMessages.clear();
    QTimer::singleShot(0, &FWindow, [w = &FWindow] { w->close(); });
  } else {
    FWindow.ReleaseHeldMessages();
  }
}

void TMainFormFrm::ShowTranslated(const std::string& key) {
  FMessages.ShowMessage(FLanguage->Translate(key));
}

void TMainFormFrm::ShowWaitWindow(const char* activity) {
  FActivity = activity;
  ShowWaitWindow();
  const QString doing = FLanguage->TranslateToQ(activity);
  if (QWaitFrm) QWaitFrm->ShowActivity(doing);
  FSession->Progress = [this, doing](int done, int total) {
    if (QWaitFrm)
      QWaitFrm->ShowActivity(
          FLanguage->TranslateToQ("WaitProgress").arg(doing).arg(done).arg(total));
  };
}

bool TMainFormFrm::Cancelled() const {
  return FSession->ResultKey() == "CommandCancelled";
}

void TMainFormFrm::ShowCancelled() {
  ShowFeedback(
      FLanguage->TranslateToQ("FeedbackCancelled").arg(FLanguage->TranslateToQ(FActivity)));
}

void TMainFormFrm::ShowResultKey() {
  if (!FSession->ResultKey().empty()) ShowTranslated(FSession->ResultKey());
}

bool TMainFormFrm::ReportFailedRead() {
  if (CommandMustEnd()) return false;
  if (Cancelled()) {
    ShowCancelled();
    ShowHeldMessages();
    return false;
  }
  ShowResultKey();
  // A transfer that broke off left the editors as they were: the user hears
  // that too, after the reason.
  if (FSession->ReadIncomplete()) ShowTranslated("ErrorReceivingPackets");
  ShowHeldMessages();
  // Only a refused code is worth another try with another code.
  return FSession->ResultKey() == "ErrorWrongPassword";
}

bool TMainFormFrm::CommandMustEnd() {
  if (FCloseRequested) return true;
  if (FConnected) return false;
  // The port was lost: its message is the link's result key, shown once. An
  // abort has posted "AbortReceived" already.
  if (FSession->ResultKey() == "NoConnectionToObject") FMessages.ShowMessage(ConnectionLostText());
  return true;
}

namespace {

// The values of a write that break their rule, one line each: code, name,
// value and what the rule allows. The access code's value is never shown.
QStringList BrokenValues(const std::vector<TPacketDataArray>& groups, int generation,
                         TQLanguage& language) {
  QStringList lines;
  for (const TPacketDataArray& group : groups) {
    for (const TPacketData& item : group) {
      // A code of the other generation (from a file) keeps its own rule.
      const TValueRule* rule = FindValueRule(item.Code, generation);
      if (!rule) rule = FindAnyValueRule(item.Code);
      if (!rule || rule->Kind == TValueKind::ReadOnly || RuleProblem(*rule, item.Value).empty())
        continue;
      QString line = ToQ(item.Code) + " " + language.TranslateToQ(rule->NameKey);
      if (item.Code != kAccessCodeParameter) line += ": \"" + ToQ(item.Value) + "\"";
      lines << line + " (" + RuleLimitsText(*rule, language) + ")";
    }
  }
  return lines;
}

}  // namespace

// ---------------------------------------------------------------- write verdicts

QString TMainFormFrm::GroupNames(const std::vector<char>& letters) const {
  QStringList names;
  for (char letter : letters) {
    const char* group = std::find(std::begin(kSettingsGroups), std::end(kSettingsGroups), letter);
    if (group == std::end(kSettingsGroups)) continue;
    names << FLanguage->TranslateToQ("WriteGroupName")
                 .arg(static_cast<int>(group - std::begin(kSettingsGroups)) + 1)
                 .arg(QLatin1Char(letter));
  }
  return names.join(", ");
}

void TMainFormFrm::TakeWritten(const std::vector<TPacketDataArray>& groups,
                               const std::vector<char>& landed) {
  TSettingValues written;
  for (std::size_t i = 0; i < groups.size() && i < std::size(kSettingsGroups); ++i)
    if (std::find(landed.begin(), landed.end(), kSettingsGroups[i]) != landed.end())
      for (const TPacketData& item : groups[i]) written[item.Code] = item.Value;
  if (written.empty()) return;
  FMarks.TakeWritten(written);
  UpdateChangeMarks();
}

void TMainFormFrm::ReportPartlyWritten(const std::vector<TPacketDataArray>& groups,
                                       const TWriteResult& result) {
  // A garbled answer leaves no key: the device may have taken the group.
  const std::string& key = FSession->ResultKey();
  QString text = FLanguage->TranslateToQ(key.empty() ? "ErrorWriteOutcomeUnknown" : key) + "\n";
  if (!result.Landed.empty())
    text += "\n" + FLanguage->TranslateToQ("WriteGroupsTaken").arg(GroupNames(result.Landed));
  if (result.Uncertain)
    text +=
        "\n" + FLanguage->TranslateToQ("WriteGroupsMayBeTaken").arg(GroupNames({result.Uncertain}));
  if (!result.NotWritten.empty())
    text +=
        "\n" + FLanguage->TranslateToQ("WriteGroupsNotWritten").arg(GroupNames(result.NotWritten));
  // Only a group the device may have taken is worth reading back for.
  if (!result.Uncertain) {
    // The user's own cancel needs no box: the status bar says what was taken.
    if (Cancelled())
      ShowFeedback(
          FLanguage->TranslateToQ("FeedbackCancelled").arg(FLanguage->TranslateToQ(FActivity)) +
          ". " + FLanguage->TranslateToQ("WriteGroupsTaken").arg(GroupNames(result.Landed)));
    else
      FMessages.ShowMessage(FromQ(text));
    return;
  }
  text += "\n\n" + FLanguage->TranslateToQ("AskReadBackAfterWrite");
  if (FMessages.AskYesNo(FLanguage->Translate("Confirm"), FromQ(text)))
    ReadBackAfterWrite(groups, result);
}

void TMainFormFrm::ReadBackAfterWrite(const std::vector<TPacketDataArray>& groups,
                                      const TWriteResult& result) {
  // The editors keep the user's values; what the device holds becomes what
  // the marks compare with.
  const TSettingValues wanted = CurrentValues();
  // The group it may have taken may have brought a new access code: that
  // one is tried first, as it is in force when the device took it.
  std::vector<std::string> codes{SessionAccessCode};
  const char* uncertain =
      std::find(std::begin(kSettingsGroups), std::end(kSettingsGroups), result.Uncertain);
  const std::size_t index = static_cast<std::size_t>(uncertain - std::begin(kSettingsGroups));
  if (index < groups.size())
    for (const TPacketData& item : groups[index])
      if (item.Code == kAccessCodeParameter && !item.Value.empty() &&
          AccessCodeAsSent(item.Value) != SessionAccessCode)
        codes.insert(codes.begin(), AccessCodeAsSent(item.Value));
  ShowWaitWindow("WaitRead");
  bool read = false;
  for (const std::string& code : codes) {
    read = FSession->Read(code, false);
    if (read) SessionAccessCode = code;
    if (read || FSession->ResultKey() != "ErrorWrongPassword") break;
  }
  if (!read) {
    ReportFailedRead();
    return;
  }
  TakeBaseline();
  for (const auto& [code, value] : wanted) FParams->SetByCode(code, value);
  UpdateChangeMarks();
}

// ---------------------------------------------------------------- connecting

void TMainFormFrm::ConnectDisconnectBtnClick() {
  TCommandScope command(*this);
  if (MainComPort->IsOpen()) {
    if (!MayDropChanges(TDropKind::Replaced)) return;
    // Discarded: the editors show what the device holds again.
    if (FMarks.Baseline() && FMarks.Unwritten(CurrentValues())) {
      for (const auto& [code, value] : *FMarks.Baseline()) FParams->SetByCode(code, value);
      UpdateChangeMarks();
    }
    DisconnectPort();
  } else {
    ConnectPort();
  }
}

void TMainFormFrm::ConnectPort() {
  // No port was there at the first start: where to choose one, not a failure.
  if (MainComPort->PortName().trimmed().isEmpty()) {
    ShowTranslated("ErrorNoPortChosen");
    return;
  }
  if (!FSession->Connect()) {
    // Lacking the permission has a fix of its own, and says so.
    ShowPortMessage(FSession->ResultKey());
    return;
  }
  try {
    ConnectDisconnectBtn->setText(FLanguage->TranslateToQ("Disconnect"));
    UpdateConnectionState(true);
  } catch (...) {
    ShowTranslated("ErrorOpenComport");
  }
}

void TMainFormFrm::DisconnectPort() {
  try {
    FSession->Disconnect();
    ConnectDisconnectBtn->setText(FLanguage->TranslateToQ("Connect"));
    UpdateConnectionState(false);
    DropBaseline(true);
  } catch (...) {
    ShowTranslated("ErrorCloseComport");
  }
}

void TMainFormFrm::PortFailed(const QString&) {
  // A refused setting leaves the port open; only a port that closed under
  // the connection (the adapter was pulled) ends it.
  if (!FConnected || MainComPort->IsOpen()) return;
  FSession->ConnectionLost();
  ConnectDisconnectBtn->setText(FLanguage->TranslateToQ("Connect"));
  UpdateConnectionState(false);
  DropBaseline(true);
  // A running command says it itself when it ends.
  if (!CommandRunning()) PostDeferredMessage(ConnectionLostText());
}

void TMainFormFrm::UpdateConnectionState(bool connected) {
  FConnected = connected;
  StatusBtn->setEnabled(connected);
  ReadBtn->setEnabled(connected);
  WriteBtn->setEnabled(false);  // until a read, restore or write succeeds
  if (connected) {
    ConnectedLab->setText(FLanguage->TranslateToQ("Connected"));
    DevicesMenuMmi->setEnabled(false);
    StatusBtnClick();
    // A status query the user cancelled ends the sequence: no read follows.
    const bool cancelled = FSession->ResultKey() == "CommandCancelled";
    const std::string generation = std::to_string(FSession->Identity().Generation);
    // The same generation keeps the editors: a file opened before
    // connecting is still there for the read's question.
    if (!cancelled && generation != "0" && generation != FInterfaceVersion) {
      if (!MayDropChanges(TDropKind::GenerationChanges)) {
        DisconnectPort();
        return;
      }
      ApplyInterfaceVersion(generation);
    }
    ShowStatusInfo();
    if (!cancelled && FConnectionSettings->GetReadAfterConnect() &&
        ReadBtn->isEnabledTo(ButtonsPnl) && FConnected)
      ReadBtnClick();
  } else {
    ConnectedLab->setText(FLanguage->TranslateToQ("Disconnected"));
    DevicesMenuMmi->setEnabled(true);
    // No device is there to describe: its details go with it.
    for (TPanel* panel : {StatusDevPanel, StatusSNPanel, StatusVerPanel}) panel->SetCaption({});
  }
  // The Restore button of the frame active now runs the restore.
  disconnect(FRestoreConnection);
  FRestoreConnection = connect(FConnectionSettings->RestoreBtn, &QPushButton::clicked, this,
                               [this] { RestoreBtnClick(); });
  FConnectionSettings->RestoreBtn->setEnabled(FConnected);
  FirmwareFra->SetConnected(FConnected);
}

void TMainFormFrm::DeviceAborted() {
  if (FConnected) DisconnectPort();
  PostDeferredMessage(FLanguage->Translate("AbortReceived"));
}

// ---------------------------------------------------------------- commands

void TMainFormFrm::StatusBtnClick() {
  TCommandScope command(*this);
  ShowWaitWindow("WaitStatus");
  TDeviceIdentity identity;
  if (!FSession->Status(identity) && FConnected && !FCloseRequested) {
    if (Cancelled())
      ShowCancelled();
    else
      ShowResultKey();
  }
  FirmwareFra->SetConnected(FConnected);  // the device's version beside the file's
}

void TMainFormFrm::ReadBtnClick() {
  ReadFromDevice(false);
}

void TMainFormFrm::WriteBtnClick() {
  WriteToDevice();
}

void TMainFormFrm::RestoreBtnClick() {
  TCommandScope command(*this);
  if (!FMessages.AskYesNo(FLanguage->Translate("Confirm"), FLanguage->Translate("ConfirmReset")))
    return;
  ReadFromDevice(true);
}

bool TMainFormFrm::AskAccessCode(std::string& code, bool& remember) {
  TCommandScope command(*this);
  TAccessCodeFrm dialog(*FLanguage, FMessages);
  FLanguage->RegisterForm(&dialog);
  dialog.SetAccessCode(code);
  dialog.SetRemember(remember);
  FOpenDialog = &dialog;
  const bool confirmed = FServices.Modal->Run(dialog) == QDialog::Accepted && !FCloseRequested;
  FOpenDialog = nullptr;
  if (confirmed) {
    code = dialog.GetAccessCode();
    remember = dialog.GetRemember();
  }
  FLanguage->UnregisterForm(&dialog);
  return confirmed;
}

bool TMainFormFrm::TakeAccessCode(bool& skipDialog, bool& remember) {
  // Remember ticked before any code was confirmed (a first run) remembers
  // nothing yet: the dialog asks, offering the built-in code.
  const bool remembered = FConnectionSettings->SaveAccessCode() && !SessionAccessCode.empty();
  std::string code = remembered ? SessionAccessCode : kDefaultAccessCode;
  const bool ask = !(skipDialog && remembered);
  skipDialog = false;
  if (ask && !AskAccessCode(code, remember)) return false;
  SessionAccessCode = code;
  FConnectionSettings->SetSaveAccessCode(remember);
  return true;
}

void TMainFormFrm::SettingsLoadedHere() {
  TakeBaseline();
  SetSettingsLoaded(true);
  // The page the user is on stays: what was read or written is looked at there.
}

void TMainFormFrm::ReadFromDevice(bool restore) {
  TCommandScope command(*this);
  // A restore has asked its own question already.
  if (!restore && !MayDropChanges(TDropKind::DeviceReplaces)) return;
  // A restore tries the session's code first, without asking; after a
  // failure it asks, as a read does, so that it cannot repeat forever.
  bool skipDialog = restore || FConnectionSettings->SaveAccessCode();
  bool remember = FConnectionSettings->SaveAccessCode();
  TPacketArray transfer;
  for (bool first = true;; first = false) {
    if (!(restore && first) && !TakeAccessCode(skipDialog, remember)) return;
    ShowWaitWindow(restore ? "WaitRestore" : "WaitRead");
    transfer.clear();
    if (FSession->Read(SessionAccessCode, restore, &transfer)) break;
    if (!ReportFailedRead()) return;
    if (restore) skipDialog = false;
  }
  // A restore brought the factory access code back with the rest: the next
  // command must send that one, as after a write of a new code.
  if (restore) {
    for (const TPacket& packet : transfer)
      for (const TPacketData& item : packet.Data)
        if (item.Code == kAccessCodeParameter && !item.Value.empty())
          SessionAccessCode = AccessCodeAsSent(item.Value);
  }
  SettingsLoadedHere();
  const QString serial = ToQ(FSession->Identity().Serial);
  ShowFeedback(restore ? FLanguage->TranslateToQ("FeedbackRestored").arg(serial)
                       : FLanguage->TranslateToQ("FeedbackRead")
                             .arg(static_cast<int>(CurrentValues().size()))
                             .arg(serial));
}

void TMainFormFrm::WriteToDevice() {
  TCommandScope command(*this);
  std::vector<TPacketDataArray> groups;
  for (char group : kSettingsGroups) groups.push_back(Gather(group));
  // A value the device must not get (a file's five-digit access code, a text
  // too long) is never sent: the user corrects it first.
  const QStringList broken = BrokenValues(groups, FInterfaceVersion == "2" ? 2 : 1, *FLanguage);
  if (!broken.isEmpty()) {
    FMessages.ShowMessage(
        FromQ(FLanguage->TranslateToQ("WriteRefusedBrokenRules").arg(broken.join('\n'))));
    return;
  }
  if (!ShowPhonesAsStored()) return;
  // A group too long for one packet is refused before the code is asked.
  if (!TDeviceSession::GroupsFit(groups)) {
    ShowTranslated("ErrorSettingsTooLarge");
    return;
  }
  bool skipDialog = FConnectionSettings->SaveAccessCode();
  bool remember = skipDialog;
  for (;;) {
    if (!TakeAccessCode(skipDialog, remember)) return;
    ShowWaitWindow("WaitWrite");
    const std::uint32_t start = FServices.Pump->Ticks();
    TWriteResult result;
    const bool written = FSession->Write(SessionAccessCode, groups, result);
    if (written) {
      const auto sent = std::count_if(groups.begin(), groups.end(),
                                      [](const TPacketDataArray& g) { return !g.empty(); });
      ShowFeedback(FLanguage->TranslateToQ("FeedbackWrote")
                       .arg(static_cast<int>(result.Landed.size()))
                       .arg(static_cast<int>(sent)));
    }
    // The device took a new access code: the next command must send it.
    if (!result.WrittenCode.empty()) SessionAccessCode = AccessCodeAsSent(result.WrittenCode);
    if (DebugMemoVisible())
      DebugMemoAdd("Total settings write time: " +
                   std::to_string(static_cast<std::uint32_t>(FServices.Pump->Ticks() - start)));
    if (written) break;
    // What the device took is its own now, whatever came after it.
    TakeWritten(groups, result.Landed);
    if (CommandMustEnd()) return;
    if (!result.Landed.empty() || result.Uncertain) {
      ReportPartlyWritten(groups, result);
      return;
    }
    if (Cancelled()) {  // nothing had left
      ShowCancelled();
      return;
    }
    ShowResultKey();
    ShowTranslated("ErrorSettingsWriteFailed");
    if (FSession->ResultKey() != "ErrorWrongPassword") return;
  }
  SettingsLoadedHere();
}
