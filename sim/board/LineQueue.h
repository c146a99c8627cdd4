#pragma once

#include "sim/common/NorFlash.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// One direction of a serial line: bytes pushed in are due once the line, busy with what came
// before, has carried them. A byte time of zero makes everything due at once.
class LineQueue {
  public:
    explicit LineQueue(SimClock::duration byteTime) : byteTime_(byteTime) {}

    void Push(std::vector<std::uint8_t> bytes, SimClock::time_point now);
    struct Arrival {
        std::vector<std::uint8_t> bytes;
        SimClock::time_point lastDue; // when the last of them was carried; now when none
    };
    // The bytes due by now, in order.
    Arrival TakeDue(SimClock::time_point now);
    std::optional<SimClock::time_point> NextDue() const;
    bool Empty() const { return chunks_.empty(); }
    // When the last byte pushed is carried.
    SimClock::time_point LastDue() const { return lineFreeAt_; }

  private:
    struct Chunk {
        SimClock::time_point due;
        std::vector<std::uint8_t> bytes;
    };
    SimClock::duration byteTime_;
    SimClock::time_point lineFreeAt_{};
    std::deque<Chunk> chunks_;
};

// 10 bits (start, 8 data, stop) at 115200 baud.
constexpr SimClock::duration kByteTimeAt115200 = std::chrono::nanoseconds(86806);
