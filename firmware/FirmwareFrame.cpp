/*
 * Builds the firmware page and runs its two actions: picking a file, which loads and checks a
 * TFirmware, and Start, which confirms the session's upload plan with the user and then uploads
 * with live progress. FBusy, FConnected and the loaded firmware's packet count together decide
 * through UpdateStart whether Start is enabled. FWrittenFrom and FSecondsLeft decide what
 * ShowProgress writes: the last completed upload, the progress of a running one, or nothing.
 * Session and Messages must be set before the buttons do anything.
 */
#include "firmware/FirmwareFrame.h"

#include <QElapsedTimer>
#include <QGridLayout>

#include "platform/Text.h"

TFirmwareFra::TFirmwareFra(QWidget* parent)
    : QFrame(parent),
      OpenFirmwareFileLab(new QLabel(this)),
      FirmwareFileNameLab(new QLineEdit(this)),
      BrowseFirmFileBtn(new QPushButton(this)),
      FirmwareUpdateLab(new QLabel(this)),
      StartBtn(new QPushButton(this)),
      ProgressLab(new QLabel(this)),
      FirmwareUpdateGauge(new QProgressBar(this)),
      NoLangProgressLab(new QLabel(this)),
      NoLangFirmwareInfoLab(new QLabel(this)) {
  setObjectName("FirmwareFra");
  OpenFirmwareFileLab->setObjectName("OpenFirmwareFileLab");
  FirmwareFileNameLab->setObjectName("FirmwareFileNameLab");
  BrowseFirmFileBtn->setObjectName("BrowseFirmFileBtn");
  FirmwareUpdateLab->setObjectName("FirmwareUpdateLab");
  StartBtn->setObjectName("StartBtn");
  ProgressLab->setObjectName("ProgressLab");
  FirmwareUpdateGauge->setObjectName("FirmwareUpdateGauge");
  NoLangProgressLab->setObjectName("NoLangProgressLab");
  NoLangFirmwareInfoLab->setObjectName("NoLangFirmwareInfoLab");
  NoLangFirmwareInfoLab->setWordWrap(true);
  FirmwareFileNameLab->setReadOnly(true);
  OpenFirmwareFileLab->setBuddy(FirmwareFileNameLab);
  ProgressLab->setBuddy(FirmwareUpdateGauge);
  // Start stays off until UpdateStart sees a loaded firmware, a connection and no upload running.
  StartBtn->setEnabled(false);
  FirmwareUpdateGauge->setRange(0, 100);
  FirmwareUpdateGauge->setValue(0);
  for (QPushButton* b : {BrowseFirmFileBtn, StartBtn}) b->setMinimumWidth(110);
  OpenDialog = {"Open",
                "K4 Firmware (*.prg)|*.prg|All files (*.*)|*.*",
                "prg",
                TFileDialogOptions::HideReadOnly | TFileDialogOptions::NoChangeDir |
                    TFileDialogOptions::PathMustExist | TFileDialogOptions::FileMustExist |
                    TFileDialogOptions::EnableSizing,
                {},
                {}};

  // Rows 3 and 5 hold fixed 12-pixel gaps, and the stretch on row 9 keeps the widgets packed at
  // the top. Column 0 takes all the spare width, so the buttons in column 1 keep their minimum
  // width.
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setVerticalSpacing(8);
  layout->addWidget(OpenFirmwareFileLab, 0, 0, 1, 2);
  layout->addWidget(FirmwareFileNameLab, 1, 0);
  layout->addWidget(BrowseFirmFileBtn, 1, 1);
  layout->addWidget(NoLangFirmwareInfoLab, 2, 0, 1, 2);
  layout->addItem(new QSpacerItem(0, 12), 3, 0);
  layout->addWidget(FirmwareUpdateLab, 4, 0);
  layout->addWidget(StartBtn, 4, 1);
  layout->addItem(new QSpacerItem(0, 12), 5, 0);
  layout->addWidget(ProgressLab, 6, 0, 1, 2);
  layout->addWidget(FirmwareUpdateGauge, 7, 0, 1, 2);
  layout->addWidget(NoLangProgressLab, 8, 0, 1, 2);
  layout->setColumnStretch(0, 1);
  layout->setRowStretch(9, 1);
  connect(BrowseFirmFileBtn, &QPushButton::clicked, this, [this] { BrowseFirmFileBtnClick(); });
  connect(StartBtn, &QPushButton::clicked, this, [this] { StartBtnClick(); });
}

void TFirmwareFra::Show(const std::string& key) {
  // Without a language the key itself is shown. Without Messages nothing is shown at all.
  if (Messages) Messages->ShowMessage(Language ? Language->Translate(key) : key);
}

void TFirmwareFra::ShowConnectionLost() {
  if (!ConnectionLostText)
    Show("NoConnectionToObject");
  else if (Messages)
    Messages->ShowMessage(ConnectionLostText());
}

