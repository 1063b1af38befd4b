#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <thread>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "platform/EventPump.h"
#include "platform/FileChecks.h"
#include "platform/FoldCase.h"
#include "platform/HashedStringList.h"
#include "platform/MessageService.h"
#include "platform/OwnFile.h"
#include "platform/PortNames.h"
#include "platform/PortPath.h"
#include "platform/PortPreference.h"
#include "platform/PortWatcher.h"
#include "platform/Registry.h"
#include "platform/SerialFramer.h"
#include "platform/StopNotice.h"
#include "platform/SystemSerialPort.h"
#ifdef Q_OS_UNIX
#include "platform/QtSerialPort.h"  // the lister of adapters' stable names
#endif

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  QString FileName() const { return FDir.path() + "/registry.reg"; }
  void WriteFile(const QByteArray& bytes) {
    QFile f(FileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray ReadFile() {
    QFile f(FileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir FDir;
};

}  // namespace

TEST_F(RegistryTest, OpenWithAndWithoutCreate) {
  TFileRegistryHive hive(FileName());
  TRegistry reg(hive);
  EXPECT_FALSE(reg.OpenKey("Software\\VX8config", false));
  EXPECT_FALSE(reg.WriteString("Port", "COM1"));  // nothing open
  EXPECT_TRUE(reg.OpenKey("Software\\VX8config\\MainComport", true));
  EXPECT_TRUE(reg.WriteString("Port", "COM1"));
  reg.CloseKey();
  EXPECT_FALSE(reg.ValueExists("Port"));
  EXPECT_TRUE(reg.OpenKey("software\\vx8CONFIG\\maincomport", false));
  EXPECT_EQ(reg.ReadString("PORT"), "COM1");
  EXPECT_FALSE(reg.OpenKey("Software\\Other", false));
}

TEST_F(RegistryTest, AKeyWithASubkeyExistsAndCreatingAKeyCreatesItsParents) {
  TFileRegistryHive hive(FileName());
  TRegistry reg(hive);
  ASSERT_TRUE(reg.OpenKey("Software\\VX8config\\MainComport", true));
  ASSERT_TRUE(reg.WriteString("Port", "ttyS0"));
  for (const char* parent : {"Software\\VX8config", "software\\vx8config\\", "Software"}) {
    EXPECT_TRUE(reg.OpenKey(parent, false)) << parent;
    EXPECT_FALSE(reg.ValueExists("Port")) << parent;
  }
  EXPECT_FALSE(reg.OpenKey("Software\\VX8conf", false));  // a prefix of a name is no parent
  EXPECT_FALSE(reg.OpenKey("Software\\VX8config\\MainComport\\Deeper", false));

  // A value written to the parent, opened without creating it, is kept.
  ASSERT_TRUE(reg.OpenKey("Software\\VX8config", false));
  EXPECT_TRUE(reg.WriteInteger("Remember", 1));
  TRegistry again(hive);
  ASSERT_TRUE(again.OpenKey("Software\\VX8config", false));
  EXPECT_EQ(again.ReadInteger("Remember"), 1u);
  ASSERT_TRUE(again.OpenKey("Software\\VX8config\\MainComport", false));
  EXPECT_EQ(again.ReadString("Port"), "ttyS0");
  // Every key is in the file, parents before their subkeys.
  const QByteArray file = ReadFile();
  const qsizetype software = file.indexOf("[HKEY_CURRENT_USER\\Software]\r\n");
  const qsizetype program = file.indexOf("[HKEY_CURRENT_USER\\Software\\VX8config]\r\n");
  const qsizetype port = file.indexOf("[HKEY_CURRENT_USER\\Software\\VX8config\\MainComport]\r\n");
  EXPECT_GE(software, 0);
  EXPECT_GT(program, software);
  EXPECT_GT(port, program);
}

TEST_F(RegistryTest, AFileHoldingOnlyASubkeyTakesItsParentsValues) {
  // As earlier versions left it: the subkey without its parent.
  WriteFile(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\VX8config\\MainComport]\r\n"
      "\"Port\"=\"ttyUSB0\"\r\n");
  TFileRegistryHive hive(FileName());
  TRegistry reg(hive);
  ASSERT_TRUE(reg.OpenKey("Software\\VX8config", false));
  EXPECT_TRUE(reg.WriteString("InterfaceVersion", "2"));
  EXPECT_EQ(reg.ReadString("InterfaceVersion"), "2");
  const QByteArray file = ReadFile();
  EXPECT_LT(file.indexOf("[HKEY_CURRENT_USER\\Software\\VX8config]\r\n"),
            file.indexOf("[HKEY_CURRENT_USER\\Software\\VX8config\\MainComport]\r\n"));
  ASSERT_TRUE(reg.OpenKey("Software\\VX8config\\MainComport", false));
  EXPECT_EQ(reg.ReadString("Port"), "ttyUSB0");
}

TEST_F(RegistryTest, TypedValuesAndPathForms) {
  TFileRegistryHive hive(FileName());
  TRegistry writer(hive);
  ASSERT_TRUE(writer.OpenKey("\\Software\\Selvane", true));
  EXPECT_TRUE(writer.WriteString("Language", "Deutsch"));
  EXPECT_TRUE(writer.WriteInteger("Remember", 1));
  EXPECT_TRUE(writer.WriteString("Odd", "a\\b\"c\xE4"));
  EXPECT_FALSE(writer.WriteString("Broken", "two\nlines"));

  TRegistry reader(hive);
  ASSERT_TRUE(reader.OpenKey("Software\\Selvane\\", false));
  EXPECT_TRUE(reader.ValueExists("language"));
  EXPECT_FALSE(reader.ValueExists("Broken"));
  EXPECT_EQ(reader.ReadString("Language"), "Deutsch");
  EXPECT_EQ(reader.ReadInteger("Remember"), 1u);
  EXPECT_EQ(reader.ReadString("Odd"), "a\\b\"c\xE4");
  EXPECT_EQ(reader.ReadInteger("Language"), std::nullopt);  // wrong type
  EXPECT_EQ(reader.ReadString("Remember"), std::nullopt);
  EXPECT_EQ(reader.ReadString("Missing"), std::nullopt);

  const QByteArray file = ReadFile();
  EXPECT_TRUE(file.startsWith("Windows Registry Editor Version 5.00\r\n"));
  EXPECT_TRUE(file.contains("[HKEY_CURRENT_USER\\Software\\Selvane]\r\n"));
  EXPECT_TRUE(file.contains("\"Remember\"=dword:00000001\r\n"));
  EXPECT_TRUE(file.contains("\"Language\"=\"Deutsch\"\r\n"));
}

TEST_F(RegistryTest, ReadsAHandWrittenExport) {
  WriteFile(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\VX8config]\n"
      "\"InterfaceVersion\"=dword:0000000A\n"
      "\"AccessCode\"=\"375100\"\n");
  TFileRegistryHive hive(FileName());
  TRegistry reg(hive);
  ASSERT_TRUE(reg.OpenKey("Software\\VX8config", false));
  EXPECT_EQ(reg.ReadInteger("InterfaceVersion"), 10u);
  EXPECT_EQ(reg.ReadString("AccessCode"), "375100");
}

