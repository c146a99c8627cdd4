// corvane-cli programming the simulated target through the flash loader in the board's RAM
// (--jtag-work-area), on the remote_bitbang cable and through OpenOCD: the flash right, the
// loader really run, a failing word reported as by the host's own path, SIGINT heard.
#include "tests/common/CommandOutput.h"
#include "tests/common/TempDir.h"
#include "tests/hardware/OpenOcdTclServer.h"
#include "tests/hardware/SimTargetSession.h"
#include "tests/ui/CliProcess.h"

#include <QSettings>

#include <csignal>
#include <memory>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;
using testing::Not;

namespace {

// The spaces and parentheses would split or break a shell command, so Port puts this text in
// single quotes. The SIGINT test hands it over as one argument and adds no quotes.
const std::string kType = "16-bit NOR flash, 1 MB (16 sectors of 64 KB)";
// The leading space lets the tests append this to a finished argument string. The base address is
// tied to kLoaderStore and kChecksumStore, which name addresses inside this area, so moving it
// means changing both.
const std::string kWorkArea = " --jtag-work-area 0x00800000:0x10000";
// The loader's first word, as the bus log shows its store into the work area.
const std::string kLoaderStore = "W32 0x00800000 0xE1A06000";

enum class Driver { RemoteBitbang, OpenOcd };

// The result becomes part of a gtest parameter name, where letters, digits and underscores are
// allowed but blanks or dashes are not.
const char* DriverName(Driver driver) {
    return driver == Driver::RemoteBitbang ? "RemoteBitbang" : "OpenOcd";
}

// Shared by the suites below: a 4 KB random image, a shell run of the program and the option for
// either driver. openOcd is declared after dir, so it is destroyed first, while dir is still
// alive.
class CorvaneCliLoaderTest : public testing::Test {
  protected:
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir.File("config")));
        image = dir.File("image.hex");
        CommandOutput("srec_cat -generate 0 0x1000 -random -o " + image + " -intel");
    }

    // Returns standard output followed by a line such as "exit 0", so one string comparison checks
    // both. The ";" before echo makes that line appear after a failed run too. Standard error is
    // kept apart in err.txt.
    std::string RunCli(const std::string& arguments) {
        return CommandOutput("cd " + std::string(SAMPLE_RESOURCES) + " && XDG_CONFIG_HOME=" +
                             dir.File("config") + " " CORVANE_CLI_PATH " " + arguments + " 2>" +
                             dir.File("err.txt") + "; echo \"exit $?\"");
    }
    // The shell's "2>" truncates err.txt at the start of a run, so this holds the text of the
    // latest RunCli alone.
    std::string Errors() { return ReadWholeFile(dir.File("err.txt")); }
    static std::string Port(const std::string& sequence, const std::string& hex) {
        return "--port jtag:1 --type '" + kType + "' --sequence '" + sequence + "' --hex " + hex;
    }
    // For OpenOCD this also starts a server between the program and the target, and the fixture
    // keeps it running. Call it once per test and reuse the string: a second call would construct
    // another server on the same target before the first is destroyed. The target's address must
    // be known by then.
    std::string DriverOption(Driver driver, const SimTargetProcess& target) {
        if (driver == Driver::RemoteBitbang)
            return " --jtag-driver 'remote_bitbang " + target.Address() + "'";
        openOcd = std::make_unique<OpenOcdTclServer>(dir.Path().string(), target.Address());
        return " --jtag-driver 'openocd " + openOcd->Address() + "'";
    }
    // Needs a target started with --bus-log on this same file, and stopped before the call so that
    // the log is complete.
    bool LoaderWasStored() {
        return ReadWholeFile(dir.File("bus.log")).find(kLoaderStore) != std::string::npos;
    }

    TempDir dir;
    std::string image;
    std::unique_ptr<OpenOcdTclServer> openOcd;
};

// The bool says whether the core starts in Thumb state.
class LoaderSessionTest : public CorvaneCliLoaderTest,
                          public testing::WithParamInterface<std::tuple<Driver, bool>> {};

