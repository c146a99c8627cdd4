#include "hardware/PeerWait.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace {

constexpr std::chrono::milliseconds kSlice{100};

std::atomic<PeerWaitStopCheck> stopCheck{nullptr};

} // namespace

void SetPeerWaitStopCheck(PeerWaitStopCheck check) {
    stopCheck = check;
}

bool PeerWaitStopRequested() {
    PeerWaitStopCheck check = stopCheck;
    return check && check();
}

PeerExchange::PeerExchange(std::chrono::milliseconds waitLimit, Clock::time_point deadline)
    : waitLimit_(waitLimit), deadline_(deadline) {}

PeerWaitResult PeerExchange::Wait(pollfd& entry) {
    Clock::time_point waitEnd = std::min(deadline_, Clock::now() + waitLimit_);
    for (;;) {
        Clock::time_point now = Clock::now();
        if (!stopping_ && PeerWaitStopRequested()) {
            stopping_ = true;
            stopDeadline_ = now + kStopGrace;
        }
        if (stopping_ && now >= stopDeadline_)
            return PeerWaitResult::Stopped;
        Clock::time_point end = stopping_ ? std::min(waitEnd, stopDeadline_) : waitEnd;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
        if (left.count() <= 0)
            return stopping_ && end == stopDeadline_ ? PeerWaitResult::Stopped
                                                     : PeerWaitResult::TimedOut;
        int ready = poll(&entry, 1, static_cast<int>(std::min(left, kSlice).count()));
        if (ready > 0)
            return PeerWaitResult::Ready;
        if (ready < 0 && errno != EINTR)
            return PeerWaitResult::Failed;
    }
}
