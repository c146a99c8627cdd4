// Saved logs read back: both forms give the lines that were written, whatever their text holds.
#include "logger/SavedLogReader.h"
#include "logger/LineForms.h"
#include "logger/LogTableModel.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using Line = LogTableModel::PendingLine;

// Ties references to the line's own members, not copies, so the line must outlive the comparison;
// a temporary passed inside the EXPECT_EQ does.
auto Fields(const Line& line) {
    return std::tie(line.receivedMs, line.level, line.module, line.text);
}

struct ReadBack {
    bool opened = false;
    std::vector<Line> lines;
    std::size_t unreadable = 0;
};

// Read in batches of two lines, so that lines run across batches.
ReadBack ReadAll(const std::string& path) {
    ReadBack log;
    SavedLogReader reader;
    QString error;
    log.opened = reader.Open(QString::fromStdString(path), error);
    LineBatch batch;
    while (log.opened && reader.Read(batch, 2))
        for (std::size_t i = 0; i < batch.Size(); ++i)
            log.lines.push_back({batch[i].receivedMs, batch[i].level, std::string(batch[i].module),
                                 std::string(batch[i].text)});
    EXPECT_TRUE(reader.Error().isEmpty()) << reader.Error().toStdString();
    log.unreadable = reader.Unreadable();
    return log;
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
        ReadBack log = ReadAll(dir.File("saved.log"));
        ASSERT_TRUE(log.opened);
        ASSERT_EQ(log.lines.size(), Awkward.size());
        for (std::size_t i = 0; i < Awkward.size(); ++i)
            EXPECT_EQ(Fields(log.lines[i]), Fields(Awkward[i])) << i;
        EXPECT_EQ(log.unreadable, 0u);
    }
}

TEST(SavedLogReader, HeadlessLinesWithoutTimeAreReadAndOtherLinesCounted) {
    TempDir dir;
    WriteWholeFile(dir.File("mixed.log"), "2\tRX Data\trx ok\r\n"
                                          "not a log line\n"
                                          "\n"
                                          "{\"level\":\"high\"}\n"
                                          "yesterday\t2\tRX Data\tbad time\n"
                                          "4\t\tlast");
    ReadBack log = ReadAll(dir.File("mixed.log"));
    ASSERT_TRUE(log.opened);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(Fields(log.lines[0]), Fields(Line{0, 2, "RX Data", "rx ok"}));
    EXPECT_EQ(Fields(log.lines[1]), Fields(Line{0, 4, "", "last"}));
    EXPECT_EQ(log.unreadable, 3u);
    SavedLogReader reader;
    QString error;
    EXPECT_FALSE(reader.Open(QString::fromStdString(dir.File("missing.log")), error));
    EXPECT_FALSE(error.isEmpty());
}