// A core halted in Thumb state is switched to ARM state, where the loader runs.
TEST_P(LoaderSessionTest, ProgramsVerifiesAndReadsBack) {
    auto [driverKind, thumb] = GetParam();
    std::vector<std::string> arguments{"--erase-ms", "300", "--bus-log", dir.File("bus.log")};
    if (thumb) {
        std::string loop = dir.File("thumb-loop.hex");
        // The first record puts two bytes at address 0, E7 then FE: the Thumb instruction B . with
        // its high byte first, so the core loops in place. The record's last byte is its checksum:
        // 02 + E7 + FE = 1E7, and 19 brings the low byte to 00.
        WriteWholeFile(loop, ":02000000E7FE19\r\n:00000001FF\r\n");
        arguments.insert(arguments.end(), {"--thumb", "--load-hex", loop});
    }
    SimTargetProcess target(arguments);
    ASSERT_FALSE(target.Address().empty());
    std::string driver = DriverOption(driverKind, target);
    // All of standard output is compared, so the Thumb cases must print exactly what the ARM cases
    // print.
    EXPECT_EQ(RunCli(Port("Erase chip, program and verify", image) + driver + kWorkArea),
              "Erasing - 100%\nReading file to local buffer\nProgramming 100%\nVerifying 100%\n"
              "Operation Ended Successfully\nexit 0\n");

    std::string readBack = dir.File("read.hex");
    EXPECT_THAT(RunCli(Port("Read back 64 KB", readBack) + driver + kWorkArea),
                HasSubstr("Operation Ended Successfully\nexit 0\n"));
    // The read-back covers 64 KB but the image only 0 to 0xFFF. Without the crop the extra bytes
    // would count as a difference. "same" is printed only if srec_cmp exits with 0.
    EXPECT_EQ(CommandOutput("srec_cmp " + image + " -intel " + readBack +
                            " -intel -crop 0 0x1000 && echo same"),
              "same\n");
    target.Stop(); // the bus log is complete once the target has ended
    // The progress lines do not tell which path programmed the flash, so the bus log has to show
    // that the loader was stored.
    EXPECT_TRUE(LoaderWasStored());
}

INSTANTIATE_TEST_SUITE_P(DriversAndStates, LoaderSessionTest,
                         testing::Combine(testing::Values(Driver::RemoteBitbang, Driver::OpenOcd),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Driver, bool>>& info) {
                             return std::string(DriverName(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) ? "Thumb" : "Arm");
                         });

// The bool says whether the work area is offered; without it the host programs the words itself.
class LoaderFailureTest : public CorvaneCliLoaderTest,
                          public testing::WithParamInterface<std::tuple<Driver, bool>> {};

// A word in the middle of a block cannot take its value (a 1 over a 0: the chips end with
// DQ5): with or without the loader, the same lines, the word's address and exit 1.
TEST_P(LoaderFailureTest, AFailedWordEndsWithItsAddress) {
    auto [driverKind, throughLoader] = GetParam();
    std::string zero = dir.File("zero.hex");
    // The end address is exclusive, so this is one 16-bit word of 0x0000 at 0x10080, loaded into
    // the flash before the run.
    CommandOutput("srec_cat -generate 0x10080 0x10082 -constant 0 -o " + zero + " -intel");
    std::string fill = dir.File("fill.hex");
    CommandOutput("srec_cat -generate 0x10000 0x10100 -constant 0x5A -o " + fill + " -intel");
    SimTargetProcess target(
        {"--erase-ms", "100", "--load-hex", zero, "--bus-log", dir.File("bus.log")});
    ASSERT_FALSE(target.Address().empty());
    // Sector 0 ends at 0xFFFF, so the erase leaves the zero word at 0x10080 in place. The fill
    // file starts at 0x10000 and wants 0x5A5A there, which needs 1 bits where the flash holds 0.
    std::string output =
        RunCli(Port("Erase sector 0 and program", fill) + DriverOption(driverKind, target) +
               (throughLoader ? kWorkArea : ""));
    EXPECT_THAT(output, testing::EndsWith("Programming 0%\nERROR in response to "
                                          "HCI_Program_Memory_Block\nOperation failed\nexit 1\n"));
    EXPECT_THAT(Errors(),
                HasSubstr("corvane-cli: the flash word at 0x00010080 did not take the value "
                          "0x5a5a\n"));
    target.Stop();
    // Checked in both directions: a run without the work area must not store the loader either.
    EXPECT_EQ(LoaderWasStored(), throughLoader);
}

INSTANTIATE_TEST_SUITE_P(DriversAndPaths, LoaderFailureTest,
                         testing::Combine(testing::Values(Driver::RemoteBitbang, Driver::OpenOcd),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Driver, bool>>& info) {
                             return std::string(DriverName(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) ? "Loader" : "HostPath");
                         });

// The checksum code's first word, stored behind the loader and its buffer.
const std::string kChecksumStore = "W32 0x008001A8 0xE4D04001";

// The bool says whether the work area is offered, and with it the checksum on the core.
class ChecksumVerifyTest : public CorvaneCliLoaderTest,
                           public testing::WithParamInterface<std::tuple<Driver, bool>> {};

