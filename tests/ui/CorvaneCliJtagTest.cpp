// corvane-cli over JTAG to the simulated target, through the remote_bitbang cable and through
// OpenOCD (remote_bitbang adapter, bare TAP): a whole session, faults of the target, which
// driver setting holds, and the hint when the cable's port cannot be had.
#include "tests/common/CommandOutput.h"
#include "tests/common/TempDir.h"
#include "tests/hardware/OpenOcdTclServer.h"
#include "tests/hardware/SimTargetSession.h"
#include "ui/CorvaneSettings.h"
#include "ui/JtagDriverSetting.h"

#include <QSettings>

#include <algorithm>

#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;
using testing::Not;

namespace {

const std::string kType = "16-bit NOR flash, 1 MB (16 sectors of 64 KB)";

// Gives a test a private settings folder, a 4 KB random image and a shell run of the program.
// Targets are started by the tests themselves, since their options differ.
class CorvaneCliJtagTest : public testing::Test {
  protected:
    void SetUp() override {
        // Points QSettings in the test process at the folder that RunCli passes on as
        // XDG_CONFIG_HOME. This is how a value written with WriteSettingText reaches the program.
        // It must come before the first QSettings object, because existing ones keep their path.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir.File("config")));
        image = dir.File("image.hex");
        CommandOutput("srec_cat -generate 0 0x1000 -random -o " + image + " -intel");
    }

    // The program itself, with the settings of this test; standard error goes to err.txt.
    std::string RunCli(const std::string& arguments, const std::string& environment = "") {
        // The environment text stands before the program's path as NAME='value', so the shell sets
        // it for this one command and later runs do not see it. The exit status is appended as a
        // last line, also after a failure.
        return CommandOutput("cd " + std::string(SAMPLE_RESOURCES) + " && XDG_CONFIG_HOME=" +
                             dir.File("config") + " " + environment + " " CORVANE_CLI_PATH " " +
                             arguments + " 2>" + dir.File("err.txt") + "; echo \"exit $?\"");
    }
    // Holds the latest run's text alone, as the redirection truncates err.txt at the start of a
    // run.
    std::string Errors() { return ReadWholeFile(dir.File("err.txt")); }
    std::string Port(const std::string& sequence, const std::string& hex) {
        return "--port jtag:1 --type '" + kType + "' --sequence '" + sequence + "' --hex " + hex;
    }

    TempDir dir;
    std::string image;
};

enum class Driver { RemoteBitbang, OpenOcd };

// The --jtag-driver option that reaches the target, with OpenOCD started in between where the
// driver asks for it.
class CorvaneCliDriverTest : public CorvaneCliJtagTest {
  protected:
    // In the OpenOCD case the call starts a server and keeps it in the fixture until the test is
    // over. Tests with several runs call it once and reuse the string, so that the runs share one
    // server.
    std::string DriverOption(Driver driver, const SimTargetProcess& target) {
        if (driver == Driver::RemoteBitbang)
            return " --jtag-driver 'remote_bitbang " + target.Address() + "'";
        openOcd = std::make_unique<OpenOcdTclServer>(dir.Path().string(), target.Address());
        return " --jtag-driver 'openocd " + openOcd->Address() + "'";
    }

