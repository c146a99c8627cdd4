// The trace link end to end against a loopback server: connect, traffic, commands, peer close,
// reconnection, errors and destruction. Also built alone under ThreadSanitizer.
#include "tests/traceaddin/LoopbackServer.h"
#include "tests/traceaddin/QtWait.h"
#include "tests/traceaddin/RecordingEventSink.h"
#include "tests/traceaddin/SlowEventSink.h"
#include "tests/traceaddin/TraceFrames.h"
#include "tests/traceaddin/ZeltoStoreFixture.h"
#include "traceaddin/LoggerControl.h"
#include "traceaddin/SocketError.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The control and the settings calls must name the same store, or the filters a test saves would
// not be the ones the link sends.
constexpr const char* Store = "libzeltotrace";
constexpr int FastReconnectMs = 50;

// A command as the server must receive it: 0xFF, the text length with its low byte first, then the
// text. "51" becomes ff 02 00 35 31.
std::string Framed(const std::string& text) {
    return std::string("\xFF", 1) + static_cast<char>(text.size() & 0xFF) +
           static_cast<char>(text.size() >> 8) + text;
}

// A port on which nothing listens.
int ClosedPort() {
    // The port is read while the server still holds it and given up on return, when the server
    // goes out of scope. Connects are then refused until a test listens there again.
    LoopbackServer server;
    return server.Port();
}

// Gives each test a listening server and a control with a recording sink already advised on it.
// The control is released in TearDown, while the sink, a member, still exists, so it has no chance
// to call a destroyed sink.
class TraceLinkTest : public ZeltoStoreFixture {
  protected:
    void SetUp() override {
        ZeltoStoreFixture::SetUp();
        ASSERT_TRUE(server_.Listening());
        IConnectionPoint* point = nullptr;
        control_->FindConnectionPoint(DIID__ILoggerControlEvents, &point);
        point->Advise(&sink_, &cookie_);
        point->Release();
    }
    void TearDown() override {
        // A test that releases the control itself sets the pointer to null, which keeps this from
        // releasing it twice.
        if (control_)
            control_->Release();
    }

    // Opens the link as a host without the setup dialog does, and takes the connection.
    void OpenAndAccept(const std::string& remote) {
        ASSERT_EQ(control_->Open(remote.c_str()), S_OK);
        ASSERT_TRUE(server_.Accept());
        ASSERT_TRUE(control_->IsConnected());
    }
    std::string Remote() const { return "127.0.0.1:" + std::to_string(server_.Port()); }
    std::string Commands(std::size_t count) { return server_.Received(count); }

    LoopbackServer server_;
    RecordingEventSink sink_;
    DWORD cookie_ = 0;
    // Built with the fixture, so before SetUp redirects the settings store. Tests that save
    // settings therefore call Connect(0) after saving and only then open the link.
    LoggerControl* control_ = new LoggerControl(Store);
};

// What a target gets right after a connect under default settings: "51", then the 11 severity
// flags behind "42X", then the 49 module flags behind "45", each table followed by one more "0".
// Tests compare the whole byte string, so the order of the commands counts too.
const std::string GreetingAndDefaultFilters = Framed("51") +
                                              Framed("42X" + std::string(11, '0') + "0") +
                                              Framed("45" + std::string(49, '1') + "0");

TEST_F(TraceLinkTest, TraceLinesArriveAsAddLogAndTheTargetIsGreetedWithItsFilters) {
    OpenAndAccept(Remote());
    EXPECT_EQ(Commands(GreetingAndDefaultFilters.size()), GreetingAndDefaultFilters);
    EXPECT_EQ(control_->PeerName(), "127.0.0.1");
    std::vector<std::uint8_t> stream = TraceLineFrame(2, 7, "first");
    // The statistics frame between the two lines must add no log line of its own. Severity 7 lies
    // outside the range that gets a module name, so "second" arrives with an empty one although
    // its module is 7 as well.
    for (const auto& frame : {TraceFrame({1, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}),
                              TraceLineFrame(7, 7, "second"), VersionFrame(4)})
        stream.insert(stream.end(), frame.begin(), frame.end());
    ASSERT_TRUE(server_.Send(stream));
    ASSERT_TRUE(sink_.WaitForLines(2));
    EXPECT_EQ(sink_.Lines(), (std::vector<LoggedLine>{{2, "RX Data", "first"}, {7, "", "second"}}));
    // The version frame comes last in the stream, so having both lines does not yet mean that the
    // version has been decoded; hence the wait.
    EXPECT_TRUE(WaitUntil([&] { return control_->ProtocolVersion() == 4; }));
    BSTR text = nullptr;
    control_->GetConnectionText(&text);
    EXPECT_STREQ(text, "Zelto Tracer");
    SysFreeString(text);
}

