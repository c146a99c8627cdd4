// zelto-logger as a user runs it: registering the add-in, headless output from the simulated
// target, a clean end at Ctrl-C, and what it says when something is missing.
#include "tests/common/BackgroundProcess.h"
#include "tests/common/CommandOutput.h"
#include "tests/common/TempDir.h"
#include "tests/sim/TraceTargetProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Each test has its own configuration and work folders, so registrations made by one are not seen
// by another. Within a test they last from run to run, which is why many tests register once and
// then start the logger without --register. Runs share out.txt and err.txt, so Out() and Err()
// tell of the latest one.
class HostProgramTest : public ::testing::Test {
  protected:
    // The program's settings and registrations live in the test's folder. No display: only a
    // window may need one, and no test here opens a window.
    std::vector<std::string> Environment() const {
        return {"XDG_CONFIG_HOME=" + config_.Path().string(), "HOME=" + config_.Path().string(),
                "QT_QPA_PLATFORM=no-display"};
    }
    // Waits for the program to end and gives its exit status. The limit has to exceed the
    // --seconds passed to the program: the longest run here logs for 7 seconds under the default
    // limit of 10.
    int Run(const std::vector<std::string>& arguments, int seconds = 10) {
        std::vector<std::string> argv{ZELTO_LOGGER_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        BackgroundProcess logger(argv, OutPath(), ErrPath(), Environment());
        return logger.WaitForExit(std::chrono::seconds(seconds));
    }
    // Returns while the program is still running, for tests that signal it or bring up a target
    // meanwhile. The caller owns the process and has to stop it or wait for it before judging the
    // whole output.
    std::unique_ptr<BackgroundProcess> Start(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{ZELTO_LOGGER_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<BackgroundProcess>(argv, OutPath(), ErrPath(), Environment());
    }
    // Saves the add-in's filters with every severity on, as the setup dialog would.
    void SaveAllSeverities(bool autoReconnect = false) {
        std::filesystem::create_directories(config_.Path() / "Talvix");
        // The table holds one digit for each of the eleven severities. Spaces in the group and key
        // names are written as %20, the form the settings file uses, and the file has to be in
        // place before the logger starts.
        WriteWholeFile(config_.File("Talvix/libzeltotrace.conf"),
                       std::string("[Zelto%20IP]\nSeverity%20Table=11111111111\nReconnect=") +
                           (autoReconnect ? "1" : "0") + "\n");
    }
    std::string OutPath() const { return work_.File("out.txt"); }
    std::string ErrPath() const { return work_.File("err.txt"); }
    std::string Out() const { return ReadWholeFile(OutPath()); }
    std::string Err() const { return ReadWholeFile(ErrPath()); }
    // Standard output without the host's line of the link opened at start, in any form: it
    // comes among the first trace lines, in no fixed order. Empty when it is missing.
    std::string OutWithoutLinkUp() const {
        // A match takes out at least a newline, so a shorter result proves the line was there.
        // Only the first match goes: a second link-up line would stay and upset the caller's
        // comparison.
        std::string out = Out();
        std::regex up(R"([^\n]*ZeltoTrace: the trace link is up[^\n]*\n)");
        std::string without =
            std::regex_replace(out, up, "", std::regex_constants::format_first_only);
        return without.size() < out.size() ? without : std::string();
    }

    TempDir config_;
    TempDir work_;
};

TEST_F(HostProgramTest, RegisterListAndUnregister) {
    // --list in the same run shows the registration just made, as identifier, name and library
    // path separated by tabs.
    ASSERT_EQ(Run({"--register", ZELTOTRACE_LIBRARY, "--list"}), 0) << Err();
    // The listing holds the resolved path, so the expected one is resolved too, in case the
    // build's path runs through a link.
    std::string library = std::filesystem::canonical(ZELTOTRACE_LIBRARY).string();
    EXPECT_EQ(Out(), "ZeltoTrace.LoggerControl.1\tZeltoTrace\t" + library + "\n");
    ASSERT_EQ(Run({"--unregister", ZELTOTRACE_LIBRARY}), 0) << Err();
    ASSERT_EQ(Run({"--list"}), 0);
    EXPECT_EQ(Out(), "");
}

TEST_F(HostProgramTest, HeadlessPrintsLevelModuleAndTextOfEachLine) {
    SaveAllSeverities();
    // A script line is level, module number and text: "2 7 rx ok" comes out as level 2 of RX Data.
    // The last line's \xe9 is a single-byte e acute, expected on output as the two UTF-8 bytes c3
    // a9.
    WriteWholeFile(work_.File("script.txt"), "2 7 rx ok\n7 7 console line\n3 48 \xe9t\xe9\n");
    TraceTargetProcess target(work_.Path().string(),
                              {"--script", work_.File("script.txt"), "--rate", "100"});
    ASSERT_EQ(Run({"--register", ZELTOTRACE_LIBRARY, "--headless", "--open",
                   "127.0.0.1:" + std::to_string(target.Port()), "--seconds", "1"}),
              0)
        << Err();
    // The level 10 Hello is the add-in's own greeting, not a script line. The console line keeps
    // an empty module column although the script gives it module 7.
    EXPECT_EQ(
        OutWithoutLinkUp(),
        "10\t\tHello\n2\tRX Data\trx ok\n7\t\tconsole line\n3\tQUVAL DRV\t\xc3\xa9t\xc3\xa9\n");
    EXPECT_EQ(Err(), "");
    EXPECT_NE(target.WaitForLog("\"50\"").find("command ff 02 00 35 30 \"50\""), std::string::npos);
}

// The forms for log pipelines: the receive time first, and JSON lines that jq takes apart,
// a target's control characters escaped in both.
TEST_F(HostProgramTest, HeadlessWritesTimestampsAndJsonLinesForPipelines) {
    SaveAllSeverities();
    // The escape byte would colour a terminal if it came through raw, and the quotes need escaping
    // in JSON but not in the text form.
    WriteWholeFile(work_.File("script.txt"), "4 7 rx \x1b[31mred \"q\"\n");
    TraceTargetProcess target(work_.Path().string(),
                              {"--script", work_.File("script.txt"), "--rate", "100"});
    std::string peer = "127.0.0.1:" + std::to_string(target.Port());
    ASSERT_EQ(Run({"--register", ZELTOTRACE_LIBRARY, "--headless", "--open", peer, "--seconds", "1",
                   "--timestamps"}),
              0)
        << Err();
    std::string time = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\t)";
    // Within the raw string, two backslashes match one: the text form has to show the escape byte
    // as the four characters \x1b, with the quotes left alone.
    std::regex timed(time + R"(10\t\tHello\n)" + time + R"(4\tRX Data\trx \\x1b\[31mred "q"\n)");
    EXPECT_TRUE(std::regex_match(OutWithoutLinkUp(), timed)) << Out();

    // The second target listens on a port of its own, so the expected peer is made anew. No
    // --register is needed, as the first run's registration is still in the configuration folder.
    TraceTargetProcess again(work_.Path().string(),
                             {"--script", work_.File("script.txt"), "--rate", "100"});
    peer = "127.0.0.1:" + std::to_string(again.Port());
    ASSERT_EQ(Run({"--headless", "--open", peer, "--seconds", "1", "--format", "json"}), 0)
        << Err();
    // The raw byte must be absent from the file itself, since the comparison below sees the text
    // only after jq has decoded it.
    EXPECT_EQ(Out().find('\x1b'), std::string::npos);
    // Level 11, the host's own lines, is left out because the link-up line has no fixed place. The
    // time varies from run to run, so its form is tested and stands in the result as "true". With
    // -j jq adds no newlines, hence the one in the filter.
    std::string fields = CommandOutput(
        R"(jq -j 'select(.level != 11) | [(.level|tostring), .level_name, .module, .text, .peer, )"
        R"((.time|test("^\\d{4}-.*\\.\\d{3}Z$")|tostring)] | join("|") + "\n"' )" +
        OutPath());
    EXPECT_EQ(fields, "10|Add-in||Hello|" + peer + "|true\n4|Error|RX Data|rx \x1b[31mred \"q\"|" +
                          peer + "|true\n");
}

// --severities and --modules reach the target for this run; the saved filters stay as they were.
TEST_F(HostProgramTest, FiltersFromTheCommandLineReachTheTargetWithoutBeingSaved) {
    SaveAllSeverities();
    TraceTargetProcess target(work_.Path().string(), {"--rate", "100"});
    // The lists mix names in either case, numbers and a space after a comma. Severities count from
    // 1, so Error, Warning, 6 and Debug RX are the digits 4, 3, 6 and 8 of the table the target
    // receives: 00110101 and then zeros.
    ASSERT_EQ(Run({"--register", ZELTOTRACE_LIBRARY, "--headless", "--open",
                   "127.0.0.1:" + std::to_string(target.Port()), "--seconds", "1", "--severities",
                   "error, Warning,6,debug rx", "--modules", "RX Data,0,48"}),
              0)
        << Err();
    // Modules count from 0: ones at 0, 7 (RX Data) and 48 with 6 and 40 zeros between them make 49
    // digits.
    std::string modules = "1" + std::string(6, '0') + "1" + std::string(40, '0') + "1";
    // Waiting for the module command gives a log that must already hold the severity command, so
    // the check after it needs no wait of its own.
    std::string log = target.WaitForLog("\"45" + modules + "0\"");
    EXPECT_NE(log.find("\"42X001101010000\""), std::string::npos) << log;
    // Both saved tables must still be all ones, eleven severities and 49 modules, although the run
    // sent narrower ones.
    std::string saved = ReadWholeFile(config_.File("Talvix/libzeltotrace.conf"));
    EXPECT_NE(saved.find("Severity%20Table=11111111111\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Module%20Table=" + std::string(49, '1') + "\n"), std::string::npos)
        << saved;
    // Only severities given: the saved modules go with them.
    TraceTargetProcess again(work_.Path().string(), {"--rate", "100"});
    ASSERT_EQ(Run({"--headless", "--open", "127.0.0.1:" + std::to_string(again.Port()), "--seconds",
                   "1", "--severities", "all"}),
              0)
        << Err();
    // "all" sets the eleven severity digits; the twelfth digit of the command stays 0, as it did
    // in the run before.
    EXPECT_NE(again.WaitForLog("\"45").find("\"42X111111111110\""), std::string::npos);
}

TEST_F(HostProgramTest, CtrlCEndsTheHeadlessLoggerCleanly) {
    SaveAllSeverities();
    TraceTargetProcess target(work_.Path().string(), {"--rate", "1000"});
    ASSERT_EQ(Run({"--headless", "--register", ZELTOTRACE_LIBRARY, "--list"}), 0);
    // The target is given by host name here, where other tests use the numeric address.
    auto logger = Start({"--headless", "--open", "localhost:" + std::to_string(target.Port())});
    // A level 4 line that follows another line shows that trace output is flowing, so the signal
    // meets a logger at work and not one still starting.
    WaitForFileText(OutPath(), "\n4\t");
    EXPECT_EQ(logger->Stop(SIGINT), 0) << Err();
    // The log up to the client's end must hold the "50" command: Ctrl-C takes leave of the target
    // before the link closes, as the end of --seconds does.
    EXPECT_NE(target.WaitForLog("client done").find("command ff 02 00 35 30 \"50\""),
              std::string::npos);
    std::string out = Out();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n') << "the last line is complete";
}

// However fast the target sends, Ctrl-C, SIGTERM and the end of --seconds end the program
// within a second.
TEST_F(HostProgramTest, EveryStopEndsTheHeadlessLoggerWithinASecondWhileTheTargetFloods) {
    SaveAllSeverities();
    ASSERT_EQ(Run({"--register", ZELTOTRACE_LIBRARY, "--list"}), 0);
    // 0 is not sent as a signal: it marks the pass that ends by --seconds.
    for (int signal : {SIGINT, SIGTERM, 0}) {
        SCOPED_TRACE(signal);
        TempDir folder;
        TraceTargetProcess target(folder.Path().string(), {"--rate", "0"});
        std::vector<std::string> argv{ZELTO_LOGGER_PATH, "--headless", "--open",
                                      "127.0.0.1:" + std::to_string(target.Port())};
        if (signal == 0)
            argv.insert(argv.end(), {"--seconds", "2"});
        // In the --seconds pass this start covers launching the program too, which is why its
        // limit is wider; the signal passes take the time again just before the stop.
        auto start = std::chrono::steady_clock::now();
        // Standard output is thrown away: the flood would fill the disk.
        BackgroundProcess logger(argv, "/dev/null", ErrPath(), Environment());
        // A signal sent before the connection would test the start of the program and not a stop
        // under load.
        target.WaitForLog("client connected");
        if (signal == 0) {
            EXPECT_EQ(logger.WaitForExit(std::chrono::seconds(10)), 0) << Err();
            // Two seconds of logging, one for the stop, and one for starting on a loaded machine.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
            continue;
        }
        // Half a second of unthrottled lines gives the logger a backlog to deal with when the
        // signal comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        start = std::chrono::steady_clock::now();
        EXPECT_EQ(logger.Stop(signal), 0) << Err();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

// A reader that stops reading (a pipe nobody empties): the stops still end the program within
// about a second, and no thread spins while the output blocks.
TEST_F(HostProgramTest, EveryStopEndsTheHeadlessLoggerWhoseReaderStoppedReading) {
    SaveAllSeverities();
    ASSERT_EQ(Run({"--register", ZELTOTRACE_LIBRARY, "--list"}), 0);
    std::string fifo = work_.File("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open and never read: the program's writes fill the pipe, then block.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK lets the open return although nothing has the pipe open for writing yet, and
    // keeps the emptying loop at the end of each pass from waiting for more bytes.
    ASSERT_GE(reader, 0);
    for (int signal : {SIGINT, SIGTERM, 0}) {
        SCOPED_TRACE(signal);
        TempDir folder;
        TraceTargetProcess target(folder.Path().string(), {"--rate", "0"});
        std::vector<std::string> argv{ZELTO_LOGGER_PATH, "--headless", "--open",
                                      "127.0.0.1:" + std::to_string(target.Port())};
        if (signal == 0)
            argv.insert(argv.end(), {"--seconds", "3"});
        // RUSAGE_CHILDREN takes in a child once it has ended and been waited for, so the
        // difference between the two readings covers the logger of this pass; a child still
        // running adds nothing.
        rusage before{};
        getrusage(RUSAGE_CHILDREN, &before);
        auto start = std::chrono::steady_clock::now();
        BackgroundProcess logger(argv, fifo, ErrPath(), Environment());
        target.WaitForLog("client connected");
        int status = 0;
        if (signal == 0) {
            status = logger.WaitForExit(std::chrono::seconds(10));
            // Three seconds of logging, one for the stop, and one for starting on a loaded
            // machine.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        } else {
            // Long enough for the flood to fill the pipe and for the logger to sit blocked. It is
            // also the time in which a spinning thread would show in the processor time measured
            // below.
            std::this_thread::sleep_for(std::chrono::seconds(3));
            auto stop = std::chrono::steady_clock::now();
            status = logger.Stop(signal);
            EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::milliseconds(1500));
        }
        // The stop is prompt but lines were lost, so the status is 1 and standard error says so,
        // unlike the flood test above, whose output is taken and whose status is 0.
        EXPECT_EQ(status, 1);
        EXPECT_EQ(Err(), "zelto-logger: standard output took no more lines; the last ones were "
                         "not written\n");
        rusage after{};
        getrusage(RUSAGE_CHILDREN, &after);
        // User and system time together, since a thread that keeps retrying a write spends much of
        // its time in the kernel.
        auto cpu = [](const rusage& usage) {
            return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        };
        // A spinning thread would take the three seconds whole.
        EXPECT_LT(cpu(after) - cpu(before), std::chrono::milliseconds(1000));
        // Emptied for the next case.
        char bytes[65536];
        // With the logger gone, read gives 0 once the pipe is empty, or -1 if a writer still has
        // it open; both end the loop. Left full, the pipe would block the next logger from its
        // first line.
        while (read(reader, bytes, sizeof bytes) > 0) {
        }
    }
    close(reader);
}

TEST_F(HostProgramTest, WithAutoReconnectHeadlessWaitsForATargetThatComesUpLater) {
    SaveAllSeverities(true);
    ASSERT_EQ(Run({"--register", ZELTOTRACE_LIBRARY, "--list"}), 0);
    TempDir early;
    // The temporary target lives only until the end of this statement. What remains is a port that
    // was free a moment ago and on which that target no longer listens.
    int port = TraceTargetProcess(early.Path().string(), {}).Port();
    ASSERT_NE(port, 0);
    // Six seconds leave about four after the late target starts, for the next attempt to connect
    // and for its lines to arrive.
    auto logger =
        Start({"--headless", "--open", "127.0.0.1:" + std::to_string(port), "--seconds", "6"});
    // Time for the first attempt to be refused, so that the logger is really waiting when the
    // target appears.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    TempDir late;
    TraceTargetProcess target(late.Path().string(),
                              {"--port", std::to_string(port), "--rate", "100"});
    // Should another program have taken the port meanwhile, the test ends here and not in a
    // puzzling failure further down.
    ASSERT_EQ(target.Port(), port);
    EXPECT_EQ(logger->WaitForExit(std::chrono::seconds(10)), 0) << Err();
    EXPECT_NE(Out().find("\tscan complete, 0 BSS found\n"), std::string::npos) << Out();
    // The wait and the link coming up are host lines among the others as well.
    EXPECT_NE(Out().find("11\t\tZeltoTrace: reconnecting: waiting for the target (Error - "
                         "Connection refused), Auto Reconnect is on\n"),
              std::string::npos)
        << Out();
    EXPECT_NE(Out().find("11\t\tZeltoTrace: the trace link is up\n"), std::string::npos) << Out();
    // The link coming up is told on standard error here because the wait was told there first. A
    // link that opens at the first attempt leaves standard error empty, as
    // HeadlessPrintsLevelModuleAndTextOfEachLine expects.
    EXPECT_EQ(Err(), "zelto-logger: ZeltoTrace: waiting for the target (Error - Connection "
                     "refused), Auto Reconnect is on\n"
                     "zelto-logger: ZeltoTrace: the trace link is up\n");
}

// A slow target's lines appear while the logger runs, not when its buffer fills or it ends.
TEST_F(HostProgramTest, HeadlessLinesAppearAsTheyArrive) {
    SaveAllSeverities();
    WriteWholeFile(work_.File("script.txt"), "2 7 first line\n");
    // At one line a second the output is far too small to fill a buffer, so the text can reach the
    // file early only if it is flushed.
    TraceTargetProcess target(work_.Path().string(),
                              {"--script", work_.File("script.txt"), "--rate", "1"});
    ASSERT_EQ(Run({"--register", ZELTOTRACE_LIBRARY, "--list"}), 0);
    auto logger = Start({"--headless", "--open", "127.0.0.1:" + std::to_string(target.Port())});
    // The line is looked for before the stop: had the program held it back until its end, this
    // wait would find nothing.
    EXPECT_NE(WaitForFileText(OutPath(), "first line\n").find("2\tRX Data\tfirst line\n"),
              std::string::npos);
    EXPECT_EQ(logger->Stop(SIGINT), 0) << Err();
}

// The notice names the settings file where it is, here in the test's configuration folder.
TEST_F(HostProgramTest, HeadlessNamesTheSettingsFileWhenEverySeverityIsOff) {
    // SaveAllSeverities is left out on purpose, so no severity is on. The run still ends with
    // status 0: the notice is a hint, not an error.
    TraceTargetProcess target(work_.Path().string(), {"--rate", "100"});
    ASSERT_EQ(Run({"--register", ZELTOTRACE_LIBRARY, "--headless", "--open",
                   "127.0.0.1:" + std::to_string(target.Port()), "--seconds", "1"}),
              0)
        << Err();
    EXPECT_NE(Err().find("(\"Severity Table\" in " +
                         (config_.Path() / "Talvix/libzeltotrace.conf").string() +
                         ", or the setup dialog)"),
              std::string::npos)
        << Err();
}

TEST_F(HostProgramTest, HeadlessSaysWhenTheTargetClosesTheLink) {
    SaveAllSeverities();
    // The target closes after three lines, well before the two seconds are over, and the logger
    // still runs to its end with status 0.
    TraceTargetProcess target(work_.Path().string(), {"--rate", "100", "--count", "3"});
    ASSERT_EQ(Run({"--register", ZELTOTRACE_LIBRARY, "--headless", "--open",
                   "127.0.0.1:" + std::to_string(target.Port()), "--seconds", "2"}),
              0)
        << Err();
    EXPECT_EQ(Err(), "zelto-logger: ZeltoTrace: the trace link is down: Disconnected!\n");
    // And among the lines, as the host's own, after the target's.
    std::string out = Out();
    const std::string down = "11\t\tZeltoTrace: the trace link is down: Disconnected!\n";
    // The smaller of the two sizes keeps the unsigned subtraction from wrapping: an output of 20
    // bytes, shorter than the expected line, gives 20 - 20 = 0 and is compared whole, so the check
    // fails with the text shown instead of throwing.
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), down.size())), down) << out;
}

