#pragma once

#include <csignal>

// Catches SIGINT, SIGTERM and SIGHUP (the terminal closed, an SSH session dropped) while it
// exists, so that an operation can stop at a safe point instead of the process dying with the
// port open and its files half written. A second signal of the same kind ends the process as
// usual. Waits on a JTAG cable's or OpenOCD's far end see the signal too. SIGPIPE is ignored
// meanwhile: a reader of standard output that goes away makes the writes fail, which the front end
// reports, instead of killing the run mid-erase.
class InterruptSignals {
  public:
    InterruptSignals();
    ~InterruptSignals();
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    // The signal caught, or 0.
    static int Received();
    // "SIGINT", "SIGTERM" or "SIGHUP".
    static const char* Name(int signal);

  private:
    struct sigaction previousInterrupt_ {};
    struct sigaction previousTerminate_ {};
    struct sigaction previousHangUp_ {};
    struct sigaction previousPipe_ {};
};
