#pragma once

#include <condition_variable>
#include <mutex>

// An event that lets one waiter through per Set and resets itself.
class AutoResetEvent {
  public:
    void Set();
    void Reset();
    void Wait();

  private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
};
