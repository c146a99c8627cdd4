#pragma once

#include <chrono>
#include <poll.h>

// Waits on a peer that may never answer (a socket whose far end stalls, a listener that never
// accepts) in short slices, so that a request to stop ends them soon instead of at their time
// limit. The front end that catches the signals names the check; without one nothing ends a
// wait early.
using PeerWaitStopCheck = bool (*)();
void SetPeerWaitStopCheck(PeerWaitStopCheck check);
bool PeerWaitStopRequested();

enum class PeerWaitResult { Ready, TimedOut, Stopped, Failed };

// Polls the one descriptor until it is ready (revents set), the deadline passes, or a stop is
// requested.
PeerWaitResult WaitForPeer(pollfd& entry, std::chrono::steady_clock::time_point deadline);
