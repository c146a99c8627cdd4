// corvane-sim-board as a process, driven through CSerialPort on its pseudo-terminal.
#include "tests/sim/SimBoardProcess.h"
#include "tests/common/TempDir.h"
#include "tests/sim/HciLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace {

using Bytes = std::vector<std::uint8_t>;
// Where families 4, 6 and 7 show the flash to block reads; programming uses plain flash addresses
// on each family.
constexpr std::uint32_t kOffsetFlashReadBase = 0x00100000;

// The order of the members matters: process is built first, since link opens the path it reports,
// and it is destroyed last, after the link has closed.
struct Board {
    explicit Board(const std::vector<std::string>& arguments)
        : process(arguments), link(process.PortPath()) {}
    SimBoardProcess process;
    HciLink link;
};

std::vector<std::string> FamilyArguments(unsigned family, unsigned major, unsigned minor,
                                         std::vector<std::string> more = {}) {
    std::vector<std::string> arguments{"--family", std::to_string(family),
                                       "--major",  std::to_string(major),
                                       "--minor",  std::to_string(minor)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// The opcode is compared too, so that a late answer to an earlier command is not taken for this
// one's.
bool AnsweredWell(const std::optional<HciEvent>& event, std::uint16_t opcode) {
    return event && event->AnsweredWell() && event->Opcode() == opcode;
}

// The start step the engine uses for each family, after a (token) loader upload.
void StartLoader(HciLink& link, unsigned family, unsigned major, unsigned minor) {
    // An ASSERT in a helper leaves only the helper; the calling test goes on, and its own checks
    // run against a board whose loader was not started.
    ASSERT_TRUE(
        AnsweredWell(link.Command(0xFF05, WriteBlockParams(0x03007FB0, {1, 2, 3, 4})), 0xFF05));
    // This one version is started by a patch instead of a jump: three memory writes, the last of
    // which stores the address of the uploaded block, and then command 0xFF10.
    if (family == 2 && major == 1 && minor == 56) {
        ASSERT_TRUE(
            AnsweredWell(link.Command(0xFF03, WriteMemoryParams(0x01000000, 0x000265C8)), 0xFF03));
        ASSERT_TRUE(AnsweredWell(link.Command(0xFF03, WriteMemoryParams(0x01000030, 1)), 0xFF03));
        ASSERT_TRUE(
            AnsweredWell(link.Command(0xFF03, WriteMemoryParams(0x03007FCC, 0x03007FB0)), 0xFF03));
        ASSERT_TRUE(AnsweredWell(link.Command(0xFF10, {0x00}), 0xFF10));
    } else if (family == 2 || family == 3) {
        // For family 2 the target is the upload address 0x03007FB0 plus 1.
        std::uint32_t target = family == 2 ? 0x03007FB1 : 0x030069B1;
        ASSERT_TRUE(AnsweredWell(link.Command(0xFF83, GotoParams(target)), 0xFF83));
    } else if (family >= 4 && family <= 7) {
        // Sent without reading, as Command would wait out its time-out for an answer that does not
        // come. Family 31 matches no branch and needs no start step.
        ASSERT_TRUE(link.Send(0xFF83, GotoParams(0x00086001))); // no answer to this one
    }
}

// Writes the two unlock cycles and then the command word, each as a register write with its own
// answer. An erase takes two calls: one for 0x8080 and one for the word that says what to erase.
void Unlock(HciLink& link, std::uint32_t address, std::uint16_t command) {
    for (auto [at, value] : {std::pair<std::uint32_t, std::uint16_t>{0xAAAA, 0xAAAA},
                             {0x5554, 0x5555},
                             {address, command}})
        ASSERT_TRUE(AnsweredWell(link.Command(0xFF01, WriteRegisterParams(at, value)), 0xFF01));
}

// A refused or missing answer gives an empty vector, so comparing the result with the expected
// bytes also catches a failed read.
Bytes ReadBlock(HciLink& link, std::uint32_t address, std::uint8_t count) {
    std::optional<HciEvent> answer = link.Command(0xFF04, ReadBlockParams(address, count));
    return AnsweredWell(answer, 0xFF04) ? answer->Returned() : Bytes();
}

// Steps of 7 modulo 256 do not repeat within 256 bytes, so a shifted or swapped byte shows.
// Pattern(8, 0x10) starts 0x10, 0x17, 0x1E.
Bytes Pattern(std::size_t count, std::uint8_t seed) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

struct Family {
    unsigned family, major, minor;
};
// Family 2 is there twice because 1.56 starts by the patch and 1.55 by a jump. Family 31 serves
// the flash without a loader, and 127 is the largest minor.
const Family kFamilies[] = {{2, 1, 56}, {2, 1, 55}, {3, 1, 20}, {4, 2, 56},
                            {5, 3, 1},  {6, 1, 0},  {7, 4, 99}, {31, 7, 127}};

TEST(SimBoardProcess, AnswersResetAndVersionForEachFamily) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.family);
        Board board(FamilyArguments(f.family, f.major, f.minor));
        ASSERT_TRUE(board.link.IsOpen());
        std::optional<HciEvent> reset = board.link.Command(0x0C03);
        ASSERT_TRUE(reset);
        EXPECT_EQ(reset->code, 0x0E);
        EXPECT_EQ(reset->params, (Bytes{0x01, 0x03, 0x0C, 0x00}));

        std::optional<HciEvent> version = board.link.Command(0x1001);
        ASSERT_TRUE(AnsweredWell(version, 0x1001));
        // Credit, opcode and status take four bytes, and eight bytes of version data follow. The
        // version word is the last two, low byte first.
        ASSERT_EQ(version->params.size(), 12u);
        unsigned word = version->params[10] | version->params[11] << 8;
        EXPECT_EQ((word & 0x7C00) >> 10, f.family);
        EXPECT_EQ((word & 0x0380) >> 7, f.major);
        EXPECT_EQ(word & 0x007F, f.minor);
    }
    Board byWord({"--version-word", "0x08B8"});
    std::optional<HciEvent> version = byWord.link.Command(0x1001);
    ASSERT_TRUE(AnsweredWell(version, 0x1001));
    EXPECT_EQ(version->params[10], 0xB8);
    EXPECT_EQ(version->params[11], 0x08);
}

