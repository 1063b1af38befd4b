#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <ctime>

#include "journal/JournalModel.h"
#include "journal/SessionJournal.h"
#include "settings/Q_SettingsFile.h"
#include "support/FakeLink.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

QByteArray ReadAll(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TJournalEntry Entry(const std::string& serial, const std::string& time = "2026-12-12T10:00:00Z") {
  TJournalEntry e;
  e.Time = time;
  e.Program = "VX8config";
  e.Operation = "read";
  e.Serial = serial;
  e.Ok = true;
  return e;
}

class JournalTest : public ::testing::Test {
 protected:
  QString File() const { return FDir.path() + "/journal.jsonl"; }
  QTemporaryDir FDir;
};

// The entries of a file, oldest first.
std::vector<TJournalEntry> FileEntries(const QString& name) {
  std::vector<TJournalEntry> entries;
  for (const QByteArray& line : ReadAll(name).split('\n')) {
    TJournalEntry e;
    if (ParseJournalLine(line, e)) entries.push_back(e);
  }
  return entries;
}

// Entries as a store gives them: newest first, a page at a time, only those
// whose serial holds the filter in any case.
class TMemorySource : public TJournalSource {
 public:
  explicit TMemorySource(std::vector<TJournalEntry> entries = {}) : Entries(std::move(entries)) {}
  bool Page(const QString& serial, const TJournalRow* after, int limit,
            std::vector<TJournalRow>& rows, QString& error) override {
    ++Pages;
    if (!Failure.isEmpty()) {
      error = Failure;
      return false;
    }
    rows.clear();
    for (qint64 id = after ? after->Id - 1 : static_cast<qint64>(Entries.size());
         id >= 1 && static_cast<int>(rows.size()) < limit; --id) {
      const TJournalEntry& e = Entries[static_cast<std::size_t>(id - 1)];
      if (QString::fromLatin1(e.Serial.c_str()).contains(serial, Qt::CaseInsensitive))
        rows.push_back({e, id, {}});
    }
    return true;
  }
  bool Configuration(const TJournalRow&, TConfiguration& configuration, QString&) override {
    configuration.clear();
    return true;
  }
  std::vector<TJournalEntry> Entries;  // oldest first
  QString Failure;
  int Pages = 0;
};

// What a session's hook keeps, entry and configuration.
class TMemorySink : public TJournalSink {
 public:
  void Keep(const TJournalEntry& entry, const TConfiguration* configuration) override {
    Entries.push_back(entry);
    Configurations.push_back(configuration ? *configuration : TConfiguration());
  }
  std::vector<TJournalEntry> Entries;
  std::vector<TConfiguration> Configurations;
};

}  // namespace

TEST(JournalLine, KeepsEveryFieldAndTheDevicesBytes) {
  TJournalEntry e = Entry("VX8-\xe4\x01");
  e.Operation = "write";
  e.Ok = false;
  e.Result = "ErrorNoResponse";
  e.Changes = {{"010", "old \"a\"", "new\nb", true, false}, {"011", "", "x", false, false}};
  e.Groups = "01";
  e.Sha256 = "ab12";
  e.FirmwareFrom = "Ver: 2.05";
  e.FirmwareTo = "0206";
  const QByteArray line = FormatJournalLine(e);
  EXPECT_FALSE(line.contains('\n'));  // one entry, one line
  TJournalEntry back;
  ASSERT_TRUE(ParseJournalLine(line, back));
  EXPECT_EQ(back.Serial, e.Serial);
  EXPECT_EQ(back.Result, e.Result);
  EXPECT_FALSE(back.Ok);
  ASSERT_EQ(back.Changes.size(), 2u);
  EXPECT_EQ(back.Changes[0].Old, "old \"a\"");
  EXPECT_EQ(back.Changes[0].New, "new\nb");
  EXPECT_TRUE(back.Changes[0].OldKnown);
  EXPECT_FALSE(back.Changes[1].OldKnown);  // a write the device was not read before
  EXPECT_EQ(back.Groups, "01");
  EXPECT_EQ(back.Sha256, "ab12");
  EXPECT_EQ(back.FirmwareFrom, "Ver: 2.05");
  EXPECT_EQ(back.FirmwareTo, "0206");
}