TEST_F(TraceLinkTest, SavedFiltersGoOutAndCloseSaysGoodbyeBeforeClosing) {
    ZeltoSettings settings;
    settings.remoteName = Remote();
    // Sixty flags: the first 49 are for modules, here with only module 0 set, and the last 11 for
    // severities, here with the first and the last set. They go out the other way round,
    // severities in the 42X command and then modules in the 45 one.
    settings.filterFlags = std::string("1").append(48, '0').append("10000000001");
    ASSERT_TRUE(SaveZeltoSettings(Store, settings));
    control_->Connect(0);
    OpenAndAccept("");
    std::string expected = Framed("51") + Framed("42X100000000010") +
                           Framed("45" + std::string("1") + std::string(48, '0') + "0");
    EXPECT_EQ(Commands(expected.size()), expected);
    EXPECT_EQ(control_->Close(), S_OK);
    EXPECT_FALSE(control_->IsConnected());
    EXPECT_TRUE(server_.ClientClosed());
    // The server keeps what it has received, so the goodbye "50" shows up behind the greeting and
    // the filters instead of alone. It is read after the close has been seen, when nothing more
    // can arrive.
    EXPECT_EQ(Commands(0), expected + Framed("50"));
}

TEST_F(TraceLinkTest, AnIpv6TargetIsReachedByItsBracketedAddress) {
    LoopbackServer server6(AF_INET6);
    if (!server6.Listening())
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    // The brackets keep the colons of the address apart from the one in front of the port.
    // PeerName gives the address without them.
    ASSERT_EQ(control_->Open(("[::1]:" + std::to_string(server6.Port())).c_str()), S_OK);
    ASSERT_TRUE(server6.Accept());
    EXPECT_EQ(control_->PeerName(), "::1");
    ASSERT_TRUE(server6.Send(TraceLineFrame(4, 10, "over v6")));
    ASSERT_TRUE(sink_.WaitForLines(1));
    EXPECT_EQ(sink_.Lines()[0], (LoggedLine{4, "RSN", "over v6"}));
}

TEST_F(TraceLinkTest, ConnectionFailuresGiveTheSocketErrorAndItsStatusText) {
    int port = ClosedPort();
    ThreadedSocket plain;
    // The bare socket is tried first, then the control, which wraps the same error codes in an
    // HRESULT. LastError belongs to the class and not to one link, so each value is read straight
    // after the connect it describes.
    EXPECT_FALSE(plain.Connect(port, "127.0.0.1"));
    EXPECT_EQ(ThreadedSocket::LastError(), SocketRefused);
    EXPECT_FALSE(plain.Connect(port, "no-such-host.invalid"));
    EXPECT_EQ(ThreadedSocket::LastError(), SocketHostNotFound);

    struct Case {
        std::string remote;
        HRESULT result;
        std::string status;
    };
    // Port 99999 is beyond 65535, so the last remote name is turned down as an invalid argument
    // and not with a socket error.
    for (const Case& c :
         {Case{"127.0.0.1:" + std::to_string(port), HRESULT_FROM_WIN32(SocketRefused),
               "Error - Connection refused"},
          Case{"no-such-host.invalid:700", HRESULT_FROM_WIN32(SocketHostNotFound),
               "Error connecting - no-such-host.invalid: "},
          Case{"127.0.0.1:99999", E_INVALIDARG, "Error connecting - not a host name"}}) {
        EXPECT_EQ(control_->Open(c.remote.c_str()), c.result) << c.remote;
        BSTR status = nullptr;
        control_->GetStatusText(&status);
        // Only the start is compared, which leaves open what follows the host name in the second
        // message.
        EXPECT_EQ(std::string(status).substr(0, c.status.size()), c.status) << c.remote;
        SysFreeString(status);
        std::int32_t state = -1;
        control_->GetState(&state);
        EXPECT_EQ(state, LinkDisconnected);
    }
}