// A service that accepts and sends no trace frame (a wrong port, a stalled target) looked
// exactly like a working link; the link's opening is said at once among the lines, and after
// five seconds the silence, on standard error as well.
TEST_F(HostProgramTest, HeadlessSaysWhenAConnectedLinkCarriesNoTraceFrame) {
    SaveAllSeverities();
    // The stall sets in before the first frame, so the connection is accepted and then stays
    // silent. Seven seconds of logging leave room for the notice due after five.
    TraceTargetProcess target(work_.Path().string(), {"--fault", "stall", "--fault-after", "0",
                                                      "--protocol-version", "0"});
    ASSERT_EQ(
        Run({"--register", ZELTOTRACE_LIBRARY, "--headless", "--open",
             "127.0.0.1:" + std::to_string(target.Port()), "--seconds", "7", "--format", "json"}),
        0)
        << Err();
    const std::string quiet =
        "ZeltoTrace: connected but no trace frame after 5 s: is this the target's trace port?";
    const std::string up = "ZeltoTrace: the trace link is up";
    // Only the silence is worth a word on standard error; the link's opening appears among the
    // lines alone.
    EXPECT_EQ(Err(), "zelto-logger: " + quiet + "\n");
    std::string fields = CommandOutput(
        "jq -j '[(.level|tostring), .level_name, .text] | join(\"|\") + \"\\n\"' " + OutPath());
    // With no trace lines to mix with, the host's lines have a fixed order here, so level 11 can
    // be compared too.
    EXPECT_EQ(fields, "10|Add-in|Hello\n11|Host|" + up + "\n11|Host|" + quiet + "\n");
}