    std::unique_ptr<OpenOcdTclServer> openOcd;
};

const char* DriverName(Driver driver) {
    return driver == Driver::RemoteBitbang ? "RemoteBitbang" : "OpenOcd";
}

// The bool says whether the core starts in Thumb state.
class CorvaneCliSessionTest : public CorvaneCliDriverTest,
                              public testing::WithParamInterface<std::tuple<Driver, bool>> {};

// The core comes up in Thumb state or in ARM state: the switch to ARM is noted on standard
// error, never among the progress lines.
TEST_P(CorvaneCliSessionTest, ProgramsVerifiesAndReadsBack) {
    auto [driverKind, thumb] = GetParam();
    std::vector<std::string> arguments{"--erase-ms", "300"};
    if (thumb) {
        // Thumb code to halt in, B . at 0: erased flash would run away and trap into ARM state.
        std::string loop = dir.File("thumb-loop.hex");
        // Two bytes at address 0, E7 then FE, high byte first; the closing 19 is the record's
        // checksum, since 02 + E7 + FE + 19 = 200, whose low byte is 00.
        WriteWholeFile(loop, ":02000000E7FE19\r\n:00000001FF\r\n");
        arguments.insert(arguments.end(), {"--thumb", "--load-hex", loop});
    }
    SimTargetProcess target(arguments);
    ASSERT_FALSE(target.Address().empty());
    std::string driver = DriverOption(driverKind, target);
    // An exact comparison of standard output: a note about the core's state that strayed in here
    // would fail the test.
    EXPECT_EQ(RunCli(Port("Erase chip, program and verify", image) + driver),
              "Erasing - 100%\nReading file to local buffer\nProgramming 100%\nVerifying 100%\n"
              "Operation Ended Successfully\nexit 0\n");
    if (thumb)
        EXPECT_THAT(Errors(), HasSubstr("THUM -> ARM\n"));
    else
        EXPECT_THAT(Errors(), Not(HasSubstr("THUM")));

    // The target keeps running between the two runs, so this one reads the flash the first run
    // programmed.
    std::string readBack = dir.File("read.hex");
    EXPECT_THAT(RunCli(Port("Read back 64 KB", readBack) + driver),
                HasSubstr("Operation Ended Successfully\nexit 0\n"));
    // The first run left the core halted; that is no news on standard error.
    EXPECT_EQ(Errors(), "");
    // The read-back is 64 KB long and the image 4 KB, so it is cropped to the image's range before
    // the comparison. The echo runs only if srec_cmp finds no difference.
    EXPECT_EQ(CommandOutput("srec_cmp " + image + " -intel " + readBack +
                            " -intel -crop 0 0x1000 && echo same"),
              "same\n");
}

INSTANTIATE_TEST_SUITE_P(DriversAndStates, CorvaneCliSessionTest,
                         testing::Combine(testing::Values(Driver::RemoteBitbang, Driver::OpenOcd),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Driver, bool>>& info) {
                             // Gives names such as RemoteBitbangThumb and OpenOcdArm; gtest needs
                             // them unique within the suite.
                             return std::string(DriverName(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) ? "Thumb" : "Arm");
                         });

// One way for the target to fail: name ends the test's name, target holds the options of the
// simulated target, and lastLines is how standard output must end, exit line included.
struct CliFault {
    const char* name;
    std::vector<std::string> target;
    std::string sequence;
    std::string lastLines;
};

// Each fault runs with both drivers, and lastLines is the same for both, so the user sees the same
// ending whichever driver is in use.
class CorvaneCliFaultTest : public CorvaneCliDriverTest,
                            public testing::WithParamInterface<std::tuple<Driver, CliFault>> {};

// A target that never halts, or that goes away in the middle of programming, fails the
// operation with its lines.
TEST_P(CorvaneCliFaultTest, EndsTheOperationWithItsLines) {
    auto [driverKind, fault] = GetParam();
    SimTargetProcess target(fault.target);
    ASSERT_FALSE(target.Address().empty());
    std::string output = RunCli(Port(fault.sequence, image) + DriverOption(driverKind, target));
    // Only the end is compared, because a target lost during programming has already let earlier
    // progress lines through.
    EXPECT_THAT(output, testing::EndsWith(fault.lastLines));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CorvaneCliFaultTest,
    testing::Combine(
        testing::Values(Driver::RemoteBitbang, Driver::OpenOcd),
        testing::Values(CliFault{"CoreNeverHalts",
                                 {"--fault", "never-halts"},
                                 "Erase chip, program and verify",
                                 "ERROR - Cannot access ARM.\nERROR : Initialization failed!!!\n"
                                 "Operation failed\nexit 1\n"},
                        CliFault{"TargetGoneWhileProgramming",
                                 {"--erase-ms", "300", "--fault", "drop-after=400000"},
                                 "Erase chip, program and verify",
                                 "ERROR - Parallel port access.\nOperation failed\nexit 1\n"})),
    [](const testing::TestParamInfo<std::tuple<Driver, CliFault>>& info) {
        // Joins the driver and the fault, as in OpenOcdCoreNeverHalts. CliFault::name must
        // therefore consist of letters, digits or underscores.
        return std::string(DriverName(std::get<0>(info.param))) + std::get<1>(info.param).name;
    });

// No target or OpenOCD is started, and port 1 is expected to refuse. Standard output carries the
// general failure lines, while the address is looked for on standard error. The blank after it
// keeps a longer port number such as 10 from matching.
TEST_F(CorvaneCliJtagTest, WithoutOpenOcdTheDriverFailsWithItsHint) {
    std::string output =
        RunCli(Port("Verify only", image) + " --jtag-driver 'openocd 127.0.0.1:1'");
    EXPECT_EQ(output, "ERROR - Parallel port access.\nERROR : Initialization failed!!!\n"
                      "Operation failed\nexit 1\n");
    EXPECT_THAT(Errors(), HasSubstr("Tcl server at 127.0.0.1:1 "));
}

TEST_F(CorvaneCliJtagTest, TheOptionOverridesTheEnvironmentWhichOverridesTheSetting) {
    // Started with no image loaded, so the tests below do not ask whether the verify passes, only
    // whether it gets that far.
    SimTargetProcess target({});
    ASSERT_FALSE(target.Address().empty());
    const std::string live = "remote_bitbang " + target.Address();
    // A socket path in the test's own folder that no server listens on, so choosing it fails at
    // the connect.
    const std::string dead = "remote_bitbang " + dir.File("nobody.sock");
    // An empty environment or option means that it is not given at all. The setting is written in
    // every case.
    struct Case {
        const char* name;
        std::string setting;
        std::string environment;
        std::string option;
        bool reached;
    };
    // In the first three cases the live address sits in the strongest source given and the weaker
    // ones hold the dead one. The last case turns this round: a dead address in the environment
    // must fail the run, with no falling back to the good setting.
    for (const Case& c : {Case{"setting", live, "", "", true},
                          Case{"environment over setting", dead, live, "", true},
                          Case{"option over environment", dead, dead, live, true},
                          Case{"environment over a good setting", live, dead, "", false}}) {
        SCOPED_TRACE(c.name);
        // The setting outlives the run, so each round overwrites what the previous one left.
        WriteSettingText(JtagDriverValue, c.setting);
        // With no value the variable is left out altogether instead of being set to an empty text.
        std::string environment =
            c.environment.empty() ? ""
                                  : std::string(JtagDriverVariable) + "='" + c.environment + "'";
        std::string option = c.option.empty() ? "" : " --jtag-driver '" + c.option + "'";
        std::string output = RunCli(Port("Verify only", image) + option, environment);
        if (c.reached) {
            EXPECT_THAT(output, HasSubstr("Verifying"));
        } else {
            EXPECT_EQ(output, "ERROR - Parallel port access.\nERROR : Initialization failed!!!\n"
                              "Operation failed\nexit 1\n");
            // Standard error is compared as a whole: the cause and then the hint, both naming the
            // dead path, which shows which source was used.
            EXPECT_EQ(Errors(), "corvane-cli: cannot connect to the remote_bitbang server at " +
                                    dir.File("nobody.sock") +
                                    ": No such file or directory\n"
                                    "Hint: check that a remote_bitbang server (corvane-sim-target, "
                                    "for one) listens at " +
                                    dir.File("nobody.sock") +
                                    ", or that the connection to it was not lost\n");
        }
    }
}

// Status 2 with no other standard output: the names are refused before any progress line, and no
// target is needed.
TEST_F(CorvaneCliJtagTest, AnUnknownDriverOrCableIsAUsageError) {
    EXPECT_EQ(RunCli(Port("Verify only", image) + " --jtag-driver parport"), "exit 2\n");
    EXPECT_THAT(Errors(), HasSubstr("corvane-cli: unknown JTAG driver \"parport\""));
    EXPECT_EQ(RunCli(Port("Verify only", image) + " --jtag-cable byteblaster"), "exit 2\n");
    EXPECT_THAT(Errors(), HasSubstr("corvane-cli: unknown JTAG cable \"byteblaster\"; the "
                                    "cables are default"));
    // Written last because it stays for later runs. The next run has no --jtag-cable option, so
    // the refused name can only come from the setting.
    WriteSettingText(JtagCableValue, "lpt-cable");
    EXPECT_EQ(RunCli(Port("Verify only", image)), "exit 2\n");
    EXPECT_THAT(Errors(), HasSubstr("unknown JTAG cable \"lpt-cable\""));
}

// Several JTAG boards, each behind its own remote_bitbang server: one run of its own each, and
// each target's flash holds the image afterwards.
TEST_F(CorvaneCliJtagTest, ProgramsSeveralBoardsEachBehindItsOwnServer) {
    SimTargetProcess first({"--erase-ms", "100"});
    SimTargetProcess second({"--erase-ms", "100"});
    ASSERT_FALSE(first.Address().empty());
    ASSERT_FALSE(second.Address().empty());
    std::string report = dir.File("report.jsonl");
    // Giving --jtag-driver twice makes two boards out of the one port jtag:1, and the closing line
    // counts a result for each.
    EXPECT_THAT(RunCli(Port("Erase chip, program and verify", image) +
                       " --jtag-driver 'remote_bitbang " + first.Address() +
                       "' --jtag-driver 'remote_bitbang " + second.Address() + "' --yes --report " +
                       report),
                testing::EndsWith("corvane-cli: 2 passed, 0 failed\nexit 0\n"));
    std::vector<std::string> expected;
    // Each target is read back on its own through its own address. Both passes write read.hex,
    // which is fine because the first is compared before the second replaces it.
    for (const SimTargetProcess* target : {&first, &second}) {
        std::string readBack = dir.File("read.hex");
        EXPECT_THAT(RunCli(Port("Read back 64 KB", readBack) + " --jtag-driver 'remote_bitbang " +
                           target->Address() + "' --yes"),
                    testing::EndsWith("exit 0\n"));
        EXPECT_EQ(CommandOutput("srec_cmp " + image + " -intel " + readBack +
                                " -intel -crop 0 0x1000 && echo same"),
                  "same\n");
        // The board column of the report is the port, the driver and the address together, as
        // jtag:1 alone would not tell the two boards apart.
        expected.push_back("jtag:1 remote_bitbang " + target->Address() + " passed");
    }
    // The order of the two attempts in the report is not fixed here, so the expected lines and the
    // jq output are both sorted.
    std::sort(expected.begin(), expected.end());
    // The filter on "attempt" keeps other kinds of record, such as a summary, out of the
    // comparison.
    EXPECT_EQ(CommandOutput("jq -r 'select(.record == \"attempt\") | .board + \" \" + .result' " +
                            report + " | sort"),
              expected[0] + "\n" + expected[1] + "\n");
}

} // namespace
