// The exact bytes of commands and the handling of exact answers, against a scripted peer on a
// pseudo-terminal.
#include "engine/ScriptText.h"
#include "tests/engine/EngineFixture.h"
#include "tests/hardware/PtyPair.h"

#include <array>
#include <poll.h>
#include <thread>
#include <unistd.h>

using testing::ElementsAre;

namespace {

// Runs the engine's command methods against a pseudo-terminal whose far end plays the controller.
// SetUp opens the port and marks the engine as serially connected; a test then scripts one answer,
// calls the engine, and compares the bytes that went out with literal packets. The answer is given
// by a thread that shares the terminal and the stored command with the test, so it has to be
// scripted before the engine call. Sent() must join that thread before another answer is scripted,
// because assigning to a joinable std::thread terminates the program.
class SerialCommandTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(engine.serialPort.Open(pty.PortPath()));
        ASSERT_TRUE(engine.serialPort.Configure());
        ASSERT_TRUE(engine.serialPort.SetTimeouts());
        engine.portType = PortType::Serial;
    }
    void TearDown() override {
        // A test that never calls Sent(), or stops early at a failed ASSERT, leaves the thread
        // joinable; destroying it in that state would terminate the program.
        if (peer.joinable())
            peer.join();
        EngineTest::TearDown();
    }

    // The peer answers once the next command has come in, as a controller does: what is there
    // before a command goes out is stale, and the engine drops it.
    void AnswerNextCommand(std::vector<std::uint8_t> bytes) {
        peer = std::thread([this, bytes] {
            sent = ReadCommand();
            // With no command within the wait, nothing is written, so the engine meets silence and
            // Sent() gives an empty vector.
            if (!sent.empty()) {
                EXPECT_EQ(write(pty.FarEnd(), bytes.data(), bytes.size()),
                          static_cast<ssize_t>(bytes.size()));
            }
        });
    }

    // The command the engine sent: the one answered, or else the next to come in.
    std::vector<std::uint8_t> Sent() {
        // Joining also orders the thread's write of the stored command before the read of it here.
        // A second call after the join waits for a new command.
        if (!peer.joinable())
            return ReadCommand();
        peer.join();
        return sent;
    }

    PtyPair pty;
    CFlashProgrammerHciInterface engine{[] { return std::string(); }};

  private:
    std::vector<std::uint8_t> ReadCommand() {
        std::vector<std::uint8_t> bytes(512);
        pollfd entry{pty.FarEnd(), POLLIN, 0};
        if (poll(&entry, 1, 2000) <= 0)
            return {};
        // A single read: it returns what has arrived so far, so a command is seen whole only if
        // its bytes came in together. Timeout, error and end of file all become an empty vector.
        ssize_t n = read(pty.FarEnd(), bytes.data(), bytes.size());
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return bytes;
    }

    std::thread peer;
    std::vector<std::uint8_t> sent;
};

// Event packet, Command Complete, four parameter bytes: one command credit, opcode 0xFFE1 low byte
// first, status 0.
const std::vector<std::uint8_t> kProgramComplete = {0x04, 0x0e, 0x04, 0x01, 0xe1, 0xff, 0x00};

TEST_F(SerialCommandTest, ProgramMemoryBlockCarriesItsChecksum) {
    AnswerNextCommand(kProgramComplete);
    std::uint8_t data[] = {0x01, 0x02};
    EXPECT_TRUE(engine.ProgramMemoryBlock(2, 0x00001000, data));
    // The length 8 covers four address bytes, the count, two data bytes and the checksum. The
    // checksum is the XOR of those before it: 0x10 ^ 0x02 ^ 0x01 ^ 0x02 = 0x11.
    EXPECT_THAT(Sent(), ElementsAre(0x01, 0xE1, 0xFF, 0x08, 0x00, 0x10, 0x00, 0x00, 0x02, 0x01,
                                    0x02, 0x11));
}

// Fewer bytes than asked, or none, fail the read: the destination keeps what it held, and no
// byte of it passes for the device's.
TEST_F(SerialCommandTest, AMemoryReadWithTheWrongLengthFails) {
    for (std::uint8_t received : {10, 0}) {
        std::vector<std::uint8_t> answer = {
            0x04, 0x0e, static_cast<std::uint8_t>(4 + received), 0x01, 0x04, 0xff, 0x00};
        // Data from 0xA0 upwards cannot be mistaken for the 0x55 fill checked below.
        for (std::uint8_t i = 0; i < received; ++i)
            answer.push_back(0xa0 + i);
        AnswerNextCommand(answer);
        std::array<std::uint8_t, 12> buffer;
        buffer.fill(0x55);
        EXPECT_FALSE(engine.ReadMemoryBlock(buffer.data(), 0x00100000, 12));
        EXPECT_THAT(Sent(), ElementsAre(0x01, 0x04, 0xFF, 0x05, 0x00, 0x00, 0x10, 0x00, 12));
        EXPECT_THAT(dialog.lines,
                    ElementsAre(FormatText("Error: Memory Length Requested(= 12) != Received(=%d)",
                                           received)));
        EXPECT_THAT(buffer, testing::Each(0x55));
        dialog.lines.clear();
    }
}

