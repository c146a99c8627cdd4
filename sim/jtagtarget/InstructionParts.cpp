/*
 * Works out conditions, sums and flags for the instruction decoders and performs two state changes
 * they share, BX and exception entry. Add only computes; SetFlags commits a result to the CPSR.
 * Register and CPSR changes are made at once, while the new PC goes back in the effect for the
 * caller to apply.
 */
#include "sim/jtagtarget/InstructionParts.h"

namespace instruction_parts {

bool ConditionHolds(std::uint32_t cpsr, unsigned cond) {
    bool n = cpsr & psr::kN, z = cpsr & psr::kZ, c = cpsr & psr::kC, v = cpsr & psr::kV;
    switch (cond) {
    case 0x0:
        return z;
    case 0x1:
        return !z;
    case 0x2:
        return c;
    case 0x3:
        return !c;
    case 0x4:
        return n;
    case 0x5:
        return !n;
    case 0x6:
        return v;
    case 0x7:
        return !v;
    case 0x8:
        return c && !z;
    case 0x9:
        return !c || z;
    case 0xA:
        return n == v;
    case 0xB:
        return n != v;
    case 0xC:
        return !z && n == v;
    case 0xD:
        return z || n != v;
    case 0xE:
        return true;
    default:
        return false; // NV: never, on this architecture version
    }
}

AluResult Add(std::uint32_t a, std::uint32_t b, bool carryIn) {
    std::uint64_t wide = std::uint64_t{a} + b + (carryIn ? 1 : 0);
    std::uint32_t value = static_cast<std::uint32_t>(wide);
    // Overflow means operands of equal sign and a result of the other: 0x7FFFFFFF + 1 gives
    // 0x80000000, so overflow is set and carry is not.
    bool overflow = (~(a ^ b) & (a ^ value)) >> 31;
    return {value, static_cast<bool>(wide >> 32), overflow, true};
}

void SetFlags(ArmRegisters& regs, const AluResult& r, bool arithmetic) {
    std::uint32_t flags =
        (r.value & 0x80000000u) | (r.value == 0 ? psr::kZ : 0) | (r.carry ? psr::kC : 0);
    flags |= arithmetic ? (r.overflow ? psr::kV : 0) : (regs.cpsr & psr::kV);
    regs.cpsr = (regs.cpsr & 0x0FFFFFFF) | flags;
}

InstructionEffect BranchExchange(const Context& c, std::uint32_t target) {
    c.regs.cpsr = (c.regs.cpsr & ~psr::kThumb) | (target & 1 ? psr::kThumb : 0);
    InstructionEffect effect;
    effect.newPc = target & ~1u;
    effect.cycles = 3;
    return effect;
}

InstructionEffect TakeException(const Context& c, std::uint32_t vector, std::uint32_t mode) {
    constexpr std::uint32_t kIrqDisable = 0x80;
    std::uint32_t old = c.regs.cpsr;
    // The mode has to change before the next two writes, since Spsr() and regs[14] pick their bank
    // from cpsr; that is why the old value is copied first.
    c.regs.cpsr = (old & ~(psr::kModeMask | psr::kThumb)) | mode | kIrqDisable;
    c.regs.Spsr() = old;
    // A Thumb instruction at 0x100 leaves 0x102, an ARM one 0x104.
    c.regs[14] = c.address + (c.thumb ? 2 : 4);
    InstructionEffect effect;
    effect.newPc = vector;
    effect.cycles = 3; // 2S + 1N
    return effect;
}

} // namespace instruction_parts
