// The real port drivers without a parallel port: ppdev's choice of device from the kernel's
// port descriptions, and the remote_bitbang cable against a scripted server on a Unix socket.
#include "hardware/JtagDriverChoice.h"
#include "hardware/ParallelPortList.h"
#include "hardware/PpdevPortDriver.h"
#include "hardware/RemoteBitbangPortDriver.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

class ParallelPortListTest : public testing::Test {
  protected:
    void AddPort(const std::string& name, const std::string& baseAddr) {
        std::filesystem::create_directories(dir.Path() / "proc" / name);
        WriteWholeFile(dir.File("proc/" + name + "/base-addr"), baseAddr);
    }
    ParallelPortRoots Roots() const { return {dir.File("proc"), dir.File("dev")}; }

    TempDir dir;
};

TEST_F(ParallelPortListTest, BaseAddressesComeFromTheKernelAndOtherEntriesAreSkipped) {
    AddPort("parport1", "632\t0\n");
    AddPort("parport0", "888\t1912\n");
    std::filesystem::create_directories(dir.Path() / "proc" / "default");
    std::vector<ParallelPortEntry> ports = ListParallelPorts(Roots());
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].devicePath, dir.File("dev") + "/parport0");
    EXPECT_EQ(ports[0].baseAddress, 0x378u);
    EXPECT_EQ(ports[1].baseAddress, 0x278u);
    EXPECT_TRUE(ListParallelPorts({dir.File("none"), "/dev"}).empty());
}

// A PCI card's port has its own address: LPTn is then the n-th port.
TEST_F(ParallelPortListTest, LptIsTheMatchingBaseOrElseThePortAtItsPlace) {
    AddPort("parport0", "53248\t53256\n"); // 0xD000
    AddPort("parport1", "888\t1912\n");
    struct Case {
        std::uint32_t base;
        int number;
    };
    for (const Case& c : {Case{0x378, 1}, Case{0x278, 1}, Case{0x3BC, -1}, Case{0x1234, -1}}) {
        SCOPED_TRACE(c.base);
        std::optional<ParallelPortEntry> port = FindParallelPort(c.base, Roots());
        ASSERT_EQ(port.has_value(), c.number >= 0);
        if (port) {
            EXPECT_EQ(port->number, c.number);
        }
    }
}

TEST_F(ParallelPortListTest, PpdevRefusesAPortThatIsNotAParallelPortDevice) {
    AddPort("parport0", "888\t1912\n");
    std::filesystem::create_directories(dir.Path() / "dev");
    WriteWholeFile(dir.File("dev/parport0"), "");
    PpdevPortDriver driver(Roots());
    EXPECT_EQ(driver.MapPorts(0x378, 1, 3), 0u); // the claim fails on a plain file
    EXPECT_EQ(driver.MapPorts(0x278, 1, 3), 0u); // no such port
    EXPECT_FALSE(driver.ReadPort(1, 1).has_value());
}

// The kernel's parport layer as ppdev meets it: a claim made exclusive (PPEXCL) is refused
// while another driver is registered on the port, and any claim while another holder has the
// port exclusively; register ioctls need the claim.
class FakeParportKernel : public PpdevSystemCalls {
  public:
    bool printerDriverRegistered = false;
    bool heldExclusivelyByOther = false;
    std::vector<unsigned long> requests;
    bool claimed = false;
    int openFds = 0;

    int Open(const std::string&) override {
        ++openFds;
        return 7;
    }
    int Close(int) override {
        --openFds;
        return 0;
    }
    int Ioctl(int, unsigned long request, void* argument) override {
        requests.push_back(request);
        if (request == PPEXCL) {
            exclusive_ = true;
            return 0;
        }
        if (request == PPCLAIM)
            return Claim();
        if (request == PPRELEASE) {
            claimed = false;
            return 0;
        }
        if (!claimed)
            return Fail(EINVAL);
        if (request == PPRSTATUS)
            *static_cast<unsigned char*>(argument) = 0x78;
        return 0;
    }

