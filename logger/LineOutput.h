#pragma once

#include "LineForms.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct LineOutputOptions {
    LineForm form = LineForm::Text;
    bool timestamps = false; // the receive time first, in the text form (JSON always has it)
    std::string peer;        // the target as asked for, JSON's "peer"
};

// Log lines written to a file descriptor (standard output) through a buffer of our own, one
// line per event in a form of LineForms.h. Lines may come from several threads; each is
// written whole.
class LineOutput {
  public:
    explicit LineOutput(int fd, LineOutputOptions options = {})
        : fd_(fd), options_(std::move(options)), buffer_(Capacity) {}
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
    LineOutputOptions options_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    int error_ = 0;
};
