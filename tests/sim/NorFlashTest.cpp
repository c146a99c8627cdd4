// The NOR flash model's command set, on a clock the test moves.
#include "sim/common/NorFlash.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Writes = std::vector<std::pair<std::uint32_t, std::uint16_t>>;

// Plays bus write sequences into NorFlash models and checks the cells, the status bits and the
// busy time that result. Sequences are lists of address and value, joined with Then and replayed
// by Bus or a loop; ProgramWord and WordAt set up and inspect cells without a command sequence.
// Erase time passes only when a test adds to now, while word programming is counted in Tick calls.
// Addresses are in bytes on a 16-bit bus, so 0xAAAA and 0x5554 are the words 0x5555 and 0x2AAA.
const Writes kUnlock = {{0xAAAA, 0xAAAA}, {0x5554, 0x5555}};

// Takes first by value, so extending it leaves kUnlock as it was; calls nest to build longer
// commands.
Writes Then(Writes first, const Writes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class NorFlashModel : public ::testing::Test {
  protected:
    // Sectors: 4 of 8 KB, then 3 of 64 KB.
    NorFlash flash{FlashGeometry{{8192, 8192, 8192, 8192, 65536, 65536, 65536}}, 100ms,
                   [this] { return now; }};
    // The flash's clock reads this member, so adding to it is what lets an erase finish.
    SimClock::time_point now{};

    void Bus(const Writes& writes) {
        for (auto [address, value] : writes)
            flash.WriteBus(address, value);
    }
    // One word per 4 KB puts at least two marks in each sector, enough to tell which sectors an
    // erase reached.
    void ProgramEverywhere(std::uint16_t word) {
        for (std::uint32_t address = 0; address < flash.Size(); address += 0x1000)
            flash.ProgramWord(address, word);
    }
};

TEST_F(NorFlashModel, ProgramsAWordOnlyAfterTheFullCommand) {
    struct Case {
        const char* name;
        Writes writes;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {"unlock, program", Then(kUnlock, {{0xAAAA, 0xA0A0}, {0x2000, 0x1234}}), 0x1234},
        {"low byte decides",
         {{0xAAAA, 0x00AA}, {0x5554, 0x0055}, {0xAAAA, 0x00A0}, {0x2000, 0x1234}},
         0x1234},
        {"no unlock", {{0xAAAA, 0xA0A0}, {0x2000, 0x1234}}, 0xFFFF},
        {"wrong second unlock address",
         {{0xAAAA, 0xAAAA}, {0x5556, 0x5555}, {0xAAAA, 0xA0A0}, {0x2000, 0x1234}},
         0xFFFF},
        {"reset between", Then(kUnlock, {{0xAAAA, 0xF0F0}, {0x2000, 0x1234}}), 0xFFFF},
        {"one word per command", Then(kUnlock, {{0xAAAA, 0xA0A0}, {0x2002, 0}, {0x2000, 0x1234}}),
         0xFFFF},
        {"unlock at chip 555h/2AAh (bus 0xAAA/0x554)",
         {{0xAAA, 0xAAAA}, {0x554, 0x5555}, {0xAAA, 0xA0A0}, {0x2000, 0x1234}},
         0x1234},
        {"address bits above A10 not decoded",
         {{0xEAAA, 0xAAAA}, {0x8554, 0x5555}, {0x0AAA, 0xA0A0}, {0x2000, 0x1234}},
         0x1234},
        {"A10-A0 decoded: 0xAAC is not an unlock address",
         {{0xAAC, 0xAAAA}, {0x554, 0x5555}, {0xAAA, 0xA0A0}, {0x2000, 0x1234}},
         0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NorFlash fresh(FlashGeometry{{65536}}, 100ms, [this] { return now; });
        for (auto [address, value] : c.writes)
            fresh.WriteBus(address, value);
        EXPECT_EQ(fresh.WordAt(0x2000), c.expected);
    }
}

// A 1 over a 0 leaves old & new in the cell, and the chip busy with DQ5 until a reset.
TEST_F(NorFlashModel, ProgrammingOnlyClearsBitsAndReadsLittleEndian) {
    Bus(Then(kUnlock, {{0xAAAA, 0xA0A0}, {0x100, 0xF00F}}));
    // 0xF00F & 0x0FF0 is 0: the 1 bits of the second value all fall on cells already cleared.
    Bus(Then(kUnlock, {{0xAAAA, 0xA0A0}, {0x100, 0x0FF0}}));
    EXPECT_EQ(flash.WordAt(0x100), 0x0000);
    EXPECT_TRUE(flash.Busy());
    // DQ5 in both bytes of the halfword.
    EXPECT_EQ(flash.ReadHalfword(0x100) & 0x2020, 0x2020);
    Bus(Then(kUnlock, {{0xAAAA, 0xA0A0}, {0x102, 0x0000}}));
    EXPECT_EQ(flash.WordAt(0x102), 0xFFFF); // ignored while failed
    Bus({{0, 0xF0F0}});
    EXPECT_FALSE(flash.Busy());
    EXPECT_EQ(flash.ReadHalfword(0x100), 0x0000);
    EXPECT_TRUE(flash.ProgramWord(0x200, 0x12F0));
    EXPECT_EQ(flash.ReadByte(0x200), 0xF0);
    EXPECT_EQ(flash.ReadByte(0x201), 0x12);
    // Refused, yet the bits that can fall still do: 0x12F0 & 0x120F = 0x1200.
    EXPECT_FALSE(flash.ProgramWord(0x200, 0x120F)); // bits 0-3 would have to rise
    EXPECT_EQ(flash.WordAt(0x200), 0x1200);
}

TEST_F(NorFlashModel, UnlockBypassProgramsWithoutUnlockingUntilLeft) {
    Bus(Then(kUnlock, {{0xAAAA, 0x2020}}));
    // In bypass a program is two writes, 0xA0 at any address and then the data; 0x90 followed by
    // 0x00 leaves the mode.
    Bus({{0, 0xA0A0}, {0x10, 0x1111}, {0, 0xA0A0}, {0x12, 0x2222}, {0, 0x9090}, {0, 0x0000}});
    // The same pair without an unlock must now do nothing.
    Bus({{0, 0xA0A0}, {0x14, 0x3333}});
    EXPECT_EQ(flash.WordAt(0x10), 0x1111);
    EXPECT_EQ(flash.WordAt(0x12), 0x2222);
    EXPECT_EQ(flash.WordAt(0x14), 0xFFFF);
}

// Each byte-wide chip shows its own status: DQ7 the complement of the bit it programs, DQ6
// toggling, DQ5 low; a command written meanwhile is lost.
TEST_F(NorFlashModel, AWordProgramTakesItsTicksWithDataPollingStatus) {
    NorFlash pair(
        FlashGeometry{{65536}}, 100ms, [this] { return now; }, FlashWiring::TwoX8);
    // Programming stays busy until the third Tick, however often the status is read in between.
    pair.SetProgramTicks(3);
    for (auto [address, value] : Then(kUnlock, {{0xAAAA, 0x2020}, {0, 0xA0A0}, {0x40, 0x8012}}))
        pair.WriteBus(address, value);
    // The same address is read twice because DQ6 shows only as a difference between successive
    // reads.
    std::uint16_t first = pair.ReadHalfword(0x40), second = pair.ReadHalfword(0x40);
    EXPECT_EQ(first & 0xA0A0, 0x0080); // DQ7: the complement of 0x12's and 0x80's bit 7
    EXPECT_EQ((first ^ second) & 0x4040, 0x4040);
    pair.WriteBus(0, 0xA0A0); // ignored: the next word's data is then a command, not data
    pair.Tick();
    pair.Tick();
    EXPECT_TRUE(pair.Busy());
    pair.Tick();
    EXPECT_FALSE(pair.Busy());
    pair.WriteBus(0x42, 0x0000);
    EXPECT_EQ(pair.ReadHalfword(0x40), 0x8012);
    EXPECT_EQ(pair.ReadHalfword(0x42), 0xFFFF);
}

TEST_F(NorFlashModel, ChipEraseTakesItsTimeWithStatusReadsAndIgnoredWrites) {
    ProgramEverywhere(0x0000);
    // Six writes: unlock, 0x80, unlock again, then 0x10 for the whole chip.
    Bus(Then(Then(kUnlock, {{0xAAAA, 0x8080}}), Then(kUnlock, {{0xAAAA, 0x1010}})));
    ASSERT_TRUE(flash.Busy());
    EXPECT_EQ(flash.BusyUntil(), now + 100ms);
    std::uint8_t first = flash.ReadByte(0x40), second = flash.ReadByte(0x40);
    EXPECT_EQ(first & 0x80, 0);               // DQ7: not yet the erased value
    EXPECT_EQ((first ^ second) & 0x40, 0x40); // DQ6 toggles
    EXPECT_FALSE(flash.ProgramWord(0x40, 0x0000));
    // Must be dropped, not held back until the erase ends: the last check would then read 0x00 at
    // 0x40 instead of 0xFF.
    Bus(Then(kUnlock, {{0xAAAA, 0xA0A0}, {0x40, 0x0000}}));

    now += 100ms;
    EXPECT_FALSE(flash.Busy());
    for (std::uint32_t address = 0; address < flash.Size(); address += 0x1000)
        ASSERT_EQ(flash.WordAt(address), 0xFFFF) << address;
    EXPECT_EQ(flash.ReadByte(0x40), 0xFF);
}

TEST_F(NorFlashModel, SectorEraseClearsTheAddressedSectorOnly) {
    struct Case {
        std::uint32_t address;
        std::uint32_t first, end; // the sector
        bool inBypass;
    };
    // The 64 KB sectors start at 0x8000, after the four small ones, so the second of them runs
    // from 0x18000 to 0x28000. The first case uses an address inside its sector to show that the
    // start is not required.
    const Case cases[] = {{0x2100, 0x2000, 0x4000, false},
                          {0x18000, 0x18000, 0x28000, false},
                          {0x0000, 0x0000, 0x2000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Clears the marks again, including those in the sector the previous case erased.
        ProgramEverywhere(0x0000);
        // In bypass the erase needs no unlock cycles: 0x80, then 0x30 at the sector's address.
        if (c.inBypass)
            Bus(Then(kUnlock, {{0xAAAA, 0x2020}, {0, 0x8080}, {c.address, 0x0030}}));
        else
            Bus(Then(Then(kUnlock, {{0xAAAA, 0x8080}}), Then(kUnlock, {{c.address, 0x3030}})));
        now += 100ms;
        for (std::uint32_t address = 0; address < flash.Size(); address += 0x1000) {
            bool inSector = address >= c.first && address < c.end;
            ASSERT_EQ(flash.WordAt(address), inSector ? 0xFFFF : 0x0000) << address;
        }
        // Leaves bypass if the case entered it.
        Bus({{0, 0x9090}, {0, 0x0000}});
    }
}

TEST_F(NorFlashModel, TwoByteWideChipsEachFollowOnlyTheirOwnLane) {
    struct Case {
        const char* name;
        Writes writes;
        // Bit 0 is the low byte's chip, bit 1 the high byte's; 3 writes to both.
        unsigned lanesOfLastWrite;
        std::uint16_t expected;
    };
    // The high chip sees only zero bytes, which are no command, so the 0x12 of the later data
    // write is not programmed and its byte stays 0xFF.
    const Writes lowLaneOnly = {{0xAAAA, 0x00AA}, {0x5554, 0x0055}, {0xAAAA, 0x00A0}};
    const Case cases[] = {
        {"commands in both lanes", Then(kUnlock, {{0xAAAA, 0xA0A0}, {0x2000, 0x1234}}), 3, 0x1234},
        {"commands in the low lane", Then(lowLaneOnly, {{0x2000, 0x1234}}), 3, 0xFF34},
        {"data to the high lane only", Then(kUnlock, {{0xAAAA, 0xA0A0}, {0x2000, 0x1234}}), 2,
         0x12FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NorFlash pair(
            FlashGeometry{{65536}}, 100ms, [this] { return now; }, FlashWiring::TwoX8);
        // Only the last write, the data, is limited to the case's lanes; the command before it
        // reaches both chips.
        for (std::size_t i = 0; i < c.writes.size(); ++i)
            pair.WriteLanes(c.writes[i].first, c.writes[i].second,
                            i + 1 == c.writes.size() ? c.lanesOfLastWrite : 3);
        EXPECT_EQ(pair.ReadHalfword(0x2000), c.expected);
    }
}

TEST_F(NorFlashModel, FailedEraseKeepsDataAndShowsDq5AfterTheEraseTimeUntilReset) {
    NorFlash failing(
        FlashGeometry{{65536}}, 100ms, [this] { return now; }, FlashWiring::TwoX8, true);
    failing.ProgramWord(0x40, 0x1234);
    for (auto [address, value] :
         Then(Then(kUnlock, {{0xAAAA, 0x8080}}), Then(kUnlock, {{0xAAAA, 0x1010}})))
        failing.WriteBus(address, value);
    std::uint16_t first = failing.ReadHalfword(0x40), second = failing.ReadHalfword(0x40);
    EXPECT_EQ(first & 0xA0A0, 0);                 // DQ7 low, no DQ5 yet, in both chips
    EXPECT_EQ((first ^ second) & 0x4040, 0x4040); // DQ6 toggles in both
    now += 100ms;
    EXPECT_EQ(failing.ReadHalfword(0x40) & 0xA0A0, 0x0020); // the low byte's chip gives up first
    now += std::chrono::microseconds(100ms) / 8;
    EXPECT_EQ(failing.ReadHalfword(0x40) & 0xA0A0, 0x2020); // DQ5: timing limit exceeded
    failing.WriteBus(0, 0xA0A0);
    EXPECT_TRUE(failing.Busy());
    failing.WriteBus(0, 0xF0F0);
    EXPECT_FALSE(failing.Busy());
    EXPECT_EQ(failing.ReadHalfword(0x40), 0x1234);
}

// Two x8 chips with an identity, as OpenOCD's cfi driver probes them: autoselect codes, the
// query table in both byte lanes, each reset back to where the query came from, and programming
// right after.
TEST_F(NorFlashModel, AutoselectAndCfiQueryAnswerInBothLanesUntilReset) {
    NorFlash pair(
        FlashGeometry{{65536, 65536}}, 100ms, [this] { return now; }, FlashWiring::TwoX8);
    FlashGeometry chip{{32768, 32768}};
    pair.SetIdentity(X8ChipIdentity(chip));
    pair.ProgramWord(0x20, 0x1234);
    auto write = [&](const Writes& writes) {
        for (auto [address, value] : writes)
            pair.WriteBus(address, value);
    };
    // Chip offset k at bus address 2k.
    auto query = [&](std::uint32_t offset) { return pair.ReadHalfword(2 * offset); };
    write({{0xAAA, 0xAAAA}, {0x554, 0x5555}, {0xAAA, 0x9090}});
    EXPECT_EQ(query(0), 0xC2C2);
    EXPECT_EQ(query(1), 0xBABA);
    EXPECT_EQ(query(0x8002), 0x0000); // sector 1 (chip 0x8000 on): not protected
    write({{0xAA, 0x9898}});          // query from autoselect
    EXPECT_EQ(query(0x10), 0x5151);
    EXPECT_EQ(query(0x11), 0x5252);
    EXPECT_EQ(query(0x12), 0x5959);
    EXPECT_EQ(query(0x13), 0x0202);
    EXPECT_EQ(query(0x27), 0x1010); // each chip 2^16 bytes
    EXPECT_EQ(query(0x2C), 0x0101); // one region: 2 sectors of 32 KB
    EXPECT_EQ(query(0x2D), 0x0101);
    EXPECT_EQ(query(0x2F), 0x8080);
    EXPECT_EQ(query(0x30), 0x0000);
    EXPECT_EQ(query(0x40), 0x5050); // "PRI"
    EXPECT_EQ(query(0x4F), 0x0202); // bottom boot: not reversed
    write({{0, 0xF0F0}});
    EXPECT_EQ(query(1), 0xBABA); // the query's reset went back to autoselect
    write({{0, 0xF0F0}});
    EXPECT_EQ(pair.ReadHalfword(0x20), 0x1234);
    write({{0xAAAA, 0x9898}}); // 5555h: not the query address
    EXPECT_EQ(query(0x10), 0x1234);
    write({{0xAA, 0x9898}}); // from reading the array
    EXPECT_EQ(query(0x10), 0x5151);
    write({{0, 0xF0F0}});
    write(Then(kUnlock, {{0xAAAA, 0xA0A0}, {0x22, 0x5678}}));
    EXPECT_EQ(pair.ReadHalfword(0x22), 0x5678);

    NorFlash plain(FlashGeometry{{65536}}, 100ms, [this] { return now; }); // no identity
    plain.ProgramWord(0, 0x1234);
    for (auto [address, value] : Then(kUnlock, {{0xAAAA, 0x9090}, {0xAA, 0x9898}}))
        plain.WriteBus(address, value);
    EXPECT_EQ(plain.ReadHalfword(0), 0x1234);
}

} // namespace
