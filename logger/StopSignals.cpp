/*
 * Carries SIGINT and SIGTERM into the Qt event loop over a socket pair: the handler writes a byte
 * to one end, and the notifier on the other reads it and emits stopRequested.
 */
#include "logger/StopSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// Only async-signal-safe calls may run here: write is one, emitting a Qt signal is not.
void OnStopSignal(int) {
    char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(signalPipe[0], &byte, 1);
}

} // namespace

StopSignals::StopSignals() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] ssize_t ignored = read(signalPipe[1], &byte, 1);
        emit stopRequested();
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

StopSignals::~StopSignals() {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    close(signalPipe[0]);
    close(signalPipe[1]);
}
