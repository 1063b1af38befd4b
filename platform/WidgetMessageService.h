#pragma once
// The message service on Qt's standard dialogs.

#include <QPointer>
#include <QWidget>

#include "platform/MessageService.h"
#include "platform/ModalRunner.h"
#include "platform/Registry.h"

class TWidgetMessageService : public TMessageService {
 public:
  // The folder a file dialog last took a file from, kept for the next start.
  static constexpr const char* kFolderKey = "Software\\VX8config";
  static constexpr const char* kLastFolderValue = "LastFolder";

  // The hive keeps the last folder; tests give their own, and a runner that
  // looks at the dialog instead of showing it.
  explicit TWidgetMessageService(QWidget* parent = nullptr, TRegistryHive& hive = CurrentUserHive(),
                                 TModalRunner* runner = nullptr)
      : FParent(parent), FHive(hive), FRunner(runner ? runner : &FExec) {}
  void SetParent(QWidget* parent) { FParent = parent; }

  void ShowMessage(const std::string& text) override;
  bool AskYesNo(const std::string& caption, const std::string& text) override;
  TAnswer AskYesNoCancel(const std::string& caption, const std::string& text) override;
  TAnswer AskChoice(const std::string& caption, const std::string& text,
                    const TChoiceButtons& buttons) override;
  std::optional<QString> OpenFileName(const TFileDialogOptions& options) override;
  std::optional<QString> SaveFileName(const TFileDialogOptions& options) override;

  // Where a file dialog opens: the folder the caller names, else the last one
  // a file was taken from while it still exists, else the user's documents.
  // Never the current folder, which is the program's own (not writable) when
  // it is started from the Start menu.
  QString StartFolder(const TFileDialogOptions& options);

 private:
  std::optional<QString> RunFileDialog(const TFileDialogOptions& options, bool save);
  void RememberFolder(const QString& fileName);

  QPointer<QWidget> FParent;
  TRegistryHive& FHive;
  TExecModalRunner FExec;
  TModalRunner* FRunner;
};
