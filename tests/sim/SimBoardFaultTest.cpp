// The simulated board's faults, as a host on its pseudo-terminal sees them.
#include "tests/sim/HciLink.h"
#include "tests/sim/SimBoardProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using Bytes = std::vector<std::uint8_t>;
// Event indicator 0x04, Command Complete 0x0E, four parameter bytes: one command credit, opcode
// 0x0C03 low byte first, status 0. The cases below alter single bytes of it by index.
const Bytes kResetComplete{0x04, 0x0E, 0x04, 0x01, 0x03, 0x0C, 0x00};

// The argument for --fault, and what a host must then see on a freshly started board.
struct FaultCase {
    const char* fault;
    std::function<void(HciLink&)> check;
};

TEST(SimBoardFaults, MisbehaveAsAsked) {
    const FaultCase cases[] = {
        {"reset-at:3",
         [](HciLink& link) {
             // The answers are not read in between, so an answer to the first or second reset
             // would show up in the raw read below, which has room for two.
             for (int attempt = 0; attempt < 3; ++attempt)
                 ASSERT_TRUE(link.Send(0x0C03));
             EXPECT_EQ(link.ReadRaw(2 * kResetComplete.size()), kResetComplete); // one answer
             EXPECT_TRUE(link.Command(0x0C03));
         }},
        {"hardware-error:0x0C03@1",
         [](HciLink& link) {
             std::optional<HciEvent> first = link.Command(0x0C03);
             ASSERT_TRUE(first);
             // Event 0x10 is Hardware Error, with one parameter byte and no opcode or status, so
             // it is compared by code and parameters.
             EXPECT_EQ(first->code, 0x10);
             EXPECT_EQ(first->params, Bytes{0x00});
             std::optional<HciEvent> second = link.Command(0x0C03);
             ASSERT_TRUE(second);
             EXPECT_EQ(second->code, 0x0E);
         }},
        {"bad-indicator:0x0C03",
         [](HciLink& link) {
             // Read raw, since ReadEvent gives nullopt for a packet that does not start with the
             // event indicator.
             ASSERT_TRUE(link.Send(0x0C03));
             Bytes expected = kResetComplete;
             expected[0] = 0x02;
             EXPECT_EQ(link.ReadRaw(expected.size()), expected);
         }},
        {"short:0x0C03",
         [](HciLink& link) {
             // The whole length is asked for, so the read also shows that the last byte does not
             // come late.
             ASSERT_TRUE(link.Send(0x0C03));
             EXPECT_EQ(link.ReadRaw(kResetComplete.size()),
                       Bytes(kResetComplete.begin(), kResetComplete.end() - 1));
         }},
        {"status:0x1001=0x05",
         [](HciLink& link) {
             std::optional<HciEvent> answer = link.Command(0x1001);
             ASSERT_TRUE(answer);
             EXPECT_EQ(answer->Status(), 0x05);
             // Credit, opcode and status only: an answer with an error status carries no return
             // parameters.
             EXPECT_EQ(answer->params.size(), 4u);
         }},
        {"duplicate:0x0C03",
         [](HciLink& link) {
             ASSERT_TRUE(link.Send(0x0C03));
             Bytes twice = kResetComplete;
             twice.insert(twice.end(), kResetComplete.begin(), kResetComplete.end());
             EXPECT_EQ(link.ReadRaw(twice.size()), twice);
         }},
        {"short-data:0x1001=2",
         [](HciLink& link) {
             std::optional<HciEvent> answer = link.Command(0x1001);
             ASSERT_TRUE(answer);
             // The first two of the eight bytes that normally follow the status.
             EXPECT_EQ(answer->Returned(), (Bytes{0x03, 0x00}));
         }},
        {"stray:0x0C03=0xF0",
         [](HciLink& link) {
             ASSERT_TRUE(link.Send(0x0C03));
             Bytes expected{0xF0};
             expected.insert(expected.end(), kResetComplete.begin(), kResetComplete.end());
             EXPECT_EQ(link.ReadRaw(expected.size()), expected);
         }},
        // Without the credit the next command is lost; the no-op that gives it comes later.
        {"no-credit:0x0C03",
         [](HciLink& link) {
             ASSERT_TRUE(link.Send(0x0C03));
             ASSERT_TRUE(link.Send(0x1001));
             Bytes expected = kResetComplete;
             // Byte 3 is the number of commands the host may send. The event added next is a
             // Command Complete for opcode 0, with no status, that raises it to 1.
             expected[3] = 0x00;
             expected.insert(expected.end(), {0x04, 0x0E, 0x03, 0x01, 0x00, 0x00});
             // One byte more than expected is asked for, so that an answer to the lost 0x1001
             // would be noticed.
             EXPECT_EQ(link.ReadRaw(expected.size() + 1), expected);
             EXPECT_TRUE(link.Command(0x1001));
         }},
        {"silent:0x1001@1",
         [](HciLink& link) {
             EXPECT_FALSE(link.Command(0x1001));
             EXPECT_TRUE(link.Command(0x1001));
         }},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.fault);
        // A new board for each case, so that attempt numbers count from 1 again. A failed ASSERT
        // inside a check leaves only that check, and the next case still runs.
        SimBoardProcess board({"--fault", c.fault});
        HciLink link(board.PortPath());
        ASSERT_TRUE(link.IsOpen());
        c.check(link);
    }
}

TEST(SimBoardFaults, ALineClosedMidOperationEndsTheHostsWaitAtOnce) {
    SimBoardProcess board({"--family", "31", "--fault", "hangup-after:2"});
    HciLink link(board.PortPath());
    ASSERT_TRUE(link.Command(0x0C03));
    ASSERT_TRUE(link.Command(0x1001));
    // The result is not checked, as the board may have closed the line already after its second
    // command.
    link.Send(0xFF04, ReadBlockParams(0, 4));
    auto start = std::chrono::steady_clock::now();
    // A closed line makes the read fail (nullopt), whereas a mere time-out would give an empty
    // vector. The time limit below tells the two apart as well.
    EXPECT_FALSE(link.ReadRaw(3));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5);
    EXPECT_EQ(board.WaitForExit(), 0);
}

} // namespace
