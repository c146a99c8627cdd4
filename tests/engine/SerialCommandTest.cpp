// The exact bytes of commands and the handling of exact answers, against a scripted peer on a
// pseudo-terminal.
#include "EngineFixture.h"
#include "PtyPair.h"

#include <poll.h>
#include <unistd.h>

using testing::ElementsAre;

namespace {

// Puts the engine on one end of a pseudo-terminal while the test holds the other, so commands and
// answers really cross the port. A test queues the peer's answer first, makes the engine call on
// the same thread, then reads back what was sent. Answering after the call would be too late,
// since the call has returned by then.
class SerialCommandTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(engine.serialPort.Open(pty.PortPath()));
        ASSERT_TRUE(engine.serialPort.Configure());
        ASSERT_TRUE(engine.serialPort.SetTimeouts());
        engine.portType = PortType::Serial;
    }

    void Answer(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(write(pty.FarEnd(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }

    std::vector<std::uint8_t> Sent() {
        std::vector<std::uint8_t> bytes(512);
        pollfd entry{pty.FarEnd(), POLLIN, 0};
        if (poll(&entry, 1, 1000) <= 0)
            return {};
        // A single read is enough because the engine call has already returned. A timeout or a
        // failed read gives an empty vector, which a byte comparison then rejects.
        ssize_t n = read(pty.FarEnd(), bytes.data(), bytes.size());
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return bytes;
    }

    // Declared before the engine so that it is destroyed after it.
    PtyPair pty;
    CFlashProgrammerHciInterface engine{[] { return std::string(); }};
};

const std::vector<std::uint8_t> kProgramComplete = {0x04, 0x0e, 0x04, 0x01, 0xe1, 0xff, 0x00};

TEST_F(SerialCommandTest, ProgramMemoryBlockCarriesItsChecksum) {
    Answer(kProgramComplete);
    std::uint8_t data[] = {0x01, 0x02};
    EXPECT_TRUE(engine.ProgramMemoryBlock(2, 0x00001000, data));
    // The length 8 covers four address bytes, low byte first, the count, two data bytes and the
    // checksum. The checksum is the exclusive-or of the parameters before it: 0x10 ^ 0x02 ^ 0x01 ^
    // 0x02 = 0x11.
    EXPECT_THAT(Sent(), ElementsAre(0x01, 0xE1, 0xFF, 0x08, 0x00, 0x10, 0x00, 0x00, 0x02, 0x01,
                                    0x02, 0x11));
}

TEST_F(SerialCommandTest, AShortMemoryReadIsReportedAndDelivered) {
    // The length 14 is the packet count, two opcode bytes and the status, plus ten data bytes, two
    // fewer than the read asks for.
    std::vector<std::uint8_t> answer = {0x04, 0x0e, 14, 0x01, 0x04, 0xff, 0x00};
    for (std::uint8_t i = 0; i < 10; ++i)
        answer.push_back(0xa0 + i);
    Answer(answer);
    std::uint8_t buffer[12] = {};
    EXPECT_TRUE(engine.ReadMemoryBlock(buffer, 0x00100000, 12));
    EXPECT_THAT(Sent(), ElementsAre(0x01, 0x04, 0xFF, 0x05, 0x00, 0x00, 0x10, 0x00, 12));
    EXPECT_THAT(dialog.lines, ElementsAre("Error: Memory Length Requested(= 12) != Received(=10)"));
    EXPECT_THAT(buffer,
                ElementsAre(0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0, 0));
}

TEST_F(SerialCommandTest, ARefusedRegisterWriteClosesThePort) {
    // The final byte is the status; a nonzero one is a refusal.
    Answer({0x04, 0x0e, 0x04, 0x01, 0x01, 0xff, 0x01});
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
    for (const Case& c : {Case{"wrong indicator", {0x02, 0x0e, 0x04, 0x01, 0x01, 0x10, 0x00}},
                          Case{"other event", {0x04, 0x05, 0x04, 0x00, 0x01, 0x00, 0x00}},
                          Case{"hardware error", {0x04, 0x10, 0x01, 0x00}},
                          Case{"no status", {0x04, 0x0e, 0x03, 0x01, 0x01, 0x10}}}) {
        // Bytes left unread from the previous answer would be taken for the start of this one.
        engine.PurgeInput();
        Answer(c.answer);
        std::uint16_t type = 0, major = 0, minor = 0;
        EXPECT_FALSE(engine.ReadLocalVersion(type, major, minor)) << c.name;
        EXPECT_TRUE(dialog.lines.empty()) << c.name;
    }
}

TEST_F(SerialCommandTest, TheVersionWordGivesFamilyMajorAndMinor) {
    // The low seven bits are the minor number, the next three the major and those from bit 10 the
    // family: 0x1138 gives 56, 2 and 4.
    for (auto [low, high, type, major, minor] :
         {std::tuple{0x38, 0x11, 4, 2, 56}, std::tuple{0xB8, 0x08, 2, 1, 56}}) {
        Answer({0x04, 0x0e, 0x0c, 0x01, 0x01, 0x10, 0x00, 0x03, 0x00, 0x00, 0x03, 0x0d, 0x00,
                static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high)});
        std::uint16_t t = 0, ma = 0, mi = 0;
        ASSERT_TRUE(engine.ReadLocalVersion(t, ma, mi));
        EXPECT_EQ(t, type);
        EXPECT_EQ(ma, major);
        EXPECT_EQ(mi, minor);
        // Takes this round's command off the terminal.
        Sent();
    }
}

TEST_F(SerialCommandTest, AnEventCutShortIsReported) {
    // The header promises twelve parameter bytes and two follow. Unlike a whole but unexpected
    // event, this puts a line in the dialog.
    Answer({0x04, 0x0e, 0x0c, 0x01, 0x01});
    std::uint16_t type = 0, major = 0, minor = 0;
    EXPECT_FALSE(engine.ReadLocalVersion(type, major, minor));
    EXPECT_THAT(dialog.lines, ElementsAre("Error while Reading Message from Serial Port"));
}

TEST_F(SerialCommandTest, TheLoaderJumpExpectsNoAnswer) {
    EXPECT_TRUE(engine.JumpToLoader());
    std::vector<std::uint8_t> expected = {0x01, 0x83, 0xFF, 20, 0x01, 0x60, 0x08, 0x00};
    // Four header bytes and twenty parameters, zero after the first four.
    expected.resize(24, 0x00);
    EXPECT_EQ(Sent(), expected);
    EXPECT_TRUE(dialog.lines.empty());
}

} // namespace
