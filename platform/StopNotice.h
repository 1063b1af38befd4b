#pragma once
// A stop asked for outside the event loop (a signal handler, a thread of the
// system's) as an event: a thread that listens sees it at once, also while it
// sleeps in a wait, without a timer that looks at a flag again and again.

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

class TStopNotice {
 public:
  TStopNotice();
  ~TStopNotice();
  TStopNotice(const TStopNotice&) = delete;
  TStopNotice& operator=(const TStopNotice&) = delete;

  // Safe in a signal handler and on any thread. A notice raised stays raised.
  void Raise();
  bool Raised() const { return FRaised; }

  // Calls `stopped` on the calling thread whenever that thread's events run
  // while the notice is raised: at once when it is raised (a sleeping wait
  // wakes), and on each turn after that, so a wait begun later ends as soon.
  // The calls end with the listener, which belongs to the calling thread.
  std::unique_ptr<QObject> Listen(std::function<void()> stopped);

 private:
  std::atomic<bool> FRaised{false};
#ifdef _WIN32
  void* FEvent = nullptr;  // manual-reset: once set, it stays set
#else
  int FRead = -1;  // a pipe whose one byte is never read
  int FWrite = -1;
#endif
};
