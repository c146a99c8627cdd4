// The engine over a real serial line to the simulated board: whole operations per device
// family, verify listings, and the board's faults.
#include "engine/ScriptText.h"
#include "tests/common/CommandOutput.h"
#include "tests/engine/EngineFixture.h"
#include "tests/sim/SimBoardProcess.h"

#include <algorithm>
#include <chrono>

using testing::Contains;
using testing::ElementsAre;

namespace {

// The erase item unlocks twice, once before each of its own writes, which makes six register
// writes in order before the wait. The time-out belongs to that wait step, so a test can shorten
// it without touching the rest.
std::vector<ActionItem> FlashItems(std::uint32_t eraseTimeoutSeconds = 10) {
    return {{"Unlock", {Step("write", 0xAAAA, 0xAAAA), Step("write", 0x5554, 0x5555)}},
            {"Erase Chip",
             {Reference("Unlock"), Step("write", 0xAAAA, 0x8080), Reference("Unlock"),
              Step("write", 0xAAAA, 0x1010), Step("wait", eraseTimeoutSeconds)}},
            {"Program", {Step("program")}},
            {"Verify", {Step("verify")}},
            {"Read 8 KB", {Step("read", 0, 0x2000)}},
            {"Version", {Step("version")}}};
}

class SerialBoardTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        image = dir.File("image.hex");
        // The image is 0x2000 random bytes, the same range as the "Read 8 KB" item covers, so a
        // read-back can be compared with the whole file.
        CommandOutput("srec_cat -generate 0 0x2000 -random -o " + image +
                      " -intel -output_block_size=32");
        dialog.parameters.hexFileName = image;
        dialog.parameters.autoMuxCs = true;
        dialog.parameters.portSelection = MakePortSelection(PortType::Serial, 0);
    }

    // The board comes up with the sample boot loaders as its install folder's Data.
    void StartBoard(std::vector<std::string> arguments) {
        // A test that names its own erase time keeps it. The others get 300 ms, which is short
        // enough for quick tests but still leaves the engine an erase to wait for.
        if (std::find(arguments.begin(), arguments.end(), "--erase-time-ms") == arguments.end())
            arguments.insert(arguments.end(), {"--erase-time-ms", "300"});
        board = std::make_unique<SimBoardProcess>(arguments);
        // A failed assertion leaves this helper alone, not the calling test, which goes on with
        // its failure recorded and the serial device not set here.
        ASSERT_FALSE(board->PortPath().empty());
        dialog.parameters.serialDevice = board->PortPath();
    }

    // Each call builds a new engine, so between two runs of a test the state that carries over is
    // in the dialog and the board. The callback supplies the resource folder that holds the sample
    // loaders.
    void RunWithSampleLoaders() {
        CFlashProgrammerHciInterface engine([] { return std::string(SAMPLE_RESOURCES); });
        engine.Run();
    }

    std::string image;
    std::unique_ptr<SimBoardProcess> board;
};

struct Family {
    const char* code;
    const char* major;
    const char* minor;
    // The line expected in the dialog, with the minor number padded to two digits: major 2 and
    // minor 3 give "2.03".
    const char* versionLine;
};

// GoogleTest finds this overload through the parameter's namespace and uses it to show a failing
// case by its version line instead of its raw bytes.
void PrintTo(const Family& family, std::ostream* os) {
    *os << family.versionLine;
}

// The fixture already derives from a test class, so the parameter is added through
// WithParamInterface rather than TestWithParam, which would bring in a second test base.
class EachFamily : public SerialBoardTest, public testing::WithParamInterface<Family> {};

