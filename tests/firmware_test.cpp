/*
 * Tests TFirmware, which reads a file made of a version line and a line of hex byte cells, splits
 * the bytes into packets and numbers them. Each test writes its input to a fresh file through
 * FirmwareTest::Write, calls LoadFromFile, then checks Count, Packets, GetPacket and Version.
 * Together the tests fix which image sizes, version lines and cell spellings load, that a failed
 * load leaves no packets, and, on Unix, that only a regular file is read.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "firmware/Q_Firmware.h"

namespace {

// "00 01 02 ..." for n bytes, the last cell with or without its space.
std::string Cells(std::size_t n, bool lastSpace = true) {
  static const char hex[] = "0123456789ABCDEF";
  std::string line;
  for (std::size_t i = 0; i < n; ++i) {
    // Cell i holds the byte i & 0xFF, so values repeat every 256 cells; Cells(3) gives "00 01 02 "
    // and Cells(3, false) gives "00 01 02".
    const unsigned b = i & 0xFF;
    line += hex[b >> 4];
    line += hex[b & 0xF];
    line += ' ';
  }
  if (!lastSpace && !line.empty()) line.pop_back();
  return line;
}

class FirmwareTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& content) {
    // The counter gives every write its own name, fw1.prg, fw2.prg and so on, so a test that
    // writes several inputs never loads an earlier input's bytes.
    const QString name = FDir.path() + "/fw" + QString::number(++FFiles) + ".prg";
    QFile f(name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content.data(), static_cast<qint64>(content.size()));
    return name.toStdString();
  }
  QTemporaryDir FDir;
  int FFiles = 0;
};

}  // namespace

TEST_F(FirmwareTest, ImageSizes) {
  // 1040 and 520 cells give two and one packets of 520 bytes, while 1041, 1039 and 0 cells load
  // nothing.
  const std::pair<std::size_t, int> cases[] = {{1040, 2}, {520, 1}, {1041, 0}, {1039, 0}, {0, 0}};
  for (const auto& [bytes, count] : cases) {
    TFirmware fw;
    EXPECT_EQ(fw.LoadFromFile(Write("01.05\r\n" + Cells(bytes) + "\r\n")), count > 0) << bytes;
    EXPECT_EQ(fw.Count(), count) << bytes;
    if (count == 2) {
      ASSERT_EQ(fw.Packets().size(), 2u);
      EXPECT_EQ(fw.GetPacket(0).size(), 520u);
      EXPECT_EQ(fw.GetPacket(1).size(), 520u);
      // Cell 520 holds 520 & 0xFF, that is 8, so this shows the second packet starts where the
      // first ended.
      EXPECT_EQ(fw.GetPacket(1)[0], 520 & 0xFF);  // packets follow file order
      EXPECT_EQ(fw.Version(), "0105");
    }
  }
}

TEST_F(FirmwareTest, VersionLine) {
  // Spaces, tabs and control characters around the digits are dropped and letters come out in
  // upper case; a field of one or three digits, a non-hex digit or an empty line fails the load
  // and leaves Version empty.
  const std::pair<const char*, const char*> cases[] = {
      {"01.05", "0105"}, {"1a.0f", "1A0F"},  {" 01-05 ", "0105"}, {"\t01x05\x01", "0105"},
      {"1.05", nullptr}, {"01.5x", nullptr}, {"001.05", nullptr}, {"", nullptr},
  };
  for (const auto& [line, version] : cases) {
    TFirmware fw;
    const bool ok = fw.LoadFromFile(Write(std::string(line) + "\r\n" + Cells(520) + "\r\n"));
    EXPECT_EQ(ok, version != nullptr) << line;
    EXPECT_EQ(fw.Version(), version ? version : "") << line;
  }
}

TEST_F(FirmwareTest, CellRules) {
  std::string image = Cells(519);
  TFirmware fw;
  // "0a " and a final "0A" read alike; a trailing single character is not read.
  ASSERT_TRUE(fw.LoadFromFile(Write("01.05\n" + image + "0A\n")));
  EXPECT_EQ(fw.GetPacket(0)[519], 0x0A);
  ASSERT_TRUE(fw.LoadFromFile(Write("01.05\n" + image + "0a \n")));
  EXPECT_EQ(fw.GetPacket(0)[519], 0x0A);
  // The lone 7 after the last cell and the whole third line are not read, so the 520 cells still
  // load.
  ASSERT_TRUE(fw.LoadFromFile(Write("01.05\r\n" + image + "0a 7\r\nignored third line")));
  ASSERT_TRUE(fw.LoadFromFile(Write("01.05\n" + image + "1FF")));
  EXPECT_EQ(fw.GetPacket(0)[519], 0xFF);
  // A non-hex digit, or only spaces where the 520th cell should be, fails the load.
  EXPECT_FALSE(fw.LoadFromFile(Write("01.05\n" + image + "0g ")));
  EXPECT_FALSE(fw.LoadFromFile(Write("01.05\n" + image + "   ")));
}

TEST_F(FirmwareTest, FailuresLeaveNoFirmware) {
  TFirmware fw;
  const std::string good = Write("01.05\r\n" + Cells(520) + "\r\n");
  ASSERT_TRUE(fw.LoadFromFile(good));
  EXPECT_EQ(fw.Count(), 1);

  // Each bad input is loaded right after a good one: a version line with no image, a version
  // without a line break, an empty file, 100 bytes and a path that does not exist; so the checks
  // show that a failure clears what the good load left.
  const std::string bad[] = {Write("01.05\r\n"), Write("01.05"), Write(""),
                             Write("01.05\r\n" + Cells(100)), FDir.path().toStdString() + "/none"};
  for (const std::string& name : bad) {
    ASSERT_TRUE(fw.LoadFromFile(good));
    EXPECT_FALSE(fw.LoadFromFile(name)) << name;
    EXPECT_EQ(fw.Count(), 0);
    EXPECT_THROW(fw.GetPacket(0), EFirmwareError);
  }
}

TEST_F(FirmwareTest, GetPacketOutOfRange) {
  TFirmware fw;
  ASSERT_TRUE(fw.LoadFromFile(Write("01.05\r\n" + Cells(1040))));
  for (int index : {-1, 2}) {
    try {
      fw.GetPacket(index);
      ADD_FAILURE() << index;
    } catch (const EFirmwareError& e) {
      EXPECT_STREQ(e.what(), "InvalidFirmwarePacketNumber");
    }
  }
}

TEST_F(FirmwareTest, AFileNameOutsideAsciiOpens) {
  const QString name = FDir.path() + QString::fromUtf8("/Pr\u00fcfung \u0444.prg");
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(("02.06\r\n" + Cells(520) + "\r\n").c_str());
  f.close();
  TFirmware fw;
  EXPECT_TRUE(fw.LoadFromFile(std::filesystem::path(name.toStdU16String())));
  EXPECT_EQ(fw.Count(), 1);
}

TEST_F(FirmwareTest, TheLargestImageAnUploadCanNumber) {
  TFirmware fw;
  const std::size_t most = TFirmware::kMaxPackets * TFirmware::kPacketSize;
  EXPECT_TRUE(fw.LoadFromFile(Write("01.05\r\n" + Cells(most))));
  EXPECT_EQ(fw.Count(), 255);
  // What follows the image is not read, however long.
  EXPECT_TRUE(fw.LoadFromFile(
      Write("01.05\r\n" + Cells(most) + "\r\n" + std::string(TFirmware::kMaxReadSize, 'x'))));
  // One packet more could not be numbered.
  EXPECT_FALSE(fw.LoadFromFile(Write("01.05\r\n" + Cells(most + TFirmware::kPacketSize))));
  EXPECT_EQ(fw.Count(), 0);
  // Two lines that do not end within what is read are not taken, sound as
  // they would be.
  EXPECT_FALSE(fw.LoadFromFile(
      Write(std::string(TFirmware::kMaxReadSize, ' ') + "01.05\r\n" + Cells(520) + "\r\n")));
}

#ifdef Q_OS_UNIX
TEST_F(FirmwareTest, OnlyARegularFileIsRead) {
  TFirmware fw;
  // A device that never ends, and a link to it.
  EXPECT_FALSE(fw.LoadFromFile("/dev/zero"));
  const QString link = FDir.path() + "/zero.prg";
  ASSERT_TRUE(QFile::link("/dev/zero", link));
  EXPECT_FALSE(fw.LoadFromFile(link.toStdString()));
  EXPECT_FALSE(fw.LoadFromFile(FDir.path().toStdString()));  // a folder

  // A FIFO, even one that would deliver a sound image, is not opened: opening
  // it could block until a writer comes.
  const QString fifo = FDir.path() + "/fifo.prg";
  // mkfifo makes a named pipe, and opening its write end blocks until a reader opens the other
  // end.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  std::thread writer([&] {
    QFile f(fifo);
    if (!f.open(QIODevice::WriteOnly)) return;  // waits for a reader
    f.write(("01.05\r\n" + Cells(520) + "\r\n").c_str());
  });
  EXPECT_FALSE(fw.LoadFromFile(fifo.toStdString()));
  EXPECT_EQ(fw.Count(), 0);
  // Lets the writer go if nobody read.
  const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (reader >= 0) ::close(reader);
}
#endif
