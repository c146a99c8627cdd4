// The add-in object against zelto-sim-target: filters applied by the target, its faults, and
// reconnection when it stops and comes back.
#include "sim/tracetarget/TraceLineSource.h"
#include "tests/sim/TraceTargetProcess.h"
#include "tests/traceaddin/QtWait.h"
#include "tests/traceaddin/RecordingEventSink.h"
#include "tests/traceaddin/SlowEventSink.h"
#include "tests/traceaddin/ZeltoStoreFixture.h"
#include "traceaddin/LoggerControl.h"
#include "traceaddin/ModuleNames.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr const char* Store = "libzeltotrace";

// Gives each test its own control with the recording sink already advised, so that lines are
// caught from Connect on. A test calls SaveSettings first, because that is where the control loads
// its filters, then starts a target and calls Open. The sinks are members and so still exist when
// TearDown releases the control.
class TargetIntegrationTest : public ZeltoStoreFixture {
  protected:
    void SetUp() override {
        ZeltoStoreFixture::SetUp();
        IConnectionPoint* point = nullptr;
        control_->FindConnectionPoint(DIID__ILoggerControlEvents, &point);
        point->Advise(&sink_, &cookie_);
        // Drops the reference that FindConnectionPoint handed out; the advised sink stays
        // connected without it.
        point->Release();
    }
    void TearDown() override {
        // Null when a test has already released the control itself.
        if (control_)
            control_->Release();
    }

    // Saves the settings the object loads in Connect, as the setup dialog would have.
    void SaveSettings(const std::string& flags, bool autoReconnect = false) {
        // The flags are the 49 module digits followed by the 11 severity digits. Connect comes
        // after saving, since it reads the stored settings.
        ZeltoSettings settings;
        settings.filterFlags = flags;
        settings.autoReconnect = autoReconnect;
        ASSERT_TRUE(SaveZeltoSettings(Store, settings));
        control_->Connect(0);
    }
    // Advises a sink in place of the recording one, which would fill the memory in a flood.
    DWORD AdviseInstead(IUnknown* sink) {
        IConnectionPoint* point = nullptr;
        control_->FindConnectionPoint(DIID__ILoggerControlEvents, &point);
        // The cookie from SetUp identifies the recording sink; after this call that sink gets no
        // more lines, so waiting on it would time out.
        point->Unadvise(cookie_);
        DWORD cookie = 0;
        point->Advise(sink, &cookie);
        point->Release();
        return cookie;
    }
    HRESULT Open(const TraceTargetProcess& target) {
        return control_->Open(("127.0.0.1:" + std::to_string(target.Port())).c_str());
    }
    // The trace lines received, without the "Hello" of Connect.
    std::vector<LoggedLine> TraceLines() {
        std::vector<LoggedLine> lines = sink_.Lines();
        // Goes by level alone: every line of level 10 is left out, so tests that wait on the sink
        // itself must count one line more than they expect here.
        std::erase_if(lines, [](const LoggedLine& l) { return l.level == 10; });
        return lines;
    }

    RecordingEventSink sink_;
    DWORD cookie_ = 0;
    SlowEventSink slow_;
    LoggerControl* control_ = new LoggerControl(Store);
};

const std::string AllSeverities = "11111111111";
const std::string AllModules(49, '1');

