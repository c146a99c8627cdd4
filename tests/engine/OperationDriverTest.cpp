#include "tests/common/ChildProcess.h"
#include "tests/engine/EngineFixture.h"

using testing::ElementsAre;

namespace {

// Address and value are passed as finished text, not numbers, so the callers also pin the engine's
// number format: lower-case hex, eight digits for the address and four for the value.
std::string RegisterWrite(const char* address, const char* value) {
    return std::string("Send_HCI_VS_Write_Hardware_Register 0xFF01, ") + address + ", " + value +
           "\r\nWait_HCI_Command_Complete_VS_Write_Hardware_Register_Event 5000, any, "
           "HCI_VS_Write_Hardware_Register, 0x00\r\n\r\n";
}

TEST_F(EngineTest, ARegisterWriteSequenceBecomesAScript) {
    // The last step carries leading blanks in its keyword and a value wider than a register:
    // 0x12343030 must come out as 0x3030, its low 16 bits.
    Configure({"Unlock", "Erase"},
              {{"Unlock", {Step("write", 0xAAAA, 0xAAAA), Step("write", 0x5554, 0x5555)}},
               {"Erase", {Step("  write", 0x00010000, 0x12343030)}}});
    Run();
    EXPECT_EQ(Script(), kLoaderScript + RegisterWrite("0x0000aaaa", "0xaaaa") +
                            RegisterWrite("0x00005554", "0x5555") +
                            RegisterWrite("0x00010000", "0x3030") + kScriptEnd);
    EXPECT_THAT(dialog.lines, ElementsAre("Reading Boot File to Local Buffer",
                                          "Writing Boot to RAM", "Operation Ended Successfully"));
    EXPECT_EQ(dialog.endOperations, 1);
    // The progress history must end at 0, so a finished operation leaves the bar empty rather than
    // full.
    EXPECT_EQ(dialog.progress.back(), 0);
}

TEST_F(EngineTest, ALoadSequenceWritesTheImageAtTheLoadAddress) {
    // The two records touch, since 0x0100 plus 4 bytes is 0x0104, so they are expected as one
    // block of 6 bytes. Its address is the load address plus the record address: 0x00800000 +
    // 0x0100 = 0x00800100. The data has the bytes of each 16-bit pair swapped, so 01 02 03 04 AB
    // 12 becomes 0201 0403 12AB.
    WriteWholeFile(dialog.parameters.hexFileName, HexLine(0, 0x0100, {0x01, 0x02, 0x03, 0x04}) +
                                                      HexLine(0, 0x0104, {0xAB, 0x12}) + kHexEnd);
    Configure({"Load"}, {{"Load", {Step("load", 0x00800000)}}});
    Run();
    EXPECT_EQ(Script(),
              kLoaderScript +
                  "Send_HCI_VS_Write_Memory_Block 0xFF05, 0x00800100, 0x06, \"0201040312AB\"\r\n"
                  "Wait_HCI_Command_Complete_VS_Write_Memory_Block_Event 5000, any, "
                  "HCI_VS_Write_Memory_Block, 0x00\r\n\r\n" +
                  kScriptEnd);
    EXPECT_THAT(dialog.lines, ElementsAre("Reading Boot File to Local Buffer",
                                          "Writing Boot to RAM", "Reading file to local buffer",
                                          "Loading 100%", "Operation Ended Successfully"));
}

TEST_F(EngineTest, AVersionQueryInScriptModeEndsAtOnceAndSavesNothing) {
    Configure({"Version"}, {{"Version", {Step("version")}}});
    Run();
    // The exact list shows that the boot file lines of an ordinary script run do not appear for a
    // version query.
    EXPECT_THAT(dialog.lines, ElementsAre("Operation Ended Successfully"));
    EXPECT_EQ(dialog.saveDialogs, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("script.txt")));
}

TEST_F(EngineTest, CommandsTheScriptCannotExpressFailWithTheirText) {
    struct Case {
        const char* keyword;
        const char* text;
    };
    for (Case c : {Case{"program", "Send_HCI_VS_Program_Memory_Block not supported"},
                   Case{"verify", "Send_HCI_VS_Read_Memory_Block not supported"},
                   Case{"wait", "Send_HCI_Wait_Flush_Busy not supported"}}) {
        // A valid image of even size is in place for every pass, so the failure comes from the
        // command itself and not from the file check.
        WriteWholeFile(dialog.parameters.hexFileName, HexImage(0, {1, 2}));
        dialog.lines.clear();
        // The counter is not reset by the engine's clearing of messages, so it is zeroed here to
        // make the check below count this pass alone.
        dialog.saveDialogs = 0;
        Configure({"Item"}, {{"Item", {Step(c.keyword, 5)}}});
        Run();
        // Stops the test before size() - 2 can wrap around on a list with fewer than two lines.
        ASSERT_GE(dialog.lines.size(), 2u);
        EXPECT_EQ(dialog.lines[dialog.lines.size() - 2], c.text) << c.keyword;
        EXPECT_EQ(dialog.lines.back(), "Operation failed");
        EXPECT_EQ(dialog.saveDialogs, 0) << c.keyword;
    }
}

