/*
 * Runs one QTimer on behalf of several threads: Arm and Stop record the wanted state under the
 * mutex, and Apply brings the timer in line with it on the object's own thread.
 */
#include "traceaddin/ReconnectTimer.h"

#include <QThread>

ReconnectTimer::ReconnectTimer(std::function<void()> onExpiry, std::function<void()> onStop)
    : onExpiry_(std::move(onExpiry)), onStop_(std::move(onStop)) {
    connect(&timer_, &QTimer::timeout, this, [this] { onExpiry_(); });
}

void ReconnectTimer::Arm(int intervalMs) {
    Request(true, intervalMs);
}

void ReconnectTimer::Stop() {
    Request(false, 0);
}

bool ReconnectTimer::Armed() {
    std::lock_guard lock(mutex_);
    return armed_;
}

void ReconnectTimer::Request(bool armed, int intervalMs) {
    {
        std::lock_guard lock(mutex_);
        armed_ = armed;
        intervalMs_ = intervalMs;
    }
    if (QThread::currentThread() == thread())
        Apply();
    else
        QMetaObject::invokeMethod(this, &ReconnectTimer::Apply, Qt::QueuedConnection);
}

void ReconnectTimer::Apply() {
    bool armed = false;
    int intervalMs = 0;
    {
        // Takes the latest request, not the one that queued this call. Copying it out releases the
        // mutex before onStop_ runs, so that routine may call Arm or Armed without deadlock.
        std::lock_guard lock(mutex_);
        armed = armed_;
        intervalMs = intervalMs_;
    }
    if (armed) {
        timer_.start(intervalMs);
    } else {
        timer_.stop();
        onStop_();
    }
}
