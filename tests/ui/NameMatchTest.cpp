/*
 * Checks how a typed text is matched against a list of sequence names. One test holds inputs that
 * pick an entry, the other inputs that pick none and get candidates instead. Both use the same
 * list, so changing its order or entries changes the expected results of both.
 */
#include "ui/NameMatch.h"

#include <gtest/gtest.h>

namespace {

// Some names share a beginning to make ambiguity possible. The last one is itself a number, so a
// name can compete with a list position.
const std::vector<std::string> kSequences = {"Erase chip, program and verify",
                                             "Erase sector 0 and program",
                                             "Verify only",
                                             "Read back 64 KB",
                                             "Load into RAM",
                                             "Read version",
                                             "3"};

// Positions count from 1, so "2" picks index 1 and "7" index 6. A full name goes before a
// position: "3" picks the entry called 3 at index 6, not the third entry at index 2.
TEST(NameMatch, PicksByNameCaseBeginningOrListedNumber) {
    struct Case {
        std::string typed;
        std::size_t index;
    } cases[] = {
        {"Verify only", 2}, {"VERIFY ONLY", 2}, {"verify", 2}, {"erase s", 1},
        {"read b", 3},      {"2", 1},           {"3", 6},      {"7", 6},
    };
    for (const Case& c : cases) {
        NameMatch match = MatchName(c.typed, kSequences);
        ASSERT_TRUE(match.index.has_value()) << c.typed;
        EXPECT_EQ(*match.index, c.index) << c.typed;
    }
}

// A beginning shared by several names is ambiguous. A misspelling is not, and offers the close
// names in list order; empty text or text close to nothing offers the whole list.
TEST(NameMatch, WithoutAPickOffersTheCandidates) {
    struct Case {
        std::string typed;
        bool ambiguous;
        std::vector<std::string> candidates;
    } cases[] = {
        {"erase", true, {"Erase chip, program and verify", "Erase sector 0 and program"}},
        {"Read", true, {"Read back 64 KB", "Read version"}},
        {"Eraze chip", false, {"Erase chip, program and verify"}},
        {"veryfy", false, {"Erase chip, program and verify", "Verify only"}},
        {"Load into ROM", false, {"Load into RAM"}},
        {"", false, kSequences},
        {"Program the flash", false, kSequences},
    };
    for (const Case& c : cases) {
        NameMatch match = MatchName(c.typed, kSequences);
        EXPECT_FALSE(match.index.has_value()) << c.typed;
        EXPECT_EQ(match.ambiguous, c.ambiguous) << c.typed;
        EXPECT_EQ(match.candidates, c.candidates) << c.typed;
    }
}

} // namespace
