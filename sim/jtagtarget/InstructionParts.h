#pragma once

// What the ARM and Thumb decoders share; internal to the instruction model.
#include "sim/jtagtarget/ArmInstruction.h"

namespace instruction_parts {

// Operand reads: r15 is the instruction's address plus 8 (ARM) or 4 (Thumb); a stored r15 is
// the address plus 12.
struct Context {
    ArmRegisters& regs;
    std::uint32_t address;
    bool thumb;
    CommsChannel* comms = nullptr;

    std::uint32_t Read(unsigned n) const { return n == 15 ? address + (thumb ? 4 : 8) : regs[n]; }
    std::uint32_t Stored(unsigned n) const { return n == 15 ? address + 12 : regs[n]; }
};

struct AluResult {
    std::uint32_t value;
    bool carry, overflow, writes;
};

bool ConditionHolds(std::uint32_t cpsr, unsigned cond);
// a + b + carryIn, with carry out and signed overflow.
AluResult Add(std::uint32_t a, std::uint32_t b, bool carryIn);
// NZC from the result, V from it only for arithmetic operations.
void SetFlags(ArmRegisters& regs, const AluResult& r, bool arithmetic);
// BX: bit 0 of the target selects Thumb state.
InstructionEffect BranchExchange(const Context& c, std::uint32_t target);

// Enters an exception's mode in ARM state with IRQs off, the old CPSR in its SPSR and r14 the
// address of the instruction after this one; newPc is the vector.
InstructionEffect TakeException(const Context& c, std::uint32_t vector, std::uint32_t mode);
inline InstructionEffect Undefined(const Context& c) {
    InstructionEffect effect = TakeException(c, kUndefinedVector, psr::kUndefined);
    effect.cycles = 4; // 2S + 1I + 1N
    return effect;
}

InstructionEffect ExecuteArm(const Context& c, std::uint32_t op);
InstructionEffect ExecuteThumb(const Context& c, std::uint32_t op);

} // namespace instruction_parts
