/*
 * Turns a register number and mode into the storage behind it, so changing the mode bits in cpsr
 * switches banks with nothing copied.
 */
#include "sim/jtagtarget/ArmRegisters.h"

namespace {

// Index of a mode among the four that bank only r13 and r14; -1 for the others.
int BankOf(std::uint32_t mode) {
    switch (mode) {
    case psr::kSupervisor:
        return 0;
    case psr::kAbort:
        return 1;
    case psr::kIrq:
        return 2;
    case psr::kUndefined:
        return 3;
    default:
        return -1;
    }
}

} // namespace

std::uint32_t* ArmRegisters::Slot(unsigned n, std::uint32_t mode) {
    n &= 15;
    if (n == 15)
        return &scratch_;
    // FIQ alone banks r8 to r12 too: r8 is fiq_[0] and r14 fiq_[6].
    if (mode == psr::kFiq && n >= 8)
        return &fiq_[n - 8];
    int bank = BankOf(mode);
    if (bank >= 0 && n >= 13)
        return &banked_[static_cast<unsigned>(bank)][n - 13];
    return &user_[n];
}

std::uint32_t& ArmRegisters::Spsr() {
    std::uint32_t mode = cpsr & psr::kModeMask;
    if (mode == psr::kFiq)
        return spsr_[0];
    int bank = BankOf(mode);
    // Entry 0 is FIQ's, so Supervisor, bank 0, uses spsr_[1].
    return bank >= 0 ? spsr_[static_cast<unsigned>(bank) + 1] : scratch_;
}
