#pragma once

#include <csignal>

// Set by SIGTERM and SIGINT once CatchStopSignals has run.
extern volatile std::sig_atomic_t stopRequested;

// Blocks SIGTERM and SIGINT outside a simulator's wait, so that none is lost between a check
// and the wait; returns the mask the wait (ppoll, pselect) lets them in with.
sigset_t CatchStopSignals();
