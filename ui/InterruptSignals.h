#pragma once

#include <csignal>

// Catches SIGINT and SIGTERM while it exists, so that an operation can stop at a safe point
// instead of the process dying with the port open and its files half written. A second signal
// of the same kind ends the process as usual.
class InterruptSignals {
  public:
    InterruptSignals();
    ~InterruptSignals();
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    // The signal caught, or 0.
    static int Received();

  private:
    struct sigaction previousInterrupt_ {};
    struct sigaction previousTerminate_ {};
};
