// The message service on Qt's dialogs: where its file dialogs open. A runner
// looks at each dialog and answers it instead of showing it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/WidgetMessageService.h"

// Paths in a failure message as text.
void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

class TFileDialogRunner : public TModalRunner {
 public:
  int Run(QDialog& dialog) override {
    auto& files = static_cast<QFileDialog&>(dialog);
    Opened.push_back(files.directory().absolutePath());
    Proposed.push_back(files.selectedFiles().value(0));
    if (Answer.isEmpty()) return QDialog::Rejected;
    files.selectFile(Answer);
    return QDialog::Accepted;
  }
  QStringList Opened;    // the folder each dialog showed first
  QStringList Proposed;  // the file each dialog showed chosen first
  QString Answer;        // the file chosen; empty: the user cancels
};

QString Clean(const QString& path) {
  return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

class FileDialogFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(Program()) && QDir().mkpath(Work()) && QDir().mkpath(Other()));
#ifndef Q_OS_WIN
    // The user's documents, as a desktop names them.
    ASSERT_TRUE(QDir().mkpath(FDir.path() + "/Documents"));
    QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(dirs).absolutePath()));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(FDir.path()) + "/Documents\"\n");
#endif
    // Started from the Start menu: the current folder is the program's own.
    FSavedCurrent = QDir::currentPath();
    QDir::setCurrent(Program());
  }
  void TearDown() override {
    QDir::setCurrent(FSavedCurrent);
  }

  QString Program() const {
    return FDir.path() + "/Program Files/VX8config";
  }
  QString Work() const {
    return FDir.path() + "/jobs/Müller";
  }
  QString Other() const {
    return FDir.path() + "/other";
  }
  QString Documents() const {
#ifdef Q_OS_WIN
    return Clean(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
#else
    return FDir.path() + "/Documents";
#endif
  }
  std::optional<QString> Open(TWidgetMessageService& service) {
    return service.OpenFileName({"Open", "Settings (*.qst)|*.qst", "qst", 0, {}, {}});
  }
  std::optional<QString> Save(TWidgetMessageService& service) {
    return service.SaveFileName({"Save", "Settings (*.qst)|*.qst", "qst", 0, {}, {}});
  }
  std::optional<std::string> Stored() {
    TRegistry registry(Hive);
    if (!registry.OpenKey("Software\\VX8config", false)) return std::nullopt;
    return registry.ReadString("LastFolder");
  }

  QTemporaryDir FDir;
  QString FSavedCurrent;
  TFileRegistryHive Hive{FDir.path() + "/registry.reg"};
  TFileDialogRunner Runner;
};

}  // namespace

TEST_F(FileDialogFolders, TheFirstOpensInTheDocumentsThenWhereTheUserLastWas) {
  TWidgetMessageService service(nullptr, Hive, &Runner);
  ASSERT_TRUE(QFileInfo(Documents()).isDir());
  EXPECT_EQ(Open(service), std::nullopt);  // cancelled: nothing remembered
  Runner.Answer = Work() + "/unit.qst";
  EXPECT_EQ(Clean(Open(service).value_or("")), Work() + "/unit.qst");
  Runner.Answer = Other() + "/copy.qst";
  EXPECT_EQ(Clean(Save(service).value_or("")), Other() + "/copy.qst");
  Runner.Answer.clear();
  EXPECT_EQ(Save(service), std::nullopt);
  EXPECT_EQ(Runner.Opened, (QStringList{Documents(), Documents(), Work(), Other()}));
  EXPECT_FALSE(Runner.Opened.contains(Program()));
  // Kept as the system writes paths, in the preferences.
  EXPECT_EQ(Stored(), QDir::toNativeSeparators(Other()).toLocal8Bit().toStdString());

  // After a restart.
  TFileDialogRunner next;
  TWidgetMessageService restarted(nullptr, Hive, &next);
  Open(restarted);
  EXPECT_EQ(next.Opened, QStringList{Other()});
}

TEST_F(FileDialogFolders, AFolderThatIsGoneOrNamedByTheCallerIsNotTheLastOne) {
  {
    TRegistry registry(Hive);
    ASSERT_TRUE(registry.OpenKey("Software\\VX8config", true));
    ASSERT_TRUE(registry.WriteString("LastFolder", (FDir.path() + "/gone").toStdString()));
  }
  TWidgetMessageService service(nullptr, Hive, &Runner);
  Open(service);
  service.OpenFileName({"Open", "Firmware (*.prg)|*.prg", "prg", 0, Other(), {}});
  EXPECT_EQ(Runner.Opened, (QStringList{Documents(), Other()}));
}

// A save dialog proposes the name it is given, in the folder it opens in; an
// open dialog proposes none.
TEST_F(FileDialogFolders, ASaveProposesTheNameItIsGiven) {
  TWidgetMessageService service(nullptr, Hive, &Runner);
  service.SaveFileName({"Export", "PDF (*.pdf)|*.pdf", "pdf", 0, Other(), "VX8-004711.pdf"});
  service.OpenFileName({"Open", "PDF (*.pdf)|*.pdf", "pdf", 0, Other(), "VX8-004711.pdf"});
  ASSERT_EQ(Runner.Proposed.size(), 2);
  EXPECT_EQ(Clean(Runner.Proposed[0]), Other() + "/VX8-004711.pdf");
  EXPECT_FALSE(Runner.Proposed[1].endsWith("VX8-004711.pdf"));
}

namespace {

// Clicks the button of the box whose caption it is given, after noting every
// button's caption; an empty caption closes the box otherwise.
class TChoiceRunner : public TModalRunner {
 public:
  int Run(QDialog& dialog) override {
    auto& box = static_cast<QMessageBox&>(dialog);
    Captions.clear();
    for (QAbstractButton* button : box.buttons()) Captions << button->text();
    Captions.sort();
    for (QAbstractButton* button : box.buttons())
      if (!Click.isEmpty() && button->text() == Click) {
        button->click();
        return box.result();
      }
    box.reject();
    return box.result();
  }
  QStringList Captions;
  QString Click;
};

}  // namespace

TEST(ThreeWayQuestion, ItsButtonsSayWhatTheyDoAndKeepTheirAnswers) {
  TChoiceRunner runner;
  QTemporaryDir dir;
  TFileRegistryHive hive(dir.path() + "/registry.reg");
  TWidgetMessageService service(nullptr, hive, &runner);
  const TMessageService::TChoiceButtons buttons{"&Write", "&Discard", "Cancel"};
  const std::pair<QString, TMessageService::TAnswer> cases[] = {
      {"&Write", TMessageService::TAnswer::Yes},
      {"&Discard", TMessageService::TAnswer::No},
      {"Cancel", TMessageService::TAnswer::Cancel},
      {"", TMessageService::TAnswer::Cancel},  // closed otherwise
  };
  for (const auto& [click, answer] : cases) {
    SCOPED_TRACE(click.toStdString());
    runner.Click = click;
    EXPECT_EQ(service.AskChoice("Confirm", "Write the changed value to VX8-004711 first?", buttons),
              answer);
    EXPECT_EQ(runner.Captions, (QStringList{"&Discard", "&Write", "Cancel"}));
  }
}