TEST(JournalLine, RefusesWhatIsNoEntry) {
  TJournalEntry e;
  for (const char* line : {"", "{", "[]", "{\"time\":\"x\"}", "{\"operation\":\"read\"}",
                           "{\"time\":\"x\",\"operation\":\"read\"", "garbage"})
    EXPECT_FALSE(ParseJournalLine(line, e)) << line;
}

TEST(JournalSha, IsTheHashOfTheSettingsFileWithoutTheAccessCode) {
  // Groups 0, 1, 3 and 4 as a settings file writes them; 012 left out.
  const std::vector<TPacketDataArray> groups = {
      {{"010", "Site A"}, {"011", "\xe4x"}, {"012", "123456"}}, {}, {}, {}};
  EXPECT_EQ(SettingsSha256(groups),
            "5cf7eae60518a853353c941a54f405391bcd76efd4ee2053cd7db0f650922fb4");
}

TEST_F(JournalTest, SessionEntriesNameOldAndNewValuesButNeverTheAccessCode) {
  TFakePort port;
  TFakePump pump(port);
  TFakeOwner owner;
  TDeviceSession session(port, pump, nullptr, &owner);
  int before = 0;
  session.Finished = [&before](const TSessionEvent&) { ++before; };
  TJournal journal(File());
  {
    TSessionJournal record(session, journal, "VX8config");
    const TDeviceIdentity id{"VX8", "S-1", "Ver: 2.05", 2};
    const TPacketArray read = {{}, {}};
    TPacketArray packets(1);
    packets[0].Data = {{"010", "Site A"}, {"011", "7"}, {"012", "375100"}};
    const std::vector<TPacketDataArray> groups = {
        {{"010", "Site A"}, {"011", "8"}, {"012", "987654"}}, {{"101", "x"}}, {}, {}};
    TSessionEvent status{"status", true, "", id, "", "/dev/ttyS0", nullptr, nullptr, "", ""};
    TSessionEvent readEvent{"read", true, "", id, "", "/dev/ttyS0", &packets, nullptr, "", ""};
    TSessionEvent write{"write", true, "", id, "01", "/dev/ttyS0", nullptr, &groups, "", ""};
    TSessionEvent again = write;
    for (const TSessionEvent* e : {&status, &readEvent, &write, &again}) session.Finished(*e);
  }
  EXPECT_EQ(before, 4);  // the hook set before still hears every event
  session.Finished(TSessionEvent{"read", true, "", {}, "", "", nullptr, nullptr, "", ""});
  EXPECT_EQ(before, 5);  // and alone once the journal is gone

  const QByteArray text = ReadAll(File());
  EXPECT_FALSE(text.contains("987654"));
  EXPECT_FALSE(text.contains("375100"));
  const QList<QByteArray> lines = text.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 3);  // the status is no entry
  TJournalEntry read, write, again;
  ASSERT_TRUE(ParseJournalLine(lines[0], read));
  ASSERT_TRUE(ParseJournalLine(lines[1], write));
  ASSERT_TRUE(ParseJournalLine(lines[2], again));
  EXPECT_EQ(read.Operation, "read");
  EXPECT_EQ(read.Serial, "S-1");
  EXPECT_EQ(read.Port, "/dev/ttyS0");
  EXPECT_EQ(write.Operation, "write");
  EXPECT_EQ(write.Groups, "01");
  EXPECT_EQ(write.Sha256,
            SettingsSha256({{{"010", "Site A"}, {"011", "8"}}, {{"101", "x"}}, {}, {}}));
  // 010 held its value; 011 changed from what was read; 012 only as changed;
  // 101 was never read.
  ASSERT_EQ(write.Changes.size(), 3u);
  EXPECT_EQ(write.Changes[0].Code, "011");
  EXPECT_EQ(write.Changes[0].Old, "7");
  EXPECT_EQ(write.Changes[0].New, "8");
  EXPECT_EQ(write.Changes[1].Code, "012");
  EXPECT_TRUE(write.Changes[1].Secret);
  EXPECT_TRUE(write.Changes[1].New.empty());
  EXPECT_EQ(write.Changes[2].Code, "101");
  EXPECT_FALSE(write.Changes[2].OldKnown);
  // The same write again changes nothing: the device holds what was written.
  EXPECT_TRUE(again.Changes.empty());
}

