// corvane-cli over JTAG against far ends that never answer as the driver expects: what
// answered instead is named, memory stays bounded, and a signal ends every wait at once with
// the HCI log kept.
#include "tests/common/CommandOutput.h"
#include "tests/common/TempDir.h"
#include "tests/ui/CliRun.h"
#include "tests/ui/MisbehavingPeer.h"

#ifdef ZELTO_SIM_TARGET_PATH
#include "tests/sim/TraceTargetProcess.h"
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <thread>

using testing::HasSubstr;
using testing::Not;
using Kind = MisbehavingPeer::Kind;
using namespace std::chrono_literals;

namespace {

constexpr long kRssBoundMb = 300;

const std::string kFailedOpen =
    "ERROR - Parallel port access.\nERROR : Initialization failed!!!\nOperation failed\n";

class CorvaneCliPeerTest : public testing::Test {
  protected:
    void SetUp() override {
        image = dir.File("image.hex");
        CommandOutput("srec_cat -generate 0 0x1000 -random -o " + image + " -intel");
    }
    std::unique_ptr<CliRun> Start(const std::string& driver) {
        return std::make_unique<CliRun>(
            dir.Path().string(),
            std::vector<std::string>{"--port", "jtag:1", "--type",
                                     "16-bit NOR flash, 1 MB (16 sectors of 64 KB)", "--sequence",
                                     "Verify only", "--hex", image, "--jtag-driver", driver,
                                     "--hci-log", dir.File("session.log")});
    }
    bool LogKept() { return ReadWholeFile(dir.File("session.log")).starts_with("btsnoop"); }

    TempDir dir;
    std::string image;
};

struct NamedFailure {
    const char* name;
    const char* driver;
    Kind peer;
    std::string detail;    // on standard error, after the peer's address
    std::string tail = ""; // and later on the line, where a count comes between
};

void PrintTo(const NamedFailure& c, std::ostream* out) {
    *out << c.name;
}

class FarEndNamedTest : public CorvaneCliPeerTest,
                        public testing::WithParamInterface<NamedFailure> {};

// The run ends by itself within the limits of its waits, the progress lines are the failed
// open's, and standard error says what the far end did; a reply without end fills no memory.
TEST_P(FarEndNamedTest, SaysWhatAnsweredInstead) {
    const NamedFailure& c = GetParam();
    MisbehavingPeer peer(c.peer);
    std::unique_ptr<CliRun> cli = Start(std::string(c.driver) + " " + peer.Address());
    EXPECT_EQ(cli->Wait(30s), 1);
    EXPECT_LT(cli->PeakRssMb(), kRssBoundMb);
    EXPECT_EQ(cli->Output(), kFailedOpen);
    EXPECT_THAT(cli->Errors(), HasSubstr(peer.Address() + c.detail));
    EXPECT_THAT(cli->Errors(), HasSubstr(c.tail));
    EXPECT_THAT(cli->Errors(), Not(HasSubstr("loop-back")));
    EXPECT_TRUE(LogKept());
}

INSTANTIATE_TEST_SUITE_P(
    Peers, FarEndNamedTest,
    testing::Values(
        NamedFailure{"TclReplyWithoutEnd", "openocd", Kind::Flood,
                     " is not OpenOCD's Tcl server: it sent more than 1048576 bytes without "
                     "ending its reply: \"xxxxxxxx"},
        NamedFailure{"TclReplyDripping", "openocd", Kind::Drip,
                     " is not OpenOCD's Tcl server: it sent ",
                     " bytes but did not end its reply within 5 s: \"...."},
        NamedFailure{"SshServer", "openocd", Kind::SshBanner,
                     " is not OpenOCD's Tcl server: it closed the connection after "
                     "\"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\\r\\nInvalid SSH"},
        NamedFailure{"HttpServer", "openocd", Kind::HttpError,
                     " is not OpenOCD's Tcl server: it closed the connection after "
                     "\"HTTP/1.1 400 Bad Request\\r\\n"},
        NamedFailure{"SilentTclPeer", "openocd", Kind::Silent,
                     " is not OpenOCD's Tcl server: it did not answer within 5 s\n"},
        NamedFailure{"TclListenerNeverAccepts", "openocd", Kind::NeverAccepts,
                     ": nothing accepted the connection within 10 s\n"},
        NamedFailure{"SilentRemoteBitbangServer", "remote_bitbang", Kind::Silent,
                     " did not answer within 10 s\n"},
        NamedFailure{"RemoteBitbangListenerNeverAccepts", "remote_bitbang", Kind::NeverAccepts,
                     ": nothing accepted the connection within 10 s\n"}),
    [](const testing::TestParamInfo<NamedFailure>& info) { return info.param.name; });

#ifdef ZELTO_SIM_TARGET_PATH
// The trace target's port (a common slip of the port number) sends binary frames at once.
TEST_F(CorvaneCliPeerTest, ATraceTargetIsNamedAsNoTclServer) {
    TraceTargetProcess target(dir.Path().string(), {"--port", "0"});
    ASSERT_NE(target.Port(), 0);
    std::string address = "127.0.0.1:" + std::to_string(target.Port());
    std::unique_ptr<CliRun> cli = Start("openocd " + address);
    EXPECT_EQ(cli->Wait(30s), 1);
    EXPECT_LT(cli->SinceStart(), 5s);
    EXPECT_EQ(cli->Output(), kFailedOpen);
    EXPECT_THAT(cli->Errors(), HasSubstr(address + " is not OpenOCD's Tcl server: it answered "
                                                   "with bytes that are no Tcl text: \""));
}
#endif

struct StoppedWait {
    const char* name;
    const char* driver;
    Kind peer;
};

void PrintTo(const StoppedWait& c, std::ostream* out) {
    *out << c.name;
}

class SignalEndsTheWaitTest : public CorvaneCliPeerTest,
                              public testing::WithParamInterface<StoppedWait> {};

// Whatever the far end does, SIGINT ends the run within a second: the exit status and the
// line of an interruption, no hint about the cable, the HCI log in place.
TEST_P(SignalEndsTheWaitTest, WithinASecondOfSigint) {
    const StoppedWait& c = GetParam();
    MisbehavingPeer peer(c.peer);
    std::unique_ptr<CliRun> cli = Start(std::string(c.driver) + " " + peer.Address());
    std::this_thread::sleep_for(1500ms);
    cli->Signal(SIGINT);
    EXPECT_EQ(cli->Wait(20s), 130);
    EXPECT_LT(cli->SinceSignal(), 1s);
    EXPECT_THAT(cli->Errors(), HasSubstr("corvane-cli: interrupted by SIGINT"));
    EXPECT_THAT(cli->Errors(), Not(HasSubstr("Hint:")));
    EXPECT_TRUE(LogKept());
}

INSTANTIATE_TEST_SUITE_P(
    Peers, SignalEndsTheWaitTest,
    testing::Values(StoppedWait{"TclReplyDripping", "openocd", Kind::Drip},
                    StoppedWait{"SilentTclPeer", "openocd", Kind::Silent},
                    StoppedWait{"TclSilentAfterItsFirstReply", "openocd", Kind::NamesThenSilent},
                    StoppedWait{"TclListenerNeverAccepts", "openocd", Kind::NeverAccepts},
                    StoppedWait{"SilentRemoteBitbangServer", "remote_bitbang", Kind::Silent},
                    StoppedWait{"RemoteBitbangListenerNeverAccepts", "remote_bitbang",
                                Kind::NeverAccepts}),
    [](const testing::TestParamInfo<StoppedWait>& info) { return info.param.name; });

} // namespace