  private:
    int Claim() {
        if (heldExclusivelyByOther || (exclusive_ && printerDriverRegistered))
            return Fail(EBUSY);
        claimed = true;
        return 0;
    }
    static int Fail(int error) {
        errno = error;
        return -1;
    }

    bool exclusive_ = false;
};

// lp registers on every port it finds when loaded, as Debian and Ubuntu do by default, and
// holds it only while printing: the claim must not ask to be the port's only driver.
TEST_F(ParallelPortListTest, PpdevClaimsAPortThePrinterDriverIsRegisteredOn) {
    AddPort("parport0", "888\t1912\n");
    auto kernel = std::make_unique<FakeParportKernel>();
    FakeParportKernel& seen = *kernel;
    seen.printerDriverRegistered = true;
    PpdevPortDriver driver(Roots(), std::move(kernel));
    std::uint32_t cookie = driver.MapPorts(0x378, 1, 3);
    ASSERT_NE(cookie, 0u);
    EXPECT_FALSE(driver.PortBusy());
    EXPECT_TRUE(driver.WritePort(cookie, 0, 0x11));
    EXPECT_EQ(driver.ReadPort(cookie, 1), 0x78);
    driver.UnmapPorts(cookie);
    EXPECT_FALSE(seen.claimed);
    EXPECT_EQ(seen.openFds, 0);
    EXPECT_EQ(std::count(seen.requests.begin(), seen.requests.end(), PPEXCL), 0);
}

TEST_F(ParallelPortListTest, PpdevReportsAPortHeldByAnotherAsBusy) {
    AddPort("parport0", "888\t1912\n");
    auto kernel = std::make_unique<FakeParportKernel>();
    FakeParportKernel& seen = *kernel;
    seen.heldExclusivelyByOther = true;
    PpdevPortDriver driver(Roots(), std::move(kernel));
    EXPECT_EQ(driver.MapPorts(0x378, 1, 3), 0u);
    EXPECT_TRUE(driver.PortBusy());
    EXPECT_EQ(seen.openFds, 0);
    EXPECT_FALSE(driver.ReadPort(1, 1).has_value());
    seen.heldExclusivelyByOther = false;
    EXPECT_NE(driver.MapPorts(0x378, 1, 3), 0u);
    EXPECT_FALSE(driver.PortBusy());
}