TEST_F(RegistryTest, DamagedFilesReadAsEmpty) {
  const QByteArray good = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n";
  const QByteArray cases[] = {
      "garbage\x01\x02",
      good + "\"A\"=\"unterminated\r\n",
      good + "\"A\"=dword:123456789\r\n",
      good + "\"A\"=text\r\n",
      good + "\"A\"=dword:1234567g\r\n",
      good + "\"A\"\r\n",
      "Windows Registry Editor Version 5.00\r\n\"A\"=\"value before any key\"\r\n",
      QByteArray(100, '\0'),
  };
  for (const QByteArray& bytes : cases) {
    WriteFile(bytes);
    TFileRegistryHive hive(FileName());
    TRegistry reg(hive);
    EXPECT_FALSE(reg.OpenKey("K", false)) << bytes.constData();
    // A write moves the damaged file aside and starts a sound one.
    QFile::remove(FileName() + ".damaged");
    ASSERT_TRUE(reg.OpenKey("K", true));
    EXPECT_TRUE(reg.WriteString("A", "x"));
    EXPECT_EQ(TRegistry(hive).OpenKey("K", false), true);
    QFile aside(FileName() + ".damaged");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), bytes);
  }
}

TEST_F(RegistryTest, UnreadableOrUnwritableHive) {
  ASSERT_TRUE(QDir().mkpath(FileName()));  // a folder where the file should be
  TFileRegistryHive hive(FileName());
  TRegistry reg(hive);
  EXPECT_FALSE(reg.OpenKey("K", false));
  EXPECT_FALSE(reg.OpenKey("K", true));
  EXPECT_FALSE(hive.WriteValue("K", "A", std::string("x")));
}

