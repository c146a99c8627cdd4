#pragma once

#include "logger/LineForms.h"
#include "logger/TimeShown.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct LineOutputOptions {
    LineForm form = LineForm::Text;
    bool timestamps = false; // the receive time first, in the text form (JSON always has it)
    std::string peer;        // the target as asked for, JSON's "peer"
    // With timestamps in the text form: the time received, or since the first line or the
    // line before (TimeShown.h; there is no reference line here).
    TimeShown time = TimeShown::Received;
};

// Log lines written to a file descriptor (standard output), one line per event in a form of
// LineForms.h. Lines may come from several threads; each is written whole. A thread of its own
// does the writing, so that a reader that stops reading blocks only that thread: the writers
// wait for room without spinning, and a deadline set for the end lets everyone go.
class LineOutput {
  public:
    using Clock = std::chrono::steady_clock;

    explicit LineOutput(int fd, LineOutputOptions options = {});
    // Writes what is left, however long the output takes, unless Finish came first.
    ~LineOutput();
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    // Waits while a full buffer's worth is still on its way out, at most until the deadline
    // (EndBy); a line that finds no room by then is dropped.
    void Write(int level, std::string_view module, std::string_view text) {
        Write(level, module, text, options_.peer);
    }
    // The same, for a line of another target than the options' (JSON's "peer").
    void Write(int level, std::string_view module, std::string_view text, std::string_view peer);
    // Hands what is buffered to the writing thread; never waits for the output.
    void Push();
    // Pushes and waits until what was written so far is out; false when the output failed.
    bool Flush();
    // The errno of the first failed write, 0 while all succeeded.
    int Error() const;

    // From now on nothing waits for the output past deadline.
    void EndBy(Clock::time_point deadline);
    // Writes what is left until the deadline of EndBy, then stops the writing thread, a write
    // that still blocks included; later lines are dropped. True when every line went out.
    bool Finish();

  private:
    bool Delta() const {
        return options_.timestamps && options_.form == LineForm::Text &&
               options_.time != TimeShown::Received;
    }
    std::size_t WriteDelta(char* out, std::int64_t receivedMs);
    bool WaitWritten(std::unique_lock<std::mutex>& lock, std::uint64_t target);
    void Run();
    void WriteOut(const std::vector<char>& bytes, std::size_t size);
    void StopWriter();

    static constexpr std::size_t Capacity = 1 << 16;
    static constexpr std::size_t MaxDeltaSize = 32;
    const int fd_;
    const LineOutputOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char> filling_;
    std::size_t used_ = 0;
    bool pushed_ = false;
    bool stopping_ = false;
    bool stopped_ = false;
    Clock::time_point deadline_ = Clock::time_point::max();
    // Bytes buffered since the start, and those written (or given up on after a failure).
    std::uint64_t appended_ = 0;
    LineDeltas deltas_{options_.time};
    std::uint64_t done_ = 0;
    // Lines that found no room by the deadline, or came after the stop.
    std::uint64_t dropped_ = 0;
    int error_ = 0;
    std::thread writer_;
};
