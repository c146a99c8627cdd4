#pragma once

#include <atomic>

// What keeps the library loaded: live objects and LockServer calls.
struct ModuleCounts {
    static std::atomic<long> objects;
    static std::atomic<long> locks;
};
