// The core running code from memory: results, traps and aborts as the architecture takes them.
#include "sim/jtagtarget/Arm7Core.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint32_t kRam = TargetBus::kRamBase;
constexpr std::uint32_t kUnmapped = 0x00400000;

// A board whose flash holds a program from address 0, its core reset to run it.
struct Board {
    NorFlash flash{UniformFlashGeometry(1u << 16, 1u << 12), std::chrono::milliseconds(10),
                   [] { return SimClock::time_point{}; }, FlashWiring::TwoX8};
    TargetBus bus{flash, nullptr};
    EmbeddedIce ice;
    Arm7Core core;

    explicit Board(const std::vector<std::uint32_t>& program, Arm7Core::Options options = {})
        : core(bus, ice, options) {
        for (std::size_t i = 0; i < program.size(); ++i) {
            flash.ProgramWord(static_cast<std::uint32_t>(4 * i), std::uint16_t(program[i]));
            flash.ProgramWord(static_cast<std::uint32_t>(4 * i + 2),
                              std::uint16_t(program[i] >> 16));
        }
        bus.Write(kRam, 4, 0x11223344);
    }
    std::uint32_t& R(unsigned n) { return core.Registers()[n]; }
};

TEST(RunningCore, MultipliesSwapsAndTakesTrapsAndAborts) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> program;
        unsigned steps;
        std::uint32_t pc, mode, r14;
        std::vector<std::pair<unsigned, std::uint32_t>> registers;
        std::uint32_t ramWord;
    };
    const Case cases[] = {
        {"MUL, SWP, SWPB, then a SWP that aborts",
         {0xE3A01006, 0xE3A02007, 0xE0040291, 0xE3A05502, 0xE1056094, 0xE1457091, 0xE3A0A501,
          0xE10A8094},
         8,
         0x10,
         psr::kAbort,
         0x1C + 8,
         {{4, 42}, {6, 0x11223344}, {7, 42}, {8, 0}},
         6},
        {"MCR to a coprocessor that is not there",
         {0xEE010F10},
         1,
         0x04,
         psr::kUndefined,
         4,
         {},
         0x11223344},
        {"a fetch from outside the memory map",
         {0xE3A0F501},
         2,
         0x0C,
         psr::kAbort,
         kUnmapped + 4,
         {},
         0x11223344},
        {"SWI", {0xE3A00001, 0xEF000000}, 2, 0x08, psr::kSupervisor, 8, {{0, 1}}, 0x11223344},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board(c.program);
        for (unsigned i = 0; i < c.steps; ++i)
            board.core.Step();
        EXPECT_EQ(board.core.Pc(), c.pc);
        EXPECT_EQ(board.core.Registers().cpsr & psr::kModeMask, c.mode);
        EXPECT_EQ(board.R(14), c.r14);
        for (auto [reg, value] : c.registers)
            EXPECT_EQ(board.R(reg), value) << "r" << reg;
        EXPECT_EQ(board.bus.Read(kRam, 4), c.ramWord);
    }
}

// OpenOCD's download loop: poll the control register for R, take the word, store it.
const std::vector<std::uint32_t> kDccLoader = {0xEE101E10, 0xE3110001, 0x0AFFFFFC,
                                               0xEE111E10, 0xE4801004, 0xEAFFFFF9};

