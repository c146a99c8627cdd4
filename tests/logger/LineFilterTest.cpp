// The viewer's filter: levels, modules, include and exclude terms as substrings or regular
// expressions, with and without case, and all of them together.
#include "logger/LineFilter.h"
#include "logger/LiteralSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// A refused pattern puts the reason from Make into the failure message, so the helper is only for
// patterns that must be accepted; tests of refusal call Make directly.
TextTerm Term(const std::string& pattern, TextTerm::Kind kind = TextTerm::Kind::Substring,
              bool matchCase = false) {
    std::string error;
    std::optional<TextTerm> term = TextTerm::Make(pattern, kind, matchCase, error);
    EXPECT_TRUE(term) << error;
    return *term;
}

constexpr auto Regex = TextTerm::Kind::RegularExpression;

// Which of the store's lines (by their texts) pass the filter.
std::vector<std::string> Passing(const LineFilter& filter) {
    LogLineStore store;
    store.Append(0, 10, "", "Hello");
    // The text has no "rx", only the module name does, so the term "rx" passes this line only when
    // the module is searched as well.
    store.Append(0, 2, "RX Data", "frame received rssi -48");
    store.Append(0, 4, "Scan Manager", "scan failed: RX timeout");
    store.Append(0, 3, "TX Data", "queue full");
    store.Append(0, 2, "Scan Manager", "scan complete: 14 BSS");
    std::vector<LogLineStore::Seq> found;
    // Select appends the numbers of the passing lines in store order, so the expected lists below
    // must be in that order too.
    filter.Select(store, store.First(), store.End(), found);
    std::vector<std::string> passing;
    // The texts are copied into strings because the store they come from ends with this function.
    for (LogLineStore::Seq seq : found)
        passing.emplace_back(store.Text(seq));
    return passing;
}

} // namespace

TEST(LineFilter, EachKindAndTheirCombination) {
    struct Case {
        const char* what;
        std::function<void(LineFilter&)> set;
        std::vector<std::string> passing;
    };
    const std::string hello = "Hello", frame = "frame received rssi -48",
                      failed = "scan failed: RX timeout", full = "queue full",
                      complete = "scan complete: 14 BSS";
    const std::vector<Case> cases = {
        {"nothing set", [](LineFilter&) {}, {hello, frame, failed, full, complete}},
        {"levels hidden",
         [](LineFilter& f) {
             // The store's levels are 10, 2, 4, 3 and 2, so hiding 2 and 10 leaves the failed scan
             // and the full queue.
             f.HideLevel(2);
             f.HideLevel(10);
         },
         {failed, full}},
        {"module hidden",
         [](LineFilter& f) { f.HideModule("Scan Manager"); },
         {hello, frame, full}},
        {"substring, any case, also in the module name",
         [](LineFilter& f) { f.Include(Term("rx")); },
         {frame, failed}},
        {"substring with case: none",
         [](LineFilter& f) { f.Include(Term("hello", {}, true)); },
         {}},
        {"substring with case", [](LineFilter& f) { f.Include(Term("Hello", {}, true)); }, {hello}},
        {"regular expression",
         [](LineFilter& f) { f.Include(Term(R"(rssi -\d+|\d+ BSS)", Regex)); },
         {frame, complete}},
        {"regular expression with case",
         [](LineFilter& f) { f.Include(Term("^s", Regex, true)); },
         {failed, complete}},
        {"two include terms: either",
         [](LineFilter& f) {
             // Hello comes first in the result although its term is added second: the order is the
             // store's, not that of the terms.
             f.Include(Term("queue"));
             f.Include(Term("hello"));
         },
         {hello, full}},
        {"exclude terms",
         [](LineFilter& f) {
             // "scan" takes out both Scan Manager lines; "DATA" without case takes out the frame
             // and the full queue by their module names.
             f.Exclude(Term("scan"));
             f.Exclude(Term("DATA", {}, false));
         },
         {hello}},
        {"everything together",
         [](LineFilter& f) {
             // Level 10 removes Hello and the module removes the full queue; "a" is in all three
             // lines left, and "fail" then removes the failed scan.
             f.HideLevel(10);
             f.HideModule("TX Data");
             f.Include(Term("a"));
             f.Exclude(Term("fail"));
         },
         {frame, complete}},
    };
    for (const Case& c : cases) {
        LineFilter filter;
        c.set(filter);
        EXPECT_EQ(Passing(filter), c.passing) << c.what;
        // 5 is the number of lines in Passing's store. The check holds as long as each case that
        // sets something loses at least one line, so a new case that lets all five through would
        // fail here.
        EXPECT_EQ(filter.Active(), c.passing.size() != 5) << c.what;
    }
}