TEST_F(RegistryTest, CurrentUserHiveIsTheFileOurVariableNamesElseTheConfigFolders) {
  const QByteArray savedFile = qgetenv(kRegistryFileVariable);
  const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
  auto write = [] {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\VX8config", true));
    EXPECT_TRUE(reg.WriteInteger("Remember", 0));
  };
  const QString named = FDir.path() + "/named/registry.reg";
  qputenv(kRegistryFileVariable, named.toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", FDir.path().toLocal8Bit());
  EXPECT_EQ(TFileRegistryHive::DefaultFileName(), named);
  write();
  EXPECT_TRUE(QFileInfo::exists(named));
  EXPECT_FALSE(QFileInfo::exists(FDir.path() + "/VX8config/registry.reg"));

  qunsetenv(kRegistryFileVariable);
  EXPECT_EQ(TFileRegistryHive::DefaultFileName(), FDir.path() + "/VX8config/registry.reg");
#ifndef Q_OS_WIN  // there the current user's hive is the real registry (win_test)
  write();
  EXPECT_TRUE(QFileInfo::exists(FDir.path() + "/VX8config/registry.reg"));
#endif
  qputenv(kRegistryFileVariable, savedFile);
  qputenv("XDG_CONFIG_HOME", savedConfig);
}

TEST_F(RegistryTest, KeepsWhatTheExportFormatAllows) {
  // A byte-order mark, CR-only line ends, a comment, another root, a default
  // value and hex values continued over lines: all valid, all kept.
  const QByteArray original =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\r"
      "; written by hand\r"
      "[HKEY_LOCAL_MACHINE\\Software\\Other]\r"
      "\"Path\"=\"C:\\\\Other\"\r\r"
      "[HKEY_CURRENT_USER\\Software\\VX8config]\r"
      "@=\"default\"\r"
      "\"Blob\"=hex:01,02,03,\\\r"
      "  04,05\r"
      "\"Expand\"=hex(2):25,00,00,00\r"
      "\"Remember\"=dword:1\r";
  WriteFile(original);
  TFileRegistryHive hive(FileName());
  TRegistry reg(hive);
  ASSERT_TRUE(reg.OpenKey("Software\\VX8config", false));
  EXPECT_EQ(reg.ReadInteger("Remember"), 1u);
  EXPECT_FALSE(reg.ReadString("Blob").has_value());  // a type this program does not read
  EXPECT_TRUE(reg.WriteString("AccessCode", "375100"));

  const QByteArray now = ReadFile();
  for (const char* line :
       {"[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n", "\"Path\"=\"C:\\\\Other\"\r\n",
        "@=\"default\"\r\n", "\"Blob\"=hex:01,02,03,\\\r\n  04,05\r\n",
        "\"Expand\"=hex(2):25,00,00,00\r\n", "\"Remember\"=dword:00000001\r\n",
        "\"AccessCode\"=\"375100\"\r\n"})
    EXPECT_TRUE(now.contains(line)) << line;
  EXPECT_FALSE(QFileInfo::exists(FileName() + ".damaged"));
}

TEST_F(RegistryTest, ReadsAWindowsExportInUtf16) {
  const QString text =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Selvane]\r\n"
      "\"Language\"=\"Fran\u00e7ais\"\r\n";
  QByteArray bytes("\xFF\xFE");
  for (QChar c : text) {
    bytes.append(static_cast<char>(c.unicode() & 0xFF));
    bytes.append(static_cast<char>(c.unicode() >> 8));
  }
  WriteFile(bytes);
  TFileRegistryHive hive(FileName());
  TRegistry reg(hive);
  ASSERT_TRUE(reg.OpenKey("Software\\Selvane", false));
  EXPECT_EQ(reg.ReadString("Language"),
            "Fran\xE7"
            "ais");
}

TEST_F(RegistryTest, RefusesWritesItCouldNotReadBack) {
  TFileRegistryHive hive(FileName());
  TRegistry reg(hive);
  ASSERT_TRUE(reg.OpenKey("Software\\VX8config", true));
  ASSERT_TRUE(reg.WriteString("Port", "ttyUSB0"));
  const QByteArray before = ReadFile();
  EXPECT_FALSE(reg.OpenKey("Software\\Two\nLines", true));
  EXPECT_FALSE(hive.WriteValue("Software\\Two\nLines", "A", std::string("x")));
  ASSERT_TRUE(reg.OpenKey("Software\\VX8config", false));
  EXPECT_FALSE(reg.WriteString("Huge", std::string(TFileRegistryHive::kMaxFileSize, 'x')));
  EXPECT_EQ(ReadFile(), before);
  EXPECT_EQ(reg.ReadString("Port"), "ttyUSB0");
}

#ifdef Q_OS_UNIX
TEST_F(RegistryTest, ReadsOnlyARegularFile) {
  // A FIFO would block the reader, /dev/zero would never end.
  ASSERT_EQ(::mkfifo(QFile::encodeName(FileName()).constData(), 0600), 0);
  TFileRegistryHive fifo(FileName());
  EXPECT_FALSE(TRegistry(fifo).OpenKey("K", false));
  QFile::remove(FileName());
  ASSERT_TRUE(QFile::link("/dev/zero", FileName()));
  TFileRegistryHive zero(FileName());
  EXPECT_FALSE(TRegistry(zero).OpenKey("K", false));
}
#endif

