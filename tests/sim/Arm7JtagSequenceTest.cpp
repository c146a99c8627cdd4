// Corvane's debug sequences, scan for scan, against the simulated target: halting, register
// and flash writes through system-speed stores, eight-word reads, restart. The driver below is
// the test's own account of those sequences.
#include "sim/common/IntelHexDump.h"
#include "tests/sim/BitbangCable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint32_t kNop = 0xE1A00000; // MOV r0, r0

class Arm7Driver {
  public:
    explicit Arm7Driver(BitbangCable& cable) : cable_(cable) { cable_.ResetToIdle(); }

    void SelectChain(unsigned chain) {
        if (chain == chain_)
            return;
        cable_.ScanIr(SimulatedTarget::kScanN, false);
        cable_.ScanDr(4, chain, false);
        chain_ = chain;
    }
    void WriteIce(unsigned reg, std::uint32_t value) {
        SelectChain(2);
        cable_.ScanIr(SimulatedTarget::kIntest, false);
        cable_.ScanDr(38, value | (std::uint64_t{reg | 0x20} << 32), false);
    }
    std::uint32_t ReadIce(unsigned reg) {
        SelectChain(2);
        cable_.ScanIr(SimulatedTarget::kIntest, false);
        cable_.ScanDr(6, reg, false);
        return static_cast<std::uint32_t>(cable_.ScanDr(32, 0, false));
    }
    std::uint32_t Exec(std::uint32_t word, bool breakpoint = false) {
        std::uint64_t in = breakpoint;
        for (int bit = 31; bit >= 0; --bit) // BREAKPT first, then bit 31 down to bit 0
            in |= std::uint64_t{(word >> bit) & 1} << (32 - bit);
        std::uint64_t out = cable_.ScanDr(33, in, true);
        std::uint32_t data = 0;
        for (int bit = 31; bit >= 0; --bit)
            data |= static_cast<std::uint32_t>((out >> (32 - bit)) & 1) << bit;
        return data;
    }
    void Chain1() {
        SelectChain(1);
        cable_.ScanIr(SimulatedTarget::kIntest, false);
    }
    void Restart() {
        cable_.ScanIr(SimulatedTarget::kRestart, true);
        cable_.ScanIr(SimulatedTarget::kIntest, false);
    }

    void EnterDebugState() {
        WriteIce(12, 0xF0);
        WriteIce(20, 0xF0);
        WriteIce(9, 0xFFFFFFFF);
        WriteIce(11, 0xFFFFFFFF);
        WriteIce(13, 0xF7);
        WriteIce(12, 0x1F0);
        WriteIce(0, 4);
        WriteIce(12, 0xF0);
    }
    void WriteMemory(std::uint32_t address, std::uint32_t value, unsigned size) {
        std::uint32_t store = size == 1 ? 0xE5C01000 : size == 2 ? 0xE1C010B0 : 0xE5801000;
        Chain1();
        for (std::uint32_t word : {0xE8900003u, kNop, kNop, address, value, kNop, kNop})
            Exec(word);
        Exec(kNop, true);
        Exec(store);
        Restart();
    }
    // The eight-word read; mended puts BREAKPT on a NOP before the load, unmended on the load.
    std::vector<std::uint32_t> ReadWords(std::uint32_t address, unsigned count,
                                         bool mended = true) {
        Chain1();
        for (std::uint32_t word : {0xE59F0000u, kNop, kNop, address, kNop, kNop})
            Exec(word);
        std::vector<std::uint32_t> words;
        for (unsigned offset = 0; offset < count; offset += 8) {
            if (mended) {
                Exec(kNop, true);
                Exec(0xE89001FE);
            } else {
                Exec(0xE89001FE, true);
                Exec(kNop);
                Exec(kNop);
            }
            Restart();
            for (std::uint32_t word : {0xE8A001FEu, kNop, kNop})
                Exec(word);
            for (unsigned i = 0; i < 8; ++i) {
                std::uint32_t captured = Exec(kNop);
                if (offset + i < count)
                    words.push_back(captured);
            }
            Exec(kNop);
        }
        return words;
    }
    void RestartAtZero() {
        WriteIce(12, 0xF0);
        WriteIce(20, 0xF0);
        WriteIce(0, 0);
        Chain1();
        Exec(kNop, true);
        Exec(0xE3A0F000); // MOV pc, #0
        cable_.ScanIr(SimulatedTarget::kRestart, true);
    }
    // The debug status read until all the bits are set; the reads it took, or 0 when a
    // hundred were not enough.
    int WaitForStatus(std::uint32_t bits) {
        for (int reads = 1; reads <= 100; ++reads) {
            if ((ReadIce(1) & bits) == bits)
                return reads;
        }
        return 0;
    }
    std::uint32_t ReadCpsr() {
        Chain1();
        for (std::uint32_t word : {0xE10F0000u, 0xE58F0000u, kNop, kNop}) // MRS r0; STR r0,[pc]
            Exec(word);
        return Exec(kNop);
    }
    // 2 erased, 1 failed (DQ5), 0 busy; from bits 7 and 5 of the halfword at 2.
    int PollFlashStatus() {
        std::uint32_t first = ReadWords(0, 2)[0];
        return first & (1u << 23) ? 2 : first & (1u << 21) ? 1 : 0;
    }

