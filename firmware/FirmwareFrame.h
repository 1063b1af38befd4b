#pragma once
// The firmware page: pick a firmware file (checked and cut into packets at
// once) and upload it to the connected device, with progress as the packets
// are acknowledged.

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <functional>
#include <string>

#include "firmware/Q_Firmware.h"
#include "i18n/Q_Language.h"
#include "link/DeviceSession.h"
#include "platform/MessageService.h"

class TFirmwareFra : public QFrame {
  Q_OBJECT

 public:
  explicit TFirmwareFra(QWidget* parent = nullptr);

  // What the page works with; the window sets them once.
  TDeviceSession* Session = nullptr;
  TMessageService* Messages = nullptr;
  TQLanguage* Language = nullptr;
  std::function<std::string()> AccessCode;  // the session's access code
  std::function<void(bool busy)> OnBusy;
  // After firmware was written: the device may run another generation now.
  std::function<void()> OnUploaded;
  // What the window says of a connection that went: it names a device server
  // and its reason, as the window's own messages do. Unset: "NoConnectionToObject".
  std::function<std::string()> ConnectionLostText;

  // Picks and loads a file; a file that does not load leaves no firmware.
  void BrowseFirmFileBtnClick();
  // Uploads the loaded firmware and says how it went. Whatever happens, the
  // page ends in the loaded state and the window is told it is no longer busy.
  void StartBtnClick();
  void SetBusy(bool busy);
  // Start needs a connection as well as a firmware; the device's version is
  // shown beside the file's.
  void SetConnected(bool connected);
  // Writes the program's lines again, in the loaded language: the file's
  // and the device's versions, and the progress (none before an upload).
  void ShowProgress();
  const TFirmware& Firmware() const { return FFirmware; }

  QLabel* OpenFirmwareFileLab;
  QLineEdit* FirmwareFileNameLab;
  QPushButton* BrowseFirmFileBtn;
  QLabel* FirmwareUpdateLab;
  QPushButton* StartBtn;
  QLabel* ProgressLab;
  QProgressBar* FirmwareUpdateGauge;
  QLabel* NoLangProgressLab;      // packets done and time left; set by the program
  QLabel* NoLangFirmwareInfoLab;  // the file's and the device's versions; set by the program
  TFileDialogOptions OpenDialog;

 private:
  void ShowUploadProgress(const TUploadProgress& progress);
  void Show(const std::string& key);
  void ShowConnectionLost();
  QString Tr(const char* key, const char* fallback) const;
  // Asks what the checks leave to the user; false when nothing is to be sent.
  bool Confirm(const TUploadPlan& plan, TUploadPermission& permission);
  void ShowInfo();
  void UpdateStart();

  TFirmware FFirmware;
  int FSecondsLeft = -1;  // of the progress shown; -1 while none is
  bool FConnected = false, FBusy = false;
  // The last upload that wrote: versions and seconds; none while From is empty.
  std::string FWrittenFrom, FWrittenTo;
  int FWrittenSeconds = -1;
};
