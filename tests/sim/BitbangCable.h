#pragma once

#include "sim/jtagtarget/RemoteBitbang.h"

#include <cstdint>
#include <string>

// Drives a simulated target through its remote_bitbang input the way a cable does: each clock
// sets TMS and TDI with TCK low, samples TDO, then raises TCK. Scans start from Run-Test/Idle or
// an Update state and end in Update-xR, or in Run-Test/Idle when asked to.
class BitbangCable {
  public:
    explicit BitbangCable(SimulatedTarget& target) : target_(target), session_(target, false) {}

    // Feeds raw protocol bytes; returns the replies.
    std::string Send(const std::string& bytes);
    // One TCK cycle; returns TDO as sampled before the rising edge.
    bool Clock(bool tms, bool tdi = false);
    // Five clocks with TMS high, then one low: Test-Logic-Reset, then Run-Test/Idle.
    void ResetToIdle();
    std::uint64_t ScanIr(std::uint8_t instruction, bool toIdle);
    std::uint64_t ScanDr(unsigned bits, std::uint64_t value, bool toIdle);

  private:
    std::uint64_t Shift(unsigned bits, std::uint64_t value);

    SimulatedTarget& target_;
    RemoteBitbang session_;
};

// A simulated target on a clock the test moves, with the default flash (1 MB in 64 KB
// sectors, two x8 chips), reached through a cable.
struct TargetRig {
    explicit TargetRig(Arm7Core::Options core = {}, bool eraseFails = false, bool mapAll = false)
        : flash(
              UniformFlashGeometry(1u << 20, 1u << 16), std::chrono::milliseconds(100),
              [this] { return now; }, FlashWiring::TwoX8, eraseFails),
          bus(flash, nullptr, mapAll), target(bus, SimulatedTarget::kDefaultIdCode, core) {}

    SimClock::time_point now{};
    NorFlash flash;
    TargetBus bus;
    SimulatedTarget target;
    BitbangCable cable{target};
};
