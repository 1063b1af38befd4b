/*
 * Checks how TSettingsFile reads and writes settings files. Save writes groups of coded items as
 * text lines, and Load reads a file back into packets. The static Parse and ParseText work on
 * bytes already in memory. The tests fix the byte layout of a saved file, how lines become items,
 * how empty lines split groups and which lines are skipped. They also cover how lines and columns
 * are counted for error reports, and how unreadable, oversized or foreign files and failed saves
 * behave.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>

#include "settings/Q_SettingsFile.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Wraps items in a packet with command F1, the form handed to Save; Load gives them back as F3.
TPacket Group(TPacketDataArray items) {
  TPacket p;
  p.Command = "F1";
  p.Data = std::move(items);
  return p;
}

// Returns a marker text when the file cannot be opened, so a comparison with expected contents
// fails instead of matching an empty array.
QByteArray ReadAll(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// ASSERT_TRUE needs a function returning void; a failed open returns from this helper only, and
// the caller's later checks then see the old or missing file.
void WriteAll(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

TEST(SettingsFile, SavedBytes) {
  QTemporaryDir dir;
  const QString name = dir.path() + "/a.qst";
  const TPacketArray groups = {
      Group({{"010", "0000"}, {"012", "3751"}, {"013", "02"}}),
      Group({{"100", "Shop \xE4"}}),
      Group({}),
      Group({{"400", ""}, {"401", " restore "}}),
  };
  ASSERT_TRUE(TSettingsFile().Save(name, groups));
  // Each item is its code followed directly by its value and CR LF, and each group ends with an
  // empty line. An empty group leaves just that line, and an empty value leaves the bare code.
  // Code 012 of the first group gets no line at all, and the spaces around " restore " are written
  // as they are.
  EXPECT_EQ(ReadAll(name), QByteArray("0100000\r\n01302\r\n\r\n"
                                      "100Shop \xE4\r\n\r\n"
                                      "\r\n"
                                      "400\r\n401 restore \r\n\r\n"));
}

TEST(SettingsFile, SaveThenLoad) {
  QTemporaryDir dir;
  const QString name = dir.path() + "/a.qst";
  const TPacketArray groups = {
      Group({{"010", "0000"}, {"090", "+4912345"}, {"091", ""}}),
      Group({{"100", "  lead and  inner  "}}),
      Group({{"300", "   "}, {"301", std::string("bytes \x01\x7F\xFF", 9)}}),
      Group({{"400", "Restore"}}),
  };
  ASSERT_TRUE(TSettingsFile().Save(name, groups));
  // Load cuts trailing spaces off each value and turns a value of only spaces into an empty one,
  // while leading and inner spaces and control or high bytes stay.
  const TPacketArray back = TSettingsFile().Load(name);
  // Four groups, then the empty packet the last empty line starts.
  ASSERT_EQ(back.size(), 5u);
  EXPECT_TRUE(back[4].Data.empty());
  // Every packet comes back as F3, whatever command it was saved with.
  for (const TPacket& p : back) EXPECT_EQ(p.Command, "F3");
  EXPECT_EQ(back[0].Data[1].Value, "+4912345");
  EXPECT_EQ(back[0].Data[2].Code, "091");
  EXPECT_EQ(back[0].Data[2].Value, "");
  EXPECT_EQ(back[1].Data[0].Value, "  lead and  inner");  // trailing spaces go
  EXPECT_EQ(back[2].Data[0].Value, "");                   // only spaces: empty
  EXPECT_EQ(back[2].Data[1].Value, std::string("bytes \x01\x7F\xFF", 9));
  EXPECT_EQ(back[3].Data[0].Value, "Restore");
}

TEST(SettingsFile, ReadingRules) {
  struct Case {
    const char* what;
    QByteArray bytes;
    // Each inner vector is one expected packet, and each string one of its items in order.
    std::vector<std::vector<std::string>> groups;  // "code=value" per item
  };
  // A line counts only if, after trimming, it starts with three digits; an empty line ends a
  // group, and a stray line does neither. A leading UTF-8 byte-order mark is dropped, and CR, LF
  // and CR LF each end a line. Codes 0xx to 5xx share a group, while 6xx, 7xx, 8xx and 9xx lines
  // each start one of their own.
  const Case cases[] = {
      {"empty file: no setting", "", {}},
      {"only empty lines: no setting", "\r\n\r\n", {}},
      {"no separators, bare LF", "650First\n651Second\n", {{"650=First", "651=Second"}}},
      {"short lines ignored", "01\r\nx\r\n010abc\r\n", {{"010=abc"}}},
      {"no final line end", "010a\r\n\r\n100b", {{"010=a"}, {"100=b"}}},
      {"line trimmed both ends", "  \t010 v \r\n", {{"010= v"}}},
      {"a line without three digits first is skipped", "ab=cd\r\n01x\r\n010a\r\n", {{"010=a"}}},
      {"a stray line neither sets nor separates",
       "010a\r\n# note\r\n013b\r\n\r\n100c\r\n",
       {{"010=a", "013=b"}, {"100=c"}}},
      {"only lines that are no settings", "01.05\r\n02 00 0A \r\n", {}},
      {"a UTF-8 byte-order mark is no text",
       "\xEF\xBB\xBF"
       "010a\r\n013b\r\n",
       {{"010=a", "013=b"}}},
      {"a byte-order mark alone", "\xEF\xBB\xBF", {}},
      {"CR-only line ends", "010a\r013b\r\r100c\r", {{"010=a", "013=b"}, {"100=c"}}},
      {"CR LF, LF and CR mixed",
       "010a\r\n013b\n016c\r\r\n100d",
       {{"010=a", "013=b", "016=c"}, {"100=d"}}},
      // A line that goes elsewhere than its group's first never takes the
      // lines after it along, and is never taken along itself.
      {"a code of no destination first", "999x\r\n100NewName\r\n", {{"999=x"}, {"100=NewName"}}},
      {"a code of no destination inside",
       "100a\r\n700x\r\n300b\r\n",
       {{"100=a"}, {"700=x"}, {"300=b"}}},
      {"a list then settings",
       "600A\r\n601B\r\n100C\r\n800D\r\n",
       {{"600=A", "601=B"}, {"100=C"}, {"800=D"}}},
      {"settings 0 to 5 stay one group", "010a\r\n555b\r\n100c\r\n", {{"010=a", "555=b", "100=c"}}},
  };
  for (const Case& c : cases) {
    // Each packet is flattened to its code=value strings so a whole case compares in one
    // EXPECT_EQ, with c.what naming the failing case.
    const TPacketArray packets = TSettingsFile::Parse(c.bytes);
    std::vector<std::vector<std::string>> got;
    for (const TPacket& p : packets) {
      got.emplace_back();
      for (const TPacketData& item : p.Data) got.back().push_back(item.Code + "=" + item.Value);
    }
    EXPECT_EQ(got, c.groups) << c.what;
  }
}

TEST(SettingsFile, EachItemKnowsItsLine) {
  TSettingsFile::TItemLines lines;
  const TPacketArray packets =
      TSettingsFile::Parse("\xEF\xBB\xBFnote\r\n999x\r100a\r\n\n300b\r\n\r\n", &lines);
  ASSERT_EQ(packets.size(), 4u);
  EXPECT_EQ(lines, (TSettingsFile::TItemLines{{2}, {3}, {5}, {}}));
  // Text read as a person wrote it counts lines the same way.
  TPacketArray text;
  std::string error;
  // The lines end with CR, CR LF and CR and still count 1, 2, 3. The refused sequence follows the
  // three code digits, so it sits at column 4; rfind with position 0 tests that the message starts
  // with that prefix.
  EXPECT_FALSE(TSettingsFile::ParseText("010a\r100b\r\n300\xE2\x82\xAC\r", text, error));
  EXPECT_EQ(error.rfind("line 3, column 4:", 0), 0u) << error;
}

TEST(SettingsFile, AFileThatIsNoSettingsFileIsNotOpened) {
  QTemporaryDir dir;
  const QString name = dir.path() + "/firmware.qst";
  // A firmware file renamed: its lines must never reach a device.
  QByteArray firmware = "01.05\r\n";
  // 520 repetitions of "02 " make one 1560-byte line; neither it nor "01.05" starts with three
  // digits, so the file holds no setting and Load returns nothing.
  for (int i = 0; i < 520; ++i) firmware += "02 ";
  WriteAll(name, firmware + "\r\n");
  EXPECT_TRUE(TSettingsFile().Load(name).empty());

  // A settings file with one stray line still opens, without that line.
  WriteAll(name,
           "\xEF\xBB\xBF"
           "0101234\r\nnot a setting\r\n01302\r\n\r\n100Shop\r\n\r\n");
  // Without the mark and the stray line, the first group keeps two items; the second group and the
  // empty packet after the last empty line make three packets.
  const TPacketArray groups = TSettingsFile().Load(name);
  ASSERT_EQ(groups.size(), 3u);
  ASSERT_EQ(groups[0].Data.size(), 2u);
  EXPECT_EQ(groups[0].Data[0].Code, "010");
  EXPECT_EQ(groups[0].Data[0].Value, "1234");
  EXPECT_EQ(groups[0].Data[1].Code, "013");
  EXPECT_EQ(groups[1].Data.at(0).Value, "Shop");
}

TEST(SettingsFile, UnreadableFileGivesAnEmptyList) {
  QTemporaryDir dir;
  EXPECT_TRUE(TSettingsFile().Load(dir.path() + "/missing.qst").empty());
  EXPECT_TRUE(TSettingsFile().Load(dir.path()).empty());  // a folder
  // An empty name, like a folder or a missing file, gives an empty list rather than an error.
  EXPECT_TRUE(TSettingsFile().Load("").empty());
#ifdef Q_OS_UNIX
  // /dev/zero never reaches an end, so Load has to stop reading by itself and still returns
  // nothing.
  EXPECT_TRUE(TSettingsFile().Load("/dev/zero").empty());  // no end to read
#endif
}

TEST(SettingsFile, AFileBeyondTheSizeCapIsRefused) {
  QTemporaryDir dir;
  const QString name = dir.path() + "/big.qst";
  QByteArray bytes = "100Name\r\n";
  // "100Name\r\n" is 9 bytes, so the padding makes the file exactly kMaxFileSize bytes, which
  // still loads; with one more byte the whole file is refused.
  bytes.append(QByteArray(TSettingsFile::kMaxFileSize - bytes.size(), '\n'));
  WriteAll(name, bytes);
  EXPECT_EQ(TSettingsFile().Load(name).front().Data.front().Value, "Name");  // at the cap
  WriteAll(name, bytes + "\n");
  EXPECT_TRUE(TSettingsFile().Load(name).empty());
}

TEST(SettingsFile, FailedSaveLeavesTheOldFile) {
  QTemporaryDir dir;
  const QByteArray old = "010old\r\n\r\n";
  const TPacketArray groups = {Group({{"010", "new"}})};

  // A path that is a folder.
  const QString folder = dir.path() + "/folder.qst";
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_FALSE(TSettingsFile().Save(folder, groups));
  // The failed Save leaves the folder in place as a folder.
  EXPECT_TRUE(QFileInfo(folder).isDir());

  // A missing folder.
  EXPECT_FALSE(TSettingsFile().Save(dir.path() + "/none/a.qst", groups));

  // A target whose name leaves no room for the temporary file beside it: the
  // write cannot complete, whoever runs it.
  const QString longName = dir.path() + "/" + QString(250, 'n') + ".qst";
  WriteAll(longName, old);
  // 250 letters plus ".qst" make a 254-character name; Save fails, and the old contents stay byte
  // for byte.
  EXPECT_FALSE(TSettingsFile().Save(longName, groups));
  EXPECT_EQ(ReadAll(longName), old);

#ifdef Q_OS_UNIX
  // A FIFO is kept as it is (a reader may be waiting on it).
  const QString fifo = dir.path() + "/fifo.qst";
  // Save refuses the FIFO, and afterwards the path is still a FIFO, not a regular file put in its
  // place.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_FALSE(TSettingsFile().Save(fifo, groups));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A read-only folder (root may write anyway, so only check when it cannot).
  const QString ro = dir.path() + "/ro";
  ASSERT_TRUE(QDir().mkpath(ro));
  const QString name = ro + "/a.qst";
  WriteAll(name, old);
  // The owner may list and enter the folder but not write in it, so no file can be created or
  // renamed there.
  QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  if (geteuid() != 0) {
    EXPECT_FALSE(TSettingsFile().Save(name, groups));
    EXPECT_EQ(ReadAll(name), old);
  }
  // Write permission is given back so QTemporaryDir can delete the folder and its file at the end.
  QFile::setPermissions(ro,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
}

TEST(SettingsFile, TextInEveryEncodingGivesTheSameDeviceBytes) {
  const QByteArray latin1(
      "010\r\n\r\n100B\xE4"
      "ckerei M\xFCller\r\n\r\n");
  const QByteArray utf8(
      "010\r\n\r\n100B\xC3\xA4"
      "ckerei M\xC3\xBCller\r\n\r\n");
  const std::string wanted(
      "B\xE4"
      "ckerei M\xFCller");
  // A Latin-1 file, its UTF-8 form, and that form with a byte-order mark must all yield the same
  // single-byte value, so each gives the device identical bytes.
  for (const QByteArray& bytes : {latin1, utf8, QByteArray("\xEF\xBB\xBF") + utf8}) {
    TPacketArray packets;
    std::string error;
    ASSERT_TRUE(TSettingsFile::ParseText(bytes, packets, error)) << error;
    ASSERT_GE(packets.size(), 2u);
    ASSERT_EQ(packets[1].Data.size(), 1u);
    EXPECT_EQ(packets[1].Data[0].Value, wanted);
    EXPECT_EQ(packets[0].Data[0].Code, "010");
  }
  // Every byte of an 8-bit file stays as it is, the ones that no text uses too.
  TPacketArray packets;
  std::string error;
  // These bytes do not form valid UTF-8; the value still comes back with exactly these bytes.
  ASSERT_TRUE(TSettingsFile::ParseText("300\x80\x9F\xFF\r\n", packets, error));
  EXPECT_EQ(packets[0].Data[0].Value, "\x80\x9F\xFF");
}

TEST(SettingsFile, ACharacterTheDeviceCannotHoldIsRefusedWithItsPlace) {
  TPacketArray packets;
  std::string error;
  EXPECT_FALSE(
      TSettingsFile::ParseText("010\r\n\r\n100\xC3\xA4 5 \xE2\x82\xAC\r\n", packets, error));
  EXPECT_EQ(error, "line 3, column 8: \"\xE2\x82\xAC\" is not in the device's code page (Latin-1)");
  // The same place for a message in the user's language; a character beyond
  // 16 bits is one column.
  const std::pair<QByteArray, TTextFault> cases[] = {
      {"010\r\n\r\n100\xC3\xA4 5 \xE2\x82\xAC\r\n", {3, 8, QString::fromUtf8("\xE2\x82\xAC")}},
      {"100\xF0\x9F\x98\x80\xC5\xBD\r\n", {1, 4, QString::fromUtf8("\xF0\x9F\x98\x80")}},
      {"\xEF\xBB\xBF"
       "100a\r\n\r\n\r\n300\xF0\x9F\x98\x80x\xC5\xBD\r\n",
       {4, 4, QString::fromUtf8("\xF0\x9F\x98\x80")}},
  };
  for (const auto& [bytes, wanted] : cases) {
    TTextFault fault;
    EXPECT_FALSE(TSettingsFile::ParseText(bytes, packets, error, nullptr, &fault));
    EXPECT_EQ(fault.Line, wanted.Line) << error;
    EXPECT_EQ(fault.Column, wanted.Column) << error;
    EXPECT_EQ(fault.Character, wanted.Character) << error;
  }
}
