// Saved logs read back: both forms give the lines that were written, whatever their text holds.
#include "SavedLogReader.h"
#include "LineForms.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using Line = LogTableModel::PendingLine;

// Ties references to the line's own members, not copies, so the line must outlive the comparison;
// a temporary passed inside the EXPECT_EQ does.
auto Fields(const Line& line) {
    return std::tie(line.receivedMs, line.level, line.module, line.text);
}

// Text that could break a line-based or escaped format: tabs, line ends, control characters,
// quotes and multi-byte characters. The literal \x41 must come back as those four characters, not
// as "A". The NUL is appended as a char because a string literal converted to std::string would
// end at it.
const std::vector<Line> Awkward = {
    {1'772'357'400'125, 10, "", "Hello"},
    {1'772'357'400'250, 4, "RX\tData", "tab\there, line\nfeed, cr\r, back\\slash \\x41"},
    {1'772'357'400'375, 3, "Scan Manager",
     std::string("nul") + '\0' + " esc\x1b del\x7f c1\xc2\x85"},
    {1'772'357'400'500, 2, "TX Data", "\"quoted\" {json} \xc3\xa4\xe2\x82\xac"},
};

} // namespace

TEST(SavedLogReader, BothFormsReadBackAsWritten) {
    for (LineForm form : {LineForm::Text, LineForm::Json}) {
        TempDir dir;
        std::string text;
        for (const Line& line : Awkward)
            text += FormattedLine(form, {line.receivedMs, line.level, line.module, line.text, {}},
                                  true);
        WriteWholeFile(dir.File("saved.log"), text);
        SavedLog log;
        QString error;
        ASSERT_TRUE(ReadSavedLog(QString::fromStdString(dir.File("saved.log")), log, error))
            << error.toStdString();
        // Stops the test on a wrong count, since the loop below indexes log.lines by the size of
        // Awkward.
        ASSERT_EQ(log.lines.size(), Awkward.size());
        for (std::size_t i = 0; i < Awkward.size(); ++i)
            EXPECT_EQ(Fields(log.lines[i]), Fields(Awkward[i])) << i;
        EXPECT_EQ(log.unreadable, 0u);
    }
}

TEST(SavedLogReader, HeadlessLinesWithoutTimeAreReadAndOtherLinesCounted) {
    TempDir dir;
    // Of the six lines, the first and last are read, the last even without a line end. The plain
    // text, the non-numeric level and the bad time make the three unreadable ones; the blank line
    // is not counted.
    WriteWholeFile(dir.File("mixed.log"), "2\tRX Data\trx ok\r\n"
                                          "not a log line\n"
                                          "\n"
                                          "{\"level\":\"high\"}\n"
                                          "yesterday\t2\tRX Data\tbad time\n"
                                          "4\t\tlast");
    SavedLog log;
    QString error;
    ASSERT_TRUE(ReadSavedLog(QString::fromStdString(dir.File("mixed.log")), log, error));
    ASSERT_EQ(log.lines.size(), 2u);
    // A line without a time gets 0, and the \r before the line end is not part of the text.
    EXPECT_EQ(Fields(log.lines[0]), Fields(Line{0, 2, "RX Data", "rx ok"}));
    EXPECT_EQ(Fields(log.lines[1]), Fields(Line{0, 4, "", "last"}));
    EXPECT_EQ(log.unreadable, 3u);
    EXPECT_FALSE(ReadSavedLog(QString::fromStdString(dir.File("missing.log")), log, error));
    EXPECT_FALSE(error.isEmpty());
}
