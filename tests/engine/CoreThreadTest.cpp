#include "common/AutoResetEvent.h"
#include "engine/CFlashProgrammerCoreThread.h"
#include "tests/engine/EngineFixture.h"

#include <atomic>
#include <future>

namespace {

TEST_F(EngineTest, EachSignalRunsOneOperationOnTheWorkerThread) {
    Configure({"Unlock"}, {{"Unlock", {Step("write", 0xAAAA, 0xAAAA)}}});
    AutoResetEvent go;
    CFlashProgrammerCoreThread worker(go, [this] { return dir.Path().string(); });
    std::promise<std::thread::id> ran;
    std::atomic<int> operations = 0;
    worker.OnOperationDone([&] {
        if (++operations == 2)
            ran.set_value(std::this_thread::get_id());
    });
    // A signal given before the thread waits stays pending, as does one given while it runs.
    go.Set();
    worker.Start();
    auto done = ran.get_future();
    while (operations == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    go.Set();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(done.get(), std::this_thread::get_id());
    worker.Stop();
    EXPECT_EQ(operations, 2);
    EXPECT_EQ(dialog.endOperations, 2);
    EXPECT_EQ(dialog.lines.back(), "Operation Ended Successfully");
}

TEST(AutoResetEvent, WakesOneWaitAndResets) {
    AutoResetEvent event;
    EXPECT_FALSE(event.WaitFor(std::chrono::milliseconds(1)));
    event.Set();
    // Two sets with no wait between them still satisfy only one wait.
    event.Set();
    EXPECT_TRUE(event.WaitFor(std::chrono::milliseconds(1)));
    EXPECT_FALSE(event.WaitFor(std::chrono::milliseconds(1)));
}

} // namespace