TEST_P(EachFamily, ErasesProgramsVerifiesAndReadsBack) {
    const Family& family = GetParam();
    StartBoard({"--family", family.code, "--major", family.major, "--minor", family.minor});
    std::string readBack = dir.File("read.hex");
    Configure({"Erase Chip", "Program", "Verify"}, FlashItems());
    RunWithSampleLoaders();
    EXPECT_THAT(dialog.lines, Contains(family.versionLine));
    EXPECT_THAT(dialog.lines, Contains("Erasing - 100%"));
    EXPECT_THAT(dialog.lines, Contains("Programming 100%"));
    EXPECT_THAT(dialog.lines, Contains("Verifying 100%"));
    EXPECT_EQ(dialog.lines.back(), "Operation Ended Successfully");

    // A read writes to the same parameter that names the input of the other steps, so it is
    // pointed at a new file to keep the original image for the comparison.
    dialog.parameters.hexFileName = readBack;
    Configure({"Read 8 KB"}, FlashItems());
    RunWithSampleLoaders();
    EXPECT_EQ(dialog.lines.back(), "Operation Ended Successfully");
    // srec_cmp succeeds only when both files hold the same data, and the echo runs only on
    // success, so a difference leaves the output without "same".
    EXPECT_EQ(CommandOutput("srec_cmp " + image + " -intel " + readBack + " -intel && echo same"),
              "same\n");
}

INSTANTIATE_TEST_SUITE_P(Families, EachFamily,
                         testing::Values(Family{"2", "1", "56", "Veltra Version 1.56"},
                                         Family{"2", "1", "55", "Veltra Version 1.55"},
                                         Family{"3", "2", "3", "Veltra2 Version 2.03"},
                                         Family{"4", "2", "56", "Veltra3 Version 2.56"},
                                         Family{"5", "1", "0", "Quenby Version 1.00"},
                                         Family{"6", "3", "7", "Sarvo Version 3.07"},
                                         Family{"7", "3", "10", "Sarvo (Trio) Version 3.10"},
                                         Family{"31", "0", "1", "BRIXA3 Version 0.01"}),
                         [](const testing::TestParamInfo<Family>& info) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores. Family 2 appears twice, so the version is part of the
                             // name, with an underscore for the dot: "Family2v1_56".
                             return std::string("Family") + info.param.code + "v" +
                                    info.param.major + "_" + info.param.minor;
                         });

// A mistyped image path must not cost the board its contents.
TEST_F(SerialBoardTest, AnImageThatCannotBeReadLeavesTheFlashAsItWas) {
    StartBoard({"--family", "4", "--major", "2", "--minor", "1"});
    Configure({"Erase Chip", "Program", "Verify"}, FlashItems());
    RunWithSampleLoaders();
    ASSERT_EQ(dialog.lines.back(), "Operation Ended Successfully");

    // The sequence still begins with the chip erase, so the flash would be lost if the image were
    // looked at only when its programming step came up.
    dialog.parameters.hexFileName = dir.File("no-such.hex");
    RunWithSampleLoaders();
    EXPECT_THAT(dialog.lines, ElementsAre("ERROR : Open HEX file ", "Operation failed"));

    dialog.parameters.hexFileName = image;
    // Verifying against the original image shows that the earlier content is still on the board.
    // The dialog's lines alone could not prove that.
    Configure({"Verify"}, FlashItems());
    RunWithSampleLoaders();
    EXPECT_EQ(dialog.lines.back(), "Operation Ended Successfully");
}

TEST_F(SerialBoardTest, AVersionQueryShowsTheVersion) {
    StartBoard({"--family", "4", "--major", "2", "--minor", "5"});
    Configure({"Version"}, FlashItems());
    RunWithSampleLoaders();
    // Over a serial line the query talks to the board and shows the version, with minor 5 padded
    // to "2.05". The exact list also shows that the query prints no lines about a loader.
    EXPECT_THAT(dialog.lines, ElementsAre("Setting MUX_CS to FLASH", "Version - 2.05",
                                          "Operation Ended Successfully"));
}

