#include "platform/OwnFile.h"

#include <QFile>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {

const char kLink[] = "it is a link";
const char kNotRegular[] = "it is not a regular file";
const char kOtherNames[] = "it has other names (hard links)";

enum class TOpen { Read, Write, Append };

#ifdef _WIN32

QString SystemError(DWORD code) {
  return qt_error_string(static_cast<int>(code));
}

QString HandleProblem(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return SystemError(GetLastError());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return kLink;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(file) != FILE_TYPE_DISK)
    return kNotRegular;
  if (info.nNumberOfLinks > 1) return kOtherNames;
  return {};
}

// The file itself, never what a link leads to; INVALID_HANDLE_VALUE with
// the reason, or with missing set when there is no such file.
HANDLE OpenOwn(const QString& name, TOpen how, QString& error, bool& missing) {
  missing = false;
  const DWORD access = how == TOpen::Read    ? GENERIC_READ
                       : how == TOpen::Write ? GENERIC_WRITE
                                             : FILE_APPEND_DATA;
  const HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(name.utf16()), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  how == TOpen::Read ? OPEN_EXISTING : OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    error = SystemError(code);
    return INVALID_HANDLE_VALUE;
  }
  error = HandleProblem(file);
  if (!error.isEmpty()) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

bool WriteAll(HANDLE file, const QByteArray& bytes, QString& error) {
  DWORD written = 0;
  if (!WriteFile(file, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != static_cast<DWORD>(bytes.size())) {
    error = SystemError(GetLastError());
    return false;
  }
  return true;
}

}  // namespace

QString OwnFileProblem(const QString& name) {
  const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(name.utf16()));
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return kNotRegular;
  QString error;
  bool missing = false;
  const HANDLE file = OpenOwn(name, TOpen::Read, error, missing);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return missing ? QString() : error;
}

bool ReadOwnFile(const QString& name, QByteArray& bytes, QString& error) {
  bytes.clear();
  bool missing = false;
  const HANDLE file = OpenOwn(name, TOpen::Read, error, missing);
  if (file == INVALID_HANDLE_VALUE) return missing;
  char buffer[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0)
    bytes.append(buffer, static_cast<qsizetype>(got));
  if (!ok) error = SystemError(GetLastError());
  CloseHandle(file);
  return ok;
}

bool WriteOwnFile(const QString& name, const QByteArray& bytes, QString& error) {
  bool missing = false;
  const HANDLE file = OpenOwn(name, TOpen::Write, error, missing);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = SetEndOfFile(file) != 0;  // the handle stands at the start
  if (!ok) error = SystemError(GetLastError());
  ok = ok && WriteAll(file, bytes, error);
  CloseHandle(file);
  return ok;
}

bool AppendOwnFile(const QString& name, const QByteArray& bytes, QString& error) {
  bool missing = false;
  const HANDLE file = OpenOwn(name, TOpen::Append, error, missing);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = WriteAll(file, bytes, error);
  CloseHandle(file);
  return ok;
}

#else

QString ErrnoText(int code) {
  return QString::fromLocal8Bit(std::strerror(code));
}

QString Errno() {
  return ErrnoText(errno);
}

QString StatProblem(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return kLink;
  if (!S_ISREG(st.st_mode)) return kNotRegular;
  if (st.st_uid != ::geteuid()) return "it belongs to another user";
  if (st.st_nlink > 1) return kOtherNames;
  if (st.st_mode & S_IWOTH) return "every user may write to it";
  return {};
}

// The file itself, never what a link leads to, opened without waiting (a
// FIFO would block); -1 with the reason, or with missing set when there is
// no such file.
int OpenOwn(const QString& name, TOpen how, QString& error, bool& missing) {
  missing = false;
  const int flags = how == TOpen::Read    ? O_RDONLY
                    : how == TOpen::Write ? O_WRONLY | O_CREAT
                                          : O_WRONLY | O_CREAT | O_APPEND;
  int fd;
  do {
    fd = ::open(QFile::encodeName(name).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int code = errno;
    missing = code == ENOENT;
    // What the file is says more than why it would not open (a FIFO, a folder).
    struct stat st {};
    const QString unfit =
        ::lstat(QFile::encodeName(name).constData(), &st) == 0 ? StatProblem(st) : QString();
    error = !unfit.isEmpty() ? unfit : code == ELOOP ? QString(kLink) : ErrnoText(code);
    return -1;
  }
  struct stat st {};
  error = ::fstat(fd, &st) == 0 ? StatProblem(st) : Errno();
  if (!error.isEmpty()) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool WriteAll(int fd, const QByteArray& bytes, QString& error) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = Errno();
      return false;
    }
    data += n;
    left -= n;
  }
  return true;
}

}  // namespace

QString OwnFileProblem(const QString& name) {
  struct stat st {};
  if (::lstat(QFile::encodeName(name).constData(), &st) != 0)
    return errno == ENOENT ? QString() : Errno();
  return StatProblem(st);
}

bool ReadOwnFile(const QString& name, QByteArray& bytes, QString& error) {
  bytes.clear();
  bool missing = false;
  const int fd = OpenOwn(name, TOpen::Read, error, missing);
  if (fd < 0) return missing;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = Errno();
    if (n <= 0) {
      ::close(fd);
      return n == 0;
    }
    bytes.append(buffer, static_cast<qsizetype>(n));
  }
}

bool WriteOwnFile(const QString& name, const QByteArray& bytes, QString& error) {
  bool missing = false;
  const int fd = OpenOwn(name, TOpen::Write, error, missing);
  if (fd < 0) return false;
  // Cut only once the file is known to be this user's own.
  bool ok = ::ftruncate(fd, 0) == 0;
  if (!ok) error = Errno();
  ok = ok && WriteAll(fd, bytes, error);
  ::close(fd);
  return ok;
}

bool AppendOwnFile(const QString& name, const QByteArray& bytes, QString& error) {
  bool missing = false;
  const int fd = OpenOwn(name, TOpen::Append, error, missing);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, bytes, error);
  ::close(fd);
  return ok;
}

#endif

bool RemoveOwnFile(const QString& name) {
  return OwnFileProblem(name).isEmpty() && QFile::remove(name);
}
