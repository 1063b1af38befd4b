#pragma once
// What a waiting device command needs of the event loop: let pending events
// run, sleep until the next event comes, and read a millisecond tick counter.

#include <cstdint>

class TEventPump {
 public:
  virtual ~TEventPump() = default;
  // Runs the events that are there now, and returns.
  virtual void ProcessEvents() = 0;
  // Sleeps until an event comes, runs it and returns; at the latest after
  // `milliseconds`, or at once after Wake. Nothing polls meanwhile, so a
  // silent line costs nothing until its time-out.
  virtual void WaitForEvents(unsigned milliseconds) = 0;
  // Called by an event handler of this thread that changed what a wait looks
  // at: the wait under way returns, without waiting for one more event.
  virtual void Wake() = 0;
  virtual void Sleep(unsigned milliseconds) = 0;
  // Wraps around; compare ticks by unsigned difference.
  virtual std::uint32_t Ticks() = 0;
};

// The event loop of the thread that calls it.
class TQtEventPump : public TEventPump {
 public:
  void ProcessEvents() override;
  void WaitForEvents(unsigned milliseconds) override;
  void Wake() override;
  void Sleep(unsigned milliseconds) override;
  std::uint32_t Ticks() override;
};
