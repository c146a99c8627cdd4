#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Wakes one waiter per Set and resets itself; a Set with nobody waiting stays pending until
// the next wait (or a Reset).
class AutoResetEvent {
  public:
    void Set();
    void Reset();
    void Wait();
    // True when the event was set within the time-out (and is now reset again).
    bool WaitFor(std::chrono::milliseconds timeout);

  private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
};
