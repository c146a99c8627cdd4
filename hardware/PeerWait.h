#pragma once

#include <chrono>
#include <poll.h>

// Waits on a peer that may never answer (a socket whose far end stalls or trickles, a listener
// that never accepts) in short slices, so that a request to stop ends them soon instead of at
// their time limit. The front end that catches the signals names the check; without one
// nothing ends a wait early.
using PeerWaitStopCheck = bool (*)();
void SetPeerWaitStopCheck(PeerWaitStopCheck check);
bool PeerWaitStopRequested();

enum class PeerWaitResult { Ready, TimedOut, Stopped, Failed };

// The waits of one exchange with a peer. Once a stop is requested the exchange gets
// kStopGrace more: a peer that answers still takes the last bytes of a clean end (a TAP reset,
// a quit), one that stalls or trickles is left within the grace.
class PeerExchange {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kStopGrace{500};

    // Each wait ends after waitLimit, and all of them by deadline.
    explicit PeerExchange(std::chrono::milliseconds waitLimit,
                          Clock::time_point deadline = Clock::time_point::max());

    // Polls the one descriptor until it is ready (revents set), a limit passes, or the grace
    // after a stop request ends.
    PeerWaitResult Wait(pollfd& entry);

  private:
    std::chrono::milliseconds waitLimit_;
    Clock::time_point deadline_;
    bool stopping_ = false;
    Clock::time_point stopDeadline_;
};