TEST(SimBoardProcess, ServesTheFlashOnlyOnceTheFamilysLoaderRuns) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.family);
        Board board(FamilyArguments(f.family, f.major, f.minor));
        ASSERT_TRUE(AnsweredWell(board.link.Command(0x0C03), 0x0C03));
        std::optional<HciEvent> early = board.link.Command(0xFF04, ReadBlockParams(0, 2));
        ASSERT_TRUE(early);
        // Before the loader runs the read must still be answered, but with an error status, except
        // on family 31.
        EXPECT_EQ(early->Status() == 0, f.family == 31);

        // The read after this checks only the number of bytes, so one address does for each
        // family, whether or not its flash is seen there.
        StartLoader(board.link, f.family, f.major, f.minor);
        // The first answer after a jump is this read's: the jump itself got none.
        EXPECT_EQ(ReadBlock(board.link, kOffsetFlashReadBase, 2).size(), 2u);
    }
}

TEST(SimBoardProcess, RefusesAStartStepThatDoesNotFitTheRom) {
    struct Case {
        const char* name;
        Family family;
        bool upload;
        std::function<std::optional<HciEvent>(HciLink&)> start;
    };
    // The address is captured by value, since the returned function runs long after this call has
    // ended.
    auto gotoAddress = [](std::uint32_t address) {
        return [address](HciLink& link) { return link.Command(0xFF83, GotoParams(address)); };
    };
    const Case cases[] = {
        {"version 1.56 needs the patch", {2, 1, 56}, true, gotoAddress(0x03007FB1)},
        {"patch without its writes",
         {2, 1, 56},
         true,
         [](HciLink& link) { return link.Command(0xFF10, {0x00}); }},
        {"patch on another version",
         {2, 1, 55},
         true,
         [](HciLink& link) { return link.Command(0xFF10, {0x00}); }},
        {"no loader uploaded", {3, 1, 20}, false, gotoAddress(0x030069B1)},
        {"another family's address", {3, 1, 20}, true, gotoAddress(0x03007FB1)},
        {"wrong jump target", {4, 2, 56}, true, gotoAddress(0x00086000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board(FamilyArguments(c.family.family, c.family.major, c.family.minor));
        if (c.upload) {
            // One byte anywhere in this RAM is enough to count as an upload, so the refusal that
            // follows is down to the start step alone.
            ASSERT_TRUE(AnsweredWell(board.link.Command(0xFF05, WriteBlockParams(0x03000000, {1})),
                                     0xFF05));
        }
        std::optional<HciEvent> answer = c.start(board.link);
        // A refused jump is answered, even on family 4, where a jump that succeeds is not.
        ASSERT_TRUE(answer);
        EXPECT_NE(answer->Status(), 0);
        // The refused step must also leave the flash commands closed. Address 0 would be readable
        // only with a running loader.
        std::optional<HciEvent> read = board.link.Command(0xFF04, ReadBlockParams(0, 2));
        ASSERT_TRUE(read);
        EXPECT_NE(read->Status(), 0);
    }
}

TEST(SimBoardProcess, HoldsBackTheWaitFlashBusyAnswerWhileAChipEraseRuns) {
    Board board(FamilyArguments(31, 1, 0, {"--erase-time-ms", "1500"}));
    // Clears two bytes first; otherwise the 0xFF read at the end would prove nothing about the
    // erase.
    ASSERT_TRUE(AnsweredWell(board.link.Command(0xFFE1, ProgramParams(0x40, {0, 0})), 0xFFE1));
    Unlock(board.link, 0xAAAA, 0x8080);
    Unlock(board.link, 0xAAAA, 0x1010);
    // Sent without waiting: the erase lasts 1500 ms, longer than one read time-out. The raw read
    // uses up the first second and has to stay empty, and ReadEvent then meets the answer about
    // half a second later.
    ASSERT_TRUE(board.link.Send(0xFFE0));
    std::optional<Bytes> during = board.link.ReadRaw(3);
    ASSERT_TRUE(during);
    EXPECT_TRUE(during->empty()); // nothing within the first second
    EXPECT_TRUE(AnsweredWell(board.link.ReadEvent(), 0xFFE0));
    EXPECT_EQ(ReadBlock(board.link, 0x40, 2), (Bytes{0xFF, 0xFF}));
    // Not busy any more: answered at once.
    EXPECT_TRUE(AnsweredWell(board.link.Command(0xFFE0), 0xFFE0));
}

TEST(SimBoardProcess, SectorEraseOnTheTwoMegabyteFlashClearsOneSector) {
    Board board(FamilyArguments(31, 1, 0, {"--flash-size", "2M", "--erase-time-ms", "100"}));
    Bytes data = Pattern(8, 0x10);
    // The first bytes of two neighbouring sectors and the last eight bytes of the flash, 0x1FFFF8
    // to 0x1FFFFF.
    for (std::uint32_t address : {0x150000u, 0x160000u, 0x1FFFF8u})
        ASSERT_TRUE(AnsweredWell(board.link.Command(0xFFE1, ProgramParams(address, data)), 0xFFE1));
    Unlock(board.link, 0xAAAA, 0x8080);
    // Any address inside the sector will do: 0x154321 selects the 64 KB from 0x150000 to 0x15FFFF.
    Unlock(board.link, 0x154321, 0x3030);
    // The answer comes when the erase is over, so the reads below do not meet a busy chip.
    EXPECT_TRUE(AnsweredWell(board.link.Command(0xFFE0), 0xFFE0));
    EXPECT_EQ(ReadBlock(board.link, 0x150000, 8), Bytes(8, 0xFF));
    EXPECT_EQ(ReadBlock(board.link, 0x160000, 8), data);
    EXPECT_EQ(ReadBlock(board.link, 0x1FFFF8, 8), data);
}

TEST(SimBoardProcess, ProgramsOnlyWithAGoodChecksumAndOnlyClearingBits) {
    Board board(FamilyArguments(31, 1, 0));
    Bytes data{0x01, 0x02, 0xF0, 0x0F};
    std::optional<HciEvent> spoilt = board.link.Command(0xFFE1, ProgramParams(0x1000, data, true));
    ASSERT_TRUE(spoilt);
    // The refusal still names the command, so a host can match it to what it sent.
    EXPECT_EQ(spoilt->Opcode(), 0xFFE1);
    EXPECT_NE(spoilt->Status(), 0);
    // The checksum is judged before anything is written, so the cells are still erased.
    EXPECT_EQ(ReadBlock(board.link, 0x1000, 4), Bytes(4, 0xFF));

    EXPECT_TRUE(AnsweredWell(board.link.Command(0xFFE1, ProgramParams(0x1000, data)), 0xFFE1));
    EXPECT_EQ(ReadBlock(board.link, 0x1000, 4), data);

    // Turning 0x01 into 0x03 would need bit 1 to rise from 0 to 1, which only an erase can do. The
    // cell keeps 0x01 & 0x03 = 0x01.
    std::optional<HciEvent> rising = board.link.Command(0xFFE1, ProgramParams(0x1000, {3, 2}));
    ASSERT_TRUE(rising);
    EXPECT_NE(rising->Status(), 0);
    EXPECT_EQ(ReadBlock(board.link, 0x1000, 2), (Bytes{0x01, 0x02}));
}

TEST(SimBoardProcess, ReadsTheFlashAtTheFamilysOffset) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.family);
        std::uint32_t offset =
            f.family == 4 || f.family == 6 || f.family == 7 ? kOffsetFlashReadBase : 0;
        Board board(FamilyArguments(f.family, f.major, f.minor));
        StartLoader(board.link, f.family, f.major, f.minor);
        // Seeded with the family number, so that each board gets data of its own.
        Bytes data = Pattern(200, static_cast<std::uint8_t>(f.family));
        ASSERT_TRUE(AnsweredWell(board.link.Command(0xFFE1, ProgramParams(0x2000, data)), 0xFFE1));
        EXPECT_EQ(ReadBlock(board.link, 0x2000 + offset, 200), data);
        if (offset != 0) {
            // On these families the plain address leads to RAM that reads as zero, so a host that
            // forgets the offset gets wrong data and no error.
            EXPECT_EQ(ReadBlock(board.link, 0x2000, 8), Bytes(8, 0x00)); // RAM, not the flash
        }
    }
}

