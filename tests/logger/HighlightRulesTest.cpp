// Highlight rules: saved to a file and loaded back as they were, the first matching rule
// chosen by text or module, and what a file may not hold.
#include "logger/HighlightRules.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(HighlightRules, AFileSavedLoadsBackAndTheFirstMatchingRuleColours) {
    HighlightRules rules;
    QString error;
    // A default QColor is invalid and stands for a colour not set: the three rules set one colour,
    // the other, and both.
    ASSERT_TRUE(rules.Set({{"timeout", false, false, QColor("#c00000"), QColor()},
                           {"^scan (started|done)", true, true, QColor(), QColor("#e0f0ff")},
                           {"RSN", false, true, QColor("#008000"), QColor("#f0fff0")}},
                          error))
        << error.toStdString();
    TempDir dir;
    QString path = QString::fromStdString(dir.File("rules.json"));
    ASSERT_TRUE(rules.Save(path, error)) << error.toStdString();
    HighlightRules loaded;
    ASSERT_TRUE(loaded.Load(path, error)) << error.toStdString();
    // Comparing the JSON forms covers every field that ToJson writes, without a comparison of the
    // rules themselves.
    EXPECT_EQ(loaded.ToJson(), rules.ToJson());

    struct Case {
        std::string text;
        std::string module;
        const char* pattern; // of the rule chosen, or nullptr
    };
    // The first text matches "timeout" in another case, while the anchor keeps the scan rule off
    // it. "Scan started" fails on its capital S, since that rule minds the case. "pairwise key
    // installed" lacks the letters RSN, so its rule is chosen by the module.
    for (const Case& c : {Case{"rx TIMEOUT on scan started", "RX Data", "timeout"},
                          Case{"scan started: 13 channels", "Scan Manager", "^scan (started|done)"},
                          Case{"Scan started", "Scan Manager", nullptr},
                          Case{"pairwise key installed", "RSN", "RSN"},
                          Case{"frame received", "RX Data", nullptr}}) {
        const HighlightRule* rule = loaded.Match(c.text, c.module);
        EXPECT_EQ(rule ? rule->pattern : "none", c.pattern ? c.pattern : "none") << c.text;
    }
}

TEST(HighlightRules, AFileThatIsNotRulesIsRefusedWithItsReason) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Rules are numbered from 1, and the number is that of the rule at fault: in the third case
    // the first rule is good, so the reason names rule 2.
    for (const Case& c : {Case{R"({"pattern": "x"})", "not a list of rules"},
                          Case{R"([{"pattern": "x", "foreground": "no such colour"}])",
                               "rule 1: a pattern and colours such as \"#c00000\" or \"red\""},
                          Case{R"([{"pattern": "ok"}, {"foreground": "red"}])",
                               "rule 2: a pattern and colours such as \"#c00000\" or \"red\""},
                          Case{R"([{"pattern": ""}])", "rule 1: no pattern"},
                          Case{R"([{"pattern": "(", "regex": true}])", "rule 1: "}}) {
        HighlightRules rules;
        QString error;
        EXPECT_FALSE(rules.FromJson(c.json, error)) << c.json;
        // Only the start is compared, because the last case's reason goes on with text about the
        // bad expression that is not fixed here.
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
    }
}

} // namespace
