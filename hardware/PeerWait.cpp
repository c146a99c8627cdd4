#include "PeerWait.h"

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

PeerWaitResult WaitForPeer(pollfd& entry, std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        if (PeerWaitStopRequested())
            return PeerWaitResult::Stopped;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return PeerWaitResult::TimedOut;
        int ready = poll(&entry, 1, static_cast<int>(std::min(left, kSlice).count()));
        if (ready > 0)
            return PeerWaitResult::Ready;
        if (ready < 0 && errno != EINTR)
            return PeerWaitResult::Failed;
    }
}
