// corvane-cli against boards that answer wrongly or talk unasked, and images that cannot be read
// twice: no success over wrong data, no erase without a usable image, every stop within a
// second of its signal with the HCI log kept.
#include "tests/common/CommandOutput.h"
#include "tests/common/TempDir.h"
#include "tests/sim/SimBoardProcess.h"
#include "tests/ui/BoardSession.h"
#include "tests/ui/CliProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testing::HasSubstr;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStopWithin = std::chrono::milliseconds(1000);

struct WrongAnswerCase {
    const char* name;
    const char* fault;
    bool programFirst; // the image goes into the flash before the faulty step
    bool zeroImage;    // an image of zeros, against the erased flash
    const char* sequence;
    int status;
    const char* lines;    // the end of the output
    bool readBackIsImage; // else no read-back file may be left
};

void PrintTo(const WrongAnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class WrongAnswers : public testing::TestWithParam<WrongAnswerCase> {};

// A short, empty or repeated answer never passes for the device's data, and the answer to
// another command never ends a wait.
TEST_P(WrongAnswers, NeverPassForTheDevicesData) {
    const WrongAnswerCase& c = GetParam();
    BoardSession session({c.fault});
    ASSERT_FALSE(session.board->PortPath().empty());
    std::string hex = session.image;
    if (c.zeroImage) {
        hex = session.dir.File("zeros.hex");
        CommandOutput("srec_cat -generate 0 0x1000 -constant 0 -o " + hex + " -intel");
    }
    if (c.programFirst) {
        ASSERT_EQ(session.Run("Erase sector 0 and program", hex), 0) << session.output;
    }
    std::string readBack = session.dir.File("read.hex");
    bool reads = std::string(c.sequence) == "Read back 64 KB";
    EXPECT_EQ(session.Run(c.sequence, reads ? readBack : hex), c.status) << session.output;
    EXPECT_THAT(session.output, testing::EndsWith(c.lines));
    if (reads && c.readBackIsImage) {
        EXPECT_EQ(CommandOutput("srec_cmp " + readBack + " -intel " + hex + " -intel && echo same"),
                  "same\n");
    } else if (reads) {
        EXPECT_FALSE(std::filesystem::exists(readBack));
    } else if (c.status == 0) {
        EXPECT_TRUE(session.FlashHolds(hex));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Board, WrongAnswers,
    testing::Values(WrongAnswerCase{"ShortReadBack", "short-data:0xff04=128@3", true, false,
                                    "Read back 64 KB", 1,
                                    "Error: Memory Length Requested(= 192) != Received(=128)\n"
                                    "Operation failed\n",
                                    false},
                    WrongAnswerCase{"RepeatedReadBackAnswer", "duplicate:0xff04@3", true, false,
                                    "Read back 64 KB", 0, "Operation Ended Successfully\n", true},
                    WrongAnswerCase{"EmptyAnswersToAVerify", "short-data:0xff04=0", false, true,
                                    "Verify only", 1,
                                    "Error: Memory Length Requested(= 192) != Received(=0)\n"
                                    "Cannot read from device\nOperation failed\n",
                                    false},
                    WrongAnswerCase{"RepeatedRegisterAnswerBeforeTheEraseWait",
                                    "duplicate:0xff01@6", false, false,
                                    "Erase chip, program and verify", 0,
                                    "Verifying 100%\nOperation Ended Successfully\n", false}),
    [](const testing::TestParamInfo<WrongAnswerCase>& info) { return info.param.name; });

// Through a pipe the image can be read only once: what the check read is what is programmed.
TEST(TheImage, FromAPipeIsProgrammedAndVerified) {
    BoardSession session({});
    std::string pipePath = session.dir.File("image.pipe");
    ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    std::thread writer([&] { WriteWholeFile(pipePath, ReadWholeFile(session.image)); });
    CliProcess cli(session.dir, session.Arguments("Erase chip, program and verify", "/dev/stdin"),
                   pipePath);
    int status = cli.Wait();
    writer.join();
    EXPECT_EQ(status, 0) << cli.Output();
    EXPECT_TRUE(session.FlashHolds(session.image));
}

// A file rewritten while the chip is erased does not change what is programmed.
TEST(TheImage, RewrittenDuringTheEraseIsNotProgrammed) {
    BoardSession session({}, {"--erase-time-ms", "1500"});
    std::string first = ReadWholeFile(session.image);
    CliProcess cli(session.dir, session.Arguments("Erase chip, program and verify", session.image));
    // The line before the erase line is written once the erase has begun.
    ASSERT_TRUE(cli.WaitForOutput("Writing Boot to RAM\n")) << cli.Output();
    CommandOutput("srec_cat -generate 0 0x10000 -constant 0x3c -o " + session.image + " -intel");
    EXPECT_EQ(cli.Wait(), 0) << cli.Output();
    std::string firstCopy = session.dir.File("first.hex");
    WriteWholeFile(firstCopy, first);
    EXPECT_TRUE(session.FlashHolds(firstCopy));
}

// An image larger than the image buffer is refused before anything is sent, and the user is
// told why.
TEST(TheImage, LargerThanTheBufferIsRefusedWithItsReason) {
    BoardSession session({});
    std::string big = session.dir.File("big.hex");
    CommandOutput("srec_cat -generate 0 0x480000 -constant 0x5a -o " + big + " -intel");
    ASSERT_GT(std::filesystem::file_size(big), 10'000'000u);
    CliProcess cli(session.dir, session.Arguments("Erase chip, program and verify", big));
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_EQ(cli.Output(), "ERROR : Fail Reading Boot Buffer \nOperation failed\n");
    EXPECT_THAT(ReadWholeFile(session.dir.File("stderr.txt")),
                HasSubstr("the image is larger than the image buffer of 10,000,000 bytes"));
    EXPECT_EQ(std::filesystem::file_size(session.Log()), 16u); // the header: no packet
}

// A bad record is named with its file, line and fault beside the fixed line, before the board
// is touched.
TEST(TheImage, WithABadRecordNamesItBeforeTheBoardIsTouched) {
    BoardSession session({});
    std::string text = ReadWholeFile(session.image);
    std::size_t second = text.find('\n') + 1;
    std::size_t end = text.find('\n', second);
    std::string record = text.substr(second, end - second);
    unsigned checksum = std::stoul(record.substr(record.size() - 2), nullptr, 16);
    char wrong[3];
    std::snprintf(wrong, sizeof wrong, "%02X", (checksum + 1) & 0xFF);
    std::string bad = record.substr(0, record.size() - 2) + wrong;
    std::string image = session.dir.File("bad.hex");
    WriteWholeFile(image, text.substr(0, second) + bad + text.substr(end));

    CliProcess cli(session.dir, session.Arguments("Erase chip, program and verify", image));
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_EQ(cli.Output(), "ERROR : Fail Reading Boot Buffer \nOperation failed\n");
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  ", line 2, record \"%s\": checksum 0x%s, the "
                  "record's bytes give 0x%02X",
                  bad.c_str(), wrong, checksum);
    EXPECT_THAT(ReadWholeFile(session.dir.File("stderr.txt")), HasSubstr(image + expected));
    EXPECT_EQ(std::filesystem::file_size(session.Log()), 16u); // the header: no packet
}

// The sample configuration's sector erase on the 2 MB type waits long enough for the board's
// erase; one that takes longer than the wait names the wait and its configured time.
TEST(TheEraseWait, CoversTheBoardOrNamesItselfWhenItRunsOut) {
    struct Case {
        const char* eraseMs;
        int status;
        const char* detail;
    } cases[] = {
        {"1500", 0, ""},
        {"2600", 1,
         "corvane-cli: the wait of \"Erase Sector 0\" ran out after its configured 2 s "
         "(<Seq type=\"wait\" timeout=\"2\"/>)"},
    };
    for (const Case& c : cases) {
        BoardSession session({}, {"--sectors", "8K*8,64K*31", "--erase-time-ms", c.eraseMs});
        std::string image = session.dir.File("small.hex");
        CommandOutput("srec_cat -generate 0 0x1000 -random -o " + image + " -intel");
        std::vector<std::string> arguments = session.Arguments("Erase sector 0 and program", image);
        *std::find(arguments.begin(), arguments.end(), kBoardFlashType) =
            "16-bit NOR flash, 2 MB (8 boot sectors of 8 KB, 31 of 64 KB)";
        CliProcess cli(session.dir, arguments);
        EXPECT_EQ(cli.Wait(), c.status) << cli.Output();
        EXPECT_THAT(ReadWholeFile(session.dir.File("stderr.txt")), HasSubstr(c.detail));
    }
}

// A FIFO that nobody writes into is waited on, but a signal ends the wait.
TEST(TheImage, FromAFifoNobodyWritesIsLeftOnASignal) {
    BoardSession session({});
    std::string fifo = session.dir.File("silent.pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CliProcess cli(session.dir, session.Arguments("Erase chip, program and verify", fifo));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto [took, status] = StopWith(cli, SIGINT);
    EXPECT_EQ(status, 130);
    EXPECT_LT(took, kStopWithin);
    EXPECT_EQ(cli.Output(), "Operation interrupted\nOperation failed\n");
    EXPECT_EQ(std::filesystem::file_size(session.Log()), 16u);
}

class TalkativeBoard : public testing::TestWithParam<const char*> {};

// A board that talks unasked holds neither the run nor a stop: each wait on the line ends in
// its time, and a signal ends the run at once, with the HCI log put in place.
TEST_P(TalkativeBoard, HoldsNeitherTheRunNorAStop) {
    BoardSession session({GetParam()});
    CliProcess run(session.dir, session.Arguments("Erase chip, program and verify", session.image));
    EXPECT_NE(run.Wait(), -1) << run.Output();

    CliProcess stopped(session.dir,
                       session.Arguments("Erase chip, program and verify", session.image));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    auto [took, status] = StopWith(stopped, SIGINT);
    EXPECT_EQ(status, 130) << stopped.Output();
    EXPECT_LT(took, kStopWithin);
    EXPECT_THAT(stopped.Output(), testing::EndsWith("Operation interrupted\nOperation failed\n"));
    EXPECT_THAT(ReadWholeFile(session.dir.File("stderr.txt")), HasSubstr("interrupted by SIGINT"));
    EXPECT_FALSE(ReadBtsnoopLog(ReadWholeFile(session.Log())).empty());
    for (const auto& entry : std::filesystem::directory_iterator(session.dir.Path()))
        EXPECT_THAT(entry.path().filename().string(),
                    testing::AnyOf("image.hex", "session.log", "stderr.txt", "config"));
}

INSTANTIATE_TEST_SUITE_P(
    Board, TalkativeBoard, testing::Values("heartbeat:300", "noise:50"),
    [](const testing::TestParamInfo<const char*>& info) {
        return std::string(info.param).substr(0, std::string(info.param).find(':'));
    });

} // namespace
