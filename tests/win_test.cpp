// The Windows parts of platform/: the real registry, the port list and the
// serial port's naming. Runs on Windows (or under Wine, in a prefix of its own);
// every key it makes is its own and is deleted again.
#include <gtest/gtest.h>

#include <windows.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/ConsoleStop.h"
#include "platform/Registry.h"
#include "platform/WinRegistryHive.h"
#include "platform/WinSerialPort.h"

namespace {

class WinRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FPath = "Software\\VX8config-test-" + std::to_string(GetCurrentProcessId());
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, FPath.c_str()); }
  // Stores a value as another program would, bypassing the hive.
  void Store(const std::string& name, DWORD type, const void* data, DWORD size,
             const std::string& subkey = "") {
    HKEY key = nullptr;
    const std::string path = subkey.empty() ? FPath : FPath + "\\" + subkey;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // A value as the system holds it, bypassing the hive.
  std::optional<std::string> Stored(const std::string& name) {
    char data[256] = {};
    DWORD size = sizeof(data) - 1;
    DWORD type = 0;
    if (RegGetValueA(HKEY_CURRENT_USER, FPath.c_str(), name.c_str(), RRF_RT_REG_SZ, &type, data,
                     &size) != ERROR_SUCCESS)
      return std::nullopt;
    return std::string(data);
  }
  std::string FPath;
};

}  // namespace

TEST_F(WinRegistryTest, KeysAndValuesRoundTrip) {
  TWinRegistryHive hive;
  TRegistry reg(hive);
  EXPECT_FALSE(reg.OpenKey(FPath, false));
  ASSERT_TRUE(reg.OpenKey("\\" + FPath + "\\MainComport\\", true));
  EXPECT_TRUE(reg.WriteString("Port", "COM7"));
  EXPECT_TRUE(reg.WriteInteger("Remember", 1));
  EXPECT_TRUE(reg.WriteString("Odd", "a\\b\"c\xE4"));
  TRegistry reader(hive);
  ASSERT_TRUE(reader.OpenKey(FPath + "\\maincomport", false));
  EXPECT_EQ(reader.ReadString("PORT"), "COM7");
  EXPECT_EQ(reader.ReadInteger("remember"), 1u);
  EXPECT_EQ(reader.ReadString("Odd"), "a\\b\"c\xE4");
  EXPECT_EQ(reader.ReadInteger("Port"), std::nullopt);  // a string is no number
  EXPECT_EQ(reader.ReadString("Remember"), std::nullopt);
  EXPECT_FALSE(reader.ValueExists("Missing"));
}

TEST_F(WinRegistryTest, ValuesStoredByOthersAreReadAsTheyAre) {
  const char withZero[] = "Deutsch";
  const char withoutZero[] = {'C', 'O', 'M', '3'};
  const char expand[] = "English";
  const DWORD number = 0x12345678;
  const BYTE binary[] = {1, 2, 3};
  Store("Language", REG_SZ, withZero, sizeof(withZero));
  Store("Port", REG_SZ, withoutZero, sizeof(withoutZero));
  Store("Expand", REG_EXPAND_SZ, expand, sizeof(expand));
  Store("Empty", REG_SZ, "", 0);
  Store("Number", REG_DWORD, &number, sizeof(number));
  Store("Binary", REG_BINARY, binary, sizeof(binary));
  TWinRegistryHive hive;
  const struct {
    const char* Name;
    std::optional<TRegistryValue> Expected;
  } cases[] = {
      {"Language", TRegistryValue(std::string("Deutsch"))},
      {"Port", TRegistryValue(std::string("COM3"))},
      {"Expand", TRegistryValue(std::string("English"))},
      {"Empty", TRegistryValue(std::string())},
      {"Number", TRegistryValue(std::uint32_t(0x12345678))},
      {"Binary", std::nullopt},
      {"Missing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hive.ReadValue(FPath, c.Name), c.Expected) << c.Name;
  EXPECT_EQ(hive.ReadValue(FPath + "\\Missing", "Language"), std::nullopt);
}

TEST_F(WinRegistryTest, CurrentUserHiveIsTheRegistryUnlessOurVariableNamesAFile) {
  // The test main names a file hive; each case says what it sets.
  const QByteArray savedFile = qgetenv(kRegistryFileVariable);
  const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
  QTemporaryDir dir;
  const QString file = dir.path() + "/hive/registry.reg";
  auto write = [&](const std::string& where) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(FPath, true));
    EXPECT_TRUE(reg.WriteString("Where", where));
    EXPECT_EQ(reg.ReadString("Where"), where);
  };

  qputenv(kRegistryFileVariable, file.toLocal8Bit());
  write("file");
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_EQ(Stored("Where"), std::nullopt);

  // A configuration folder, as Wine passes on from a Linux desktop: still the registry.
  qunsetenv(kRegistryFileVariable);
  qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
  write("registry");
  EXPECT_EQ(Stored("Where"), "registry");
  EXPECT_FALSE(QFile::exists(dir.path() + "/VX8config/registry.reg"));

  qunsetenv("XDG_CONFIG_HOME");
  write("registry again");
  EXPECT_EQ(Stored("Where"), "registry again");

  qputenv(kRegistryFileVariable, savedFile);
  if (!savedConfig.isNull()) qputenv("XDG_CONFIG_HOME", savedConfig);
}

