/*
 * Lines are formatted straight into a shared buffer under a busy flag and reach the descriptor
 * when the next one might not fit, on Flush, or at destruction. The first write error is kept:
 * from then on a flush writes nothing, discards the buffer and reports failure.
 */
#include "LineOutput.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

std::int64_t ReceivedNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

LineOutput::Guard::Guard(std::atomic<bool>& busy) : busy_(busy) {
    // The acquire pairs with the destructor's release, so the next holder sees the buffer as the
    // last one left it.
    for (int tries = 0; busy_.exchange(true, std::memory_order_acquire); ++tries) {
        while (busy_.load(std::memory_order_relaxed)) {
            if (tries < 100)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
}

void LineOutput::Write(int level, std::string_view module, std::string_view text) {
    bool timed = options_.timestamps || options_.form == LineForm::Json;
    LineFields fields{timed ? ReceivedNow() : 0, level, module, text, options_.peer};
    std::size_t most = MaxLineSize(fields);
    Guard guard(busy_);
    // The bound decides, not the real length: with 60000 bytes used and a bound of 6000, 66000
    // exceeds 65536 and the buffer goes out first.
    if (used_ + most > buffer_.size()) {
        FlushLocked();
        if (most > buffer_.size())
            buffer_.resize(most);
    }
    char* start = buffer_.data() + used_;
    char* end = WriteLine(start, options_.form, fields, options_.timestamps);
    used_ += static_cast<std::size_t>(end - start);
}

bool LineOutput::Flush() {
    Guard guard(busy_);
    return FlushLocked();
}

int LineOutput::Error() const {
    Guard guard(busy_);
    return error_;
}

// The caller holds the guard, which one thread cannot take twice.
bool LineOutput::FlushLocked() {
    std::size_t written = 0;
    while (error_ == 0 && written < used_) {
        ssize_t n = write(fd_, buffer_.data() + written, used_ - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error_ = n < 0 ? errno : EIO;
        else
            written += static_cast<std::size_t>(n);
    }
    used_ = 0;
    return error_ == 0;
}