#ifdef Q_OS_UNIX
TEST_F(RegistryTest, TheFileIsReadableByItsOwnerOnly) {
  // It holds the access code.
  const auto mode = [this] {
    struct stat st {};
    return ::stat(QFile::encodeName(FileName()).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  TFileRegistryHive hive(FileName());
  ASSERT_TRUE(hive.WriteValue("Software\\VX8config", "AccessCode", std::string("123400")));
  EXPECT_EQ(mode(), 0600u);
  ASSERT_TRUE(hive.WriteValue("Software\\VX8config", "Remember", std::uint32_t{1}));
  EXPECT_EQ(mode(), 0600u);
  // A file an earlier version left open to all is closed on the next write.
  ASSERT_EQ(::chmod(QFile::encodeName(FileName()).constData(), 0644), 0);
  ASSERT_TRUE(hive.WriteValue("Software\\VX8config", "Remember", std::uint32_t{0}));
  EXPECT_EQ(mode(), 0600u);
  // So is a damaged one, moved aside: it may hold the code too.
  WriteFile("\"AccessCode\"=\"123400\"");
  ASSERT_EQ(::chmod(QFile::encodeName(FileName()).constData(), 0644), 0);
  ASSERT_TRUE(hive.WriteValue("Software\\VX8config", "Remember", std::uint32_t{0}));
  struct stat aside {};
  ASSERT_EQ(::stat(QFile::encodeName(FileName() + ".damaged").constData(), &aside), 0);
  EXPECT_EQ(aside.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, ALockLeftByAProgramThatIsGoneIsTakenOver) {
  // Each would hold up every write for half a minute if taken for a live
  // lock: one naming this process's id (the id of a program that was killed,
  // handed out again in a new process namespace), and one too old that names
  // no owner (killed between creating and filling it).
  const QString lockName = FileName() + ".lock";
  const QByteArray ownId = QByteArray::number(QCoreApplication::applicationPid()) + "\n" +
                           QCoreApplication::applicationName().toUtf8() + "\n" +
                           QSysInfo::machineHostName().toUtf8() + "\n";
  for (const QByteArray& lock : {ownId, QByteArray()}) {
    {
      QFile f(lockName);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(lock);
      ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-10),
                                QFileDevice::FileModificationTime));
    }
    TFileRegistryHive hive(FileName());
    EXPECT_TRUE(hive.WriteValue("Software\\VX8config", "Remember", std::uint32_t{1}))
        << lock.constData();
    EXPECT_FALSE(QFileInfo::exists(lockName));
  }
}
#endif

TEST_F(RegistryTest, TwoWritersKeepEachOthersValues) {
  constexpr int kWrites = 150;
  auto writer = [this](const char* name) {
    TFileRegistryHive hive(FileName());
    for (int i = 1; i <= kWrites; ++i)
      hive.WriteValue("Software\\VX8config", name, static_cast<std::uint32_t>(i));
  };
  std::thread a(writer, "A"), b(writer, "B");
  a.join();
  b.join();
  TFileRegistryHive hive(FileName());
  TRegistry reg(hive);
  ASSERT_TRUE(reg.OpenKey("Software\\VX8config", false));
  EXPECT_EQ(reg.ReadInteger("A"), static_cast<std::uint32_t>(kWrites));
  EXPECT_EQ(reg.ReadInteger("B"), static_cast<std::uint32_t>(kWrites));
}

TEST(PortName, SaveAndLoad) {
  QTemporaryDir dir;
  const QByteArray saved = qgetenv(kRegistryFileVariable);
  qputenv(kRegistryFileVariable, (dir.path() + "/registry.reg").toLocal8Bit());
  TSystemSerialPort port;
  port.SetPortName("ttyS0");
  EXPECT_FALSE(LoadPortName(port, "MainComport"));  // no key
  EXPECT_EQ(port.PortName(), "ttyS0");

  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Software\\VX8config\\MainComport", true));
  EXPECT_TRUE(LoadPortName(port, "MainComport"));  // a key without "Port"
  EXPECT_EQ(port.PortName(), "ttyS0");

  port.SetPortName("ttyUSB1");
  EXPECT_TRUE(SavePortName(port, "MainComport"));
  EXPECT_EQ(registry.ReadString("Port"), "ttyUSB1");
  port.SetPortName("other");
  EXPECT_TRUE(LoadPortName(port, "MainComport"));
  EXPECT_EQ(port.PortName(), "ttyUSB1");
  qputenv(kRegistryFileVariable, saved);
}

#ifdef Q_OS_UNIX
TEST(FileChecks, OnlyARegularFileOrANewOneMayBeReplaced) {
  QTemporaryDir dir;
  const QString regular = dir.path() + "/a.qst";
  QFile f(regular);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const QString fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(regular, dir.path() + "/to-regular"));
  ASSERT_TRUE(QFile::link("/dev/null", dir.path() + "/to-device"));
  ASSERT_TRUE(QFile::link(dir.path() + "/gone", dir.path() + "/to-nothing"));
  const std::pair<QString, bool> cases[] = {
      {dir.path() + "/new.qst", true},
      {regular, true},
      {dir.path() + "/to-regular", true},
      {dir.path() + "/to-nothing", true},
      {dir.path(), false},
      {fifo, false},
      {"/dev/null", false},
      {dir.path() + "/to-device", false},
      {"", false},
  };
  for (const auto& [name, may] : cases) EXPECT_EQ(MayReplaceFile(name), may) << name.toStdString();
}
#endif

