// corvane-sim-target as a program: its sockets, faults and dump, and OpenOCD driving it.
#include "datafiles/CFlashProgrammerHexFile.h"
#include "tests/common/CommandOutput.h"
#include "tests/common/TempDir.h"
#include "tests/sim/SimBoardProcess.h"
#include "tests/sim/SimTargetOpenOcdConfig.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const std::string kTarget = CORVANE_SIM_TARGET_PATH;
// An empty path means that OpenOCD was not found, and the SimTargetOpenOcd tests then skip
// themselves.
const std::string kOpenOcd = OPENOCD_PATH;

// Reset, Run-Test/Idle, Shift-DR, then the IDCODE shifted out with a TDO sample before each
// rising edge.
const std::string kReadIdCode = [] {
    // In remote_bitbang a digit is TCK * 4 + TMS * 2 + TDI, so "26" is one clock with TMS high and
    // "04" one with TMS low. Five of the first reach Test-Logic-Reset from any state, which also
    // selects IDCODE, so no instruction scan is needed. The preamble is 19 bytes long, the r
    // included; the drop-after test counts on that.
    std::string bytes = "r262626262604260404";
    // Each bit is sampled while TCK is low, after the falling edge that puts it on TDO. The last
    // one clocks with TMS high, because leaving Shift-DR coincides with shifting bit 31.
    for (int bit = 0; bit < 32; ++bit)
        bytes += bit == 31 ? "2R6" : "0R4";
    // One more clock with TMS high goes from Exit1-DR to Update-DR, then TCK is left low.
    return bytes + "260";
}();

// JTAG shifts the least significant bit first, so reply 0 becomes bit 0: "1011" gives 0xD. Replies
// past 32 are ignored and missing ones read as 0, so a short exchange shows up as a wrong word,
// not as an error.
std::uint32_t BitsToWord(const std::string& replies) {
    std::uint32_t word = 0;
    for (std::size_t bit = 0; bit < replies.size() && bit < 32; ++bit)
        word |= std::uint32_t{replies[bit] == '1'} << bit;
    return word;
}

// One client connection to the target, with every wait bounded.
class Client {
  public:
    explicit Client(const std::string& address) {
        if (address.starts_with("unix:")) {
            sockaddr_un un{};
            un.sun_family = AF_UNIX;
            std::string path = address.substr(5);
            // Copying at most size - 1 bytes into the zeroed structure keeps the path terminated.
            path.copy(un.sun_path, sizeof un.sun_path - 1);
            fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
            connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&un), sizeof un) == 0;
        } else {
            sockaddr_in in{};
            in.sin_family = AF_INET;
            in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            in.sin_port = htons(static_cast<std::uint16_t>(std::stoi(address.substr(10))));
            fd_ = socket(AF_INET, SOCK_STREAM, 0);
            connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0;
        }
    }
    ~Client() { close(fd_); }
    bool Connected() const { return connected_; }

    // Sends the bytes and reads up to count replies; fewer when the target closes or stalls.
    std::string Exchange(const std::string& bytes, std::size_t count) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; a SIGPIPE would
        // end the whole test program.
        if (send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size()))
            return {};
        std::string replies;
        char chunk[256];
        // A count of 0 skips the loop, which makes the call a plain send. The result can be longer
        // than count, since a read appends whatever has arrived, up to 256 bytes.
        while (replies.size() < count) {
            pollfd entry{fd_, POLLIN, 0};
            // The 5 s limit applies to each wait for data, not to the whole exchange.
            if (poll(&entry, 1, 5000) <= 0)
                break;
            ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n <= 0)
                break;
            replies.append(chunk, static_cast<std::size_t>(n));
        }
        return replies;
    }
    // True when the target has closed the connection.
    bool Closed() {
        // End of stream makes the socket readable with a read of 0 bytes. Replies still unread
        // would give 1 instead, so collect them with Exchange first.
        pollfd entry{fd_, POLLIN, 0};
        char c;
        return poll(&entry, 1, 5000) == 1 && read(fd_, &c, 1) == 0;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

std::string AddressOf(const SimBoardProcess& target) {
    const std::string prefix = "remote_bitbang ";
    const std::string& line = target.PortPath();
    return line.starts_with(prefix) ? line.substr(prefix.size()) : std::string{};
}

// The two argument sets spell the same IDCODE with and without 0x and in either case, so both
// option forms must parse to 0x1F0F0F0F.
TEST(SimTargetProcess, ServesOneClientAfterAnotherOnTcpAndUnixSockets) {
    TempDir dir;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--port", "0", "--idcode", "1f0f0f0f"},
          std::vector<std::string>{"--unix", dir.File("target.sock"), "--idcode", "0x1F0F0F0F"}}) {
        SimBoardProcess target(arguments, kTarget);
        // Port 0 lets the system choose a free port, so the address has to come from the target's
        // own output.
        std::string address = AddressOf(target);
        ASSERT_FALSE(address.empty()) << target.PortPath();
        EXPECT_TRUE(address.starts_with(arguments[0] == "--unix" ? "unix:" : "127.0.0.1:"));
        for (int client = 0; client < 2; ++client) {
            Client link(address);
            ASSERT_TRUE(link.Connected());
            EXPECT_EQ(BitsToWord(link.Exchange(kReadIdCode, 32)), 0x1F0F0F0Fu);
            // Q ends this client's session but not the process: the second turn of the loop
            // connects to the same target, and only Stop ends it.
            link.Exchange("Q", 0);
            EXPECT_TRUE(link.Closed());
        }
        EXPECT_EQ(target.Stop(), 0);
    }
}

