// Settings files of the main window: Save, Open and Open last; and the
// window's side of the firmware page.
#include <QFileInfo>

#include "app/Main.h"
#include "app/ValueRuleBinding.h"
#include "platform/Text.h"

QPushButton* TMainFormFrm::FirmwareStartButton() const {
  return FirmwareFra->StartBtn;
}

void TMainFormFrm::FirmwareFraBrowseFirmFileBtnClick() {
  TCommandScope dialog(*this);
  FirmwareFra->BrowseFirmFileBtnClick();
}

void TMainFormFrm::FirmwareUploaded() {
  // The device may run the other generation now: the window follows it, and
  // settings read before belong to the old one.
  const int generation = FSession->Identity().Generation;
  if (generation == 0 || std::to_string(generation) == FInterfaceVersion) return;
  ApplyInterfaceVersion(std::to_string(generation));
  SetSettingsLoaded(false);
  WriteBtn->setEnabled(false);
  disconnect(FRestoreConnection);
  FRestoreConnection = connect(FConnectionSettings->RestoreBtn, &QPushButton::clicked, this,
                               [this] { RestoreBtnClick(); });
  FConnectionSettings->RestoreBtn->setEnabled(FConnected);
  ShowPage(FirmwareTbs);
}

void TMainFormFrm::SaveBtnClick() {
  TCommandScope command(*this);
  const std::optional<QString> name = FMessages.SaveFileName(SaveSettingsDialog);
  if (!name) return;
  if (!FSettingsFile->Save(*name, GatherGroups(*FParams))) {
    ShowTranslated("ErrorSaveSettings");
    return;
  }
  FMarks.SetSaved(CurrentValues());
  UpdateChangeMarks();  // without a device the file is what they are compared with
  FShownFile = *name;
  ShowFeedback(FLanguage->TranslateToQ("FeedbackSaved").arg(QFileInfo(*name).fileName()));
}

TPacketArray TMainFormFrm::LoadSettingsFile(const QString& name) {
  // As vx8cli reads a file: UTF-8 when it is valid UTF-8, else the device's
  // code page. Why a file cannot be opened is said here.
  TPacketArray groups;
  std::string error;
  TTextFault fault;
  if (FSettingsFile->LoadText(name, groups, error, nullptr, &fault)) return groups;
  if (fault.Line == 0) {
    ShowTranslated("ErrorLoadSettings");
    return {};
  }
  // The message box holds the device's code page only: the character is
  // named by its number.
  const QList<uint> ucs4 = fault.Character.toUcs4();
  const QString character =
      QString("U+%1").arg(ucs4.isEmpty() ? 0 : ucs4.front(), 4, 16, QChar('0')).toUpper();
  FMessages.ShowMessage(FromQ(FLanguage->TranslateToQ("ErrorLoadSettingsCharacter")
                                  .arg(fault.Line)
                                  .arg(fault.Column)
                                  .arg(character)));
  return {};
}

void TMainFormFrm::OpenBtnClick() {
  TCommandScope command(*this);
  if (!MayDropChanges(TDropKind::Replaced)) return;
  const std::optional<QString> name = FMessages.OpenFileName(OpenSettingsDialog);
  if (name) OpenSettingsFile(*name);
}

void TMainFormFrm::OpenSettingsFile(const QString& name) {
  TCommandScope command(*this);
  const TPacketArray groups = LoadSettingsFile(name);
  if (groups.empty()) return;
  FLastSettingsFile = name;
  OpenLastBtn->setEnabled(!FLastSettingsFile.isEmpty());
  for (const TPacket& packet : groups) StorePacket(packet);
  FPanelTypeSel->FillPanelTypes(&FPanelTypeList);
  FSmsLanguageSel->FillSmsLanguages(&FSmsLanguageList);
  FileTaken(name, groups);
  ShowSettingsFileNotes(groups);
}

void TMainFormFrm::OpenLastBtnClick() {
  TCommandScope command(*this);
  if (!MayDropChanges(TDropKind::Replaced)) return;
  const TPacketArray groups = LoadSettingsFile(FLastSettingsFile);
  if (groups.empty()) return;
  for (const TPacket& packet : groups) StorePacket(packet);
  // As Open does: the file's panel type and SMS language are chosen now.
  FPanelTypeSel->FillPanelTypes(&FPanelTypeList);
  FSmsLanguageSel->FillSmsLanguages(&FSmsLanguageList);
  FileTaken(FLastSettingsFile, groups);
  ShowSettingsFileNotes(groups);
}

// The values the user should look at before a write: one message.
void TMainFormFrm::ShowSettingsFileNotes(const TPacketArray& groups) {
  const std::string notes = SettingsFileNotes(groups, FInterfaceVersion == "2" ? 2 : 1, *FLanguage);
  if (!notes.empty()) FMessages.ShowMessage(notes);
}
