// The window's records: where they go (the Program settings' database), what
// is said when they cannot go there, the status bar's count of entries that
// wait, and a configuration of the History put back into the editors.
#include "app/Main.h"

#include <QPointer>

#include "platform/Text.h"

void TMainFormFrm::StartRecords() {
  FSender.reset();
  FRecords->Start(FDatabase);
  // Entries wait on this PC; a thread of their own takes them to the server.
  if (FRecords->HasShared()) {
    FSender = std::make_unique<TOutboxSender>(*FRecords);
    QPointer<TMainFormFrm> window(this);
    FSender->Tried = [window](int) {
      QMetaObject::invokeMethod(
          window, [window] { window->ShowRecordsState(); }, Qt::QueuedConnection);
    };
    FSender->Wake();
  }
  ShowRecordsState();
}

void TMainFormFrm::DatabaseEdtChange() {
  // A password is never kept or shown: libpq finds it (.pgpass, PGPASSWORD).
  const QString typed = DatabaseEdt->text().trimmed();
  const QString kept = WithoutPassword(typed);
  if (kept != DatabaseEdt->text()) DatabaseEdt->setText(kept);
  if (kept == FDatabase) return;
  FDatabase = kept;
  KeepPreferredDatabase(FDatabase);
  StartRecords();
  if (HistoryFra->isVisible()) HistoryFra->Reload();
}

void TMainFormFrm::RecordsNotice(TRecords::TNotice notice, const QString& where,
                                 const QString& reason) {
  const char* key = "JournalUnwritable";
  switch (notice) {
    case TRecords::TNotice::Unreachable:
      key = "RecordsUnreachable";
      break;
    case TRecords::TNotice::Unusable:
      key = "RecordsUnusable";
      break;
    case TRecords::TNotice::Unkept:
      key = "RecordsUnkept";
      break;
    case TRecords::TNotice::ImportFailed:
      key = "RecordsImportFailed";
      break;
    case TRecords::TNotice::Lost:
      break;
  }
  PostDeferredMessage(FromQ(FLanguage->TranslateToQ(key).arg(where, reason)));
  ShowRecordsState();
}

void TMainFormFrm::ShowRecordsState() {
  if (!FRecords) return;
  const int waiting = FRecords->HasShared() ? FRecords->Waiting() : 0;
  NoLangRecordsLab->setText(waiting > 0 ? FLanguage->TranslateToQ("RecordsWaiting").arg(waiting)
                                        : QString());
  NoLangRecordsLab->setToolTip(FLanguage->TranslateToQ("RecordsWhere").arg(FRecords->Shown()));
}

void TMainFormFrm::OpenConfiguration(const TJournalRow& row, const TConfiguration& configuration) {
  if (CommandRunning() || configuration.empty()) return;
  TCommandScope command(*this);
  const int generation = GenerationOf(row.Entry.Version);
  const std::string version = std::to_string(generation);
  if (generation != 0 && version != FInterfaceVersion) {
    // Another generation's settings never go to the device connected now.
    if (FConnected) {
      FMessages.ShowMessage(FromQ(FLanguage->TranslateToQ("HistoryOtherGeneration")
                                      .arg(generation)
                                      .arg(QString::fromStdString(FInterfaceVersion))));
      return;
    }
    if (!MayDropChanges(TDropKind::GenerationChanges)) return;
    ApplyInterfaceVersion(version);
  } else if (!MayDropChanges(TDropKind::Replaced)) {
    return;
  }
  // One packet per destination, as a settings file's groups: the settings,
  // then the device's lists where the window has none of its own yet.
  std::map<char, TPacket> groups;
  for (const auto& [code, value] : configuration) {
    if (code.empty()) continue;
    const char destination = code[0] == '6' || code[0] == '8' ? code[0] : '0';
    TPacket& packet = groups[destination];
    packet.Command = "F3";
    packet.Data.push_back({code, value});
  }
  for (const auto& [destination, packet] : groups) {
    if (destination == '6' && FPanelTypeList.Count() > 0) continue;
    if (destination == '8' && FSmsLanguageList.Count() > 0) continue;
    StorePacket(packet);
  }
  FPanelTypeSel->FillPanelTypes(&FPanelTypeList);
  FSmsLanguageSel->FillSmsLanguages(&FSmsLanguageList);
  // Kept in the records, as a file keeps its values: nothing is at risk,
  // and with a device read the marks show what a write would change.
  FMarks.SetSaved(CurrentValues());
  UpdateChangeMarks();
  QString time = ToQ(row.Entry.Time);
  time.replace('T', ' ').remove('Z');
  ShowFeedback(
      FLanguage->TranslateToQ("FeedbackConfigurationOpened").arg(ToQ(row.Entry.Serial), time));
  // The settings just put back, not the program's own page.
  ShowPageOfTree(FInterfaceVersion == "2" ? settingsTb1 : TextSMSReportingTbs);
}