  private:
    BitbangCable& cable_;
    unsigned chain_ = 99;
};

void Unlock(Arm7Driver& arm) {
    arm.WriteMemory(0xAAAA, 0xAAAA, 2);
    arm.WriteMemory(0x5554, 0x5555, 2);
}

void ChipErase(Arm7Driver& arm) {
    Unlock(arm);
    arm.WriteMemory(0xAAAA, 0x8080, 2);
    Unlock(arm);
    arm.WriteMemory(0xAAAA, 0x1010, 2);
}

TEST(Arm7JtagSequences, HaltThenTheEngineInitialisationReadsBack) {
    TargetRig rig;
    Arm7Driver arm(rig.cable);
    EXPECT_EQ(arm.ReadIce(1) & 1, 0u); // running
    arm.EnterDebugState();
    EXPECT_EQ(arm.ReadIce(1) & 0x19, 0x09u); // DBGACK, cgenL, ARM state
    const std::pair<std::uint32_t, std::uint32_t> writes[] = {
        {0xFFFFFB00, 0x00A0}, {0xFFFFFB00, 0x00A0}, {0xFFFFFA02, 0xFFFF},
        {0xFFFFF804, 0x00F5}, {0xFFFFF804, 0x00A0}, {0xFFFFFB02, 0x00A1}};
    for (auto [address, value] : writes)
        arm.WriteMemory(address, 0xDEAD0000 | value, 2); // only the low halfword is stored
    EXPECT_EQ(arm.ReadWords(0xFFFFFB00, 2), (std::vector<std::uint32_t>{0x00A100A0, 0}));
    EXPECT_EQ(arm.ReadWords(0xFFFFFA00, 1), (std::vector<std::uint32_t>{0xFFFF0000}));
    EXPECT_EQ(arm.ReadIce(1) & 0x09, 0x09u);
}

TEST(Arm7JtagSequences, ReadsWordsOfEveryRegionAndStoresEverySize) {
    TargetRig rig;
    Arm7Driver arm(rig.cable);
    arm.EnterDebugState();
    constexpr std::uint32_t kRam = TargetBus::kRamBase;
    arm.WriteMemory(kRam, 0x11223344, 4);
    arm.WriteMemory(kRam + 4, 0xAABBCCDD, 2);
    arm.WriteMemory(kRam + 7, 0x99, 1);
    std::vector<std::uint32_t> expected(9, 0);
    expected[0] = 0x11223344;
    expected[1] = 0x9900CCDD;
    EXPECT_EQ(arm.ReadWords(kRam, 9), expected); // two groups of eight
    EXPECT_EQ(arm.ReadWords(0x100, 2), std::vector<std::uint32_t>(2, 0xFFFFFFFF)); // erased
}

// Outside the memory map a load aborts: the registers keep what they held, and the core is in
// the Abort mode when it is back in debug state. Mapping everything reads 0 instead.
TEST(Arm7JtagSequences, ALoadOutsideTheMemoryMapAborts) {
    for (bool mapAll : {false, true}) {
        SCOPED_TRACE(mapAll ? "everything mapped" : "strict map");
        TargetRig rig({}, false, mapAll);
        Arm7Driver arm(rig.cable);
        arm.EnterDebugState();
        arm.WriteMemory(TargetBus::kRamBase, 0x5A5A5A5A, 4);
        ASSERT_EQ(arm.ReadWords(TargetBus::kRamBase, 1)[0], 0x5A5A5A5Au);
        EXPECT_EQ(arm.ReadCpsr() & 0x1F, 0x13u); // Supervisor
        std::vector<std::uint32_t> unmapped = arm.ReadWords(0x00400000, 1);
        EXPECT_EQ(unmapped[0], mapAll ? 0 : 0x5A5A5A5Au);
        EXPECT_EQ(arm.ReadCpsr() & 0x1F, mapAll ? 0x13u : 0x17u);
        EXPECT_EQ(arm.ReadIce(1) & 0x09, 0x09u);
    }
}

