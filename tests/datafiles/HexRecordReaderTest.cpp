/*
 * Feeds hex text to ReadRecord through a real file and checks the result code, byte count, address
 * and data of each call. ReadRecords opens the file once and keeps reading from it, so base
 * addresses set by one record carry over to the next, while ReadOne starts afresh for a single
 * line. Values put into the outputs before each call show which ones the reader leaves alone.
 */
#include "tests/common/TempDir.h"
#include "tests/datafiles/HexFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Everything one ReadRecord call gives back, compared as a whole; data holds just the first count
// bytes of the buffer.
struct Outcome {
    HexRecordResult result;
    std::uint8_t count;
    std::uint32_t address;
    std::vector<std::uint8_t> data;

    bool operator==(const Outcome&) const = default;
};

// GoogleTest calls this when a comparison fails. The count is turned into an int because a uint8_t
// would be printed as a character.
void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << "result " << outcome.result << ", count " << int{outcome.count} << ", address 0x"
         << std::hex << outcome.address;
}

// Reads `calls` records of text; the address of a result without one is left at 0xDEADBEEF.
std::vector<Outcome> ReadRecords(const std::string& text, int calls) {
    TempDir dir;
    WriteWholeFile(dir.File("r.hex"), text);
    CFlashProgrammerHexFile file;
    EXPECT_TRUE(file.Open(dir.File("r.hex"), "rb"));
    std::vector<Outcome> outcomes;
    for (int i = 0; i < calls; ++i) {
        std::uint8_t data[CFlashProgrammerHexFile::kMaxRecordBytes];
        // 0xEE and 0xDEADBEEF are marks: a failed read is expected to set the count to 0 but to
        // leave the address as it was.
        Outcome outcome{HEX_FORMAT_ERROR, 0xEE, 0xDEADBEEF, {}};
        outcome.result = file.ReadRecord(data, outcome.count, outcome.address);
        // The count is the length to copy, so it must be set on every result, failures included.
        outcome.data.assign(data, data + outcome.count);
        outcomes.push_back(outcome);
    }
    return outcomes;
}

Outcome ReadOne(const std::string& text) {
    return ReadRecords(text, 1).front();
}

constexpr std::uint32_t kUnset = 0xDEADBEEF;
const std::vector<std::uint8_t> kThree = {0x02, 0x33, 0x7A};

TEST(HexRecordReader, ReadsOneLineAsTheRecordSays) {
    // 44 data bytes need 1 + 8 + 88 + 2 characters, which is 99, and the LF makes 100.
    std::vector<std::uint8_t> max(44, 0xA5);
    struct Case {
        std::string line;
        Outcome expected;
    } cases[] = {
        {":0300300002337A1E\n", {HEX_RECORD_OK, 3, 0x30, kThree}},
        {":0300300002337A1E\r\n", {HEX_RECORD_OK, 3, 0x30, kThree}},
        {":0300300002337a1e\n", {HEX_RECORD_OK, 3, 0x30, kThree}},
        // A stray character reads as the digit 0: 3G is 0x30, and the checksum agrees.
        {":03003000023G7A21\n", {HEX_RECORD_OK, 3, 0x30, {0x02, 0x30, 0x7A}}},
        {":0300300002337A1F\n", {HEX_CHECKSUM_ERROR, 3, 0x30, kThree}},
        {":00010000FF\n", {HEX_RECORD_OK, 0, 0x100, {}}},
        {":00000001FF\n", {HEX_END_OF_FILE, 0, kUnset, {}}},
        {":00000001\n", {HEX_END_OF_FILE, 0, kUnset, {}}},
        // A line of exactly 100 characters with its LF; with CR LF it is one too long.
        {Record(0x00, 0x1000, max), {HEX_RECORD_OK, 44, 0x1000, max}},
        {Record(0x00, 0x1000, max, "\r\n"), {HEX_FORMAT_ERROR, 0, kUnset, {}}},
        {"0300300002337A1E\n", {HEX_FORMAT_ERROR, 0, kUnset, {}}},
        {":Hello, world!\n", {HEX_FORMAT_ERROR, 0, kUnset, {}}},
        {":03003000\r\n", {HEX_FORMAT_ERROR, 0, kUnset, {}}},
        // Byte counts that run past the line, into the CR or beyond the LF.
        {":0300300002337A\n", {HEX_FORMAT_ERROR, 0, kUnset, {}}},
        {":0300300002337A1\r\n", {HEX_FORMAT_ERROR, 0, kUnset, {}}},
        {":FF00300002337A1E\n", {HEX_FORMAT_ERROR, 0, kUnset, {}}},
        {":02000004\n", {HEX_FORMAT_ERROR, 0, kUnset, {}}},
        {":0300300002337A1E", {HEX_FORMAT_ERROR, 0, kUnset, {}}},
        {"", {HEX_FORMAT_ERROR, 0, kUnset, {}}},
        // Start addresses are passed over: no data, their checksum checked.
        {":0400000300003800C1\n", {HEX_RECORD_OK, 0, 0, {}}},
        {":04000005000000CD2A\n", {HEX_RECORD_OK, 0, 0, {}}},
        {":0400000300003800C0\n", {HEX_CHECKSUM_ERROR, 0, 0, {}}},
        {":04000003000038\n", {HEX_FORMAT_ERROR, 0, kUnset, {}}},
        {":020000060000F8\n", {HEX_FORMAT_ERROR, 0, kUnset, {}}},
    };
    // A wrong checksum still hands out count, address and data, whereas a format error gives none.
    // The end record is accepted even without its checksum.
    for (const Case& c : cases)
        EXPECT_EQ(ReadOne(c.line), c.expected) << c.line;
}

