/*
 * Shows messages, questions and file dialogs with Qt's standard boxes, parented to FParent. The
 * yes/no boxes run through exec directly, while AskChoice and the file dialogs go through FRunner,
 * which tests may replace. File dialogs open in StartFolder. RememberFolder writes the chosen
 * file's folder to the hive, so the next StartFolder, in this run or a later one, opens there.
 */
#include "platform/WidgetMessageService.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <utility>

#include "platform/Text.h"

void TWidgetMessageService::ShowMessage(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), ToQ(text), QMessageBox::Ok,
                  FParent);
  box.exec();
}

bool TWidgetMessageService::AskYesNo(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::Question, ToQ(caption), ToQ(text),
                  QMessageBox::Yes | QMessageBox::No, FParent);
  // No is the default, so Enter alone does not say yes.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

TMessageService::TAnswer TWidgetMessageService::AskYesNoCancel(const std::string& caption,
                                                               const std::string& text) {
  QMessageBox box(QMessageBox::Question, ToQ(caption), ToQ(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, FParent);
  // Cancel is both the default and the escape button, so Enter or Esc leaves things as they are.
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  // Any result but Yes or No counts as Cancel.
  switch (box.exec()) {
    case QMessageBox::Yes:
      return TAnswer::Yes;
    case QMessageBox::No:
      return TAnswer::No;
    default:
      return TAnswer::Cancel;
  }
}

TMessageService::TAnswer TWidgetMessageService::AskChoice(const std::string& caption,
                                                          const std::string& text,
                                                          const TChoiceButtons& buttons) {
  QMessageBox box(QMessageBox::Question, ToQ(caption), ToQ(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, FParent);
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  const std::pair<QMessageBox::StandardButton, const std::string*> captions[] = {
      {QMessageBox::Yes, &buttons.Yes},
      {QMessageBox::No, &buttons.No},
      {QMessageBox::Cancel, &buttons.Cancel}};
  for (const auto& [button, text] : captions)
    if (!text->empty()) box.button(button)->setText(ToQ(*text));
  // The runner's result is not used; only the clicked button counts, below.
  FRunner->Run(box);
  // The button clicked decides; closed any other way, the user stays.
  const QAbstractButton* clicked = box.clickedButton();
  if (clicked && clicked == box.button(QMessageBox::Yes)) return TAnswer::Yes;
  if (clicked && clicked == box.button(QMessageBox::No)) return TAnswer::No;
  return TAnswer::Cancel;
}

std::optional<QString> TWidgetMessageService::OpenFileName(const TFileDialogOptions& options) {
  return RunFileDialog(options, false);
}

std::optional<QString> TWidgetMessageService::SaveFileName(const TFileDialogOptions& options) {
  return RunFileDialog(options, true);
}

QString TWidgetMessageService::StartFolder(const TFileDialogOptions& options) {
  // A folder the caller names wins even when it no longer exists.
  if (!options.InitialDir.isEmpty()) return options.InitialDir;
  TRegistry registry(FHive);
  if (registry.OpenKey(kFolderKey, false)) {
    // Text in the registry is 8-bit, in the system's code page.
    if (const std::optional<std::string> last = registry.ReadString(kLastFolderValue)) {
      // Example: a stored folder that has since been deleted fails isDir, and the documents folder
      // is tried next.
      const QString folder = QString::fromLocal8Bit(last->c_str());
      if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    }
  }
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

void TWidgetMessageService::RememberFolder(const QString& fileName) {
  // Native separators, so the stored value reads as a Windows path, for example C:\Data rather
  // than C:/Data.
  const QString folder = QDir::toNativeSeparators(QFileInfo(fileName).absolutePath());
  const QByteArray text = folder.toLocal8Bit();
  // A folder the code page cannot spell would not be found again.
  if (QString::fromLocal8Bit(text) != folder) return;
  TRegistry registry(FHive);
  if (registry.OpenKey(kFolderKey, true))
    registry.WriteString(kLastFolderValue, text.toStdString());
}

std::optional<QString> TWidgetMessageService::RunFileDialog(const TFileDialogOptions& options,
                                                            bool save) {
  // StartFolder runs before the dialog is built and may read the hive.
  QFileDialog dialog(FParent, ToQ(options.Title), StartFolder(options), ToQtFilter(options.Filter));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // A save dialog always accepts a new name; FileMustExist counts for opening only.
  dialog.setFileMode(!save && (options.Flags & TFileDialogOptions::FileMustExist)
                         ? QFileDialog::ExistingFile
                         : QFileDialog::AnyFile);
  dialog.setDefaultSuffix(ToQ(options.DefaultExt));
  // Qt asks before overwriting by default; without OverwritePrompt in the flags, that question is
  // turned off.
  if (!(options.Flags & TFileDialogOptions::OverwritePrompt))
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setSizeGripEnabled(options.Flags & TFileDialogOptions::EnableSizing);
  // A file name is suggested only when saving; an open dialog starts with none selected.
  if (save && !options.FileName.isEmpty()) dialog.selectFile(options.FileName);
  // Rejected, or accepted with nothing selected: no file is returned and no folder is remembered.
  if (FRunner->Run(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  const QString chosen = dialog.selectedFiles().constFirst();
  RememberFolder(chosen);
  return chosen;
}
