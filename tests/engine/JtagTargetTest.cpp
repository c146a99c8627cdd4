// The engine over a JTAG cable: the real JTAG layer and the remote_bitbang driver against the
// simulated ARM7TDMI target. Whole sequences of the sample configuration, the erase poll, the
// verify listing, and the faults with their lines.
#include "datafiles/CFlashProgrammerXmlHandler.h"
#include "engine/ScriptText.h"
#include "hardware/BitbangJtagDriver.h"
#include "hardware/OpenOcdJtagDriver.h"
#include "hardware/OpenOcdTclLink.h"
#include "hardware/RemoteBitbangPortDriver.h"
#include "tests/common/CommandOutput.h"
#include "tests/engine/EngineFixture.h"
#include "tests/hardware/OpenOcdTclServer.h"
#include "tests/hardware/RecordingPortDriver.h"
#include "tests/hardware/SimTargetSession.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::Not;

namespace {

class JtagTargetTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        image = dir.File("image.hex");
        MakeImage(image, 0x2000);
        dialog.parameters.hexFileName = image;
        dialog.parameters.portSelection = MakePortSelection(PortType::Jtag, 0);
        ASSERT_TRUE(configuration.LoadFile(SAMPLE_RESOURCES "/Data/Corvane.xml"));
    }

    void MakeImage(const std::string& path, std::uint32_t size) {
        CommandOutput("srec_cat -generate 0 " + std::to_string(size) + " -random -o " + path +
                      " -intel -output_block_size=32");
    }

    void StartTarget(std::vector<std::string> arguments) {
        if (std::find(arguments.begin(), arguments.end(), "--erase-ms") == arguments.end())
            arguments.insert(arguments.end(), {"--erase-ms", "200"});
        target = std::make_unique<SimTargetProcess>(arguments);
        ASSERT_FALSE(target->Address().empty());
        if (!throughOpenOcd) {
            jtagDriver = std::make_unique<BitbangJtagDriver>(
                std::make_unique<RemoteBitbangPortDriver>(target->Address()));
            return;
        }
        openOcd = std::make_unique<OpenOcdTclServer>(dir.Path().string(), target->Address());
        ASSERT_FALSE(openOcd->Address().empty());
        jtagDriver = std::make_unique<OpenOcdJtagDriver>(openOcd->Address());
    }

    // The sample configuration's sequence, by name, of the memory type at typeIndex.
    void Choose(std::size_t typeIndex, const std::string& sequence) {
        const FlashType& type = configuration.FlashTypes().at(typeIndex);
        dialog.parameters.flashType = type;
        for (std::size_t i = 0; i < type.sequences.size(); ++i) {
            if (type.sequences[i].name == sequence)
                dialog.parameters.sequenceIndex = static_cast<std::uint8_t>(i);
        }
    }

    void RunOverJtag() {
        CFlashProgrammerHciInterface engine([this] { return dir.Path().string(); }, nullptr,
                                            jtagDriver.get());
        engine.Run();
    }

    bool SameImage(const std::string& a, const std::string& b, const std::string& crop = "") {
        return CommandOutput("srec_cmp " + a + " -intel " + crop + " " + b + " -intel " + crop +
                             " && echo same") == "same\n";
    }

    std::string image;
    CFlashProgrammerXmlHandler configuration;
    std::unique_ptr<JtagDriver> jtagDriver;
    std::unique_ptr<SimTargetProcess> target;
    // OpenOCD between the engine and the target (remote_bitbang adapter, bare TAP), with the
    // driver "openocd".
    bool throughOpenOcd = false;
    std::unique_ptr<OpenOcdTclServer> openOcd;
};

// The remote_bitbang cable, and OpenOCD, whose driver sends checked batches instead of polling.
class EachDriver : public JtagTargetTest, public testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        JtagTargetTest::SetUp();
        throughOpenOcd = GetParam();
    }
};

INSTANTIATE_TEST_SUITE_P(RemoteBitbangAndOpenOcd, EachDriver, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "OpenOcd" : "RemoteBitbang";
                         });

