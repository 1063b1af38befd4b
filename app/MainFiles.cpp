// Settings files of the main window: Save, Open and Open last; and the
// window's side of the firmware page.
#include <QDate>
#include <QDir>
#include <QFileInfo>

#include "app/Main.h"
#include "app/ValueRuleBinding.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace {

constexpr int kRecentFiles = 8;
const char kRecentKey[] = "Software\\VX8config\\RecentFiles";

std::string RecentValue(int i) {
  return "File" + std::to_string(i + 1);
}

// The files the preferences keep, the last one first.
QStringList ReadRecentFiles() {
  QStringList files;
  TRegistry registry;
  if (!registry.OpenKey(kRecentKey, false)) return files;
  for (int i = 0; i < kRecentFiles; ++i) {
    const auto name = registry.ReadString(RecentValue(i));
    if (name && !name->empty()) files << QString::fromUtf8(QByteArray::fromStdString(*name));
  }
  return files;
}

void KeepRecentFiles(const QStringList& files) {
  TRegistry registry;
  if (!registry.OpenKey(kRecentKey, true)) return;
  for (int i = 0; i < kRecentFiles; ++i)
    registry.WriteString(RecentValue(i), i < files.size() ? files[i].toUtf8().toStdString() : "");
}

bool SameFile(const QString& a, const QString& b) {
#ifdef Q_OS_WIN
  return a.compare(b, Qt::CaseInsensitive) == 0;
#else
  return a == b;
#endif
}

// A part of a file name from what a device or a user wrote: ASCII letters
// and digits, accents dropped, every other run of characters one "-", so no
// folder, device or hidden file comes of it.
QString NamePart(const QString& given) {
  QString part;
  for (const QChar c : given.normalized(QString::NormalizationForm_KD)) {
    if (c.isMark()) continue;
    if (c.unicode() < 128 && c.isLetterOrNumber())
      part += c;
    else if (!part.isEmpty() && !part.endsWith('-'))
      part += '-';
  }
  while (part.endsWith('-')) part.chop(1);
  return part.left(40);
}

}  // namespace

QString TMainFormFrm::SuggestedSettingsName() const {
  QStringList parts;
  if (FConnected) parts << NamePart(ToQ(FSession->Identity().Serial));
  const TSettingValues values = CurrentValues();
  const auto account = values.find("100");
  if (account != values.end()) parts << NamePart(ToQ(account->second));
  parts.removeAll(QString());
  if (parts.isEmpty()) parts << "VX8";
  parts << QDate::currentDate().toString(Qt::ISODate);
  return parts.join('_') + ".qst";
}

void TMainFormFrm::AddRecentFile(const QString& name) {
  const QString path = QDir::cleanPath(QFileInfo(name).absoluteFilePath());
  QStringList files = ReadRecentFiles();
  files.erase(std::remove_if(files.begin(), files.end(),
                             [&](const QString& f) { return SameFile(f, path); }),
              files.end());
  files.prepend(path);
  KeepRecentFiles(files.mid(0, kRecentFiles));
}

void TMainFormFrm::FillRecentMenu() {
  RecentMenuMmi->clear();
  const QStringList files = ReadRecentFiles();
  if (files.isEmpty()) {
    RecentMenuMmi->addAction(FLanguage->TranslateToQ("RecentNone"))->setEnabled(false);
    return;
  }
  for (int i = 0; i < files.size(); ++i) {
    const QString file = files[i];
    QAction* action = RecentMenuMmi->addAction(
        QString("&%1  %2").arg(i + 1).arg(QFileInfo(file).fileName().replace('&', "&&")));
    action->setToolTip(QDir::toNativeSeparators(file));
    action->setStatusTip(QDir::toNativeSeparators(file));
    connect(action, &QAction::triggered, this, [this, file] { OpenRecentFile(file); });
  }
  RecentMenuMmi->setToolTipsVisible(true);
}

void TMainFormFrm::OpenRecentFile(const QString& name) {
  if (CommandRunning()) return;
  TCommandScope command(*this);
  if (!QFileInfo(name).isFile()) {
    // Moved, renamed or on a drive that is not there: the user hears which,
    // and the list forgets it.
    FMessages.ShowMessage(
        FromQ(FLanguage->TranslateToQ("RecentFileMissing").arg(QDir::toNativeSeparators(name))));
    QStringList files = ReadRecentFiles();
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const QString& f) { return SameFile(f, name); }),
                files.end());
    KeepRecentFiles(files);
    return;
  }
  if (!MayDropChanges(TDropKind::Replaced)) return;
  OpenSettingsFile(name);
}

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
  TFileDialogOptions options = SaveSettingsDialog;
  if (options.FileName.isEmpty()) options.FileName = SuggestedSettingsName();
  const std::optional<QString> name = FMessages.SaveFileName(options);
  if (!name) return;
  if (!FSettingsFile->Save(*name, GatherGroups(*FParams))) {
    ShowTranslated("ErrorSaveSettings");
    return;
  }
  AddRecentFile(*name);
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
  AddRecentFile(name);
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
  AddRecentFile(FLastSettingsFile);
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