// A listener that never accepts, its queue filled: the kernel drops further SYNs, as an
// address where no host answers does. Until it listens, its port refuses connections.
class UnansweredPort {
  public:
    explicit UnansweredPort(bool listening = true) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address_.sin_family = AF_INET;
        address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address_;
        // The port in the address is still 0, so the kernel picks a free one, and getsockname
        // reads it back into address_, where the fillers need it as well.
        bind(listener_, reinterpret_cast<sockaddr*>(&address_), size);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &size);
        port_ = ntohs(address_.sin_port);
        if (listening)
            Listen();
    }
    void Listen() {
        // With a backlog of 0 the queue takes very few connections, and the three fillers use it
        // up. They are non-blocking, since a connect left unanswered would otherwise hold this
        // thread, and their results do not matter. They stay open until the destructor, so the
        // queue is not drained by their closing.
        listen(listener_, 0);
        for (int& filler : fillers_) {
            filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            connect(filler, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
        }
    }
    ~UnansweredPort() {
        for (int filler : fillers_)
            close(filler);
        close(listener_);
    }
    int Port() const { return port_; }

  private:
    int listener_ = -1;
    sockaddr_in address_{};
    int fillers_[3] = {-1, -1, -1};
    int port_ = 0;
};

TEST_F(TraceLinkTest, AConnectNobodyAnswersTimesOutInsteadOfHoldingTheHostForMinutes) {
    UnansweredPort unanswered;
    auto started = std::chrono::steady_clock::now();
    std::string remote = "127.0.0.1:" + std::to_string(unanswered.Port());
    EXPECT_EQ(control_->Open(remote.c_str()), HRESULT_FROM_WIN32(SocketTimedOut));
    // The bound need not be close to the link's own timeout. It only tells it from the kernel's
    // default on Linux, which gives up after about two minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    BSTR status = nullptr;
    control_->GetStatusText(&status);
    EXPECT_EQ(std::string(status), "Error - Connection timeout");
    SysFreeString(status);
}

// The reconnect timer's thread is the host's: an attempt on a target that does not answer
// must leave its events flowing (at most 100 ms between two turns of the loop on an idle
// machine; the bound here leaves room for a loaded one).
TEST_F(TraceLinkTest, ReconnectAttemptsOnATargetThatDoesNotAnswerKeepTheEventLoopTurning) {
    UnansweredPort silent(false);
    ThreadedSocket link;
    // This first connect has to fail quickly and still leave the link with a target to retry. The
    // port is bound but refuses; only afterwards does it fall silent, so that the timer's attempts
    // are the ones that get no answer.
    ASSERT_FALSE(link.Connect(silent.Port(), "127.0.0.1"));
    silent.Listen();
    link.SetAutoReconnect(true, 20);
    link.ReconnectTick(false);
    auto longest = std::chrono::steady_clock::duration::zero();
    auto last = std::chrono::steady_clock::now();
    // A blocking attempt would show as one long turn. Since last moves on with each turn, the time
    // spent inside a single processEvents call is counted whole, and the loop ends at the first
    // turn past 1.5 seconds.
    for (auto end = last + std::chrono::milliseconds(1500); last < end;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, now - last);
        last = now;
    }
    RecordProperty(
        "longest_stall_us",
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(longest).count()));
    EXPECT_LT(longest, std::chrono::seconds(1));
    EXPECT_FALSE(link.IsConnected());
}

TEST_F(TraceLinkTest, APeerCloseDisconnectsAndWithAutoReconnectTheTargetIsReachedAgain) {
    ZeltoSettings settings;
    settings.autoReconnect = true;
    ASSERT_TRUE(SaveZeltoSettings(Store, settings));
    control_->Connect(0);
    OpenAndAccept(Remote());
    // Done after the open, this brings the interval down to 50 ms, so that several attempts fit
    // into the waits below.
    control_->SetAutoReconnect(true, FastReconnectMs);
    // The port is noted before the server stops, because the second server must listen on the same
    // one for the link to find it. Closing the listener as well as the client makes the attempts
    // in between fail.
    int port = server_.Port();
    server_.CloseClient();
    server_.StopListening();
    EXPECT_TRUE(WaitUntil([&] { return !control_->IsConnected(); }));
    // While the target is away the timer keeps trying.
    WaitUntil([] { return false; }, 4 * FastReconnectMs);
    EXPECT_FALSE(control_->IsConnected());

    LoopbackServer back(AF_INET, port);
    ASSERT_TRUE(back.Listening());
    ASSERT_TRUE(WaitUntil([&] { return control_->IsConnected(); }));
    ASSERT_TRUE(back.Accept());
    // Greeted again, and the link works as before.
    EXPECT_EQ(back.Received(GreetingAndDefaultFilters.size()), GreetingAndDefaultFilters);
    ASSERT_TRUE(back.Send(TraceLineFrame(2, 0, "again")));
    ASSERT_TRUE(sink_.WaitForLines(1));
}

