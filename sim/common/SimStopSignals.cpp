/*
 * Turns SIGTERM and SIGINT into a flag that a loop can test between waits.
 */
#include "sim/common/SimStopSignals.h"

volatile std::sig_atomic_t stopRequested = 0;

namespace {

void RequestStop(int) {
    stopRequested = 1;
}

} // namespace

sigset_t CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigset_t blocked, waitMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigprocmask(SIG_BLOCK, &blocked, &waitMask);
    // The caller may have had both blocked already, and then the wait would never see them.
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    return waitMask;
}
