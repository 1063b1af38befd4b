// The compare view of the main window: the device's, the editors' and the
// file's values as the user knows them, and values taken from the device or
// the file into the editors.
#include "app/CompareDialog.h"
#include "app/Main.h"

void TMainFormFrm::CompareMenuMmiClick() {
  if (CommandRunning()) return;
  TCommandScope dialog(*this);
  TDeviceLists lists;
  lists.PanelTypes = ListEntries(FPanelTypeList);
  lists.SmsLanguages = ListEntries(FSmsLanguageList);
  TQLanguage& language = *FLanguage;
  const TShownValues shown(
      FInterfaceVersion == "2" ? 2 : 1,
      TWords([&language](const std::string& key) { return language.TranslateToQ(key); }), lists);
  const TSettingValues current = CurrentValues();
  const TSettingValues* device = FMarks.Baseline() ? &*FMarks.Baseline() : nullptr;
  const TSettingValues* file = FFileValues ? &*FFileValues : nullptr;
  TCompareFrm compare(language, shown, CompareRows(shown, device, current, file), device != nullptr,
                      file != nullptr, this);
  compare.Take = [this](const std::string& code, const std::string& value) {
    return TakeIntoEditors(code, value);
  };
  FLanguage->RegisterForm(&compare);
  FServices.Modal->Run(compare);
  FLanguage->UnregisterForm(&compare);
}

TSettingValues TMainFormFrm::TakeIntoEditors(const std::string& code, const std::string& value) {
  FParams->SetByCode(code, value);
  // A panel type or SMS language is chosen in its list only when the list is
  // filled, as after Open.
  if (code == "013") FPanelTypeSel->FillPanelTypes(&FPanelTypeList);
  if (code == "026") FSmsLanguageSel->FillSmsLanguages(&FSmsLanguageList);
  UpdateChangeMarks();
  return CurrentValues();
}
