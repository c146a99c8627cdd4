// Debian's OpenOCD running its own loaders on the simulated core: DCC downloads, the CRC of
// verify_image, the cfi driver's probe and its flash loader, single steps, and a loop of
// multiplies and swaps. Each result is read back from the target through Corvane's JTAG layer
// or the target's bus log, and OpenOCD's log is searched for the fallbacks it takes in silence.
// Each run prints the TCK edges and the queue flushes it took.
#include "tests/common/CommandOutput.h"
#include "tests/common/TempDir.h"
#include "tests/hardware/SimTargetSession.h"
#include "tests/hardware/TckEdgeRelay.h"
#include "tests/sim/SimTargetOpenOcdConfig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <regex>

using testing::HasSubstr;
using testing::Not;

namespace {

constexpr std::uint32_t kImageBytes = 0x10000;
constexpr std::uint32_t kRamImage = 0x00810000; // above the 64 KB work area at 0x00800000
constexpr unsigned kMclkPerTck = 8;
constexpr unsigned kWorkArea = 0x10000, kSmallWorkArea = 0x4000, kNoWorkArea = 0;

// A board whose flash erases in 2 ms and programs a word in 11 us of its 48 MHz clock.
const std::vector<std::string> kBoard = {"--access-edges", "0",  "--erase-us",     "2000",
                                         "--program-us",   "11", "--mclk-per-tck", "8"};

std::vector<std::uint8_t> RandomImage(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> image(kImageBytes);
    for (std::uint8_t& byte : image)
        byte = static_cast<std::uint8_t>(random());
    return image;
}

std::vector<std::uint32_t> Words(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint32_t> words(bytes.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i)
        for (unsigned b = 0; b < 4; ++b)
            words[i] |= std::uint32_t{bytes[4 * i + b]} << (8 * b);
    return words;
}

// The silent fallbacks: a DCC download that failed, a CRC that could not run on the core, and
// a loader without room; OpenOCD goes on the slow way and still exits 0.
void ExpectNoFallback(const std::string& log) {
    for (const char* fallback :
         {"DCC write failed", "error executing ARM crc algorithm", "not enough working area"})
        EXPECT_THAT(log, Not(HasSubstr(fallback))) << log;
}

class OpenOcdLoaders : public testing::Test {
  protected:
    void Start(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = kBoard;
        arguments.insert(arguments.end(), {"--bus-log", busLog});
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        target = std::make_unique<SimTargetProcess>(arguments);
        ASSERT_FALSE(target->Address().empty());
        relay = std::make_unique<TckEdgeRelay>(target->Address());
        ASSERT_FALSE(relay->Address().empty());
    }

    // OpenOCD through the edge-counting relay: init, halt, the commands, its flush count.
    // workAreaBytes: RAM at 0x00800000 for OpenOCD's loaders; 0 for none.
    std::string Run(const char* what, unsigned workAreaBytes,
                    const std::vector<std::string>& commands, bool succeeds = true) {
        std::string config = dir.File("loaders.cfg");
        WriteSimTargetLoaderConfig(config, relay->Address(), workAreaBytes);
        std::string line = "timeout 170 openocd -f " + config + " -c init -c halt";
        for (const std::string& command : commands)
            line += " -c '" + command + "'";
        long long before = relay->Edges();
        std::string log =
            CommandOutput(line + " -c 'echo \"flushes [flush_count]\"' -c shutdown 2>&1; "
                                 "echo exit=$?");
        edges = relay->Edges() - before;
        std::smatch match;
        long flushes = std::regex_search(log, match, std::regex("flushes ([0-9]+)"))
                           ? std::stol(match[1].str())
                           : -1;
        if (flushes >= 0)
            std::printf("  %-44s %10lld TCK edges %8ld queue flushes\n", what, edges, flushes);
        else // the commands stopped at an error before the count
            std::printf("  %-44s %10lld TCK edges\n", what, edges);
        EXPECT_THAT(log, HasSubstr(succeeds ? "exit=0" : "exit=1")) << log;
        return log;
    }