TEST_F(HostProgramTest, AnOutputThatCannotBeWrittenIsAnError) {
    SaveAllSeverities();
    TraceTargetProcess target(work_.Path().string(), {"--rate", "100"});
    // Registered in a run of its own, whose listing goes to the ordinary output file, before the
    // run whose output fails.
    ASSERT_EQ(Run({"--register", ZELTOTRACE_LIBRARY, "--list"}), 0);
    std::vector<std::string> argv{ZELTO_LOGGER_PATH, "--headless",
                                  "--open",          "127.0.0.1:" + std::to_string(target.Port()),
                                  "--seconds",       "1"};
    // Every write to /dev/full fails with "No space left on device". The process is made directly
    // because Run sends standard output to out.txt.
    BackgroundProcess logger(argv, "/dev/full", ErrPath(), Environment());
    EXPECT_EQ(logger.WaitForExit(std::chrono::seconds(10)), 1);
    EXPECT_EQ(Err(), "zelto-logger: cannot write the log lines to standard output: No space left "
                     "on device\n");
}

// --log-file is honoured without a window too: the lines go to standard output and to the
// file, there with the time as the window writes it.
TEST_F(HostProgramTest, HeadlessAlsoAppendsToTheLogFile) {
    SaveAllSeverities();
    WriteWholeFile(work_.File("script.txt"), "2 7 rx ok\n4 8 tx failed\n");
    // The line already there must survive in front of the new ones, which shows that the file is
    // appended to and not replaced.
    WriteWholeFile(work_.File("trace.log"), "earlier\n");
    TraceTargetProcess target(work_.Path().string(),
                              {"--script", work_.File("script.txt"), "--rate", "100"});
    ASSERT_EQ(Run({"--register", ZELTOTRACE_LIBRARY, "--headless", "--open",
                   "127.0.0.1:" + std::to_string(target.Port()), "--seconds", "1", "--log-file",
                   work_.File("trace.log")}),
              0)
        << Err();
    // The host's line of the opened link comes among the first trace lines, in both.
    const std::string up = "11\t\tZeltoTrace: the trace link is up\n";
    EXPECT_EQ(OutWithoutLinkUp(), "10\t\tHello\n2\tRX Data\trx ok\n4\tTX Data\ttx failed\n");
    std::string time = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\t)";
    // The times are in the file although --timestamps is not given; standard output, checked
    // above, goes without them.
    std::regex logged("earlier\n" + time + R"(10\t\tHello\n)" + time + R"(2\tRX Data\trx ok\n)" +
                      time + R"(4\tTX Data\ttx failed\n)");
    std::string log = ReadWholeFile(work_.File("trace.log"));
    std::string withoutUp = std::regex_replace(log, std::regex(time + up), "");
    // A time such as 2026-03-01T09:30:00.125Z has 24 characters and the tab makes 25, so the sizes
    // agree only if exactly one link-up line was taken out.
    EXPECT_EQ(withoutUp.size() + 25 + up.size(), log.size()) << log;
    EXPECT_TRUE(std::regex_match(withoutUp, logged)) << log;
}

