/*
 * Rebuilds JTAG scans from the bytes written to the data register: RisingEdges turns them into TMS
 * and TDI samples, and DecodeScans runs those through the TAP state machine, starting from
 * Run-Test/Idle.
 */
#include "tests/hardware/TapTrace.h"

#include "sim/jtagtarget/TapController.h"

std::uint64_t TapScan::Value() const {
    std::uint64_t value = 0;
    // The first bit shifted is bit 0, so 1, 0, 1 gives 5; bits past the 64th are dropped.
    for (std::size_t i = 0; i < bits.size() && i < 64; ++i)
        value |= static_cast<std::uint64_t>(bits[i]) << i;
    return value;
}

std::vector<TapEdge> RisingEdges(const std::vector<std::uint8_t>& dataWrites) {
    std::vector<TapEdge> edges;
    bool tck = false;
    for (std::uint8_t value : dataWrites) {
        bool high = value & 0x02;
        // Only a low-to-high TCK change counts: 0x05, 0x07, 0x07 gives one edge.
        if (high && !tck)
            edges.push_back({(value & 0x04) != 0, (value & 0x01) != 0});
        tck = high;
    }
    return edges;
}

std::vector<TapScan> DecodeScans(const std::vector<std::uint8_t>& dataWrites) {
    std::vector<TapScan> scans;
    TapScan current;
    TapState state = TapState::RunTestIdle;
    for (const TapEdge& edge : RisingEdges(dataWrites)) {
        // The state before the edge decides, so the last bit, clocked with TMS high on the way out
        // of the shift state, still counts.
        if (state == TapState::ShiftDr || state == TapState::ShiftIr) {
            current.instruction = state == TapState::ShiftIr;
            current.bits.push_back(edge.tdi);
        }
        if (state == TapState::RunTestIdle && !scans.empty())
            ++scans.back().idleClocks;
        state = NextTapState(state, edge.tms);
        if (state == TapState::UpdateDr || state == TapState::UpdateIr) {
            scans.push_back(current);
            current = {};
        }
    }
    return scans;
}
