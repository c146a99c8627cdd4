#pragma once

#include "LineBatch.h"

#include <atomic>
#include <mutex>
#include <vector>

// Lines handed over from the add-ins' threads to the window's thread.
class PendingLines {
  public:
    void Add(int level, std::string_view module, std::string_view text);
    LineBatch Take();
    // A taken batch, done with: its room takes the next lines, so that a steady flood
    // allocates nothing. A batch that grew past KeptRoom while the window was behind is let
    // go, so that a moment's backlog does not hold its memory for good.
    void GiveBack(LineBatch batch);
    static constexpr std::size_t KeptRoom = 32 << 20;
    // From now on lines are dropped: nobody takes them any more, and a flooding target would
    // fill the memory while the links stop.
    void Refuse() { refused_ = true; }

  private:
    std::atomic<bool> refused_{false};
    std::mutex mutex_;
    LineBatch lines_;
    LineBatch spare_;
};
