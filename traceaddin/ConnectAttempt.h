#pragma once

#include "traceaddin/TcpConnect.h"

#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <vector>

// A TCP connect driven by the event loop of the thread that created the object, so that a
// target that does not answer never holds that thread: the addresses are tried in turn, each
// for at most ConnectTimeoutMs.
class ConnectAttempt {
  public:
    // Called on the object's thread when the attempt ends: the connected socket, ready for
    // use, or -1.
    using Done = std::function<void(int fd)>;

    explicit ConnectAttempt(Done done);
    ~ConnectAttempt();
    ConnectAttempt(const ConnectAttempt&) = delete;
    ConnectAttempt& operator=(const ConnectAttempt&) = delete;

    bool Running() const { return running_; }
    void Start(std::vector<TcpAddress> addresses);
    // Ends the attempt under way without calling Done; its socket is closed.
    void Abandon();

  private:
    void TryNextAddress();
    void OnWritable();
    void OnTimeout();
    void StopWaiting();
    void Finish(int fd);

    Done done_;
    std::vector<TcpAddress> addresses_;
    std::size_t next_ = 0;
    bool running_ = false;
    int fd_ = -1;
    QSocketNotifier notifier_{QSocketNotifier::Write};
    QTimer timeout_;
};