TEST(SimTargetProcess, FaultsSpoilTdoOrDropTheConnection) {
    SimBoardProcess stuck({"--fault", "tdo-stuck"}, kTarget);
    Client stuckLink(AddressOf(stuck));
    // Comparing whole strings checks the count as well: a stuck TDO must still answer all 32
    // samples.
    EXPECT_EQ(stuckLink.Exchange(kReadIdCode, 32), std::string(32, '0'));

    // Each connection is dropped after 22 bytes: the reply to the one R among them (IDCODE bit
    // 0), then the end; the next client is served the same way.
    SimBoardProcess dropping({"--fault", "drop-after=22"}, kTarget);
    // The 22 bytes are the 19 of the preamble and one "0R4". Bit 0 of an IDCODE is fixed at 1 by
    // the JTAG standard, hence the single reply "1".
    for (int client = 0; client < 2; ++client) {
        Client link(AddressOf(dropping));
        EXPECT_EQ(link.Exchange(kReadIdCode, 32), "1");
        EXPECT_TRUE(link.Closed());
    }
}

TEST(SimTargetProcess, RejectsBadOptionsAndBadImagesWithReasons) {
    TempDir dir;
    // The data record adds up to 0xAE, so its checksum would have to be 52; AA makes it fail on
    // the sum alone.
    WriteWholeFile(dir.File("bad.hex"), ":0400000011223344AA\r\n:00000001FF\r\n");
    // The extended address record sets the upper half to 0x0010, which puts the data at
    // 0x00100000, the first byte after the 1 MB flash. Both checksums are right, so the address is
    // the only ground for refusal.
    WriteWholeFile(dir.File("far.hex"), ":020000040010EA\r\n:020000001122CB\r\n:00000001FF\r\n");
    // Each entry pairs an option string with a piece of the message it must produce. The IDCODE
    // case fails because its bit 0 is 0, and port 70000 does not fit in 16 bits.
    const std::pair<std::string, std::string> cases[] = {
        {"--idcode 0x3F0F0F0E", "bad value"},
        {"--port 70000", "bad value"},
        {"--flash-size 32K", "--flash-size"},
        {"--sector-size 100", "--sector-size"},
        {"--fault melt", "bad value"},
        {"--port 0 --unix /tmp/x", "either"},
        {"--speed 3", "unknown option"},
        {"--erase-ms", "needs a value"},
        {"--access-edges -1", "bad value"},
        {"--mclk-hz 0", "bad value"},
        {"--mclk-per-tck 0 --program-us 10", "need the core's own clock"},
        {"--load-hex " + dir.File("bad.hex"), "wrong checksum"},
        {"--load-hex " + dir.File("far.hex"), "beyond the flash"},
        {"--load-hex " + dir.File("none.hex"), "cannot open"},
    };
    for (const auto& [arguments, reason] : cases) {
        // The shell adds the exit status to the same text as the error output, so one string
        // serves both checks. Any status but 0 counts as a refusal.
        std::string output = CommandOutput(kTarget + " " + arguments + " 2>&1; echo exit=$?");
        EXPECT_NE(output.find(reason), std::string::npos) << arguments << ": " << output;
        EXPECT_EQ(output.find("exit=0"), std::string::npos) << arguments;
    }
    EXPECT_NE(CommandOutput(kTarget + " --help").find("--load-hex"), std::string::npos);
}