TEST(HexRecordReader, AddsBothBasesToLaterAddresses) {
    // The linear base 0x0001 counts as 0x10000 and the segment base 0x1000 as another 0x10000, so
    // offset 0x30 lands at 0x20030. With the linear base raised to 2 the same record lands at
    // 0x30030.
    std::string text = ":020000040001F9\n"
                       ":020000021000EC\n"
                       ":0300300002337A1E\n"
                       ":020000040002F7\n" // wrong checksum: the base is taken all the same
                       ":0300300002337A1E\n";
    std::vector<Outcome> outcomes = ReadRecords(text, 5);
    EXPECT_EQ(outcomes[0], (Outcome{HEX_RECORD_OK, 0, 0x10000, {}}));
    EXPECT_EQ(outcomes[1], (Outcome{HEX_RECORD_OK, 0, 0x20000, {}}));
    EXPECT_EQ(outcomes[2], (Outcome{HEX_RECORD_OK, 3, 0x20030, kThree}));
    EXPECT_EQ(outcomes[3].result, HEX_CHECKSUM_ERROR);
    EXPECT_EQ(outcomes[4], (Outcome{HEX_RECORD_OK, 3, 0x30030, kThree}));
}

TEST(HexRecordReader, NothingOfALongerEarlierLineIsTakenForTheNextOne) {
    // The second line claims 10 data bytes but has none. Digits left in the line buffer from the
    // longer first line could otherwise pass for them.
    std::string longLine = Record(0x00, 0, std::vector<std::uint8_t>(40, 0x11));
    std::vector<Outcome> outcomes = ReadRecords(longLine + ":0A000000\n", 2);
    EXPECT_EQ(outcomes[0].result, HEX_RECORD_OK);
    EXPECT_EQ(outcomes[1].result, HEX_FORMAT_ERROR);
}

TEST(HexRecordReader, FailsWithoutAFileOpenForReading) {
    TempDir dir;
    CFlashProgrammerHexFile file;
    std::uint8_t data[CFlashProgrammerHexFile::kMaxRecordBytes];
    std::uint8_t count = 1;
    std::uint32_t address = 0;
    EXPECT_EQ(file.ReadRecord(data, count, address), HEX_FORMAT_ERROR);
    // The count started at 1, so this shows that it is cleared even when no file is open.
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(file.Open(dir.File("missing.hex"), "rb"));
    // A file opened for writing is refused by the reader, although "w+b" would let the C library
    // read it.
    ASSERT_TRUE(file.Open(dir.File("new.hex"), "w+b"));
    EXPECT_EQ(file.ReadRecord(data, count, address), HEX_FORMAT_ERROR);
}

} // namespace