struct MemoryType {
    const char* name;
    std::size_t index;
    const char* flashSize;
    const char* sectorSize;
};

void PrintTo(const MemoryType& type, std::ostream* os) {
    *os << type.name;
}

class EachMemoryType : public JtagTargetTest, public testing::WithParamInterface<MemoryType> {};

TEST_P(EachMemoryType, ErasesProgramsVerifiesAndReadsBack) {
    const MemoryType& type = GetParam();
    StartTarget({"--flash-size", type.flashSize, "--sector-size", type.sectorSize});
    Choose(type.index, "Erase chip, program and verify");
    RunOverJtag();
    EXPECT_THAT(dialog.lines, Contains("Erasing - 100%"));
    EXPECT_THAT(dialog.lines, Contains("Programming 100%"));
    EXPECT_THAT(dialog.lines, Contains("Verifying 100%"));
    ASSERT_EQ(dialog.lines.back(), "Operation Ended Successfully");

    std::string readBack = dir.File("read.hex");
    dialog.parameters.hexFileName = readBack;
    Choose(type.index, "Read back 64 KB");
    RunOverJtag();
    ASSERT_EQ(dialog.lines.back(), "Operation Ended Successfully");
    EXPECT_TRUE(SameImage(image, readBack, "-crop 0 0x2000"));
    std::string erased = dir.File("erased.hex");
    CommandOutput("srec_cat -generate 0x2000 0x10000 -constant 0xff -o " + erased + " -intel");
    EXPECT_TRUE(SameImage(erased, readBack, "-crop 0x2000 0x10000"));

    // A second image over the first sector only: a sector erase, then a verify of its own.
    std::string second = dir.File("second.hex");
    MakeImage(second, 0x2000);
    dialog.parameters.hexFileName = second;
    Choose(type.index, "Erase sector 0 and program");
    RunOverJtag();
    EXPECT_THAT(dialog.lines, Contains("Erasing Sector 0x00000000 - 100%"));
    ASSERT_EQ(dialog.lines.back(), "Operation Ended Successfully");
    Choose(type.index, "Verify only");
    RunOverJtag();
    EXPECT_EQ(dialog.lines.back(), "Operation Ended Successfully");
}

INSTANTIATE_TEST_SUITE_P(
    SampleConfiguration, EachMemoryType,
    testing::Values(MemoryType{"OneMegabyteIn64KSectors", 0, "0x100000", "0x10000"},
                    MemoryType{"TwoMegabytesFrom8KSectors", 1, "0x200000", "0x2000"}),
    [](const testing::TestParamInfo<MemoryType>& info) { return info.param.name; });

// Sector 0's halfword at 2 is data, not status, while sector 1 is being erased: bit 7 clear
// would look busy, bit 5 set like a failed erase.
TEST_F(JtagTargetTest, AnEraseOfSectorOneIsPolledInsideSectorOne) {
    for (const char* halfwordAtTwo : {"0x0000", "0x0020"}) {
        SCOPED_TRACE(halfwordAtTwo);
        std::string preload = dir.File("preload.hex");
        CommandOutput(std::string("srec_cat -generate 0 4 -constant-b-e ") + halfwordAtTwo +
                      " 4 -generate 0x10000 0x10100 -constant 0x12 -o " + preload + " -intel");
        StartTarget({"--load-hex", preload});
        std::string readBack = dir.File("sectors.hex");
        dialog.parameters.hexFileName = readBack;
        Configure({"Erase Sector 1", "Read"},
                  {{"Unlock", {Step("write", 0xAAAA, 0xAAAA), Step("write", 0x5554, 0x5555)}},
                   {"Erase Sector 1",
                    {Reference("Unlock"), Step("write", 0xAAAA, 0x8080), Reference("Unlock"),
                     Step("write", 0x10000, 0x3030), Step("wait", 3)}},
                   {"Read", {Step("read", 0, 0x10100)}}});
        RunOverJtag();
        EXPECT_THAT(dialog.lines, Contains("Erasing Sector 0x00010000 - 100%"));
        ASSERT_EQ(dialog.lines.back(), "Operation Ended Successfully");
        std::string expected = dir.File("expected.hex");
        CommandOutput(std::string("srec_cat -generate 0 4 -constant-b-e ") + halfwordAtTwo +
                      " 4 -generate 4 0x10100 -constant 0xff -o " + expected + " -intel");
        EXPECT_TRUE(SameImage(expected, readBack));
        target.reset();
    }
}

