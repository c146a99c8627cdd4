/*
 * Checks how a hex image is loaded and cut into blocks of at most 200 bytes. The tests build a
 * file from record helpers, literal text or srec_cat, walk it with WalkBlocks, and compare block
 * addresses, lengths, flags and byte counts. The loaded text lies in the shared HexImageBuffer, so
 * a test that looks at it must do so before the next load.
 */
#include "datafiles/HexImageBuffer.h"
#include "tests/common/TempDir.h"
#include "tests/datafiles/HexFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Where a block starts and how long it is, without its bytes, which keeps the expected results
// short.
struct BlockShape {
    std::uint32_t address;
    std::size_t length;

    bool operator==(const BlockShape&) const = default;
};

// GoogleTest finds this function by the argument's type and prints a shape in a failure message
// as, say, 0x1c9+50.
void PrintTo(const BlockShape& shape, std::ostream* out) {
    *out << std::hex << "0x" << shape.address << "+" << std::dec << shape.length;
}

std::vector<BlockShape> Shapes(const BlockWalk& walk) {
    std::vector<BlockShape> shapes;
    for (const HexBlock& block : walk.blocks)
        shapes.push_back({block.address, block.bytes.size()});
    return shapes;
}

std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

class HexBlockReader : public ::testing::Test {
  protected:
    // Each call overwrites the same file, so one test can walk many texts in turn.
    BlockWalk Walk(const std::string& text) {
        WriteWholeFile(dir_.File("image.hex"), text);
        return WalkBlocks(dir_.File("image.hex"));
    }

    TempDir dir_;
};

// A block ends at 200 bytes, at an address gap or at an extended linear address record, even if
// the addresses run on, as from 0xFFF0 + 16 to 0x10000. In the first case twelve records give 192
// bytes, so the block takes 8 more from the 13th and the next one starts at 200. In the odd case
// 0x101 + 200 is 0x1C9, and 50 of the 250 bytes remain.
TEST_F(HexBlockReader, CutsBlocksWhereTheImageSaysSo) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<BlockShape> blocks;
    } cases[] = {
        {"16-byte records: the second block starts inside the 13th record",
         DataRecords(0, 512, 16) + kEndRecord,
         {{0, 200}, {200, 200}, {400, 112}}},
        {"a record ends at the 200th byte",
         DataRecords(0, 400, 40) + kEndRecord,
         {{0, 200}, {200, 200}}},
        {"odd record lengths are joined",
         DataRecords(0x101, 250, 7) + kEndRecord,
         {{0x101, 200}, {0x1C9, 50}}},
        {"a gap ends the block",
         DataRecords(0, 16, 16) + DataRecords(0x20, 16, 16) + kEndRecord,
         {{0, 16}, {0x20, 16}}},
        {"an extended linear address first, and one that ends a contiguous block",
         LinearAddressRecord(0) + DataRecords(0xFFF0, 16, 16) + LinearAddressRecord(1) +
             DataRecords(0, 16, 16) + kEndRecord,
         {{0xFFF0, 16}, {0x10000, 16}}},
        {"records without data bytes are passed over",
         DataRecords(0, 8, 8) + Record(0, 0x500, {}) + DataRecords(8, 8, 8) + Record(0, 0, {}) +
             kEndRecord,
         {{0, 16}}},
        {"a start address at the end (05)",
         DataRecords(0, 16, 16) + Record(0x05, 0, {0, 0, 0x01, 0x00}) + kEndRecord,
         {{0, 16}}},
        {"a start address between data records (03) does not end the block",
         DataRecords(0, 16, 16) + Record(0x03, 0, {0, 0, 0x38, 0}) + DataRecords(16, 16, 16) +
             kEndRecord,
         {{0, 32}}},
        {"a start address first",
         Record(0x05, 0, {0, 0, 0, 0}) + DataRecords(0, 8, 8) + kEndRecord,
         {{0, 8}}},
        {"an end record alone", kEndRecord, {}},
    };
    for (const Case& c : cases) {
        BlockWalk walk = Walk(c.text);
        EXPECT_TRUE(walk.lastResult) << c.what;
        EXPECT_TRUE(walk.done) << c.what;
        EXPECT_EQ(Shapes(walk), c.blocks) << c.what;
    }
}

