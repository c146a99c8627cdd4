#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <mutex>

// The link's reconnect timer. It lives on the thread that created it and runs its expiry
// routine there; any thread may arm or stop it. Requests from other threads are queued, and
// the last request wins whatever order the queued ones are handled in.
class ReconnectTimer : public QObject {
    Q_OBJECT
  public:
    explicit ReconnectTimer(std::function<void()> onExpiry);

    void Arm(int intervalMs);
    void Stop();

  private:
    void Request(bool armed, int intervalMs);
    void Apply();

    QTimer timer_;
    std::function<void()> onExpiry_;
    std::mutex mutex_;
    bool armed_ = false;
    int intervalMs_ = 0;
};
