// corvane-cli against the simulated board: a whole programming session, and its HCI log as a
// packet analyser reads it.
#include "tests/common/CommandOutput.h"
#include "tests/common/TempDir.h"
#include "tests/sim/SimBoardProcess.h"
#include "tests/ui/CliProcess.h"
#include "ui/CorvaneCommandLine.h"
#include "ui/CorvaneSettings.h"

#include <QSettings>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testing::HasSubstr;

namespace {

TEST(CorvaneCliOnABoard, ProgramsTheBoardAndLogsEveryPacket) {
    TempDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir.File("config")));
    SimBoardProcess board({"--family", "4", "--major", "2", "--minor", "1", "--erase-time-ms",
                           "300", "--dump", dir.File("flash.hex")});
    ASSERT_FALSE(board.PortPath().empty());
    std::string image = dir.File("image.hex");
    CommandOutput("srec_cat -generate 0 0x1000 -random -o " + image + " -intel");
    std::string log = dir.File("session.log");

    // The boot loaders come from the sample Data folder.
    WriteSettingText(InstallDirValue, SAMPLE_RESOURCES);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    int status = RunCorvaneCommandLine(
        {"corvane-cli", "--config", std::string(SAMPLE_RESOURCES) + "/Data/Corvane.xml", "--port",
         board.PortPath(), "--type", "16-bit NOR flash, 1 MB (16 sectors of 64 KB)", "--sequence",
         "Erase chip, program and verify", "--hex", image, "--hci-log", log},
        out, err, stdin);
    std::string output = TakeStreamText(out);
    TakeStreamText(err);
    EXPECT_EQ(status, 0) << output;
    EXPECT_THAT(output, HasSubstr("Veltra3 Version 2.01\n"));
    EXPECT_THAT(output, HasSubstr("Erasing - 100%\nReading file to local buffer\n"
                                  "Programming 100%\nVerifying 100%\n"
                                  "Operation Ended Successfully\n"));

    board.Stop();
    EXPECT_EQ(CommandOutput("srec_cat " + dir.File("flash.hex") +
                            " -intel -crop 0 0x1000 -o - "
                            "-intel | srec_cmp - -intel " +
                            image + " -intel && echo same"),
              "same\n");

    std::vector<LoggedPacket> logged = ReadBtsnoopLog(ReadWholeFile(log));
    ASSERT_GT(logged.size(), 10u);
    EXPECT_EQ(logged[0].opcodeOrEvent, "0x0c03");
    std::string fields = CommandOutput(
        "tshark -r " + log +
        " -T fields -e hci_h4.direction -e bthci_cmd.opcode -e bthci_evt.code 2>/dev/null");
    std::istringstream lines(fields);
    std::vector<LoggedPacket> decoded;
    for (std::string text; std::getline(lines, text);) {
        std::istringstream columns(text);
        std::string direction, first, second;
        std::getline(columns, direction, '\t');
        std::getline(columns, first, '\t');
        std::getline(columns, second, '\t');
        decoded.push_back({direction == "0x01", first.empty() ? second : first});
    }
    ASSERT_EQ(decoded.size(), logged.size());
    for (std::size_t i = 0; i < logged.size(); ++i) {
        EXPECT_EQ(decoded[i].received, logged[i].received) << i;
        EXPECT_EQ(decoded[i].opcodeOrEvent, logged[i].opcodeOrEvent) << i;
    }
    EXPECT_EQ(CommandOutput("tshark -r " + log + " -Y _ws.malformed 2>/dev/null | wc -l"), "0\n");
}

// A signal mid-programming stops the operation at the next block: the port is closed, the HCI
// log is kept under its name, and the exit status tells which signal it was. A hang-up (the
// terminal closed) is such a stop too.
TEST(CorvaneCliOnABoard, ASignalStopsTheOperationAndKeepsTheLog) {
    struct Case {
        int signal;
        const char* name;
        int status;
    };
    for (Case c : {Case{SIGINT, "SIGINT", 130}, Case{SIGTERM, "SIGTERM", 143},
                   Case{SIGHUP, "SIGHUP", 129}}) {
        TempDir dir;
        SimBoardProcess board(
            {"--family", "4", "--major", "2", "--minor", "1", "--erase-time-ms", "300", "--pace"});
        ASSERT_FALSE(board.PortPath().empty());
        std::string image = dir.File("image.hex");
        CommandOutput("srec_cat -generate 0 0x10000 -random -o " + image + " -intel");
        std::string log = dir.File("session.log");
        CliProcess cli(dir, {"--port", board.PortPath(), "--type",
                             "16-bit NOR flash, 1 MB (16 sectors of 64 KB)", "--sequence",
                             "Erase chip, program and verify", "--hex", image, "--hci-log", log});
        // The running line is written once it is final, so the line before it shows that
        // programming has begun.
        ASSERT_TRUE(cli.WaitForOutput("Reading file to local buffer\n")) << cli.Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(cli.Pid(), c.signal);
        EXPECT_EQ(cli.Wait(), c.status) << c.name;
        EXPECT_THAT(cli.Output(), HasSubstr("Operation interrupted\nOperation failed\n"));
        EXPECT_THAT(ReadWholeFile(dir.File("stderr.txt")),
                    HasSubstr(std::string("interrupted by ") + c.name +
                              ": the operation was stopped, and the flash may be partly written"));
        std::vector<LoggedPacket> logged = ReadBtsnoopLog(ReadWholeFile(log));
        EXPECT_GT(logged.size(), 10u) << c.name;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_THAT(entry.path().filename().string(),
                        testing::AnyOf("image.hex", "session.log", "stderr.txt", "config"));
    }
}