// Five records of 40 bytes fill a block of 200 exactly, so no record is left half used and the
// position must be the colon of the sixth line.
TEST_F(HexBlockReader, ABlockEndingWithItsRecordLeavesThePositionOnTheNextLine) {
    std::string text = DataRecords(0, 400, 40) + kEndRecord;
    WriteWholeFile(dir_.File("image.hex"), text);
    CFlashProgrammerHexFile file;
    ASSERT_TRUE(file.Open(dir_.File("image.hex"), "r"));
    // NextBlock is given no file: it works on the text that LoadImage has put in the buffer, so
    // the load must come first.
    std::size_t size = 0;
    ASSERT_TRUE(file.LoadImage(size));
    bool firstCall = true, done = false;
    std::size_t position = 0;
    std::uint8_t block[200];
    std::uint16_t length = 0;
    std::uint32_t address = 0;
    ASSERT_TRUE(
        CFlashProgrammerHexFile::NextBlock(firstCall, position, done, block, length, address));
    EXPECT_EQ(length, 200);
    std::size_t lineLength = Record(0, 0, std::vector<std::uint8_t>(40)).size();
    EXPECT_EQ(position, 5 * lineLength);
    EXPECT_EQ(text[position], ':');
    // DataRecords gives each byte the low 8 bits of its address, so the last byte at address 199
    // is 199.
    EXPECT_EQ(block[199], 199);
}

// Sixteen good bytes before the bad spot must still come out as the block {0, 16}, while a bad
// first record gives no block. Either way the last call returns false and done stays false.
TEST_F(HexBlockReader, FailsOnWhatItCannotDecodeAndKeepsTheBytesBefore) {
    std::string sixteen = DataRecords(0, 16, 16);
    // The segment address record has a correct checksum (02 + 02 + 10 is 14, and 100 - 14 is EC,
    // all hex), so it is its type that is refused. The first wrong checksum is 00 where the sum E2
    // calls for 1E.
    struct Case {
        const char* what;
        std::string text;
        std::vector<BlockShape> blocks;
    } cases[] = {
        {"extended segment address at a record", ":020000021000EC\n" + sixteen + kEndRecord, {}},
        {"extended segment address after data",
         sixteen + ":020000021000EC\n" + kEndRecord,
         {{0, 16}}},
        {"a wrong checksum on the first record", ":0300300002337A00\n" + kEndRecord, {}},
        {"a wrong checksum after data", sixteen + ":0300300002337A00\n" + kEndRecord, {{0, 16}}},
        {"a wrong checksum on a record that continues the block",
         sixteen + ":0300100002337A00\n" + kEndRecord,
         {{0, 16}}},
        {"a wrong checksum on an extended linear address", ":020000040001F8\n" + kEndRecord, {}},
        {"a wrong checksum on a start address",
         sixteen + ":0400000300003800C0\n" + kEndRecord,
         {{0, 16}}},
        {"an unknown record type", sixteen + Record(0x06, 0, {1, 2}) + kEndRecord, {{0, 16}}},
        {"no end record", sixteen, {{0, 16}}},
        // A record is checked whole, checksum included, before any of its bytes are taken.
        {"cut inside a record", sixteen.substr(0, 30), {}},
        {"a line not starting with a colon", sixteen + " " + kEndRecord, {{0, 16}}},
        {"empty file", "", {}},
        {"garbage", "Hello, world!\n", {}},
        {"a byte count that runs past the line", ":FF000000AB\n" + kEndRecord, {}},
        {"a byte count that runs past the line after data",
         sixteen + ":FF001000AB\n" + kEndRecord,
         {{0, 16}}},
    };
    for (const Case& c : cases) {
        BlockWalk walk = Walk(c.text);
        EXPECT_FALSE(walk.lastResult) << c.what;
        EXPECT_FALSE(walk.done) << c.what;
        EXPECT_EQ(Shapes(walk), c.blocks) << c.what;
    }
}

// What a longer file left in the shared buffer must not complete a shorter one.
TEST_F(HexBlockReader, StopsAtTheLoadedLengthNotAtAnEarlierFilesText) {
    std::string complete = DataRecords(0, 64, 16) + kEndRecord;
    ASSERT_TRUE(Walk(complete).done);
    // Without its end record this text stops where the buffer may still hold the one from the
    // longer file; reading on would wrongly set done.
    BlockWalk truncated = Walk(complete.substr(0, complete.size() - kEndRecord.size()));
    EXPECT_FALSE(truncated.lastResult);
    EXPECT_EQ(Shapes(truncated), (std::vector<BlockShape>{{0, 64}}));
    EXPECT_LE(truncated.readPosition, truncated.byteCount);
}

