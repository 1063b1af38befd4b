// Settings files of the main window: Save, Open and Open last; and the
// window's side of the firmware page.
#include "app/Main.h"
#include "app/ValueRuleBinding.h"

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
  if (!FSettingsFile->Save(*name, GatherGroups(*FParams))) ShowTranslated("ErrorSaveSettings");
}

void TMainFormFrm::OpenBtnClick() {
  TCommandScope command(*this);
  const std::optional<QString> name = FMessages.OpenFileName(OpenSettingsDialog);
  if (name) OpenSettingsFile(*name);
}

void TMainFormFrm::OpenSettingsFile(const QString& name) {
  TCommandScope command(*this);
  const TPacketArray groups = FSettingsFile->Load(name);
  if (groups.empty()) {
    ShowTranslated("ErrorLoadSettings");
    return;
  }
  FLastSettingsFile = name;
  OpenLastBtn->setEnabled(!FLastSettingsFile.isEmpty());
  for (const TPacket& packet : groups) StorePacket(packet);
  FPanelTypeSel->FillPanelTypes(&FPanelTypeList);
  FSmsLanguageSel->FillSmsLanguages(&FSmsLanguageList);
  ShowSettingsFileNotes(groups);
}

void TMainFormFrm::OpenLastBtnClick() {
  TCommandScope command(*this);
  const TPacketArray groups = FSettingsFile->Load(FLastSettingsFile);
  if (groups.empty()) {
    ShowTranslated("ErrorLoadSettings");
    return;
  }
  for (const TPacket& packet : groups) StorePacket(packet);
  // As Open does: the file's panel type and SMS language are chosen now.
  FPanelTypeSel->FillPanelTypes(&FPanelTypeList);
  FSmsLanguageSel->FillSmsLanguages(&FSmsLanguageList);
  ShowSettingsFileNotes(groups);
}

// The values the user should look at before a write: one message.
void TMainFormFrm::ShowSettingsFileNotes(const TPacketArray& groups) {
  const std::string notes = SettingsFileNotes(groups, FInterfaceVersion == "2" ? 2 : 1, *FLanguage);
  if (!notes.empty()) FMessages.ShowMessage(notes);
}
