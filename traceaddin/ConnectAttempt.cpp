/*
 * Tries addresses one after another, waiting for a pending connect with a write notifier and a
 * timer instead of blocking. A failure or timeout leads back to TryNextAddress, until Finish
 * reports a socket or, with the list used up, -1. While a connect is pending, fd_ owns its socket.
 */
#include "traceaddin/ConnectAttempt.h"

#include <unistd.h>

ConnectAttempt::ConnectAttempt(Done done) : done_(std::move(done)) {
    notifier_.setEnabled(false);
    timeout_.setSingleShot(true);
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { OnWritable(); });
    QObject::connect(&timeout_, &QTimer::timeout, [this] { OnTimeout(); });
}

ConnectAttempt::~ConnectAttempt() {
    Abandon();
}

void ConnectAttempt::Start(std::vector<TcpAddress> addresses) {
    Abandon();
    addresses_ = std::move(addresses);
    next_ = 0;
    running_ = true;
    TryNextAddress();
}

void ConnectAttempt::Abandon() {
    StopWaiting();
    running_ = false;
}

void ConnectAttempt::TryNextAddress() {
    while (next_ < addresses_.size()) {
        int error = 0;
        int fd = StartTcpConnect(addresses_[next_++], error);
        if (fd >= 0 && error == 0) {
            PrepareConnectedSocket(fd);
            Finish(fd);
            return;
        }
        if (fd >= 0) {
            fd_ = fd;
            notifier_.setSocket(fd);
            notifier_.setEnabled(true);
            timeout_.start(ConnectTimeoutMs);
            return;
        }
    }
    Finish(-1);
}

void ConnectAttempt::OnWritable() {
    // Taken out of fd_ first, as StopWaiting would otherwise close the socket whose result is
    // still to be read.
    int fd = fd_;
    fd_ = -1;
    StopWaiting();
    if (TcpConnectResult(fd) == 0) {
        PrepareConnectedSocket(fd);
        Finish(fd);
        return;
    }
    close(fd);
    TryNextAddress();
}

void ConnectAttempt::OnTimeout() {
    StopWaiting();
    TryNextAddress();
}

void ConnectAttempt::StopWaiting() {
    notifier_.setEnabled(false);
    timeout_.stop();
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

void ConnectAttempt::Finish(int fd) {
    // Cleared before the callback, so that it finds Running() false.
    running_ = false;
    done_(fd);
}
