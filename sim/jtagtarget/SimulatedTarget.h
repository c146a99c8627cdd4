#pragma once

#include "sim/jtagtarget/Arm7Core.h"
#include "sim/jtagtarget/EmbeddedIce.h"
#include "sim/jtagtarget/TapController.h"

#include <cstdint>

// The target's JTAG side: the TAP with its 4-bit instruction register, IDCODE, BYPASS, the
// scan-chain select register and scan chains 1 (core data bus and BREAKPT) and 2
// (EmbeddedICE), driving the core. The core gets a debug clock for each TCK cycle spent in
// Run-Test/Idle with INTEST and chain 1 selected, never on Update-DR; entering Run-Test/Idle
// with RESTART in the instruction register restarts it. Every rising TCK edge is one TCK
// period of the board's time: the running core's clock cycles of it, the flash's program and
// erase clock, the core's halt and return latencies.
class SimulatedTarget {
  public:
    static constexpr std::uint32_t kDefaultIdCode = 0x3F0F0F0F;
    // Instruction codes.
    static constexpr std::uint8_t kScanN = 0x2, kRestart = 0x4, kIntest = 0xC, kIdCode = 0xE,
                                  kBypass = 0xF;

    SimulatedTarget(TargetBus& bus, std::uint32_t idCode, Arm7Core::Options core);

    // The pins as a cable sets them; a rising TCK edge clocks the TAP.
    void SetPins(bool tck, bool tms, bool tdi);
    bool Tdo() const;
    // TRST puts the TAP (and the EmbeddedICE logic) into reset; SRST resets the core.
    void SetResets(bool trst, bool srst);

    TapState State() const { return state_; }
    std::uint8_t Instruction() const { return ir_; }
    unsigned SelectedChain() const { return chain_; }
    Arm7Core& Core() { return core_; }

  private:
    void RisingEdge(bool tms, bool tdi);
    void Enter(TapState state);
    void CaptureDr();
    void UpdateDr();
    void ResetTap();

    TargetBus& bus_;
    std::uint32_t idCode_;
    EmbeddedIce ice_;
    Arm7Core core_;
    TapState state_ = TapState::TestLogicReset;
    bool tck_ = false;
    std::uint8_t ir_ = kIdCode;
    std::uint8_t irShift_ = 0;
    std::uint64_t dr_ = 0;
    unsigned drLength_ = 1;
    unsigned chain_ = 3;
    // Scan chain 1's update latch, which drives the core's data bus and BREAKPT inputs.
    std::uint32_t busInput_ = 0;
    bool breakpointInput_ = false;
    unsigned iceReadAddress_ = 0;
};