TEST(RunningCore, CommsChannelCarriesWordsBothWaysWithItsFlags) {
    constexpr unsigned kDebuggerSide = EmbeddedIce::kCommsControl;
    Board board(kDccLoader);
    board.R(0) = kRam + 0x100;
    EmbeddedIce::CoreState running{};
    EXPECT_EQ(board.ice.Read(kDebuggerSide, running), 0x10000000u); // version 1, R and W clear
    for (int i = 0; i < 20; ++i)
        board.core.Step(); // polling: nothing stored
    EXPECT_EQ(board.R(0), kRam + 0x100);
    for (std::uint32_t word : {0xCAFEF00Du, 0x01234567u}) {
        board.ice.Write(EmbeddedIce::kCommsData, word);
        EXPECT_EQ(board.ice.Read(kDebuggerSide, running), 0x10000001u); // R set
        for (int i = 0; i < 6; ++i)
            board.core.Step();
        EXPECT_EQ(board.ice.Read(kDebuggerSide, running), 0x10000000u); // taken: R clear
    }
    EXPECT_EQ(board.bus.Read(kRam + 0x100, 4), 0xCAFEF00Du);
    EXPECT_EQ(board.bus.Read(kRam + 0x104, 4), 0x01234567u);
    EXPECT_EQ(board.R(0), kRam + 0x108);

    // The other way: MOV r2,#0x55; MCR p14,0,r2,c1,c0 twice; MRC p14,0,r3,c0,c0.
    Board sender({0xE3A02055, 0xEE012E10, 0xEE012E10, 0xEE103E10});
    for (int i = 0; i < 2; ++i)
        sender.core.Step();
    EXPECT_EQ(sender.ice.Read(kDebuggerSide, running), 0x10000002u); // W set
    EXPECT_EQ(sender.ice.Read(EmbeddedIce::kCommsData, running), 0x55u);
    EXPECT_EQ(sender.ice.Read(kDebuggerSide, running), 0x10000000u); // read: W clear
    sender.core.Step();
    sender.core.Step();
    EXPECT_EQ(sender.R(3), 0x10000002u); // the core sees W too
    sender.core.Step();
    EXPECT_EQ(sender.ice.Comms().Overruns(), 0u);
    sender.ice.Write(EmbeddedIce::kCommsData, 1);
    sender.ice.Write(EmbeddedIce::kCommsData, 2); // before the core took the first
    EXPECT_EQ(sender.ice.Comms().Overruns(), 1u);
}

