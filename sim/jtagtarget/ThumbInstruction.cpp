// Thumb instructions, as the core's decompressor runs them: most become the ARM instruction
// they stand for; the PC-relative forms, the branches and the long branch with link are
// executed here, since their ARM forms scale or align differently.
#include "sim/jtagtarget/InstructionParts.h"

namespace instruction_parts {

namespace {

constexpr std::uint32_t kAlways = 0xE0000000, kSetFlags = 1u << 20, kImmediate = 1u << 25;
constexpr unsigned kSp = 13, kLr = 14, kPc = 15;

std::uint32_t Bits(std::uint32_t op, unsigned low, unsigned count) {
    return (op >> low) & ((1u << count) - 1);
}

// ARM data processing: opcode, S, Rn, Rd and an operand2 field.
std::uint32_t ArmData(unsigned opcode, bool setFlags, unsigned rn, unsigned rd,
                      std::uint32_t operand2) {
    return kAlways | (opcode << 21) | (setFlags ? kSetFlags : 0) | (rn << 16) | (rd << 12) |
           operand2;
}

// Formats 1 to 3: shifts by an immediate, three-register and immediate ADD/SUB, and
// MOV/CMP/ADD/SUB with an 8-bit immediate; all set the flags.
std::uint32_t ShiftAddSubtract(std::uint32_t op) {
    unsigned rd = Bits(op, 0, 3), rs = Bits(op, 3, 3);
    if (Bits(op, 13, 3) == 1) {
        static constexpr unsigned kOpcodes[] = {0xD, 0xA, 0x4, 0x2}; // MOV CMP ADD SUB
        unsigned r = Bits(op, 8, 3);
        return ArmData(kOpcodes[Bits(op, 11, 2)], true, r, r, kImmediate | Bits(op, 0, 8));
    }
    if (Bits(op, 11, 2) != 3) // LSL, LSR, ASR Rd, Rs, #imm5
        return ArmData(0xD, true, 0, rd, (Bits(op, 6, 5) << 7) | (Bits(op, 11, 2) << 5) | rs);
    unsigned opcode = op & 0x0200 ? 0x2 : 0x4;
    std::uint32_t operand = op & 0x0400 ? kImmediate | Bits(op, 6, 3) : Bits(op, 6, 3);
    return ArmData(opcode, true, rs, rd, operand);
}

// Format 4: the sixteen ALU operations on low registers, Rd = Rd op Rs.
std::uint32_t AluOperation(std::uint32_t op) {
    unsigned rd = Bits(op, 0, 3), rs = Bits(op, 3, 3);
    auto byRegister = [&](unsigned type) {
        return ArmData(0xD, true, 0, rd, (rs << 8) | (type << 5) | 0x10 | rd);
    };
    switch (Bits(op, 6, 4)) {
    case 0x2:
        return byRegister(0); // LSL
    case 0x3:
        return byRegister(1); // LSR
    case 0x4:
        return byRegister(2); // ASR
    case 0x7:
        return byRegister(3); // ROR
    case 0x9:
        return ArmData(0x3, true, rs, rd, kImmediate); // NEG: RSBS Rd, Rs, #0
    case 0xD:
        return kAlways | kSetFlags | (rd << 16) | (rd << 8) | 0x90 | rs; // MULS Rd, Rs, Rd
    default: {
        // AND EOR - - - ADC SBC - TST - CMP CMN ORR - BIC MVN share their ARM opcodes.
        unsigned opcode = Bits(op, 6, 4);
        return ArmData(opcode, true, rd, rd, rs);
    }
    }
}

InstructionEffect HighRegister(const Context& c, std::uint32_t op) {
    unsigned rd = (op & 7) | ((op >> 4) & 8), rs = Bits(op, 3, 4);
    switch (Bits(op, 8, 2)) {
    case 0: { // ADD without flags
        InstructionEffect effect = ExecuteArm(c, ArmData(0x4, false, rd, rd, rs));
        if (effect.newPc)
            *effect.newPc &= ~1u;
        return effect;
    }
    case 1:
        return ExecuteArm(c, ArmData(0xA, true, rd, 0, rs));
    case 2: {
        InstructionEffect effect = ExecuteArm(c, ArmData(0xD, false, 0, rd, rs));
        if (effect.newPc)
            *effect.newPc &= ~1u;
        return effect;
    }
    default:
        return op & 0x80 ? Undefined(c) : BranchExchange(c, c.Read(rs));
    }
}

// Formats 7 to 11 and 14, 15: loads and stores as their ARM forms (all pre-indexed, and
// without write-back but for the block transfers).
std::uint32_t ArmTransfer(std::uint32_t op) {
    unsigned rd = Bits(op, 0, 3), rb = Bits(op, 3, 3), ro = Bits(op, 6, 3);
    constexpr std::uint32_t kPreUp = 0x01800000, kLoad = 1u << 20, kByte = 1u << 22;
    switch (Bits(op, 12, 4)) {
    case 0x5:
        if (!(op & 0x0200)) // STR, STRB, LDR, LDRB Rd, [Rb, Ro]
            return kAlways | 0x04000000 | kImmediate | kPreUp | (op & 0x0800 ? kLoad : 0) |
                   (op & 0x0400 ? kByte : 0) | (rb << 16) | (rd << 12) | ro;
        { // STRH, LDSB, LDRH, LDSH Rd, [Rb, Ro]
            static constexpr std::uint32_t kForms[] = {0x0B0, 0x1000D0, 0x1000B0, 0x1000F0};
            return kAlways | kPreUp | kForms[Bits(op, 10, 2)] | (rb << 16) | (rd << 12) | ro;
        }
    case 0x6: // STR, LDR Rd, [Rb, #imm5 * 4]
    case 0x7: // STRB, LDRB Rd, [Rb, #imm5]
    {
        bool byte = op & 0x1000;
        std::uint32_t offset = Bits(op, 6, 5) * (byte ? 1 : 4);
        return kAlways | 0x04000000 | kPreUp | (op & 0x0800 ? kLoad : 0) | (byte ? kByte : 0) |
               (rb << 16) | (rd << 12) | offset;
    }
    case 0x8: { // STRH, LDRH Rd, [Rb, #imm5 * 2]
        std::uint32_t offset = Bits(op, 6, 5) * 2;
        return kAlways | kPreUp | kByte | (op & 0x0800 ? kLoad : 0) | (rb << 16) | (rd << 12) |
               ((offset & 0xF0) << 4) | 0xB0 | (offset & 0xF);
    }
    case 0x9: // STR, LDR Rd, [SP, #imm8 * 4]
        return kAlways | 0x04000000 | kPreUp | (op & 0x0800 ? kLoad : 0) | (kSp << 16) |
               (Bits(op, 8, 3) << 12) | (Bits(op, 0, 8) * 4);
    case 0xB: { // PUSH {rlist, LR}: STMDB SP!; POP {rlist, PC}: LDMIA SP!
        bool pop = op & 0x0800;
        std::uint32_t list = Bits(op, 0, 8) | (op & 0x0100 ? (pop ? 1u << kPc : 1u << kLr) : 0);
        return kAlways | (pop ? 0x08B00000 : 0x09200000) | (kSp << 16) | list;
    }
    default: // 0xC: STMIA, LDMIA Rb!, {rlist}
        return kAlways | 0x08A00000 | (op & 0x0800 ? kLoad : 0) | (Bits(op, 8, 3) << 16) |
               Bits(op, 0, 8);
    }
}

InstructionEffect Branch(const Context& c, std::uint32_t offset) {
    InstructionEffect effect;
    effect.newPc = c.Read(kPc) + offset;
    effect.cycles = 3;
    return effect;
}

std::uint32_t SignExtend(std::uint32_t value, unsigned bits) {
    unsigned unused = 32 - bits;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value << unused) >>
                                      static_cast<int>(unused));
}