TEST_F(JtagTargetTest, AVerifyAgainstADifferentFlashListsEachDifference) {
    StartTarget({"--load-hex", image});
    std::string bin = dir.File("image.bin");
    CommandOutput("srec_cat " + image + " -intel -o " + bin + " -binary");
    std::string bytes = ReadWholeFile(bin);
    std::string modified = bytes;
    for (std::size_t at : {5u, 6u, 0x1001u})
        modified[at] = static_cast<char>(~modified[at]);
    WriteWholeFile(bin, modified);
    std::string other = dir.File("other.hex");
    CommandOutput("srec_cat " + bin + " -binary -o " + other + " -intel");
    dialog.parameters.hexFileName = other;
    Choose(0, "Verify only");
    RunOverJtag();
    std::vector<std::string> errors;
    for (const std::string& line : dialog.lines)
        if (line.starts_with("Verify error at address"))
            errors.push_back(line);
    std::vector<std::string> expected;
    for (std::size_t at : {5u, 6u, 0x1001u})
        expected.push_back(FormatText("Verify error at address 0x%8.8x: device=0x%2.2x, "
                                      "file=0x%2.2x",
                                      static_cast<unsigned>(at),
                                      static_cast<std::uint8_t>(bytes[at]),
                                      static_cast<std::uint8_t>(modified[at])));
    EXPECT_EQ(errors, expected);
    std::size_t last = dialog.lines.size();
    EXPECT_EQ(dialog.lines[last - 2], "Verifying Failed");
    EXPECT_EQ(dialog.lines.back(), "Operation failed");
}

TEST_F(JtagTargetTest, TheVersionQueryEndsWithItsJtagLine) {
    StartTarget({});
    Choose(0, "Read version");
    RunOverJtag();
    EXPECT_THAT(dialog.lines, ElementsAre("Cannot read version on JTAG mode"));
    EXPECT_EQ(dialog.endOperations, 1);
}

// Loading into RAM has no JTAG form: it takes the serial path, where no line is open.
TEST_F(JtagTargetTest, TheLoadActionFailsOnJtag) {
    StartTarget({});
    Choose(0, "Load into RAM");
    RunOverJtag();
    EXPECT_THAT(dialog.lines,
                ElementsAre("Reading file to local buffer", "Loading 0%",
                            "ERROR while Writing Message to Serial Port ",
                            "ERROR in response to HCI_Write_Memory_Block", "Operation failed"));
}

// Bytes in the memory's own order from any address, and never more than asked for.
TEST_F(JtagTargetTest, AReadOfAnOddCountStoresExactlyItsBytes) {
    StartTarget({"--load-hex", image});
    std::string bin = dir.File("image.bin");
    CommandOutput("srec_cat " + image + " -intel -o " + bin + " -binary");
    std::string file = ReadWholeFile(bin); // flash words high byte first
    CFlashProgrammerHciInterface engine([this] { return dir.Path().string(); }, nullptr,
                                        jtagDriver.get());
    ASSERT_TRUE(engine.OpenPort(MakePortSelection(PortType::Jtag, 0), ""));
    std::array<std::uint8_t, 40> buffer;
    buffer.fill(0xEE);
    ASSERT_TRUE(engine.ReadMemoryBlock(buffer.data(), 0x101, 31));
    engine.ClosePort();
    for (std::size_t i = 0; i < 31; ++i)
        EXPECT_EQ(buffer[i], static_cast<std::uint8_t>(file[(0x101 + i) ^ 1])) << i;
    for (std::size_t i = 31; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0xEE) << i;
}

