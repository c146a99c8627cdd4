#include "tests/common/TempDir.h"
#include "tests/datafiles/HexFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fuzz targets read hex text from memory; each reader must see there what a file gives.
TEST(HexFromMemory, ReadsRecordsAndBlocksAsFromAFile) {
    const std::vector<std::string> texts = {
        DataRecords(0x100, 70, 16) + kEndRecord,
        LinearAddressRecord(0x0001) + Record(0x00, 0x10, {1, 2, 3}, "\r\n") + kEndRecord,
        DataRecords(0, 20, 16).substr(0, 30),
        ":10000000zz\n",
        "",
    };
    TempDir dir;
    for (const std::string& text : texts) {
        WriteWholeFile(dir.File("t.hex"), text);
        CFlashProgrammerHexFile file;
        ASSERT_TRUE(file.OpenText(text)) << text;
        EXPECT_EQ(WalkRecords(file), WalkRecords(dir.File("t.hex"))) << text;
        ASSERT_TRUE(file.OpenText(text));
        EXPECT_EQ(WalkBlocks(file), WalkBlocks(dir.File("t.hex"))) << text;
    }
}

} // namespace