// Stops the flooding target if the test is still waiting after a while, so that a stop that
// hangs while the flood lasts shows as a failure instead of a test that never ends.
class FloodWatchdog {
  public:
    // Waits on its own thread, because the test's thread is the one that may be stuck in Close or
    // Release.
    explicit FloodWatchdog(TraceTargetProcess& target)
        : thread_([this, &target] {
              std::unique_lock lock(mutex_);
              // The wait returns the value of ended_, so the target is stopped only if 15 seconds
              // pass without the destructor having run.
              if (!done_.wait_for(lock, std::chrono::seconds(15), [this] { return ended_; }))
                  target.Stop();
          }) {}
    ~FloodWatchdog() {
        {
            // Setting the flag under the mutex keeps the wake-up from falling between the thread's
            // check of ended_ and its wait, which would delay the join until the timeout.
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool ended_ = false;
    // Declared last because the thread starts during construction and uses the mutex, condition
    // and flag at once.
    std::thread thread_;
};

template <typename Step> std::chrono::milliseconds Timed(Step step) {
    auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

// The lines the target generates, numbered from 0, as the host receives them.
std::vector<LoggedLine> GeneratedLines(std::size_t count) {
    // Runs the target's line generator in the test process, so the expected text need not be
    // written out. The result is shorter than count if the source ends first.
    TraceLineSource source;
    std::vector<LoggedLine> lines;
    SourceLine line;
    while (lines.size() < count && source.Next(line)) {
        // Only severities up to 6 carry a module name; the others arrive with an empty one.
        bool named = line.severity <= 6;
        lines.push_back({line.severity,
                         named ? ModuleNames[static_cast<std::size_t>(line.module)] : "",
                         line.text});
    }
    return lines;
}

TEST_F(TargetIntegrationTest, AfterAFrameCutByTheTargetTheNextConnectionsLinesArriveWhole) {
    SaveSettings(AllModules + AllSeverities, true);
    TempDir folder;
    TraceTargetProcess target(folder.Path().string(),
                              {"--fault", "close-mid-frame", "--fault-after", "20", "--fault-times",
                               "3", "--rate", "2000"});
    ASSERT_EQ(Open(target), S_OK);
    control_->SetAutoReconnect(true, 50);
    // Three connections of 20 lines, each ending in half a frame, then whole frames.
    ASSERT_TRUE(WaitUntil([&] { return TraceLines().size() >= 100; }, 10000));
    std::vector<LoggedLine> lines = TraceLines();
    // More lines may have arrived by now, so the comparison is limited to the first 100.
    lines.resize(100);
    // Each cut loses the line being sent: the first connection delivers 0 to 19 and loses 20, the
    // second delivers 21 to 40 and loses 41, the third delivers 42 to 61 and loses 62. So 103
    // generated lines leave 100.
    std::vector<LoggedLine> expected = GeneratedLines(103);
    // Erased from the highest index down, so that the lower ones still point at the right lines.
    for (std::size_t cut : {62, 41, 20})
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(lines, expected);
}

TEST_F(TargetIntegrationTest, CloseAndTheLastReleaseEndTheLinkWithinASecondWhileTheTargetFloods) {
    SaveSettings(AllModules + AllSeverities);
    AdviseInstead(&slow_);
    TempDir folder;
    TraceTargetProcess target(folder.Path().string(), {"--rate", "0"});
    // Declared after the target, so it is destroyed first and its thread never uses a target that
    // is gone.
    FloodWatchdog watchdog(target);

    ASSERT_EQ(Open(target), S_OK);
    // Over 1000 calls show that the flood is under way before Close is timed.
    ASSERT_TRUE(WaitUntil([&] { return slow_.calls.load() > 1000; }));
    EXPECT_LT(Timed([&] { control_->Close(); }), std::chrono::seconds(1));
    EXPECT_FALSE(control_->IsConnected());

    ASSERT_EQ(Open(target), S_OK);
    // The sink's counter runs on from the first connection, so the second flood is measured from
    // here.
    long before = slow_.calls.load();
    ASSERT_TRUE(WaitUntil([&] { return slow_.calls.load() > before + 1000; }));
    EXPECT_LT(Timed([&] { control_->Release(); }), std::chrono::seconds(1));
    // That was the last reference; null keeps TearDown from releasing it again.
    control_ = nullptr;
}

TEST_F(TargetIntegrationTest, TheTargetSendsOnlyWhatTheSavedFiltersLetThrough) {
    std::string modules(49, '0');
    // Module digits count from 0 and severity digits from 1: positions 7 and 30 let modules 7 and
    // 30 through, and the second severity digit lets severity 2 through.
    modules[7] = modules[30] = '1';
    SaveSettings(modules + "01000000000");
    TempDir folder;
    // The two middle lines each fail just one filter. A passing line comes last, so one let
    // through wrongly would arrive before it and spoil the comparison.
    WriteWholeFile(folder.File("script.txt"), "# severity module text\n"
                                              "2 7 kept\n"
                                              "3 7 other severity\n"
                                              "2 8 other module\n"
                                              "2 30 kept too\n");
    TraceTargetProcess target(folder.Path().string(), {"--script", folder.File("script.txt"),
                                                       "--rate", "50", "--wait-for-filters"});
    ASSERT_EQ(Open(target), S_OK);
    // The target logs severities first, the reverse of their order in the saved flags.
    std::string applied = "filters: severities 01000000000 modules " + modules;
    std::string log = target.WaitForLog(applied);
    EXPECT_NE(log.find(applied), std::string::npos) << log;
    // The greeting and the two lines that pass.
    ASSERT_TRUE(sink_.WaitForLines(3));
    EXPECT_EQ(TraceLines(),
              (std::vector<LoggedLine>{{2, "RX Data", "kept"}, {2, "ELP", "kept too"}}));
}

TEST_F(TargetIntegrationTest, FaultsOfTheTargetNeverHangTheHost) {
    struct Case {
        const char* fault;
        std::size_t linesAtLeast; // trace lines that must arrive intact
        bool staysConnected;
    };
    for (const Case& c : {Case{"close-mid-frame", 5, false}, Case{"zero-length", 20, true},
                          Case{"oversized", 20, true}, Case{"byte-per-write", 20, true},
                          Case{"garbage", 5, true}, Case{"stall", 5, true}}) {
        SCOPED_TRACE(c.fault);
        SaveSettings(AllModules + AllSeverities);
        TempDir folder;
        TraceTargetProcess target(folder.Path().string(),
                                  {"--fault", c.fault, "--rate", "2000", "--statistics-ms", "5"});
        ASSERT_EQ(Open(target), S_OK);
        EXPECT_TRUE(sink_.WaitForLines(c.linesAtLeast + 1));
        // Automatic reconnection is off in these settings, so a connection the target ends stays
        // down.
        if (!c.staysConnected) {
            EXPECT_TRUE(WaitUntil([&] { return !control_->IsConnected(); }));
        }
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(control_->Close(), S_OK);
        // Bounds the time Close may take while the fault is still in effect; the stalled target is
        // the case where nothing more arrives.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
        EXPECT_FALSE(control_->IsConnected());
        // 509 characters is the length at which an oversized body is cut, so no line may be longer
        // whatever the target sent.
        for (const LoggedLine& line : TraceLines())
            EXPECT_LE(line.text.size(), 509u);
    }
}

TEST_F(TargetIntegrationTest, AnOversizedBodyArrivesTruncatedBetweenIntactLines) {
    SaveSettings(AllModules + AllSeverities);
    TempDir folder;
    TraceTargetProcess target(folder.Path().string(),
                              {"--fault", "oversized", "--fault-after", "2", "--rate", "200"});
    ASSERT_EQ(Open(target), S_OK);
    // The greeting plus four trace lines: two whole ones, the oversized one at index 2 and the
    // whole one after it at index 3.
    ASSERT_TRUE(sink_.WaitForLines(5));
    std::vector<LoggedLine> lines = TraceLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2].text.size(), 509u);
    EXPECT_EQ(lines[2].text.substr(0, 19), "tx queue 2: 3 packe");
    // An intact line here shows that the rest of the oversized body was skipped and not read as a
    // new frame.
    EXPECT_EQ(lines[3].text, "power save: entering doze, beacon 3");
}

TEST_F(TargetIntegrationTest, WithAutoReconnectTheLinkComesBackWhenTheTargetDoes) {
    SaveSettings(AllModules + AllSeverities, true);
    TempDir folder;
    auto target = std::make_unique<TraceTargetProcess>(folder.Path().string(),
                                                       std::vector<std::string>{"--rate", "100"});
    // Kept because the control reconnects to the address given to Open, so the second target has
    // to listen on the same port.
    int port = target->Port();
    ASSERT_EQ(Open(*target), S_OK);
    ASSERT_TRUE(sink_.WaitForLines(3));
    // Also frees the port: the assignment below starts the new process before it destroys the old
    // object.
    target->Stop();
    EXPECT_TRUE(WaitUntil([&] { return !control_->IsConnected(); }));

    TempDir again;
    target = std::make_unique<TraceTargetProcess>(
        again.Path().string(),
        std::vector<std::string>{"--rate", "100", "--port", std::to_string(port)});
    ASSERT_EQ(target->Port(), port);
    EXPECT_TRUE(WaitUntil([&] { return control_->IsConnected(); }, 8000));
    std::string log = target->WaitForLog("command ff 34 00");
    // This log belongs to the second target, so the commands in it were sent over the new
    // connection.
    EXPECT_NE(log.find("command ff 02 00 35 31 \"51\""), std::string::npos) << log;
    // The sink still holds the first target's lines, so only lines beyond this count show that
    // tracing has resumed.
    std::size_t before = sink_.Lines().size();
    EXPECT_TRUE(sink_.WaitForLines(before + 3));
}

} // namespace
