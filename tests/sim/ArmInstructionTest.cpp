// Instruction semantics of the simulated core: results, flags and the bus transfers planned.
#include "ArmInstruction.h"

#include <gtest/gtest.h>

namespace {

// Runs single ARM and Thumb opcodes through ExecuteInstruction on an ArmRegisters the test fills
// in, then checks the outcome. Register and flag results are read back from that ArmRegisters,
// while a new pc, the bus transfers and the base write-back are taken from the returned
// InstructionEffect. No bus takes part: the value a load yields is checked apart, by handing
// LoadedValue a transfer and a bus word. The tables build fresh registers for each case, but the
// branch test keeps one set throughout, so the order of its calls matters.
constexpr std::uint32_t kAt = 0x1000; // address of the instruction

struct RegisterCase {
    const char* name;
    std::uint32_t opcode;
    std::uint32_t r1, r2, cpsrIn;
    unsigned reg; // checked register
    std::uint32_t expected;
    // Compared with all four flag bits, so a case that must leave the flags alone repeats those of
    // cpsrIn.
    std::uint32_t flags; // expected NZCV
};

TEST(ArmInstruction, DataProcessingResultsAndFlags) {
    constexpr std::uint32_t N = psr::kN, Z = psr::kZ, C = psr::kC, V = psr::kV;
    constexpr std::uint32_t svc = psr::kSupervisor;
    const RegisterCase cases[] = {
        {"MOV r0,#0xFF000000 (rotated)", 0xE3A004FF, 0, 0, svc, 0, 0xFF000000, 0},
        {"ADDS overflow", 0xE0910002, 0x7FFFFFFF, 1, svc, 0, 0x80000000, N | V},
        {"ADDS carry to zero", 0xE0910002, 0xFFFFFFFF, 1, svc, 0, 0, Z | C},
        {"SUBS without borrow sets C", 0xE0510002, 5, 3, svc, 0, 2, C},
        {"SUBS with borrow clears C", 0xE0510002, 3, 5, svc, 0, 0xFFFFFFFE, N},
        {"CMP equal", 0xE1510002, 7, 7, svc, 1, 7, Z | C},
        {"MOVS r0,r1,LSL #4 carries out", 0xE1B00201, 0x18000000, 0, svc, 0, 0x80000000, N | C},
        {"MOVS r0,r1,LSR #32", 0xE1B00021, 0x80000000, 0, svc, 0, 0, Z | C},
        {"MOVS r0,r1,RRX", 0xE1B00061, 3, 0, svc | C, 0, 0x80000001, N | C},
        {"MOV r0,r1,ASR r2", 0xE1A00251, 0x80000000, 4, svc, 0, 0xF8000000, 0},
        {"RSB r0,r1,#0", 0xE2610000, 5, 0, svc, 0, 0xFFFFFFFB, 0},
        {"BIC r0,r1,#0xFF", 0xE3C100FF, 0x1234, 0, svc, 0, 0x1200, 0},
        {"MOVEQ skipped when Z clear", 0x03A00001, 0, 0, svc, 0, 0xAAAA, 0},
        {"MRS r0,CPSR", 0xE10F0000, 0, 0, svc | N, 0, svc | N, N},
        {"MSR CPSR_f,#0xF0000000", 0xE328F20F, 0, 0, svc, 1, 0, N | Z | C | V},
    };
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(c.name);
        ArmRegisters regs;
        regs.cpsr = c.cpsrIn;
        // A marker for r0: the skipped MOVEQ must leave it, where an executed one would put 1
        // there.
        regs[0] = 0xAAAA;
        regs[1] = c.r1;
        regs[2] = c.r2;
        InstructionEffect effect = ExecuteInstruction(regs, c.opcode, kAt);
        EXPECT_FALSE(effect.newPc);
        EXPECT_EQ(regs[c.reg], c.expected);
        EXPECT_EQ(regs.cpsr & 0xF0000000, c.flags);
    }
    ArmRegisters user; // may not leave User mode: MSR CPSR_c,#0xD3 is ignored
    user.cpsr = psr::kUser;
    ExecuteInstruction(user, 0xE321F0D3, kAt);
    EXPECT_EQ(user.cpsr, psr::kUser);
}