TEST_F(TraceLinkTest, WithoutAutoReconnectAnOrderlyPeerCloseLeavesTheLinkDown) {
    OpenAndAccept(Remote());
    // Everything the link sent is read first, so the close is a plain end of stream, not the
    // reset that unread bytes would turn it into.
    Commands(GreetingAndDefaultFilters.size());
    server_.CloseClientOrderly();
    EXPECT_TRUE(WaitUntil([&] { return !control_->IsConnected(); }));
    // A condition that is never true makes this a plain wait of 200 ms, time enough for a
    // reconnect that must not happen to show itself.
    WaitUntil([] { return false; }, 200);
    EXPECT_FALSE(control_->IsConnected());
    EXPECT_EQ(control_->Send("x", 1), 0);
}

TEST_F(TraceLinkTest, ASendWhileDownWithAutoReconnectTriesOnceAtOnce) {
    int port = ClosedPort();
    ThreadedSocket link;
    EXPECT_FALSE(link.Connect(port, "127.0.0.1"));
    EXPECT_EQ(link.Send("a", 1), 0) << "without auto-reconnect nothing is tried";
    // A minute between the timer's attempts keeps the timer out of this test, so a connection made
    // below comes from Send itself.
    link.SetAutoReconnect(true, 60000);
    EXPECT_EQ(link.Send("b", 1), 0) << "the target is still away";
    LoopbackServer back(AF_INET, port);
    ASSERT_TRUE(back.Listening());
    EXPECT_EQ(link.Send("c", 1), 1);
    ASSERT_TRUE(back.Accept());
    // Only "c" arrives: the bytes of the two failed sends were dropped, not kept for the next
    // connection.
    EXPECT_EQ(back.Received(1), "c");
}

// The numbered debug lines of a connect and a disconnect, collected from every thread.
std::mutex debugMutex;
// Guarded by debugMutex, because Qt calls the handler on whichever thread logs, and a link logs
// from its connection thread as well as from the caller's.
std::vector<std::string> debugLines;

void CollectDebugLine(QtMsgType, const QMessageLogContext& context, const QString& text) {
    if (std::string(context.category) != "talvix.zeltotrace.link")
        return;
    std::lock_guard lock(debugMutex);
    debugLines.push_back(text.toStdString());
}

TEST_F(TraceLinkTest, ConnectAndDisconnectWriteTheirNumberedDebugLines) {
    QLoggingCategory::setFilterRules("talvix.zeltotrace.link.debug=true");
    // The link lives in a block of its own below, so it is destroyed before the previous handler
    // comes back and the collected lines are read.
    QtMessageHandler previous = qInstallMessageHandler(CollectDebugLine);
    {
        ThreadedSocket link;
        ASSERT_TRUE(link.Connect(server_.Port(), "127.0.0.1"));
        ASSERT_TRUE(server_.Accept());
        link.Disconnect();
        // Arming the reconnect timer has a line of its own.
        link.SetAutoReconnect(true, 60000);
        link.ReconnectTick(false);
        link.SetAutoReconnect(false, 0);
    }
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules("talvix.zeltotrace.link.debug=false");

    std::lock_guard lock(debugMutex);
    // Gives the index of the first line containing the step. A missing step fails the test here
    // and yields the number of lines, so the comparisons using it still run. The "] " before each
    // number ties it to the end of the prefix that starts with "[0x".
    auto at = [](const std::string& step) {
        auto found = std::find_if(debugLines.begin(), debugLines.end(), [&](const std::string& l) {
            return l.find(step) != std::string::npos;
        });
        EXPECT_NE(found, debugLines.end()) << step;
        return found - debugLines.begin();
    };
    EXPECT_EQ(debugLines.front().substr(0, 3), "[0x");
    EXPECT_LT(at("] 01. ConnectFromANewThread: Creating thread"),
              at("] 02. ConnectFromANewThread: Waiting for connection"));
    EXPECT_LT(at("] 03. DoConnectionThread: Attaching"), at("] 04. DoConnectionThread: SetEvent"));
    // Steps 05 and 06 are written by different threads once 04 is done, so each is compared with
    // 04 and neither with the other.
    EXPECT_LT(at("] 04. DoConnectionThread: SetEvent"),
              at("] 06: ConnectFromANewThread: Connected"));
    EXPECT_LT(at("] 04. DoConnectionThread: SetEvent"), at("] 05: DoConnectionThread: Waiting..."));
    EXPECT_LT(at("] 10. Disconnect: SetEvent"),
              at("] 11. Disconnect: Waiting for thread to exit..."));
    // The thread may finish before Disconnect says it waits, but never before it was asked to.
    EXPECT_LT(at("] 10. Disconnect: SetEvent"), at("] 13. DoConnectionThread: Finished"));
    EXPECT_LT(at("] 11. Disconnect: Waiting for thread to exit..."),
              at("] 14. Disconnect: Finished"));
    EXPECT_LT(at("] 12. DoConnectionThread: Disconnecting..."),
              at("] 13. DoConnectionThread: Finished"));
    EXPECT_LT(at("] 13. DoConnectionThread: Finished"), at("] 14. Disconnect: Finished"));
    EXPECT_LT(at("] 14. Disconnect: Finished"), at("Settings Timer..."));
}

