// ARM instructions, and the entry points of the instruction model.
#include "sim/jtagtarget/InstructionParts.h"

#include <bit>

namespace instruction_parts {

namespace {

// The second operand after shifting, with the carry that logical instructions put into C.
struct Shifted {
    std::uint32_t value;
    bool carry;
};

// Amount 0 has two meanings: from a register it changes nothing, while in an immediate field it
// encodes the special cases below. A register amount can be up to 255, so amounts of 32 and more
// are handled apart; C++ does not define such shifts.
Shifted Shift(std::uint32_t value, unsigned type, unsigned amount, bool carryIn, bool byRegister) {
    if (amount == 0 && byRegister)
        return {value, carryIn};
    switch (type) {
    case 0: // LSL
        if (amount == 0)
            return {value, carryIn};
        if (amount >= 32)
            return {0, amount == 32 && (value & 1)};
        // The carry is the last bit shifted out: 0x80000001 shifted left by 1 gives 2 with carry
        // 1.
        return {value << amount, static_cast<bool>((value >> (32 - amount)) & 1)};
    case 1: // LSR; an immediate 0 means 32
        if (amount == 0 || amount == 32)
            return {0, static_cast<bool>(value >> 31)};
        if (amount > 32)
            return {0, false};
        return {value >> amount, static_cast<bool>((value >> (amount - 1)) & 1)};
    case 2: // ASR; an immediate 0 means 32
        if (amount == 0 || amount >= 32)
            return {value & 0x80000000u ? 0xFFFFFFFFu : 0, static_cast<bool>(value >> 31)};
        return {static_cast<std::uint32_t>(static_cast<std::int32_t>(value) >> amount),
                static_cast<bool>((value >> (amount - 1)) & 1)};
    default: // ROR; an immediate 0 means RRX
        if (amount == 0)
            return {(value >> 1) | (carryIn ? 0x80000000u : 0), static_cast<bool>(value & 1)};
        // Rotating by 32 or a multiple of it leaves the value as it is but still sets the carry
        // from bit 31; 33 acts as 1.
        amount &= 31;
        if (amount == 0)
            return {value, static_cast<bool>(value >> 31)};
        return {std::rotr(value, static_cast<int>(amount)),
                static_cast<bool>((value >> (amount - 1)) & 1)};
    }
}

Shifted Operand2(const Context& c, std::uint32_t op) {
    bool carry = c.regs.cpsr & psr::kC;
    if (op & (1u << 25)) {
        // An 8-bit constant rotated right by twice the 4-bit field: the low bits 0x4FF mean 0xFF
        // rotated by 8, which is 0xFF000000 with carry 1. With no rotation the old carry passes
        // through.
        unsigned rotate = ((op >> 8) & 0xF) * 2;
        std::uint32_t value = std::rotr(op & 0xFF, static_cast<int>(rotate));
        return {value, rotate == 0 ? carry : static_cast<bool>(value >> 31)};
    }
    unsigned rm = op & 0xF, type = (op >> 5) & 3;
    // Bit 4 selects a shift amount from the bottom byte of a register; r15 then reads as the
    // instruction's address + 12.
    if (op & 0x10) {
        std::uint32_t value = rm == 15 ? c.address + 12 : c.regs[rm];
        return Shift(value, type, c.regs[(op >> 8) & 0xF] & 0xFF, carry, true);
    }
    return Shift(c.Read(rm), type, (op >> 7) & 0x1F, carry, false);
}

AluResult Alu(unsigned opcode, std::uint32_t a, Shifted b, bool carryIn) {
    switch (opcode) {
    case 0x0:
        return {a & b.value, b.carry, false, true};
    case 0x1:
        return {a ^ b.value, b.carry, false, true};
    case 0x2:
        // Subtraction adds the complement plus a carry of 1, so C set means no borrow: 5 - 3 is 5
        // + 0xFFFFFFFC + 1, which is 2 with carry 1.
        return Add(a, ~b.value, true);
    case 0x3:
        return Add(b.value, ~a, true);
    case 0x4:
        return Add(a, b.value, false);
    case 0x5:
        return Add(a, b.value, carryIn);
    case 0x6:
        // With C clear this gives one less than a plain subtraction, which passes the borrow of a
        // lower word on: 5 - 3 becomes 1.
        return Add(a, ~b.value, carryIn);
    case 0x7:
        return Add(b.value, ~a, carryIn);
    case 0x8:
        return {a & b.value, b.carry, false, false};
    case 0x9:
        return {a ^ b.value, b.carry, false, false};
    case 0xA: {
        // A compare is a subtraction whose result is kept from rd; only its flags count.
        AluResult r = Add(a, ~b.value, true);
        r.writes = false;
        return r;
    }
    case 0xB: {
        AluResult r = Add(a, b.value, false);
        r.writes = false;
        return r;
    }
    case 0xC:
        return {a | b.value, b.carry, false, true};
    case 0xD:
        return {b.value, b.carry, false, true};
    case 0xE:
        return {a & ~b.value, b.carry, false, true};
    default:
        return {~b.value, b.carry, false, true};
    }
}

// Both operands are read before a register changes, so rd may be one of its own sources. A result
// for r15 is handed back as newPc and not written, because the caller has to refill the pipeline.
InstructionEffect DataProcessing(const Context& c, std::uint32_t op) {
    unsigned opcode = (op >> 21) & 0xF, rd = (op >> 12) & 0xF;
    bool setFlags = op & (1u << 20);
    Shifted b = Operand2(c, op);
    std::uint32_t a = c.Read((op >> 16) & 0xF);
    if ((op & 0x02000010) == 0x10 && ((op >> 16) & 0xF) == 15)
        a = c.address + 12; // a register-specified shift reads r15 one cycle later
    AluResult r = Alu(opcode, a, b, c.regs.cpsr & psr::kC);
    InstructionEffect effect;
    bool registerShift = (op & 0x02000010) == 0x10;
    // Moving into r15 with a shift amount from a register takes 1 + 1 + 2 = 4 cycles.
    effect.cycles = 1 + (registerShift ? 1 : 0) + (rd == 15 && r.writes ? 2 : 0);
    bool arithmetic = (opcode >= 0x2 && opcode <= 0x7) || opcode == 0xA || opcode == 0xB;
    // With S set and r15 as the destination, the instruction is an exception return: the saved
    // status replaces the current one and the result sets no flags.
    if (setFlags && rd == 15 && r.writes)
        c.regs.cpsr = c.regs.Spsr();
    else if (setFlags)
        SetFlags(c.regs, r, arithmetic);
    if (!r.writes)
        return effect;
    if (rd == 15)
        effect.newPc = r.value;
    else
        c.regs[rd] = r.value;
    return effect;
}

std::uint32_t FieldMask(std::uint32_t op) {
    std::uint32_t mask = 0;
    // Each of bits 16 to 19 opens one byte of the status register: bits 16 and 19 together give
    // 0xFF0000FF.
    for (unsigned field = 0; field < 4; ++field)
        if (op & (1u << (16 + field)))
            mask |= 0xFFu << (8 * field);
    return mask;
}

InstructionEffect MoveToStatus(const Context& c, std::uint32_t op) {
    std::uint32_t value = op & (1u << 25)
                              ? std::rotr(op & 0xFF, static_cast<int>(((op >> 8) & 0xF) * 2))
                              : c.regs[op & 0xF];
    std::uint32_t mask = FieldMask(op);
    if (!c.regs.Privileged())
        mask &= 0xFF000000; // User mode may change only the flags
    std::uint32_t& target = op & (1u << 22) ? c.regs.Spsr() : c.regs.cpsr;
    target = (target & ~mask) | (value & mask);
    return {};
}

// Only describes the access; the caller does the transfer and the base update, in memory or over
// debug clocks. The store value is read here, so storing the base register itself writes its old
// value.
InstructionEffect SingleTransfer(const Context& c, std::uint32_t op, std::uint32_t offset,
                                 unsigned size, bool signedLoad) {
    bool pre = op & (1u << 24), up = op & (1u << 23), writeBack = op & (1u << 21),
         load = op & (1u << 20);
    unsigned rn = (op >> 16) & 0xF, rd = (op >> 12) & 0xF;
    std::uint32_t base = c.Read(rn);
    std::uint32_t moved = up ? base + offset : base - offset;
    BusTransfer t;
    // Pre-indexed uses the moved base as the address, post-indexed the old one. With base 0x1000
    // and offset 4, post-indexed accesses 0x1000 and leaves 0x1004 in the base.
    t.address = pre ? moved : base;
    t.size = size;
    t.load = load;
    t.reg = rd;
    t.signedLoad = signedLoad;
    t.storeValue = c.Stored(rd);
    t.userAccess = !pre && writeBack && size != 2 && !signedLoad; // LDRT, STRT, LDRBT, STRBT
    InstructionEffect effect;
    effect.transfers.push_back(t);
    // Post-indexed forms update the base whatever bit 21 says; there that bit asks for a user
    // access instead.
    if ((!pre || writeBack) && rn != 15)
        effect.writeback = std::make_pair(rn, moved);
    effect.cycles = load ? (rd == 15 ? 5 : 3) : 2;
    return effect;
}

InstructionEffect WordOrByteTransfer(const Context& c, std::uint32_t op) {
    std::uint32_t offset = op & 0xFFF;
    // Bit 25 set means a register offset here, the reverse of its meaning in data processing. The
    // shift amount is an immediate, and the carry matters only for RRX.
    if (op & (1u << 25))
        offset =
            Shift(c.regs[op & 0xF], (op >> 5) & 3, (op >> 7) & 0x1F, c.regs.cpsr & psr::kC, false)
                .value;
    return SingleTransfer(c, op, offset, op & (1u << 22) ? 1 : 4, false);
}

InstructionEffect HalfwordTransfer(const Context& c, std::uint32_t op) {
    // The immediate offset is split around the opcode bits: bits 8 to 11 are its high half and
    // bits 0 to 3 its low half, so 1 and 2 make 0x12.
    std::uint32_t offset = op & (1u << 22) ? ((op >> 4) & 0xF0) | (op & 0xF) : c.regs[op & 0xF];
    unsigned sh = (op >> 5) & 3;
    bool load = op & (1u << 20);
    if (!load && sh != 1)
        return Undefined(c); // the doubleword forms came after this core
    // sh is 1 for an unsigned halfword, 2 for a signed byte and 3 for a signed halfword;
    // ExecuteArm sends 0 to MultiplyOrSwap.
    return SingleTransfer(c, op, offset, sh == 2 ? 1 : 2, sh != 1);
}

InstructionEffect BlockTransfer(const Context& c, std::uint32_t op) {
    bool pre = op & (1u << 24), up = op & (1u << 23), userBank = op & (1u << 22),
         writeBack = op & (1u << 21), load = op & (1u << 20);
    unsigned rn = (op >> 16) & 0xF;
    std::uint32_t list = op & 0xFFFF;
    unsigned count = static_cast<unsigned>(std::popcount(list));
    std::uint32_t base = c.regs[rn];
    // The lowest register goes to the lowest address in both directions, so a descending transfer
    // starts at its far end. Three registers stored before a base of 0x1000 go to 0xFF4, 0xFF8 and
    // 0xFFC, and the new base is 0xFF4.
    std::uint32_t lowest = up ? base + (pre ? 4 : 0) : base - 4 * count + (pre ? 0 : 4);
    bool pcLoaded = load && (list & 0x8000);
    // Bit 22 means the User mode registers, except when r15 is loaded: then the current mode's
    // registers are loaded and the saved status is restored.
    std::uint32_t mode = userBank && !pcLoaded ? psr::kUser : c.regs.cpsr & psr::kModeMask;
    InstructionEffect effect;
    std::uint32_t address = lowest & ~3u; // block transfers ignore the low address bits
    std::uint32_t newBase = up ? base + 4 * count : base - 4 * count;
    for (unsigned reg = 0; reg < 16; ++reg) {
        if (!(list & (1u << reg)))
            continue;
        BusTransfer t;
        t.address = address;
        t.load = load;
        t.reg = reg;
        t.userBank = userBank && !pcLoaded;
        t.storeValue = reg == 15 ? c.address + 12 : c.regs.InMode(reg, mode);
        // The base is written back after the first store: a base stored later is the new one.
        if (!load && writeBack && reg == rn && !effect.transfers.empty())
            t.storeValue = newBase;
        effect.transfers.push_back(t);
        address += 4;
    }
    if (writeBack)
        effect.writeback = std::make_pair(rn, newBase);
    effect.restoreCpsrOnPcLoad = userBank && pcLoaded;
    // Three registers take 5 cycles to load, 7 when r15 is among them, and 4 to store.
    effect.cycles = load ? count + (pcLoaded ? 4 : 2) : count + 1;
    return effect;
}

InstructionEffect Branch(const Context& c, std::uint32_t op) {
    // Shifting up by 8 and back by 6 extends the sign of the 24-bit field and multiplies it by 4.
    // 0xFFFFFE becomes -8, which cancels the + 8 below: a branch to itself.
    std::int32_t offset = static_cast<std::int32_t>(op << 8) >> 6;
    if (op & (1u << 24))
        c.regs[14] = c.address + 4;
    InstructionEffect effect;
    effect.newPc = c.address + 8 + static_cast<std::uint32_t>(offset);
    effect.cycles = 3;
    return effect;
}

// Internal cycles of a multiply for the multiplier's value: the array takes 8 bits a cycle
// and stops early once the remaining bits are all 0 (or, for signed operands, all 1).
unsigned MultiplierCycles(std::uint32_t multiplier, bool signedOperand) {
    for (unsigned m = 1; m < 4; ++m) {
        // 0x1234 has nothing left after two bytes and takes 2 cycles. 0xFFFFFF80 takes 1 as a
        // signed operand, since the rest is all ones, but 4 as an unsigned one.
        std::uint32_t rest = multiplier >> (8 * m);
        std::uint32_t ones = 0xFFFFFFFFu >> (8 * m);
        if (rest == 0 || (signedOperand && rest == ones))
            return m;
    }
    return 4;
}

void SetProductFlags(ArmRegisters& regs, bool negative, bool zero) {
    regs.cpsr = (regs.cpsr & ~(psr::kN | psr::kZ)) | (negative ? psr::kN : 0) |
                (zero ? psr::kZ : 0); // C is left as it was, V unchanged
}

// MUL, MLA: Rd = Rm * Rs (+ Rn).
InstructionEffect Multiply(const Context& c, std::uint32_t op) {
    unsigned rd = (op >> 16) & 0xF, rn = (op >> 12) & 0xF, rs = (op >> 8) & 0xF, rm = op & 0xF;
    bool accumulate = op & (1u << 21);
    // Kept aside because rd may be the same register as rs, and the cycle count below needs the
    // old value.
    std::uint32_t multiplier = c.regs[rs];
    // The low 32 bits are the same for signed and unsigned operands, so one unsigned product
    // serves both.
    std::uint32_t result = c.regs[rm] * multiplier + (accumulate ? c.regs[rn] : 0);
    c.regs[rd] = result;
    if (op & (1u << 20))
        SetProductFlags(c.regs, result >> 31, result == 0);
    InstructionEffect effect;
    effect.cycles = 1 + MultiplierCycles(multiplier, true) + (accumulate ? 1 : 0);
    return effect;
}

// UMULL, UMLAL, SMULL, SMLAL: RdHi:RdLo = Rm * Rs (+ RdHi:RdLo).
InstructionEffect MultiplyLong(const Context& c, std::uint32_t op) {
    unsigned hi = (op >> 16) & 0xF, lo = (op >> 12) & 0xF, rs = (op >> 8) & 0xF, rm = op & 0xF;
    bool signedProduct = op & (1u << 22), accumulate = op & (1u << 21);
    std::uint32_t multiplier = c.regs[rs];
    // The operands are widened before multiplying, by sign or by zeros. 0xFFFFFFFF times 2 is
    // 0xFFFFFFFFFFFFFFFE signed and 0x1FFFFFFFE unsigned.
    std::uint64_t product =
        signedProduct
            ? static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(c.regs[rm])} *
                                         std::int64_t{static_cast<std::int32_t>(multiplier)})
            : std::uint64_t{c.regs[rm]} * multiplier;
    if (accumulate)
        product += (std::uint64_t{c.regs[hi]} << 32) | c.regs[lo];
    // Both halves are written only after the accumulate has read the old pair.
    c.regs[lo] = static_cast<std::uint32_t>(product);
    c.regs[hi] = static_cast<std::uint32_t>(product >> 32);
    if (op & (1u << 20))
        SetProductFlags(c.regs, product >> 63, product == 0);
    InstructionEffect effect;
    effect.cycles = 2 + MultiplierCycles(multiplier, signedProduct) + (accumulate ? 1 : 0);
    return effect;
}