TEST_F(WinRegistryTest, PortListComesFromTheSystemList) {
  const std::string list = FPath + "\\SERIALCOMM";
  TSystemPortLister lister(TSystemPortLister::TRoot::CurrentUser, QString::fromStdString(list));
  EXPECT_EQ(lister.ListPorts(), QStringList());  // the system makes the key with its first port
  const DWORD number = 5;
  Store("\\Device\\Serial0", REG_SZ, "COM3", 5, "SERIALCOMM");
  Store("\\Device\\VCP0", REG_SZ, "COM10", 5, "SERIALCOMM");  // without its terminating zero
  Store("\\Device\\Serial1", REG_SZ, "COM3", 5, "SERIALCOMM");
  Store("\\Device\\Odd", REG_DWORD, &number, sizeof(number), "SERIALCOMM");
  Store("\\Device\\Blank", REG_SZ, "", 1, "SERIALCOMM");
  EXPECT_EQ(lister.ListPorts(), QStringList({"COM3", "COM10"}));  // COM3 before COM10
}

TEST(WinSerialPortTest, DevicePaths) {
  const struct {
    const char* Name;
    const char* Path;
  } cases[] = {
      {"COM1", "\\\\.\\COM1"},
      {"COM12", "\\\\.\\COM12"},
      {"\\\\.\\COM3", "\\\\.\\COM3"},
      {"//./COM4", "//./COM4"},
  };
  for (const auto& c : cases) EXPECT_EQ(TWinSerialPort::DevicePath(c.Name), c.Path) << c.Name;
}

TEST(WinSerialPortTest, MissingPortFailsWithAReasonAndStaysClosed) {
  TWinSerialPort port;
  QStringList errors;
  QObject::connect(&port, &TSerialPort::ErrorOccurred, [&](const QString& e) { errors << e; });
  port.SetPortName("COM239");
  EXPECT_FALSE(port.Open());
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.ErrorString().isEmpty());
  EXPECT_FALSE(port.AccessDenied());  // in use elsewhere is no missing permission
  EXPECT_FALSE(port.Write(TByteArray{1, 2, 3}));
  EXPECT_TRUE(errors.isEmpty());  // Open reports by its result
  port.Close();                   // closing a closed port is harmless
}

TEST(ConsoleStopTest, CtrlBreakStopsAndCtrlCGoesOnToTheRuntime) {
  int stops = 0;
  ASSERT_TRUE(InstallConsoleStopHandler([&stops] { ++stops; }));
  EXPECT_TRUE(HandleConsoleEvent(CTRL_BREAK_EVENT));
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(HandleConsoleEvent(CTRL_C_EVENT));
  EXPECT_EQ(stops, 1);
  InstallConsoleStopHandler([] {});
}
