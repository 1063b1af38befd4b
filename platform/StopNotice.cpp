/*
 * Turns a raised stop into something a thread's event loop can wait on: a manual-reset event on
 * Windows, and elsewhere a pipe with one byte written into it. Raise signals that object once.
 * Each Listen makes a listener that owns a notifier on the object and calls the given function
 * whenever the loop finds it signalled. The event is never reset and the byte never read, so the
 * object stays signalled, and a listener made later sees it too.
 */
#include "platform/StopNotice.h"

#ifdef _WIN32
#include <windows.h>
#include <QWinEventNotifier>
#else
#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>
#endif

namespace {

// Owns what it watches: the notifier first, then what it was made on.
class TStopListener : public QObject {
 public:
  TStopListener(std::function<void()> stopped, std::function<void()> release)
      : FStopped(std::move(stopped)), FRelease(std::move(release)) {}
  // The notifier goes before the release, so it never watches a descriptor that is already closed.
  ~TStopListener() override {
    delete FNotifier;
    if (FRelease) FRelease();
  }
  void Watch(QObject* notifier) { FNotifier = notifier; }
  void Stopped() const {
    if (FStopped) FStopped();
  }

 private:
  std::function<void()> FStopped;
  std::function<void()> FRelease;
  QObject* FNotifier = nullptr;
};

}  // namespace

#ifdef _WIN32

TStopNotice::TStopNotice() : FEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

TStopNotice::~TStopNotice() {
  if (FEvent) CloseHandle(FEvent);
}

void TStopNotice::Raise() {
  FRaised = true;
  if (FEvent) SetEvent(FEvent);
}

std::unique_ptr<QObject> TStopNotice::Listen(std::function<void()> stopped) {
  auto listener = std::make_unique<TStopListener>(std::move(stopped), nullptr);
  if (!FEvent) return listener;
  auto* notifier = new QWinEventNotifier(FEvent);
  TStopListener* target = listener.get();
  QObject::connect(notifier, &QWinEventNotifier::activated, target,
                   [target] { target->Stopped(); });
  listener->Watch(notifier);
  return listener;
}

#else

TStopNotice::TStopNotice() {
  int ends[2];
  // On failure both ends stay -1: Raise then only sets the flag, and Listen returns a listener
  // that never calls.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  FRead = ends[0];
  FWrite = ends[1];
}

TStopNotice::~TStopNotice() {
  if (FRead >= 0) ::close(FRead);
  if (FWrite >= 0) ::close(FWrite);
}

void TStopNotice::Raise() {
  if (FRaised.exchange(true) || FWrite < 0) return;
  // The pipe stays readable from now on: every listener's turn sees it.
  const int saved = errno;
  const ssize_t written = ::write(FWrite, "s", 1);
  (void)written;
  errno = saved;
}

std::unique_ptr<QObject> TStopNotice::Listen(std::function<void()> stopped) {
  // A descriptor of its own: two notifiers of one thread on one descriptor
  // would take each other's place.
  const int fd = FRead >= 0 ? ::fcntl(FRead, F_DUPFD_CLOEXEC, 0) : -1;
  auto listener = std::make_unique<TStopListener>(std::move(stopped), [fd] {
    if (fd >= 0) ::close(fd);
  });
  if (fd < 0) return listener;
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
  TStopListener* target = listener.get();
  QObject::connect(notifier, &QSocketNotifier::activated, target, [target] { target->Stopped(); });
  listener->Watch(notifier);
  return listener;
}

#endif
