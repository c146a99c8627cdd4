// Lines handed from the add-ins' threads to the window: a batch given back holds none of its
// old lines when it is taken again.
#include "logger/PendingLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const LineBatch& batch) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < batch.Size(); ++i)
        texts.emplace_back(std::string(batch[i].module) + "|" + std::string(batch[i].text));
    return texts;
}

} // namespace

TEST(PendingLines, BatchesGivenBackAreReusedEmpty) {
    PendingLines pending;
    pending.Add(2, "RX Data", "first");
    pending.Add(10, "", "second");
    LineBatch taken = pending.Take();
    EXPECT_EQ(Texts(taken), (std::vector<std::string>{"RX Data|first", "|second"}));
    EXPECT_EQ(taken[1].level, 10);
    pending.GiveBack(std::move(taken));
    EXPECT_TRUE(pending.Take().Empty());
    pending.Add(3, "TX Data", "third");
    EXPECT_EQ(Texts(pending.Take()), (std::vector<std::string>{"TX Data|third"}));
    pending.Refuse();
    pending.Add(3, "TX Data", "refused");
    EXPECT_TRUE(pending.Take().Empty());
}

TEST(PendingLines, ABatchGrownByABacklogIsNotKept) {
    PendingLines pending;
    pending.Add(2, "RX Data", std::string(PendingLines::KeptRoom + 1, 'x'));
    pending.GiveBack(pending.Take());
    pending.Take(); // the lines arriving meanwhile; the next take would reuse the spare room
    pending.Add(2, "RX Data", "small");
    LineBatch next = pending.Take();
    EXPECT_EQ(Texts(next), (std::vector<std::string>{"RX Data|small"}));
    EXPECT_LT(next.Room(), PendingLines::KeptRoom);
}

// A window starved of time while lines flood in: at most twice its limit waits, the newest
// lines are the ones kept, in order, and every line is either taken or counted as dropped.
TEST(PendingLines, AWindowFarBehindGetsTheNewestLinesAndTheCountOfTheRest) {
    PendingLines pending;
    pending.SetLimit(3);
    for (int n = 1; n <= 10; ++n)
        pending.Add(2, "RX Data", std::to_string(n));
    std::vector<std::string> taken;
    for (LineBatch batch = pending.Take(); !batch.Empty(); batch = pending.Take())
        for (const std::string& text : Texts(batch))
            taken.push_back(text);
    EXPECT_EQ(taken,
              (std::vector<std::string>{"RX Data|7", "RX Data|8", "RX Data|9", "RX Data|10"}));
    EXPECT_EQ(pending.Dropped(), 6u);
}