// Each success keeps what the device holds after it, as far as the session
// knows: a read's or restore's transfer, a write's groups over what was read
// before; never the access code, and nothing with a failure or an upload.
TEST_F(JournalTest, SuccessesKeepTheDevicesWholeConfigurationButNeverTheAccessCode) {
  TFakePort port;
  TFakePump pump(port);
  TFakeOwner owner;
  TDeviceSession session(port, pump, nullptr, &owner);
  TMemorySink sink;
  TSessionJournal record(session, sink, "VX8config");
  const TDeviceIdentity id{"VX8", "S-1", "Ver: 2.05", 2};
  TPacketArray read(2);
  read[0].Data = {{"010", "1001"}, {"012", "375100"}, {"100", "Shop"}};
  read[1].Data = {{"601", "Panel A"}};
  const std::vector<TPacketDataArray> groups = {
      {{"010", "2002"}, {"012", "4321"}}, {{"100", "Bakery"}}, {}, {}};
  TSessionEvent readEvent{"read", true, "", id, "", "p", &read, nullptr, "", ""};
  TSessionEvent failedRead = readEvent;
  failedRead.Ok = false;
  failedRead.ResultKey = "ErrorNoResponse";
  TSessionEvent partly{"write", false, "ErrorNoResponse", id, "0", "p", nullptr, &groups, "", ""};
  TSessionEvent write{"write", true, "", id, "01", "p", nullptr, &groups, "", ""};
  TSessionEvent restore = readEvent;
  restore.Operation = "restore";
  TSessionEvent upload{"upload", true, "", id, "0206", "p", nullptr, nullptr, "2.05", "2.06"};
  TSessionEvent other{"write", true, "", {"VX8", "S-2", "Ver: 2.05", 2}, "01", "p", nullptr,
                      &groups, "",   ""};
  for (const TSessionEvent* e :
       {&readEvent, &failedRead, &partly, &write, &restore, &upload, &other})
    session.Finished(*e);

  struct TCase {
    const char* What;
    TConfiguration Kept;
  } cases[] = {
      {"the read: its transfer, the device's lists too",
       {{"010", "1001"}, {"100", "Shop"}, {"601", "Panel A"}}},
      {"a failed read", {}},
      {"a write not taken whole", {}},
      {"the write: its groups over what was read",
       {{"010", "2002"}, {"100", "Bakery"}, {"601", "Panel A"}}},
      {"the restore: its transfer", {{"010", "1001"}, {"100", "Shop"}, {"601", "Panel A"}}},
      {"an upload", {}},
      {"a write to another device: its groups alone", {{"010", "2002"}, {"100", "Bakery"}}},
  };
  ASSERT_EQ(sink.Configurations.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(sink.Configurations[i], cases[i].Kept) << cases[i].What;
}

TEST_F(JournalTest, AnotherDeviceOrAFailedWriteTellsNoOldValueOrChange) {
  TFakePort port;
  TFakePump pump(port);
  TFakeOwner owner;
  TDeviceSession session(port, pump, nullptr, &owner);
  TJournal journal(File());
  TSessionJournal record(session, journal, "vx8cli");
  record.WriteOperation = "provision";
  TPacketArray packets(1);
  packets[0].Data = {{"011", "7"}};
  const std::vector<TPacketDataArray> groups = {{{"011", "8"}}, {{"101", "x"}}, {}, {}};
  session.Finished({"read", true, "", {"VX8", "S-1", "", 2}, "", "p", &packets, nullptr, "", ""});
  session.Finished({"write", true, "", {"VX8", "S-2", "", 2}, "0", "p", nullptr, &groups, "", ""});
  session.Finished({"write",
                    false,
                    "ErrorNoResponse",
                    {"VX8", "S-2", "", 2},
                    "",
                    "p",
                    nullptr,
                    &groups,
                    "",
                    ""});
  const QList<QByteArray> lines = ReadAll(File()).trimmed().split('\n');
  ASSERT_EQ(lines.size(), 3);
  TJournalEntry other, failed;
  ASSERT_TRUE(ParseJournalLine(lines[1], other));
  ASSERT_TRUE(ParseJournalLine(lines[2], failed));
  EXPECT_EQ(other.Operation, "provision");
  ASSERT_EQ(other.Changes.size(), 1u);  // group 1 did not land
  EXPECT_FALSE(other.Changes[0].OldKnown);
  EXPECT_FALSE(failed.Ok);
  EXPECT_EQ(failed.Result, "ErrorNoResponse");
  EXPECT_TRUE(failed.Changes.empty());
  EXPECT_FALSE(failed.Sha256.empty());
}

TEST_F(JournalTest, UploadNamesTheVersionsBeforeAndAfter) {
  TFakePort port;
  TFakePump pump(port);
  TFakeOwner owner;
  TDeviceSession session(port, pump, nullptr, &owner);
  TJournal journal(File());
  TSessionJournal record(session, journal, "VX8config");
  // The identity is the one asked for after the upload; the versions are
  // the device's before and after.
  session.Finished({"upload",
                    true,
                    "",
                    {"VX8", "S-1", "Ver: 2.06", 2},
                    "0206",
                    "p",
                    nullptr,
                    nullptr,
                    "2.05",
                    "2.06"});
  TJournalEntry e;
  ASSERT_TRUE(ParseJournalLine(ReadAll(File()).trimmed(), e));
  EXPECT_EQ(e.FirmwareFrom, "2.05");
  EXPECT_EQ(e.FirmwareTo, "2.06");
}

TEST_F(JournalTest, ARefusedUploadNamesTheFilesVersion) {
  TFakePort port;
  TFakePump pump(port);
  TFakeOwner owner;
  TDeviceSession session(port, pump, nullptr, &owner);
  TJournal journal(File());
  TSessionJournal record(session, journal, "vx8cli");
  // Nothing was sent: the device's version is the same before and after.
  for (const char* key : {"FirmwareOlder", "FirmwareOtherGeneration"})
    session.Finished({"upload",
                      false,
                      key,
                      {"VX8", "S-1", "VX8 Ver: 2.06", 2},
                      key == std::string("FirmwareOlder") ? "0205" : "0107",
                      "p",
                      nullptr,
                      nullptr,
                      "2.06",
                      "2.06"});
  const QList<QByteArray> lines = ReadAll(File()).trimmed().split('\n');
  ASSERT_EQ(lines.size(), 2);
  TJournalEntry older, other;
  ASSERT_TRUE(ParseJournalLine(lines[0], older));
  ASSERT_TRUE(ParseJournalLine(lines[1], other));
  EXPECT_FALSE(older.Ok);
  EXPECT_EQ(older.FirmwareFrom, "2.06");
  EXPECT_EQ(older.FirmwareTo, "2.05");
  EXPECT_EQ(other.FirmwareTo, "1.07");
}

// A value written without one read before it was sent; whether it changed
// is not known, so it is never said to have changed.
TEST_F(JournalTest, AValueWrittenWithoutAReadBeforeIsWrittenNotChanged) {
  TFakePort port;
  TFakePump pump(port);
  TFakeOwner owner;
  TDeviceSession session(port, pump, nullptr, &owner);
  TJournal journal(File());
  {
    TSessionJournal record(session, journal, "vx8cli");
    const TDeviceIdentity id{"VX8", "S-1", "Ver: 2.05", 2};
    const std::vector<TPacketDataArray> groups = {
        {{"012", "4321"}, {"016", "024"}}, {{"100", "Shop"}}, {}, {}};
    TPacketArray read(1);
    read[0].Data = {{"012", "375100"}, {"016", "024"}, {"100", "Old"}};
    session.Finished({"write", true, "", id, "01", "p", nullptr, &groups, "", ""});
    session.Finished({"read", true, "", id, "", "p", &read, nullptr, "", ""});
    session.Finished({"write", true, "", id, "01", "p", nullptr, &groups, "", ""});
  }
  const QByteArray text = ReadAll(File());
  EXPECT_FALSE(text.contains("4321"));
  const QList<QByteArray> lines = text.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 3);
  // The first write: 012 as written, without its value; 016 and 100 with
  // their new values only.
  EXPECT_TRUE(lines[0].contains("{\"code\":\"012\",\"old\":null}")) << lines[0].toStdString();
  EXPECT_TRUE(lines[2].contains("{\"code\":\"012\"}")) << lines[2].toStdString();

  // A journal of an earlier version names the code without "old": changed.
  QFile f(File());
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write(
      "{\"time\":\"2026-01-01T00:00:00Z\",\"operation\":\"write\",\"ok\":true,"
      "\"changes\":[{\"code\":\"012\"}]}\n");
  f.close();

  TMemorySource source(FileEntries(File()));
  TJournalModel model;
  model.Translate = [](const std::string& key) {
    return key == "JournalWritten" ? QString("written %1")
                                   : "<" + QString::fromStdString(key) + ">";
  };
  ASSERT_TRUE(model.Open(&source));
  ASSERT_EQ(model.rowCount(), 4);
  auto tip = [&model](int row) {
    return model.data(model.index(row, TJournalModel::Changes), Qt::ToolTipRole)
        .toString()
        .toStdString();
  };
  EXPECT_EQ(tip(0), "012: <JournalSecretChanged>");  // the earlier version's
  EXPECT_EQ(tip(1), "012: <JournalSecretChanged>\n100: \"Old\" \u2192 \"Shop\"");  // after the read
  EXPECT_EQ(tip(3), "012: <JournalSecretWritten>\n016: written \"024\"\n100: written \"Shop\"");
}