// The core takes its time to halt and to come back from a system-speed access; the status
// shows it. A store scanned in before the core is back is lost.
TEST(Arm7JtagSequences, HaltAndSystemSpeedAccessesTakeTheirTime) {
    Arm7Core::Options slow;
    slow.haltSteps = 500;
    slow.accessSteps = 500;
    TargetRig rig(slow);
    Arm7Driver arm(rig.cable);
    arm.EnterDebugState();
    EXPECT_EQ(arm.ReadIce(1) & 0x09, 0u);
    EXPECT_GT(arm.WaitForStatus(0x09), 1);
    constexpr std::uint32_t kRam = TargetBus::kRamBase;
    arm.WriteMemory(kRam, 0x1111, 2);
    EXPECT_EQ(arm.ReadIce(1) & 0x09, 0u); // still at system speed
    arm.WriteMemory(kRam + 2, 0x2222, 2); // too early
    ASSERT_GT(arm.WaitForStatus(0x09), 0);
    arm.WriteMemory(kRam + 4, 0x3333, 2);
    EXPECT_EQ(rig.bus.Read(kRam, 4), 0x00001111u);
    EXPECT_EQ(rig.bus.Read(kRam + 4, 2), 0x00003333u);
}

// Near its end the return from a system-speed access shows DBGACK while the access is still not
// done: only both bits together say that the core takes scans again.
TEST(Arm7JtagSequences, DebugAcknowledgeRisesBeforeTheAccessIsDone) {
    Arm7Core::Options slow;
    slow.accessSteps = 500;
    TargetRig rig(slow);
    Arm7Driver arm(rig.cable);
    arm.EnterDebugState();
    ASSERT_GT(arm.WaitForStatus(0x09), 0);
    constexpr std::uint32_t kRam = TargetBus::kRamBase;
    arm.WriteMemory(kRam, 0x1111, 2);
    ASSERT_GT(arm.WaitForStatus(0x01), 1);
    EXPECT_EQ(arm.ReadIce(1) & 0x09, 0x01u);
    arm.WriteMemory(kRam + 2, 0x2222, 2); // DBGACK alone: too early
    ASSERT_GT(arm.WaitForStatus(0x09), 0);
    EXPECT_EQ(rig.bus.Read(kRam, 4), 0x00001111u);
}

TEST(Arm7JtagSequences, ACoreThatNeverHaltsNeverShowsDebugAcknowledge) {
    Arm7Core::Options stuck;
    stuck.neverHalts = true;
    TargetRig rig(stuck);
    Arm7Driver arm(rig.cable);
    arm.EnterDebugState();
    EXPECT_EQ(arm.WaitForStatus(0x01), 0);
}

// A word program keeps the chip busy for its TCK edges: program commands sent meanwhile are
// lost unless each word is polled until it reads back.
TEST(Arm7JtagSequences, SlowWordProgramsNeedPolling) {
    for (bool polled : {false, true}) {
        SCOPED_TRACE(polled ? "polled" : "not polled");
        TargetRig rig;
        rig.flash.SetProgramTicks(3000);
        Arm7Driver arm(rig.cable);
        arm.EnterDebugState();
        Unlock(arm);
        arm.WriteMemory(0xAAAA, 0x2020, 2);
        for (std::uint32_t i = 0; i < 4; ++i) {
            arm.WriteMemory(0, 0xA0A0, 2);
            arm.WriteMemory(0x100 + 2 * i, 0x1230 + i, 2);
            for (int poll = 0; polled && poll < 100; ++poll) {
                if ((arm.ReadWords(0x100 + 2 * i, 1)[0] & 0xFFFF) == 0x1230 + i)
                    break;
            }
        }
        rig.flash.SetProgramTicks(0);
        arm.WriteMemory(0, 0x9090, 2);
        arm.WriteMemory(0, 0x0000, 2);
        bool all = true;
        for (std::uint32_t i = 0; i < 4; ++i)
            all = all && rig.flash.WordAt(0x100 + 2 * i) == 0x1230 + i;
        EXPECT_EQ(all, polled);
    }
}