// A saved log printed headless: its lines as a live run prints them, through --severities
// and --modules, its times kept; lines that are not log lines are counted on standard error.
TEST_F(HostProgramTest, HeadlessPrintsASavedLogThroughTheRunFilters) {
    // One file mixes both saved forms, text and JSON. The JSON text holds an escaped tab, which
    // the text output shows as a backslash and a t so that it cannot pass for a column separator.
    WriteWholeFile(work_.File("saved.log"),
                   "2026-03-01T09:30:00.125Z\t10\t\tHello\n"
                   "2026-03-01T09:30:00.250Z\t2\tRX Data\trx ok\n"
                   "not a log line\n"
                   "{\"time\":\"2026-03-01T09:30:00.375Z\",\"level\":4,\"module\":\"TX Data\","
                   "\"text\":\"tx\\tfailed\"}\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    // The level 10 line passes every filter, even the module one with its empty module. Relative
    // times are reckoned between printed lines: with all three shown, "previous" gives +0.125
    // twice (.250 - .125 and .375 - .250), while "first" with the middle line filtered out gives
    // .375 - .125 = +0.250. No link is open, so the JSON peer is empty.
    const Case cases[] = {
        {{}, "10\t\tHello\n2\tRX Data\trx ok\n4\tTX Data\ttx\\tfailed\n"},
        {{"--timestamps", "--severities", "Error"},
         "2026-03-01T09:30:00.125Z\t10\t\tHello\n2026-03-01T09:30:00.375Z\t4\tTX "
         "Data\ttx\\tfailed\n"},
        {{"--time-format", "previous", "--severities", "Information,Error"},
         "+0.000\t10\t\tHello\n+0.125\t2\tRX Data\trx ok\n+0.125\t4\tTX Data\ttx\\tfailed\n"},
        {{"--time-format", "first", "--severities", "Error"},
         "+0.000\t10\t\tHello\n+0.250\t4\tTX Data\ttx\\tfailed\n"},
        {{"--modules", "RX Data", "--format", "json"},
         "{\"time\":\"2026-03-01T09:30:00.125Z\",\"level\":10,\"level_name\":\"Add-in\","
         "\"module\":\"\",\"text\":\"Hello\",\"peer\":\"\"}\n"
         "{\"time\":\"2026-03-01T09:30:00.250Z\",\"level\":2,\"level_name\":\"Information\","
         "\"module\":\"RX Data\",\"text\":\"rx ok\",\"peer\":\"\"}\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--headless", work_.File("saved.log")};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // A line that cannot be read does not fail the run: the status stays 0, and the count is
        // given whatever the filters are.
        EXPECT_EQ(Run(arguments), 0) << Err();
        EXPECT_EQ(Out(), c.out);
        EXPECT_EQ(Err(), "zelto-logger: 1 line of " + work_.File("saved.log") +
                             " is not a log line and was left out\n");
    }
    // Options that do not fit together give status 2, as faulty arguments do in
    // WhatIsMissingIsNamed; status 1 is for a run that failed.
    EXPECT_EQ(Run({"--headless", work_.File("saved.log"), "--seconds", "2"}), 2);
    EXPECT_EQ(Err(), "zelto-logger: --seconds is for a trace link, not for a saved log\n");
}

// Installed, the program finds the add-ins installed with it: a fresh user needs no
// --register, and --register takes the library's bare name.
TEST_F(HostProgramTest, TheInstalledAddInIsFoundWithoutRegistering) {
    std::filesystem::path bin = work_.Path() / "prefix/bin";
    std::filesystem::path addIns = bin / ZELTO_ADDIN_FOLDER_FROM_BIN;
    // The program's folder comes first: if the relative path to the add-ins climbs out of it with
    // "..", that step can be resolved only once the folder exists.
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(addIns);
    // Copies and not links, so that resolving the program's own path leads to this prefix and not
    // back to the build folder.
    std::filesystem::copy_file(ZELTO_LOGGER_PATH, bin / "zelto-logger");
    std::filesystem::copy_file(ZELTOTRACE_LIBRARY, addIns / "libzeltotrace.so");
    std::string installed = (bin / "zelto-logger").string();
    std::string library = std::filesystem::canonical(addIns / "libzeltotrace.so").string();
    SaveAllSeverities();
    TraceTargetProcess target(work_.Path().string(), {"--rate", "100", "--count", "1"});
    // Run would start the build's program, so the installed copy is started directly. Nothing has
    // been registered in this configuration folder yet.
    BackgroundProcess fresh({installed, "--headless", "--open",
                             "127.0.0.1:" + std::to_string(target.Port()), "--seconds", "1"},
                            OutPath(), ErrPath(), Environment());
    EXPECT_EQ(fresh.WaitForExit(std::chrono::seconds(10)), 0) << Err();
    // rfind with position 0 looks at the very start alone, so this asks whether the output begins
    // with the add-in's greeting, which shows that it was found and loaded.
    EXPECT_EQ(Out().rfind("10\t\tHello\n", 0), 0u) << Out();

    // Removed first, so that the --register in the next run has a registration to make from the
    // bare name, and the listing shows the full path it found.
    BackgroundProcess unregister({installed, "--unregister", "libzeltotrace.so"}, OutPath(),
                                 ErrPath(), Environment());
    EXPECT_EQ(unregister.WaitForExit(), 0) << Err();
    BackgroundProcess reregister({installed, "--register", "libzeltotrace.so", "--list"}, OutPath(),
                                 ErrPath(), Environment());
    EXPECT_EQ(reregister.WaitForExit(), 0) << Err();
    EXPECT_EQ(Out(), "ZeltoTrace.LoggerControl.1\tZeltoTrace\t" + library + "\n");
}

// Several targets at once, headless: an add-in object for each, every line naming its target.
TEST_F(HostProgramTest, HeadlessFollowsSeveralTargetsAndNamesEachLinesTarget) {
    SaveAllSeverities();
    WriteWholeFile(work_.File("first.txt"), "2 7 from the first\n");
    WriteWholeFile(work_.File("second.txt"), "4 8 from the second\n");
    // The two targets run at the same time, each with a folder of its own.
    TempDir other;
    TraceTargetProcess first(work_.Path().string(),
                             {"--script", work_.File("first.txt"), "--rate", "100"});
    TraceTargetProcess second(other.Path().string(),
                              {"--script", work_.File("second.txt"), "--rate", "100"});
    std::string one = "127.0.0.1:" + std::to_string(first.Port());
    std::string two = "127.0.0.1:" + std::to_string(second.Port());
    ASSERT_EQ(Run({"--register", ZELTOTRACE_LIBRARY, "--headless", "--open", one, "--open", two,
                   "--seconds", "1", "--format", "json"}),
              0)
        << Err();
    // Levels below 10 are the targets' own lines. The two links deliver in no fixed order, so the
    // lines are sorted before they are compared.
    std::string lines =
        CommandOutput("jq -j 'select(.level < 10) | [.peer, .text] | join(\"|\") + \"\\n\"' " +
                      OutPath() + " | sort");
    std::vector<std::string> expected{one + "|from the first", two + "|from the second"};
    // Which target has the smaller port changes from run to run, so the expected lines are put in
    // order in the same way.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected[0] + "\n" + expected[1] + "\n");
    // Each object greets for itself.
    EXPECT_EQ(CommandOutput("jq -r 'select(.level == 10) | .peer' " + OutPath() +
                            " | sort | uniq | wc -l"),
              "2\n");
}

TEST_F(HostProgramTest, WhatIsMissingIsNamed) {
    SaveAllSeverities();
    struct Case {
        std::vector<std::string> arguments;
        bool registered;
        int status;
        std::string error;
    };
    // The order matters: the registration made for the third case stays for those after it, so the
    // case with no add-in has to come first. The later cases are refused for their arguments, with
    // status 2, whether or not an add-in is registered. The values 0 and 2147484 lie just outside
    // the allowed seconds, and 49 is one past the last module number, 48.
    for (const Case& c :
         {Case{{"--headless"},
               false,
               1,
               "zelto-logger: no add-in to load; register one with: zelto-logger --register "
               "/path/to/libzeltotrace.so\n"},
          Case{{"--register", work_.File("missing.so")},
               false,
               1,
               "zelto-logger: cannot load " + work_.File("missing.so") + ": "},
          Case{{"--headless", "--open", "127.0.0.1:1"},
               true,
               1,
               "zelto-logger: ZeltoTrace: cannot open the trace link: Error - Connection "
               "refused\n"},
          Case{{"--headless", "--seconds", "soon"},
               false,
               2,
               "zelto-logger: --seconds needs a whole number of seconds from 1 to 2147483, not "
               "\"soon\"\n"},
          // 0 ran for ever.
          Case{{"--headless", "--seconds", "0"},
               false,
               2,
               "zelto-logger: --seconds needs a whole number of seconds from 1 to 2147483, not "
               "\"0\"\n"},
          Case{{"--headless", "--seconds", "2147484"},
               false,
               2,
               "zelto-logger: --seconds needs a whole number of seconds from 1 to 2147483, not "
               "\"2147484\"\n"},
          Case{{"--headless", "--severities", "Error,Loud"},
               false,
               2,
               "zelto-logger: --severities: \"Loud\" is not known; the names are Init, "
               "Information, Warning, Error, Fatal Error, SM, Console, Debug RX, Debug TX, Debug "
               "Control, OMBRA Record\n"},
          Case{{"--headless", "--modules", "49"},
               false,
               2,
               "zelto-logger: --modules: \"49\" is not known; the names are Config Manager, "},
          Case{{"--help-all"},
               false,
               2,
               "zelto-logger: Unknown option 'help-all'. See --help.\n"}}) {
        if (c.registered) {
            ASSERT_EQ(Run({"--register", ZELTOTRACE_LIBRARY, "--list"}), 0);
        }
        EXPECT_EQ(Run(c.arguments), c.status) << c.arguments[0];
        // Each expected text is a beginning: for the missing library and the unknown module the
        // message goes on with a loader's reason or a long list of names that is not repeated
        // here.
        EXPECT_EQ(Err().substr(0, c.error.size()), c.error);
    }
}

TEST_F(HostProgramTest, HelpNamesTheProgramAndEveryOptionWithinEightyColumns) {
    ASSERT_EQ(Run({"--help"}), 0);
    std::string help = Out();
    // The usage line shows the program as it was called, by its full path, and must be the first
    // thing printed.
    EXPECT_EQ(help.rfind(std::string("Usage: ") + ZELTO_LOGGER_PATH + " [options] [FILE]\n", 0), 0u)
        << help;
    for (const char* option :
         {"--headless", "--open", "--seconds", "--timestamps", "--format", "--severities",
          "--modules", "--max-lines", "--log-file", "--register", "--unregister", "--list",
          "--time-format", "--highlights"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // The usage line, checked above, holds the program's path, as long as the build folder's.
    std::istringstream lines(help.substr(help.find('\n') + 1));
    std::string words;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LT(line.size(), 80u) << line;
        // Puts the help on one line, each line without its indentation and after one space, so
        // that "Fatal Error, SM," wrapped before "Console" still reads as one list. A blank line
        // has no first non-space character; taking its size as the start gives an empty string,
        // where npos would make substr throw.
        words += ' ' + line.substr(line.find_first_not_of(' ') == std::string::npos
                                       ? line.size()
                                       : line.find_first_not_of(' '));
    }
    // The names the lists take, whatever the line breaks.
    for (const char* name : {"Fatal Error, SM, Console, Debug RX", "OMBRA Record", "RX Data"})
        EXPECT_NE(words.find(name), std::string::npos) << name;
}

} // namespace