TEST_F(JournalTest, TheResultColumnGivesAWordNeverAKey) {
  struct Case {
    bool Ok;
    const char* Result;
    const char* Word;     // the Result column
    const char* Tooltip;  // the whole message, where it needs no details
  };
  // Oldest first; the model lists them newest first.
  const Case cases[] = {
      {true, "", "<JournalOk>", ""},
      {false, "", "<JournalFailed>", ""},
      {false, "ErrorNoResponse", "<JournalResult_ErrorNoResponse>", "No answer at all."},
      {false, "FirmwareOlder", "<JournalResult_FirmwareOlder>", ""},
      {false, "SomethingNew", "<JournalFailed>", ""},  // no word for it in the language
  };
  TMemorySource source;
  for (const Case& c : cases) {
    TJournalEntry e = Entry("S-1");
    e.Ok = c.Ok;
    e.Result = c.Result;
    source.Entries.push_back(e);
  }
  TJournalModel model;
  // As the language manager does: a key it lacks comes back as "?key?".
  model.Translate = [](const std::string& key) -> QString {
    if (key == "ErrorNoResponse") return "No answer at all.";
    if (key == "FirmwareOlder") return "Older than %1.";
    if (key == "SomethingNew" || key == "JournalResult_SomethingNew")
      return "?" + QString::fromStdString(key) + "?";
    return "<" + QString::fromStdString(key) + ">";
  };
  ASSERT_TRUE(model.Open(&source));
  const int count = static_cast<int>(std::size(cases));
  ASSERT_EQ(model.rowCount(), count);
  for (int i = 0; i < count; ++i) {
    const QModelIndex cell = model.index(count - 1 - i, TJournalModel::Result);
    EXPECT_EQ(model.data(cell, Qt::DisplayRole).toString().toStdString(), cases[i].Word)
        << cases[i].Result;
    EXPECT_EQ(model.data(cell, Qt::ToolTipRole).toString().toStdString(), cases[i].Tooltip)
        << cases[i].Result;
  }
}