TEST_F(SerialBoardTest, AVerifyListsEachDifferenceUpToAHundred) {
    StartBoard({"--family", "31"});
    Configure({"Erase Chip", "Program"}, FlashItems());
    RunWithSampleLoaders();
    ASSERT_EQ(dialog.lines.back(), "Operation Ended Successfully");

    std::string bin = dir.File("image.bin");
    // In the raw binary a byte's offset equals its flash address, because the image starts at 0.
    // This lets the loop below choose addresses by index.
    CommandOutput("srec_cat " + image + " -intel -o " + bin + " -binary");
    std::string bytes = ReadWholeFile(bin);
    // These two counts lie on either side of the limit. With 100 differences the verify runs to
    // its end and reports failure; the 101st is still listed, but then the verify stops with its
    // own message.
    for (int changed : {100, 101}) {
        // Each pass starts again from the unchanged bytes, so the differences of the first pass do
        // not add to those of the second.
        std::string modified = bytes;
        // Every third byte is inverted, which is certain to make it differ. The highest offset is
        // 100 * 3 = 300, well inside the 8192 bytes of the image.
        for (int i = 0; i < changed; ++i)
            modified[i * 3] = static_cast<char>(~modified[i * 3]);
        WriteWholeFile(bin, modified);
        std::string other = dir.File("other.hex");
        CommandOutput("srec_cat " + bin + " -binary -o " + other + " -intel");
        dialog.parameters.hexFileName = other;
        Configure({"Verify"}, FlashItems());
        RunWithSampleLoaders();
        std::vector<std::string> errors;
        for (const std::string& line : dialog.lines)
            if (line.starts_with("Verify error at address"))
                errors.push_back(line);
        ASSERT_EQ(errors.size(), static_cast<std::size_t>(changed));
        // The second difference is at index 1, so its address is 3. The casts to an unsigned byte
        // keep a char such as 0xFF from being widened to a negative number and printed with extra
        // digits.
        EXPECT_EQ(errors[1], FormatText("Verify error at address 0x00000003: device=0x%2.2x, "
                                        "file=0x%2.2x",
                                        static_cast<std::uint8_t>(bytes[3]),
                                        static_cast<std::uint8_t>(modified[3])));
        std::size_t last = dialog.lines.size();
        if (changed == 100) {
            EXPECT_EQ(dialog.lines[last - 2], "Verifying Failed");
        } else {
            EXPECT_EQ(dialog.lines[last - 2], "Too many errors has been found. Verifying stopped.");
        }
        EXPECT_EQ(dialog.lines.back(), "Operation failed");
    }
}

struct FaultCase {
    const char* name;
    std::vector<std::string> board;
    // Just the end of the dialog's list is compared with these, so a case need not spell out the
    // progress lines that come before the fault shows.
    std::vector<std::string> lastLines;
    // Cases that leave this out get 10 seconds, far above the default erase time of the board.
    std::uint32_t eraseTimeoutSeconds = 10;
};

void PrintTo(const FaultCase& fault, std::ostream* os) {
    *os << fault.name;
}

class BoardFaults : public SerialBoardTest, public testing::WithParamInterface<FaultCase> {};

// Each fault ends the operation with its lines, within the line's time-outs.
TEST_P(BoardFaults, EndTheOperationWithTheirLines) {
    StartBoard(GetParam().board);
    Configure({"Erase Chip", "Program", "Verify"}, FlashItems(GetParam().eraseTimeoutSeconds));
    auto start = std::chrono::steady_clock::now();
    RunWithSampleLoaders();
    // The bound is wider than the default erase wait of 10 seconds, so it catches an operation
    // that hangs without failing one that uses up its time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    const auto& expected = GetParam().lastLines;
    // The tail is taken by stepping back from the end, which is valid only if the list is at least
    // that long.
    ASSERT_GE(dialog.lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(dialog.lines.end() - expected.size(), dialog.lines.end()),
              expected);
}

