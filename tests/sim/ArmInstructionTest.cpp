// Instruction semantics of the simulated core: results, flags and the bus transfers planned.
#include "sim/jtagtarget/ArmInstruction.h"

#include <gtest/gtest.h>

namespace {

// Lies on a word boundary, so PC-relative results come out as plain offsets: the PC reads as kAt +
// 8 in ARM state and kAt + 4 in Thumb state.
constexpr std::uint32_t kAt = 0x1000; // address of the instruction

// One instruction run on its own, used by both the ARM and the Thumb table. r0 is not part of a
// row: the loops seed it with 0xAAAA, so that value in expected means either that r0 was left
// alone or that it took part in the sum. An instruction with two results, such as UMULL, takes a
// row for each.
struct RegisterCase {
    const char* name;
    std::uint32_t opcode;
    std::uint32_t r1, r2, cpsrIn;
    unsigned reg; // checked register
    std::uint32_t expected;
    std::uint32_t flags; // expected NZCV
};

// Runs each row on fresh registers, so no result or flag carries over from one row to the next.
TEST(ArmInstruction, DataProcessingResultsAndFlags) {
    constexpr std::uint32_t N = psr::kN, Z = psr::kZ, C = psr::kC, V = psr::kV;
    constexpr std::uint32_t svc = psr::kSupervisor;
    // Subtraction sets C when there is no borrow: 5 - 3 leaves C set, 3 - 5 gives 0xFFFFFFFE with
    // C clear. The accumulating long multiplies start from r2:r0 = 2:0xAAAA or 1:0xAAAA. UMLAL
    // adds 0x80000000 * 2 = 1:00000000, so r2 becomes 3; SMLAL adds -1, so r0 becomes 0xAAA9 and
    // r2 stays 1.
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
        {"ADCS r0,r1,r2 carries in and out", 0xE0B10002, 0xFFFFFFFF, 0, svc | C, 0, 0, Z | C},
        {"SBC r0,r1,r2 borrows without C", 0xE0C10002, 5, 3, svc, 0, 1, 0},
        {"RSC r0,r1,r2 with C", 0xE0E10002, 1, 3, svc | C, 0, 2, C},
        {"TEQ equal", 0xE1310002, 5, 5, svc, 0, 0xAAAA, Z},
        {"CMN to zero", 0xE1710002, 0xFFFFFFFF, 1, svc, 0, 0xAAAA, Z | C},
        {"MVN r0,#0", 0xE3E00000, 0, 0, svc, 0, 0xFFFFFFFF, 0},
        {"ADD r0,pc,#4", 0xE28F0004, 0, 0, svc, 0, kAt + 12, 0},
        {"ADD r0,r1,pc,LSL r2 reads pc + 12", 0xE081021F, 0, 0, svc, 0, kAt + 12, 0},
        {"MUL r0,r1,r2", 0xE0000291, 7, 6, svc, 0, 42, 0},
        {"MULS r0,r1,r2 to zero", 0xE0100291, 0x10000, 0x10000, svc | C, 0, 0, Z | C},
        {"MULS r0,r1,r2 negative", 0xE0100291, 0xFFFFFFFF, 1, svc, 0, 0xFFFFFFFF, N},
        {"MLA r0,r1,r2,r0", 0xE0200291, 3, 5, svc, 0, 0xAAAA + 15, 0},
        {"UMULL r0,r2,r1,r2 low word", 0xE0820291, 0xFFFFFFFF, 2, svc, 0, 0xFFFFFFFE, 0},
        {"UMULL r0,r2,r1,r2 high word", 0xE0820291, 0xFFFFFFFF, 2, svc, 2, 1, 0},
        {"SMULL r0,r2,r1,r2 high word", 0xE0C20291, 0xFFFFFFFF, 2, svc, 2, 0xFFFFFFFF, 0},
        {"UMLAL r0,r2,r1,r2 adds r2:r0", 0xE0A20291, 0x80000000, 2, svc, 2, 3, 0},
        {"SMLAL r0,r2,r1,r2 carries into r2", 0xE0E20291, 0xFFFFFFFF, 1, svc, 2, 1, 0},
        {"SMLAL r0,r2,r1,r2 low word", 0xE0E20291, 0xFFFFFFFF, 1, svc, 0, 0xAAA9, 0},
        {"UMULLS r0,r2,r1,r2 sets N from bit 63", 0xE0920291, 0xFFFFFFFF, 0xFFFFFFFF, svc, 2,
         0xFFFFFFFE, N},
    };
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(c.name);
        ArmRegisters regs;
        regs.cpsr = c.cpsrIn;
        regs[0] = 0xAAAA;
        regs[1] = c.r1;
        regs[2] = c.r2;
        InstructionEffect effect = ExecuteInstruction(regs, c.opcode, kAt);
        // No row writes the PC. A trap reports its vector here, so an encoding wrongly taken for
        // undefined fails at this line too.
        EXPECT_FALSE(effect.newPc);
        EXPECT_EQ(regs[c.reg], c.expected);
        EXPECT_EQ(regs.cpsr & 0xF0000000, c.flags);
    }
    ArmRegisters user; // may not leave User mode: MSR CPSR_c,#0xD3 is ignored
    user.cpsr = psr::kUser;
    // 0xD3 asks for Supervisor mode with IRQs and FIQs masked. The whole CPSR is compared
    // afterwards, so neither the mode nor the masks may change.
    ExecuteInstruction(user, 0xE321F0D3, kAt);
    EXPECT_EQ(user.cpsr, psr::kUser);
}

