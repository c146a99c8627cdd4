#pragma once

#include "logger/LoggerEventsBase.h"

#include <atomic>
#include <chrono>
#include <thread>

// A host's sink that takes its time over each line, as one that draws or stores it does.
// Counts the calls, and those after the test has marked it unadvised.
class SlowEventSink final : public LoggerEventsBase {
  public:
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT AddLog(std::int32_t, std::int16_t, std::int32_t, std::int32_t, BSTR, std::int16_t, BSTR,
                   VARIANT) override {
        ++calls;
        if (unadvised.load())
            ++callsAfterUnadvise;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return S_OK;
    }
    std::atomic<long> calls{0};
    std::atomic<bool> unadvised{false};
    std::atomic<long> callsAfterUnadvise{0};
};