// SWP, SWPB: a locked read of [Rn] into Rd, then Rm written there.
InstructionEffect Swap(const Context& c, std::uint32_t op) {
    unsigned rn = (op >> 16) & 0xF, rd = (op >> 12) & 0xF, rm = op & 0xF;
    unsigned size = op & (1u << 22) ? 1 : 4;
    InstructionEffect effect;
    BusTransfer read;
    read.address = c.regs[rn];
    read.size = size;
    read.load = true;
    read.reg = rd;
    BusTransfer write = read;
    write.load = false;
    // Taken before the read is applied, so with rm and rd the same register memory gets the old
    // value and the register the one from memory.
    write.storeValue = c.regs[rm];
    effect.transfers = {read, write};
    effect.cycles = 4;
    return effect;
}

// The three patterns differ in bits 23 and 24, so no opcode fits two of them and the order of the
// tests does not matter.
InstructionEffect MultiplyOrSwap(const Context& c, std::uint32_t op) {
    if ((op & 0x0FC000F0) == 0x00000090)
        return Multiply(c, op);
    if ((op & 0x0F8000F0) == 0x00800090)
        return MultiplyLong(c, op);
    if ((op & 0x0FB00FF0) == 0x01000090)
        return Swap(c, op);
    return Undefined(c);
}