// Returns the command's standard output, zero bytes included. A command that cannot be run or
// exits with an error gives an empty string, which the caller sees as a wrong image size.
std::string RunToText(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[65536];
        while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
            output.append(chunk, n);
        if (pclose(pipe) != 0)
            output.clear();
    }
    return output;
}

TEST(SimBoardProcess, DumpsTheFlashAsIntelHexInImageByteOrderOnExit) {
    TempDir dir;
    std::string dump = dir.File("flash.hex");
    Board board(FamilyArguments(31, 1, 0, {"--dump", dump}));
    // 0x1FFE0 + 64 = 0x20020, so the second block needs a new upper address in the middle of the
    // Intel HEX file.
    Bytes low = Pattern(200, 1), across = Pattern(64, 9); // the second crosses 0x20000
    ASSERT_TRUE(AnsweredWell(board.link.Command(0xFFE1, ProgramParams(0x0, low)), 0xFFE1));
    ASSERT_TRUE(AnsweredWell(board.link.Command(0xFFE1, ProgramParams(0x1FFE0, across)), 0xFFE1));
    // The dump is written as the board exits, so the file can be read only after this.
    EXPECT_EQ(board.process.Stop(), 0);

    std::string image = RunToText("srec_cat '" + dump + "' -intel -o - -binary");
    ASSERT_EQ(image.size(), 1u << 20);
    std::string expected(1u << 20, '\xFF');
    // Sent little-endian words; images hold them high byte first.
    for (auto [address, data] : {std::pair{0x0u, low}, std::pair{0x1FFE0u, across}})
        for (std::size_t i = 0; i < data.size(); ++i)
            expected[address + (i ^ 1)] = static_cast<char>(data[i]);
    // Compared as a bool, so that a mismatch does not print two images of a megabyte each.
    EXPECT_TRUE(image == expected);
    std::string text = ReadWholeFile(dump);
    // A type 04 record setting the upper 16 address bits to 0x0002. Its bytes add up to 0x08,
    // hence the checksum 0xF8.
    EXPECT_NE(text.find(":020000040002F8\r\n"), std::string::npos);
    // The end-of-file record is 11 characters plus CR and LF, and nothing may follow it.
    EXPECT_EQ(text.substr(text.size() - 13), ":00000001FF\r\n");
}