// The program the core ran before the halt may leave the PC off a word boundary (MOV PC, #n
// at address 0, then erased flash, which never executes): the attach and a read of the jump
// itself must not depend on where the core stopped.
TEST_F(JtagTargetTest, AttachingAfterAJumpOffAWordBoundaryReadsTheMemory) {
    for (const char* low : {"01", "02", "03"}) {
        SCOPED_TRACE(low);
        std::string jump = dir.File("jump.hex");
        // MOV PC, #n is 0xE3A0F00n; each 16-bit flash word high byte first in the image.
        CommandOutput(std::string("echo F0") + low + "E3A0 | xxd -r -p > " + dir.File("jump.bin") +
                      " && srec_cat " + dir.File("jump.bin") + " -binary -o " + jump + " -intel");
        StartTarget({"--load-hex", jump});
        CFlashProgrammerHciInterface engine([this] { return dir.Path().string(); }, nullptr,
                                            jtagDriver.get());
        ASSERT_TRUE(engine.OpenPort(MakePortSelection(PortType::Jtag, 0), ""))
            << testing::PrintToString(dialog.lines);
        std::array<std::uint8_t, 6> bytes{};
        ASSERT_TRUE(engine.ReadMemoryBlock(bytes.data(), 0, 6));
        engine.ClosePort();
        const std::uint8_t expected[] = {
            static_cast<std::uint8_t>(std::stoi(low, nullptr, 16)), 0xF0, 0xA0, 0xE3, 0xFF, 0xFF};
        EXPECT_THAT(bytes, ElementsAreArray(expected));
        target.reset();
    }
}

// Zeros in sector 1, and an image there programmed after an erase of sector 0 only: the
// flash cannot raise those bits, and the operation must not end as if it had.
TEST_P(EachDriver, ProgrammingOverDataThatIsNotErasedFails) {
    std::string zeros = dir.File("zeros.hex");
    CommandOutput("srec_cat -generate 0x10100 0x10200 -constant 0 -o " + zeros + " -intel");
    StartTarget({"--load-hex", zeros});
    CommandOutput("srec_cat -generate 0x10100 0x10200 -random -o " + image +
                  " -intel -output_block_size=32");
    Choose(0, "Erase sector 0 and program");
    RunOverJtag();
    EXPECT_THAT(dialog.lines, Not(Contains("Operation Ended Successfully")));
    ASSERT_GE(dialog.lines.size(), 2u);
    EXPECT_EQ(dialog.lines[dialog.lines.size() - 2],
              "ERROR in response to HCI_Program_Memory_Block");
    EXPECT_EQ(dialog.lines.back(), "Operation failed");
}

// As silicon takes its time: a slow word program, a slow halt, slow system-speed accesses. The
// flash ends up equal to the image, which verify and read-back both see.
TEST_P(EachDriver, SlowFlashAndASlowCoreStillProgramVerifyAndReadBackRight) {
    const std::vector<std::string> timings[] = {
        {"--program-edges", "3000"},
        {"--halt-edges", "5000", "--access-edges", "400"},
    };
    for (const std::vector<std::string>& timing : timings) {
        SCOPED_TRACE(timing[0]);
        std::string dump = dir.File("dump.hex");
        std::vector<std::string> arguments = timing;
        arguments.insert(arguments.end(), {"--dump-hex", dump});
        MakeImage(image, 0x800);
        StartTarget(arguments);
        dialog.parameters.hexFileName = image;
        Choose(0, "Erase chip, program and verify");
        RunOverJtag();
        ASSERT_EQ(dialog.lines.back(), "Operation Ended Successfully")
            << testing::PrintToString(dialog.lines);
        std::string readBack = dir.File("read.hex");
        std::filesystem::remove(readBack);
        dialog.parameters.hexFileName = readBack;
        Choose(0, "Read back 64 KB");
        RunOverJtag();
        ASSERT_EQ(dialog.lines.back(), "Operation Ended Successfully");
        EXPECT_TRUE(SameImage(image, readBack, "-crop 0 0x800"));
        ASSERT_EQ(target->Stop(), 0);
        EXPECT_TRUE(SameImage(image, dump, "-crop 0 0x800"));
    }
}