// MRC and MCR to coprocessor 14, opcodes and CRm 0: c0 the comms control (read only), c1 its
// data registers. Everything else is left to coprocessors this core does not have.
InstructionEffect Coprocessor(const Context& c, std::uint32_t op) {
    if ((op & 0x0F000010) == 0x0E000010 && ((op >> 8) & 0xF) == 14 && c.comms &&
        (op & 0x00E000EF) == 0) {
        bool toCore = op & (1u << 20);
        unsigned crn = (op >> 16) & 0xF, rd = (op >> 12) & 0xF;
        InstructionEffect effect;
        if (toCore && crn <= 1) {
            std::uint32_t value = crn == 0 ? c.comms->Control() : c.comms->CoreRead();
            // A read into r15 changes only N, Z, C and V, from the top four bits, so a status bit
            // can be tested without using up a register.
            if (rd == 15)
                c.regs.cpsr = (c.regs.cpsr & 0x0FFFFFFF) | (value & 0xF0000000);
            else
                c.regs[rd] = value;
            effect.cycles = 3; // 1S + 1I + 1C
            return effect;
        }
        if (!toCore && crn == 1) {
            c.comms->CoreWrite(c.Stored(rd));
            effect.cycles = 2; // 1N + 1C
            return effect;
        }
    }
    return Undefined(c);
}

} // namespace