TEST_F(JournalTest, ALineCutShortNeverSwallowsTheNextEntry) {
  {
    QFile f(File());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"time\":\"cut short");  // a full disk ended this line
  }
  TJournal journal(File());
  ASSERT_TRUE(journal.Append(Entry("S-1")));
  ASSERT_TRUE(journal.Append(Entry("S-2")));
  // Each entry on a line of its own, and no empty line between them.
  EXPECT_EQ(ReadAll(File()).count('\n'), 3);
  const std::vector<TJournalEntry> entries = FileEntries(File());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Serial, "S-1");
  EXPECT_EQ(entries[1].Serial, "S-2");
}

#ifdef Q_OS_UNIX
// A FIFO in the journal's place: appending and reading give up at once
// instead of waiting for the other end for good.
TEST_F(JournalTest, AJournalThatIsNoRegularFileIsToldOnceAndBlocksNothing) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(File()).constData(), 0600), 0);
  // In a program of its own first, so a wait for good fails the test. (The
  // records' import reads it: tests/store_test.cpp.)
  QProcess program;
  program.start(JOURNAL_APPEND_PATH, {File(), "a", "1"});
  const bool ended = program.waitForFinished(20000);
  if (!ended) program.kill();
  ASSERT_TRUE(ended);
  EXPECT_EQ(program.exitCode(), 1);
  TJournal journal(File());
  QStringList told;
  journal.Unwritable = [&told](const QString&, const QString& reason) { told << reason; };
  EXPECT_FALSE(journal.Append(Entry("S-1")));
  EXPECT_FALSE(journal.Append(Entry("S-2")));
  EXPECT_EQ(told, QStringList{"it is not a regular file"});
  QFileInfo fifo(File());
  EXPECT_FALSE(fifo.isFile());  // left as it was
}
#endif

