/*
 * Checks that a hex text is described by its first fault, with file name, line and reason, or by
 * an empty string when it is sound.
 */
#include "datafiles/HexRecordFault.h"

#include <gtest/gtest.h>

namespace {

const std::string kEnd = ":00000001FF\n";
// The checksum makes all bytes add up to 0 modulo 256: 04 + 01 + 02 + 03 + 04 is 0x0E, and 0x100 -
// 0x0E is 0xF2.
const std::string kGood = ":0400000001020304F2\n";

TEST(HexRecordFault, NamesTheLineTheRecordAndWhatIsWrong) {
    struct Case {
        std::string text;
        std::string detail;
    } cases[] = {
        {kGood + ":0400000001020304F0\n" + kEnd,
         "f.hex, line 2, record \":0400000001020304F0\": checksum 0xF0, the record's bytes give "
         "0xF2"},
        {kGood + "\r\n" + kEnd, "f.hex, line 2: an empty line where a record belongs"},
        {"0400000001020304F2\n" + kEnd,
         "f.hex, line 1, record \"0400000001020304F2\": a record starts with ':'"},
        {":04000000010203G4F2\r\n" + kEnd,
         "f.hex, line 1, record \":04000000010203G4F2\": 'G' is not a hex digit"},
        {":0400000001020304\n" + kEnd,
         "f.hex, line 1, record \":0400000001020304\": the byte count 0x04 needs 19 characters, "
         "the line has 17"},
        {":00000006FA\n" + kEnd,
         "f.hex, line 1, record \":00000006FA\": record type 0x06 is not an Intel HEX record type"},
        {kGood + kGood, "f.hex, line 3: the file ends without an end record (:00000001FF)"},
    };
    // Lines count from 1, and a missing end record is reported one line past the last record.
    for (const Case& c : cases)
        EXPECT_EQ(DescribeHexRecordFault("f.hex", c.text), c.detail) << c.text;
}

TEST(HexRecordFault, ASoundImageHasNone) {
    // Text after the end record is not looked at.
    EXPECT_EQ(DescribeHexRecordFault("f.hex", ":020000040000FA\r\n" + kGood + kEnd + "after"), "");
}

} // namespace
