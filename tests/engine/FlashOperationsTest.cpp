#include "engine/FindMismatch.h"
#include "engine/ScriptText.h"
#include "engine/SwapBytePairs.h"
#include "tests/engine/EngineFixture.h"

using testing::ElementsAre;

namespace {

constexpr const char* kFailed = "Operation failed";

TEST_F(EngineTest, ImageFaultsFailTheLoadWithTheirLine) {
    struct Case {
        const char* name;
        std::string image;
        std::string line;
    };
    // Each image has a single fault. The odd run is a valid record of three bytes, so only its
    // size is refused. In the last case the bytes before the checksum add up to 0x0E, which calls
    // for F2, but the record ends in F0.
    std::vector<Case> cases = {
        {"odd run", HexLine(0, 0, {1, 2, 3}) + kHexEnd, "ERROR : BOOT BUFFER SIZE IS ODD !!!"},
        {"bad record mid-file", HexLine(0, 0, {1, 2}) + ":10000000ZZ\n" + kHexEnd,
         "ERROR : Fail Reading Boot Buffer "},
        {"no end record", HexLine(0, 0, {1, 2}), "ERROR : Fail Reading Boot Buffer "},
        {"empty file", "", "ERROR : Fail Reading Boot Buffer "},
        {"wrong checksum", ":0400000001020304F0\n" + kHexEnd, "ERROR : Fail Reading Boot Buffer "},
    };
    Configure({"Load"}, {{"Load", {Step("load", 0x1000)}}});
    for (const Case& c : cases) {
        WriteWholeFile(dialog.parameters.hexFileName, c.image);
        Run();
        ASSERT_GE(dialog.lines.size(), 2u) << c.name;
        // The specific error comes just before the closing failure line, so it is second from the
        // end.
        EXPECT_EQ(dialog.lines[dialog.lines.size() - 2], c.line) << c.name;
        EXPECT_EQ(dialog.lines.back(), kFailed) << c.name;
        EXPECT_EQ(dialog.saveDialogs, 0) << c.name;
    }
}

TEST_F(EngineTest, AMissingImageIsReported) {
    Configure({"Load"}, {{"Load", {Step("load", 0x1000)}}});
    Run();
    EXPECT_THAT(dialog.lines, ElementsAre("ERROR : Open file ", kFailed));
    ASSERT_EQ(dialog.boxes.size(), 1u);
    EXPECT_EQ(dialog.boxes[0].kind, MessageKind::Error);
    EXPECT_EQ(dialog.boxes[0].detail,
              "cannot read " + dialog.parameters.hexFileName + ": No such file or directory");
}

TEST_F(EngineTest, AMissingLoaderStopsThePreparation) {
    std::filesystem::remove(dir.File("Data/Vantorel3.hex"));
    Configure({"Unlock"}, {{"Unlock", {Step("write", 0xAAAA, 0xAAAA)}}});
    Run();
    EXPECT_THAT(dialog.lines, ElementsAre("ERROR : Open Boot File ", kFailed));
    // The missing loader ends the operation before a script file name is asked for.
    EXPECT_EQ(dialog.saveDialogs, 0);
    EXPECT_THAT(dialog.details,
                ElementsAre("cannot read Vantorel3.hex: No such file or directory (looked in " +
                            (std::filesystem::current_path() / "Data").string() + " and " +
                            dir.File("Data") + ")"));
}

TEST_F(EngineTest, ALoaderInTheCurrentFolderComesFirst) {
    TempDir other;
    std::filesystem::create_directories(other.Path() / "Data");
    WriteWholeFile(other.File("Data/Vantorel3.hex"), HexImage(0x0200, {0xAA, 0xBB}));
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(other.Path());
    // With no actions in the sequence, the block searched for below can only come from the loader.
    // Its address and bytes differ from those of the fixture's loader, so a match tells which
    // folder was used.
    Configure({}, {});
    Run();
    // The current folder belongs to the whole process, so it is put back before the temporary
    // folder goes and later tests run.
    std::filesystem::current_path(previous);
    EXPECT_NE(Script().find("0x00000200, 0x02, \"BBAA\""), std::string::npos);
}

TEST_F(EngineTest, ProgressOfALargeLoadCountsUpOnce) {
    std::vector<std::uint8_t> bytes(4000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    WriteWholeFile(dialog.parameters.hexFileName, HexImage(0, bytes));
    Configure({"Load"}, {{"Load", {Step("load")}}});
    Run();
    EXPECT_EQ(dialog.lines[dialog.lines.size() - 2], "Loading 100%");
    std::vector<int> loadProgress(dialog.progress.begin() + 3, dialog.progress.end() - 1);
    EXPECT_TRUE(std::is_sorted(loadProgress.begin(), loadProgress.end()));
    // Twenty blocks of 200 bytes, each written as one command.
    std::string script = Script();
    std::size_t commands = 0;
    for (std::size_t at = 0;
         (at = script.find("Send_HCI_VS_Write_Memory_Block", at)) != std::string::npos; ++at)
        ++commands;
    EXPECT_EQ(commands, 1u + 20u);
    // The bytes of each block as it goes out, of the image's 4000.
    ASSERT_EQ(dialog.bytesMoved.size(), 20u);
    for (std::size_t block = 0; block < 20; ++block)
        EXPECT_EQ(dialog.bytesMoved[block], std::make_pair(200 * (block + 1), std::size_t{4000}));
}

TEST(SwapBytePairs, ExchangesPairsAndRefusesOddCounts) {
    std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    EXPECT_FALSE(SwapBytePairs(5, bytes));
    EXPECT_THAT(bytes, ElementsAre(1, 2, 3, 4, 5));
    // A count of 4 leaves the fifth byte alone.
    EXPECT_TRUE(SwapBytePairs(4, bytes));
    EXPECT_THAT(bytes, ElementsAre(2, 1, 4, 3, 5));
    EXPECT_TRUE(SwapBytePairs(0, bytes));
}

TEST(ScriptText, DataBlocksAreUpperCaseDigitPairs) {
    std::uint8_t bytes[] = {0x12, 0xAB, 0x00, 0x0f};
    EXPECT_EQ(BytesToHexText(bytes, 4), "12AB000F");
    EXPECT_EQ(BytesToHexText(bytes, 0), "");
}

TEST(FindMismatch, GivesTheFirstDifferenceOrMinusOne) {
    std::uint8_t a[] = {1, 2, 3, 4};
    std::uint8_t b[] = {1, 2, 9, 4};
    EXPECT_EQ(FindMismatch(a, b, 4), 2);
    // The difference at index 2 lies beyond a count of 2, so it is not reported.
    EXPECT_EQ(FindMismatch(a, b, 2), -1);
    EXPECT_EQ(FindMismatch(a, a, 4), -1);
}

} // namespace
