// The window's configuration sheet: File > Print... through the preview and
// File > Export PDF..., of what the editors show, in the window's language,
// against the simulated device and without one.
#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

#include "support/DeviceWindowFixture.h"

namespace {

// The PDF's text as pdftotext lays it out; empty when there is none.
QString PdfText(const QString& pdf) {
  const QString tool = QStandardPaths::findExecutable("pdftotext");
  if (tool.isEmpty() || !QFileInfo(pdf).isFile()) return {};
  QProcess process;
  process.start(tool, {"-layout", "-enc", "UTF-8", pdf, "-"});
  process.waitForFinished(30000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

struct TSheetCase {
  int Generation;
  const char* Language;
};
void PrintTo(const TSheetCase& c, std::ostream* os) {
  *os << "v" << c.Generation << " " << c.Language;
}

class PrintTest : public DeviceWindowFixture {
 protected:
  void PreferLanguage(const char* language) {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey("\\Software\\Selvane", true));
    ASSERT_TRUE(r.WriteString("Language", language));
  }
  // Connected to a device of the generation whose settings were read.
  void StartConnected(int generation, const char* language = "English") {
    TSimConfig config;
    config.Generation = generation;
    StartDevice(config);
    PreferRememberedCode();
    PreferLanguage(language);
    StartWindow();
    ASSERT_EQ(Window->Language().LanguageName, language);
    Key(Qt::Key_F2);
    ASSERT_TRUE(Window->Connected());
    ASSERT_EQ(Account(generation)->text(), "VX8 object");
  }
  static const char* EditorsPage(int generation) { return generation == 2 ? kMainPage : kV1Page; }
  QLineEdit* Account(int generation) {
    return Ui().On<QLineEdit>(EditorsPage(generation), "Account");
  }
  // Exports through the menu into the file the save dialog is answered with.
  void Export(const QString& file) {
    Messages.FileAnswers.push_back(file);
    Ui().Choose("FileMenu", "ExportPdfMenu");
  }
  QStringList Files() const {
    return QDir(FDir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
  }
};

class SheetOfTheEditors : public PrintTest, public ::testing::WithParamInterface<TSheetCase> {};

// The values the user edited are on the sheet, marked where they differ from
// the device and listed with the device's value; neither the device's access
// code nor the one typed is ever printed.
TEST_P(SheetOfTheEditors, ExportHoldsTheEditedValuesNeverTheAccessCode) {
  const TSheetCase c = GetParam();
  StartConnected(c.Generation, c.Language);
  const char* page = EditorsPage(c.Generation);
  Ui().Type(page, "Account", QString::fromUtf8("Lager Nord 7"));
  Ui().Type(page, "AccessCode", "4829");
  QCoreApplication::processEvents();

  const QString pdf = FDir.filePath("sheet.pdf");
  Export(pdf);
  ASSERT_TRUE(Messages.Messages.empty()) << Messages.Messages.front();
  ASSERT_EQ(Messages.Dialogs.size(), 1u);
  EXPECT_EQ(Messages.Dialogs[0].FileName, "VX8-004711.pdf");
  EXPECT_EQ(Messages.Dialogs[0].DefaultExt, "pdf");
  EXPECT_EQ(Messages.Dialogs[0].Title, Tr("ExportPdfTitle"));
  EXPECT_EQ(Ui().Feedback()->text(),
            Window->Language().TranslateToQ("FeedbackExported").arg("sheet.pdf"));

  const QString text = PdfText(pdf);
  ASSERT_FALSE(text.isEmpty());
  const auto tr = [this](const char* key) { return Window->Language().TranslateToQ(key); };
  EXPECT_TRUE(text.contains(tr("SheetTitle") + " VX8-004711")) << text.toStdString();
  EXPECT_TRUE(text.contains(tr("SheetSourceEditors")));
  EXPECT_TRUE(text.contains("Lager Nord 7"));
  EXPECT_TRUE(text.contains(c.Generation == 2 ? "Input 1 alarm" : "Alarm 1"));
  EXPECT_TRUE(text.contains(c.Generation == 2 ? "2.05" : "1.07"));
  // Marked: the differences from the device, with its values.
  const qsizetype differences = text.indexOf(tr("SheetDifferences"));
  ASSERT_GE(differences, 0) << text.toStdString();
  EXPECT_TRUE(text.mid(differences).contains("VX8 object"));
  EXPECT_TRUE(text.mid(differences).contains(tr("SheetSecretDiffers")));
  EXPECT_FALSE(text.contains("4829"));
  EXPECT_FALSE(text.contains("3751"));
}

INSTANTIATE_TEST_SUITE_P(Generations, SheetOfTheEditors,
                         ::testing::Values(TSheetCase{2, "English"}, TSheetCase{2, "Deutsch"},
                                           TSheetCase{1, "English"}, TSheetCase{1, "Deutsch"}),
                         [](const auto& info) {
                           return "V" + std::to_string(info.param.Generation) + info.param.Language;
                         });

// Without a device nothing is marked; the sheet is named after the settings
// file shown, else after itself.
TEST_F(PrintTest, WithoutADeviceTheFileNamesTheSheet) {
  StartWindow();
  Window->ApplyInterfaceVersion("2");
  Ui().Type(kMainPage, "Account", "Offline site");
  Export(FDir.filePath("offline.pdf"));
  ASSERT_TRUE(Messages.Messages.empty()) << Messages.Messages.front();
  EXPECT_EQ(Messages.Dialogs.back().FileName, "Configuration_sheet.pdf");
  const QString text = PdfText(FDir.filePath("offline.pdf"));
  EXPECT_TRUE(text.contains("Offline site")) << text.toStdString();
  EXPECT_FALSE(text.contains(Window->Language().TranslateToQ("SheetDifferences")));

  QFile file(FDir.filePath("site-a.qst"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("100From the file\r\n\r\n");
  file.close();
  Messages.FileAnswers.push_back(file.fileName());
  Ui().Choose("FileMenu", "OpenMenu");
  Export({});  // cancelled: nothing written, nothing said
  EXPECT_EQ(Messages.Dialogs.back().FileName, "site-a.pdf");
  EXPECT_TRUE(Messages.Messages.empty());
  EXPECT_FALSE(QFileInfo::exists(FDir.filePath("site-a.pdf")));
}

// A PDF that cannot be written is said, with the file and the reason, and
// no file is left behind; a folder of that name is never replaced.
TEST_F(PrintTest, APdfThatCannotBeWrittenIsSaidAndNothingIsLeft) {
  StartWindow();
  ASSERT_TRUE(QDir(FDir.path()).mkdir("folder.pdf"));
  const QStringList before = Files();
  struct TTarget {
    QString File;
    const char* Reason;  // a key, or nothing for the system's words
  };
  const TTarget targets[] = {
      {FDir.filePath("missing/sheet.pdf"), nullptr},
      {FDir.filePath("folder.pdf"), "SheetNotAFile"},
  };
  for (const TTarget& t : targets) {
    SCOPED_TRACE(t.File.toStdString());
    Messages.Messages.clear();
    Export(t.File);
    ASSERT_EQ(Messages.Messages.size(), 1u);
    const QString said = ToQ(Messages.Messages.front());
    const QString start = Window->Language().TranslateToQ("ErrorExportPdf").section("%1", 0, 0);
    EXPECT_TRUE(said.startsWith(start + QDir::toNativeSeparators(t.File) + ": "))
        << said.toStdString();
    const QString reason = said.mid(start.size() + QDir::toNativeSeparators(t.File).size() + 2);
    EXPECT_FALSE(reason.trimmed().isEmpty());
    if (t.Reason) {
      EXPECT_EQ(reason, Window->Language().TranslateToQ(t.Reason));
    }
    EXPECT_EQ(Files(), before);
    EXPECT_TRUE(QFileInfo(FDir.filePath("folder.pdf")).isDir());
  }
}

// Print... has Ctrl+P and opens the preview; the preview's pages come from
// the same routine a printer set to PDF gets, in the window's language.
TEST_F(PrintTest, ThePreviewPrintsTheEditorsSheet) {
  PreferLanguage("Deutsch");
  StartWindow();
  Window->ApplyInterfaceVersion("2");
  Ui().Type(kMainPage, "Account", "Vorschau");
  EXPECT_EQ(Ui().MenuItem("FileMenu", "PrintMenu")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
  EXPECT_TRUE(Ui().MenuItem("FileMenu", "ExportPdfMenu")->isEnabled());

  const QString pdf = FDir.filePath("printed.pdf");
  QString title;
  bool a4 = false;
  Modal.Script.push_back([&](QDialog& dialog) {
    auto* preview = qobject_cast<QPrintPreviewDialog*>(&dialog);
    ASSERT_NE(preview, nullptr);
    title = preview->windowTitle();
    a4 = preview->printer()->pageLayout().pageSize().id() == QPageSize::A4;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    emit preview->paintRequested(&printer);
  });
  QTest::keyClick(Window->windowHandle(), Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(Modal.Shown, std::vector<QString>{"PrintPreviewFrm"});
  EXPECT_EQ(title, Window->Language().TranslateToQ("SheetTitle"));
  EXPECT_TRUE(a4) << "the preview starts on A4";
  const QString text = PdfText(pdf);
  EXPECT_TRUE(text.contains("Vorschau")) << text.toStdString();
  EXPECT_TRUE(text.contains("Konfigurationsblatt"));
  EXPECT_TRUE(Messages.Messages.empty());

  // A printer that cannot take the job is said once the preview is gone.
  Modal.Script.push_back([&](QDialog& dialog) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(FDir.filePath("missing/printed.pdf"));
    emit static_cast<QPrintPreviewDialog&>(dialog).paintRequested(&printer);
    EXPECT_TRUE(Messages.Messages.empty());
  });
  Ui().Choose("FileMenu", "PrintMenu");
  EXPECT_EQ(Messages.Messages, std::vector<std::string>{Tr("ErrorPrintSheet")});

  // The routine itself, on a printer set to PDF without a dialog.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(FDir.filePath("direct.pdf"));
  EXPECT_GE(Window->PrintSheet(printer), 1);
  EXPECT_TRUE(PdfText(FDir.filePath("direct.pdf")).contains("Vorschau"));
}

}  // namespace
