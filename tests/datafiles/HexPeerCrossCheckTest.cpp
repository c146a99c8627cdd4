// Images made by srec_cat must decode, block by block and record by record, into exactly the
// bytes and addresses that objcopy finds in them; files we write must read back the same way.
#include "tests/common/TempDir.h"
#include "tests/datafiles/HexFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

namespace {

// One run of data for the image, given as a start address and a byte count; RandomSegments
// supplies the contents.
struct Segment {
    std::uint32_t address;
    std::size_t length;
};

// Odd addresses and lengths, a record crossing 0x10000, gaps, and data far above 64 KB.
const std::vector<Segment> kSegments = {
    {0x00100, 1000}, {0x0FFF0, 300}, {0x10400, 5}, {0x23457, 777}, {0x30000, 16}};

// Fills each run with pseudo-random bytes. The generator starts from the caller's seed and its
// sequence is fixed by the standard, so a failing image can be made again with the same seed.
std::vector<HexBlock> RandomSegments(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<HexBlock> segments;
    for (const Segment& segment : kSegments) {
        HexBlock block{segment.address, std::vector<std::uint8_t>(segment.length)};
        // One draw gives one byte: the cast keeps the low 8 bits of the 32-bit number.
        for (auto& byte : block.bytes)
            byte = static_cast<std::uint8_t>(random());
        segments.push_back(block);
    }
    return segments;
}

// Formats an address for the srec_cat command line. The longest result, 0xFFFFFFFF, takes 10
// characters and the closing null, which fits the 16.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// srec_cat joins the segments into one Intel HEX file with records of recordLength bytes.
std::string MakeHexWithSrecCat(const TempDir& dir, const std::vector<HexBlock>& segments,
                               int recordLength, bool crlf) {
    std::string command = "srec_cat";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        std::string part = dir.File("segment" + std::to_string(i) + ".bin");
        WriteWholeFile(part, std::string(segments[i].bytes.begin(), segments[i].bytes.end()));
        // A raw binary input starts at address 0, so each part is moved to its own place. The
        // first segment becomes "segment0.bin -binary -offset 0x100" behind the directory path.
        command += " " + part + " -binary -offset " + Hex(segments[i].address);
    }
    std::string hex = dir.File("image.hex");
    command += " -o " + hex + " -intel -obs=" + std::to_string(recordLength);
    if (crlf)
        command += " -CRLF";
    // An empty path tells the caller that srec_cat failed.
    return RunCommand(command) ? hex : std::string();
}

