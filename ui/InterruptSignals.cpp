#include "ui/InterruptSignals.h"

#include "hardware/PeerWait.h"

namespace {

// A handler may safely write this type; volatile makes each poll read it afresh.
volatile std::sig_atomic_t received = 0;

void Catch(int signal) {
    received = signal;
}

bool SignalCaught() {
    return received != 0;
}

} // namespace

InterruptSignals::InterruptSignals() {
    received = 0;
    struct sigaction action {};
    action.sa_handler = Catch;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, &previousInterrupt_);
    sigaction(SIGTERM, &action, &previousTerminate_);
    sigaction(SIGHUP, &action, &previousHangUp_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipe_);
    SetPeerWaitStopCheck(SignalCaught);
}

InterruptSignals::~InterruptSignals() {
    SetPeerWaitStopCheck(nullptr);
    sigaction(SIGINT, &previousInterrupt_, nullptr);
    sigaction(SIGTERM, &previousTerminate_, nullptr);
    sigaction(SIGHUP, &previousHangUp_, nullptr);
    sigaction(SIGPIPE, &previousPipe_, nullptr);
}

int InterruptSignals::Received() {
    return received;
}

const char* InterruptSignals::Name(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "SIGTERM";
    }
}