// Words of all zeros and all ones among others, each bit position of a word both ways: a
// read returns them exactly (through OpenOCD a word that reads 0 leaves no trace in the
// player's log, one of all ones the longest).
TEST_P(EachDriver, AReadReturnsExactlyTheWordsOfTheFlash) {
    std::string words = dir.File("words.hex");
    CommandOutput("echo 00000000FFFFFFFF123456788000000100000001FFFFFFFEA5A55A5A0000FFFF | xxd -r "
                  "-p > " +
                  dir.File("words.bin") + " && srec_cat " + dir.File("words.bin") + " -binary -o " +
                  words + " -intel");
    StartTarget({"--load-hex", words});
    CFlashProgrammerHciInterface engine([this] { return dir.Path().string(); }, nullptr,
                                        jtagDriver.get());
    ASSERT_TRUE(engine.OpenPort(MakePortSelection(PortType::Jtag, 0), ""));
    std::array<std::uint8_t, 40> bytes{};
    ASSERT_TRUE(engine.ReadMemoryBlock(bytes.data(), 0, 40));
    engine.ClosePort();
    std::string file = ReadWholeFile(dir.File("words.bin")); // flash words high byte first
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_EQ(bytes[i], static_cast<std::uint8_t>(file[i ^ 1])) << i;
    for (std::size_t i = 32; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], 0xFF) << i;
}

// A word program slower than a checked batch waits: no later program command or word may
// reach the flash behind the word still being programmed, so each word is written once, right
// after its program command.
TEST_P(EachDriver, EachWordIsWrittenOnceAfterItsProgramCommand) {
    std::string busLog = dir.File("bus.log");
    StartTarget({"--program-edges", "3000", "--bus-log", busLog});
    CommandOutput("srec_cat -generate 0x1000 0x1100 -random -o " + image + " -intel");
    Choose(0, "Erase chip, program and verify");
    RunOverJtag();
    ASSERT_EQ(dialog.lines.back(), "Operation Ended Successfully");
    ASSERT_EQ(target->Stop(), 0);
    std::istringstream log(ReadWholeFile(busLog));
    std::map<unsigned, int> writes;
    std::string line, before;
    while (std::getline(log, line)) {
        unsigned address = 0;
        if (std::sscanf(line.c_str(), "W16 0x%X", &address) == 1 && address >= 0x1000 &&
            address < 0x1100) {
            ++writes[address];
            EXPECT_EQ(before, "W16 0x00000000 0xA0A0") << line;
        }
        before = line;
    }
    EXPECT_EQ(writes.size(), 0x80u);
    for (auto [address, count] : writes)
        EXPECT_EQ(count, 1) << std::hex << address;
}

// OpenOCD told to log nothing cannot report what its scans read: the driver fails instead of
// taking every word for 0.
TEST_F(JtagTargetTest, OpenOcdThatLogsNothingFailsTheAccess) {
    throughOpenOcd = true;
    StartTarget({});
    OpenOcdTclLink link;
    ASSERT_TRUE(link.Connect(openOcd->Address()));
    ASSERT_TRUE(link.Request("debug_level -1").has_value());
    CFlashProgrammerHciInterface engine([this] { return dir.Path().string(); }, nullptr,
                                        jtagDriver.get());
    EXPECT_FALSE(engine.OpenPort(MakePortSelection(PortType::Jtag, 0), ""));
    EXPECT_THAT(dialog.lines, ElementsAre("ERROR - Parallel port access."));
}