TEST(JtagDriverChoiceTest, NamesAndErrors) {
    std::string error;
    EXPECT_NE(MakeJtagDriver("", error), nullptr);
    EXPECT_NE(MakeJtagDriver("ppdev", error), nullptr);
    EXPECT_NE(MakeJtagDriver("direct", error), nullptr);
    EXPECT_NE(MakeJtagDriver("remote_bitbang 127.0.0.1:3335", error), nullptr);
    EXPECT_NE(MakeJtagDriver("openocd 127.0.0.1:6666", error), nullptr);
    EXPECT_NE(MakeJtagDriver("openocd [::1]:6666", error), nullptr);
    for (const char* bad :
         {"remote_bitbang", "parport", "ppdev extra", "remote_bitbang a b", "openocd",
          "openocd 127.0.0.1", "openocd 127.0.0.1:", "openocd :6666", "openocd 127.0.0.1:tcl"}) {
        SCOPED_TRACE(bad);
        error.clear();
        EXPECT_EQ(MakeJtagDriver(bad, error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

// A remote_bitbang server on a Unix socket that records what it gets, answers each 'R' with
// the next TDO level ('-' leaves that one unanswered), and hangs up after a given number of
// bytes.
class ScriptedServer {
  public:
    ScriptedServer(std::string path, std::string tdo, std::size_t hangUpAfter = SIZE_MAX)
        : path_(std::move(path)), tdo_(std::move(tdo)), hangUpAfter_(hangUpAfter) {
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(listener_, 1);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedServer() {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    // Everything received, once the client has gone.
    std::string Received() {
        thread_.join();
        thread_ = std::thread([] {});
        return received_;
    }

  private:
    void Serve() {
        int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0)
            return;
        std::size_t answered = 0;
        char byte;
        while (received_.size() < hangUpAfter_ && read(fd, &byte, 1) == 1) {
            received_ += byte;
            if (byte == 'R') {
                char reply = answered < tdo_.size() ? tdo_[answered] : '0';
                ++answered;
                if (reply != '-' && write(fd, &reply, 1) != 1)
                    break;
            }
        }
        close(fd);
    }

    std::string path_;
    std::string tdo_;
    std::size_t hangUpAfter_;
    std::string received_;
    int listener_;
    std::thread thread_;
};

TEST(RemoteBitbangTest, PinBytesStatusSamplesAndTheLoopBackWire) {
    TempDir dir;
    std::string path = dir.File("cable.sock");
    ScriptedServer server(path, "101");
    RemoteBitbangPortDriver driver("unix:" + path);
    std::uint32_t cookie = driver.MapPorts(0x378, 1, 3);
    ASSERT_NE(cookie, 0u);
    // TCK 0x02, TMS 0x04, TDI 0x01; a repeated level is not sent again; control is no pin.
    const std::uint8_t block[] = {0x05, 0x07, 0x07, 0x52};
    ASSERT_TRUE(driver.WritePortBlock(cookie, 0, block));
    ASSERT_TRUE(driver.WritePort(cookie, 2, 0x0F));
    EXPECT_EQ(driver.ReadPort(cookie, 1), 0x50); // loop-back (data 0x40) and TDO 1
    std::uint8_t first = 0, second = 0;
    const BlockRead reads[] = {{0, 1, &first}, {1, 1, &second}};
    const std::uint8_t lower[] = {0x10};
    ASSERT_TRUE(driver.WritePortBlockReading(cookie, 0, lower, reads));
    EXPECT_EQ(first, 0x40);  // before the write: loop-back high, TDO 0
    EXPECT_EQ(second, 0x10); // after it: loop-back low, TDO 1
    driver.UnmapPorts(cookie);
    EXPECT_EQ(server.Received(), "374RR0RQ");
}

TEST(RemoteBitbangTest, AClosedConnectionOrAnUnknownAddressFails) {
    TempDir dir;
    std::string path = dir.File("cable.sock");
    ScriptedServer server(path, "", 2);
    RemoteBitbangPortDriver driver(path);
    std::uint32_t cookie = driver.MapPorts(0x378, 1, 3);
    ASSERT_NE(cookie, 0u);
    const std::uint8_t block[] = {0x00, 0x02};
    ASSERT_TRUE(driver.WritePortBlock(cookie, 0, block));
    EXPECT_FALSE(driver.ReadPort(cookie, 1).has_value());

    RemoteBitbangPortDriver nobody(dir.File("nobody.sock"));
    EXPECT_EQ(nobody.MapPorts(0x378, 1, 3), 0u);
    RemoteBitbangPortDriver badHost("no-such-host.invalid:1");
    EXPECT_EQ(badHost.MapPorts(0x378, 1, 3), 0u);
}

// After a failed exchange the far end's TAP state is unknown: nothing more may reach it, not
// the batch again and not a read that would take a late reply for its own.
TEST(RemoteBitbangTest, AFailedExchangeEndsTheConnectionForEveryLaterRequest) {
    for (const char* firstReply : {"-", "x"}) { // a stalled far end, a garbled reply
        SCOPED_TRACE(firstReply);
        TempDir dir;
        std::string path = dir.File("cable.sock");
        ScriptedServer server(path, std::string(firstReply) + "1");
        {
            RemoteBitbangPortDriver driver(path, std::chrono::milliseconds(200));
            std::uint32_t cookie = driver.MapPorts(0x378, 1, 3);
            ASSERT_NE(cookie, 0u);
            EXPECT_FALSE(driver.ReadPort(cookie, 1).has_value());
            const std::uint8_t block[] = {0x02, 0x00};
            EXPECT_FALSE(driver.WritePortBlock(cookie, 0, block));
            EXPECT_FALSE(driver.WritePort(cookie, 0, 0x01));
            EXPECT_FALSE(driver.ReadPort(cookie, 1).has_value());
        }
        EXPECT_EQ(server.Received(), "R");
    }
}

} // namespace
