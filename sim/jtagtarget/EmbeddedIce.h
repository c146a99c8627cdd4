#pragma once

#include "sim/jtagtarget/CommsChannel.h"

#include <array>
#include <cstdint>

// The bus signals a watchpoint unit compares, in the layout of its control registers.
struct BusCycle {
    std::uint32_t address = 0;
    std::uint32_t data = 0;
    bool write = false;      // nRW
    unsigned size = 4;       // MAS: bytes
    bool opcodeFetch = true; // nOPC low
    bool privileged = true;  // nTRANS
};

// EmbeddedICE version 1: debug control and status, the comms channel's control and data
// registers and two watchpoint units. Register addresses are those of scan chain 2; reading
// the comms data register takes the core's word (clearing W), writing it hands the core one
// (setting R).
class EmbeddedIce {
  public:
    static constexpr unsigned kDebugControl = 0, kDebugStatus = 1, kCommsControl = 4,
                              kCommsData = 5;
    static constexpr std::uint32_t kControlDbgAck = 1, kControlDbgRq = 2, kControlIntDis = 4;

    // What the core reports for the status register.
    struct CoreState {
        bool debug = false;
        bool accessPending = false;
        bool thumb = false;
        // Back from a system-speed access as far as DBGACK goes, the access not yet done.
        bool acknowledged = false;
    };

    std::uint32_t Read(unsigned address, const CoreState& core);
    void Write(unsigned address, std::uint32_t value);

    bool DebugRequest() const { return control_ & kControlDbgRq; }
    // Whether an enabled watchpoint unit matches this cycle (masks: 1 = don't care). Unit 1's
    // comparator output, enabled or not, is unit 0's RANGE input, and its latched output
    // (kept until unit 1's control value is written) unit 0's CHAIN input; unit 1's own RANGE
    // and CHAIN inputs, and both EXTERN inputs, are low.
    bool Matches(const BusCycle& cycle);
    void Reset() { *this = EmbeddedIce{}; }
    CommsChannel& Comms() { return comms_; }

  private:
    static constexpr unsigned kUnits = 2;
    // Per unit: address value and mask, data value and mask, control value and mask.
    using Unit = std::array<std::uint32_t, 6>;
    static bool Compares(const Unit& unit, const BusCycle& cycle, bool range, bool chain);

    std::uint32_t control_ = 0;
    CommsChannel comms_;
    std::array<Unit, kUnits> units_{};
    bool chainLatch_ = false;
};