TEST(ArmInstruction, BranchesReportTheNewPcAndState) {
    ArmRegisters regs;
    // Offset field 2 is 8 bytes, and pc reads as the instruction's address + 8: 0x1000 + 8 + 8 =
    // 0x1010.
    EXPECT_EQ(ExecuteInstruction(regs, 0xEB000002, kAt).newPc, kAt + 8 + 8); // BL
    // The link set here is also what MOV pc,lr jumps to two calls further on.
    EXPECT_EQ(regs[14], kAt + 4);
    EXPECT_EQ(ExecuteInstruction(regs, 0xEAFFFFFA, kAt).newPc, kAt + 8 - 24);
    EXPECT_EQ(ExecuteInstruction(regs, 0xE1A0F00E, kAt).newPc, kAt + 4); // MOV pc,lr
    // Bit 0 selects Thumb state and is dropped from the target, so 0x2001 gives 0x2000. The two
    // calls after it are decoded as Thumb because of this.
    regs[3] = 0x2001;
    EXPECT_EQ(ExecuteInstruction(regs, 0xE12FFF13, kAt).newPc, 0x2000u); // BX r3
    ASSERT_TRUE(regs.Thumb());
    EXPECT_EQ(ExecuteInstruction(regs, 0xE7FE, kAt).newPc, kAt);     // B .
    // In Thumb state pc reads as the address + 4; with bit 0 clear, that value also switches back
    // to ARM state.
    EXPECT_EQ(ExecuteInstruction(regs, 0x4778, kAt).newPc, kAt + 4); // BX pc
    EXPECT_FALSE(regs.Thumb());
}

TEST(ArmInstruction, TransfersCarryAddressSizeAndWriteback) {
    struct Case {
        const char* name;
        std::uint32_t opcode;
        bool thumb;
        std::vector<std::uint32_t> addresses;
        unsigned size;
        bool load;
        std::optional<std::uint32_t> base; // r0 after write-back
    };
    // Multiple transfers are listed from the lowest address up, whichever way the base moves:
    // STMDB of two registers from 0x800 starts at 0x7F8.
    const Case cases[] = {
        {"LDRH r1,[r0],#2", 0xE0D010B2, false, {0x800}, 2, true, 0x802},
        {"STRB r1,[r0,#-1]!", 0xE5601001, false, {0x7FF}, 1, false, 0x7FF},
        {"LDR r0,[pc,#4]", 0xE59F0004, false, {kAt + 12}, 4, true, std::nullopt},
        {"STMDB r0!,{r1,r2}", 0xE9200006, false, {0x7F8, 0x7FC}, 4, false, 0x7F8},
        {"LDMIB r0,{r1,r2}", 0xE9900006, false, {0x804, 0x808}, 4, true, std::nullopt},
        {"Thumb LDR r1,[pc,#4] aligns pc", 0x4901, true, {0x1008}, 4, true, std::nullopt},
        {"Thumb STR r1,[r0,#8]", 0x6081, true, {0x808}, 4, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArmRegisters regs;
        if (c.thumb)
            regs.cpsr |= psr::kThumb;
        regs[0] = 0x800;
        regs[1] = 0x11;
        // Thumb cases sit at 0x1002 to show the alignment: pc reads as 0x1006, is rounded down to
        // 0x1004, and + 4 gives 0x1008.
        InstructionEffect effect = ExecuteInstruction(regs, c.opcode, c.thumb ? kAt + 2 : kAt);
        ASSERT_EQ(effect.transfers.size(), c.addresses.size());
        for (std::size_t i = 0; i < c.addresses.size(); ++i) {
            EXPECT_EQ(effect.transfers[i].address, c.addresses[i]);
            EXPECT_EQ(effect.transfers[i].size, c.size);
            EXPECT_EQ(effect.transfers[i].load, c.load);
        }
        // Stays empty without a write-back, so a case expecting nullopt also fails on an unwanted
        // one.
        std::optional<std::uint32_t> base;
        if (effect.writeback)
            base = effect.writeback->second;
        EXPECT_EQ(base, c.base);
    }
}

TEST(ArmInstruction, LoadedValuesTakeTheirLane) {
    // Address 0x803 selects bits 31-24, here 0x80, which is then sign-extended.
    BusTransfer byte{0x803, 1, true, 1, true};
    EXPECT_EQ(LoadedValue(byte, 0x80FFFFFF), 0xFFFFFF80u); // LDRSB
    BusTransfer half{0x802, 2, true, 1, false};
    EXPECT_EQ(LoadedValue(half, 0xBEEF0000), 0xBEEFu);
    // Offset 1 rotates the word right by 8 bits, bringing its lowest byte, 0x11, to the top.
    BusTransfer word{0x801, 4, true, 1, false};
    EXPECT_EQ(LoadedValue(word, 0x44332211), 0x11443322u); // unaligned LDR rotates
}

} // namespace