    // Memory as Corvane's JTAG layer reads it.
    std::vector<std::uint32_t> Read(std::uint32_t address, std::size_t words) {
        JtagSession corvane(target->Address());
        std::vector<std::uint32_t> seen(words);
        EXPECT_EQ(corvane.opened, 1);
        EXPECT_EQ(corvane.arm.ReadWords(address, seen.data(), static_cast<int>(words)), 1);
        return seen;
    }
    std::string WriteImage(const std::vector<std::uint8_t>& image, const std::string& name) {
        std::string path = dir.File(name);
        WriteWholeFile(path, std::string(image.begin(), image.end()));
        return path;
    }
    // Whole only once the target has stopped.
    bool BusLogHas(const std::string& line) {
        return ReadWholeFile(busLog).find(line) != std::string::npos;
    }

    TempDir dir;
    std::string busLog = dir.File("bus.log");
    std::unique_ptr<SimTargetProcess> target;
    std::unique_ptr<TckEdgeRelay> relay;
    long long edges = 0;
};

TEST_F(OpenOcdLoaders, LoadImageByDccAndVerifyImageByTheCrcOnTheCore) {
    Start();
    std::vector<std::uint8_t> image = RandomImage(1);
    std::string file = WriteImage(image, "ram.bin");
    std::string load = Run("load_image 64 KB (DCC downloads)", kWorkArea,
                           {"load_image " + file + " " + std::to_string(kRamImage) + " bin"});
    ExpectNoFallback(load);
    EXPECT_THAT(load, HasSubstr("downloaded 65536 bytes")) << load;
    EXPECT_EQ(Read(kRamImage, kImageBytes / 4), Words(image));

    std::string verify = Run("verify_image 64 KB (CRC on the core)", kWorkArea,
                             {"verify_image " + file + " " + std::to_string(kRamImage) + " bin"});
    ExpectNoFallback(verify);
    EXPECT_THAT(verify, HasSubstr("verified 65536 bytes")) << verify;
    EXPECT_THAT(verify, Not(HasSubstr("checksum mismatch"))) << verify;

    // One byte changed: the core's CRC tells.
    std::string changed = Run(
        "verify_image after one byte changed", kWorkArea,
        {"mwb " + std::to_string(kRamImage + 0x1234) + " " + std::to_string(image[0x1234] ^ 0x10),
         "verify_image " + file + " " + std::to_string(kRamImage) + " bin"},
        false);
    EXPECT_THAT(changed, HasSubstr("checksum mismatch")) << changed;

    // The download loop and the CRC loop were written to the work area.
    ASSERT_EQ(target->Stop(), 0);
    EXPECT_TRUE(BusLogHas("W32 0x00800000 0xEE101E10\n"));
    EXPECT_TRUE(BusLogHas("W32 0x00800000 0xE1A02000\n"));
}

// Sector 0 starts with zeros, so only an erase lets the image in. The board's time passes only
// as the cable clocks, and each loader run must end within OpenOCD's 10 s of wall time, in a
// sanitizer build too: so a 16 KB work area (8 KB buffers), a 1.5 MHz cable (32 core clocks a
// TCK) and a 2 us word program, which the loader still polls for several turns of its loop.
TEST_F(OpenOcdLoaders, ProbesTheCfiBankAndWritesAnImageWithItsLoader) {
    std::string zeros = dir.File("zeros.hex");
    CommandOutput("srec_cat -generate 0 0x100 -constant 0 -o " + zeros + " -intel");
    Start({"--load-hex", zeros, "--mclk-per-tck", "32", "--program-us", "2"});
    std::string probe = Run("flash probe", kSmallWorkArea, {"flash probe 0", "flash info 0"});
    EXPECT_THAT(probe, HasSubstr("flash 'cfi' found at 0x00000000")) << probe;
    EXPECT_THAT(probe, HasSubstr("# 15: 0x000f0000 (0x10000 64kB)")) << probe;
    EXPECT_THAT(probe, HasSubstr("qry: 'QRY', pri_id: 0x0002")) << probe;

    std::vector<std::uint8_t> image = RandomImage(2);
    std::string write =
        Run("flash write_image erase 64 KB (16 KB work area)", kSmallWorkArea,
            {"flash write_image erase " + WriteImage(image, "flash.bin") + " 0 bin"});
    ExpectNoFallback(write);
    EXPECT_THAT(write, HasSubstr("wrote 65536 bytes")) << write;
    EXPECT_THAT(write, Not(HasSubstr("flash write block failed"))) << write;
    EXPECT_EQ(Read(0, kImageBytes / 4), Words(image));
}

TEST_F(OpenOcdLoaders, WritesAnImageWithoutAWorkAreaWordByWord) {
    std::string zeros = dir.File("zeros.hex");
    CommandOutput("srec_cat -generate 0 0x100 -constant 0 -o " + zeros + " -intel");
    Start({"--load-hex", zeros});
    std::vector<std::uint8_t> image = RandomImage(3);
    std::string write =
        Run("flash write_image erase 64 KB (no work area)", kNoWorkArea,
            {"flash write_image erase " + WriteImage(image, "flash.bin") + " 0 bin"});
    EXPECT_THAT(write, HasSubstr("wrote 65536 bytes")) << write;
    EXPECT_EQ(Read(0, kImageBytes / 4), Words(image));
}

// MOV r0,#1; ADD r0,r0,#2; ADD r0,r0,#4; B . in RAM, stepped from its start.
TEST_F(OpenOcdLoaders, StepsOneInstructionAtATime) {
    Start();
    std::string log =
        Run("step x 4", kNoWorkArea,
            {"mww 0x800000 0xe3a00001", "mww 0x800004 0xe2800002", "mww 0x800008 0xe2800004",
             "mww 0x80000c 0xeafffffe", "reg pc 0x800000", "step", "reg pc", "reg r0", "step",
             "step", "reg pc", "reg r0", "step", "reg pc"});
    std::vector<std::string> seen;
    std::regex value("(pc|r0) \\(/32\\): (0x[0-9a-f]+)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), value);
         it != std::sregex_iterator(); ++it)
        seen.push_back((*it)[1].str() + "=" + (*it)[2].str());
    EXPECT_EQ(seen, (std::vector<std::string>{"pc=0x00800000", "pc=0x00800004", "r0=0x00000001",
                                              "pc=0x0080000c", "r0=0x00000007", "pc=0x0080000c"}))
        << log;
}

// At 0x800000: MOV r1,#6; MOV r2,#7; MOV r5,#0x800000; ADD r5,r5,#0x100; MOV r3,#0; then the
// loop MUL r4,r1,r2; SWP r6,r4,[r5]; ADD r3,r3,#1; B loop, which takes 2 + 4 + 1 + 3 core
// clocks a turn. The core runs while OpenOCD clocks 20,000 TCK in Run-Test/Idle and polls.
TEST_F(OpenOcdLoaders, RunsALoopOfMultipliesAndSwapsOnItsOwnClock) {
    Start();
    const std::uint32_t program[] = {0xE3A01006, 0xE3A02007, 0xE3A05502, 0xE2855C01, 0xE3A03000,
                                     0xE0040291, 0xE1056094, 0xE2833001, 0xEAFFFFFB};
    std::vector<std::string> commands = {"mww 0x800100 0x11223344"};
    for (std::size_t i = 0; i < std::size(program); ++i)
        commands.push_back("mww " + std::to_string(0x800000 + 4 * i) + " " +
                           std::to_string(program[i]));
    commands.insert(commands.end(), {"resume 0x800000", "runtest 20000", "halt", "reg r3", "reg r4",
                                     "reg r6", "mdw 0x800100"});
    std::string log = Run("MUL/SWP loop, runtest 20000", kNoWorkArea, commands);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, std::regex("r3 \\(/32\\): (0x[0-9a-f]+)"))) << log;
    long long turns = std::stoll(match[1].str(), nullptr, 16);
    std::printf("  %lld turns of the loop\n", turns);
    // At least the turns of the 20,000 TCK alone, at most those of every edge of the run.
    EXPECT_GE(turns, 20000LL * kMclkPerTck / 10);
    EXPECT_LE(turns, edges * kMclkPerTck / 10);
    EXPECT_THAT(log, HasSubstr("r4 (/32): 0x0000002a")) << log;
    EXPECT_THAT(log, HasSubstr("r6 (/32): 0x0000002a")) << log; // the last turn swapped 42 for 42
    EXPECT_THAT(log, HasSubstr("0x00800100: 0000002a")) << log;
}

} // namespace
