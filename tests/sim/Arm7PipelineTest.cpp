// The core's debug-state pipeline, scan by scan, against the worked tables of the ARM7TDMI's
// debug timing: each Scan is one chain-1 scan followed by one debug clock.
#include "sim/jtagtarget/Arm7Core.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint32_t kNop = 0xE1A08008; // MOV r8, r8
constexpr std::uint32_t kRam = TargetBus::kRamBase;

// The halt both debuggers use: watchpoint 0 on any instruction fetch.
void ArmFetchWatchpoint(EmbeddedIce& ice) {
    ice.Write(9, 0xFFFFFFFF);
    ice.Write(11, 0xFFFFFFFF);
    ice.Write(12, 0x100);
    ice.Write(13, 0xF7);
}

class HaltedCore : public ::testing::Test {
  protected:
    NorFlash flash{UniformFlashGeometry(1u << 16, 1u << 12), std::chrono::milliseconds(10),
                   [] { return SimClock::time_point{}; }, FlashWiring::TwoX8};
    TargetBus bus{flash, nullptr};
    EmbeddedIce ice;
    Arm7Core core{bus, ice, {}};

    // Runs steps instructions through erased flash (each a never-executed NV opcode), then
    // halts at the next fetch.
    void HaltAfter(unsigned steps) {
        for (unsigned i = 0; i < steps; ++i)
            core.Step();
        ArmFetchWatchpoint(ice);
        core.Step();
        ice.Write(12, 0);
        ASSERT_TRUE(core.InDebugState());
    }
    void SetUp() override { HaltAfter(0); }

    // What the scan shifts out (captured after the previous debug clock); then the clock.
    std::uint32_t Scan(std::uint32_t word, bool breakpoint = false) {
        std::uint32_t captured = core.DataBus();
        core.DebugClock(word, breakpoint);
        return captured;
    }
    std::vector<std::uint32_t> Scans(const std::vector<std::uint32_t>& words) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t word : words)
            out.push_back(Scan(word));
        return out;
    }
    std::uint32_t& R(unsigned n) { return core.Registers()[n]; }
    // r15 as STMIA {r0-r15} stores it: its own fetch address + 12.
    std::uint32_t StoredPc() {
        Scans({0xE880FFFF, kNop, kNop});
        return Scans(std::vector<std::uint32_t>(16, 0))[15];
    }
};

TEST_F(HaltedCore, LoadTakesItsDataThreeScansLaterThenIgnoresOne) {
    // LDR r0,[pc]; the word after the data is the internal cycle: were it fetched, MOV r0,#0
    // would clear r0.
    Scans({0xE59F0000, kNop, kNop, 0xCAFEF00D, 0xE3A00000, kNop, kNop, kNop});
    EXPECT_EQ(R(0), 0xCAFEF00Du);

    // LDMIA r0,{r0,r1}: W0, W1, the internal cycle (MOV r1,#0 ignored), then MOV r2,#5 fetched.
    Scans({0xE8900003, kNop, kNop, 0x11111111, 0x22222222, 0xE3A01000, 0xE3A02005, kNop, kNop});
    EXPECT_EQ(R(0), 0x11111111u);
    EXPECT_EQ(R(1), 0x22222222u);
    EXPECT_EQ(R(2), 5u);
}

TEST_F(HaltedCore, StoreMultipleDrivesEachRegisterForTheCaptureThreeScansLater) {
    for (unsigned n = 1; n <= 8; ++n)
        R(n) = 0x01010101u * n;
    R(0) = 0x1000;
    // STMIA r0!,{r1-r8}; during its write cycles MOV r3,#1 is shifted in and must not be
    // fetched; fetching resumes with MOV r9,#7 right after the eighth.
    std::vector<std::uint32_t> words = {0xE8A001FE, kNop, kNop};
    words.insert(words.end(), 8, 0xE3A03001);
    words.insert(words.end(), {0xE3A09007, kNop, kNop});
    std::vector<std::uint32_t> out = Scans(words);
    for (unsigned n = 1; n <= 8; ++n)
        EXPECT_EQ(out[2 + n], 0x01010101u * n) << "scan " << 3 + n;
    EXPECT_EQ(R(3), 0x03030303u);
    EXPECT_EQ(R(9), 7u);
    EXPECT_EQ(R(0), 0x1020u); // written back at debug speed too
}

TEST_F(HaltedCore, DebugEntryStoresPcAsTheHaltAddressPlus24) {
    struct Case {
        unsigned stepsBeforeHalt;
        std::uint32_t haltAddress;
    };
    for (Case c : {Case{0, 0}, Case{5, 20}, Case{17, 68}}) {
        SCOPED_TRACE(c.haltAddress);
        core.Reset();
        HaltAfter(c.stepsBeforeHalt);
        std::vector<std::uint32_t> words = {0xE880FFFF, kNop, kNop};
        words.insert(words.end(), 16, 0);
        // MRS r0,CPSR; STR r0,[pc]; NOP; NOP; the store's data.
        words.insert(words.end(), {0xE10F0000, 0xE58F0000, kNop, kNop, 0});
        std::vector<std::uint32_t> out = Scans(words);
        EXPECT_EQ(out[18], c.haltAddress + 24); // r15, scan 19
        EXPECT_EQ(out[23], psr::kResetValue);   // CPSR, scan 24
    }
}

