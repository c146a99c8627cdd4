#pragma once

#include <mutex>
#include <string>
#include <string_view>

// Log lines written to a file descriptor (standard output) through a buffer of our own: the
// level in decimal, a tab, the module name, a tab, the text, a line feed. Lines may come from
// several threads; each is written whole.
class LineOutput {
  public:
    explicit LineOutput(int fd) : fd_(fd) { buffer_.reserve(Capacity); }
    ~LineOutput() { Flush(); }
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    void Write(int level, std::string_view module, std::string_view text);
    // Writes what is buffered; false when the output failed (a full disk, a closed pipe).
    bool Flush();
    // The errno of the first failed write, 0 while all succeeded.
    int Error() const;

  private:
    bool FlushLocked();

    static constexpr std::size_t Capacity = 1 << 16;
    mutable std::mutex mutex_;
    int fd_;
    std::string buffer_;
    int error_ = 0;
};
