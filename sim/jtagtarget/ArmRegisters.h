#pragma once

#include <array>
#include <cstdint>

// Processor modes (CPSR bits 4-0) and status bits.
namespace psr {
constexpr std::uint32_t kUser = 0x10, kFiq = 0x11, kIrq = 0x12, kSupervisor = 0x13, kAbort = 0x17,
                        kUndefined = 0x1B, kSystem = 0x1F;
constexpr std::uint32_t kModeMask = 0x1F;
constexpr std::uint32_t kThumb = 1u << 5;
constexpr std::uint32_t kN = 1u << 31, kZ = 1u << 30, kC = 1u << 29, kV = 1u << 28;
// After reset: Supervisor mode, IRQ and FIQ disabled, ARM state.
constexpr std::uint32_t kResetValue = 0xD3;
} // namespace psr

// The ARM7TDMI's register file with its banked registers. r15 is not kept here: the pipeline
// knows the address of each instruction.
class ArmRegisters {
  public:
    std::uint32_t cpsr = psr::kResetValue;

    std::uint32_t& operator[](unsigned n) { return *Slot(n, cpsr & psr::kModeMask); }
    // A register as a given mode sees it (LDM/STM with the S bit use User mode).
    std::uint32_t& InMode(unsigned n, std::uint32_t mode) { return *Slot(n, mode); }
    // The saved status of the current mode; User and System have none, and a scratch word
    // stands in so that a stray access changes nothing visible.
    std::uint32_t& Spsr();
    bool Thumb() const { return cpsr & psr::kThumb; }
    bool Privileged() const { return (cpsr & psr::kModeMask) != psr::kUser; }

  private:
    std::uint32_t* Slot(unsigned n, std::uint32_t mode);

    std::array<std::uint32_t, 15> user_{};
    std::array<std::uint32_t, 7> fiq_{}; // r8-r14
    // r13 and r14 of Supervisor, Abort, IRQ and Undefined.
    std::array<std::array<std::uint32_t, 2>, 4> banked_{};
    std::array<std::uint32_t, 5> spsr_{}; // FIQ, Supervisor, Abort, IRQ, Undefined
    std::uint32_t scratch_ = 0;
};