// The raw binary starts at the lowest address in the file and has gaps filled, which is the layout
// that Flatten builds. On failure the returned text differs from the expected image, so the
// comparison in the test fails and shows the reason.
std::string ObjcopyBinary(const TempDir& dir, const std::string& hex) {
    std::string binary = dir.File("objcopy.bin");
    if (!RunCommand("objcopy -I ihex -O binary " + hex + " " + binary))
        return "objcopy failed";
    return ReadWholeFile(binary);
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(HexPeerCrossCheck, BlocksAndRecordsGiveWhatObjcopyGives) {
    std::vector<HexBlock> segments = RandomSegments(3);
    // The image runs from 0x100 to the end of the last segment at 0x30010, so it holds 0x2FF10
    // bytes, most of them gap filling.
    FlatImage expected = Flatten(segments);
    // 43 is the longest record the reader takes with CR LF: 1 for the colon, 8 for count, address
    // and type, 86 for data, 2 for the checksum and 2 for the line end make 99 characters, and its
    // limit is 100.
    for (int recordLength : {1, 2, 3, 7, 16, 31, 32, 43}) {
        for (bool crlf : {false, true}) {
            SCOPED_TRACE("record length " + std::to_string(recordLength) +
                         (crlf ? ", CR LF" : ", LF"));
            TempDir dir;
            std::string hex = MakeHexWithSrecCat(dir, segments, recordLength, crlf);
            ASSERT_FALSE(hex.empty()) << "srec_cat failed";
            // Settles first that srec_cat and objcopy agree with the expected image, so that a
            // later mismatch points to our own readers.
            ASSERT_EQ(ObjcopyBinary(dir, hex), Text(expected.bytes));

            std::string text = ReadWholeFile(hex);
            auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
            BlockWalk blocks = WalkBlocks(hex);
            ASSERT_TRUE(blocks.loaded);
            // The CR of each line is not counted: the end record takes 13 bytes in a CR LF file
            // but adds 12 here.
            EXPECT_EQ(blocks.byteCount, crlf ? text.size() - lines : text.size());
            EXPECT_TRUE(blocks.lastResult);
            EXPECT_TRUE(blocks.done);
            for (const HexBlock& block : blocks.blocks)
                EXPECT_LE(block.bytes.size(), 200u);
            FlatImage fromBlocks = Flatten(blocks.blocks);
            EXPECT_EQ(fromBlocks.base, expected.base);
            EXPECT_EQ(Text(fromBlocks.bytes), Text(expected.bytes));
            // Comparing the marks tells a data byte of 0 from a gap filled with 0, which the bytes
            // alone cannot.
            EXPECT_EQ(fromBlocks.given, expected.given);

            RecordWalk records = WalkRecords(hex);
            EXPECT_EQ(records.lastResult, HEX_END_OF_FILE);
            FlatImage fromRecords = Flatten(records.dataRecords);
            EXPECT_EQ(fromRecords.base, expected.base);
            EXPECT_EQ(Text(fromRecords.bytes), Text(expected.bytes));
            EXPECT_EQ(fromRecords.given, expected.given);
        }
    }
}

// Blocks of up to 255 bytes at ascending addresses, across two 64 KB boundaries and a gap, as
// the read-back writes them.
TEST(HexPeerCrossCheck, WrittenFilesReadBackInSrecCatAndObjcopy) {
    std::mt19937 random(11);
    std::vector<HexBlock> written;
    // The first block ends at 0xFFF7, so the second one crosses 0x10000 after 9 bytes.
    std::uint32_t address = 0xFF37;
    for (std::size_t count : {192u, 192u, 1u, 255u, 33u, 192u, 17u}) {
        HexBlock block{address, std::vector<std::uint8_t>(count)};
        for (auto& byte : block.bytes)
            byte = static_cast<std::uint8_t>(random());
        written.push_back(block);
        address += static_cast<std::uint32_t>(count);
    }
    // The blocks before this one end at 0x102A9, which leaves the gap; this one crosses 0x30000
    // after 16 bytes.
    written.push_back({0x2FFF0, std::vector<std::uint8_t>(64, 0x5A)});
    FlatImage expected = Flatten(written);

    TempDir dir;
    std::string hex = dir.File("written.hex");
    CFlashProgrammerHexFile file;
    ASSERT_TRUE(file.Open(hex, "w+b"));
    for (const HexBlock& block : written)
        ASSERT_TRUE(file.WriteData(static_cast<std::uint8_t>(block.bytes.size()), block.address,
                                   block.bytes.data()));
    ASSERT_TRUE(file.WriteEnd());
    // The file has to be closed before objcopy, srec_cat and the readers below open it by its
    // path.
    ASSERT_TRUE(file.Close());

    EXPECT_EQ(ObjcopyBinary(dir, hex), Text(expected.bytes));
    std::string srecBinary = dir.File("srec.bin");
    // srec_cat writes a raw binary from address 0 on, so the image is moved down by its base, here
    // 0xFF37, to begin with its first data byte.
    ASSERT_TRUE(RunCommand("srec_cat " + hex + " -intel -offset -" + Hex(expected.base) + " -o " +
                           srecBinary + " -binary"));
    EXPECT_EQ(ReadWholeFile(srecBinary), Text(expected.bytes));

    RecordWalk records = WalkRecords(hex);
    EXPECT_EQ(records.lastResult, HEX_END_OF_FILE);
    EXPECT_EQ(Text(Flatten(records.dataRecords).bytes), Text(expected.bytes));
}

} // namespace
