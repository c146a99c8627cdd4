#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <mutex>

// The link's reconnect timer. It lives on the thread that created it and runs its expiry
// routine there, and its stop routine (which abandons a reconnect attempt under way) whenever
// it is stopped; any thread may arm or stop it. Requests from other threads are queued, and
// the last request wins whatever order the queued ones are handled in.
class ReconnectTimer : public QObject {
    Q_OBJECT
  public:
    ReconnectTimer(std::function<void()> onExpiry, std::function<void()> onStop);

    void Arm(int intervalMs);
    void Stop();
    // Whether the last request was to arm it.
    bool Armed();

  private:
    void Request(bool armed, int intervalMs);
    void Apply();

    QTimer timer_;
    std::function<void()> onExpiry_;
    std::function<void()> onStop_;
    std::mutex mutex_;
    bool armed_ = false;
    int intervalMs_ = 0;
};
