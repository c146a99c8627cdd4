#pragma once

#include <cstddef>
#include <optional>
#include <string>

// How far an activity that moves bytes has come.
struct ByteProgress {
    std::size_t done = 0;
    std::size_t total = 0;
    double bytesPerSecond = 0; // 0 while not yet known
};

// What follows the running line on a terminal: a bar as wide as the room left beside the
// figures, the percentage unless the line shows its own, then the bytes done of the total,
// the rate and the time left where known. Figures that do not fit are left out, the rate
// first, then the time left, the bytes and the percentage; empty when not even a short bar
// fits.
std::string ProgressTail(int percent, bool lineShowsPercent,
                         const std::optional<ByteProgress>& bytes, std::size_t room);
