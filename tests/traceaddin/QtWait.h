#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

// Handles this thread's Qt events (the link's timer, queued calls) until done() holds or the
// limit passes; the final value of done().
inline bool WaitUntil(const std::function<bool()>& done, int limitMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}