// The flash differs from the image in two bytes of different windows: with the checksum on
// the core the verify lists exactly the bytes the read-back lists, and a flash that holds the
// image verifies.
TEST_P(ChecksumVerifyTest, ListsTheSameMismatchesAsTheReadBack) {
    auto [driverKind, onCore] = GetParam();
    // The text has 7 characters, so the byte at address A is character A mod 7. 0x105 is 261,
    // remainder 2, "r" or 0x72; 0x803 is 2051, remainder 0, "C" or 0x43. These are the file values
    // expected below.
    CommandOutput("srec_cat -generate 0 0x1000 -repeat-string Corvane -o " + image + " -intel");
    std::string flash = dir.File("flash.hex");
    // The two bytes are cut out of the image first, so that the generated 0x11 and 0x22 do not
    // clash with data already at those addresses.
    CommandOutput("srec_cat " + image + " -intel -exclude 0x105 0x106 0x803 0x804 -generate " +
                  "0x105 0x106 -constant 0x11 -generate 0x803 0x804 -constant 0x22 -o " + flash +
                  " -intel");
    SimTargetProcess target({"--load-hex", flash, "--bus-log", dir.File("bus.log")});
    ASSERT_FALSE(target.Address().empty());
    std::string driver = DriverOption(driverKind, target) + (onCore ? kWorkArea : "");
    EXPECT_EQ(RunCli(Port("Verify only", image) + driver),
              "Verify error at address 0x00000105: device=0x11, file=0x72\n"
              "Verify error at address 0x00000803: device=0x22, file=0x43\n"
              "Verifying 100%\nVerifying Failed\nOperation failed\nexit 1\n");
    // Same target, unchanged flash: verified against the file it was loaded from, it must pass.
    EXPECT_EQ(RunCli(Port("Verify only", flash) + driver),
              "Verifying 100%\nOperation Ended Successfully\nexit 0\n");
    target.Stop();
    EXPECT_EQ(ReadWholeFile(dir.File("bus.log")).find(kChecksumStore) != std::string::npos, onCore);
}

INSTANTIATE_TEST_SUITE_P(DriversAndPaths, ChecksumVerifyTest,
                         testing::Combine(testing::Values(Driver::RemoteBitbang, Driver::OpenOcd),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Driver, bool>>& info) {
                             return std::string(DriverName(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) ? "CoreChecksum" : "ReadBack");
                         });

// Slow word programs keep the loader at work for seconds: SIGINT ends the run within one.
TEST_F(CorvaneCliLoaderTest, SigintMidProgramEndsWithinASecond) {
    // The image has 2048 words of 16 bits. At 10000 us a word, programming takes about 20 s, far
    // longer than the wait before the signal.
    SimTargetProcess target({"--erase-ms", "100", "--program-us", "10000"});
    ASSERT_FALSE(target.Address().empty());
    CliProcess cli(dir, {"--port", "jtag:1", "--type", kType, "--sequence",
                         "Erase chip, program and verify", "--hex", image, "--jtag-driver",
                         "remote_bitbang " + target.Address(), "--jtag-work-area",
                         "0x00800000:0x10000"});
    ASSERT_TRUE(cli.WaitForOutput("Reading file to local buffer\n"));
    // The awaited line comes before programming starts; the extra second lets the run get into it.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Taken before the signal is sent, so the limit covers the whole reaction.
    auto signalled = std::chrono::steady_clock::now();
    kill(cli.Pid(), SIGINT);
    // 130 is 128 plus the number of SIGINT, 2.
    EXPECT_EQ(cli.Wait(), 130);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(1));
    // Shows that the signal came before programming was complete.
    EXPECT_THAT(cli.Output(), Not(HasSubstr("Programming 100%")));
    EXPECT_THAT(ReadWholeFile(dir.File("stderr.txt")),
                HasSubstr("corvane-cli: interrupted by SIGINT"));
}

// 64 bytes cannot hold the loader and its buffer, as the checksum code behind them starts at
// offset 0x1A8, or 424. No target is started, and the exit line is all that standard output may
// hold.
TEST_F(CorvaneCliLoaderTest, AWorkAreaTooSmallIsAUsageError) {
    EXPECT_EQ(RunCli(Port("Verify only", image) + " --jtag-work-area 0x00800000:64"), "exit 2\n");
    EXPECT_THAT(Errors(), HasSubstr("corvane-cli: --jtag-work-area takes ADDRESS:SIZE"));
}

} // namespace
