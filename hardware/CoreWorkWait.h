#pragma once

#include <algorithm>
#include <cstddef>

// How many TCK code on the core takes for a unit of its work (a word programmed, a byte
// summed), learned from the control reads its reports took: later runs are first waited for
// by clocks, which cost no round trip on any port, and polled only after. Each poll beyond the
// first adds about a control read's clocks; a report there at the first read takes a
// sixteenth off, so that the wait follows the work both ways.
class CoreWorkWait {
  public:
    int Clocks(std::size_t units) const {
        return static_cast<int>(std::min(clocksPerUnit_ * static_cast<double>(units), kMostClocks));
    }
    void Learn(int polls, std::size_t units) {
        if (polls > 1)
            clocksPerUnit_ += (polls - 1) * kClocksPerPoll / static_cast<double>(units);
        else
            clocksPerUnit_ -= clocksPerUnit_ / 16;
    }

  private:
    // TCK of a read of the comms control: an instruction scan and the two data scans.
    static constexpr double kClocksPerPoll = 60;
    static constexpr double kMostClocks = 1 << 24;
    double clocksPerUnit_ = 0;
};
