#include "platform/AppendFile.h"

#include <QFile>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#ifdef _WIN32

bool AppendWhole(const QString& fileName, const QByteArray& bytes, QString& error) {
  // FILE_APPEND_DATA alone makes every write land at the end.
  const HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(fileName.utf16()), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = QString("error %1").arg(GetLastError());
    return false;
  }
  OVERLAPPED all = {};
  bool ok = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &all) != 0;
  DWORD written = 0;
  ok = ok &&
       WriteFile(file, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr) !=
           0 &&
       written == static_cast<DWORD>(bytes.size());
  if (!ok) error = QString("error %1").arg(GetLastError());
  UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &all);
  CloseHandle(file);
  return ok;
}

#else

bool AppendWhole(const QString& fileName, const QByteArray& bytes, QString& error) {
  const int fd = ::open(QFile::encodeName(fileName).constData(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  // O_APPEND puts each write at the end; the lock keeps a write the kernel
  // splits from being interleaved with another program's.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  bool ok = true;
  while (left > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = QString::fromLocal8Bit(std::strerror(errno));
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