// Only a CR directly before an LF goes: CR CR LF becomes CR LF, and a lone CR stays. In the 64 KB
// case 65,535 characters and the CR make 65,536, so the LF opens the next chunk. In the last case
// ten dropped CRs make room for the tail, and the converted text has 9,999,997 characters.
TEST_F(HexBlockReader, LoadImageTurnsEachCrLfIntoLf) {
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"lone CRs and CR CR LF", "a\r\nb\rc\r\r\n\n\r"},
        // The buffer fills with a CR whose LF is still in the file.
        {"CR LF at the capacity", std::string(9'999'999, 'x') + "\r\ntail\r\n"},
        // After the conversion there is room for more; a CR ends the first read.
        // The file is read in chunks of 64 KB or less.
        {"CR LF across 64 KB",
         std::string(65535, 'x') + "\r\n" + std::string(65535, 'y') + "\r\r\n"},
        {"CR LF across two reads", Repeated("\r\n", 10) + std::string(9'999'979, 'x') + "\r\n" +
                                       std::string(5, '\n') + "\r\nx"},
    };
    for (const Case& c : cases) {
        std::string expected;
        for (std::size_t i = 0; i < c.file.size(); ++i) {
            if (!(c.file[i] == '\r' && i + 1 < c.file.size() && c.file[i + 1] == '\n'))
                expected += c.file[i];
        }
        // The limit counts converted characters. The second case keeps its 9,999,999 letters and
        // one LF and loses the tail.
        expected.resize(std::min(expected.size(), HexImageText::kCapacity));
        BlockWalk walk = Walk(c.file);
        ASSERT_TRUE(walk.loaded) << c.what;
        EXPECT_EQ(walk.byteCount, expected.size()) << c.what;
        EXPECT_EQ(HexImageBuffer.loadedLength, expected.size()) << c.what;
        // Compared inside EXPECT_TRUE, so that a mismatch does not print millions of characters.
        EXPECT_TRUE(std::string_view(HexImageBuffer.text, walk.byteCount) == expected) << c.what;
    }
}

// 130,560 records of 32 bytes: 10,054,221 bytes with CR LF, 9,923,596 bytes without.
TEST_F(HexBlockReader, TheSizeLimitAppliesAfterTheLineEndConversion) {
    std::string hex = dir_.File("image.hex");
    ASSERT_TRUE(RunCommand("srec_cat -generate 0 0x3FC000 -repeat-string Corvane -o " + hex +
                           " -intel -obs=32 -CRLF"));
    BlockWalk walk = WalkBlocks(hex);
    // The CR LF file has 130,560 data lines of 77 bytes, 64 linear address lines of 17 and an end
    // line of 13. Only the converted text fits the buffer.
    EXPECT_EQ(ReadWholeFile(hex).size(), 10'054'221u);
    EXPECT_EQ(walk.byteCount, 9'923'596u);
    EXPECT_TRUE(walk.done);
    std::size_t bytes = 0;
    for (const HexBlock& block : walk.blocks)
        bytes += block.bytes.size();
    EXPECT_EQ(bytes, 0x3FC000u);
}

// 0x440000 bytes make 139,264 data lines of 75 characters, line ends not counted: 10,444,800, more
// than the buffer takes. The text is cut at the capacity, so the walk delivers the blocks before
// that and then fails for want of an end record.
TEST_F(HexBlockReader, AFileLongerThanTheBufferRunsOutBeforeItsEnd) {
    std::string hex = dir_.File("image.hex");
    ASSERT_TRUE(
        RunCommand("srec_cat -generate 0 0x440000 -constant 0x55 -o " + hex + " -intel -obs=32"));
    ASSERT_GT(ReadWholeFile(hex).size(), HexImageText::kCapacity);
    BlockWalk walk = WalkBlocks(hex);
    EXPECT_EQ(walk.byteCount, HexImageText::kCapacity);
    EXPECT_FALSE(walk.lastResult);
    EXPECT_FALSE(walk.done);
    EXPECT_LE(walk.readPosition, HexImageText::kCapacity);
    EXPECT_FALSE(walk.blocks.empty());
}

} // namespace