// Callers fill the result with .arg, so a translation must keep the same %n markers as the
// fallback text.
QString TFirmwareFra::Tr(const char* key, const char* fallback) const {
  return Language ? Language->TranslateToQ(key) : QString(fallback);
}

namespace {

// Generation 0 stands for unknown, so the caller's text is used. For example, 2 gives "VX8 v2.x".
QString GenerationName(int generation, const QString& unknown) {
  return generation ? QString("VX8 v%1.x").arg(generation) : unknown;
}

// For example, "0104" and "0105" give "0104 → 0105".
QString Versions(const std::string& from, const std::string& to) {
  return QString::fromStdString(from) + QString::fromUtf8(" \u2192 ") + QString::fromStdString(to);
}

}  // namespace

// A cancelled dialog returns before anything is reset, so the loaded firmware and the shown result
// stay as they were.
void TFirmwareFra::BrowseFirmFileBtnClick() {
  if (!Messages) return;
  const std::optional<QString> name = Messages->OpenFileName(OpenDialog);
  if (!name) return;
  StartBtn->setEnabled(false);
  // The last upload's result belongs to the file before: the page starts over.
  FWrittenFrom.clear();
  FSecondsLeft = -1;
  NoLangProgressLab->clear();
  FirmwareUpdateGauge->setValue(0);
  FirmwareFileNameLab->setText(*name);
  // LoadFromFile empties the firmware before loading. A failed load therefore leaves Count() at 0,
  // the info line empty and Start off, and only then is the error shown.
  const bool loaded = FFirmware.LoadFromFile(std::filesystem::path(name->toStdU16String()));
  ShowInfo();
  UpdateStart();
  if (!loaded) Show("BadFirmwareFile");
}

void TFirmwareFra::SetConnected(bool connected) {
  FConnected = connected;
  ShowInfo();
  UpdateStart();
}

void TFirmwareFra::UpdateStart() {
  StartBtn->setEnabled(!FBusy && FConnected && FFirmware.Count() > 0);
}

// Only the user's answers set fields in permission, and Upload receives them to override its own
// checks. Upgrade breaks out of the switch to the plain question.
bool TFirmwareFra::Confirm(const TUploadPlan& plan, TUploadPermission& permission) {
  if (!Messages) return false;
  const std::string caption = Language ? Language->Translate("Confirm") : "Confirm";
  const QString before = QString::fromStdString(plan.Before.empty() ? "?" : plan.Before);
  const QString after = QString::fromStdString(plan.After);
  const QString unknown = Tr("FirmwareUnknownGeneration", "an unknown generation");
  const QString device = GenerationName(plan.DeviceGeneration, unknown);
  const QString file = GenerationName(plan.FileGeneration, unknown);
  switch (plan.Check) {
    case TUploadCheck::Same:
      // As the device would answer: nothing is sent.
      Show("VersionOK");
      return false;
    case TUploadCheck::OtherGeneration:
      // The translated text puts %2 before %1. The .arg call fills %1 with the device's generation
      // and %2 with the file's.
      Messages->ShowMessage(
          FromQ(Tr("FirmwareOtherGeneration", "This firmware is for %2; the device is %1.")
                    .arg(device, file)));
      permission.GenerationChange = Messages->AskYesNo(
          caption, FromQ(Tr("FirmwareGenerationOverride", "Write %3 for %2 into %1 (%4) anyway?")
                             .arg(device, file, after, before)));
      return permission.GenerationChange;
    case TUploadCheck::Downgrade:
      permission.Downgrade = Messages->AskYesNo(
          caption, FromQ(Tr("FirmwareDowngrade", "Firmware %2 is older than %1. Write it?")
                             .arg(before, after)));
      return permission.Downgrade;
    case TUploadCheck::Upgrade:
      break;
  }
  return Messages->AskYesNo(
      caption, FromQ(Tr("FirmwareConfirm", "Write firmware %2 (now %1)?").arg(before, after)));
}

