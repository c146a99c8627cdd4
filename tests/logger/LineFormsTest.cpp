// The forms of a log line: text with and without the time, and JSON lines as jq reads them.
#include "logger/LineForms.h"
#include "logger/IsoTime.h"
#include "logger/LevelNames.h"

#include "tests/common/CommandOutput.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

TEST(IsoTime, IsUtcWithMilliseconds) {
    EXPECT_EQ(IsoTime(0), "1970-01-01T00:00:00.000Z");
    // The last three digits, 125, are the milliseconds.
    EXPECT_EQ(IsoTime(1'772'357'400'125), "2026-03-01T09:30:00.125Z");
}

TEST(LevelNames, SeveritiesAsTheSetupDialogNamesThemAndTheAddInsOwnLines) {
    struct Case {
        int level;
        std::string text;
    };
    // Levels 0 and 9 have no name and come out as their number.
    for (const Case& c : {Case{1, "Init"}, Case{2, "Information"}, Case{3, "Warning"},
                          Case{4, "Error"}, Case{5, "Fatal Error"}, Case{6, "SM"},
                          Case{7, "Console"}, Case{10, "Add-in"}, Case{0, "0"}, Case{9, "9"}})
        EXPECT_EQ(LevelText(c.level), c.text) << c.level;
}

TEST(LineForms, TextHasTheTimeOnlyWhenAskedAndEscapesControlCharacters) {
    LineFields fields{1'772'357'400'125, 4, "RX\tData", "bad\nframe\x1b[31m", "127.0.0.1:700"};
    // Real tabs separate the fields, so a tab inside one is written as a backslash and a t. The
    // peer is not part of the text form.
    EXPECT_EQ(FormattedLine(LineForm::Text, fields, false), "4\tRX\\tData\tbad\\nframe\\x1b[31m\n");
    EXPECT_EQ(FormattedLine(LineForm::Text, fields, true),
              "2026-03-01T09:30:00.125Z\t4\tRX\\tData\tbad\\nframe\\x1b[31m\n");
}

// Every awkward character in a JSON string, checked by jq, which gives back the exact text.
TEST(LineForms, JsonLinesAreReadByJqWithEveryFieldIntact) {
    // The nul is added as a single character because a string built from a literal would end at
    // it.
    const std::string text = std::string("quote \" backslash \\ tab\t nul") + '\0' +
                             " esc\x1b del\x7f c1\xc2\x85 umlaut \xc3\xa4 end";
    LineFields fields{1'772'357'400'125, 4, "Scan \"Manager\"", text, "[::1]:7000"};
    // The time is expected below although false is passed: the JSON form carries it regardless.
    std::string line = FormattedLine(LineForm::Json, fields, false);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_EQ(line.find('\x1b'), std::string::npos);
    EXPECT_EQ(line.find('\x7f'), std::string::npos);

    TempDir dir;
    // The temporary stream closes at the end of this statement, so the file is complete before jq
    // reads it. Writing the line twice shows that consecutive lines stay separate.
    std::ofstream(dir.File("line.json"), std::ios::binary) << line << line;
    // With -j jq prints raw strings and no newline, so the filter adds its own after each record.
    std::string parsed = CommandOutput(
        "jq -j '[.time, (.level|tostring), .level_name, .module, .text, .peer] | join(\"|\") + "
        "\"\\n\"' " +
        dir.File("line.json"));
    std::string expected =
        "2026-03-01T09:30:00.125Z|4|Error|Scan \"Manager\"|" + text + "|[::1]:7000\n";
    EXPECT_EQ(parsed, expected + expected);
}
