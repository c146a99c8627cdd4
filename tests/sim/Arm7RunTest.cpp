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

} // namespace
