// The core running code from memory: results, traps and aborts as the architecture takes them.
#include "Arm7Core.h"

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

} // namespace