// Flash words as a HEX image holds them: each 16-bit halfword high byte first.
std::string ImageRecord(std::uint16_t address, const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t word : words)
        for (std::uint16_t half : {std::uint16_t(word), std::uint16_t(word >> 16)})
            bytes.insert(bytes.end(), {std::uint8_t(half >> 8), std::uint8_t(half)});
    // The record type is 0 and adds nothing to the sum. Narrowing to 8 bits keeps the sum modulo
    // 256, as the format wants.
    std::uint8_t sum = std::uint8_t(bytes.size() + (address >> 8) + address);
    char field[16];
    std::snprintf(field, sizeof field, ":%02zX%04X00", bytes.size(), address);
    std::string line = field;
    for (std::uint8_t byte : bytes) {
        std::snprintf(field, sizeof field, "%02X", byte);
        line += field;
        sum = std::uint8_t(sum + byte);
    }
    // The negated sum makes all bytes of the record add up to 0 modulo 256; for the example above,
    // 0xFC gives 04.
    std::snprintf(field, sizeof field, "%02X\r\n", std::uint8_t(-sum));
    return line + field;
}

// The dumped image, read back with the engine's own record reader.
std::map<std::uint32_t, std::uint8_t> ReadImage(const std::string& path) {
    std::map<std::uint32_t, std::uint8_t> image;
    CFlashProgrammerHexFile file;
    if (!file.Open(path, "rb"))
        return image;
    std::array<std::uint8_t, CFlashProgrammerHexFile::kMaxRecordBytes> data{};
    std::uint8_t count = 0;
    std::uint32_t address = 0;
    while (file.ReadRecord(data, count, address) == HEX_RECORD_OK)
        for (std::uint8_t i = 0; i < count; ++i)
            image[address + i] = data[i];
    return image;
}

// Each command is wrapped in single quotes for the shell, so it must not contain one itself; Tcl
// brackets and braces pass through untouched. A run that hangs is ended after 60 s, and the exit
// line then shows a status other than 0.
std::string RunOpenOcd(const std::string& config, const std::vector<std::string>& commands) {
    std::string line = "timeout 60 " + kOpenOcd + " -f " + config;
    for (const std::string& command : commands)
        line += " -c '" + command + "'";
    return CommandOutput(line + " 2>&1; echo exit=$?");
}