// A load outside the memory map aborts: the read fails, and no HEX file is left behind.
TEST_P(EachDriver, AnAbortDuringReadBackFailsWithoutAFile) {
    StartTarget({});
    std::string readBack = dir.File("aborted.hex");
    dialog.parameters.hexFileName = readBack;
    Configure({"Read"}, {{"Read", {Step("read", 0x00400000, 0x00400100)}}});
    RunOverJtag();
    std::size_t last = dialog.lines.size();
    ASSERT_GE(last, 2u);
    EXPECT_EQ(dialog.lines[last - 2], "ERROR - Memory access at 0x00400000 aborted.");
    EXPECT_EQ(dialog.lines.back(), "Operation failed");
    EXPECT_FALSE(std::filesystem::exists(readBack));
}

TEST_F(JtagTargetTest, WithoutACableTheLoopBackFails) {
    auto driver = std::make_unique<RecordingPortDriver>();
    driver->loopBack = false;
    jtagDriver = std::make_unique<BitbangJtagDriver>(std::move(driver));
    Choose(0, "Erase chip, program and verify");
    RunOverJtag();
    EXPECT_THAT(dialog.lines, ElementsAre("ERROR - Cable not detected.",
                                          "ERROR : Initialization failed!!!", "Operation failed"));
}

struct FaultCase {
    const char* name;
    std::vector<std::string> target;
    const char* sequence;
    std::vector<std::string> lastLines;
    std::size_t typeIndex = 0;
};

void PrintTo(const FaultCase& fault, std::ostream* os) {
    *os << fault.name;
}

class TargetFaults : public JtagTargetTest, public testing::WithParamInterface<FaultCase> {};

// Each fault ends the operation with its lines, well within the erase wait's time-out.
TEST_P(TargetFaults, EndTheOperationWithTheirLines) {
    const FaultCase& fault = GetParam();
    if (fault.target.empty()) {
        jtagDriver = std::make_unique<BitbangJtagDriver>(
            std::make_unique<RemoteBitbangPortDriver>(dir.File("nobody.sock")));
    } else {
        StartTarget(fault.target);
    }
    Choose(fault.typeIndex, fault.sequence);
    auto start = std::chrono::steady_clock::now();
    RunOverJtag();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    const auto& expected = fault.lastLines;
    ASSERT_GE(dialog.lines.size(), expected.size()) << testing::PrintToString(dialog.lines);
    EXPECT_EQ(std::vector<std::string>(dialog.lines.end() - expected.size(), dialog.lines.end()),
              expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TargetFaults,
    testing::Values(FaultCase{"NoDriverAccess",
                              {},
                              "Erase chip, program and verify",
                              {"ERROR - Parallel port access.", "ERROR : Initialization failed!!!",
                               "Operation failed"}},
                    FaultCase{"DeadTarget",
                              {"--fault", "tdo-stuck"},
                              "Erase chip, program and verify",
                              {"ERROR - Cannot access ARM.", "ERROR : Initialization failed!!!",
                               "Operation failed"}},
                    FaultCase{"CoreNeverHalts",
                              {"--fault", "never-halts"},
                              "Erase chip, program and verify",
                              {"ERROR - Cannot access ARM.", "ERROR : Initialization failed!!!",
                               "Operation failed"}},
                    FaultCase{"CoreNeverBackInDebugState",
                              {"--fault", "no-debug-reentry"},
                              "Erase chip, program and verify",
                              {"ERROR - Cannot access ARM.", "ERROR : Initialization failed!!!",
                               "Operation failed"}},
                    FaultCase{"EraseNeverEnds",
                              {"--erase-ms", "60000"},
                              "Erase sector 0 and program",
                              {"Timeout while waiting for response", "Error while erasing...",
                               "Operation failed"},
                              1}, // the 2 MB type waits one second for its boot sector
                    FaultCase{"EraseFails",
                              {"--fault", "erase-fails"},
                              "Erase chip, program and verify",
                              {"Error while erasing...", "Operation failed"}},
                    FaultCase{"TargetGoneWhileProgramming",
                              {"--fault", "drop-after=400000"},
                              "Erase sector 0 and program",
                              {"ERROR - Parallel port access.", "Operation failed"}}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

} // namespace
