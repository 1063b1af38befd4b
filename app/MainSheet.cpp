// The configuration sheet of the main window: what the editors show, printed
// through a preview or written as a PDF, in the window's language.
#include <QDir>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "app/Main.h"
#include "platform/Text.h"
#include "sheet/ConfigSheet.h"

namespace {

// A file name from what a device or a file says: letters, digits and a few
// signs only, so no folder, device or hidden file comes of it.
QString SafeName(const QString& given) {
  QString name;
  for (const QChar c : given)
    name += (c.isLetterOrNumber() && c.unicode() < 128) || c == '-' || c == '_' ? c : QChar('_');
  return name;
}

// The sheet's texts in the window's language.
TWords WordsOf(TQLanguage& language) {
  return TWords([&language](const std::string& key) { return language.TranslateToQ(key); });
}

}  // namespace

TSheetInput TMainFormFrm::SheetInput() const {
  TSheetInput input;
  input.Generation = FInterfaceVersion == "2" ? 2 : 1;
  input.Settings = CurrentValues();
  // Marked as the editors are: against what the device holds.
  input.Device = FMarks.Baseline();
  input.Lists.PanelTypes = ListEntries(FPanelTypeList);
  input.Lists.SmsLanguages = ListEntries(FSmsLanguageList);
  if (FConnected) {
    const TDeviceIdentity& device = FSession->Identity();
    input.DeviceType = device.Device;
    input.Serial = device.Serial;
    input.Version = device.Version;
  }
  input.Made = QDateTime::currentDateTime();
  // The installer's name and the site are lines to fill in by hand.
  input.Source = FLanguage->TranslateToQ("SheetSourceEditors");
  return input;
}

QString TMainFormFrm::SheetFileName() const {
  QString name;
  if (FConnected) name = SafeName(ToQ(FSession->Identity().Serial));
  if (name.isEmpty() && !FShownFile.isEmpty())
    name = SafeName(QFileInfo(FShownFile).completeBaseName());
  if (name.isEmpty()) name = SafeName(FLanguage->TranslateToQ("SheetTitle"));
  return name + ".pdf";
}

int TMainFormFrm::PrintSheet(QPrinter& printer) {
  const TConfigSheet sheet(SheetInput(), WordsOf(*FLanguage));
  printer.setDocName(sheet.Title());
  return sheet.Print(printer);
}

void TMainFormFrm::PrintMenuMmiClick() {
  if (CommandRunning()) return;
  TCommandScope dialog(*this);
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(TConfigSheet::PageLayout());
  QPrintPreviewDialog preview(&printer, this);
  preview.setObjectName("PrintPreviewFrm");
  preview.setWindowTitle(FLanguage->TranslateToQ("SheetTitle"));
  preview.resize(820, 900);
  bool failed = false;
  connect(&preview, &QPrintPreviewDialog::paintRequested, this,
          [this, &failed](QPrinter* target) { failed = PrintSheet(*target) == 0 || failed; });
  FServices.Modal->Run(preview);
  if (failed) ShowTranslated("ErrorPrintSheet");
}

void TMainFormFrm::ExportPdfMenuMmiClick() {
  if (CommandRunning()) return;
  TCommandScope command(*this);
  TFileDialogOptions options = ExportPdfDialog;
  options.Title = FLanguage->Translate("ExportPdfTitle");
  options.FileName = SheetFileName();
  const std::optional<QString> name = FMessages.SaveFileName(options);
  if (!name) return;
  const TConfigSheet sheet(SheetInput(), WordsOf(*FLanguage));
  QString why;
  // A folder or a device is never replaced; the sheet's library says so in
  // words of its own, the user in theirs.
  const QFileInfo target(*name);
  bool written = false;
  if (target.exists() && !target.isFile())
    why = FLanguage->TranslateToQ("SheetNotAFile");
  else
    written = sheet.WritePdf(*name, why);
  if (!written) {
    FMessages.ShowMessage(
        FromQ(FLanguage->TranslateToQ("ErrorExportPdf").arg(QDir::toNativeSeparators(*name), why)));
    return;
  }
  ShowFeedback(FLanguage->TranslateToQ("FeedbackExported").arg(target.fileName()));
}