#ifdef Q_OS_UNIX
TEST(PortPath, BareNamesAreTheSystemsPortsAndNamesWithASlashArePaths) {
  const std::pair<QString, QString> paths[] = {
      {"ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/serial/by-id/usb-FTDI-if00", "/dev/serial/by-id/usb-FTDI-if00"},
      {"./S1", QDir::currentPath() + "/S1"},
      {"sub/S1", QDir::currentPath() + "/sub/S1"},
  };
  for (const auto& [name, path] : paths)
    EXPECT_EQ(SerialPortPath(name), path) << name.toStdString();

  QTemporaryDir dir;
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  ASSERT_TRUE(QFile::link("/dev/null", "S1"));
  ASSERT_TRUE(QFile::link(dir.path() + "/gone", "S3"));
  const std::pair<QString, QString> typed[] = {
      {"S1", "./S1"},
      {"S3", "./S3"},
      {"ttyUSB0", "ttyUSB0"},
      {"sub/S1", "sub/S1"},
      {"/dev/ttyS0", "/dev/ttyS0"},
  };
  for (const auto& [name, taken] : typed)
    EXPECT_EQ(TypedPortName(name), taken) << name.toStdString();
  QDir::setCurrent(before);
}
#endif

#ifdef Q_OS_UNIX
// A program's own files beside the user's: a file planted there is never
// followed, written through or believed; a file made there is private.
TEST(OwnFile, OnlyTheUsersOwnRegularFileIsReadOrWritten) {
  QTemporaryDir dir;
  const QString victim = dir.path() + "/victim";
  QFile v(victim);
  ASSERT_TRUE(v.open(QIODevice::WriteOnly));
  v.write("precious\n");
  v.close();
  auto path = [&](const char* name) { return dir.path() + "/" + name; };
  ASSERT_TRUE(QFile::link(victim, path("link")));
  ASSERT_TRUE(QFile::link(path("gone"), path("dangling")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
  ASSERT_EQ(::link(QFile::encodeName(victim).constData(),
                   QFile::encodeName(path("hardlink")).constData()),
            0);
  QFile open(path("open"));
  ASSERT_TRUE(open.open(QIODevice::WriteOnly));
  open.close();
  ASSERT_EQ(::chmod(QFile::encodeName(path("open")).constData(), 0666), 0);
  ASSERT_TRUE(QDir().mkdir(path("folder")));
  // Another user's file: made so when this runs as root, else one of the system's.
  QString foreign = "/etc/passwd";
  if (::geteuid() == 0) {
    foreign = path("foreign");
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
  }
  const std::pair<QString, const char*> unfit[] = {
      {path("link"), "it is a link"},
      {path("dangling"), "it is a link"},
      {path("fifo"), "it is not a regular file"},
      {path("folder"), "it is not a regular file"},
      {path("hardlink"), "it has other names (hard links)"},
      {path("open"), "every user may write to it"},
      {foreign, "it belongs to another user"},
  };
  for (const auto& [name, problem] : unfit) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(OwnFileProblem(name).toStdString(), problem);
    QByteArray bytes;
    QString error;
    EXPECT_FALSE(ReadOwnFile(name, bytes, error));
    EXPECT_EQ(error.toStdString(), problem);
    if (name == foreign && foreign == "/etc/passwd") continue;
    EXPECT_FALSE(WriteOwnFile(name, "claimed\n", error));
    EXPECT_EQ(error.toStdString(), problem);
    EXPECT_FALSE(AppendOwnFile(name, "claimed\n", error));
    EXPECT_EQ(error.toStdString(), problem);
    EXPECT_FALSE(RemoveOwnFile(name));
  }
  QByteArray bytes;
  QString error;
  EXPECT_TRUE(ReadOwnFile(victim, bytes, error) || error == "it has other names (hard links)");
  QFile check(victim);
  ASSERT_TRUE(check.open(QIODevice::ReadOnly));
  EXPECT_EQ(check.readAll(), "precious\n");
  EXPECT_FALSE(QFile::exists(path("gone")));

  // A file made here is private; missing reads as empty.
  const QString own = path("own");
  EXPECT_TRUE(ReadOwnFile(own, bytes, error));
  EXPECT_TRUE(bytes.isEmpty());
  EXPECT_TRUE(WriteOwnFile(own, "one\ntwo\n", error)) << error.toStdString();
  EXPECT_TRUE(WriteOwnFile(own, "one\n", error)) << error.toStdString();
  EXPECT_TRUE(AppendOwnFile(own, "three\n", error)) << error.toStdString();
  EXPECT_TRUE(ReadOwnFile(own, bytes, error));
  EXPECT_EQ(bytes, "one\nthree\n");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(RemoveOwnFile(own));
  EXPECT_FALSE(QFile::exists(own));
}
#endif

TEST(CaseFolding, LatinLettersFoldLikeAscii) {
  EXPECT_EQ(FoldCase("\xC4rger \xD6L"), "\xE4rger \xF6l");
  EXPECT_EQ(FoldCase("\xD7\xF7\xDF"), "\xD7\xF7\xDF");  // signs and sharp s stay
  THashedStringList<int> list;
  list.Add("\xC4rger", 1);
  EXPECT_EQ(list.IndexOf("\xE4RGER"), 0);

  QTemporaryDir dir;
  TFileRegistryHive hive(dir.path() + "/registry.reg");
  TRegistry reg(hive);
  ASSERT_TRUE(reg.OpenKey("Software\\\xC4rger", true));
  ASSERT_TRUE(
      reg.WriteString("\xDC"
                      "ber",
                      "1"));
  ASSERT_TRUE(reg.OpenKey("software\\\xE4rger", false));
  EXPECT_EQ(reg.ReadString("\xFC"
                           "BER"),
            "1");
}

TEST(MessageService, FilterConversion) {
  EXPECT_EQ(ToQtFilter("Q settings (*.qst)|*.qst|All files (*.*)|*.*"),
            "Q settings (*.qst);;All files (*.*)");
  EXPECT_EQ(ToQtFilter("Images|*.png;*.jpg"), "Images (*.png *.jpg)");
  EXPECT_EQ(ToQtFilter(""), "");
}

namespace {

// A packet as the framer sees it: the 8-byte header, then the body.
TByteArray FramedPacket(std::uint8_t number, std::size_t body) {
  TByteArray bytes(8 + body, static_cast<std::uint8_t>(0xA0 + number));
  const std::uint8_t header[] = {0x02,
                                 1,
                                 number,
                                 0x00,
                                 static_cast<std::uint8_t>(body & 0xFF),
                                 static_cast<std::uint8_t>(body >> 8),
                                 0x12,
                                 0x34};
  std::copy(std::begin(header), std::end(header), bytes.begin());
  return bytes;
}

TByteArray Join(std::initializer_list<TByteArray> parts) {
  TByteArray all;
  for (const TByteArray& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace

TEST(SerialFramer, HandsOverEveryWholePacketAtOnce) {
  const TByteArray a = FramedPacket(1, 16), b = FramedPacket(2, 8);
  TSerialFramer framer;
  // Two packets in one read.
  EXPECT_EQ(framer.Feed(Join({a, b})), (std::vector<TByteArray>{a, b}));
  EXPECT_FALSE(framer.HasPending());

  // A header split over reads, then the body in pieces.
  EXPECT_TRUE(framer.Feed(TByteArray(a.begin(), a.begin() + 3)).empty());
  EXPECT_TRUE(framer.Feed(TByteArray(a.begin() + 3, a.begin() + 10)).empty());
  EXPECT_TRUE(framer.HasPending());
  EXPECT_EQ(framer.Feed(
                Join({TByteArray(a.begin() + 10, a.end()), TByteArray(b.begin(), b.begin() + 2)})),
            std::vector<TByteArray>{a});
  // What follows a packet begins the next buffer.
  EXPECT_EQ(framer.Feed(TByteArray(b.begin() + 2, b.end())), std::vector<TByteArray>{b});
}

TEST(SerialFramer, WhatIsNoPacketWaitsForTheLineToFallQuiet) {
  TSerialFramer framer;
  // Garbage before a packet: the whole of it goes to the link as one
  // undecodable buffer once the line is quiet.
  const TByteArray garbage = {0x55, 0xAA, 0x13};
  const TByteArray mixed = Join({garbage, FramedPacket(1, 8)});
  EXPECT_TRUE(framer.Feed(mixed).empty());
  EXPECT_EQ(framer.Flush(), mixed);
  EXPECT_FALSE(framer.HasPending());

  // A header announcing a huge body never completes: it waits, then goes.
  const TByteArray huge = {0x02, 1, 1, 0x00, 0xFF, 0xFF, 0, 0, 1, 2, 3};
  EXPECT_TRUE(framer.Feed(huge).empty());
  EXPECT_EQ(framer.Flush(), huge);
  EXPECT_TRUE(framer.Flush().empty());
}

TEST(SerialFramer, ALineThatNeverFallsQuietIsHandedOverInBoundedBuffers) {
  // A device streaming bytes that are no packet, without a pause: nothing
  // waits beyond the bound, nothing is lost, and what is handed over is one
  // undecodable buffer at a time.
  constexpr std::size_t kChunk = 4096;
  TSerialFramer framer;
  TByteArray streamed, handed;
  std::size_t buffers = 0;
  for (std::size_t i = 0; i < 64; ++i) {
    TByteArray chunk(kChunk);
    for (std::size_t j = 0; j < kChunk; ++j) chunk[j] = static_cast<std::uint8_t>(0x55 + i + j);
    streamed.insert(streamed.end(), chunk.begin(), chunk.end());
    for (const TByteArray& buffer : framer.Feed(chunk)) {
      EXPECT_LE(buffer.size(), TSerialFramer::kMaxPendingSize + kChunk);
      handed.insert(handed.end(), buffer.begin(), buffer.end());
      ++buffers;
    }
    ASSERT_LE(framer.PendingSize(), TSerialFramer::kMaxPendingSize);
  }
  EXPECT_GE(buffers, 3u);
  const TByteArray rest = framer.Flush();
  handed.insert(handed.end(), rest.begin(), rest.end());
  EXPECT_EQ(handed, streamed);

  // After that, a packet is a packet again.
  const TByteArray packet = FramedPacket(1, 16);
  EXPECT_EQ(framer.Feed(packet), std::vector<TByteArray>{packet});
}

TEST(SerialFramer, TheLargestPacketStillComesWhole) {
  // A header announcing the largest body, its bytes in small pieces.
  const TByteArray largest = FramedPacket(1, 0xFFFF);
  ASSERT_EQ(largest.size(), TSerialFramer::kLargestPacketSize);
  TSerialFramer framer;
  std::vector<TByteArray> got;
  for (std::size_t at = 0; at < largest.size(); at += 1000) {
    const auto end = largest.begin() + static_cast<long>(std::min(at + 1000, largest.size()));
    for (TByteArray& b : framer.Feed(TByteArray(largest.begin() + static_cast<long>(at), end)))
      got.push_back(std::move(b));
  }
  EXPECT_EQ(got, std::vector<TByteArray>{largest});
  EXPECT_FALSE(framer.HasPending());
}

TEST(FramedReader, HandsOnPacketsAtOnceAndTheRestWhenTheLineFallsQuiet) {
  std::vector<TByteArray> got;
  QEventLoop loop;
  TFramedReader reader([&](const TByteArray& buffer) {
    got.push_back(buffer);
    loop.quit();
  });
  EXPECT_EQ(reader.ReadIntervalMs(), TSerialFramer::kReadIntervalMs);
  reader.SetReadIntervalMs(1);
  const TByteArray packet = FramedPacket(1, 16);
  reader.Feed(packet);
  EXPECT_EQ(got, std::vector<TByteArray>{packet});
  EXPECT_FALSE(reader.HasPending());

  // A piece goes as it is once the line has been quiet for the interval.
  const TByteArray piece(packet.begin(), packet.begin() + 5);
  reader.Feed(piece);
  EXPECT_EQ(got.size(), 1u);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);  // only if it never comes
  loop.exec();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], piece);

  // A port that closes or opens forgets what waits: what comes next is not
  // glued to it.
  reader.Feed(piece);
  reader.Reset();
  EXPECT_FALSE(reader.HasPending());
  reader.Feed(packet);
  EXPECT_EQ(got.size(), 3u);
  EXPECT_EQ(got.back(), packet);
}

TEST(PortWatcher, SignalsWhenPortsComeAndGo) {
  struct TScripted : TPortLister {
    std::optional<QStringList> ListPorts() override { return Ports; }
    std::optional<QStringList> Ports = QStringList{"ttyS0"};
  } lister;
  TPortWatcher watcher(lister);
  std::vector<QStringList> seen;
  QObject::connect(&watcher, &TPortWatcher::PortsChanged,
                   [&](const QStringList& ports) { seen.push_back(ports); });
  watcher.Poll();
  EXPECT_TRUE(seen.empty());  // nothing changed

  lister.Ports = QStringList{"ttyUSB0", "ttyS0"};  // an adapter plugged in
  watcher.Poll();
  lister.Ports = std::nullopt;  // the system could not be asked
  watcher.Poll();
  EXPECT_EQ(watcher.Ports(), (QStringList{"ttyS0", "ttyUSB0"}));
  lister.Ports = QStringList{"ttyS0"};  // and pulled again
  watcher.Poll();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (QStringList{"ttyS0", "ttyUSB0"}));
  EXPECT_EQ(seen[1], QStringList{"ttyS0"});

  // A command ran meanwhile: what changed is told as soon as it is over.
  watcher.Pause();
  lister.Ports = QStringList{"ttyS0", "ttyUSB1"};
  watcher.Resume();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2], (QStringList{"ttyS0", "ttyUSB1"}));
}