TEST_F(SerialCommandTest, ARefusedRegisterWriteClosesThePort) {
    AnswerNextCommand({0x04, 0x0e, 0x04, 0x01, 0x01, 0xff, 0x01});
    EXPECT_FALSE(engine.WriteHardwareRegister(0xAAAA, 0xAAAA));
    EXPECT_THAT(Sent(), ElementsAre(0x01, 0x01, 0xFF, 0x06, 0xAA, 0xAA, 0x00, 0x00, 0xAA, 0xAA));
    EXPECT_THAT(dialog.lines, ElementsAre("ERROR in response to HCI_VS_Write_Hardware_Register"));
    EXPECT_EQ(engine.portType, PortType::None);
    EXPECT_FALSE(engine.serialPort.IsOpen());
}

TEST_F(SerialCommandTest, EventsThatAreNotCommandCompleteFailSilently) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> answer;
    };
    // Apart from the hardware error, each answer departs from a good one in a way that must be
    // noticed: the last is a complete version answer, but for opcode 0xFF01 instead of 0x1001.
    for (const Case& c : {Case{"wrong indicator", {0x02, 0x0e, 0x04, 0x01, 0x01, 0x10, 0x00}},
                          Case{"other event", {0x04, 0x05, 0x04, 0x00, 0x01, 0x00, 0x00}},
                          Case{"hardware error", {0x04, 0x10, 0x01, 0x00}},
                          Case{"no status", {0x04, 0x0e, 0x03, 0x01, 0x01, 0x10}},
                          Case{"answer to another command",
                               {0x04, 0x0e, 0x0c, 0x01, 0x01, 0xff, 0x00, 0x03, 0x00, 0x00, 0x03,
                                0x0d, 0x00, 0x38, 0x11}}}) {
        engine.PurgeInput();
        AnswerNextCommand(c.answer);
        std::uint16_t type = 0, major = 0, minor = 0;
        EXPECT_FALSE(engine.ReadLocalVersion(type, major, minor)) << c.name;
        EXPECT_TRUE(dialog.lines.empty()) << c.name;
        // Called for its join alone, which frees the thread for the next case.
        Sent();
    }
}

TEST_F(SerialCommandTest, TheVersionWordGivesFamilyMajorAndMinor) {
    // 0x1138 splits into 0x1138 >> 10 = 4, (0x1138 >> 7) & 7 = 2 and 0x1138 & 0x7F = 56. In 0x08B8
    // bit 7 is set and counts towards the major number, so the minor stays 56.
    for (auto [low, high, type, major, minor] :
         {std::tuple{0x38, 0x11, 4, 2, 56}, std::tuple{0xB8, 0x08, 2, 1, 56}}) {
        AnswerNextCommand({0x04, 0x0e, 0x0c, 0x01, 0x01, 0x10, 0x00, 0x03, 0x00, 0x00, 0x03, 0x0d,
                           0x00, static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high)});
        std::uint16_t t = 0, ma = 0, mi = 0;
        ASSERT_TRUE(engine.ReadLocalVersion(t, ma, mi));
        EXPECT_EQ(t, type);
        EXPECT_EQ(ma, major);
        EXPECT_EQ(mi, minor);
        Sent();
    }
}

TEST_F(SerialCommandTest, AnEventCutShortIsReported) {
    // The length byte promises twelve parameter bytes and two follow. Unlike a complete but
    // unsuitable event, this leaves a message in the dialog.
    AnswerNextCommand({0x04, 0x0e, 0x0c, 0x01, 0x01});
    std::uint16_t type = 0, major = 0, minor = 0;
    EXPECT_FALSE(engine.ReadLocalVersion(type, major, minor));
    EXPECT_THAT(dialog.lines, ElementsAre("Error while Reading Message from Serial Port"));
}

TEST_F(SerialCommandTest, TheLoaderJumpExpectsNoAnswer) {
    EXPECT_TRUE(engine.JumpToLoader());
    std::vector<std::uint8_t> expected = {0x01, 0x83, 0xFF, 20, 0x01, 0x60, 0x08, 0x00};
    // Four header bytes and the 20 announced parameters make 24, the last 16 of them zero.
    expected.resize(24, 0x00);
    EXPECT_EQ(Sent(), expected);
    EXPECT_TRUE(dialog.lines.empty());
}

} // namespace
