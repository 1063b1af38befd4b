#pragma once
// Sends the entries that wait for the shared database from a thread of its
// own: when woken (an entry waits), and again every RetryMs while some wait.
// So the thread that keeps the entries (a window's) never waits for a server.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "store/Records.h"

class TOutboxSender {
 public:
  explicit TOutboxSender(TRecords& records, int retryMs = 30000);
  // Stops the thread; a send under way ends first (a server that does not
  // answer: its connect time-out).
  ~TOutboxSender();
  TOutboxSender(const TOutboxSender&) = delete;
  TOutboxSender& operator=(const TOutboxSender&) = delete;

  // Tries to send now.
  void Wake();
  // After each try, on the sender's thread: how many entries still wait.
  std::function<void(int waiting)> Tried;

 private:
  void Run();

  TRecords& FRecords;
  const int FRetryMs;
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FWoken = false;
  bool FStop = false;
  std::thread FThread;
};