void TFirmwareFra::StartBtnClick() {
  if (!Session || !Session->Connected()) {
    // Start is off without a connection; a connection lost since says so.
    ShowConnectionLost();
    return;
  }
  // Planning compares against the device's version, so the status is asked again first and the
  // info line is redrawn with its answer.
  if (Session->Identity().Version.empty()) {
    // The checks need the device's version: a status the user cancelled left none.
    TDeviceIdentity identity;
    Session->Status(identity);
    ShowInfo();
  }
  TUploadPermission permission;
  // When Confirm returns false nothing is sent and the page is not marked busy.
  if (!Confirm(Session->PlanUpload(FFirmware), permission)) return;
  SetBusy(true);
  bool written = false;
  try {
    QElapsedTimer time;
    time.start();
    TUploadResult result;
    // With no AccessCode set, an empty code is sent. The callback runs for each progress report
    // and redraws the gauge and the progress line.
    const bool ok = Session->Upload(
        AccessCode ? AccessCode() : std::string(), FFirmware, permission,
        [this](const TUploadProgress& p) { ShowUploadProgress(p); }, result);
    // A successful upload that reports the device unchanged does not count as written, so neither
    // the written line nor OnUploaded follows.
    written = ok && !result.Unchanged;
    if (written) {
      // A non-empty FWrittenFrom switches ShowProgress to the written line. Elapsed time is
      // rounded to the nearest second: 12499 ms gives 12 s and 12500 ms gives 13 s.
      FWrittenFrom = result.Before.empty() ? "?" : result.Before;
      FWrittenTo = result.After.empty() ? ShownVersion(FFirmware.Version()) : result.After;
      FWrittenSeconds = static_cast<int>((time.elapsed() + 500) / 1000);
      ShowProgress();
    }
    if (ok) {
      // The session's own result key takes precedence over the generic message.
      Show(Session->ResultKey().empty() ? "FirmwareWritten" : Session->ResultKey());
    } else if (Session->ResultKey() == "NoConnectionToObject" && !Session->Connected()) {
      // The port went during the upload (a server gone names itself).
      ShowConnectionLost();
    } else {
      Show(Session->ResultKey().empty() ? "FirmwareNotWritten" : Session->ResultKey());
    }
  } catch (...) {
    SetBusy(false);  // never left busy; the application shows what went wrong
    throw;
  }
  // ShowInfo runs after the upload because the device may now report a different version.
  SetBusy(false);
  ShowInfo();
  if (written && OnUploaded) OnUploaded();
}

// FBusy is set before UpdateStart so that Start reflects it. Browse is disabled too, so the
// firmware cannot change during an upload.
void TFirmwareFra::SetBusy(bool busy) {
  FBusy = busy;
  UpdateStart();
  BrowseFirmFileBtn->setEnabled(!busy);
  if (OnBusy) OnBusy(busy);
}

void TFirmwareFra::ShowUploadProgress(const TUploadProgress& progress) {
  // The range comes from each report's Total, so the gauge counts packets rather than percent. For
  // example, Total 120 and Position 40 gives a third.
  FirmwareUpdateGauge->setRange(0, progress.Total);
  FirmwareUpdateGauge->setValue(progress.Position);
  // Clearing the last result lets the running progress replace it in the label.
  FWrittenFrom.clear();
  // Nothing is known of the pace before the first packet: no time left yet.
  FSecondsLeft = progress.SecondsLeft < 0 ? 0 : progress.SecondsLeft;
  ShowProgress();
}

// With no firmware loaded the label is emptied. The device line is added only when connected and
// the device's version is known.
void TFirmwareFra::ShowInfo() {
  QString text;
  if (FFirmware.Count() > 0) {
    const QString unknown = Tr("FirmwareUnknownGeneration", "an unknown generation");
    // The first .arg fills %1 and %2, and the next two fill %3 and %4.
    text = Tr("FirmwareFileInfo", "Firmware %1 for %2: %3 packets, about %4 s at 9600 baud")
               .arg(QString::fromStdString(ShownVersion(FFirmware.Version())),
                    GenerationName(FirmwareGeneration(FFirmware.Version()), unknown))
               .arg(FFirmware.Count())
               .arg(UploadSecondsAt9600(FFirmware.Count()));
    if (FConnected && Session && !Session->Identity().Version.empty()) {
      const std::string shown = ShownVersion(Session->Identity().Version);
      text += "\n" + Tr("FirmwareDeviceInfo", "The device has %1 (%2).")
                         .arg(QString::fromStdString(shown.empty() ? "?" : shown),
                              GenerationName(Session->Identity().Generation, unknown));
    }
  }
  NoLangFirmwareInfoLab->setText(text);
}

void TFirmwareFra::ShowProgress() {
  ShowInfo();
  // The written result takes precedence. Without it, progress is shown only once a report has set
  // FSecondsLeft, and otherwise the label keeps its text.
  if (!FWrittenFrom.empty()) {
    NoLangProgressLab->setText(Tr("FirmwareWrittenIn", "Firmware %1 written in %2 s")
                                   .arg(Versions(FWrittenFrom, FWrittenTo))
                                   .arg(FWrittenSeconds));
    return;
  }
  if (FSecondsLeft < 0) return;
  // With the fallback text, gauge value 40, maximum 120 and 80 seconds left give "40 / 120, 80 s".
  const QString text = Language ? Language->TranslateToQ("FirmwareProgress") : "%1 / %2, %3 s";
  NoLangProgressLab->setText(
      text.arg(FirmwareUpdateGauge->value()).arg(FirmwareUpdateGauge->maximum()).arg(FSecondsLeft));
}