TEST(Arm7JtagSequences, LoadWithBreakpointOnItselfReadsScanChainWordsNotMemory) {
    TargetRig rig;
    Arm7Driver arm(rig.cable);
    arm.EnterDebugState();
    for (std::uint32_t i = 0; i < 8; ++i)
        arm.WriteMemory(TargetBus::kRamBase + 4 * i, 0x5A000000 + i, 4);
    std::vector<std::uint32_t> memory = arm.ReadWords(TargetBus::kRamBase, 8);
    ASSERT_EQ(memory[7], 0x5A000007u);
    EXPECT_NE(arm.ReadWords(TargetBus::kRamBase, 8, false), memory);
}

TEST(Arm7JtagSequences, ProgramsEraseFlashWithStatusPolling) {
    TargetRig rig;
    Arm7Driver arm(rig.cable);
    arm.EnterDebugState();
    const std::uint16_t halfwords[] = {0x1122, 0x3344, 0x5566};
    for (unsigned i = 0; i < 3; ++i) {
        Unlock(arm);
        arm.WriteMemory(0xAAAA, 0xA0A0, 2);
        arm.WriteMemory(0x20000 + 2 * i, halfwords[i], 2);
    }
    EXPECT_EQ(arm.ReadWords(0x20000, 2), (std::vector<std::uint32_t>{0x33441122, 0xFFFF5566}));
    // As a HEX image holds it: each word high byte first.
    std::vector<std::uint8_t> image = FlashImageBytes(rig.flash);
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 0x20000, image.begin() + 0x20006),
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));

    ChipErase(arm);
    EXPECT_EQ(arm.PollFlashStatus(), 0);
    // While busy each bus read gives status: DQ7 low, DQ6 toggling, in both chips' lanes.
    std::uint32_t status = arm.ReadWords(0x20000, 1)[0];
    EXPECT_EQ(status & 0x00800080, 0u);
    EXPECT_NE(status & 0x40, (status >> 16) & 0x40);
    rig.now += std::chrono::milliseconds(125); // the high byte's chip takes an eighth longer
    EXPECT_EQ(arm.PollFlashStatus(), 2);
    EXPECT_EQ(arm.ReadWords(0x20000, 2), std::vector<std::uint32_t>(2, 0xFFFFFFFF));
}

TEST(Arm7JtagSequences, FailedEraseReportsDq5UntilReset) {
    TargetRig rig({}, true);
    Arm7Driver arm(rig.cable);
    arm.EnterDebugState();
    Unlock(arm);
    arm.WriteMemory(0xAAAA, 0xA0A0, 2);
    arm.WriteMemory(0x10, 0x0000, 2);
    ChipErase(arm);
    EXPECT_EQ(arm.PollFlashStatus(), 0);
    rig.now += std::chrono::milliseconds(125);
    EXPECT_EQ(arm.PollFlashStatus(), 1);
    arm.WriteMemory(0, 0xF0F0, 2);
    EXPECT_EQ(arm.ReadWords(0x10, 1), (std::vector<std::uint32_t>{0xFFFF0000})); // not erased
}

TEST(Arm7JtagSequences, RestartAtZeroLeavesDebugStateRunningFromZero) {
    TargetRig rig;
    Arm7Driver arm(rig.cable);
    arm.EnterDebugState();
    arm.RestartAtZero();
    EXPECT_FALSE(rig.target.Core().InDebugState());
    EXPECT_EQ(rig.target.Core().Pc(), 0u);
    EXPECT_EQ(arm.ReadIce(1) & 1, 0u);
    arm.EnterDebugState(); // and halts again
    EXPECT_EQ(arm.ReadIce(1) & 1, 1u);
}

TEST(Arm7JtagSequences, WithoutDebugReentryAStoreLeavesTheCoreRunning) {
    TargetRig rig({false, true});
    Arm7Driver arm(rig.cable);
    arm.EnterDebugState();
    arm.WriteMemory(TargetBus::kRamBase, 0x1234, 2);
    EXPECT_EQ(arm.ReadIce(1) & 1, 0u);
}

} // namespace