TEST_F(EngineTest, ACancelledSaveStillEndsSuccessfully) {
    Configure({"Unlock"}, {{"Unlock", {Step("write", 0xAAAA, 0xAAAA)}}});
    // An empty optional is how the dialog reports a cancelled file choice. The count of one below
    // shows that the question was asked, so success does not come from skipping the save.
    dialog.scriptFile.reset();
    Run();
    EXPECT_EQ(dialog.saveDialogs, 1);
    EXPECT_EQ(dialog.lines.back(), "Operation Ended Successfully");
}

TEST_F(EngineTest, AScriptThatCannotBeWrittenFailsAndKeepsTheOldFile) {
    Configure({"Unlock"}, {{"Unlock", {Step("write", 0xAAAA, 0xAAAA)}}});
    WriteWholeFile(dir.File("script.txt"), "old script");
    // The lambda reports through its return value, 0 when the lines and the single box are as
    // expected and 1 otherwise. The text of one register write is already longer than 100
    // characters, so the script cannot fit within the limit.
    int status = RunWithFileSizeLimit(100, [this] {
        Run();
        return dialog.lines.back() == "Operation failed" && dialog.boxes.size() == 1 &&
                       dialog.boxes[0].text == "Failed writing file"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
    // The earlier content must survive whole, neither cut short nor replaced by part of the new
    // script.
    EXPECT_EQ(Script(), "old script");

    // A missing folder makes the write fail for a different reason, and the box's detail must then
    // name the path and the system's error text.
    dialog.scriptFile = dir.File("no/such/folder/script.txt");
    dialog.boxes.clear();
    Run();
    EXPECT_EQ(dialog.lines.back(), "Operation failed");
    ASSERT_EQ(dialog.boxes.size(), 1u);
    EXPECT_EQ(dialog.boxes[0].detail,
              "cannot write " + *dialog.scriptFile + ": No such file or directory");
}

TEST_F(EngineTest, PortsThatCannotOpenFailTheOperation) {
    Configure({"Unlock"}, {{"Unlock", {Step("write", 0xAAAA, 0xAAAA)}}});
    for (PortSelection port : {PortSelection{0}, PortSelection{5}}) {
        dialog.parameters.portSelection = port;
        Run();
        // ElementsAre compares the whole list, so the second pass also shows that a new run drops
        // the lines of the one before.
        EXPECT_THAT(dialog.lines,
                    ElementsAre("ERROR : Initialization failed!!!", "Operation failed"))
            << port;
    }
    dialog.parameters.portSelection = 0x10002; // JTAG on LPT2, with no parallel-port access
    Run();
    EXPECT_THAT(dialog.lines, ElementsAre("ERROR - Parallel port access.",
                                          "ERROR : Initialization failed!!!", "Operation failed"));
    dialog.parameters.portSelection = MakePortSelection(PortType::Serial, 0);
    dialog.parameters.serialDevice = dir.File("no-such-port");
    Run();
    EXPECT_THAT(dialog.lines, ElementsAre("ERROR - Serial port access.",
                                          "ERROR : Initialization failed!!!", "Operation failed"));
    // Details are never cleared by the dialog, so a single entry here also means that the three
    // earlier runs added none.
    EXPECT_THAT(dialog.details, ElementsAre("cannot open " + dir.File("no-such-port") +
                                            ": No such file or directory"));
}

// An SVF file cannot read from the device: a read sequence fails before anything is saved,
// where a write-only one saves its file.
TEST_F(EngineTest, SvfModeRefusesReadingAndSavesWhatItWrote) {
    dialog.parameters.portSelection = MakePortSelection(PortType::Svf, 0);
    Configure({"Read"}, {{"Read", {Step("read", 0, 0x100)}}});
    Run();
    EXPECT_THAT(dialog.lines, ElementsAre("ERROR - An SVF file cannot read from the device.",
                                          "Operation failed"));
    // This has to be checked before the write-only run below, which saves to the same path.
    EXPECT_FALSE(std::filesystem::exists(*dialog.scriptFile));

    Configure({"Unlock"}, {{"Unlock", {Step("write", 0xAAAA, 0xAAAA)}}});
    Run();
    EXPECT_EQ(dialog.lines.back(), "Operation Ended Successfully");
    EXPECT_THAT(Script(), testing::StartsWith("! Waits are counted in TCK clocks"));
}

TEST_F(EngineTest, AFileIsNeededBeforeAnythingHappens) {
    Configure({"Read"}, {{"Read", {Step("read", 0, 0x100)}}});
    dialog.parameters.hexFileName.clear();
    // The seeded line tells whether the engine cleared the list. It must still be there, with the
    // failure added after it, because the missing file name is noticed before the messages are
    // cleared.
    dialog.lines = {"previous line"};
    Run();
    ASSERT_EQ(dialog.boxes.size(), 1u);
    EXPECT_EQ(dialog.boxes[0].text, "Please Select a file name ");
    EXPECT_EQ(dialog.boxes[0].kind, MessageKind::Information);
    EXPECT_THAT(dialog.lines, ElementsAre("previous line", "Operation failed"));
}

// An image that cannot be used stops the operation before the board is prepared or erased,
// with the lines of the step that would have used it; a bad record is named in the detail.
TEST_F(EngineTest, AnImageThatCannotBeUsedStopsBeforeTheDeviceIsTouched) {
    std::filesystem::create_directory(dir.File("folder.hex"));
    WriteWholeFile(dir.File("bad-checksum.hex"), ":0400000001020304F0\n" + kHexEnd);
    WriteWholeFile(dir.File("no-end.hex"), HexLine(0, 0, {1, 2}));
    WriteWholeFile(dir.File("odd.hex"), HexLine(0, 0, {1, 2, 3}) + kHexEnd);
    std::vector<ActionItem> items = {{"Erase", {Step("write", 0xAAAA, 0x1010)}},
                                     {"Program", {Step("program")}},
                                     {"Load", {Step("load")}},
                                     {"Verify", {Step("verify")}}};
    const std::string kBadChecksum =
        ", line 1, record \":0400000001020304F0\": checksum 0xF0, the record's bytes give 0xF2";
    struct Case {
        std::vector<std::string> sequence;
        const char* file;
        std::vector<std::string> lines;
        std::size_t boxes;
        std::string detail = {}; // the decoding fault's, when there is one
    } cases[] = {
        {{"Erase", "Program", "Verify"}, "missing.hex", {"ERROR : Open HEX file "}, 1},
        {{"Erase", "Program"}, "folder.hex", {"ERROR : Failed reading file "}, 0},
        {{"Erase", "Program"},
         "bad-checksum.hex",
         {"ERROR : Fail Reading Boot Buffer "},
         0,
         kBadChecksum},
        {{"Erase", "Program"},
         "no-end.hex",
         {"ERROR : Fail Reading Boot Buffer "},
         0,
         ", line 2: the file ends without an end record (:00000001FF)"},
        {{"Erase", "Program"}, "odd.hex", {"ERROR : BOOT BUFFER SIZE IS ODD !!!"}, 0},
        {{"Load"}, "missing.hex", {"ERROR : Open file "}, 1},
        {{"Erase", "Verify"}, "missing.hex", {"Verify operation failed"}, 1},
        {{"Erase", "Verify"}, "bad-checksum.hex", {"Error while reading File"}, 0, kBadChecksum},
    };
    for (Case& c : cases) {
        Configure(c.sequence, items);
        dialog.parameters.hexFileName = dir.File(c.file);
        dialog.boxes.clear();
        dialog.details.clear();
        Run();
        c.lines.push_back("Operation failed");
        EXPECT_EQ(dialog.lines, c.lines) << c.file;
        EXPECT_EQ(dialog.boxes.size(), c.boxes) << c.file;
        EXPECT_EQ(dialog.saveDialogs, 0) << c.file;
        if (!c.detail.empty()) {
            EXPECT_THAT(dialog.details, testing::Contains(dir.File(c.file) + c.detail)) << c.file;
        }
    }
}

TEST_F(EngineTest, ASequenceIndexOutsideTheTypeRunsNothing) {
    Configure({"Unlock"}, {{"Unlock", {Step("write", 0xAAAA, 0xAAAA)}}});
    dialog.parameters.sequenceIndex = 255;
    Run();
    // An index that selects no sequence behaves like an empty sequence: the loader and the ending
    // are written with no register write between them, and the run still succeeds.
    EXPECT_EQ(Script(), kLoaderScript + kScriptEnd);
    EXPECT_EQ(dialog.lines.back(), "Operation Ended Successfully");
}

TEST_F(EngineTest, WithoutADialogTheOperationEndsAtOnce) {
    // With no dialog there is nowhere to show a message, so the text is expected on standard
    // error. The capture has to begin before Run to catch it.
    CFlashProgrammerGuiInterface::Instance().SetDialog(nullptr);
    testing::internal::CaptureStderr();
    Run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Corvane: Internal: Didn't get parameters.\n");
}

} // namespace
