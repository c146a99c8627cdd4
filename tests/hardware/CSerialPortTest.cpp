// CSerialPort on a pseudo-terminal: the far end stands for the board.
#include "hardware/CSerialPort.h"
#include "tests/common/TempDir.h"
#include "tests/hardware/FakeSerialSeams.h"
#include "tests/hardware/PtyPair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The three-second limit applies to each wait, not to the whole read. A timeout, hang-up or error
// ends the loop with what has come so far, so lost bytes show as a mismatch in the caller instead
// of a test that hangs.
std::string ReadFarEnd(int fd, std::size_t count) {
    std::string bytes;
    while (bytes.size() < count) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 3000) <= 0)
            break;
        char chunk[4096];
        // Asks for no more than is still missing, so bytes beyond count stay in the terminal for a
        // later call.
        ssize_t n = read(fd, chunk, std::min(sizeof chunk, count - bytes.size()));
        if (n <= 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

void WriteFarEnd(int fd, const std::string& bytes) {
    // A failed ASSERT returns from this helper only; the calling test records the failure and runs
    // on.
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

class SerialPortOnPty : public ::testing::Test {
  protected:
    // A fatal failure here makes googletest skip the test body, so each test can rely on an open,
    // configured port and an empty list of boxes.
    void SetUp() override {
        ASSERT_TRUE(port.Open(pty.PortPath()));
        ASSERT_TRUE(port.Configure());
        ASSERT_TRUE(port.SetTimeouts());
        ASSERT_TRUE(boxes.boxes.empty());
    }

    // The order matters: members go in reverse, so the port is destroyed while the message box it
    // points to and the terminal still exist.
    PtyPair pty;
    RecordingMessageBox boxes;
    CSerialPort port{&boxes};
};

TEST_F(SerialPortOnPty, ConfiguresARawLineAt115200EightNOne) {
    termios settings{};
    ASSERT_EQ(tcgetattr(port.Handle(), &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), B115200);
    EXPECT_EQ(cfgetispeed(&settings), B115200);
    // CSIZE is a mask of several bits, so the field is compared with CS8 as a whole; a test for
    // non-zero would also accept other sizes.
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
}

TEST_F(SerialPortOnPty, CarriesEveryByteValueUnchangedBothWays) {
    std::string all;
    // The full range takes in the values a terminal in its usual mode would act on or change, such
    // as 0x03 (interrupt), 0x04 (end of file), 0x0D (turned into 0x0A) and 0x11 and 0x13 (flow
    // control).
    for (int value = 0; value < 256; ++value)
        all.push_back(static_cast<char>(value));

    WriteFarEnd(pty.FarEnd(), all);
    std::string received(all.size(), '\0');
    std::size_t count = 0;
    ASSERT_TRUE(port.Read(received.data(), received.size(), count));
    EXPECT_EQ(count, all.size());
    EXPECT_EQ(received, all);

    std::size_t sent = 0;
    ASSERT_TRUE(port.Write(all.data(), all.size(), sent));
    EXPECT_EQ(sent, all.size());
    EXPECT_EQ(ReadFarEnd(pty.FarEnd(), all.size()), all);
}

TEST_F(SerialPortOnPty, ReadEndsAfterAboutASecondWithWhatArrived) {
    // Nothing at all, then two bytes of the five asked for: both reads succeed after the full
    // wait, and only the count tells them from a complete one.
    for (std::string arriving : {std::string(), std::string("\x04\x0E")}) {
        if (!arriving.empty())
            WriteFarEnd(pty.FarEnd(), arriving);
        char buffer[5] = {};
        // Starts at a value no read of five bytes can give, so a count left unset is noticed even
        // when nothing arrives.
        std::size_t received = 99;
        auto start = Clock::now();
        EXPECT_TRUE(port.Read(buffer, sizeof buffer, received));
        double seconds = SecondsSince(start);
        EXPECT_EQ(received, arriving.size());
        EXPECT_EQ(std::string(buffer, received), arriving);
        EXPECT_GE(seconds, 0.9);
        EXPECT_LT(seconds, 3.0);
    }
}

TEST_F(SerialPortOnPty, ReadFailsAtOnceWhenTheDeviceGoesAway) {
    // The hang-up comes while Read is already waiting. Its time-out is about a second, so a return
    // within 0.6 seconds can only come from noticing the hang-up.
    std::thread unplug([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pty.HangUp();
    });
    char buffer[3];
    std::size_t received = 0;
    auto start = Clock::now();
    bool read = port.Read(buffer, sizeof buffer, received);
    double seconds = SecondsSince(start);
    // Joined before the checks, since a thread still joinable when its object is destroyed ends
    // the program.
    unplug.join();
    EXPECT_FALSE(read);
    EXPECT_LT(seconds, 0.6);

    // The second read starts with the device already gone and must fail as well, not wait for its
    // time-out.
    start = Clock::now();
    EXPECT_FALSE(port.Read(buffer, sizeof buffer, received));
    EXPECT_LT(SecondsSince(start), 0.5);
}

TEST_F(SerialPortOnPty, WriteGivesUpAfterAboutASecondWhenTheLineTakesNoMore) {
    std::string lots(4 << 20, 'x'); // far more than the terminal buffers; nobody reads
    std::size_t sent = 0;
    auto start = Clock::now();
    // A write cut short by the time-out still returns true; the caller has to compare sent with
    // the length it asked for.
    EXPECT_TRUE(port.Write(lots.data(), lots.size(), sent));
    double seconds = SecondsSince(start);
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, lots.size());
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 3.0);
}

