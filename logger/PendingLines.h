#pragma once

#include "logger/LineBatch.h"

#include <atomic>
#include <cstdint>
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
    // The window's line limit. While the window is behind, at most twice as many lines wait:
    // once limit newer lines wait, the lines before them would only be stored to be dropped
    // at once, so they go here and are counted, and a starved window cannot fill the memory.
    void SetLimit(std::size_t lines) { limit_ = lines; }
    // The lines that went because the window was behind by more than the limit.
    std::uint64_t Dropped() const { return dropped_.load(); }

  private:
    std::atomic<bool> refused_{false};
    std::atomic<std::size_t> limit_{SIZE_MAX};
    std::atomic<std::uint64_t> dropped_{0};
    std::mutex mutex_;
    LineBatch older_; // a full limit's worth, taken before lines_
    LineBatch lines_;
    LineBatch spare_;
};