TEST(TextTerm, AnInvalidExpressionIsRefusedWithItsReason) {
    std::string error;
    EXPECT_FALSE(TextTerm::Make("scan (", Regex, false, error));
    // Only this one word is required, so the rest of the message may change freely.
    EXPECT_NE(error.find("position"), std::string::npos) << error;
    // As a substring the same text is fine.
    EXPECT_TRUE(TextTerm::Make("scan (", TextTerm::Kind::Substring, false, error));
}

TEST(TextTerm, MatchesTextThatIsNotValidUtf8) {
    // The bytes 0xff and 0xfe occur in no valid UTF-8, and the match lies behind them, so the
    // search has to get past them.
    EXPECT_TRUE(Term("done").Matches("bad \xff\xfe byte, done"));
    EXPECT_TRUE(Term("b.d", Regex).Matches("bad \xff\xfe byte"));
    EXPECT_FALSE(Term("x").Matches("abc"));
}

// Near misses around the needle: a common letter, and copies of the needle with its first or
// its last byte changed, which hold every other byte of it.
std::string Filler(const std::string& needle, int kind, std::size_t size) {
    if (kind == 0)
        return std::string(size, 'e');
    std::string near = needle;
    char& changed = kind == 1 ? near.front() : near.back();
    // Flipping the lowest bit always gives a different byte: 'd' becomes 'e', so "doze" turns into
    // "eoze" for kind 1 and "dozd" for kind 2. The needle must not be empty.
    changed = static_cast<char>(changed ^ 1);
    std::string text;
    while (text.size() < size)
        text += near;
    // Whole copies overshoot the size, so the cut may leave part of a copy at the end.
    text.resize(size);
    return text;
}

TEST(FindLiteral, AgreesWithAPlainSearchAtEveryPlaceAndLength) {
    const std::string needles[] = {
        "e", "ee", "doze", "entering doze", "Zq: 0x1F!", "abcdefghijklmnopqrstu"};
    for (const std::string& needle : needles)
        for (int kind = 0; kind < 3; ++kind)
            for (std::size_t size = 0; size < 70; ++size)
                for (std::size_t at = 0; at <= size; ++at) {
                    std::string text = Filler(needle, kind, size);
                    // Replacing no characters inserts the needle; the resize then cuts the text
                    // back. With size 10 and "doze" at 8 only "do" remains, a needle broken off by
                    // the end.
                    text.replace(at, 0, needle);
                    text.resize(size);
                    // The expected place is not simply at: the filler can match earlier, as 'e'
                    // does for the needle "e".
                    std::size_t expected = std::string_view(text).find(needle);
                    const char* found = FindLiteral(text.data(), text.data() + text.size(), needle);
                    // FindLiteral returns the end pointer when nothing is found, which is turned
                    // into npos to compare with find.
                    ASSERT_EQ(found == text.data() + text.size() ? std::string_view::npos
                                                                 : std::size_t(found - text.data()),
                              expected)
                        << needle << " in " << text;
                }
}

// A literal is searched for over many stored lines at once: a place that reaches over a line's
// end, or lies in the next block, is no match; the answer is the same whatever the range.
TEST(LineFilter, ALiteralMatchesWithinOneLineOnly) {
    LogLineStore store;
    // Joined without their ends, "abc" and "def" would hold "cd", as would "c" and "d", and the
    // long line's "ne" with "edle" would hold "needle". The long line is exactly 4 << 20 bytes.
    // "cdcd" holds "cd" twice but must be listed once.
    const std::vector<std::string> texts = {
        "abc",  "def",    "xxcd", "", "cdcd", std::string((4 << 20) - 2, 'z') + "ne",
        "edle", "needle", "c",    "d"};
    // The module name must contain none of the literals: a filter searches it too, while the
    // expected lists come from the texts alone.
    for (const std::string& text : texts)
        store.Append(0, 2, "Module", text);
    for (const char* literal : {"cd", "needle", "c", "zne"}) {
        TextTerm term = Term(literal, {}, true);
        std::vector<LogLineStore::Seq> expected;
        std::vector<LogLineStore::Seq> expectedOut;
        for (auto seq = store.First(); seq < store.End(); ++seq)
            (term.Matches(store.Text(seq)) ? expected : expectedOut).push_back(seq);
        // Steps of 1 and 3 split the ten lines into several ranges, and 100 takes them all in one;
        // the results gather in the same vectors across the ranges.
        for (LogLineStore::Seq step : {1, 3, 100}) {
            LineFilter include;
            include.Include(term);
            LineFilter exclude;
            exclude.Exclude(term);
            std::vector<LogLineStore::Seq> in;
            std::vector<LogLineStore::Seq> out;
            for (auto seq = store.First(); seq < store.End(); seq += step) {
                auto to = std::min(store.End(), seq + step);
                include.Select(store, seq, to, in);
                exclude.Select(store, seq, to, out);
            }
            EXPECT_EQ(in, expected) << literal << " in ranges of " << step;
            EXPECT_EQ(out, expectedOut) << literal << " in ranges of " << step;
        }
    }
}
