#include "platform/FileChecks.h"

#include <QFileInfo>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool MayReplaceFile(const QString& fileName) {
  if (fileName.isEmpty()) return false;
  const QFileInfo info(fileName);
  // A link to nowhere reads as missing: the save creates its target.
  return !info.exists() || info.isFile();
}

bool OpenRegularFile(QFile& file, const QString& fileName) {
  file.close();
  file.setFileName(fileName);
#ifdef _WIN32
  // No FIFO lives among the files there.
  return QFileInfo(fileName).isFile() && file.open(QIODevice::ReadOnly);
#else
  // Asked of what was opened, not of the name: the name may change meanwhile.
  const int fd =
      ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info = {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  return true;
#endif
}