// The special forms are tested before the switch because they share the top bits of data
// processing: a multiply, for one, would pass there for an operation with a register shift.
InstructionEffect ExecuteArm(const Context& c, std::uint32_t op) {
    // A failed condition gives an empty effect: no transfers and no new PC, so the core goes on to
    // the next instruction.
    if (!ConditionHolds(c.regs.cpsr, op >> 28))
        return {};
    if ((op & 0x0FFFFFF0) == 0x012FFF10)
        return BranchExchange(c, c.Read(op & 0xF));
    if ((op & 0x0FBF0FFF) == 0x010F0000) {
        c.regs[(op >> 12) & 0xF] = op & (1u << 22) ? c.regs.Spsr() : c.regs.cpsr;
        return {};
    }
    if ((op & 0x0FB0FFF0) == 0x0120F000 || (op & 0x0FB0F000) == 0x0320F000)
        return MoveToStatus(c, op);
    // Bits 4 and 7 both set with bit 25 clear is no valid shift operand; bits 5 and 6 then tell
    // halfword and signed transfers from multiplies and swaps.
    if ((op & 0x0E000090) == 0x00000090)
        return (op & 0x60) ? HalfwordTransfer(c, op) : MultiplyOrSwap(c, op);
    if ((op & 0x0D900000) == 0x01000000)
        return Undefined(c); // compares without S: only MRS, MSR and BX live there
    switch ((op >> 25) & 7) {
    case 0:
    case 1:
        return DataProcessing(c, op);
    case 2:
        return WordOrByteTransfer(c, op);
    case 3:
        // A register offset cannot have its shift amount in a register, so bit 4 must be clear.
        return (op & 0x10) ? Undefined(c) : WordOrByteTransfer(c, op);
    case 4:
        return BlockTransfer(c, op);
    case 5:
        return Branch(c, op);
    case 6:
        return Undefined(c); // LDC, STC: no coprocessor answers
    default:
        return (op & (1u << 24)) ? TakeException(c, kSoftwareInterruptVector, psr::kSupervisor)
                                 : Coprocessor(c, op);
    }
}

} // namespace instruction_parts