// Clocks per instruction from the ARM7TDMI's cycle table (S, N, I and C cycles at one clock
// each), the multiplies' early termination by the multiplier's value, and each flash access
// costing its wait states (code runs from the flash, r5 points at RAM, r6 into the flash).
TEST(RunningCore, InstructionsTakeTheirCyclesAndTheFlashItsWaitStates) {
    struct Case {
        const char* name;
        std::uint32_t opcode;
        std::uint32_t r2;
        unsigned waitStates;
        unsigned cycles;
    };
    const Case cases[] = {
        {"MOV r0,#1: 1S", 0xE3A00001, 0, 0, 1},
        {"ADD r0,r1,r2,LSL r3: 1S+1I", 0xE0810312, 0, 0, 2},
        {"MOV pc,#0x100: 2S+1N", 0xE3A0FC01, 0, 0, 3},
        {"LDR r0,[r5]: 1S+1N+1I", 0xE5950000, 0, 0, 3},
        {"LDR pc,[r5]: 2S+2N+1I", 0xE595F000, 0, 0, 5},
        {"STR r0,[r5]: 2N", 0xE5850000, 0, 0, 2},
        {"LDMIA r5,{r0-r2}: 3S+1N+1I", 0xE8950007, 0, 0, 5},
        {"LDMIA r5,{r0,pc}: 3S+2N+1I", 0xE8958001, 0, 0, 6},
        {"STMIA r5,{r0-r2}: 2S+2N", 0xE8850007, 0, 0, 4},
        {"SWP r0,r1,[r5]: 1S+2N+1I", 0xE1050091, 0, 0, 4},
        {"B: 2S+1N", 0xEA000000, 0, 0, 3},
        {"BL: 2S+1N", 0xEB000000, 0, 0, 3},
        {"MUL, multiplier 0x12: 1S+1I", 0xE0000291, 0x12, 0, 2},
        {"MUL, multiplier 0x1234: 1S+2I", 0xE0000291, 0x1234, 0, 3},
        {"MUL, multiplier 0x123456: 1S+3I", 0xE0000291, 0x123456, 0, 4},
        {"MUL, multiplier 0x12345678: 1S+4I", 0xE0000291, 0x12345678, 0, 5},
        {"MUL, multiplier -128: 1S+1I", 0xE0000291, 0xFFFFFF80, 0, 2},
        {"MLA, multiplier 0x12: 1S+2I", 0xE0203291, 0x12, 0, 3},
        {"UMULL, multiplier 0xFFFFFF80: 1S+5I", 0xE0830291, 0xFFFFFF80, 0, 6},
        {"SMULL, multiplier -128: 1S+2I", 0xE0C30291, 0xFFFFFF80, 0, 3},
        {"UMLAL, multiplier 0x12: 1S+3I", 0xE0A30291, 0x12, 0, 4},
        {"MRC p14,0,r1,c0,c0: 1S+1I+1C", 0xEE101E10, 0, 0, 3},
        {"MCR p14,0,r1,c1,c0: 1N+1C", 0xEE011E10, 0, 0, 2},
        {"MOVEQ with Z clear: 1S", 0x03A00001, 0, 0, 1},
        {"undefined: 2S+1I+1N", 0xE7F000F0, 0, 0, 4},
        {"SWI: 2S+1N", 0xEF000000, 0, 0, 3},
        {"MOV from the flash, 2 wait states", 0xE3A00001, 0, 2, 3},
        {"B within the flash, 2 wait states on each of 3 fetches", 0xEA000000, 0, 2, 9},
        {"LDR from RAM, code in the flash", 0xE5950000, 0, 2, 5},
        {"LDR r0,[r6] from the flash", 0xE5960000, 0, 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arm7Core::Options options;
        options.flashWaitStates = c.waitStates;
        Board board({c.opcode}, options);
        board.R(2) = c.r2;
        board.R(5) = kRam;
        board.R(6) = 0x100;
        EXPECT_EQ(board.core.Step(), c.cycles);
    }
}

// Each TCK period gives the running core mclkPerTck clocks and the flash as many ticks; the
// loop ADD r0,r0,#1; B loop takes 1 + 3 of them a turn.
TEST(RunningCore, RunsOnItsOwnClockBetweenTckEdges) {
    struct Case {
        unsigned mclkPerTck;
        std::uint32_t turns; // after 100 TCK periods
        std::uint64_t flashTicks;
    };
    for (Case c : {Case{8, 200, 800}, Case{6, 150, 600}, Case{0, 50, 100}}) {
        SCOPED_TRACE(c.mclkPerTck);
        Arm7Core::Options options;
        options.mclkPerTck = c.mclkPerTck;
        Board board({0xE2800001, 0xEAFFFFFD}, options);
        board.R(0) = 0;
        for (int i = 0; i < 100; ++i)
            board.core.Tck();
        EXPECT_EQ(board.R(0), c.turns);
        EXPECT_EQ(board.flash.Ticks(), c.flashTicks);
    }
}

// OpenOCD's single step on this core: unit 1 (not enabled) matches the fetch of the current
// instruction, and unit 0 matches any fetch while its RANGE input, unit 1's output, is low.
TEST(RunningCore, StepsOneInstructionThroughTheRangeInput) {
    Board board({0xE3A00001, 0xE2800002, 0xE2800004, 0xEAFFFFFE});
    EmbeddedIce& ice = board.ice;
    ice.Write(9, 0xFFFFFFFF);
    ice.Write(11, 0xFFFFFFFF);
    ice.Write(12, 0x100);        // enabled, RANGE 0, an instruction fetch
    ice.Write(13, 0xFF & ~0x88); // RANGE and nOPC compared
    ice.Write(16, 0);            // the current instruction's address
    ice.Write(17, 0);
    ice.Write(19, 0xFFFFFFFF);
    ice.Write(20, 0);
    ice.Write(21, 0xF7);
    board.core.Step();
    EXPECT_FALSE(board.core.InDebugState());
    board.core.Step();
    ASSERT_TRUE(board.core.InDebugState());
    EXPECT_EQ(board.R(0), 1u); // only the MOV ran
}

// Unit 0 made to wait for unit 1's match through its CHAIN input: a fetch at 8 halts only once
// the data write unit 1 watches has happened, until unit 1's control value is written again.
TEST(RunningCore, ChainInputHoldsUnitOnesMatchUntilItsControlIsWritten) {
    EmbeddedIce ice;
    ice.Write(8, 8);
    ice.Write(9, 0);
    ice.Write(11, 0xFFFFFFFF);
    ice.Write(12, 0x140);        // enabled, CHAIN 1, a fetch
    ice.Write(13, 0xFF & ~0x48); // CHAIN and nOPC compared
    ice.Write(16, kRam);
    ice.Write(17, 0);
    ice.Write(19, 0xFFFFFFFF);
    ice.Write(20, 0x009); // not enabled: a data write
    ice.Write(21, 0xF6);
    BusCycle fetch8{8, 0, false, 4, true, true};
    BusCycle write{kRam, 0, true, 4, false, true};
    EXPECT_FALSE(ice.Matches(fetch8));
    EXPECT_FALSE(ice.Matches(write)); // unit 1 is not enabled: no halt of its own
    EXPECT_TRUE(ice.Matches(fetch8));
    EXPECT_TRUE(ice.Matches(fetch8));
    ice.Write(20, 0x009);
    EXPECT_FALSE(ice.Matches(fetch8));
}

} // namespace