// A link whose connection thread disconnects it from inside a receive.
class SelfDisconnectingSocket : public ThreadedSocket {
  public:
    // The link has to be down before the derived part is gone. A connection thread running past
    // this point could still call the overrides below and count in a destroyed states.
    ~SelfDisconnectingSocket() override { Disconnect(); }
    std::atomic<int> states{0};

  protected:
    // Runs on the connection thread. A Disconnect that waited here for that thread to finish would
    // wait for its own caller and not return.
    void OnDataReceived(const std::uint8_t*, std::size_t) override { Disconnect(); }
    void OnStateChanged(LinkState) override { ++states; }
};

TEST_F(TraceLinkTest, DisconnectOnTheConnectionThreadDoesNotWaitForItself) {
    SelfDisconnectingSocket link;
    ASSERT_TRUE(link.Connect(server_.Port(), "127.0.0.1"));
    ASSERT_TRUE(server_.Accept());
    ASSERT_TRUE(server_.Send({1, 2, 3}));
    EXPECT_TRUE(WaitUntil([&] { return !link.IsConnected(); }));
    EXPECT_TRUE(server_.ClientClosed());
    // One change for the connect and one for the disconnect: going down from inside a receive must
    // not be reported twice.
    EXPECT_EQ(link.states.load(), 2);
}

TEST_F(TraceLinkTest, ATargetThatStallsOrSendsGarbageNeverHoldsTheHost) {
    OpenAndAccept(Remote());
    // The pattern is fixed, so a failing run can be repeated: index 1 gives 7919 >> 3 = 989, whose
    // low byte is 0xDD.
    std::vector<std::uint8_t> garbage(100000);
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
    ASSERT_TRUE(server_.Send(garbage));
    // The target now stalls: it neither reads nor sends.
    auto start = std::chrono::steady_clock::now();
    // Close says goodbye to a peer that no longer reads, and it must neither wait for that to be
    // taken nor for an answer.
    control_->Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(control_->IsConnected());
}

TEST_F(TraceLinkTest, AfterUnadviseReturnsTheSinkIsNeverCalledAgain) {
    OpenAndAccept(Remote());
    SlowEventSink slow;
    SlowEventSink other;
    IConnectionPoint* point = nullptr;
    control_->FindConnectionPoint(DIID__ILoggerControlEvents, &point);
    DWORD slowCookie = 0, otherCookie = 0;
    point->Advise(&slow, &slowCookie);
    point->Advise(&other, &otherCookie);
    // Enough lines that the flow goes on well past the Unadvise even when this thread is
    // held up on a loaded machine; the other sink must see every one.
    constexpr long kLines = 10000;
    std::vector<std::uint8_t> lines;
    for (long i = 0; i < kLines; ++i) {
        auto frame = TraceLineFrame(2, 3, "line " + std::to_string(i));
        lines.insert(lines.end(), frame.begin(), frame.end());
    }
    {
        // Sending from another thread leaves this one free to unadvise while lines flow, even when
        // the send blocks on a full socket. The jthread joins at the end of the block, so lines
        // outlives its use.
        std::jthread target([&] { server_.Send(lines); });
        EXPECT_TRUE(WaitUntil([&] { return slow.calls.load() > 500; }));
        EXPECT_EQ(point->Unadvise(slowCookie), S_OK);
        // Raised only once Unadvise has returned: a call that was still running during Unadvise is
        // allowed and must not count as a late one.
        slow.unadvised = true;
        EXPECT_TRUE(WaitUntil([&] { return other.calls.load() >= kLines; }, 30000))
            << "lines go on to the other sink: " << other.calls.load();
    }
    EXPECT_EQ(slow.callsAfterUnadvise.load(), 0);
    // The sinks are local to the test while the control lives until TearDown, so this one too must
    // be unadvised before it goes out of scope.
    point->Unadvise(otherCookie);
    point->Release();
}

