/*
 * Serves the debugger's register reads and writes and checks bus cycles against two watchpoint
 * units. Write stores a unit's values and masks, and Matches compares the cycles passed to it with
 * them. Not every read is passive: taking the comms data word clears its flag. The chain latch
 * carries a unit 1 match over to later cycles.
 */
#include "sim/jtagtarget/EmbeddedIce.h"

namespace {

constexpr unsigned kFirstUnit = 8, kUnitStride = 8, kUnitRegisters = 6;
constexpr std::uint32_t kEnable = 0x100, kRange = 0x80, kChain = 0x40;
constexpr unsigned kUnit1ControlValue = 20;
// Widths of a unit's registers: control value 9 bits, control mask 8.
constexpr std::uint32_t kUnitWidth[kUnitRegisters] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                                      0xFFFFFFFF, 0x1FF,      0xFF};

// The unit and register a chain-2 address names, or false.
bool UnitRegister(unsigned address, unsigned& unit, unsigned& index) {
    // Address 20 gives unit 1, index 4, its control value; address 14 gives index 6 and is
    // refused, as is anything from 24 up.
    if (address < kFirstUnit)
        return false;
    unit = (address - kFirstUnit) / kUnitStride;
    index = (address - kFirstUnit) % kUnitStride;
    return unit < 2 && index < kUnitRegisters;
}

std::uint32_t ControlSignals(const BusCycle& cycle) {
    unsigned mas = cycle.size == 4 ? 2 : cycle.size == 2 ? 1 : 0;
    return (cycle.write ? 0x01 : 0) | (mas << 1) | (cycle.opcodeFetch ? 0 : 0x08) |
           (cycle.privileged ? 0x10 : 0);
}

} // namespace

std::uint32_t EmbeddedIce::Read(unsigned address, const CoreState& core) {
    unsigned unit = 0, index = 0;
    if (UnitRegister(address, unit, index))
        return units_[unit][index];
    switch (address) {
    case kDebugControl:
        return control_;
    case kDebugStatus: {
        bool dbgAck = core.debug || core.acknowledged || (control_ & kControlDbgAck);
        bool interruptsEnabled = !core.debug && !(control_ & kControlIntDis);
        return (dbgAck ? 1u : 0) | (control_ & kControlDbgRq) | (interruptsEnabled ? 4u : 0) |
               (core.debug && !core.accessPending ? 8u : 0) | (core.thumb ? 16u : 0);
    }
    case kCommsControl:
        return comms_.Control();
    case kCommsData:
        return comms_.DebuggerRead();
    default:
        return 0;
    }
}

void EmbeddedIce::Write(unsigned address, std::uint32_t value) {
    unsigned unit = 0, index = 0;
    if (UnitRegister(address, unit, index))
        units_[unit][index] = value & kUnitWidth[index];
    // The control value was stored above as well; writing it, even unchanged, drops the latched
    // match.
    if (address == kUnit1ControlValue)
        chainLatch_ = false;
    else if (address == kDebugControl)
        control_ = value & 7;
    else if (address == kCommsData)
        comms_.DebuggerWrite(value);
}

bool EmbeddedIce::Compares(const Unit& unit, const BusCycle& cycle, bool range, bool chain) {
    std::uint32_t signals = ControlSignals(cycle) | (chain ? kChain : 0) | (range ? kRange : 0);
    // A set mask bit drops that bit from the comparison. The final 0xFF leaves out the enable bit,
    // 0x100, which is no bus signal.
    return ((cycle.address ^ unit[0]) & ~unit[1]) == 0 &&
           ((cycle.data ^ unit[2]) & ~unit[3]) == 0 && ((signals ^ unit[4]) & ~unit[5] & 0xFF) == 0;
}

bool EmbeddedIce::Matches(const BusCycle& cycle) {
    // Unit 1 goes first because its result is unit 0's range input. The latch is updated last, so
    // a unit 1 match reaches unit 0's chain input only from the next cycle.
    bool unit1 = Compares(units_[1], cycle, false, false);
    bool unit0 = Compares(units_[0], cycle, unit1, chainLatch_);
    chainLatch_ = chainLatch_ || unit1;
    return (unit0 && (units_[0][4] & kEnable)) || (unit1 && (units_[1][4] & kEnable));
}
