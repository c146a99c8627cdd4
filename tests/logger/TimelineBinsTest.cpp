// The timeline's bins, kept up by the store as lines are stored and dropped, against a count
// of the stored lines themselves.
#include "logger/LogLineStore.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

struct Line {
    qint64 ms;
    int level;
};

// (bin, level) -> lines, counted from the store's lines with the bins' start and width.
std::map<std::pair<qint64, int>, std::uint32_t> Recount(const LogLineStore& store) {
    const TimelineBins& bins = store.Timeline();
    std::map<std::pair<qint64, int>, std::uint32_t> counts;
    for (LogLineStore::Seq seq = store.First(); seq < store.End(); ++seq) {
        qint64 offset = store.Received(seq) - bins.StartMs();
        EXPECT_GE(offset, 0) << "line " << seq << " before the first bin";
        ++counts[{offset / bins.WidthMs(), store.Level(seq)}];
    }
    return counts;
}

std::map<std::pair<qint64, int>, std::uint32_t> Binned(const TimelineBins& bins) {
    std::map<std::pair<qint64, int>, std::uint32_t> counts;
    for (std::size_t i = 0; i < bins.Count(); ++i)
        for (int level = 0; level < TimelineBins::Levels; ++level)
            if (bins.Bin(i)[static_cast<std::size_t>(level)] > 0)
                counts[{qint64(i), level}] = bins.Bin(i)[static_cast<std::size_t>(level)];
    return counts;
}

struct Case {
    const char* name;
    std::vector<Line> lines;
    std::size_t maxLines;
    qint64 widthMs;
    qint64 startMs;
    std::size_t bins;
};

} // namespace

TEST(TimelineBins, CountTheStoredLinesPerIntervalAndLevel) {
    constexpr qint64 Full = qint64(TimelineBins::MaxBins) * TimelineBins::FirstWidthMs;
    std::vector<Line> hour;
    for (qint64 ms = 0; ms < 3'600'000; ms += 700)
        hour.push_back({1'000'000 + ms, int(ms / 700 % 12)});
    const Case cases[] = {
        {"one interval", {{1230, 2}, {1299, 4}}, 10, 100, 1200, 1},
        {"levels and empty intervals", {{0, 2}, {50, 4}, {150, 2}, {450, 11}}, 10, 100, 0, 5},
        {"the last place still fits", {{0, 2}, {Full - 1, 3}}, 10, 100, 0, 512},
        {"one place more widens", {{0, 2}, {Full, 3}}, 10, 200, 0, 257},
        {"widened from an odd start", {{100, 2}, {100 + Full, 3}}, 10, 200, 0, 257},
        {"an hour widens many times", hour, 1'000'000, 12800, 998'400, 282},
        {"the oldest dropped take their bins along", hour, 1000, 1600, 3'899'200, 438},
        {"a time before the first", {{5000, 2}, {4000, 3}, {5100, 4}}, 10, 100, 4000, 12},
        {"only the newest left", {{0, 2}, {Full * 3, 3}, {Full * 3 + 10, 4}}, 2, 400, 153'600, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLineStore store(c.maxLines);
        for (const Line& line : c.lines)
            store.Append(line.ms, line.level, "", "x");
        const TimelineBins& bins = store.Timeline();
        EXPECT_EQ(bins.WidthMs(), c.widthMs);
        EXPECT_EQ(bins.StartMs(), c.startMs);
        EXPECT_EQ(bins.Count(), c.bins);
        EXPECT_LE(bins.Count(), TimelineBins::MaxBins);
        EXPECT_EQ(Binned(bins), Recount(store));
    }
}

TEST(TimelineBins, ClearingStartsAfresh) {
    LogLineStore store(10);
    store.Append(0, 2, "", "a");
    store.Append(qint64(TimelineBins::MaxBins) * 1000, 2, "", "b");
    store.Clear();
    EXPECT_TRUE(store.Timeline().Empty());
    store.Append(70, 4, "", "c");
    EXPECT_EQ(store.Timeline().WidthMs(), TimelineBins::FirstWidthMs);
    EXPECT_EQ(store.Timeline().StartMs(), 0);
    EXPECT_EQ(store.Timeline().Bin(0)[4], 1u);
}
