/*
 * Checks how command-line arguments become a SimBoardOptions, and how family, major and minor are
 * packed into the version word. Accepted arguments go through Parse, which fails the running test
 * when the parser refuses them; refused ones call the parser directly, so that its error text can
 * be examined. The word is unpacked by a decoder of the test's own, so a mistake in the encoder
 * cannot be hidden by the same mistake in shared code.
 */
#include "sim/board/SimBoardCommandLine.h"
#include "sim/board/VersionWord.h"

#include <gtest/gtest.h>

namespace {

// The engine's decoding of the LMP subversion word, written out independently.
struct Decoded {
    unsigned family, major, minor;
};
// Family is bits 10-14, major bits 7-9 and minor bits 0-6, so 0x1138 gives 4, 2 and 56. Bit 15 is
// ignored.
Decoded EngineDecode(std::uint16_t word) {
    return {(word & 0x7C00u) >> 10, (word & 0x0380u) >> 7, word & 0x007Fu};
}

TEST(VersionWord, DecodesBackToWhatWasEncoded) {
    EXPECT_EQ(EncodeVersionWord(4, 2, 56), 0x1138);
    EXPECT_EQ(EncodeVersionWord(2, 1, 56), 0x08B8);
    // Goes through all 32 * 8 * 128 = 32768 combinations the three fields can hold.
    for (unsigned family = 0; family <= 31; ++family)
        for (unsigned major = 0; major <= 7; ++major)
            for (unsigned minor = 0; minor <= 127; ++minor) {
                Decoded back = EngineDecode(*EncodeVersionWord(family, major, minor));
                ASSERT_EQ(back.family, family);
                ASSERT_EQ(back.major, major);
                ASSERT_EQ(back.minor, minor);
            }
    // One past the largest value of each field: no word may come back, rather than one whose
    // excess spills into the next field.
    EXPECT_FALSE(EncodeVersionWord(32, 0, 0));
    EXPECT_FALSE(EncodeVersionWord(2, 8, 0));
    EXPECT_FALSE(EncodeVersionWord(2, 1, 128));
}

SimBoardOptions Parse(const std::vector<std::string>& arguments) {
    SimBoardOptions options;
    std::string error;
    // Not fatal: after a refusal the caller goes on with the options as the parser left them.
    EXPECT_TRUE(ParseSimBoardCommandLine(arguments, options, error)) << error;
    return options;
}

TEST(SimBoardCommandLine, TakesTheVersionWordOrItsParts) {
    EXPECT_EQ(Parse({}).board.versionWord, 0x1138);
    EXPECT_EQ(Parse({"--version-word", "0x08B8"}).board.versionWord, 0x08B8);
    EXPECT_EQ(Parse({"--family", "31", "--major", "7", "--minor", "127"}).board.versionWord,
              0x7FFF);
    EXPECT_EQ(Parse({"--family", "3", "--major", "1", "--minor", "20"}).board.versionWord,
              *EncodeVersionWord(3, 1, 20));
}

TEST(SimBoardCommandLine, BuildsTheFlashAndTheOtherSettings) {
    SimBoardOptions defaults = Parse({});
    EXPECT_EQ(defaults.board.geometry.Size(), 1u << 20);
    EXPECT_EQ(defaults.board.geometry.sectorSizes.size(), 16u);
    EXPECT_FALSE(defaults.pace);

    SimBoardOptions big = Parse({"--flash-size", "2M", "--erase-time-ms", "50", "--pace", "--dump",
                                 "out.hex", "--link", "/tmp/board"});
    EXPECT_EQ(big.board.geometry.Size(), 2u << 20);
    EXPECT_EQ(big.board.geometry.sectorSizes.size(), 32u);
    EXPECT_EQ(big.board.eraseTime, std::chrono::milliseconds(50));
    EXPECT_TRUE(big.pace);
    EXPECT_EQ(big.dumpPath, "out.hex");
    EXPECT_EQ(big.linkPath, "/tmp/board");

    // Eight sectors of 8 KB end at 0x10000 and fifteen of 64 KB follow, 64 + 960 = 1024 KB in all.
    // So 0x2100 lies in the second small sector and 0x12345 in the first large one.
    SimBoardOptions boot = Parse({"--sectors", "8K*8,64K*15"});
    EXPECT_EQ(boot.board.geometry.Size(), 1u << 20);
    EXPECT_EQ(boot.board.geometry.SectorAt(0x2100)->first, 0x2000u);
    EXPECT_EQ(boot.board.geometry.SectorAt(0x12345)->first, 0x10000u);
}

TEST(SimBoardCommandLine, ReadsEveryFaultForm) {
    SimBoardOptions options =
        Parse({"--fault", "reset-at:3", "--fault", "hangup-after:7", "--fault", "silent:0xFF04@2",
               "--fault", "status:0xFFE1=0x05", "--fault", "hardware-error:0x0C03@1", "--fault",
               "bad-indicator:0x1001", "--fault", "short:0xFF04"});
    const BoardFaults& faults = options.board.faults;
    EXPECT_EQ(faults.hangUpAfter, 7u);
    // The hardware error asked for at the first reset goes before the silence that reset-at:3
    // brings until the third.
    EXPECT_EQ(faults.For(0x0C03, 1)->kind, FaultKind::HardwareError);
    EXPECT_EQ(faults.For(0x0C03, 2)->kind, FaultKind::Silent); // before the third try
    EXPECT_FALSE(faults.For(0x0C03, 3));
    // The short answer has no attempt number and holds for each try but the second, where the
    // numbered silence wins.
    EXPECT_EQ(faults.For(0xFF04, 1)->kind, FaultKind::Short);
    EXPECT_EQ(faults.For(0xFF04, 2)->kind, FaultKind::Silent);
    // A fault without an attempt number does not wear off, so the ninth try still gets its status.
    EXPECT_EQ(faults.For(0xFFE1, 9)->value, 0x05);
    EXPECT_EQ(faults.For(0x1001, 1)->kind, FaultKind::BadIndicator);
    EXPECT_FALSE(faults.For(0xFF01, 1));
}

TEST(SimBoardCommandLine, RefusesBadUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"--family", "32"},
        {"--major", "1"},
        {"--version-word", "0x1138", "--family", "4"},
        {"--version-word", "0x10000"},
        {"--flash-size", "100K"},
        {"--flash-size", "1M", "--sectors", "64K*8"},
        {"--sectors", "64K*"},
        {"--sectors", "3*4"},
        {"--erase-time-ms", "-5"},
        {"--fault", "status:0xFFE1"},
        {"--fault", "status:0xFFE1=0"},
        {"--fault", "silent:0xFF04@0"},
        {"--fault", "explode:0x0C03"},
        {"--fault", "reset-at:"},
        {"--dump"},
        {"--bogus", "1"},
    };
    for (const auto& arguments : cases) {
        SimBoardOptions options;
        std::string error;
        EXPECT_FALSE(ParseSimBoardCommandLine(arguments, options, error)) << arguments[0];
        EXPECT_FALSE(error.empty());
    }
}

// An unknown name is reported as such even when it stands last with nothing after it, so the name
// is judged before the missing value. --pace takes no value, which is why --bogus after it is read
// as an option.
TEST(SimBoardCommandLine, SaysWhetherAnOptionIsUnknownOrLacksItsValue) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--pace", "--bogus", "1"}, "unknown option --bogus"},
        {{"board"}, "unknown option board"},
        {{"--dump"}, "--dump needs a value"},
    };
    for (const Case& c : cases) {
        SimBoardOptions options;
        std::string error;
        EXPECT_FALSE(ParseSimBoardCommandLine(c.arguments, options, error));
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
