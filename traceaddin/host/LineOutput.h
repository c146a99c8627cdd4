#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>
#include <vector>

// Log lines written to a file descriptor (standard output) through a buffer of our own: the
// level in decimal, a tab, the module name, a tab, the text, a line feed; module and text
// escaped (EscapedText.h), so that each event is one line of three fields. Lines may come from
// several threads; each is written whole.
class LineOutput {
  public:
    explicit LineOutput(int fd) : fd_(fd), buffer_(Capacity) {}
    ~LineOutput() { Flush(); }
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    void Write(int level, std::string_view module, std::string_view text);
    // Writes what is buffered; false when the output failed (a full disk, a closed pipe).
    bool Flush();
    // The errno of the first failed write, 0 while all succeeded.
    int Error() const;

  private:
    // Writers rarely meet (one connection thread per add-in) and an append takes nanoseconds,
    // so one atomic exchange per line does instead of a mutex's two. A waiter yields, then
    // sleeps: the holder may be blocked on a full pipe.
    class Guard {
      public:
        explicit Guard(std::atomic<bool>& busy);
        ~Guard() { busy_.store(false, std::memory_order_release); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

      private:
        std::atomic<bool>& busy_;
    };

    bool FlushLocked();

    static constexpr std::size_t Capacity = 1 << 16;
    mutable std::atomic<bool> busy_{false};
    int fd_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    int error_ = 0;
};