// A reader that stops after the first line (| head -1) neither kills the run nor loses the
// log: the board is programmed all the same, and standard error tells why the lines stopped.
TEST(CorvaneCliOnABoard, AReaderThatGoesAwayLeavesTheRunAndItsLog) {
    TempDir dir;
    SimBoardProcess board({"--family", "4", "--major", "2", "--minor", "1", "--erase-time-ms",
                           "300", "--dump", dir.File("flash.hex")});
    ASSERT_FALSE(board.PortPath().empty());
    std::string image = dir.File("image.hex");
    CommandOutput("srec_cat -generate 0 0x1000 -random -o " + image + " -intel");
    std::string log = dir.File("session.log");
    CliProcess cli(dir, {"--port", board.PortPath(), "--type",
                         "16-bit NOR flash, 1 MB (16 sectors of 64 KB)", "--sequence",
                         "Erase chip, program and verify", "--hex", image, "--hci-log", log});
    ASSERT_TRUE(cli.WaitForOutput("\n")) << cli.Output();
    cli.CloseOutput();
    EXPECT_EQ(cli.Wait(), 0);
    EXPECT_THAT(ReadWholeFile(dir.File("stderr.txt")),
                HasSubstr("corvane-cli: cannot write the progress lines to standard output "
                          "(Broken pipe); the operation goes on without them\n"));
    std::vector<LoggedPacket> logged = ReadBtsnoopLog(ReadWholeFile(log));
    EXPECT_GT(logged.size(), 10u);
    board.Stop();
    EXPECT_EQ(CommandOutput("srec_cat " + dir.File("flash.hex") +
                            " -intel -crop 0 0x1000 -o - -intel | srec_cmp - -intel " + image +
                            " -intel && echo same"),
              "same\n");
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_THAT(
            entry.path().filename().string(),
            testing::AnyOf("image.hex", "session.log", "stderr.txt", "flash.hex", "config"));
}

// The errno of an ordinary user's open of the device (0 when it opened): root is let past the
// exclusive claim, so a child that is root opens as nobody.
int UnprivilegedOpenError(const std::string& device) {
    if (geteuid() == 0 && chmod(device.c_str(), 0666) != 0)
        return errno;
    pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(255);
        int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        _exit(fd >= 0 ? 0 : errno);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A second corvane-cli on the port of a run is refused, and its refusal leaves the run's claim
// on the port: a third program still cannot open it.
TEST(CorvaneCliOnABoard, ARefusedSecondRunLeavesTheFirstOneTheClaim) {
    TempDir dir;
    SimBoardProcess board(
        {"--family", "4", "--major", "2", "--minor", "1", "--erase-time-ms", "5000"});
    ASSERT_FALSE(board.PortPath().empty());
    std::string image = dir.File("image.hex");
    CommandOutput("srec_cat -generate 0 0x1000 -random -o " + image + " -intel");
    const std::string type = "16-bit NOR flash, 1 MB (16 sectors of 64 KB)";
    CliProcess first(dir, {"--port", board.PortPath(), "--type", type, "--sequence",
                           "Erase chip, program and verify", "--hex", image});
    ASSERT_TRUE(first.WaitForOutput("Version 2.01\n")) << first.Output();
    ASSERT_EQ(UnprivilegedOpenError(board.PortPath()), EBUSY);

    EXPECT_EQ(CommandOutput("cd " SAMPLE_RESOURCES " && XDG_CONFIG_HOME=" + dir.File("config") +
                            " " CORVANE_CLI_PATH " --port " + board.PortPath() + " --type '" +
                            type + "' --sequence 'Erase chip, program and verify' --hex " + image +
                            " 2>/dev/null; echo \"exit $?\""),
              "ERROR - Serial port access.\nERROR : Initialization failed!!!\nOperation "
              "failed\nexit 1\n");
    EXPECT_EQ(UnprivilegedOpenError(board.PortPath()), EBUSY);
}

TEST(CorvaneCliOnABoard, ListsTheSerialPortsTheUserNamed) {
    TempDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir.File("config")));
    SimBoardProcess board({"--family", "31"});
    ASSERT_FALSE(board.PortPath().empty());
    // Two ports separated by a semicolon, one that exists and one that does not; only the first
    // may be listed.
    WriteSettingText(ExtraPortsValue, board.PortPath() + ";/dev/no-such-port");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(RunCorvaneCommandLine({"corvane-cli", "--list-ports"}, out, err, stdin), 0);
    std::string listed = TakeStreamText(out);
    TakeStreamText(err);
    // The tab directly before the line feed means that this port is listed with nothing in its
    // second column.
    EXPECT_THAT(listed, HasSubstr(board.PortPath() + "\t\n"));
    EXPECT_THAT(listed, testing::Not(HasSubstr("no-such-port")));
}

} // namespace