// The Thumb bit in the starting CPSR is what makes ExecuteInstruction decode the opcode as a
// halfword instruction.
TEST(ArmInstruction, ThumbInstructionsComputeAsTheirArmForms) {
    constexpr std::uint32_t N = psr::kN, Z = psr::kZ, C = psr::kC;
    constexpr std::uint32_t thumb = psr::kSupervisor | psr::kThumb;
    // Two-operand forms use the seeded r0 as their first operand: MUL gives 0xAAAA * 3 = 0x1FFFE,
    // and ADC gives 0xAAAA + 1 + carry = 0xAAAC. Shifting 0xAAAA right by 4 pushes out a set bit
    // 3, hence C. MOV with an immediate sets N and Z but must keep C. The sp rows rely on r13
    // starting at zero, so SUB sp,#8 wraps to 0xFFFFFFF8.
    const RegisterCase cases[] = {
        {"LSL r0,r1,#4", 0x0108, 0x18000000, 0, thumb, 0, 0x80000000, N | C},
        {"LSR r0,r1,#32 (imm 0)", 0x0808, 0x80000000, 0, thumb, 0, 0, Z | C},
        {"ADD r0,r1,r2", 0x1888, 2, 3, thumb, 0, 5, 0},
        {"SUB r0,r1,#1", 0x1E48, 1, 0, thumb, 0, 0, Z | C},
        {"MOV r0,#42", 0x202A, 0, 0, thumb | C, 0, 42, C},
        {"CMP r1,#3", 0x2903, 2, 0, thumb, 1, 2, N},
        {"MUL r0,r1", 0x4348, 3, 0, thumb, 0, 0x1FFFE, 0},
        {"NEG r0,r1", 0x4248, 1, 0, thumb, 0, 0xFFFFFFFF, N},
        {"LSR r0,r1 (register)", 0x40C8, 4, 0, thumb, 0, 0xAAA, C},
        {"ROR r0,r1 (register)", 0x41C8, 4, 0, thumb, 0, 0xA0000AAA, N | C},
        {"BIC r0,r1", 0x4388, 0xAA00, 0, thumb, 0, 0xAA, 0},
        {"MVN r0,r1", 0x43C8, 0, 0, thumb, 0, 0xFFFFFFFF, N},
        {"ADC r0,r1 with carry", 0x4148, 1, 0, thumb | C, 0, 0xAAAC, 0},
        {"ADD r0,pc (high register, no flags)", 0x4478, 0, 0, thumb | Z, 0, 0xAAAA + kAt + 4, Z},
        {"MOV r8,r1 (high register)", 0x4688, 9, 0, thumb, 8, 9, 0},
        {"ADD r0,pc,#8 aligns pc", 0xA002, 0, 0, thumb, 0, kAt + 4 + 8, 0},
        {"ADD r1,sp,#4", 0xA901, 0, 0, thumb, 1, 4, 0},
        {"SUB sp,#8", 0xB082, 0, 0, thumb, 13, 0xFFFFFFF8, 0},
    };
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(c.name);
        ArmRegisters regs;
        regs.cpsr = c.cpsrIn;
        regs[0] = 0xAAAA;
        regs[1] = c.r1;
        regs[2] = c.r2;
        InstructionEffect effect = ExecuteInstruction(regs, c.opcode, kAt);
        EXPECT_FALSE(effect.newPc);
        EXPECT_EQ(regs[c.reg], c.expected);
        EXPECT_EQ(regs.cpsr & 0xF0000000, c.flags);
    }
}