TEST_F(TraceLinkTest, DestroyingTheObjectWhileLinesFlowStopsTheLink) {
    OpenAndAccept(Remote());
    std::vector<std::uint8_t> many;
    for (int i = 0; i < 2000; ++i) {
        auto frame = TraceLineFrame(2, 3, "line " + std::to_string(i));
        many.insert(many.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(server_.Send(many));
    ASSERT_TRUE(sink_.WaitForLines(1));
    // One line has arrived and up to 1999 more may be on their way, so the object is destroyed
    // while its connection thread can be in the middle of delivering.
    control_->Release();
    control_ = nullptr;
    EXPECT_TRUE(server_.ClientClosed());
    // The reference left is the sink's own; the one taken by Advise has been given back.
    EXPECT_EQ(sink_.References(), 1u);
}

TEST_F(TraceLinkTest, AVersionBelowFourIsReportedOncePerMessageOnStandardError) {
    OpenAndAccept(Remote());
    // Text already buffered goes to the old destination first. The duplicate in saved is what
    // allows standard error to be put back after the capture.
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    std::string file = dir_.File("stderr.txt");
    int capture = open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    dup2(capture, STDERR_FILENO);
    // Of 3, 4 and 2 the first and the last are below four, so two warnings are expected, and 2 is
    // the version that remains.
    for (std::uint8_t version : {3, 4, 2})
        ASSERT_TRUE(server_.Send(VersionFrame(version)));
    // This line follows the versions in the same stream, so once it reaches the sink they have
    // been handled and their warnings written.
    ASSERT_TRUE(server_.Send(TraceLineFrame(2, 0, "after")));
    bool arrived = sink_.WaitForLines(1);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(capture);
    // Asserted only now, because leaving the test at the wait itself would keep standard error
    // pointed at the file.
    ASSERT_TRUE(arrived);
    const std::string warning = "Driver linux ethernet protocol version must be at least 4\n";
    EXPECT_EQ(ReadWholeFile(file), warning + warning);
    EXPECT_EQ(control_->ProtocolVersion(), 2);
    EXPECT_TRUE(control_->IsConnected());
}

// Leaves exactly one descriptor free: the socket takes it and the connection thread's wake-up
// descriptor finds none. The exit status tells whether the link ended down with an error.
void ConnectWithoutASpareDescriptor(int port) {
    ThreadedSocket link;
    // dup returns the lowest free number, so all numbers below it are in use. A limit of next + 1
    // allows numbers up to next: with next at 7 the limit is 8, and only 7 can still be opened.
    // The link is built beforehand, so descriptors it might take on construction are already
    // counted.
    int next = dup(0);
    close(next);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(next + 1);
    setrlimit(RLIMIT_NOFILE, &limit);
    bool connected = link.Connect(port, "127.0.0.1");
    bool down = !connected && !link.IsConnected();
    bool attachFailed =
        ThreadedSocket::LastErrorDetail() == "the connection thread could not take the socket";
    // _Exit ends the process at once, without destructors or exit handlers, so nothing else runs
    // under the lowered limit or changes the status.
    std::_Exit(down && attachFailed ? 0 : 1);
}

TEST(ThreadedSocketAttach, AConnectionThreadThatCannotTakeTheSocketLeavesTheLinkDown) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers' runtime checks memory through a pipe of its own, which the descriptor
    // limit leaves it without, and then reports every virtual call as a fault.
    GTEST_SKIP() << "needs descriptors the sanitizer runtime takes";
#endif
    LoopbackServer server;
    // EXPECT_EXIT runs the call in a child process, which keeps the lowered limit and the exit
    // away from the other tests. The server need not accept: the kernel completes the connection
    // from the listen queue, so the failure comes later, when the thread takes the socket.
    EXPECT_EXIT(ConnectWithoutASpareDescriptor(server.Port()), ::testing::ExitedWithCode(0), "");
}

} // namespace
