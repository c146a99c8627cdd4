// Corvane's JTAG layer and OpenOCD on the same simulated target: each reads what the other
// wrote, word for word, and a load marked for system speed the wrong way reads wrong words.
#include "tests/common/CommandOutput.h"
#include "tests/common/TempDir.h"
#include "tests/hardware/OpenOcdRun.h"
#include "tests/hardware/SimTargetSession.h"

#include <gtest/gtest.h>

#include <array>

namespace {

constexpr std::uint32_t kRam = 0x00800000;
constexpr std::uint32_t kNop = 0xE1A00000;

class JtagAgreementTest : public testing::Test {
  protected:
    void SetUp() override {
        image = dir.File("image.hex");
        // 0x400 bytes are 256 words, the number both sides read back from address 0.
        CommandOutput("srec_cat -generate 0 0x400 -random -o " + image + " -intel");
        target = std::make_unique<SimTargetProcess>(std::vector<std::string>{"--load-hex", image});
        ASSERT_FALSE(target->Address().empty());
    }

    TempDir dir;
    std::string image;
    std::unique_ptr<SimTargetProcess> target;
};

TEST_F(JtagAgreementTest, CorvaneAndOpenOcdSeeTheSameMemory) {
    std::vector<std::uint32_t> flash(256);
    {
        // The session lives in its own block, so it is gone before OpenOCD connects to the same
        // target.
        JtagSession corvane(target->Address());
        ASSERT_EQ(corvane.opened, 1);
        ASSERT_EQ(corvane.arm.ReadWords(0, flash.data(), 256), 1);
        corvane.arm.WriteMemory(kRam, 0x11223344, 4);
        corvane.arm.WriteMemory(kRam + 4, 0xBEEF, 2);
        corvane.arm.WriteMemory(kRam + 6, 0x5A, 1);
        ASSERT_FALSE(corvane.jtag.Failed());
    }
    std::string output = RunOpenOcd(
        dir.Path().string(), target->Address(),
        {"halt", "mdw 0 256", "mdw 0x800000 2", "mww 0x800010 0xcafef00d", "mwh 0x800014 0x1234"});
    std::vector<std::uint32_t> seen = MemoryValues(output);
    // 256 words from address 0 and two from RAM; the write commands add no values.
    ASSERT_EQ(seen.size(), 258u) << output;
    EXPECT_EQ(std::vector<std::uint32_t>(seen.begin(), seen.begin() + 256), flash);
    EXPECT_EQ(seen[256], 0x11223344u);
    // Little-endian: the halfword 0xBEEF at offset 4 fills the low half, the byte 0x5A at offset 6
    // comes above it, and the byte at offset 7 was not written and reads zero.
    EXPECT_EQ(seen[257], 0x005ABEEFu);
    EXPECT_NE(flash[0], flash[1]); // random data, not a constant fill

    JtagSession again(target->Address());
    ASSERT_EQ(again.opened, 1);
    std::array<std::uint32_t, 2> written{};
    again.arm.ReadWords(kRam + 0x10, written.data(), 2);
    EXPECT_EQ(written[0], 0xCAFEF00Du);
    EXPECT_EQ(written[1], 0x00001234u);
}

// The breakpoint bit on the load itself: the load then runs at debug speed and takes the scan
// chain's words, and a NOP runs at system speed.
std::array<std::uint32_t, 8> ReadEightWithTheLoadMarked(JtagSession& session,
                                                        std::uint32_t address) {
    CARM7TDMI& arm = session.arm;
    arm.SelectScanChain(1);
    session.jtag.ScanIR(0xC, false);
    // The address travels in the instruction stream as data, at the place where the instruction
    // ahead of it takes its word from the scan chain. The NOPs around it keep the pipeline in
    // step, so the order and number of words must not change.
    for (std::uint32_t word : {0xE59F0000u, kNop, kNop, address, kNop, kNop})
        arm.ExecuteInstruction(word, false, true);
    // The second argument is the breakpoint bit. In this function it is set on the load alone,
    // where the NOP after it should carry it.
    arm.ExecuteInstruction(0xE89001FE, true, true);
    arm.ExecuteInstruction(kNop, false, true);
    arm.ExecuteInstruction(kNop, false, true);
    session.jtag.ScanIR(0x4, true);
    session.jtag.ScanIR(0xC, false);
    for (std::uint32_t word : {0xE8A001FEu, kNop, kNop})
        arm.ExecuteInstruction(word, false, true);
    std::array<std::uint32_t, 8> words{};
    // Each NOP clocked in brings one word out, so eight captures in a row give the eight registers
    // in order.
    for (std::uint32_t& word : words)
        word = arm.ExecuteInstructionCapture(kNop, false, true);
    arm.ExecuteInstruction(kNop, false, true);
    return words;
}

TEST_F(JtagAgreementTest, ALoadCarryingTheBreakpointBitItselfReadsWrongWords) {
    JtagSession corvane(target->Address());
    ASSERT_EQ(corvane.opened, 1);
    std::array<std::uint32_t, 8> stored{};
    for (std::uint32_t i = 0; i < stored.size(); ++i) {
        // Eight different words, from 0x10203040 up to 0x81018200, with no overflow, so a word can
        // be traced to its place.
        stored[i] = 0x10203040u * (i + 1);
        corvane.arm.WriteMemory(kRam + 4 * i, stored[i], 4);
    }
    std::array<std::uint32_t, 8> mended{};
    // The ordinary read comes first and proves that the words are in memory; what differs
    // afterwards is due to the marked load.
    corvane.arm.ReadWords(kRam, mended.data(), 8);
    EXPECT_EQ(mended, stored);
    std::array<std::uint32_t, 8> marked = ReadEightWithTheLoadMarked(corvane, kRam);
    EXPECT_NE(marked, stored);
    // Stricter than the comparison above: no stored word may turn up even at another position.
    for (std::uint32_t word : marked)
        EXPECT_EQ(std::count(stored.begin(), stored.end(), word), 0);
}

} // namespace
