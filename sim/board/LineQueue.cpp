/*
 * Chunks wait in the order they were pushed, each with the time its last byte arrives.
 */
#include "sim/board/LineQueue.h"

#include <algorithm>

void LineQueue::Push(std::vector<std::uint8_t> bytes, SimClock::time_point now) {
    if (bytes.empty())
        return;
    // A push starts when the line is free: at 86806 ns a byte, 10 bytes at time 0 are due at
    // 868060, 5 more pushed meanwhile at 1302090.
    lineFreeAt_ =
        std::max(lineFreeAt_, now) + byteTime_ * static_cast<SimClock::duration::rep>(bytes.size());
    chunks_.push_back({lineFreeAt_, std::move(bytes)});
}

LineQueue::Arrival LineQueue::TakeDue(SimClock::time_point now) {
    Arrival arrival{{}, now};
    while (!chunks_.empty() && chunks_.front().due <= now) {
        arrival.bytes.insert(arrival.bytes.end(), chunks_.front().bytes.begin(),
                             chunks_.front().bytes.end());
        arrival.lastDue = chunks_.front().due;
        chunks_.pop_front();
    }
    return arrival;
}

std::optional<SimClock::time_point> LineQueue::NextDue() const {
    if (chunks_.empty())
        return std::nullopt;
    return chunks_.front().due;
}