// Coprocessor instructions no coprocessor answers, encodings this core leaves undefined, and
// SWI: the trap's mode, return address (the next instruction) and saved status.
TEST(ArmInstruction, TrapsEnterTheirModeAtTheirVector) {
    struct Case {
        const char* name;
        std::uint32_t opcode;
        bool thumb;
        std::uint32_t vector, mode;
    };
    const Case cases[] = {
        {"undefined (class 3, bit 4)", 0xE7F000F0, false, 0x04, psr::kUndefined},
        {"CDP p1", 0xEE000100, false, 0x04, psr::kUndefined},
        {"MCR p15", 0xEE010F10, false, 0x04, psr::kUndefined},
        {"MRC p14 c2 (no such register)", 0xEE120E10, false, 0x04, psr::kUndefined},
        {"MRC p14 opcode 1", 0xEE300E10, false, 0x04, psr::kUndefined},
        {"MCR p14 c0 (control is read only)", 0xEE000E10, false, 0x04, psr::kUndefined},
        {"LDC p14", 0xED900E00, false, 0x04, psr::kUndefined},
        {"STRD form", 0xE1C000F0, false, 0x04, psr::kUndefined},
        {"TST without S (misc space)", 0xE1010002, false, 0x04, psr::kUndefined},
        {"SWI", 0xEF000012, false, 0x08, psr::kSupervisor},
        {"Thumb SWI", 0xDF12, true, 0x08, psr::kSupervisor},
        {"Thumb undefined condition", 0xDE00, true, 0x04, psr::kUndefined},
        {"Thumb BLX (not on this core)", 0xE800, true, 0x04, psr::kUndefined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArmRegisters regs;
        // System mode differs from both trap modes, so the saved status can be told from the new
        // one. C is set beforehand to show that entering a trap keeps the flags.
        regs.cpsr = psr::kSystem | psr::kC | (c.thumb ? psr::kThumb : 0);
        // With a channel present, the p14 rows trap because of their register, opcode or
        // instruction form and not for want of a channel.
        CommsChannel comms;
        InstructionEffect effect = ExecuteInstruction(regs, c.opcode, kAt, &comms);
        EXPECT_EQ(effect.newPc, c.vector);
        // The whole register is compared, so the FIQ mask must also stay clear: a trap of this
        // kind masks IRQs only.
        EXPECT_EQ(regs.cpsr, c.mode | 0x80 | psr::kC); // ARM state, IRQs off, flags kept
        // Read after the mode change, so this is the trap mode's own r14.
        EXPECT_EQ(regs[14], kAt + (c.thumb ? 2 : 4));
        // The saved status includes the Thumb bit, without which a return from the trap could not
        // resume Thumb code.
        EXPECT_EQ(regs.Spsr(), psr::kSystem | psr::kC | (c.thumb ? psr::kThumb : 0));
    }
    ArmRegisters regs; // without a channel even the comms registers trap
    // This reads the comms control register, which is valid when a channel is passed; the argument
    // is left out here.
    EXPECT_EQ(ExecuteInstruction(regs, 0xEE100E10, kAt).newPc, 0x04u);
}

// Thumb BL is two instructions that pass the partial target through r14, so both must run on the
// same registers and in this order.
TEST(ArmInstruction, ThumbLongBranchWithLinkAndConditionalBranches) {
    ArmRegisters regs;
    regs.cpsr |= psr::kThumb;
    EXPECT_FALSE(ExecuteInstruction(regs, 0xF7FF, kAt).newPc); // high part: offset -1 << 12
    EXPECT_EQ(regs[14], kAt + 4 - 0x1000);
    // The low half adds 2 * 2 to the r14 left by the high half: 0x0004 + 4 = 0x0008.
    EXPECT_EQ(ExecuteInstruction(regs, 0xF802, kAt + 2).newPc, kAt + 4 - 0x1000 + 4);
    // The return address follows the second half, 0x1004, with bit 0 set so that a later BX lr
    // comes back in Thumb state.
    EXPECT_EQ(regs[14], (kAt + 4) | 1);
    regs.cpsr |= psr::kZ;
    // The offset field 0xFE is -2 halfwords, which cancels the PC's lead of 4 and lands on the
    // branch itself. A branch not taken leaves newPc empty.
    EXPECT_EQ(ExecuteInstruction(regs, 0xD0FE, kAt).newPc, kAt); // BEQ . taken
    EXPECT_FALSE(ExecuteInstruction(regs, 0xD1FE, kAt).newPc);   // BNE . not
}

// The calls share one register set and build on each other: MOV pc,lr uses the r14 that BL wrote,
// and the Thumb branches need the state that BX r3 selected. Reordering them changes the results.
TEST(ArmInstruction, BranchesReportTheNewPcAndState) {
    ArmRegisters regs;
    EXPECT_EQ(ExecuteInstruction(regs, 0xEB000002, kAt).newPc, kAt + 8 + 8); // BL
    EXPECT_EQ(regs[14], kAt + 4);
    // The offset field is -6 words, or -24 bytes. A plain B must leave r14 as BL set it, which the
    // next line depends on.
    EXPECT_EQ(ExecuteInstruction(regs, 0xEAFFFFFA, kAt).newPc, kAt + 8 - 24);
    EXPECT_EQ(ExecuteInstruction(regs, 0xE1A0F00E, kAt).newPc, kAt + 4); // MOV pc,lr
    regs[3] = 0x2001;
    // Bit 0 of the register selects Thumb state and is dropped from the address: 0x2001 becomes
    // 0x2000.
    EXPECT_EQ(ExecuteInstruction(regs, 0xE12FFF13, kAt).newPc, 0x2000u); // BX r3
    // Stops here on failure, since the halfwords below would otherwise be decoded as ARM
    // instructions.
    ASSERT_TRUE(regs.Thumb());
    EXPECT_EQ(ExecuteInstruction(regs, 0xE7FE, kAt).newPc, kAt);     // B .
    // The PC reads as kAt + 4 with bit 0 clear, so BX pc switches back to ARM state.
    EXPECT_EQ(ExecuteInstruction(regs, 0x4778, kAt).newPc, kAt + 4); // BX pc
    EXPECT_FALSE(regs.Thumb());
}

// ExecuteInstruction touches no memory. It returns the planned transfers and the base update, and
// those are checked here.
TEST(ArmInstruction, TransfersCarryAddressSizeAndWriteback) {
    struct Case {
        const char* name;
        std::uint32_t opcode;
        bool thumb;
        // In the order of the transfers: block forms run upwards from the lowest address, even the
        // decrementing ones.
        std::vector<std::uint32_t> addresses;
        unsigned size;
        bool load;
        std::optional<std::uint32_t> base; // the base register after write-back
    };
    // Post-indexed forms transfer at the old base, so LDRH r1,[r0],#2 uses 0x800 and writes back
    // 0x802. STMDB with two registers starts at 0x800 - 8 = 0x7F8, and STMDA one word higher at
    // 0x7FC. The planned address keeps its low bits: 0x800 + 0x11 stays 0x811 even for a word, and
    // LoadedValue deals with the misalignment later.
    const Case cases[] = {
        {"LDRH r1,[r0],#2", 0xE0D010B2, false, {0x800}, 2, true, 0x802},
        {"STRB r1,[r0,#-1]!", 0xE5601001, false, {0x7FF}, 1, false, 0x7FF},
        {"LDR r0,[pc,#4]", 0xE59F0004, false, {kAt + 12}, 4, true, std::nullopt},
        {"STMDB r0!,{r1,r2}", 0xE9200006, false, {0x7F8, 0x7FC}, 4, false, 0x7F8},
        {"LDMIB r0,{r1,r2}", 0xE9900006, false, {0x804, 0x808}, 4, true, std::nullopt},
        {"Thumb LDR r1,[pc,#4] aligns pc", 0x4901, true, {0x1008}, 4, true, std::nullopt},
        {"Thumb STR r1,[r0,#8]", 0x6081, true, {0x808}, 4, false, std::nullopt},
        {"Thumb LDR r2,[r0,r1]", 0x5842, true, {0x811}, 4, true, std::nullopt},
        {"Thumb LDSH r2,[r0,r1]", 0x5E42, true, {0x811}, 2, true, std::nullopt},
        {"Thumb STRB r2,[r0,r1]", 0x5442, true, {0x811}, 1, false, std::nullopt},
        {"Thumb LDRH r1,[r0,#6]", 0x88C1, true, {0x806}, 2, true, std::nullopt},
        {"Thumb LDR r1,[sp,#8]", 0x9902, true, {0x108}, 4, true, std::nullopt},
        {"Thumb STMIA r0!,{r1,r2}", 0xC006, true, {0x800, 0x804}, 4, false, 0x808},
        {"Thumb LDMIA r0!,{r1,r2}", 0xC806, true, {0x800, 0x804}, 4, true, 0x808},
        {"Thumb PUSH {r1,lr}", 0xB502, true, {0xF8, 0xFC}, 4, false, 0xF8},
        {"Thumb POP {r1,pc}", 0xBD02, true, {0x100, 0x104}, 4, true, 0x108},
        {"LDRT r1,[r0],#4", 0xE4B01004, false, {0x800}, 4, true, 0x804},
        {"LDR r1,[r0,-r2,LSL #2]!", 0xE7301102, false, {0x7F8}, 4, true, 0x7F8},
        {"LDRSB r1,[r0,#-3]", 0xE15010D3, false, {0x7FD}, 1, true, std::nullopt},
        {"STMDA r0,{r1,r2}", 0xE8000006, false, {0x7FC, 0x800}, 4, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArmRegisters regs;
        if (c.thumb)
            regs.cpsr |= psr::kThumb;
        regs[0] = 0x800;
        regs[1] = 0x11;
        regs[2] = 2;
        regs[13] = 0x100;
        // Thumb rows run at a halfword address to exercise PC alignment: the PC reads 0x1006, is
        // rounded down to 0x1004, and #4 gives 0x1008.
        InstructionEffect effect = ExecuteInstruction(regs, c.opcode, c.thumb ? kAt + 2 : kAt);
        // Must stop the test on a mismatch, because the loop below indexes transfers by the
        // expected count.
        ASSERT_EQ(effect.transfers.size(), c.addresses.size());
        for (std::size_t i = 0; i < c.addresses.size(); ++i) {
            EXPECT_EQ(effect.transfers[i].address, c.addresses[i]);
            EXPECT_EQ(effect.transfers[i].size, c.size);
            EXPECT_EQ(effect.transfers[i].load, c.load);
        }
        // Stays empty without a write-back, so a form that updates its base when it should not
        // fails as well.
        std::optional<std::uint32_t> base;
        if (effect.writeback)
            base = effect.writeback->second;
        EXPECT_EQ(base, c.base);
    }
}

// Write-back takes effect after the first store: a base stored first is the old value, stored
// later the new one. A user-bank block transfer and LDRT are User-mode accesses.
TEST(ArmInstruction, BlockStoresOfTheBaseAndUserForms) {
    ArmRegisters regs;
    regs[0] = 0x800;
    regs[1] = 0x810;
    // STMIA r0!,{r0,r1}: r0 is the lowest register and goes first, so its old value is stored.
    EXPECT_EQ(ExecuteInstruction(regs, 0xE8A00003, kAt).transfers[0].storeValue, 0x800u);
    // STMIA r1!,{r0,r1}: r1 goes second and is stored as 0x810 + 8 = 0x818.
    EXPECT_EQ(ExecuteInstruction(regs, 0xE8A10003, kAt).transfers[1].storeValue, 0x818u);
    // Sets the User bank's r13 without changing mode; the ^ form below must store this one.
    regs.InMode(13, psr::kUser) = 0x1234;
    InstructionEffect user = ExecuteInstruction(regs, 0xE8C02000, kAt); // STMIA r0,{sp}^
    EXPECT_EQ(user.transfers[0].storeValue, 0x1234u);
    EXPECT_TRUE(ExecuteInstruction(regs, 0xE4B01004, kAt).transfers[0].userAccess);
    // Same write-back bit as LDRT but pre-indexed, LDR r1,[r0,#4]!, which is an ordinary access.
    EXPECT_FALSE(ExecuteInstruction(regs, 0xE5B01004, kAt).transfers[0].userAccess);
    InstructionEffect pop = ExecuteInstruction(regs, 0xE8BD8000, kAt); // LDMIA sp!,{pc}
    ASSERT_EQ(pop.transfers.size(), 1u);
    EXPECT_EQ(ApplyLoad(regs, pop.transfers[0], 0x2003), 0x2000u); // ARM: bits 1:0 ignored
    // The state at the time of the load decides how the PC is masked. Bit 0 of the loaded value
    // does not switch state, so the same transfer gives 0x2000 or 0x2002.
    regs.cpsr |= psr::kThumb;
    EXPECT_EQ(ApplyLoad(regs, pop.transfers[0], 0x2003), 0x2002u); // Thumb POP: bit 0 only
}

// LoadedValue receives the whole bus word and uses the low address bits to pick out the part that
// was asked for.
TEST(ArmInstruction, LoadedValuesTakeTheirLane) {
    // Address 0x803 selects bits 31:24, which hold 0x80 and sign-extend to 0xFFFFFF80. The other
    // lanes are 0xFF, so a wrong lane would give 0xFFFFFFFF.
    BusTransfer byte{0x803, 1, true, 1, true};
    EXPECT_EQ(LoadedValue(byte, 0x80FFFFFF), 0xFFFFFF80u); // LDRSB
    // Address 0x802 selects the upper half. Its top bit is set, yet the unsigned load must fill
    // with zeros.
    BusTransfer half{0x802, 2, true, 1, false};
    EXPECT_EQ(LoadedValue(half, 0xBEEF0000), 0xBEEFu);
    // One byte past the boundary rotates the word right by 8 bits.
    BusTransfer word{0x801, 4, true, 1, false};
    EXPECT_EQ(LoadedValue(word, 0x44332211), 0x11443322u); // unaligned LDR rotates
}

} // namespace