// COM2 before COM10, on every system; the label adds the adapter's name.
TEST(PortNames, NaturalOrderAndLabels) {
  QStringList names = {"COM10", "ttyUSB10", "COM2", "com1", "ttyS0", "COM3", "ttyUSB2",
                       "ttyUSB02", "COM100", "ttyACM0"};
  SortPortNames(names);
  EXPECT_EQ(names, QStringList({"com1", "COM2", "COM3", "COM10", "COM100", "ttyACM0", "ttyS0",
                                "ttyUSB02", "ttyUSB2", "ttyUSB10"}));
  const struct {
    const char* name;
    const char* description;
    const char* label;
  } cases[] = {
      {"COM3", "USB Serial Port", "COM3 \u2014 USB Serial Port"},
      {"COM3", "", "COM3"},
      {"COM3", "  ", "COM3"},
      {"ttyUSB0", "ttyUSB0", "ttyUSB0"},  // a description that only repeats the name
      {"COM7", "Prolific USB-to-Serial Comm Port ", "COM7 \u2014 Prolific USB-to-Serial Comm Port"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PortLabel(c.name, c.description), QString::fromUtf8(c.label)) << c.name;
}

#ifdef Q_OS_UNIX
TEST(SystemPortLister, OffersTheStableNamesOfUsbAdapters) {
  QTemporaryDir byId;
  const QString adapters[] = {"usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                              "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0"};
  for (const QString& name : adapters)
    ASSERT_TRUE(QFile::link("/dev/null", byId.path() + "/" + name));  // a device, as udev links
  TSystemPortLister lister(byId.path());
  const std::optional<QStringList> ports = lister.ListPorts();
  ASSERT_TRUE(ports);
  for (const QString& name : adapters)
    EXPECT_TRUE(ports->contains(byId.path() + "/" + name)) << name.toStdString();
  // Without that folder (no adapter plugged in) only the system's names.
  TSystemPortLister none(byId.path() + "/missing");
  const std::optional<QStringList> system = none.ListPorts();
  ASSERT_TRUE(system);
  for (const QString& port : *system) EXPECT_FALSE(port.startsWith(byId.path()));
}
#endif

// A wait sleeps until an event comes: one that nothing ends lasts its
// time-out in a sleep or two, not a turn of the event loop a millisecond.
TEST(EventPump, AWaitThatNothingEndsSleepsThroughItsTimeOut) {
  TQtEventPump pump;
  const std::uint32_t start = pump.Ticks();
  int turns = 0;
  for (std::uint32_t waited = 0; waited < 200;
       waited = static_cast<std::uint32_t>(pump.Ticks() - start)) {
    pump.WaitForEvents(200 - waited);
    ++turns;
  }
  EXPECT_LE(turns, 3);
}

// An event ends the sleep as it comes, and so does Wake from a handler that
// ran before the pump went to sleep, when no further event follows.
TEST(EventPump, AnEventOrAWakeEndsTheSleepAtOnce) {
  TQtEventPump pump;
  QElapsedTimer time;
  time.start();
  bool fired = false;
  QTimer::singleShot(10, [&] { fired = true; });
  while (!fired && time.elapsed() < 60000) pump.WaitForEvents(60000);
  EXPECT_TRUE(fired);
  EXPECT_LT(time.elapsed(), 30000);

  bool woken = false;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&] {
        woken = true;
        pump.Wake();
      },
      Qt::QueuedConnection);
  time.restart();
  pump.WaitForEvents(60000);
  EXPECT_TRUE(woken);
  EXPECT_LT(time.elapsed(), 30000);
}

