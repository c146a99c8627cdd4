#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a TAP made of the TCK, TMS and TDI levels of the default cable (data bits 0x02, 0x04,
// 0x01): each rising edge steps the IEEE 1149.1 state machine.
struct TapEdge {
    bool tms;
    bool tdi;
};

struct TapScan {
    bool instruction = false;
    // The bits shifted in, first bit first.
    std::vector<bool> bits;
    // Rising edges spent in Run-Test/Idle after the scan's Update state.
    int idleClocks = 0;

    std::uint64_t Value() const;
};

std::vector<TapEdge> RisingEdges(const std::vector<std::uint8_t>& dataWrites);
// The completed IR and DR scans, in order, from Run-Test/Idle (where a started port rests).
std::vector<TapScan> DecodeScans(const std::vector<std::uint8_t>& dataWrites);
