/*
 * Collects log lines in a buffer under a mutex and writes them out when the next line might not
 * fit or when Flush is called. The first write error is kept and ends all further writing.
 */
#include "LineOutput.h"

#include <cerrno>
#include <charconv>
#include <unistd.h>

void LineOutput::Write(int level, std::string_view module, std::string_view text) {
    char number[12];
    auto end = std::to_chars(number, number + sizeof number, level).ptr;
    std::lock_guard lock(mutex_);
    // The 3 counts two tabs and the line feed.
    if (buffer_.size() + module.size() + text.size() + sizeof number + 3 > Capacity)
        FlushLocked();
    buffer_.append(number, end);
    buffer_.push_back('\t');
    buffer_.append(module);
    buffer_.push_back('\t');
    buffer_.append(text);
    buffer_.push_back('\n');
}

bool LineOutput::Flush() {
    std::lock_guard lock(mutex_);
    return FlushLocked();
}

int LineOutput::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

bool LineOutput::FlushLocked() {
    std::size_t written = 0;
    while (error_ == 0 && written < buffer_.size()) {
        ssize_t n = write(fd_, buffer_.data() + written, buffer_.size() - written);
        // An interrupted write is tried again; a write of 0 bytes counts as EIO, so the loop
        // cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error_ = n < 0 ? errno : EIO;
        else
            written += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return error_ == 0;
}
