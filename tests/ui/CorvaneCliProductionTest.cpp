// corvane-cli on a production line: several simulated boards at once, each in a run of its
// own, with a report line per attempt.
#include "tests/common/CommandOutput.h"
#include "tests/common/TempDir.h"
#include "tests/sim/SimBoardProcess.h"
#include "tests/ui/CliProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

using testing::HasSubstr;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kType = "16-bit NOR flash, 1 MB (16 sectors of 64 KB)";
constexpr const char* kSequence = "Erase chip, program and verify";
// The answer to the 20th block written says the write failed.
constexpr const char* kFailsMidProgram = "status:0xffe1=0x12@20";

// Simulated boards in one folder, reached by the links board1, board2 ... so that a pattern
// matches them, and a 64 KB image for them all.
class ProductionLine : public testing::Test {
  protected:
    ProductionLine() {
        image = dir.File("image.hex");
        CommandOutput("srec_cat -generate 0 0x10000 -random -o " + image + " -intel");
    }

    std::string Link(int number) const { return dir.File("board" + std::to_string(number)); }

    void AddBoard(int number, std::vector<std::string> options = {}) {
        std::vector<std::string> arguments{
            "--family",        "4",
            "--major",         "2",
            "--minor",         "1",
            "--erase-time-ms", "300",
            "--link",          Link(number),
            "--dump",          dir.File("flash" + std::to_string(number) + ".hex")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        boards[number] = std::make_unique<SimBoardProcess>(arguments);
        ASSERT_FALSE(boards[number]->PortPath().empty());
    }

    std::vector<std::string> Arguments(std::vector<std::string> more) const {
        std::vector<std::string> arguments{"--ports",    dir.File("board*"), "--type", kType,
                                           "--sequence", kSequence,          "--hex",  image,
                                           "--yes",      "--report",         Report()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    std::string Report() const { return dir.File("report.jsonl"); }

    // Each line of the report, parsed; a line that is no JSON object fails the test.
    std::vector<QJsonObject> ReportObjects() const {
        std::vector<QJsonObject> objects;
        std::istringstream lines(ReadWholeFile(Report()));
        for (std::string line; std::getline(lines, line);) {
            QJsonParseError error{};
            QJsonDocument document =
                QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
            EXPECT_EQ(document.object().value("schema").toInt(), 1) << line;
            objects.push_back(document.object());
        }
        return objects;
    }

    std::vector<QJsonObject> Attempts(int board) const {
        std::vector<QJsonObject> attempts;
        for (const QJsonObject& object : ReportObjects())
            if (object.value("board").toString().toStdString() == Link(board))
                attempts.push_back(object);
        return attempts;
    }

    bool FlashHolds(int number) {
        boards[number]->Stop();
        return CommandOutput("srec_cat " + dir.File("flash" + std::to_string(number) + ".hex") +
                             " -intel -crop 0 0x10000 -o - -intel | srec_cmp - -intel " + image +
                             " -intel && echo same") == "same\n";
    }

    TempDir dir;
    std::string image;
    std::map<int, std::unique_ptr<SimBoardProcess>> boards;
};

// Four boards of which one fails mid-program, one is unplugged mid-run and one is slow: the
// others are programmed right, each attempt has its report line, the summary names the
// failed ones, and each line of the output is a whole line of one board.
TEST_F(ProductionLine, BoardsThatFailLeaveTheOthersProgrammed) {
    AddBoard(1);
    AddBoard(2, {"--fault", "status:0xffe1=0x12"});
    AddBoard(3, {"--fault", "hangup-after:60"});
    AddBoard(4, {"--pace"});
    CliProcess cli(dir, Arguments({}));
    EXPECT_EQ(cli.Wait(std::chrono::seconds(60)), 1);
    const std::string& output = cli.Output();
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        EXPECT_THAT(line, testing::MatchesRegex("(.*/board[1-4]|corvane-cli): .+")) << line;
    EXPECT_THAT(output, HasSubstr(Link(2) + ": ERROR in response to HCI_Program_Memory_Block\n"));
    EXPECT_THAT(output,
                HasSubstr("corvane-cli: 2 passed, 2 failed: " + Link(2) + ", " + Link(3) + "\n"));
    EXPECT_TRUE(FlashHolds(1));
    EXPECT_TRUE(FlashHolds(4));

    std::vector<QJsonObject> objects = ReportObjects();
    ASSERT_EQ(objects.size(), 5u) << ReadWholeFile(Report());
    for (int board : {1, 2, 3, 4}) {
        ASSERT_EQ(Attempts(board).size(), 1u) << board;
        QJsonObject attempt = Attempts(board).front();
        EXPECT_EQ(attempt.value("result").toString(),
                  board == 1 || board == 4 ? "passed" : "failed");
        EXPECT_EQ(attempt.value("device").toString(), "Veltra3 Version 2.01");
        EXPECT_EQ(attempt.value("attempt").toInt(), 1);
        EXPECT_EQ(attempt.value("sequence").toString(), kSequence);
        EXPECT_EQ(
            attempt.value("image").toObject().value("crc32").toString().toStdString(),
            CommandOutput("gzip -c " + image + " | tail -c8 | od -An -tx4 -N4 | tr -d ' \\n'"));
        EXPECT_GT(attempt.value("phases").toArray().size(), 3);
    }
    EXPECT_EQ(Attempts(2).front().value("failing_line").toString(),
              "ERROR in response to HCI_Program_Memory_Block");
    QJsonObject summary = objects.back();
    EXPECT_EQ(summary.value("record").toString(), "summary");
    EXPECT_EQ(summary.value("failed").toArray().size(), 2);
}

// A failed board is run again from the start, and passes; one that passed is not run twice.
TEST_F(ProductionLine, RetriesRunOnlyTheFailedBoardsAgain) {
    AddBoard(1);
    AddBoard(2, {"--fault", kFailsMidProgram});
    CliProcess cli(dir, Arguments({"--retry", "2"}));
    EXPECT_EQ(cli.Wait(std::chrono::seconds(60)), 0) << cli.Output();
    EXPECT_THAT(ReadWholeFile(dir.File("stderr.txt")),
                HasSubstr(Link(2) + ": failed; retry 1 of 2\n"));
    ASSERT_EQ(Attempts(1).size(), 1u);
    ASSERT_EQ(Attempts(2).size(), 2u);
    EXPECT_EQ(Attempts(2)[0].value("result").toString(), "failed");
    EXPECT_EQ(Attempts(2)[1].value("result").toString(), "passed");
    EXPECT_EQ(Attempts(2)[1].value("attempt").toInt(), 2);
    EXPECT_TRUE(FlashHolds(1));
    EXPECT_TRUE(FlashHolds(2));
}

// --wait starts a board whose port appears after the start, and ends after --count boards.
TEST_F(ProductionLine, WaitStartsABoardWhenItsPortAppears) {
    CliProcess cli(dir, Arguments({"--wait", "--count", "1"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    AddBoard(1);
    EXPECT_EQ(cli.Wait(std::chrono::seconds(30)), 0) << cli.Output();
    EXPECT_THAT(cli.Output(), HasSubstr(Link(1) + ": Operation Ended Successfully\n"));
    EXPECT_EQ(Attempts(1).size(), 1u);
    EXPECT_TRUE(FlashHolds(1));
}

// Under --wait a board that ended is not run again while its port stays; once the port goes
// and comes back (the next board plugged in), that board is run.
TEST_F(ProductionLine, WaitRunsTheNextBoardOnceThePortCameBack) {
    AddBoard(1);
    CliProcess cli(dir, Arguments({"--wait", "--count", "2"}));
    ASSERT_TRUE(cli.WaitForOutput(Link(1) + ": Operation Ended Successfully\n")) << cli.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Attempts(1).size(), 1u);
    boards[1]->Stop();
    ASSERT_FALSE(std::filesystem::exists(Link(1)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    AddBoard(1);
    EXPECT_EQ(cli.Wait(std::chrono::seconds(30)), 0) << cli.Output();
    ASSERT_EQ(Attempts(1).size(), 2u);
    for (const QJsonObject& attempt : Attempts(1)) {
        EXPECT_EQ(attempt.value("result").toString(), "passed");
        EXPECT_EQ(attempt.value("attempt").toInt(), 1);
    }
    EXPECT_TRUE(FlashHolds(1));
}

// Ctrl-C during four slow boards stops each at its next safe point, all within a second or so.
TEST_F(ProductionLine, ASignalStopsEveryBoard) {
    for (int board : {1, 2, 3, 4})
        AddBoard(board, {"--pace"});
    CliProcess cli(dir, Arguments({}));
    ASSERT_TRUE(cli.WaitForOutput("Reading file to local buffer\n")) << cli.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto sent = Clock::now();
    kill(cli.Pid(), SIGINT);
    EXPECT_EQ(cli.Wait(std::chrono::seconds(10)), 130);
    EXPECT_LT(Clock::now() - sent, std::chrono::milliseconds(2500));
    for (int board : {1, 2, 3, 4}) {
        ASSERT_EQ(Attempts(board).size(), 1u) << board;
        EXPECT_EQ(Attempts(board).front().value("result").toString(), "interrupted") << board;
    }
    EXPECT_THAT(cli.Output(), HasSubstr("Operation interrupted\n"));
}

// Arguments every board refuses end the run with 2; the boards still starting when the first
// refusal comes are stopped, which is no crash of theirs.
TEST_F(ProductionLine, BadArgumentsStopTheOthersWithoutACrash) {
    for (int board : {1, 2, 3, 4})
        AddBoard(board);
    CliProcess cli(dir, Arguments({"--jtag-cable", "bogus"}));
    EXPECT_EQ(cli.Wait(std::chrono::seconds(20)), 2) << cli.Output();
    for (int board : {1, 2, 3, 4}) {
        ASSERT_EQ(Attempts(board).size(), 1u) << board;
        EXPECT_THAT(Attempts(board).front().value("result").toString().toStdString(),
                    testing::AnyOf("bad arguments", "interrupted"))
            << board;
    }
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                       "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; list >> child;)
        children.push_back(child);
    return children;
}

// A board's run that hangs holds up no other board, and a signal still ends the whole run.
TEST_F(ProductionLine, ARunThatHangsHoldsUpNoOther) {
    for (int board : {1, 2, 3})
        AddBoard(board, {"--pace"});
    CliProcess cli(dir, Arguments({}));
    ASSERT_TRUE(cli.WaitForOutput("Veltra3 Version 2.01\n")) << cli.Output();
    std::vector<pid_t> children = ChildrenOf(cli.Pid());
    ASSERT_EQ(children.size(), 3u);
    kill(children[0], SIGSTOP);
    ASSERT_TRUE(cli.WaitForOutput("Operation Ended Successfully\n")) << cli.Output();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The two that run on have ended; the stopped one never will by itself.
    EXPECT_EQ(ChildrenOf(cli.Pid()).size(), 1u);
    kill(cli.Pid(), SIGINT);
    EXPECT_EQ(cli.Wait(std::chrono::seconds(10)), 130);
    EXPECT_THAT(cli.Output(), HasSubstr("corvane-cli: 2 passed, 1 failed"));
    int crashed = 0;
    for (int board : {1, 2, 3})
        for (const QJsonObject& attempt : Attempts(board))
            crashed += attempt.value("result").toString() == "crashed";
    EXPECT_EQ(crashed, 1);
}

} // namespace

// The live view in a terminal of a width: one row per board, redrawn in place (a board never
// has two rows on the screen), never wider than the terminal.
class LiveView : public ProductionLine, public testing::WithParamInterface<int> {
  protected:
    std::string Tmux(const std::string& command) const {
        return CommandOutput("tmux -S " + dir.File("tmux.socket") + " " + command);
    }
    std::string Screen() const { return Tmux("capture-pane -p -t view"); }

    // The rows of the screen: the lines with a board's name and a blank after it.
    std::vector<std::string> Rows(const std::string& screen) const {
        std::vector<std::string> rows;
        std::istringstream lines(screen);
        for (std::string line; std::getline(lines, line);)
            if (testing::Matches(testing::MatchesRegex(".*board[12] .*"))(line))
                rows.push_back(line);
        return rows;
    }

    ~LiveView() override { Tmux("kill-server 2>/dev/null"); }
};

TEST_P(LiveView, ShowsOneRowPerBoardFittedToTheWidth) {
    int width = GetParam();
    AddBoard(1, {"--pace"});
    AddBoard(2, {"--fault", "status:0xffe1=0x12"});
    std::string command = "cd " SAMPLE_RESOURCES " && XDG_CONFIG_HOME=" + dir.File("config") +
                          " " CORVANE_CLI_PATH " --ports '" + dir.File("board*") + "' --type '" +
                          kType + "' --sequence '" + kSequence + "' --hex " + image +
                          " --yes; echo exit \\$?; sleep 60";
    Tmux("new-session -d -s view -x " + std::to_string(width) + " -y 30 \"" + command + "\"");
    auto deadline = Clock::now() + std::chrono::seconds(30);
    std::string screen;
    bool sawRunning = false;
    while (Clock::now() < deadline && (screen = Screen()).find("exit ") == std::string::npos) {
        std::vector<std::string> rows = Rows(screen);
        if (!rows.empty()) {
            ASSERT_EQ(rows.size(), 2u) << screen;
            sawRunning = sawRunning || rows[0].ends_with("running");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(sawRunning) << screen;
    EXPECT_THAT(screen, HasSubstr("exit 1\n"));
    std::vector<std::string> rows = Rows(screen);
    ASSERT_EQ(rows.size(), 2u) << screen;
    EXPECT_THAT(rows[0], testing::EndsWith("passed")) << screen;
    EXPECT_THAT(rows[1], testing::EndsWith("failed")) << screen;
    for (const std::string& row : rows)
        EXPECT_LT(row.size(), static_cast<std::size_t>(width)) << row;
    EXPECT_THAT(rows[0], HasSubstr(" 100% "));
    if (width >= 100) {
        EXPECT_THAT(rows[0], HasSubstr("Veltra3 Version 2.01"));
        EXPECT_THAT(rows[1], HasSubstr("ERROR in response to"));
    }
}

INSTANTIATE_TEST_SUITE_P(Terminal, LiveView, testing::Values(40, 120));

// The four bytes at 0x100 of a board's flash, least significant first.
std::string NumberInFlash(const std::string& dump) {
    return CommandOutput("srec_cat " + dump +
                         " -intel -crop 0x100 0x104 -offset -0x100 -o - -binary | od -An -tu4 | "
                         "tr -d ' \\n'");
}

// Each passed board gets the next number in its flash; a failed board's number goes to the
// next board, and the count goes on where it stood when the program runs again.
TEST_F(ProductionLine, SerialNumbersAreUsedUpOnlyByBoardsThatPassed) {
    setenv("XDG_STATE_HOME", dir.File("state").c_str(), 1);
    std::vector<std::string> numbered{"--serial-number", "0x100:4:1000"};
    AddBoard(1);
    AddBoard(2, {"--fault", "status:0xffe1=0x12"});
    AddBoard(3);
    CliProcess first(dir, Arguments(numbered));
    EXPECT_EQ(first.Wait(std::chrono::seconds(60)), 1) << first.Output();
    std::set<std::string> passed;
    for (int board : {1, 3}) {
        boards[board]->Stop();
        std::string number = NumberInFlash(dir.File("flash" + std::to_string(board) + ".hex"));
        passed.insert(number);
        ASSERT_EQ(Attempts(board).size(), 1u) << board;
        EXPECT_EQ(std::to_string(Attempts(board).front().value("serial_number").toInteger()),
                  number);
    }
    boards[2]->Stop();
    // The program again, on boards 1 and 3 only (board 2 is gone): the next two numbers.
    std::filesystem::remove(Link(2));
    AddBoard(1);
    AddBoard(3);
    CliProcess second(dir, Arguments(numbered));
    EXPECT_EQ(second.Wait(std::chrono::seconds(60)), 0) << second.Output();
    for (int board : {1, 3}) {
        boards[board]->Stop();
        passed.insert(NumberInFlash(dir.File("flash" + std::to_string(board) + ".hex")));
    }
    EXPECT_EQ(passed, (std::set<std::string>{"1000", "1001", "1002", "1003"}));
}

// One board with --format json: every line of standard output is a versioned JSON object, the
// progress list's lines and its percentages among them.
TEST_F(ProductionLine, OneBoardWritesJsonLines) {
    AddBoard(1);
    CliProcess cli(dir, {"--port", Link(1), "--type", kType, "--sequence", kSequence, "--hex",
                         image, "--yes", "--format", "json"});
    EXPECT_EQ(cli.Wait(), 0) << cli.Output();
    std::vector<std::string> texts;
    bool percent = false;
    std::istringstream lines(cli.Output());
    for (std::string line; std::getline(lines, line);) {
        QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        ASSERT_EQ(object.value("format").toInt(), 1) << line;
        if (object.value("event").toString() == "line")
            texts.push_back(object.value("text").toString().toStdString());
        percent = percent || (object.value("event").toString() == "progress" &&
                              object.value("percent").toInt() > 0);
    }
    EXPECT_TRUE(percent);
    EXPECT_THAT(texts, testing::IsSupersetOf({"Veltra3 Version 2.01", "Programming 0%",
                                              "Operation Ended Successfully"}));
    EXPECT_TRUE(FlashHolds(1));
}