// A stop raised on another thread, as the console's thread raises it, wakes
// a sleeping wait at once. Raised, it stays raised: a listener made later
// hears it on its first turn; a listener dropped hears nothing more.
TEST(StopNotice, WakesASleepingWaitAtOnceAndStaysRaised) {
  TStopNotice notice;
  TQtEventPump pump;
  int heard = 0;
  auto listener = notice.Listen([&] { ++heard; });
  pump.ProcessEvents();
  EXPECT_EQ(heard, 0);
  EXPECT_FALSE(notice.Raised());

  std::atomic<bool> asleep{false};
  const QMetaObject::Connection sleeping =
      QObject::connect(QAbstractEventDispatcher::instance(),
                       &QAbstractEventDispatcher::aboutToBlock, [&] { asleep = true; });
  std::thread raiser([&] {
    while (!asleep) std::this_thread::yield();
    notice.Raise();
  });
  QElapsedTimer time;
  time.start();
  while (heard == 0 && time.elapsed() < 60000) pump.WaitForEvents(60000);
  raiser.join();
  QObject::disconnect(sleeping);
  EXPECT_GE(heard, 1);
  EXPECT_LT(time.elapsed(), 30000);
  EXPECT_TRUE(notice.Raised());

  int later = 0;
  auto second = notice.Listen([&] { ++later; });
  time.restart();
  while (later == 0 && time.elapsed() < 60000) pump.WaitForEvents(60000);
  EXPECT_GE(later, 1);
  EXPECT_LT(time.elapsed(), 30000);

  listener.reset();
  second.reset();
  heard = later = 0;
  pump.WaitForEvents(20);
  EXPECT_EQ(heard + later, 0);
}

#ifdef Q_OS_UNIX
// What a signal handler may do: raise the notice, which the thread's next
// wait sees at once.
TEST(StopNotice, ASignalHandlerRaisesIt) {
  static TStopNotice* notice = nullptr;
  TStopNotice own;
  notice = &own;
  int heard = 0;
  auto listener = own.Listen([&] { ++heard; });
  const auto previous = std::signal(SIGUSR1, [](int) { notice->Raise(); });
  std::raise(SIGUSR1);
  std::signal(SIGUSR1, previous);
  TQtEventPump pump;
  QElapsedTimer time;
  time.start();
  while (heard == 0 && time.elapsed() < 60000) pump.WaitForEvents(60000);
  EXPECT_GE(heard, 1);
  EXPECT_LT(time.elapsed(), 30000);
  notice = nullptr;
}
#endif