TEST_F(SerialPortOnPty, PurgeDiscardsWhatWasNotReadYet) {
    WriteFarEnd(pty.FarEnd(), "stale answer");
    pollfd entry{port.Handle(), POLLIN, 0};
    // Waits until the old bytes have reached the port's side. Without this the purge could run too
    // early and the read below would find them.
    ASSERT_EQ(poll(&entry, 1, 3000), 1);
    EXPECT_TRUE(port.Purge());
    WriteFarEnd(pty.FarEnd(), "new");
    char buffer[16] = {};
    std::size_t received = 0;
    EXPECT_TRUE(port.Read(buffer, sizeof buffer, received));
    EXPECT_EQ(std::string(buffer, received), "new");
}

TEST_F(SerialPortOnPty, IsRefusedToASecondOpenerUntilClosed) {
    TempDir dir;
    // The link gives the same device a second name, so the refusal has to hold for the device and
    // not merely for the path.
    std::filesystem::create_symlink(pty.PortPath(), dir.File("board"));
    CSerialPort second;
    EXPECT_FALSE(second.Open(pty.PortPath()));
    EXPECT_FALSE(second.Open(dir.File("board")));
    EXPECT_FALSE(second.IsOpen());

    port.Close();
    EXPECT_TRUE(second.Open(dir.File("board")));
    second.Close();
    // The claim has to be given up by Close on either object, so the port can go back to its first
    // owner.
    EXPECT_TRUE(port.Open(pty.PortPath()));
}

// Another program holds the port's lock without the exclusive flag: the failed claim must not
// leave the flag set, or that program's own later opens fail.
TEST(SerialPortOpen, AFailedClaimLeavesTheDeviceOpenToOthers) {
    PtyPair pty;
    int holder = open(pty.PortPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    CSerialPort port;
    EXPECT_FALSE(port.Open(pty.PortPath()));
    // Starts at -1 so that the 0 expected below must have been written by the ioctl.
    int exclusive = -1;
    ASSERT_EQ(ioctl(holder, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    close(holder);
}

TEST_F(SerialPortOnPty, SetDtrReportsSuccessThoughAPseudoTerminalHasNoModemLines) {
    EXPECT_TRUE(port.SetDtr(true));
    EXPECT_TRUE(port.SetDtr(false));
}

TEST(SerialPortOpen, FailsForADeviceThatDoesNotExist) {
    CSerialPort port;
    EXPECT_FALSE(port.Open("/dev/no-such-serial-port"));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Handle(), -1);
}

TEST(SerialPortOpen, PortExistsForCharacterDevicesOnly) {
    PtyPair pty;
    TempDir dir;
    WriteWholeFile(dir.File("plain"), "x");
    std::filesystem::create_symlink(pty.PortPath(), dir.File("link"));
    EXPECT_TRUE(CSerialPort::PortExists(pty.PortPath()));
    EXPECT_TRUE(CSerialPort::PortExists(dir.File("link")));
    EXPECT_FALSE(CSerialPort::PortExists(dir.File("plain")));
    EXPECT_FALSE(CSerialPort::PortExists(dir.File("missing")));
}

// What is no terminal opens but cannot be configured: the box, and the port closed once only.
TEST(SerialPortConfigure, ShowsTheBoxAndClosesWhenTheDeviceIsNoTerminal) {
    TempDir dir;
    WriteWholeFile(dir.File("plain"), "");
    // One character device and one ordinary file: both can be opened, but neither has terminal
    // settings to read.
    for (const std::string& path : {std::string("/dev/null"), dir.File("plain")}) {
        RecordingMessageBox boxes;
        CSerialPort port(&boxes);
        ASSERT_TRUE(port.Open(path)) << path;
        EXPECT_FALSE(port.Configure());
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].first, "GetCommState Error");
        EXPECT_EQ(boxes.boxes[0].second, "Error");
        EXPECT_FALSE(port.IsOpen());

        // The engine closes again; that must not close a descriptor reused meanwhile.
        int reused = open("/dev/null", O_RDONLY | O_CLOEXEC);
        port.Close();
        // The system hands out the lowest free number, so this descriptor is likely to have the
        // one the port just gave up. Had the second Close hit it, fcntl would return -1 instead of
        // the flag.
        EXPECT_EQ(fcntl(reused, F_GETFD), FD_CLOEXEC) << path;
        close(reused);
        // On a closed port this fails quietly; the count below shows that no second box appears.
        EXPECT_FALSE(port.SetTimeouts());
        EXPECT_EQ(boxes.boxes.size(), 1u);
    }
}

} // namespace
