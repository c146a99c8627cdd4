#include "TapTrace.h"

namespace {

enum State {
    Reset,
    Idle,
    SelectDr,
    CaptureDr,
    ShiftDr,
    Exit1Dr,
    PauseDr,
    Exit2Dr,
    UpdateDr,
    SelectIr,
    CaptureIr,
    ShiftIr,
    Exit1Ir,
    PauseIr,
    Exit2Ir,
    UpdateIr
};

// Next state for TMS 0 and TMS 1.
constexpr State kNext[16][2] = {
    {Idle, Reset},       {Idle, SelectDr},    {CaptureDr, SelectIr}, {ShiftDr, Exit1Dr},
    {ShiftDr, Exit1Dr},  {PauseDr, UpdateDr}, {PauseDr, Exit2Dr},    {ShiftDr, UpdateDr},
    {Idle, SelectDr},    {CaptureIr, Reset},  {ShiftIr, Exit1Ir},    {ShiftIr, Exit1Ir},
    {PauseIr, UpdateIr}, {PauseIr, Exit2Ir},  {ShiftIr, UpdateIr},   {Idle, SelectDr},
};

} // namespace

std::uint64_t TapScan::Value() const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bits.size() && i < 64; ++i)
        value |= static_cast<std::uint64_t>(bits[i]) << i;
    return value;
}

std::vector<TapEdge> RisingEdges(const std::vector<std::uint8_t>& dataWrites) {
    std::vector<TapEdge> edges;
    bool tck = false;
    for (std::uint8_t value : dataWrites) {
        bool high = value & 0x02;
        if (high && !tck)
            edges.push_back({(value & 0x04) != 0, (value & 0x01) != 0});
        tck = high;
    }
    return edges;
}

std::vector<TapScan> DecodeScans(const std::vector<std::uint8_t>& dataWrites) {
    std::vector<TapScan> scans;
    TapScan current;
    State state = Idle;
    for (const TapEdge& edge : RisingEdges(dataWrites)) {
        if (state == ShiftDr || state == ShiftIr) {
            current.instruction = state == ShiftIr;
            current.bits.push_back(edge.tdi);
        }
        if (state == Idle && !scans.empty())
            ++scans.back().idleClocks;
        state = kNext[state][edge.tms ? 1 : 0];
        if (state == UpdateDr || state == UpdateIr) {
            scans.push_back(current);
            current = {};
        }
    }
    return scans;
}