// The name of each case becomes part of its test name, so it must be unique and free of blanks and
// punctuation. The erase cases work through their last value: a board that needs 60 seconds meets
// a 2 second wait, and a wait of 0 gives up although the board would need just 300 ms. Both must
// end with the same three lines.
INSTANTIATE_TEST_SUITE_P(
    Faults, BoardFaults,
    testing::Values(
        FaultCase{"ResetAnsweredAtTheThirdTry",
                  {"--family", "31", "--fault", "reset-at:3"},
                  {"Verifying 100%", "Operation Ended Successfully"}},
        FaultCase{"SilentBoard",
                  {"--family", "31", "--fault", "silent:0x0c03"},
                  {"Setting MUX_CS to ROM", "Operation failed"}},
        FaultCase{"HardwareErrorOnReset",
                  {"--family", "31", "--fault", "hardware-error:0x0c03"},
                  {"Setting MUX_CS to ROM", "Operation failed"}},
        FaultCase{"VersionWithABadIndicator",
                  {"--family", "31", "--fault", "bad-indicator:0x1001"},
                  {"ERROR in Executing Patch", "Operation failed"}},
        FaultCase{"UnknownDevice", {"--family", "8"}, {"Unknown Device: 8", "Operation failed"}},
        FaultCase{"ProgramRefused",
                  {"--family", "31", "--fault", "status:0xffe1=0x12@3"},
                  {"ERROR in response to HCI_Program_Memory_Block", "Operation failed"}},
        FaultCase{"RegisterWriteRefused",
                  {"--family", "31", "--fault", "status:0xff01=0x01"},
                  {"ERROR in response to HCI_VS_Write_Hardware_Register", "Operation failed"}},
        FaultCase{"ShortAnswerToARead",
                  {"--family", "31", "--fault", "short:0xff04"},
                  {"Error while Reading Message from Serial Port", "Cannot read from device",
                   "Operation failed"}},
        FaultCase{"EraseNeverEnds",
                  {"--family", "31", "--erase-time-ms", "60000"},
                  {"Did not receive HCH_VS_WAIT_FLASH_BUSY_COMPLETE_EVENT",
                   "Error while erasing...", "Operation failed"},
                  2},
        FaultCase{"AWaitOfNoTimeGivesUpAtOnce",
                  {"--family", "31"},
                  {"Did not receive HCH_VS_WAIT_FLASH_BUSY_COMPLETE_EVENT",
                   "Error while erasing...", "Operation failed"},
                  0},
        FaultCase{"LineClosedWhileProgramming",
                  {"--family", "31", "--fault", "hangup-after:30"},
                  {"Error while Reading Message from Serial Port",
                   "ERROR in response to HCI_Program_Memory_Block", "Operation failed"}},
        FaultCase{"LoaderUploadRefused",
                  {"--family", "4", "--fault", "status:0xff05=0x01"},
                  {"ERROR in response to HCI_Write_Memory_Block", "Operation failed"}}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST_F(SerialBoardTest, WithManualCs0TheUserMovesTheJumper) {
    StartBoard({"--family", "2", "--major", "1", "--minor", "55"});
    // With automatic switching off, the engine has to ask the user to set the jumper, so the two
    // boxes take the place of the "Setting MUX_CS" lines.
    dialog.parameters.autoMuxCs = false;
    Configure({"Program"}, FlashItems());
    RunWithSampleLoaders();
    std::vector<std::string> boxes;
    for (const auto& box : dialog.boxes)
        boxes.push_back(box.text);
    // The order matters: the ROM position is asked for before the board is turned on, and the
    // FLASH position after that.
    EXPECT_THAT(boxes, ElementsAre("Please switch to ROM (MUX_CS pulled down or disconnected),\n "
                                   "and Turn the Board ON ",
                                   "Please switch to FLASH/RAM (insert jumper)"));
    EXPECT_THAT(dialog.lines, testing::Not(Contains(testing::StartsWith("Setting MUX_CS"))));
    EXPECT_EQ(dialog.lines.back(), "Operation Ended Successfully");
}

TEST_F(SerialBoardTest, AReadThatFailsPartWayKeepsTheOldFile) {
    // The fault strikes during the read and not at the start, so the engine has already dealt with
    // the existing file when the board falls silent.
    StartBoard({"--family", "31", "--fault", "silent:0xff04@5"});
    std::string existing = dir.File("kept.hex");
    WriteWholeFile(existing, "old content");
    dialog.parameters.hexFileName = existing;
    Configure({"Read 8 KB"}, FlashItems());
    RunWithSampleLoaders();
    // The dialog's default answer is Yes, so the user has agreed to the overwrite. Even then the
    // old content must stay until a complete read can replace it.
    EXPECT_EQ(dialog.boxes.back().caption, "Overwrite");
    EXPECT_EQ(dialog.lines.back(), "Operation failed");
    EXPECT_EQ(ReadWholeFile(existing), "old content");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              3); // Data, the image and the kept file: no temporary left behind
}

TEST_F(SerialBoardTest, ADeviceThatIsNoLongerThereFailsToOpen) {
    StartBoard({"--family", "31"});
    // The board is started first to obtain a real port path and then stopped, so the path was
    // valid once but can no longer be opened.
    board->Stop();
    Configure({"Program"}, FlashItems());
    RunWithSampleLoaders();
    EXPECT_THAT(dialog.lines, ElementsAre("ERROR - Serial port access.",
                                          "ERROR : Initialization failed!!!", "Operation failed"));
}

} // namespace
