/*
 * Buffers formatted log lines and writes them to a file descriptor from a thread of its own. Write
 * formats into filling_ under the lock; once pushed, Run swaps that buffer for its own and writes
 * it with the lock released, so that lines can be added while the output blocks. The waits for
 * room, work, written bytes and the stop share one condition variable, so changes are announced
 * with notify_all and each wait checks its own condition again. The running totals appended_ and
 * done_ tell a flush when its bytes are dealt with.
 */
#include "logger/LineOutput.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>
#include <utility>

namespace {

std::int64_t ReceivedNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void Interrupted(int) {}

// A signal sent to the writing thread ends a write() that blocks, with EINTR or a short
// count; nothing else in the process uses it.
int InterruptSignal() {
    // A static's initializer runs once, even with several threads calling, so the handler is
    // installed before anyone gets the signal number.
    static const int signal = [] {
        struct sigaction action {};
        action.sa_handler = Interrupted;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the write must return
        sigaction(SIGRTMIN, &action, nullptr);
        return SIGRTMIN;
    }();
    return signal;
}

constexpr auto InterruptEvery = std::chrono::milliseconds(10);

} // namespace

LineOutput::LineOutput(int fd, LineOutputOptions options)
    : fd_(fd), options_(std::move(options)), filling_(Capacity) {
    // The handler has to be in place before the thread can be signalled: the default action of
    // this signal ends the process.
    InterruptSignal();
    writer_ = std::thread([this] { Run(); });
}

LineOutput::~LineOutput() {
    Flush();
    StopWriter();
}

void LineOutput::Write(int level, std::string_view module, std::string_view text,
                       std::string_view peer) {
    bool timed = options_.timestamps || options_.form == LineForm::Json;
    LineFields fields{timed ? ReceivedNow() : 0, level, module, text, peer};
    std::size_t most = MaxLineSize(fields) + MaxDeltaSize;
    std::unique_lock lock(mutex_);
    // With 65536 bytes of room, 65000 used and at most 700 needed, the line waits. An empty buffer
    // takes a line of any length, as it is enlarged below, so a huge line cannot wait for ever.
    while (!stopping_ && used_ > 0 && used_ + most > filling_.size()) {
        if (Clock::now() >= deadline_)
            break;
        pushed_ = true;
        changed_.notify_all();
        if (deadline_ == Clock::time_point::max())
            changed_.wait(lock);
        else
            changed_.wait_until(lock, deadline_);
    }
    // The loop also ends at the stop or the deadline, so room is checked once more.
    if (stopping_ || (used_ > 0 && used_ + most > filling_.size())) {
        ++dropped_;
        return;
    }
    if (most > filling_.size())
        filling_.resize(most);
    char* start = filling_.data() + used_;
    // The delta takes the place of the receive time, which is therefore turned off when there is
    // one.
    char* end = WriteLine(start + WriteDelta(start, fields.receivedMs), options_.form, fields,
                          options_.timestamps && !Delta());
    used_ += static_cast<std::size_t>(end - start);
    appended_ += static_cast<std::size_t>(end - start);
}

// Called with the lock held, in the order the lines are written.
std::size_t LineOutput::WriteDelta(char* out, std::int64_t receivedMs) {
    if (!Delta())
        return 0;
    QByteArray text = DeltaText(deltas_.Next(receivedMs)).toLatin1() + '\t';
    std::memcpy(out, text.constData(), static_cast<std::size_t>(text.size()));
    return static_cast<std::size_t>(text.size());
}

void LineOutput::Push() {
    std::lock_guard lock(mutex_);
    pushed_ = true;
    changed_.notify_all();
}

bool LineOutput::Flush() {
    std::unique_lock lock(mutex_);
    pushed_ = true;
    changed_.notify_all();
    // The target is the total at this moment, so lines added during the wait do not prolong it.
    return WaitWritten(lock, appended_) && error_ == 0;
}

int LineOutput::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void LineOutput::EndBy(Clock::time_point deadline) {
    std::lock_guard lock(mutex_);
    deadline_ = deadline;
    // Wakes the writers waiting in Write, whose loop then goes by the new deadline.
    changed_.notify_all();
}

bool LineOutput::Finish() {
    std::unique_lock lock(mutex_);
    pushed_ = true;
    changed_.notify_all();
    // The wait comes first, so that the error and the dropped lines are read as they stand after
    // it.
    bool complete = WaitWritten(lock, appended_) && error_ == 0 && dropped_ == 0;
    // StopWriter takes the same mutex, which is not recursive.
    lock.unlock();
    StopWriter();
    return complete;
}

bool LineOutput::WaitWritten(std::unique_lock<std::mutex>& lock, std::uint64_t target) {
    auto written = [&] { return done_ >= target || stopping_; };
    if (deadline_ == Clock::time_point::max())
        changed_.wait(lock, written);
    else
        changed_.wait_until(lock, deadline_, written);
    return done_ >= target;
}

void LineOutput::Run() {
    std::vector<char> writing(Capacity);
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stopping_ || (pushed_ && used_ > 0); });
        // Bytes still buffered at the stop are not written, which is why the destructor and Finish
        // wait for them first.
        if (stopping_)
            break;
        std::swap(filling_, writing);
        std::size_t size = std::exchange(used_, 0);
        pushed_ = false;
        changed_.notify_all(); // room for the writers
        lock.unlock();
        WriteOut(writing, size);
        lock.lock();
        done_ += size;
        changed_.notify_all();
    }
    stopped_ = true;
    changed_.notify_all();
}

// After a failure the bytes are given up on: the writers go on, and the error is reported at
// the end.
void LineOutput::WriteOut(const std::vector<char>& bytes, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        {
            std::lock_guard lock(mutex_);
            if (error_ != 0 || stopping_)
                return;
        }
        // A write may take only a part: if 400 of 1000 bytes go out, the next call offers the 600
        // from offset 400.
        ssize_t n = write(fd_, bytes.data() + written, size - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            std::lock_guard lock(mutex_);
            // A return of 0 sets no errno and counts as EIO; the check at the top of the loop then
            // ends it.
            error_ = n < 0 ? errno : EIO;
        }
    }
}

// The writing thread may be blocked in write() for good: it is interrupted until it has seen
// the stop.
void LineOutput::StopWriter() {
    // After Finish the thread is already joined, and the destructor's call ends here.
    if (!writer_.joinable())
        return;
    std::unique_lock lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
    // One signal is not enough: it may arrive just before the thread enters write(), which would
    // then block all the same.
    while (!changed_.wait_for(lock, InterruptEvery, [this] { return stopped_; }))
        pthread_kill(writer_.native_handle(), InterruptSignal());
    lock.unlock();
    writer_.join();
}