TEST(SimBoardProcess, LinkLeadsToTheBoardUntilItEnds) {
    TempDir dir;
    std::string link = dir.File("board");
    SimBoardProcess process({"--link", link});
    HciLink viaLink(link);
    ASSERT_TRUE(viaLink.IsOpen());
    EXPECT_TRUE(AnsweredWell(viaLink.Command(0x0C03), 0x0C03));
    // The link names the same pseudo-terminal that the board printed on its first line.
    EXPECT_EQ(std::filesystem::read_symlink(link), process.PortPath());
    EXPECT_EQ(process.Stop(), 0);
    // The board takes its link away when SIGTERM ends it, so no dangling name stays behind.
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

TEST(SimBoardProcess, PacesItsAnswersAtTheLineRate) {
    Board board(FamilyArguments(31, 1, 0, {"--pace"}));
    // One read is 216 bytes or 2160 bits, 18.75 ms, so ten must take at least 0.1875 s. Only this
    // lower limit is checked, as a busy machine may take longer.
    constexpr int kReads = 10;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kReads; ++i)
        ASSERT_EQ(ReadBlock(board.link, 0, 200).size(), 200u);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Each read: 9 command bytes and 207 answer bytes of 10 bits at 115200 baud.
    EXPECT_GE(seconds, kReads * (9 + 207) * 10 / 115200.0);
}

} // namespace
