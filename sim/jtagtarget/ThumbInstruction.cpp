// The Thumb instructions a debugger feeds, and the few a simple loop needs.
#include "InstructionParts.h"

namespace instruction_parts {

namespace {

// Bit 7 of op is the top bit of rd and bits 3 to 6 are rs, so all sixteen registers can be named:
// 0x4770 has 3 in bits 8 and 9 and 14 in rs, a branch exchange through r14.
InstructionEffect ThumbHighRegister(const Context& c, std::uint32_t op) {
    unsigned rd = (op & 7) | ((op >> 4) & 8), rs = (op >> 3) & 0xF;
    std::uint32_t value = c.Read(rs);
    InstructionEffect effect;
    switch ((op >> 8) & 3) {
    case 0:
        value += c.Read(rd);
        break;
    case 1:
        // Adding the inverted value with a carry in subtracts it; the early return keeps rd
        // unwritten.
        SetFlags(c.regs, Add(c.Read(rd), ~value, true), true);
        return effect;
    case 3:
        return BranchExchange(c, value);
    }
    // A result for r15 leaves as newPc with bit 0 cleared instead of going into regs.
    if (rd == 15)
        effect.newPc = value & ~1u;
    else
        c.regs[rd] = value;
    return effect;
}

InstructionEffect ThumbImmediate(const Context& c, std::uint32_t op) {
    unsigned rd = (op >> 8) & 7, opcode = (op >> 11) & 3;
    std::uint32_t imm = op & 0xFF;
    // MOV passes the current C as its carry, so setting the flags leaves C as it was.
    AluResult r = opcode == 0
                      ? AluResult{imm, static_cast<bool>(c.regs.cpsr & psr::kC), false, true}
                  : opcode == 2 ? Add(c.regs[rd], imm, false)
                                : Add(c.regs[rd], ~imm, true);
    SetFlags(c.regs, r, opcode != 0);
    if (opcode != 1)
        c.regs[rd] = r.value;
    return {};
}

// Describes the bus access without performing it; for a load, rd is not changed here.
InstructionEffect ThumbTransfer(const Context& c, std::uint32_t address, bool load, unsigned rd,
                                unsigned size) {
    InstructionEffect effect;
    BusTransfer t;
    t.address = address;
    t.size = size;
    t.load = load;
    t.reg = rd;
    t.storeValue = c.regs[rd];
    effect.transfers.push_back(t);
    return effect;
}

} // namespace

InstructionEffect ExecuteThumb(const Context& c, std::uint32_t op) {
    op &= 0xFFFF;
    if ((op & 0xFC00) == 0x4400)
        return ThumbHighRegister(c, op);
    if ((op & 0xE000) == 0x2000)
        return ThumbImmediate(c, op);
    // The base is r15 rounded down to a word boundary.
    if ((op & 0xF800) == 0x4800)
        return ThumbTransfer(c, (c.Read(15) & ~3u) + (op & 0xFF) * 4, true, (op >> 8) & 7, 4);
    if ((op & 0xE000) == 0x6000) {
        // The offset counts in units of the access size: 0x6848 loads r0 as a word from r1 + 1 *
        // 4.
        unsigned size = op & 0x1000 ? 1 : 4;
        std::uint32_t address = c.regs[(op >> 3) & 7] + ((op >> 6) & 0x1F) * size;
        return ThumbTransfer(c, address, op & 0x0800, op & 7, size);
    }
    if ((op & 0xF000) == 0x8000)
        return ThumbTransfer(c, c.regs[(op >> 3) & 7] + ((op >> 6) & 0x1F) * 2, op & 0x0800, op & 7,
                             2);
    InstructionEffect effect;
    // Shifting the offset to the top and back one place less sign-extends and doubles it in one
    // go: 0xE7FE holds -2 and gives r15 - 4.
    if ((op & 0xF800) == 0xE000)
        effect.newPc =
            c.Read(15) + static_cast<std::uint32_t>(static_cast<std::int32_t>(op << 21) >> 20);
    else if ((op & 0xF000) == 0xD000 && ((op >> 8) & 0xF) < 0xE &&
             ConditionHolds(c.regs.cpsr, (op >> 8) & 0xF))
        effect.newPc =
            c.Read(15) + static_cast<std::uint32_t>(static_cast<std::int32_t>(op << 24) >> 23);
    return effect;
}

} // namespace instruction_parts
