// The viewer's bounded line store: the oldest lines go first and are counted, numbers stay,
// whole blocks are given back.
#include "logger/LogLineStore.h"

#include <gtest/gtest.h>

#include <string>

TEST(LogLineStore, BeyondTheLimitTheOldestGoAndAreCounted) {
    LogLineStore store(3);
    for (int n = 0; n < 5; ++n)
        store.Append(n, 2, n % 2 ? "RX Data" : "TX Data", "line " + std::to_string(n));
    EXPECT_EQ(store.Size(), 3u);
    EXPECT_EQ(store.Dropped(), 2u);
    EXPECT_EQ(store.First(), 2u);
    EXPECT_EQ(store.End(), 5u);
    EXPECT_EQ(store.Text(2), "line 2");
    EXPECT_EQ(store.Text(4), "line 4");
    EXPECT_EQ(store.Module(3).toStdString(), "RX Data");
    EXPECT_EQ(store.Received(4), 4);

    store.SetMaxLines(1);
    EXPECT_EQ(store.Dropped(), 4u);
    EXPECT_EQ(store.Text(store.First()), "line 4");
}

TEST(LogLineStore, ClearingForgetsTheLinesButNotTheirNumbersNorCountsThemAsDropped) {
    LogLineStore store(10);
    store.Append(0, 2, "", "a");
    store.Append(0, 2, "", "b");
    store.Clear();
    EXPECT_EQ(store.Size(), 0u);
    EXPECT_EQ(store.Dropped(), 0u);
    store.Append(0, 4, "", "c");
    EXPECT_EQ(store.First(), 2u);
    EXPECT_EQ(store.Text(2), "c");
}

// A long flood stays within the limit's blocks: the memory is flat once the limit is reached.
TEST(LogLineStore, MemoryStaysFlatOnceTheLimitIsReached) {
    constexpr std::size_t Limit = 100'000;
    LogLineStore store(Limit);
    const std::string text(100, 'x');
    for (std::size_t n = 0; n < Limit; ++n)
        store.Append(0, 2, "RX Data", text);
    std::size_t atLimit = store.Bytes();
    for (std::size_t n = 0; n < 5 * Limit; ++n)
        store.Append(0, 2, "RX Data", text);
    EXPECT_EQ(store.Dropped(), 5 * Limit);
    // At most one block more than at the limit (the one being filled).
    EXPECT_LE(store.Bytes(), atLimit + (4u << 20));
    EXPECT_EQ(store.Text(store.End() - 1), text);
    EXPECT_EQ(store.Text(store.First()), text);
}

// A walk over the records in place sees what a lookup by number sees, across the ends of
// record chunks and of text blocks, after the oldest lines went and from any place.
TEST(LogLineStore, WalkingTheLinesSeesWhatLookingThemUpSees) {
    LogLineStore store(9000);
    std::string big((1 << 20) - 10, 'x'); // five of them fill a block
    for (int n = 0; n < 10000; ++n)
        store.Append(n, n % 7, n % 3 ? "RX Data" : "Power",
                     n % 2000 == 5 ? big + std::to_string(n) : "line " + std::to_string(n));
    ASSERT_EQ(store.First(), 1000u);
    for (auto [from, to] : {std::pair<LogLineStore::Seq, LogLineStore::Seq>{1000, 10000},
                            {4095, 4097},
                            {8191, 8193},
                            {9999, 10000},
                            {5000, 5000}}) {
        SCOPED_TRACE(from);
        LogLineStore::Seq expected = from;
        store.ForEachLine(from, to, [&](LogLineStore::Seq seq, const LogLineStore::LineView& line) {
            ASSERT_EQ(seq, expected++);
            LogLineStore::LineView looked = store.View(seq);
            ASSERT_EQ(line.text, looked.text);
            ASSERT_EQ(line.level, looked.level);
            ASSERT_EQ(line.module, looked.module);
            ASSERT_EQ(line.text.data(), looked.text.data());
        });
        EXPECT_EQ(expected, to);
    }
}