InstructionEffect ExecuteInstruction(ArmRegisters& regs, std::uint32_t opcode,
                                     std::uint32_t address, CommsChannel* comms) {
    // The instruction set is fixed from the T bit before execution, so an instruction that changes
    // state is still decoded in the old one.
    instruction_parts::Context c{regs, address, regs.Thumb(), comms};
    return c.thumb ? instruction_parts::ExecuteThumb(c, opcode)
                   : instruction_parts::ExecuteArm(c, opcode);
}

std::uint32_t LoadedValue(const BusTransfer& transfer, std::uint32_t busWord) {
    unsigned lane = transfer.address & 3;
    switch (transfer.size) {
    case 1: {
        // The byte comes from the lane of its address: with 0x11223344 on the bus, an address
        // ending in 2 gives 0x22.
        std::uint32_t byte = (busWord >> (8 * lane)) & 0xFF;
        return transfer.signedLoad ? static_cast<std::uint32_t>(static_cast<std::int8_t>(byte))
                                   : byte;
    }
    case 2: {
        // Bit 0 of the address is ignored, so an odd address gives the halfword that contains it.
        std::uint32_t half = (busWord >> (8 * (lane & 2))) & 0xFFFF;
        return transfer.signedLoad ? static_cast<std::uint32_t>(static_cast<std::int16_t>(half))
                                   : half;
    }
    default:
        // A word load from an unaligned address turns the addressed byte to the bottom: 0x11223344
        // at an address ending in 1 becomes 0x44112233.
        return std::rotr(busWord, static_cast<int>(8 * lane));
    }
}

std::optional<std::uint32_t> ApplyLoad(ArmRegisters& regs, const BusTransfer& transfer,
                                       std::uint32_t value) {
    // r15 is returned and not written, so that the caller can finish the other loads first. The
    // value is aligned for the current state, which its bit 0 does not change.
    if (transfer.reg == 15)
        return value & (regs.Thumb() ? ~1u : ~3u);
    if (transfer.userBank)
        regs.InMode(transfer.reg, psr::kUser) = value;
    else
        regs[transfer.reg] = value;
    return std::nullopt;
}
