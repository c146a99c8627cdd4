// The DTR/RTS logic and the failure boxes, through fakes of the terminal calls.
#include "hardware/CSerialPort.h"
#include "tests/hardware/FakeSerialSeams.h"
#include "tests/hardware/PtyPair.h"

#include <gtest/gtest.h>

namespace {

// port takes pointers to boxes and lines, so they are declared before it and destroyed after it.
// The pseudo-terminal gives Open a real path, while the fake holds the line levels and settings.
class SerialPortWithFakeLines : public ::testing::Test {
  protected:
    PtyPair pty;
    FakeLineControl lines;
    RecordingMessageBox boxes;
    CSerialPort port{&boxes, &lines};
};

TEST_F(SerialPortWithFakeLines, DtrFollowsSetDtrWhileRtsStaysHigh) {
    ASSERT_TRUE(port.Open(pty.PortPath()));
    ASSERT_TRUE(port.Configure());
    EXPECT_FALSE(lines.dtr);
    EXPECT_TRUE(lines.rts);

    EXPECT_TRUE(port.SetDtr(true));
    EXPECT_TRUE(lines.dtr);
    EXPECT_TRUE(lines.rts);

    EXPECT_TRUE(port.SetDtr(false));
    EXPECT_FALSE(lines.dtr);
    EXPECT_TRUE(lines.rts);
}

TEST_F(SerialPortWithFakeLines, ConfigureAsksForRawLineWithoutFlowControl) {
    ASSERT_TRUE(port.Open(pty.PortPath()));
    // The fake starts with the opposite of each wanted setting, so the checks below pass only if
    // Configure clears them itself.
    lines.stored.c_cflag = CS7 | PARENB | CSTOPB | CRTSCTS;
    lines.stored.c_iflag = IXON | IXOFF | ICRNL;
    lines.stored.c_lflag = ICANON | ECHO | ISIG;
    ASSERT_TRUE(port.Configure());
    EXPECT_EQ(cfgetospeed(&lines.stored), B115200);
    // CSIZE in the mask covers the whole character size field: equality with CS8 means eight bits,
    // and no parity, second stop bit or RTS/CTS flow control.
    EXPECT_EQ(lines.stored.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS),
              static_cast<tcflag_t>(CS8));
    EXPECT_EQ(lines.stored.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(lines.stored.c_lflag & (ICANON | ECHO | ISIG), 0u);
}

struct SettingsFailure {
    const char* name;
    bool failGetInConfigure, failSetInConfigure, failGetInTimeouts, failSetInTimeouts;
    const char* text; // expected box, or null for none
    const char* caption;
    bool openAfterwards;
};

TEST_F(SerialPortWithFakeLines, FailingSettingsShowTheirBoxAndCloseThePort) {
    // A failed read of the time-outs is the odd case: SetTimeouts reports failure, yet no box
    // appears and the port stays open.
    const SettingsFailure cases[] = {
        {"reading line settings", true, false, false, false, "GetCommState Error", "Error", false},
        {"writing line settings", false, true, false, false, "SetCommState Error", "Error", false},
        {"reading time-outs", false, false, true, false, nullptr, nullptr, true},
        {"writing time-outs", false, false, false, true, "StCommTimeouts function failed",
         "Com Port Error", false},
    };
    for (const SettingsFailure& failure : cases) {
        SCOPED_TRACE(failure.name);
        boxes.boxes.clear();
        ASSERT_TRUE(port.Open(pty.PortPath()));
        // The flags are set after Open and again between Configure and SetTimeouts, so that each
        // row fails in one step only.
        lines.failGet = failure.failGetInConfigure;
        lines.failSet = failure.failSetInConfigure;
        bool configured = port.Configure();
        lines.failGet = failure.failGetInTimeouts;
        lines.failSet = failure.failSetInTimeouts;
        // After a failed Configure, SetTimeouts is skipped, so it cannot add a second box to the
        // one expected.
        bool ready = configured && port.SetTimeouts();
        lines.failGet = lines.failSet = false;

        EXPECT_FALSE(ready);
        EXPECT_EQ(port.IsOpen(), failure.openAfterwards);
        if (failure.text) {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].first, failure.text);
            EXPECT_EQ(boxes.boxes[0].second, failure.caption);
        } else {
            EXPECT_TRUE(boxes.boxes.empty());
        }
        // The row that fails reading the time-outs leaves the port open, so each round ends with a
        // Close.
        port.Close();
    }
}

} // namespace
