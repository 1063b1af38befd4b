#include "store/OutboxSender.h"

#include <chrono>

TOutboxSender::TOutboxSender(TRecords& records, int retryMs)
    : FRecords(records), FRetryMs(retryMs), FThread([this] { Run(); }) {}

TOutboxSender::~TOutboxSender() {
  {
    std::lock_guard<std::mutex> guard(FMutex);
    FStop = true;
  }
  FChanged.notify_all();
  FThread.join();
}

void TOutboxSender::Wake() {
  {
    std::lock_guard<std::mutex> guard(FMutex);
    FWoken = true;
  }
  FChanged.notify_all();
}

void TOutboxSender::Run() {
  int waiting = 0;
  std::unique_lock<std::mutex> lock(FMutex);
  for (;;) {
    const auto woken = [this] { return FWoken || FStop; };
    // Nothing waits: only a new entry wakes it.
    if (waiting > 0)
      FChanged.wait_for(lock, std::chrono::milliseconds(FRetryMs), woken);
    else
      FChanged.wait(lock, woken);
    if (FStop) break;
    FWoken = false;
    lock.unlock();
    FRecords.Flush();
    waiting = FRecords.Waiting();
    if (Tried) Tried(waiting);
    lock.lock();
  }
}