// The two halves of BL: the first leaves PC + (offset << 12) in LR, the second branches to
// LR + (offset << 1) and leaves the return address, with bit 0 set, in LR.
InstructionEffect LongBranchWithLink(const Context& c, std::uint32_t op) {
    InstructionEffect effect;
    if (!(op & 0x0800)) {
        c.regs[kLr] = c.Read(kPc) + (SignExtend(Bits(op, 0, 11), 11) << 12);
        return effect;
    }
    std::uint32_t target = c.regs[kLr] + (Bits(op, 0, 11) << 1);
    c.regs[kLr] = (c.address + 2) | 1;
    effect.newPc = target;
    effect.cycles = 3;
    return effect;
}

InstructionEffect Conditional(const Context& c, std::uint32_t op) {
    unsigned cond = Bits(op, 8, 4);
    if (cond == 0xF)
        return TakeException(c, kSoftwareInterruptVector, psr::kSupervisor);
    if (cond == 0xE)
        return Undefined(c);
    if (!ConditionHolds(c.regs.cpsr, cond))
        return {};
    return Branch(c, SignExtend(Bits(op, 0, 8), 8) << 1);
}

// ADD Rd, PC or SP, #imm8 * 4 (the PC word-aligned), and ADD or SUB SP, #imm7 * 4.
InstructionEffect AddressArithmetic(const Context& c, std::uint32_t op) {
    if (Bits(op, 12, 4) == 0xA) {
        std::uint32_t base = op & 0x0800 ? c.regs[kSp] : c.Read(kPc) & ~3u;
        c.regs[Bits(op, 8, 3)] = base + Bits(op, 0, 8) * 4;
    } else {
        std::uint32_t offset = Bits(op, 0, 7) * 4;
        c.regs[kSp] = op & 0x80 ? c.regs[kSp] - offset : c.regs[kSp] + offset;
    }
    return {};
}

InstructionEffect PcRelativeLoad(const Context& c, std::uint32_t op) {
    InstructionEffect effect;
    BusTransfer t;
    t.address = (c.Read(kPc) & ~3u) + Bits(op, 0, 8) * 4;
    t.load = true;
    t.reg = Bits(op, 8, 3);
    effect.transfers.push_back(t);
    effect.cycles = 3;
    return effect;
}

} // namespace

InstructionEffect ExecuteThumb(const Context& c, std::uint32_t op) {
    op &= 0xFFFF;
    switch (Bits(op, 12, 4)) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3:
        return ExecuteArm(c, ShiftAddSubtract(op));
    case 0x4:
        if (Bits(op, 10, 2) == 0)
            return ExecuteArm(c, AluOperation(op));
        if (Bits(op, 10, 2) == 1)
            return HighRegister(c, op);
        return PcRelativeLoad(c, op);
    case 0xA:
        return AddressArithmetic(c, op);
    case 0xB:
        if (Bits(op, 8, 4) == 0)
            return AddressArithmetic(c, op);
        if ((op & 0x0600) == 0x0400)
            return ExecuteArm(c, ArmTransfer(op));
        return Undefined(c);
    case 0xD:
        return Conditional(c, op);
    case 0xE:
        return op & 0x0800 ? Undefined(c) : Branch(c, SignExtend(Bits(op, 0, 11), 11) << 1);
    case 0xF:
        return LongBranchWithLink(c, op);
    default:
        return ExecuteArm(c, ArmTransfer(op));
    }
}

} // namespace instruction_parts