TEST_F(JournalTest, AnUnwritableJournalIsToldOnceAndStopsNothing) {
  // A folder where the file should be.
  ASSERT_TRUE(QDir().mkpath(File()));
  TJournal journal(File());
  int told = 0;
  journal.Unwritable = [&told](const QString&, const QString& reason) {
    ++told;
    EXPECT_FALSE(reason.isEmpty());
  };
  EXPECT_FALSE(journal.Append(Entry("S-1")));
  EXPECT_FALSE(journal.Append(Entry("S-2")));
  EXPECT_EQ(told, 1);
}

TEST_F(JournalTest, MakesItsFolder) {
  TJournal journal(FDir.path() + "/a/b/journal.jsonl");
  EXPECT_TRUE(journal.Append(Entry("S-1")));
  EXPECT_EQ(ReadAll(journal.FileName()).count('\n'), 1);
}

TEST_F(JournalTest, TwoProgramsAppendingAtOnceLoseNoEntry) {
  constexpr int kCount = 400;
  QProcess a, b;
  a.start(JOURNAL_APPEND_PATH, {File(), "a", QString::number(kCount)});
  b.start(JOURNAL_APPEND_PATH, {File(), "b", QString::number(kCount)});
  ASSERT_TRUE(a.waitForFinished(60000));
  ASSERT_TRUE(b.waitForFinished(60000));
  EXPECT_EQ(a.exitCode(), 0);
  EXPECT_EQ(b.exitCode(), 0);
  const QList<QByteArray> lines = ReadAll(File()).split('\n');
  ASSERT_EQ(lines.size(), 2 * kCount + 1);  // and the empty rest after the last break
  std::map<std::string, int> seen;
  for (int i = 0; i < 2 * kCount; ++i) {
    TJournalEntry e;
    ASSERT_TRUE(ParseJournalLine(lines[i], e)) << "line " << i;
    ++seen[e.Program + e.Serial];
  }
  EXPECT_EQ(seen.size(), 2u * kCount);
}

