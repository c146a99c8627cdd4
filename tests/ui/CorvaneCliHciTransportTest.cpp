// corvane-cli against boards that speak HCI as real controllers may: stray bytes, vendor and
// Hardware Error events, no-op answers, credits held back. The whole sequence succeeds with the
// flash right, every byte received is in the HCI log, and the analyser finds nothing malformed
// in it; a controller that never gives a credit or only sends what the host passes over ends
// with the time-out line in the wait's time.
#include "tests/common/CommandOutput.h"
#include "tests/ui/BoardSession.h"
#include "tests/ui/CliProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

using testing::HasSubstr;

namespace {

using Bytes = std::string;

std::string Malformed(const std::string& log) {
    return CommandOutput("tshark -r " + log + " -Y _ws.malformed 2>/dev/null");
}

struct ControllerCase {
    const char* name;
    std::vector<std::string> faults;
    std::vector<std::string> options;
    Bytes received; // bytes the log must hold, in this order, among those received
};

void PrintTo(const ControllerCase& c, std::ostream* os) {
    *os << c.name;
}

class RealController : public testing::TestWithParam<ControllerCase> {};

TEST_P(RealController, IsFlashedWithEveryByteInTheLog) {
    const ControllerCase& c = GetParam();
    BoardSession session(c.faults, c.options);
    ASSERT_FALSE(session.board->PortPath().empty());
    EXPECT_EQ(session.Run("Erase chip, program and verify", session.image), 0) << session.output;
    EXPECT_THAT(session.output,
                testing::EndsWith("Verifying 100%\nOperation Ended Successfully\n"));
    EXPECT_TRUE(session.FlashHolds(session.image));
    EXPECT_THAT(BtsnoopBytes(ReadWholeFile(session.Log()), true), HasSubstr(c.received));
    EXPECT_EQ(Malformed(session.Log()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Board, RealController,
    testing::Values(
        ControllerCase{"StrayByteAtPowerUp",
                       {"stray:0x0c03=0xf0@1"},
                       {},
                       Bytes("\xf0\x04\x0e\x04\x01\x03\x0c\x00", 8)},
        ControllerCase{"StrayByteBeforeTheVersion",
                       {"stray:0x1001=0x00"},
                       {},
                       Bytes("\x00\x04\x0e\x0c\x01\x01\x10\x00", 8)},
        ControllerCase{"VendorEventBeforeTheVersion",
                       {"vendor:0x1001"},
                       {},
                       Bytes("\x04\xff\x05\x01\x04\x0e\x04\x01\x04\x0e\x0c\x01\x01\x10", 14)},
        ControllerCase{"VendorEventsDuringTheErase",
                       {"vendor-events:100"},
                       {"--erase-time-ms", "1500"},
                       Bytes("\x04\xff\x05\x01\x04\x0e\x04\x01", 8)},
        ControllerCase{"HardwareErrorBeforeTheResetAnswer",
                       {"error-before:0x0c03@1"},
                       {},
                       Bytes("\x04\x10\x01\x00\x04\x0e\x04\x01\x03\x0c\x00", 11)},
        ControllerCase{"NoOpBeforeAProgramAnswer",
                       {"no-op:0xffe1@3"},
                       {},
                       Bytes("\x04\x0e\x03\x01\x00\x00\x04\x0e\x04\x01\xe1\xff\x00", 13)},
        ControllerCase{"HeartbeatLinesBetweenAnswers", {"heartbeat:200"}, {}, "app: alive\r\n"},
        ControllerCase{"NoCreditUntilANoOp",
                       {"no-credit:0xffe1@4"},
                       {},
                       Bytes("\x04\x0e\x04\x00\xe1\xff\x00\x04\x0e\x03\x01\x00\x00", 13)}),
    [](const testing::TestParamInfo<ControllerCase>& info) { return info.param.name; });

// The sector erase of "Erase sector 0 and program" waits 2 seconds.
constexpr const char* kSectorSequence = "Erase sector 0 and program";
constexpr const char* kEraseTimeOut = "Did not receive HCH_VS_WAIT_FLASH_BUSY_COMPLETE_EVENT\n"
                                      "Error while erasing...\nOperation failed\n";

// Without a credit no command goes out: the erase wait is not even asked for, and the wait ends
// with its time-out line.
TEST(AController, ThatNeverGivesACreditBackEndsTheWait) {
    BoardSession session({"never-credit:0xff01@6"});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session.Run(kSectorSequence, session.image), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_THAT(session.output, testing::EndsWith(kEraseTimeOut));
    std::vector<LoggedPacket> logged = ReadBtsnoopLog(ReadWholeFile(session.Log()));
    EXPECT_THAT(logged, testing::Not(testing::Contains(
                            testing::Field(&LoggedPacket::opcodeOrEvent, "0xffe0"))));
}

// Events the host passes over do not use up the wait: it lasts its 2 seconds, then ends.
TEST(AController, ThatOnlySendsSkippedEventsEndsTheWaitInItsTime) {
    BoardSession session({"vendor-events:50"}, {"--erase-time-ms", "60000"});
    CliProcess cli(session.dir, session.Arguments(kSectorSequence, session.image));
    ASSERT_TRUE(cli.WaitForOutput("Writing Boot to RAM\n"));
    auto erasing = std::chrono::steady_clock::now();
    EXPECT_EQ(cli.Wait(), 1);
    auto waited = std::chrono::steady_clock::now() - erasing;
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_THAT(cli.Output(), testing::EndsWith(kEraseTimeOut));
    EXPECT_EQ(Malformed(session.Log()), "");
}

// Answers that come in pieces of three bytes with pauses between are read whole.
TEST(AnAdapter, ThatDeliversInPiecesIsReadWhole) {
    BoardSession session({"pieces:3/2"});
    EXPECT_EQ(session.Run(kSectorSequence, session.image), 0) << session.output;
    EXPECT_TRUE(session.FlashHolds(session.image));
    EXPECT_EQ(Malformed(session.Log()), "");
}

// An adapter unplugged in the middle of an answer ends the run at once.
TEST(AnAdapter, ThatVanishesMidAnswerEndsTheRunAtOnce) {
    BoardSession session({"vanish:0xffe1=4@10"});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session.Run(kSectorSequence, session.image), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    EXPECT_THAT(session.output, testing::EndsWith("Error while Reading Message from Serial Port\n"
                                                  "ERROR in response to HCI_Program_Memory_Block\n"
                                                  "Operation failed\n"));
}

} // namespace
