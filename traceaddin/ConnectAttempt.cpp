#include "ConnectAttempt.h"

#include <cerrno>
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
    lastError_ = ECONNREFUSED;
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
            Finish(fd, 0);
            return;
        }
        if (fd >= 0) {
            fd_ = fd;
            notifier_.setSocket(fd);
            notifier_.setEnabled(true);
            timeout_.start(ConnectTimeoutMs);
            return;
        }
        lastError_ = error;
    }
    Finish(-1, lastError_);
}

void ConnectAttempt::OnWritable() {
    int fd = fd_;
    int error = TcpConnectResult(fd);
    fd_ = -1;
    StopWaiting();
    if (error == 0) {
        PrepareConnectedSocket(fd);
        Finish(fd, 0);
        return;
    }
    close(fd);
    lastError_ = error;
    TryNextAddress();
}

void ConnectAttempt::OnTimeout() {
    StopWaiting();
    lastError_ = ETIMEDOUT;
    TryNextAddress();
}

void ConnectAttempt::StopWaiting() {
    notifier_.setEnabled(false);
    timeout_.stop();
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

void ConnectAttempt::Finish(int fd, int error) {
    running_ = false;
    done_(fd, error);
}
