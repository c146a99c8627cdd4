// The real port drivers without a parallel port: ppdev's choice of device from the kernel's
// port descriptions, and the remote_bitbang cable against a scripted server on a Unix socket.
#include "JtagDriverChoice.h"
#include "ParallelPortList.h"
#include "PpdevPortDriver.h"
#include "RemoteBitbangPortDriver.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

TEST(JtagDriverChoiceTest, NamesAndErrors) {
    std::string error;
    EXPECT_NE(MakeJtagDriver("", error), nullptr);
    EXPECT_NE(MakeJtagDriver("ppdev", error), nullptr);
    EXPECT_NE(MakeJtagDriver("direct", error), nullptr);
    EXPECT_NE(MakeJtagDriver("remote_bitbang 127.0.0.1:3335", error), nullptr);
    for (const char* bad : {"remote_bitbang", "parport", "ppdev extra", "remote_bitbang a b"}) {
        SCOPED_TRACE(bad);
        error.clear();
        EXPECT_EQ(MakeJtagDriver(bad, error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

// A remote_bitbang server on a Unix socket that records what it gets, answers each 'R' with
// the next TDO level, and hangs up after a given number of bytes.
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
                if (write(fd, &reply, 1) != 1)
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

} // namespace