// Runs one OpenOCD session through halt, memory access, flash programming and resume, then checks
// the same facts from three sides: OpenOCD's log, the dumped flash and the bus log.
TEST(SimTargetOpenOcd, HaltsReadsWritesResumesAndProgramsFlash) {
    if (kOpenOcd.empty())
        GTEST_SKIP() << "openocd is not installed";
    TempDir dir;
    // At 0 a branch to 0x40, where the core loops; data words at 0x100.
    WriteWholeFile(dir.File("image.hex"),
                   ImageRecord(0x0000, {0xEA00000E}) + ImageRecord(0x0040, {0xEAFFFFFE}) +
                       ImageRecord(0x0100, {0x11223344, 0xA5A55A5A}) + ":00000001FF\r\n");
    SimBoardProcess target({"--port", "0", "--load-hex", dir.File("image.hex"), "--dump-hex",
                            dir.File("dump.hex"), "--bus-log", dir.File("bus.log")},
                           kTarget);
    std::string address = AddressOf(target);
    ASSERT_TRUE(address.starts_with("127.0.0.1:")) << target.PortPath();
    WriteSimTargetOpenOcdConfig(dir.File("sim.cfg"), address);
    // The writes to 0xAAAA and 0x5554 are the flash's unlock and program commands. On a 16-bit bus
    // with two x8 chips, a byte address is twice the chip's own, so these reach 0x5555 and 0x2AAA,
    // and each command byte is doubled to address both chips at once.
    std::string log =
        RunOpenOcd(dir.File("sim.cfg"),
                   {"init", "halt", "reg pc", "mdw 0x100 2", "mdh 0x102 2",
                    "mww 0x800000 0x12345678", "mwh 0x800006 0xbeef", "mdw 0x800000 2",
                    "mwh 0xaaaa 0xaaaa", "mwh 0x5554 0x5555", "mwh 0xaaaa 0xa0a0",
                    "mwh 0x200 0x1234", "mdh 0x200 1", "resume", "halt", "reg pc", "shutdown"});
    EXPECT_NE(log.find("exit=0"), std::string::npos) << log;
    EXPECT_NE(log.find("tap/device found: 0x3f0f0f0f"), std::string::npos) << log;
    EXPECT_NE(log.find("Embedded ICE version 1"), std::string::npos) << log;
    // The core is little-endian, so the halfword at 0x102 is the upper half of 0x11223344, and
    // 0xBEEF written at 0x800006 shows as the upper half of the word at 0x800004.
    const char* expected[] = {"0x00000100: 11223344 a5a55a5a", "0x00000102: 1122 5a5a",
                              "0x00800000: 12345678 beef0000", "0x00000200: 1234"};
    for (const char* line : expected)
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // Both halts stop the loop at 0x40, the second after running on from it.
    std::size_t first = log.find("pc (/32): 0x00000040");
    // The "(/32)" form comes from reg pc and not from OpenOCD's halt message, so the two matches
    // stand for the two separate reg commands.
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("pc (/32): 0x00000040", first + 1), std::string::npos) << log;

    // A second client finds the target as the first left it.
    std::string again =
        RunOpenOcd(dir.File("sim.cfg"), {"init", "halt", "mdw 0x800000 1", "shutdown"});
    EXPECT_NE(again.find("0x00800000: 12345678"), std::string::npos) << again;

    // The target has to stop first, because the bus log is whole only after that and the dump is
    // read here as well.
    ASSERT_EQ(target.Stop(), 0);
    std::map<std::uint32_t, std::uint8_t> image = ReadImage(dir.File("dump.hex"));
    // The dump covers the full 1 MB, erased bytes included. Checking this first also matters for
    // the lookups below, since operator[] would quietly add a 0 for an absent address.
    ASSERT_EQ(image.size(), 1u << 20);
    // Halfwords come low half first with the high byte leading: 0x11223344 gives 33 44 11 22. At
    // 0x202 the byte next to the programmed halfword must still be erased.
    const std::pair<std::uint32_t, std::uint8_t> bytes[] = {
        {0x100, 0x33}, {0x101, 0x44}, {0x102, 0x11}, {0x103, 0x22}, {0x104, 0x5A},
        {0x200, 0x12}, {0x201, 0x34}, {0x202, 0xFF}, {0x40, 0xFF},  {0x42, 0xEA}};
    for (auto [at, byte] : bytes)
        EXPECT_EQ(image[at], byte) << std::hex << at;
    std::string busLog = ReadWholeFile(dir.File("bus.log"));
    for (const char* write : {"W32 0x00800000 0x12345678\n", "W16 0x00800006 0xBEEF\n",
                              "W16 0x0000AAAA 0xAAAA\n", "W16 0x00000200 0x1234\n"})
        EXPECT_NE(busLog.find(write), std::string::npos) << write << busLog;
}