TEST_F(HaltedCore, ResumeSequenceRunsFromTheLoadedPc) {
    constexpr std::uint32_t kResumeAt = 0x1234;
    // LDMIA r0,{pc}; NOP; NOP; P; NOP x4; NOP with BREAKPT; B -6 words.
    Scans({0xE8908000, kNop, kNop, kResumeAt, kNop, kNop, kNop, kNop});
    Scan(kNop, true);
    Scan(0xEAFFFFFA);
    core.Restart(0xEAFFFFFA);
    EXPECT_FALSE(core.InDebugState());
    EXPECT_EQ(core.Pc(), kResumeAt);
}

TEST_F(HaltedCore, RestartRunsTheInstructionAfterTheBreakpointOneAtSystemSpeed) {
    R(0) = kRam;
    R(1) = 0x12345678;
    Scan(kNop);       // fetched at 12
    Scan(kNop, true); // 16
    Scan(0xE5801000); // STR r1,[r0], fetched at 20
    core.Restart(0xE5801000);
    ASSERT_TRUE(core.InDebugState());
    EXPECT_EQ(bus.Read(kRam, 4), 0x12345678u);
    // Back in debug state with the next fetch at the store's address + 12.
    EXPECT_EQ(StoredPc(), 20u + 12 + 12);
}

TEST_F(HaltedCore, OnlyTheInstructionAfterTheBreakpointOneSeesMemory) {
    for (std::uint32_t i = 0; i < 8; ++i)
        bus.Write(kRam + 4 * i, 4, 0xA0000000 + i);
    // The two shapes of an eight-word read; the second sets BREAKPT on the load itself, so the
    // load runs at debug speed on scan-chain words and a NOP runs at system speed.
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, bool>> words;
        bool readsMemory;
    };
    const Case cases[] = {
        {"NOP(bp), LDMIA", {{kNop, true}, {0xE89001FE, false}}, true},
        {"LDMIA(bp), NOP, NOP", {{0xE89001FE, true}, {kNop, false}, {kNop, false}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.Reset();
        HaltAfter(0);
        R(0) = kRam;
        for (auto [word, breakpoint] : c.words)
            Scan(word, breakpoint);
        core.Restart(c.words.back().first);
        ASSERT_TRUE(core.InDebugState());
        bool allMatch = true;
        for (unsigned n = 1; n <= 8; ++n)
            allMatch = allMatch && R(n) == 0xA0000000 + n - 1;
        EXPECT_EQ(allMatch, c.readsMemory);
    }
}

TEST_F(HaltedCore, BranchAtDebugSpeedRefillsFromItsTarget) {
    // B +0 at 12 targets 20: two refill fetches (20, 24), then the instruction at 20 executes.
    Scans({0xEA000000, kNop, kNop, 0xE3A04009, kNop, kNop});
    EXPECT_EQ(R(4), 9u);
    EXPECT_EQ(StoredPc(), 32u + 12); // fetched at 32, after 20, 24 and 28
}

TEST_F(HaltedCore, HaltsOnDebugRequestAndOnADataWatchpointAfterTheAccess) {
    // DBGRQ at the first instruction: the first debug fetch is at 0 + 8.
    core.Reset();
    ice.Write(0, EmbeddedIce::kControlDbgRq);
    core.Step();
    ASSERT_TRUE(core.InDebugState());
    EXPECT_FALSE(core.TakeCapturedBreakpoint());
    EXPECT_EQ(StoredPc(), 8u + 12);
    ice.Write(0, 0);

    // MOV r0,#0x800000 at 0; STR r0,[r0] at 4, watched by unit 1 (a data write there).
    flash.ProgramWord(0, 0x0502);
    flash.ProgramWord(2, 0xE3A0);
    flash.ProgramWord(4, 0x0000);
    flash.ProgramWord(6, 0xE580);
    ice.Write(16, kRam);
    ice.Write(17, 0);
    ice.Write(19, 0xFFFFFFFF);
    ice.Write(20, 0x108); // enabled, nOPC high: a data access
    ice.Write(21, 0xF7);
    core.Reset();
    core.Step();
    EXPECT_FALSE(core.InDebugState());
    core.Step();
    ASSERT_TRUE(core.InDebugState());
    EXPECT_EQ(bus.Read(kRam, 4), kRam);         // the store was done
    EXPECT_TRUE(core.TakeCapturedBreakpoint()); // a watchpoint, once
    EXPECT_FALSE(core.TakeCapturedBreakpoint());
    EXPECT_EQ(StoredPc(), 8u + 12 + 12); // as a breakpoint on the next one
}

} // namespace