TEST_F(JournalTest, ModelListsNewestFirstAcrossPagesAndFilters) {
  TMemorySource source;
  for (int i = 0; i < 600; ++i)
    source.Entries.push_back(Entry(i % 3 == 0 ? "VX8-" + std::to_string(i) : "other"));
  TJournalModel model;
  ASSERT_TRUE(model.Open(&source));
  EXPECT_EQ(model.rowCount(), TJournalModel::kPage);  // one page until the view asks
  EXPECT_EQ(source.Pages, 1);
  while (model.canFetchMore({})) model.fetchMore({});
  ASSERT_EQ(model.rowCount(), 600);
  EXPECT_EQ(model.Entry(0).Serial, "other");  // entry 599
  EXPECT_EQ(model.Entry(1).Serial, "other");
  EXPECT_EQ(model.Entry(2).Serial, "VX8-597");
  EXPECT_EQ(model.Entry(599).Serial, "VX8-0");

  model.SetSerialFilter(" vx8-5 ");  // any case, spaces around are no part of it
  while (model.canFetchMore({})) model.fetchMore({});
  ASSERT_EQ(model.rowCount(), 36);  // 51, 54, 57 and 501 to 597 in steps of 3
  for (int r = 0; r < model.rowCount(); ++r) EXPECT_EQ(model.Entry(r).Serial.rfind("VX8-5", 0), 0u);
  model.SetSerialFilter("");
  EXPECT_GT(model.rowCount(), 0);
}

TEST_F(JournalTest, ModelWithoutEntriesHasNoRowsAndSaysWhyItCannotRead) {
  TJournalModel model;
  EXPECT_TRUE(model.Open(nullptr));
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_FALSE(model.canFetchMore({}));
  TMemorySource empty;
  EXPECT_TRUE(model.Open(&empty));
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_FALSE(model.canFetchMore({}));
  TMemorySource broken({Entry("S-1")});
  broken.Failure = "the database is gone";
  EXPECT_FALSE(model.Open(&broken));
  EXPECT_EQ(model.Error(), "the database is gone");
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_FALSE(model.canFetchMore({}));  // a view asks no more of it
  broken.Failure.clear();
  EXPECT_TRUE(model.Reload());
  EXPECT_TRUE(model.Error().isEmpty());
  EXPECT_EQ(model.rowCount(), 1);
}

namespace {

// The time zone of the process for one test; back as it was afterwards.
class TTimeZoneScope {
 public:
  explicit TTimeZoneScope(const char* zone)
      : FBefore(qgetenv("TZ")), FHad(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~TTimeZoneScope() {
    if (FHad)
      qputenv("TZ", FBefore);
    else
      qunsetenv("TZ");
    tzset();
  }

 private:
  QByteArray FBefore;
  bool FHad;
};

}  // namespace

TEST_F(JournalTest, ModelShowsTheTimeOnThisComputersClockWithUtcInTheTooltip) {
  // Three hours east of UTC, no summer time, without a time zone database.
  const TTimeZoneScope zone("XYZ-3");
  TMemorySource source({Entry("VX8-1", "2026-12-12T22:46:39Z"), Entry("VX8-2", "not a time")});
  TJournalModel model;
  model.Translate = [](const std::string& key) {
    return key == "HistoryTimeUtc" ? QString("%1 UTC") : QString::fromStdString(key);
  };
  ASSERT_TRUE(model.Open(&source));
  const auto cell = [&](int row, int role) {
    return model.data(model.index(row, TJournalModel::Time), role).toString();
  };
  EXPECT_EQ(cell(1, Qt::DisplayRole), "2026-12-13 01:46:39");  // the next day here
  EXPECT_EQ(cell(1, Qt::ToolTipRole), "2026-12-12 22:46:39 UTC");
  EXPECT_EQ(cell(0, Qt::DisplayRole), "not a time");  // shown as it is
}