// The values of the lines that begin with prefix ("0x00000200: 1234"), in order.
std::vector<unsigned> ValuesAt(const std::string& log, const std::string& prefix) {
    std::vector<unsigned> values;
    for (std::size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
        values.push_back(
            static_cast<unsigned>(std::stoul(log.substr(at + prefix.size()), nullptr, 16)));
    return values;
}

// OpenOCD waits for the halt and for every system-speed access and reports data aborts; the
// flash answers its reads with status while a word programs, and after a 1 over a 0 with DQ5
// until the reset command.
TEST(SimTargetOpenOcd, HandlesSlowHaltsAccessesAndProgramsAndTheirFailures) {
    if (kOpenOcd.empty())
        GTEST_SKIP() << "openocd is not installed";
    TempDir dir;
    SimBoardProcess target(
        {"--program-edges", "3000", "--halt-edges", "2000", "--access-edges", "50"}, kTarget);
    WriteSimTargetOpenOcdConfig(dir.File("sim.cfg"), AddressOf(target));
    std::vector<std::string> commands = {"init", "halt", "mww 0x800000 0x12345678",
                                         "mdw 0x800000 1"};
    const std::vector<std::string> program = {"mwh 0xaaaa 0xaaaa", "mwh 0x5554 0x5555",
                                              "mwh 0xaaaa 0xa0a0"};
    commands.insert(commands.end(), program.begin(), program.end());
    // Twelve reads have to outlast the programming time set by --program-edges: the first ones
    // must catch the status bits and the last one the finished result.
    const std::vector<std::string> polls(12, "mdh 0x200 1");
    commands.push_back("mwh 0x200 0x1234");
    commands.insert(commands.end(), polls.begin(), polls.end());
    commands.insert(commands.end(), program.begin(), program.end());
    commands.push_back("mwh 0x200 0x1235");
    commands.insert(commands.end(), polls.begin(), polls.end());
    // 0xF0 on both byte lanes is the reset command for the two chips. The read at 0x400000 aborts,
    // and catch keeps that error from ending the run, so the following RAM read can show that
    // access still works.
    commands.insert(commands.end(), {"mwh 0 0xf0f0", "mdh 0x200 1", "catch {mdw 0x400000 1}",
                                     "mdw 0x800000 1", "shutdown"});
    std::string log = RunOpenOcd(dir.File("sim.cfg"), commands);
    EXPECT_NE(log.find("exit=0"), std::string::npos) << log;
    EXPECT_EQ(ValuesAt(log, "0x00800000: "), (std::vector<unsigned>{0x12345678, 0x12345678}))
        << log;
    EXPECT_NE(log.find("memory read caused data abort"), std::string::npos) << log;
    std::vector<unsigned> at200 = ValuesAt(log, "0x00000200: ");
    // 12 reads after the first program command, 12 after the second and one after the reset:
    // indexes 0 to 11, 12 to 23, and 24.
    ASSERT_EQ(at200.size(), 25u) << log;
    // The mask also covers DQ5 of both chips, which must be clear while a normal program is under
    // way.
    EXPECT_EQ(at200[0] & 0xA0A0, 0x8080u) << log; // DQ7: bit 7 of 0x12 and 0x34 complemented
    EXPECT_NE(at200[0] & 0x4040, at200[1] & 0x4040) << log; // DQ6 toggles
    EXPECT_EQ(at200[11], 0x1234u) << log;
    // The low chip cannot raise bit 0 of 0x34: busy with DQ5 until the reset; the high chip
    // programmed its 0x12 again.
    EXPECT_EQ(at200[12] & 0x20, 0u) << log;
    // The upper byte is data from the finished chip, the 0x20 is DQ5 of the failed one; its other
    // bits are status and are masked out.
    EXPECT_EQ(at200[23] & 0xFF20, 0x1220u) << log;
    // After the reset both chips return array data, and the failed attempt has left the old value
    // in place.
    EXPECT_EQ(at200[24], 0x1234u) << log;
}

TEST(SimTargetOpenOcd, HaltsAndResumesACoreInThumbState) {
    if (kOpenOcd.empty())
        GTEST_SKIP() << "openocd is not installed";
    TempDir dir;
    // Thumb: at 0 B 0x40, at 0x40 B . (each halfword high byte first).
    WriteWholeFile(dir.File("thumb.hex"), ":02000000E01E00\r\n:02004000E7FED9\r\n:00000001FF\r\n");
    // The halfword 0xE01E at 0 branches by 0x1E * 2 from address + 4, which is 0x40, and 0xE7FE
    // there branches to itself.
    SimBoardProcess target({"--thumb", "--load-hex", dir.File("thumb.hex")}, kTarget);
    WriteSimTargetOpenOcdConfig(dir.File("sim.cfg"), AddressOf(target));
    std::string log = RunOpenOcd(dir.File("sim.cfg"), {"init", "halt", "mdh 0x40 1", "resume",
                                                       "halt", "reg cpsr", "shutdown"});
    EXPECT_NE(log.find("exit=0"), std::string::npos) << log;
    EXPECT_NE(log.find("0x00000040: e7fe"), std::string::npos) << log;
    // Both halts in Thumb state at the loop: OpenOCD's switch to ARM and back came out right.
    std::size_t first = log.find("halted in Thumb state");
    ASSERT_NE(first, std::string::npos) << log;
    std::size_t second = log.find("halted in Thumb state", first + 1);
    ASSERT_NE(second, std::string::npos) << log;
    // Searching from the second halt message on ties this pc to that halt.
    EXPECT_NE(log.find("pc: 0x00000040", second), std::string::npos) << log;
    // 0xF3 is both interrupt masks (0xC0), the Thumb bit (0x20) and Supervisor mode (0x13).
    EXPECT_NE(log.find("cpsr (/32): 0x000000f3"), std::string::npos) << log;
}

TEST(SimTargetOpenOcd, HaltsByDebugRequestAtTheInstructionReached) {
    if (kOpenOcd.empty())
        GTEST_SKIP() << "openocd is not installed";
    TempDir dir;
    WriteWholeFile(dir.File("loop.hex"), ImageRecord(0x0000, {0xEA00000E}) +
                                             ImageRecord(0x0040, {0xEAFFFFFE}) + ":00000001FF\r\n");
    SimBoardProcess target({"--load-hex", dir.File("loop.hex")}, kTarget);
    // The last argument enables dbgrq, which is off by default, so this test takes the other way
    // of halting.
    WriteSimTargetOpenOcdConfig(dir.File("sim.cfg"), AddressOf(target), true);
    std::string log =
        RunOpenOcd(dir.File("sim.cfg"), {"init", "halt", "resume", "halt", "shutdown"});
    EXPECT_NE(log.find("exit=0"), std::string::npos) << log;
    // Entered at the loop's address + 8, which OpenOCD's correction for a debug request undoes;
    // the watchpoint's + 12 would show as 0x44.
    std::size_t first = log.find("pc: 0x00000040");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("pc: 0x00000040", first + 1), std::string::npos) << log;
}

} // namespace
