#include "platform/AppendFile.h"

#include <QFile>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {

const char kNotRegular[] = "it is not a regular file";

#ifdef _WIN32

bool Append(const QString& fileName, const QByteArray& bytes, bool ownLine, QString& error) {
  // No FILE_WRITE_DATA: nothing but appending; reading is only for the last
  // byte.
  const HANDLE file = CreateFileW(
      reinterpret_cast<LPCWSTR>(fileName.utf16()), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = QString("error %1").arg(GetLastError());
    return false;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    error = kNotRegular;
    return false;
  }
  OVERLAPPED all = {};
  bool ok = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &all) != 0;
  QByteArray out = bytes;
  LARGE_INTEGER size = {};
  if (ok && ownLine && GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    OVERLAPPED at = {};
    const ULONGLONG last = static_cast<ULONGLONG>(size.QuadPart) - 1;
    at.Offset = static_cast<DWORD>(last & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(last >> 32);
    char c = '\n';
    DWORD read = 0;
    if (ReadFile(file, &c, 1, &read, &at) && read == 1 && c != '\n') out.prepend('\n');
  }
  // Both offsets all ones: at the end of the file, whatever it has become.
  OVERLAPPED end = {};
  end.Offset = end.OffsetHigh = MAXDWORD;
  DWORD written = 0;
  ok = ok &&
       WriteFile(file, out.constData(), static_cast<DWORD>(out.size()), &written, &end) != 0 &&
       written == static_cast<DWORD>(out.size());
  if (!ok) error = QString("error %1").arg(GetLastError());
  UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &all);
  CloseHandle(file);
  return ok;
}

#else

QString Reason() {
  return QString::fromLocal8Bit(std::strerror(errno));
}

bool Append(const QString& fileName, const QByteArray& bytes, bool ownLine, QString& error) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for a reader for good;
  // what is opened is then taken only when it is a regular file.
  const int fd = ::open(QFile::encodeName(fileName).constData(),
                        O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) {
    error = errno == ENXIO ? QString(kNotRegular) : Reason();
    return false;
  }
  struct stat info = {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = kNotRegular;
    ::close(fd);
    return false;
  }
  // O_APPEND puts each write at the end; the lock keeps a write the kernel
  // splits from being interleaved with another program's, and the last byte
  // looked at from changing before this write.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  QByteArray out = bytes;
  char last = '\n';
  if (ownLine && ::fstat(fd, &info) == 0 && info.st_size > 0 &&
      ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n')
    out.prepend('\n');
  const char* data = out.constData();
  qsizetype left = out.size();
  bool ok = true;
  while (left > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = Reason();
      ok = false;
      break;
    }
    data += n;
    left -= n;
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return ok;
}

#endif

}  // namespace

bool AppendWhole(const QString& fileName, const QByteArray& bytes, QString& error) {
  return Append(fileName, bytes, false, error);
}

bool AppendLine(const QString& fileName, const QByteArray& line, QString& error) {
  return Append(fileName, line + '\n', true, error);
}
