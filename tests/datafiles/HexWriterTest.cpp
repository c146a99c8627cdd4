/*
 * Checks the exact text that WriteData and WriteEnd put into a file, and when they refuse to
 * write. Expected lines are built with the helpers from HexFixture.h, with CR LF as the line end.
 * The last test runs the writer in a child process under a file size limit, to see what becomes of
 * a file already at that path.
 */
#include "tests/common/ChildProcess.h"
#include "tests/common/TempDir.h"
#include "tests/datafiles/HexFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

namespace {

// The line with its LF turned into CR LF. Rebuilt rather than inserted into: an insert made
// GCC 12 at -O3 warn of an overlapping copy that cannot happen.
std::string Crlf(const std::string& line) {
    // The line must end in LF, since its last character is dropped unseen.
    std::string withCr = line.substr(0, line.size() - 1);
    withCr += "\r\n";
    return withCr;
}

TEST(HexWriter, WritesLinesOfUpTo32BytesWithLinearAddressesWhereTheUpperHalfChanges) {
    std::vector<std::uint8_t> bytes(40);
    std::iota(bytes.begin(), bytes.end(), 0);
    TempDir dir;
    CFlashProgrammerHexFile file;
    ASSERT_TRUE(file.Open(dir.File("out.hex"), "w+b"));
    ASSERT_TRUE(file.WriteData(3, 0xFFF0, bytes.data()));
    ASSERT_TRUE(file.WriteData(0, 0x5000, bytes.data()));
    // The first line takes 32 bytes and runs past 0x20000 without being split. The other 8 start
    // at 0x1FFF0 + 0x20 = 0x20010, hence a new upper half of 2 and offset 0x0010.
    ASSERT_TRUE(file.WriteData(40, 0x1FFF0, bytes.data()));
    ASSERT_TRUE(file.WriteEnd());
    ASSERT_TRUE(file.Close());

    std::vector<std::uint8_t> first(bytes.begin(), bytes.begin() + 32);
    std::vector<std::uint8_t> rest(bytes.begin() + 32, bytes.end());
    std::string expected = Record(0, 0xFFF0, {0, 1, 2}, "\r\n") + Crlf(LinearAddressRecord(1)) +
                           Record(0, 0xFFF0, first, "\r\n") + Crlf(LinearAddressRecord(2)) +
                           Record(0, 0x0010, rest, "\r\n") + ":00000001FF\r\n";
    EXPECT_EQ(ReadWholeFile(dir.File("out.hex")), expected);
}

TEST(HexWriter, ACountOfZeroWritesNothing) {
    TempDir dir;
    CFlashProgrammerHexFile file;
    ASSERT_TRUE(file.Open(dir.File("out.hex"), "w+b"));
    std::uint8_t byte = 0x42;
    // Not even a linear address record appears, though the upper half is 0x1234.
    EXPECT_TRUE(file.WriteData(0, 0x12345678, &byte));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadWholeFile(dir.File("out.hex")), "");
}

TEST(HexWriter, FailsWithoutAFileOpenForWriting) {
    TempDir dir;
    WriteWholeFile(dir.File("in.hex"), kEndRecord);
    CFlashProgrammerHexFile file;
    std::uint8_t byte = 0x42;
    EXPECT_FALSE(file.WriteData(1, 0, &byte));
    ASSERT_TRUE(file.Open(dir.File("in.hex"), "r"));
    EXPECT_FALSE(file.WriteData(1, 0, &byte));
    EXPECT_FALSE(file.WriteEnd());
    EXPECT_TRUE(file.Close());
    // Closing a file that is already closed counts as success.
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadWholeFile(dir.File("in.hex")), kEndRecord);
}

// On a full disk the writes fail and Close says so; the file that was there is kept whole.
TEST(HexWriter, AFullDiskFailsAndKeepsTheOldFile) {
    TempDir dir;
    std::string path = dir.File("out.hex");
    std::string old = DataRecords(0, 4096, 32) + kEndRecord;
    WriteWholeFile(path, old);
    // The exit status tells the outcomes apart: 1 for a failed Open, 2 when no write failed, 3
    // when Close reported success, and 0 for the expected course.
    int status = RunWithFileSizeLimit(2000, [&] {
        CFlashProgrammerHexFile file;
        if (!file.Open(path, "w+b"))
            return 1;
        std::vector<std::uint8_t> block(192, 0xA5);
        bool writesFailed = false;
        // 0x2000 bytes would need over 16,000 hex digits, far beyond the limit of 2000.
        for (std::uint32_t address = 0; address < 0x2000 && !writesFailed; address += 192)
            writesFailed = !file.WriteData(192, address, block.data());
        if (!writesFailed)
            return 2;
        return file.Close() ? 3 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadWholeFile(path), old);
    // A single directory entry means that no temporary file is left beside out.hex.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
